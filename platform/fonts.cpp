// Fonts over QFont: every face the program names maps to one installed face.
#include "platform/fonts.h"

#include <QFont>
#include <QFontMetrics>
#include <QWidget>

#include "platform/loop.h"
#include "platform/window_internal.h"

namespace plat {

QFont font_to_qfont(const Font& f) {
    // One installed face for every name, so text widths are the same on
    // every machine.
    QFont q(QStringLiteral("DejaVu Sans"));
    q.setPointSize(f.points > 0 ? f.points : 8);
    q.setBold(f.style & fs_bold);
    q.setItalic(f.style & fs_italic);
    q.setUnderline(f.style & fs_underline);
    return q;
}

void set_font(Win w, const Font& f) {
    WinObj* o = find(w);
    if (!o) return;
    o->font = f;
    o->has_font = true;
    if (o->widget) o->widget->setFont(font_to_qfont(f));
    if (o->client) o->client->setFont(font_to_qfont(f));
}

Font font_of(Win w) {
    WinObj* o = find(w);
    if (o && o->has_font) return o->font;
    return Font{"MS Sans Serif", 8, fs_none};
}

Size text_extent(const Font& f, const std::string& text) {
    app_init();
    QFontMetrics fm(font_to_qfont(f));
    return Size{fm.horizontalAdvance(QString::fromStdString(text)), fm.height()};
}

}  // namespace plat
