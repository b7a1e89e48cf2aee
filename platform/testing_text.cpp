// Where a standard control draws its text, as Qt's styles lay it out.
#include "platform/testing_text.h"

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>

#include "platform/draw_internal.h"
#include "platform/menus_internal.h"
#include "platform/window_internal.h"

namespace plat {
namespace {

Size size_of(QSize s) { return Size{s.width(), s.height()}; }

}  // namespace

// Tries the control types in turn and measures need with the control's own font, so the two sizes
// can be compared directly. An empty text gives nullopt even on a supported control, as there is
// nothing to clip.
std::optional<TextFit> text_fit(Win w) {
    QWidget* q = widget_of(w);
    if (!q) return std::nullopt;
    const QFontMetrics fm(q->font());
    if (auto* l = qobject_cast<QLabel*>(q)) {
        if (l->text().isEmpty()) return std::nullopt;
        const QRect c = l->contentsRect();
        const int flags = (l->wordWrap() ? Qt::TextWordWrap : Qt::TextSingleLine) | Qt::TextShowMnemonic;
        // A wrapped label is measured at its real width, so too much text shows up as extra
        // height. A single line gets 100000 pixels to spread in, so its full width comes back, not
        // one cut to the label.
        const QRect need = fm.boundingRect(QRect(0, 0, l->wordWrap() ? c.width() : 100000, 100000), flags, l->text());
        return TextFit{size_of(need.size()), size_of(c.size())};
    }
    if (auto* b = qobject_cast<QAbstractButton*>(q)) {
        if (b->text().isEmpty()) return std::nullopt;
        QStyleOptionButton opt;
        opt.initFrom(b);
        opt.text = b->text();
        const bool check = qobject_cast<QCheckBox*>(b) != nullptr, radio = qobject_cast<QRadioButton*>(b) != nullptr;
        // Check boxes and radio buttons lose room to their indicator, so each has its own
        // sub-element. Every other button is measured as a push button.
        const QStyle::SubElement el = check   ? QStyle::SE_CheckBoxContents
                                      : radio ? QStyle::SE_RadioButtonContents
                                              : QStyle::SE_PushButtonContents;
        const QRect room = b->style()->subElementRect(el, &opt, b);
        return TextFit{size_of(fm.size(Qt::TextShowMnemonic, b->text())), size_of(room.size())};
    }
    if (auto* e = qobject_cast<QLineEdit*>(q)) {
        if (e->text().isEmpty()) return std::nullopt;
        const QMargins m = e->textMargins();
        // A line edit keeps two pixels of its own on each side of the text.
        const QRect c = e->contentsRect();
        const Size room{c.width() - m.left() - m.right() - 4, c.height() - m.top() - m.bottom()};
        // The displayed text is measured, not the stored one: in a password field the two differ
        // in width.
        return TextFit{Size{fm.horizontalAdvance(e->displayText()), fm.height()}, room};
    }
    return std::nullopt;
}

PopupShot popup_shot(Win owner, const Menu& m) {
    QWidget* q = widget_of(owner);
    QMenu menu(q ? q->window() : nullptr);
    fill_popup(owner, &menu, m);
    // Style and size must be settled first, since both the item rectangles and the grabbed picture
    // follow from them.
    menu.ensurePolished();
    menu.adjustSize();
    PopupShot shot;
    for (QAction* a : menu.actions()) {
        if (a->isSeparator() || a->menu()) continue;
        const QRect g = menu.actionGeometry(a);
        // Right and bottom are one past the last pixel: left 2 and width 100 give 102, where
        // QRect::right() would say 101.
        shot.items.emplace_back(a->data().toInt(), Rect{g.left(), g.top(), g.left() + g.width(), g.top() + g.height()});
    }
    shot.picture = PictureAccess::of(menu.grab().toImage().convertToFormat(QImage::Format_RGB32));
    return shot;
}

}  // namespace plat
