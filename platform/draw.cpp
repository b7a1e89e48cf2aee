// Drawing over QPainter: on the retained images of self-drawn windows, on
// what owner drawing hands out, and on a layer over a window's children.
#include "platform/draw.h"

#include <QBuffer>
#include <QByteArray>
#include <QEvent>
#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QPolygon>
#include <QRegion>
#include <QScrollBar>
#include <QWidget>

#include <cstdlib>
#include <map>
#include <utility>
#include <vector>

#include "platform/draw_internal.h"
#include "platform/paint_internal.h"
#include "platform/row_list_internal.h"
#include "platform/text_runs_internal.h"
#include "platform/window_internal.h"
#include "platform/fonts_internal.h"

namespace plat {

// Turns drawing requests on a window into QPainter calls. A Dc picks its target when it is made: a
// painter on loan during owner drawing, the window's retained image, or the layer over its
// children. Drawing methods go through Impl::painter(), which opens the target's painter on first
// use and sets the draw mode. When the Dc goes, it gives its painters back and has the changed
// window or layer shown. Painters on images are counted per image, so nested Dcs share one.
// Pictures wrap a QImage behind a shared handle, and the grab functions read windows back into
// pictures.
Colour sys_colour(SysColour c) {
    switch (c) {
        case SysColour::btnface: return rgb(192, 192, 192);
        case SysColour::btnshadow: return rgb(128, 128, 128);
        case SysColour::btnhighlight: return rgb(255, 255, 255);
        case SysColour::window: return rgb(255, 255, 255);
        case SysColour::windowtext: return rgb(0, 0, 0);
        case SysColour::highlight: return rgb(0, 0, 128);
        case SysColour::highlighttext: return rgb(255, 255, 255);
        case SysColour::appworkspace: return rgb(128, 128, 128);
        case SysColour::graytext: return rgb(128, 128, 128);
        case SysColour::menu: return rgb(192, 192, 192);
        case SysColour::menutext: return rgb(0, 0, 0);
        case SysColour::btndkshadow: return rgb(0, 0, 0);
        case SysColour::infobk: return rgb(255, 255, 225);
        case SysColour::infotext: return rgb(0, 0, 0);
    }
    // Reached only for a value outside the enumeration, which comes out as black.
    return 0;
}

namespace {

QColor qcolour(Colour c) { return QColor(red_of(c), green_of(c), blue_of(c)); }
Colour from_qrgb(QRgb q) { return rgb(qRed(q), qGreen(q), qBlue(q)); }

// Brings decoded images to one of two 32-bit formats, keeping transparency where the source has an
// alpha channel. A null image passes through unchanged.
QImage normalised(QImage img) {
    if (img.isNull()) return img;
    QImage::Format f = img.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32;
    return img.format() == f ? img : img.convertToFormat(f);
}

}  // namespace

// ---------------------------------------------------------------- pictures

struct Picture::Impl {
    QImage img;
};

// Each call makes a new Impl, so later set_pixel calls show in this handle and its copies but not
// in the QImage passed in, which Qt copies on write.
Picture PictureAccess::of(const QImage& img) {
    Picture p;
    p.impl_ = std::make_shared<Picture::Impl>();
    p.impl_->img = img;
    return p;
}

// The picture must not be null, since impl_ is followed unchecked; the callers here test null()
// first.
const QImage& PictureAccess::image(const Picture& p) { return p.impl_->img; }

Picture Picture::blank(int w, int h, Colour fill) {
    // A QImage of size 0 would be null, so both sides are at least 1: blank(0, 5, c) gives a
    // picture of 1 by 5.
    QImage img(std::max(1, w), std::max(1, h), QImage::Format_RGB32);
    img.fill(qcolour(fill));
    return PictureAccess::of(img);
}

std::optional<Picture> Picture::from_xpm(const char* const* xpm) {
    if (!xpm) return std::nullopt;
    QImage img(xpm);
    if (img.isNull()) return std::nullopt;
    return PictureAccess::of(normalised(img));
}

std::optional<Picture> Picture::from_bytes(const std::string& bytes) {
    const std::string prefix = "png:";
    // A text shorter than the prefix compares unequal too, so it is refused here and substr below
    // stays within range.
    if (bytes.compare(0, prefix.size(), prefix) != 0) return std::nullopt;
    // Strict decoding: one character outside the Base64 alphabet refuses the whole text instead of
    // being skipped.
    auto decoded = QByteArray::fromBase64Encoding(QByteArray::fromStdString(bytes.substr(prefix.size())),
                                                  QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) return std::nullopt;
    QImage img;
    if (!img.loadFromData(*decoded, "PNG") || img.isNull()) return std::nullopt;
    return PictureAccess::of(normalised(img));
}

std::string Picture::to_bytes() const {
    // No picture gives an empty text, which from_bytes answers with nullopt, so a null picture
    // does not come back as a blank one.
    if (!impl_) return {};
    QByteArray png;
    QBuffer buf(&png);
    buf.open(QIODevice::WriteOnly);
    impl_->img.save(&buf, "PNG");
    return "png:" + png.toBase64().toStdString();
}

int Picture::width() const { return impl_ ? impl_->img.width() : 0; }
int Picture::height() const { return impl_ ? impl_->img.height() : 0; }

Colour Picture::pixel(int x, int y) const {
    // The 0 for a point outside is also the value of black, so a caller who must tell them apart
    // has to check the size first.
    if (!impl_ || !impl_->img.valid(x, y)) return 0;
    return from_qrgb(impl_->img.pixel(x, y));
}

void Picture::set_pixel(int x, int y, Colour c) {
    // Points outside are ignored. A change inside shows in every handle copied from this one,
    // because they share the Impl.
    if (!impl_ || !impl_->img.valid(x, y)) return;
    impl_->img.setPixel(x, y, qRgb(red_of(c), green_of(c), blue_of(c)));
}

bool Picture::same_pixels(const Picture& other) const {
    // Two null pictures count as the same; a null one never equals a real one. Below, only the
    // colours are compared, so a difference in alpha alone goes unnoticed.
    if (null() || other.null()) return null() == other.null();
    if (width() != other.width() || height() != other.height()) return false;
    for (int y = 0; y < height(); ++y)
        for (int x = 0; x < width(); ++x)
            if (pixel(x, y) != other.pixel(x, y)) return false;
    return true;
}

// ---------------------------------------------------------------- the layer over children

namespace {

// Reads whole scan lines as QRgb, so the image must have a 32-bit format. The mask drops the top
// byte, which is 0xFF in an RGB32 image: black is stored there as 0xFF000000.
bool all_black(const QImage& img) {
    for (int y = 0; y < img.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(img.constScanLine(y));
        for (int x = 0; x < img.width(); ++x)
            if ((line[x] & 0xFFFFFFu) != 0) return false;
    }
    return true;
}

// Above every child of its window; lets the mouse through.
class Overlay : public QWidget {
public:
    explicit Overlay(QWidget* parent) : QWidget(parent) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        // Without this Qt could fill the layer with a background first and hide the children it
        // lies over.
        setAttribute(Qt::WA_NoSystemBackground);
        // The layer is not in a layout, so it learns of its parent's new size by watching the
        // parent's events.
        parent->installEventFilter(this);
        fit();
        hide();
    }
    QImage normal;  // ordinary drawing, transparent where nothing was drawn
    QImage xmask;   // XOR drawing, black where nothing was drawn
    bool has_normal = false;

