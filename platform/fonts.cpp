// Fonts over QFont: every face the program names maps to one installed face.
#include "platform/fonts.h"

#include <QFont>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QWidget>

#include <algorithm>
#include <array>
#include <optional>

#include "platform/loop.h"
#include "platform/window_internal.h"
#include "platform/fonts_internal.h"

namespace plat {

QFont font_to_qfont(const Font& f) {
    // One installed face for every name, so text widths are the same on
    // every machine.
    QFont q(QStringLiteral("DejaVu Sans"));
    q.setPointSize(f.points > 0 ? f.points : 8);
    q.setBold(f.style & fs_bold);
    q.setItalic(f.style & fs_italic);
    q.setUnderline(f.style & fs_underline);
    // One smoothing for all text, drawn or in Qt's own widgets: none.
    q.setStyleStrategy(QFont::NoAntialias);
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

namespace {

// The metrics of the font measured last, with the advance of each plain
// character: a log of many lines measures in one font again and again.
struct Measure {
    Font font;
    std::optional<QFontMetrics> fm;
    std::array<int, 128> advance{};
    std::optional<bool> digits_alike;
};

Measure& measure_of(const Font& f) {
    app_init();
    static auto* m = new Measure;  // lives as long as the toolkit
    if (!m->fm || !(m->font == f)) {
        m->fm.emplace(font_to_qfont(f));
        m->font = f;
        for (int c = 0x20; c < 0x7f; ++c) m->advance[std::size_t(c)] = m->fm->horizontalAdvance(QChar(c));
        m->digits_alike.reset();
    }
    return *m;
}

}  // namespace

Size text_extent(const Font& f, const std::string& text) {
    const QFontMetrics& fm = *measure_of(f).fm;
    return Size{fm.horizontalAdvance(QString::fromStdString(text)), fm.height()};
}

int text_height_wrapped(const Font& f, const std::string& text, int width) {
    const QFontMetrics& fm = *measure_of(f).fm;
    return fm.boundingRect(QRect(0, 0, std::max(1, width), 1 << 20), Qt::TextWordWrap | Qt::TextShowMnemonic,
                           QString::fromStdString(text))
        .height();
}

bool digits_alike(const Font& f) {
    Measure& m = measure_of(f);
    if (!m.digits_alike) {
        QFontMetricsF fm(font_to_qfont(f));
        bool alike = true;
        // Each digit alone and between the neighbours a log line gives it.
        for (const char* around : {"", "00", "aa", "/.", " )", "d/", "e,", "(,"}) {
            auto sample = [&](char d) {
                QString t;
                if (*around) t += QChar(around[0]);
                t += QChar(d);
                if (*around) t += QChar(around[1]);
                return fm.horizontalAdvance(t);
            };
            const qreal zero = sample('0');
            for (char d = '1'; d <= '9' && alike; ++d) alike = sample(d) == zero;
        }
        m.digits_alike = alike;
    }
    return *m.digits_alike;
}

int text_width_bound(const Font& f, const std::string& text) {
    const Measure& m = measure_of(f);
    long long sum = 0;
    for (char c : text) {
        if (c < 0x20 || c >= 0x7f) return text_extent(f, text).w;
        // A pixel each for what kerning and rounding may add to a pair.
        sum += m.advance[std::size_t(c)] + 1;
    }
    return static_cast<int>(std::min<long long>(sum, 1 << 30));
}

}  // namespace plat
