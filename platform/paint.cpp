// Painting of self-drawn windows: backgrounds, the clip of a paint, the
// drawing state windows keep, scrolling retained pixels, text widths; and
// redrawing any window, held off or at once.
#include "platform/paint.h"

#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QRegion>
#include <QString>
#include <QWidget>

#include <cstring>
#include <map>
#include <optional>
#include <memory>
#include <unordered_map>

#include "platform/paint_internal.h"
#include "platform/window_internal.h"
#include "platform/fonts_internal.h"

namespace plat {

namespace {

struct FontWidths {
    std::unique_ptr<QFontMetrics> metrics;
    std::unordered_map<std::string, int> widths;
};

// An image is in clip only between its paint_begin and paint_end. last points into fonts and
// belongs to last_font, so the two are set together, and an entry of fonts must not be erased
// while last points to it.
struct PaintFacts {
    std::map<Win, Colour> background;
    std::map<Win, WindowDrawState> state;
    std::map<const QImage*, QRegion> clip;
    std::map<std::string, FontWidths> fonts;  // by font; map nodes stay put
    std::optional<Font> last_font;
    FontWidths* last = nullptr;
};
PaintFacts& pf() {
    static PaintFacts f;
    return f;
}

// Writes straight into the rows, so the image must have 32 bits a pixel.
void fill_region(QImage* img, const QRegion& r, Colour c) {
    const QRgb px = qRgb(red_of(c), green_of(c), blue_of(c));
    const QRect bounds = img->rect();
    for (const QRect& q : r) {
        // A rectangle outside the image gives an empty intersection, whose bottom lies above its
        // top, so the row loop does not run.
        QRect a = q & bounds;
        for (int y = a.top(); y <= a.bottom(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(img->scanLine(y));
            std::fill(line + a.left(), line + a.left() + a.width(), px);
        }
    }
}

std::string font_key(const Font& f) {
    // The separators keep the parts apart: without them face "A1" at 2 points and face "A" at 12
    // would both start with "A12".
    return f.face + '\x01' + std::to_string(f.points) + '\x01' + std::to_string(f.style);
}

}  // namespace

void set_background(Win w, Colour c) { pf().background[w] = c; }

void invalidate_rect(Win w, Rect r) {
    // An empty or inverted rectangle asks for no paint at all.
    if (r.width() <= 0 || r.height() <= 0) return;
    invalidate_region(w, QRegion(r.l, r.t, r.width(), r.height()));
}

void update_window(Win w) {
    if (QWidget* q = widget_of(w)) q->repaint();
}

void set_window_pen(Win w, Colour c, int width, PenStyle s) {
    WindowDrawState& st = pf().state[w];
    st.pen = c;
    st.pen_width = std::max(1, width);
    st.pen_style = s;
}
void set_window_brush(Win w, Colour c) { pf().state[w].brush = c; }
void set_window_text_colour(Win w, Colour c) { pf().state[w].text = c; }
void set_window_bk_colour(Win w, Colour c) { pf().state[w].bk = c; }

// Null means that no setter has run for the window; a state that exists may still have some of its
// colours unset.
const WindowDrawState* window_draw_state(Win w) {
    auto it = pf().state.find(w);
    return it == pf().state.end() ? nullptr : &it->second;
}

void paint_begin(Win w, QImage* image, const QRegion& region) {
    if (!image) return;
    auto bg = pf().background.find(w);
    if (bg != pf().background.end()) fill_region(image, region, bg->second);
    // The clip is kept even for a window without a background, whose region was not erased.
    pf().clip[image] = region;
}

void paint_end(QImage* image) { pf().clip.erase(image); }

const QRegion* paint_clip(const QImage* image) {
    auto it = pf().clip.find(image);
    return it == pf().clip.end() ? nullptr : &it->second;
}

bool scroll_backing(Win w, int dx, int dy) {
    QImage* img = backing_of(w);
    if (!img) return false;
    const int wd = img->width(), ht = img->height();
    if (dx == 0 && dy == 0) return true;
    // A shift as large as the image leaves no pixel to keep: the move is skipped and the strips
    // below cover the whole image.
    if (std::abs(dx) < wd && std::abs(dy) < ht) {
        // Row by row in the order that never reads a row already overwritten.
        const int n = wd - std::abs(dx);
        // With wd 100 and dx -4, n is 96: columns 4 to 99 land on 0 to 95, and the strip added
        // below covers 96 to 99.
        const int from_x = dx >= 0 ? 0 : -dx, to_x = dx >= 0 ? dx : 0;
        auto move_row = [&](int y) {
            auto* src = reinterpret_cast<const QRgb*>(img->constScanLine(y - dy));
            auto* dst = reinterpret_cast<QRgb*>(img->scanLine(y));
            // With dy 0 source and target are the same row and may overlap, which memmove allows
            // and memcpy does not.
            std::memmove(dst + to_x, src + from_x, sizeof(QRgb) * n);
        };
        // With ht 10 and dy 3, row 9 takes row 6 first, and row 6 is overwritten later by row 3.
        if (dy > 0)
            for (int y = ht - 1; y >= dy; --y) move_row(y);
        else
            for (int y = 0; y < ht + dy; ++y) move_row(y);
    }
    QRegion strip;
    if (dy > 0) strip += QRect(0, 0, wd, std::min(dy, ht));
    if (dy < 0) strip += QRect(0, std::max(0, ht + dy), wd, std::min(-dy, ht));
    if (dx > 0) strip += QRect(0, 0, std::min(dx, wd), ht);
    if (dx < 0) strip += QRect(std::max(0, wd + dx), 0, std::min(-dx, wd), ht);
    // The shift goes along with the strips, so that what was already waiting for a paint moves
    // with the pixels it belongs to.
    invalidate_region(w, strip, dx, dy);
    return true;
}

int text_width(const Font& f, const std::string& text) {
    auto& facts = pf();
    // Most calls ask for the font of the call before: look that up once.
    if (!facts.last_font || !(*facts.last_font == f)) {
        auto& cache = facts.fonts[font_key(f)];
        if (!cache.metrics) {
            app_init();
            QFont q = font_to_qfont(f);
            q.setStyleStrategy(QFont::NoAntialias);  // as text is drawn
            cache.metrics = std::make_unique<QFontMetrics>(q);
        }
        facts.last_font = f;
        facts.last = &cache;
    }
    FontWidths& cache = *facts.last;
    if (auto it = cache.widths.find(text); it != cache.widths.end()) return it->second;
    int width = cache.metrics->horizontalAdvance(QString::fromStdString(text));
    // Drops the widths of this font only; its metrics stay, so the texts are simply measured again
    // when next asked for.
    if (cache.widths.size() > 500000) cache.widths.clear();  // names come and go; keep it bounded
    cache.widths.emplace(text, width);
    return width;
}

void set_redraw(Win w, bool on) {
    QWidget* q = widget_of(w);
    if (!q) return;
    q->setUpdatesEnabled(on);
    // Qt drops paint requests while updates are off, so the whole window is asked for again here.
    if (on) q->update();
}

// Paints before returning, unless updates are off or the widget is hidden.
void repaint_now(Win w) {
    if (QWidget* q = widget_of(w)) q->repaint();
}

}  // namespace plat