    // Makes both images and the layer's geometry match the parent. Earlier drawing is kept at the
    // top left; a larger size adds empty pixels, a smaller one cuts off the rest for good. The
    // size is at least 1 by 1, so the images are never null and can be painted on.
    void fit() {
        QSize s = parentWidget()->size().expandedTo(QSize(1, 1));
        if (normal.size() != s) {
            QImage n(s, QImage::Format_ARGB32_Premultiplied);
            n.fill(Qt::transparent);
            QImage x(s, QImage::Format_RGB32);
            x.fill(Qt::black);
            if (!normal.isNull()) {
                QPainter pn(&n);
                pn.drawImage(0, 0, normal);
                QPainter px(&x);
                px.drawImage(0, 0, xmask);
            }
            normal = n;
            xmask = x;
        }
        setGeometry(0, 0, s.width(), s.height());
    }
    // Shows the layer only while it holds something. The caller passes true after XOR drawing,
    // because only then can the mask have become or stopped being all black. Drawing a shape twice
    // gives c ^ c = 0 at its pixels, so the scan finds black again and the layer can hide.
    void refresh(bool xor_touched) {
        if (xor_touched) has_xor_ = !all_black(xmask);
        bool on = has_normal || has_xor_;
        setVisible(on);
        // A child added since the last refresh may lie above the layer, so it is raised each time.
        if (on) raise();
        update();
    }

protected:
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Resize) fit();
        // The event is only observed; returning true would keep the parent from handling its own
        // resize.
        return false;
    }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        if (has_normal) p.drawImage(0, 0, normal);
        if (has_xor_) {
            // Black in the mask leaves the pixel below as it is, and white inverts it: 192 ^ 255 =
            // 63 for each part of a btnface pixel. Ordinary drawing is laid down first, so the XOR
            // applies to it as well.
            p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
            p.drawImage(0, 0, xmask);
        }
    }

