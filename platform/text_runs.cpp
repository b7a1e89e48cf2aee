#include "platform/text_runs_internal.h"

#include <QFontMetricsF>
#include <QGlyphRun>
#include <QList>
#include <QPaintDevice>
#include <QPointF>
#include <QRawFont>
#include <QRectF>
#include <QTextLayout>
#include <QTextLine>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>


namespace plat {
namespace {

constexpr int first_letter = 32, last_letter = 126;
constexpr int letters = last_letter - first_letter + 1;
constexpr int line_end = letters;  // the "letter" after a line's last
constexpr std::int32_t unknown = INT32_MIN, joined = INT32_MIN + 1;

std::uint64_t laid_out = 0;
bool layout_always = false;

bool plain(unsigned char c) { return c >= first_letter && c <= last_letter; }

// The layout's text as one line, however long.
QTextLine one_line(QTextLayout& layout) {
    layout.beginLayout();
    QTextLine line = layout.createLine();
    layout.endLayout();
    return line;
}

// What the text layout gave for one font on one kind of device. A letter's
// advance depends on the letter after it (kerning); the layout showed the
// font to join no other neighbours, or the line would not have been learnt.
struct FontRuns {
    QFont font;
    int dpi_x = 0, dpi_y = 0;
    QRawFont raw;
    qreal ascent = 0, descent = 0;
    QRectF ink;  // every letter's ink, from the pen at its baseline, with a margin
    bool broken = false;  // a pair's advance came out two ways: never drawn from here
    std::vector<quint32> glyph = std::vector<quint32>(letters, 0);
    std::vector<bool> glyph_known = std::vector<bool>(letters, false);
    // In 64ths of a pixel, by (letter, next letter or line_end); `joined`:
    // the two make one glyph (a ligature).
    std::vector<std::int32_t> advance = std::vector<std::int32_t>(letters * (letters + 1), unknown);

    std::int32_t& pair(int a, int b) { return advance[static_cast<std::size_t>(a * (letters + 1) + b)]; }

    FontRuns(const QFont& f, const QPaintDevice* device) : font(f), dpi_x(device->logicalDpiX()), dpi_y(device->logicalDpiY()) {
        const QFont on_device(f, device);
        raw = QRawFont::fromFont(on_device);
        QTextLayout probe(QStringLiteral("x"), f, device);
        const QTextLine line = one_line(probe);
        ascent = line.ascent();
        descent = line.descent();
        // The font's own bounds hold the ink of every letter, by a margin for
        // the rounding to pixels.
        const QFontMetricsF fm(on_device);
        ink = QRectF(QPointF(std::min<qreal>(0, fm.minLeftBearing()) - 2, -fm.ascent() - 2),
                     QPointF(-std::min<qreal>(0, fm.minRightBearing()) + 2, fm.descent() + 2));
    }

    bool same(const QFont& f, const QPaintDevice* device) const {
        return device->logicalDpiX() == dpi_x && device->logicalDpiY() == dpi_y && f == font;
    }

    static bool whole_64ths(qreal v, std::int32_t& out) {
        const qreal x = v * 64;
        if (x != std::floor(x) || std::fabs(x) > 1e9) return false;
        out = static_cast<std::int32_t>(x);
        return true;
    }

    // Lays the line out once and keeps what it shows of each letter and pair.
    void learn(std::string_view text, const QPaintDevice* device) {
        ++laid_out;
        const QString s = QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
        QTextLayout layout(s, font, device);
        const QTextLine line = one_line(layout);
        const QList<QGlyphRun> runs = layout.glyphRuns();
        const std::size_t n = text.size();
        if (runs.size() != 1 || static_cast<std::size_t>(runs[0].glyphIndexes().size()) != n) {
            find_joins(text, device);
            return;
        }
        const QList<quint32> ids = runs[0].glyphIndexes();
        const QList<QPointF> at = runs[0].positions();
        std::vector<std::int32_t> x(n + 1);
        for (std::size_t i = 0; i < n; ++i) {
            if (at[static_cast<qsizetype>(i)].y() != at[0].y() || !whole_64ths(at[static_cast<qsizetype>(i)].x(), x[i])) {
                broken = true;
                return;
            }
        }
        if (!whole_64ths(line.horizontalAdvance(), x[n])) {
            broken = true;
            return;
        }
        for (std::size_t i = 0; i < n; ++i) {
            const int a = static_cast<unsigned char>(text[i]) - first_letter;
            const int b = i + 1 < n ? static_cast<unsigned char>(text[i + 1]) - first_letter : line_end;
            const quint32 id = ids[static_cast<qsizetype>(i)];
            if (glyph_known[static_cast<std::size_t>(a)] && glyph[static_cast<std::size_t>(a)] != id) broken = true;
            glyph[static_cast<std::size_t>(a)] = id;
            glyph_known[static_cast<std::size_t>(a)] = true;
            std::int32_t& adv = pair(a, b);
            const std::int32_t got = x[i + 1] - x[i];
            if (adv != unknown && adv != got) broken = true;
            adv = got;
        }
    }

