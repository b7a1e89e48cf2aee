// The hint window over Qt: a tool-tip window that shows without activation.
#include "platform/hint.h"

#include <QPainter>
#include <QPointer>
#include <QWidget>

#include <algorithm>

#include "platform/draw.h"
#include "platform/draw_internal.h"
#include "platform/fonts_internal.h"

namespace plat {

namespace {

QColor qc(Colour c) { return QColor(red_of(c), green_of(c), blue_of(c)); }

class HintWidget : public QWidget {
public:
    HintWidget()
        : QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                               Qt::WindowDoesNotAcceptFocus) {
        setAttribute(Qt::WA_ShowWithoutActivating);
        // The pointer acts on whatever lies beneath the hint, as if the hint were not there.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
    }
    std::string text;
    Font font;

protected:
    void paintEvent(QPaintEvent*) override {
        // The box in the tooltip colours, without a frame line of its own; the
        // text in its middle.
        QPainter p(this);
        p.fillRect(rect(), qc(sys_colour(SysColour::infobk)));
        p.setPen(qc(sys_colour(SysColour::infotext)));
        QFont f = font_to_qfont(font);
        f.setStyleStrategy(QFont::NoAntialias);
        p.setFont(f);
        p.drawText(rect(), Qt::AlignCenter, QString::fromStdString(text));
    }
};

// The pointer turns null by itself if Qt destroys the widget, and the next show then makes a new
// one.
QPointer<HintWidget>& hint() {
    static QPointer<HintWidget> h;
    return h;
}

}  // namespace

void hint_window_show(Rect r, const std::string& text, const Font& f) {
    // A QWidget needs the application object, so this comes before the first HintWidget is made.
    app_init();
    if (!hint()) hint() = new HintWidget;
    HintWidget* h = hint();
    // An empty rectangle still gives a window of one pixel: a width of 0 becomes 1.
    QRect g(r.l, r.t, std::max(1, r.width()), std::max(1, r.height()));
    h->text = text;
    h->font = f;
    h->setGeometry(g);
    h->show();
    h->raise();
    // Showing a window that is already visible at the same place paints nothing, so a changed text
    // or font needs this request.
    h->update();
}

void hint_window_hide() {
    if (hint()) hint()->hide();
}

bool hint_window_shown() { return hint() && hint()->isVisible(); }

Rect hint_window_rect() {
    if (!hint_window_shown()) return {};
    QRect g = hint()->geometry();
    // The right and bottom edges lie one past the last pixel: x 10 and width 50 give 60, where
    // QRect::right() would give 59.
    return Rect{g.x(), g.y(), g.x() + g.width(), g.y() + g.height()};
}

Picture hint_window_picture() {
    if (!hint_window_shown()) return {};
    // grab() paints the widget into a pixmap instead of reading the screen, so windows lying over
    // the hint do not appear in the picture.
    return PictureAccess::of(hint()->grab().toImage().convertToFormat(QImage::Format_RGB32));
}

std::string hint_window_text() { return hint_window_shown() ? hint()->text : std::string(); }

}  // namespace plat