private:
    bool has_xor_ = false;
};

// The layer belongs to its parent widget, which deletes it. The QPointer then turns null, and
// overlay_of clears the stale entry on the next lookup.
std::map<Win, QPointer<Overlay>>& overlays() {
    static std::map<Win, QPointer<Overlay>> m;
    return m;
}

// Finds the window's layer. With make false it returns null rather than creating one, so asking
// about a window never adds a layer to it.
Overlay* overlay_of(Win w, bool make) {
    auto& m = overlays();
    auto it = m.find(w);
    if (it != m.end() && it->second) return it->second;
    if (it != m.end()) m.erase(it);
    if (!make) return nullptr;
    QWidget* q = widget_of(w);
    if (!q) return nullptr;
    auto* o = new Overlay(q);
    m[w] = o;
    return o;
}

// ---------------------------------------------------------------- painters

struct Loan {
    // While a loan stands, a new Dc on window w draws with p instead of the window's retained
    // image.
    Win w;
    QPainter* p;
};
std::vector<Loan>& loans() {
    static std::vector<Loan> v;
    return v;
}

// One painter per image, shared by the Dcs open on it (a paint handler may
// open a Dc while its caller still holds one on the same window).
struct Shared {
    QPainter* p = nullptr;
    // The number of Dcs holding the painter; release deletes it at 0.
    int refs = 0;
};
std::map<QImage*, Shared>& shared() {
    static std::map<QImage*, Shared> m;
    return m;
}

// Qt allows only one active painter on an image, so a second Dc gets the one already open. Each
// call saves the painter's state, and release must be called once for it to restore that state.
// The saves form a stack, so Dcs on the same image should end in reverse order of their opening.
QPainter* acquire(QImage* img) {
    Shared& s = shared()[img];
    if (!s.p) s.p = new QPainter(img);
    ++s.refs;
    s.p->save();
    if (const QRegion* clip = paint_clip(img)) s.p->setClipRegion(*clip);  // a paint keeps to its region
    return s.p;
}

void release(QImage* img) {
    auto it = shared().find(img);
    if (it == shared().end()) return;
    // Undoes the save and the clip of the matching acquire before the count is looked at, so an
    // outer Dc goes on with its own clip.
    it->second.p->restore();
    if (--it->second.refs > 0) return;
    // The painter must end before the image is replaced or freed, so the last user closes it here.
    it->second.p->end();
    delete it->second.p;
    shared().erase(it);
}

}  // namespace

// Loans form a stack, and the destructor takes off the top one whatever it is, so PainterLoan
// objects must end in the reverse order of their creation.
PainterLoan::PainterLoan(Win w, QPainter* p) { loans().push_back(Loan{w, p}); }
PainterLoan::~PainterLoan() { loans().pop_back(); }

// ---------------------------------------------------------------- Dc

struct Dc::Impl {
    enum class Kind { none, borrowed, backing, overlay } kind = Kind::none;
    Win win = no_win;
    QPainter* borrowed = nullptr;
    QImage* image = nullptr;  // backing image
    QPainter* image_painter = nullptr;
    // A QPointer, because the window and its layer can be destroyed while the Dc still exists;
    // painter() and finish() check it.
    QPointer<Overlay> over;
    QPainter* normal_painter = nullptr;
    QPainter* xor_painter = nullptr;
    bool xor_touched = false;
    // Set once painter() has handed out a painter. A Dc that only had its pen or font set causes
    // no repaint.
    bool touched = false;

    Colour pen = 0;
    int pen_width = 1;
    PenStyle pen_style = PenStyle::solid;
    Colour brush = rgb(255, 255, 255);
    Rop rop = Rop::copy;
    Colour text = 0;
    Colour bk = rgb(255, 255, 255);
    bool opaque = false;
    Font font;
    Point cur;
    // Pixels counted along the line since the last move_to or set_pen; a dotted pen paints those
    // with an even count.
    int dot_phase = 0;