    // A line that made fewer glyphs than letters: the pairs of it that make
    // one glyph on their own are kept as joined, so that lines holding them go
    // to the full layout without being tried again.
    void find_joins(std::string_view text, const QPaintDevice* device) {
        for (std::size_t i = 0; i + 1 < text.size(); ++i) {
            const int a = static_cast<unsigned char>(text[i]) - first_letter;
            const int b = static_cast<unsigned char>(text[i + 1]) - first_letter;
            if (pair(a, b) != unknown) continue;
            ++laid_out;
            QTextLayout two(QString::fromLatin1(text.data() + i, 2), font, device);
            one_line(two);
            const QList<QGlyphRun> runs = two.glyphRuns();
            if (runs.size() == 1 && runs[0].glyphIndexes().size() == 1) pair(a, b) = joined;
        }
    }

    // The glyphs and pen positions of the line; false where a pair is not
    // known yet or is joined.
    bool place(std::string_view text, QList<quint32>& ids, QList<QPointF>& at, std::int32_t& width) {
        ids.resize(static_cast<qsizetype>(text.size()));
        at.resize(static_cast<qsizetype>(text.size()));
        std::int32_t x = 0;
        for (std::size_t i = 0; i < text.size(); ++i) {
            const int a = static_cast<unsigned char>(text[i]) - first_letter;
            const int b = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) - first_letter : line_end;
            const std::int32_t adv = pair(a, b);
            if (adv == unknown || adv == joined) return false;
            ids[static_cast<qsizetype>(i)] = glyph[static_cast<std::size_t>(a)];
            at[static_cast<qsizetype>(i)] = QPointF(x / 64.0, 0);
            x += adv;
        }
        width = x;
        return true;
    }

    bool has_join(std::string_view text) {
        for (std::size_t i = 0; i + 1 < text.size(); ++i)
            if (pair(static_cast<unsigned char>(text[i]) - first_letter,
                     static_cast<unsigned char>(text[i + 1]) - first_letter) == joined)
                return true;
        return false;
    }
};

// The fonts met last; a program draws in a handful.
FontRuns& runs_for(const QFont& f, const QPaintDevice* device) {
    static auto& fonts = *new std::vector<std::unique_ptr<FontRuns>>;  // lives as long as the toolkit
    for (std::size_t i = 0; i < fonts.size(); ++i) {
        if (fonts[i]->same(f, device)) {
            if (i > 0) std::swap(fonts[i], fonts[0]);
            return *fonts[0];
        }
    }
    if (fonts.size() >= 8) fonts.pop_back();
    fonts.insert(fonts.begin(), std::make_unique<FontRuns>(f, device));
    return *fonts[0];
}

bool drawable_font(const QFont& f) {
    return !f.underline() && !f.strikeOut() && !f.overline() && f.letterSpacing() == 0 && f.wordSpacing() == 0 &&
           f.capitalization() == QFont::MixedCase && f.stretch() == QFont::AnyStretch;
}

}  // namespace

bool draw_plain_line(QPainter* p, const QFont& font, const QRect& r, bool vcenter, bool clip, std::string_view text) {
    if (layout_always || !p->device()) return false;
    for (char c : text)
        if (!plain(static_cast<unsigned char>(c))) return false;
    if (!drawable_font(font) || p->layoutDirection() == Qt::RightToLeft ||
        p->transform().type() > QTransform::TxTranslate)
        return false;
    if (text.empty()) return true;
    FontRuns& fr = runs_for(font, p->device());
    if (fr.broken || fr.has_join(text)) return false;
    thread_local QList<quint32> ids;
    thread_local QList<QPointF> at;
    std::int32_t width = 0;
    if (!fr.place(text, ids, at, width)) {
        fr.learn(text, p->device());
        if (fr.broken || !fr.place(text, ids, at, width)) return false;
    }
    const qreal top = vcenter ? r.y() + (r.height() - (fr.ascent + fr.descent)) / 2 : r.y();
    const QPointF pen(r.x(), top + fr.ascent);
    QGlyphRun run;
    run.setRawFont(fr.raw);
    run.setGlyphIndexes(ids);
    run.setPositions(at);
    const QRectF ink(pen.x() + fr.ink.left(), pen.y() + fr.ink.top(), width / 64.0 + fr.ink.width(), fr.ink.height());
    if (clip && !QRectF(r).contains(ink)) {
        p->save();
        p->setClipRect(r, Qt::IntersectClip);
        p->drawGlyphRun(pen, run);
        p->restore();
    } else {
        p->drawGlyphRun(pen, run);
    }
    return true;
}

std::uint64_t text_runs_laid_out() { return laid_out; }
void text_runs_off(bool off) { layout_always = off; }

}  // namespace plat