    // The painter for the next operation, set up with the composition mode.
    QPainter* painter() {
        QPainter* p = nullptr;
        switch (kind) {
            case Kind::none: return nullptr;
            case Kind::borrowed: p = borrowed; break;
            case Kind::backing:
                // Opened at the first drawing call and kept until finish(), so an unused Dc opens
                // no painter.
                if (!image_painter) image_painter = acquire(image);
                p = image_painter;
                break;
            case Kind::overlay:
                if (!over) return nullptr;
                // The layer keeps XOR drawing in an image of its own. Mixed with ordinary drawing,
                // it would invert only that and not the children below.
                if (rop == Rop::xor_pen) {
                    if (!xor_painter) xor_painter = acquire(&over->xmask);
                    p = xor_painter;
                    xor_touched = true;
                } else {
                    if (!normal_painter) normal_painter = acquire(&over->normal);
                    p = normal_painter;
                    over->has_normal = true;
                }
                break;
        }
        touched = true;
        p->setRenderHint(QPainter::Antialiasing, false);
        // Set for every operation, because another Dc sharing the painter, or set_pixel, may have
        // left a different mode.
        p->setCompositionMode(rop == Rop::xor_pen ? QPainter::RasterOp_SourceXorDestination
                                                   : QPainter::CompositionMode_SourceOver);
        return p;
    }
    QFont qfont() const {
        return font_to_qfont(font);
    }
    // Painters go back first, and only then is the window or layer told of the change. The
    // pointers are cleared, so a second call would release nothing twice.
    void finish() {
        if (image_painter) release(image);
        if (over) {
            if (normal_painter) release(&over->normal);
            if (xor_painter) release(&over->xmask);
        }
        image_painter = normal_painter = xor_painter = nullptr;
        if (kind == Kind::backing && touched) backing_changed(win);
        if (kind == Kind::overlay && over && touched) over->refresh(xor_touched);
    }
};

// Starts from the window's font and those of its pen, brush and colours that are set, leaving the
// defaults for the others. A painter on loan takes precedence over the retained image; with
// neither, the kind stays none and drawing calls do nothing.
Dc::Dc(Win w) : impl_(std::make_unique<Impl>()) {
    impl_->win = w;
    impl_->font = font_of(w);
    if (const WindowDrawState* s = window_draw_state(w)) {
        if (s->pen) {
            impl_->pen = *s->pen;
            impl_->pen_width = s->pen_width;
            impl_->pen_style = s->pen_style;
        }
        if (s->brush) impl_->brush = *s->brush;
        if (s->text) impl_->text = *s->text;
        if (s->bk) impl_->bk = *s->bk;
    }
    // Searched from the newest, so with nested loans for one window the innermost painter is used.
    for (auto it = loans().rbegin(); it != loans().rend(); ++it) {
        if (it->w != w) continue;
        impl_->kind = Impl::Kind::borrowed;
        impl_->borrowed = it->p;
        // Matched by the restore in the destructor, so the lender gets its painter back with its
        // own pen, font and clip.
        it->p->save();
        return;
    }
    if (QImage* img = backing_of(w)) {
        impl_->kind = Impl::Kind::backing;
        impl_->image = img;
    }
}

Dc Dc::over_children(Win w) {
    Dc dc;
    dc.impl_ = std::make_unique<Impl>();
    dc.impl_->win = w;
    dc.impl_->font = font_of(w);
    if (Overlay* o = overlay_of(w, true)) {
        // Brings the images to the parent's present size before a painter is opened on them.
        o->fit();
        dc.impl_->kind = Impl::Kind::overlay;
        dc.impl_->over = o;
    }
    return dc;
}

Dc::~Dc() {
    // A Dc that was moved from has no Impl left, and its target is given back by the new owner
    // alone.
    if (!impl_) return;
    if (impl_->kind == Impl::Kind::borrowed) impl_->borrowed->restore();
    impl_->finish();
}

Dc::Dc(Dc&& other) noexcept : impl_(std::move(other.impl_)) {}

bool Dc::ok() const { return impl_ && impl_->kind != Impl::Kind::none; }

void Dc::set_pen(Colour c, int width, PenStyle s) {
    impl_->pen = c;
    impl_->pen_width = std::max(1, width);
    impl_->pen_style = s;
    // A new pen starts its dots afresh, with a painted pixel.
    impl_->dot_phase = 0;
}
void Dc::set_brush(Colour c) { impl_->brush = c; }
void Dc::set_rop(Rop r) { impl_->rop = r; }
void Dc::set_text_colour(Colour c) { impl_->text = c; }
void Dc::set_bk_colour(Colour c) { impl_->bk = c; }
void Dc::set_bk_opaque(bool on) { impl_->opaque = on; }
void Dc::set_font(const Font& f) { impl_->font = f; }
Font Dc::font() const { return impl_->font; }

void Dc::fill_rect(Rect r, Colour c) {
    if (r.width() <= 0 || r.height() <= 0) return;
    if (QPainter* p = impl_->painter()) p->fillRect(QRect(r.l, r.t, r.width(), r.height()), qcolour(c));
}

// The frame is one solid pixel wide whatever the pen's width and style. For l=0, t=0, r=4, b=3 the
// brush fills 2 pixels at y=1, the top and bottom rows take 4 each and the sides 1 each: 12 in
// all, none drawn twice.
void Dc::rectangle(Rect r) {
    if (r.width() <= 0 || r.height() <= 0) return;
    QPainter* p = impl_->painter();
    if (!p) return;
    // The brush fills only the inside, so that in XOR mode the frame shows the pen alone.
    if (r.width() > 2 && r.height() > 2)
        p->fillRect(QRect(r.l + 1, r.t + 1, r.width() - 2, r.height() - 2), qcolour(impl_->brush));
    QColor pc = qcolour(impl_->pen);
    // Each pixel of the frame once: in XOR mode a pixel drawn twice would not show.
    p->fillRect(QRect(r.l, r.t, r.width(), 1), pc);
    // At height 1 the bottom row is the top row, which is already drawn; the width test for the
    // right side below has the same reason.
    if (r.height() > 1) p->fillRect(QRect(r.l, r.b - 1, r.width(), 1), pc);
    if (r.height() > 2) {
        p->fillRect(QRect(r.l, r.t + 1, 1, r.height() - 2), pc);
        if (r.width() > 1) p->fillRect(QRect(r.r - 1, r.t + 1, 1, r.height() - 2), pc);
    }
}

void Dc::set_pixel(int x, int y, Colour c) {
    QPainter* p = impl_->painter();
    if (!p) return;
    // The changed mode need not be put back, since painter() sets it again for the next operation.
    p->setCompositionMode(QPainter::CompositionMode_Source);  // the colour itself, whatever the mode
    p->fillRect(QRect(x, y, 1, 1), qcolour(c));
}

void Dc::move_to(int x, int y) {
    impl_->cur = Point{x, y};
    impl_->dot_phase = 0;
}

void Dc::line_to(int x, int y) {
    Point a = impl_->cur;
    // The position moves even when there is nothing to draw on, so a chain of line_to calls stays
    // consistent.
    impl_->cur = Point{x, y};
    QPainter* p = impl_->painter();
    if (!p) return;
    QColor pc = qcolour(impl_->pen);
    const int w = std::max(1, impl_->pen_width);
    const bool dotted = impl_->pen_style == PenStyle::dot;
    const bool straight = a.x == x || a.y == y;
    if (w > 1 || (straight && !dotted)) {
        // A wide line covers the pen's width across its length, end
        // excluded; a thin straight one is the pixels Bresenham would set,
        // in one fill.
        int h0 = w / 2;
        // The covered run from one end up to, not including, the other.
        auto run = [](int from, int to) { return to >= from ? std::pair{from, to} : std::pair{to + 1, from + 1}; };
        if (a.y == y) {
            // The start is covered and the end is not, in either direction: from 2 to 5 gives
            // pixels 2, 3, 4, and from 5 to 2 gives 5, 4, 3. Equal ends give an empty run.
            auto [l, r] = run(a.x, x);
            // Width 3 at y=10 covers rows 9 to 11; an even width has its extra row above, so width
            // 2 covers 9 and 10.
            p->fillRect(QRect(l, y - h0, r - l, w), pc);
        } else if (a.x == x) {
            auto [t, b] = run(a.y, y);
            p->fillRect(QRect(x - h0, t, w, b - t), pc);
        } else {
            QPen pen(pc, w, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
            p->setPen(pen);
            p->drawLine(a.x, a.y, x, y);
        }
        // One of the two differences is 0 here, so the sum is the number of pixels just drawn.
        if (w == 1) impl_->dot_phase += std::abs(x - a.x) + std::abs(y - a.y);
        return;
    }
    // Bresenham, one pixel at a time, without the end point.
    int dx = std::abs(x - a.x), dy = -std::abs(y - a.y);
    int sx = a.x < x ? 1 : -1, sy = a.y < y ? 1 : -1;
    int err = dx + dy;
    int cx = a.x, cy = a.y;
    while (cx != x || cy != y) {
        // A dotted line from x=0 to x=5 paints 0, 2 and 4 and leaves the phase at 5, so a
        // following line_to begins with a gap and the pattern runs on round the corner.
        if (!dotted || impl_->dot_phase % 2 == 0) p->fillRect(QRect(cx, cy, 1, 1), pc);
        ++impl_->dot_phase;
        int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            cx += sx;
        }
        if (e2 <= dx) {
            err += dx;
            cy += sy;
        }
    }
}

void Dc::polyline(const std::vector<Point>& pts) {
    if (pts.empty()) return;
    Point keep = impl_->cur;
    int phase = impl_->dot_phase;
    move_to(pts[0].x, pts[0].y);
    // move_to has just set the phase to 0; putting it back lets the dots continue from earlier
    // lines.
    impl_->dot_phase = phase;
    for (std::size_t i = 1; i < pts.size(); ++i) line_to(pts[i].x, pts[i].y);
    impl_->cur = keep;  // a polyline leaves the current position alone
}

// Fills first without a pen, then draws the outline over the edge with line_to, so the outline has
// the same pixels as separate lines would. Fewer than two points draw nothing.
void Dc::polygon(const std::vector<Point>& pts) {
    if (pts.size() < 2) return;
    QPainter* p = impl_->painter();
    if (!p) return;
    QPolygon poly;
    for (const Point& pt : pts) poly << QPoint(pt.x, pt.y);
    // Keeps the pen and brush set for the fill from staying on a painter that may be shared or on
    // loan.
    p->save();
    p->setRenderHint(QPainter::Antialiasing, false);
    p->setPen(Qt::NoPen);
    p->setBrush(qcolour(impl_->brush));
    p->drawPolygon(poly);
    p->restore();
    std::vector<Point> outline = pts;
    // The first point again closes the shape. With a thin pen, each corner is left out as the end
    // of one line and set as the start of the next.
    outline.push_back(pts.front());
    polyline(outline);
}

// Translates the flags to Qt's. Centring wins over right alignment when both are given, and
// dt_vcenter and dt_bottom count only together with dt_singleline; otherwise the text starts at
// the top.
void Dc::draw_text(Rect r, const std::string& text, unsigned flags) {
    QPainter* p = impl_->painter();
    if (!p) return;
    int qf = 0;
    if (flags & dt_center)
        qf |= Qt::AlignHCenter;
    else if (flags & dt_right)
        qf |= Qt::AlignRight;
    else
        qf |= Qt::AlignLeft;
    if ((flags & dt_singleline) && (flags & dt_vcenter))
        qf |= Qt::AlignVCenter;
    else if ((flags & dt_singleline) && (flags & dt_bottom))
        qf |= Qt::AlignBottom;
    else
        qf |= Qt::AlignTop;
    if (flags & dt_singleline) qf |= Qt::TextSingleLine;
    if (flags & dt_wordbreak) qf |= Qt::TextWordWrap;
    if (flags & dt_noclip) qf |= Qt::TextDontClip;
    // Unless dt_noprefix is given, an ampersand is not shown but underlines the character after
    // it.
    if (!(flags & dt_noprefix)) qf |= Qt::TextShowMnemonic;
    const QFont font = impl_->qfont();
    p->setPen(qcolour(impl_->text));
    QRect qr(r.l, r.t, std::max(0, r.width()), std::max(0, r.height()));
    // A line at the left, as most of the program's text is, goes the short way.
    const bool left = !(flags & (dt_center | dt_right | dt_bottom | dt_wordbreak));
    const bool vcenter = (flags & dt_singleline) && (flags & dt_vcenter);
    const bool no_prefix = (flags & dt_noprefix) || text.find('&') == std::string::npos;
    // The short way is tried only where it needs no alignment, wrapping, underlined letter or
    // filled background. When draw_plain_line returns false, the full way below draws the text.
    if (left && no_prefix && !impl_->opaque &&
        draw_plain_line(p, font, qr, vcenter, !(flags & dt_noclip), text))
        return;
    p->setFont(font);
    p->setBackgroundMode(impl_->opaque ? Qt::OpaqueMode : Qt::TransparentMode);
    p->setBackground(qcolour(impl_->bk));
    if (!(flags & dt_noclip)) {
        p->save();
        // Intersecting keeps a clip already on the painter, such as the region being painted, in
        // force; the save and restore around it limit the narrower clip to this text.
        p->setClipRect(qr, Qt::IntersectClip);
        p->drawText(qr, qf, QString::fromStdString(text));
        p->restore();
    } else {
        p->drawText(qr, qf, QString::fromStdString(text));
    }
}

// Takes no flags: an ampersand is drawn as it is, and no rectangle clips or aligns the text.
void Dc::text_baseline(int x, int y, const std::string& text) {
    QPainter* p = impl_->painter();
    if (!p) return;
    p->setFont(impl_->qfont());
    p->setPen(qcolour(impl_->text));
    p->setBackgroundMode(impl_->opaque ? Qt::OpaqueMode : Qt::TransparentMode);
    p->setBackground(qcolour(impl_->bk));
    p->drawText(QPoint(x, y), QString::fromStdString(text));
}

void Dc::picture(int x, int y, const Picture& pic) {
    if (pic.null()) return;
    if (QPainter* p = impl_->painter()) p->drawImage(x, y, PictureAccess::image(pic));
}

// Measures from the font alone, so it works on a Dc that has nothing to draw on. The height is the
// font's, the same for any text, and an ampersand counts towards the width.
Size Dc::text_extent(const std::string& text) const {
    QFontMetrics fm(impl_->qfont());
    return Size{fm.horizontalAdvance(QString::fromStdString(text)), fm.height()};
}

// ---------------------------------------------------------------- reading back

void overlay_clear(Win w) {
    Overlay* o = overlay_of(w, false);
    // XOR drawing is left alone: only the ordinary image is emptied, and the layer stays visible
    // while its mask still holds something.
    if (!o || !o->has_normal) return;
    o->normal.fill(Qt::transparent);
    o->has_normal = false;
    o->refresh(false);
}

namespace {
Picture from_widget(QWidget* q) {
    if (!q) return {};
    // findChildren does not return the widget itself, so it is checked separately from its
    // descendants.
    if (auto* r = dynamic_cast<RowList*>(q)) r->view_now();
    for (QAbstractScrollArea* a : q->findChildren<QAbstractScrollArea*>())
        if (auto* r = dynamic_cast<RowList*>(a)) r->view_now();
    // The paint counts are taken before the grab, because grabbing makes the bars paint into the
    // picture. Each bar then gets its earlier count through drawn_aside. The QPointer skips a bar
    // that has gone in the meantime.
    std::vector<std::pair<QPointer<SteadyBar>, long>> bars;
    for (QScrollBar* s : q->findChildren<QScrollBar*>())
        if (auto* b = dynamic_cast<SteadyBar*>(s)) bars.emplace_back(b, b->paints());
    Picture shot = PictureAccess::of(q->grab().toImage().convertToFormat(QImage::Format_RGB32));
    for (auto& [b, paints] : bars)
        if (b) b->drawn_aside(paints);
    return shot;
}
}  // namespace

Picture grab(Win w) { return from_widget(widget_of(w)); }

Picture grab_top(Win top) {
    QWidget* q = widget_of(top);
    // window() climbs to the top-level ancestor, so passing a child window also gives the whole
    // window around it.
    return from_widget(q ? q->window() : nullptr);
}

Picture backing_picture(Win w) {
    QImage* img = backing_of(w);
    if (!img) return {};
    // A deep copy, so the picture keeps this moment's pixels while the window goes on being drawn
    // on.
    return PictureAccess::of(img->copy());
}

QImage picture_qimage(const Picture& p) { return p.null() ? QImage() : PictureAccess::image(p); }

// False for a null picture as well as for a file that could not be written.
bool save_png(const Picture& p, const std::string& path) {
    return !p.null() && PictureAccess::image(p).save(QString::fromStdString(path), "PNG");
}

}  // namespace plat
