// Drawing: colours, the system colours, pictures with pixel access, and a
// drawing context on a window. A self-drawn window keeps a retained image, so
// drawing is allowed at any time, not only while the window paints.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/fonts.h"
#include "platform/window.h"

namespace plat {

// A colour value as the program keeps it: 0x00BBGGRR.
using Colour = std::uint32_t;
constexpr Colour rgb(int r, int g, int b) {
    return (Colour(b & 255) << 16) | (Colour(g & 255) << 8) | Colour(r & 255);
}
constexpr int red_of(Colour c) { return static_cast<int>(c & 255); }
constexpr int green_of(Colour c) { return static_cast<int>((c >> 8) & 255); }
constexpr int blue_of(Colour c) { return static_cast<int>((c >> 16) & 255); }

// The system colours, from one table, the same on every machine.
enum class SysColour {
    btnface,
    btnshadow,
    btnhighlight,
    window,
    windowtext,
    highlight,
    highlighttext,
    appworkspace,
    graytext,
    menu,
    menutext,
    btndkshadow,
    infobk,     // hint (tooltip) background
    infotext,
};
Colour sys_colour(SysColour c);

struct Point {
    int x = 0, y = 0;
};

// A picture handle: copies share the same pixels.
class Picture {
public:
    Picture() = default;  // no picture
    static Picture blank(int w, int h, Colour fill);
    // An XPM text image compiled into the program.
    static std::optional<Picture> from_xpm(const char* const* xpm);
    // Reads back what to_bytes made; nullopt for anything else.
    static std::optional<Picture> from_bytes(const std::string& bytes);
    // The picture's binary form as a text without 0 bytes (Base64 of a PNG).
    std::string to_bytes() const;

    bool null() const { return !impl_; }
    int width() const;
    int height() const;
    Colour pixel(int x, int y) const;  // 0 outside the picture
    void set_pixel(int x, int y, Colour c);
    bool same_pixels(const Picture& other) const;

private:
    struct Impl;
    std::shared_ptr<Impl> impl_;
    friend struct PictureAccess;  // the drawing layer's own files
};

enum class PenStyle { solid, dot };
enum class Rop { copy, xor_pen };

// Text drawing flags, with the values the program was written against.
enum TextFlags : unsigned {
    dt_left = 0,
    dt_center = 0x1,
    dt_right = 0x2,
    dt_vcenter = 0x4,
    dt_bottom = 0x8,
    dt_wordbreak = 0x10,
    dt_singleline = 0x20,
    dt_noclip = 0x100,
    dt_noprefix = 0x800,
};

// A drawing context. Rectangles exclude their right and bottom edges; lines
// exclude their end point. Defaults: a black 1-pixel solid pen, a white brush,
// black text on a transparent background, the window's font, copy mode.
class Dc {
public:
    // Inside owner drawing of the window: what is being drawn. Otherwise the
    // retained image of a self-drawn window, shown when the Dc goes.
    // Draws nothing for a window that has neither.
    explicit Dc(Win w);
    // A layer over the window's children: ordinary drawing stays until
    // overlay_clear; drawing in XOR mode inverts what lies below it, and the
    // same drawing again removes it.
    static Dc over_children(Win w);
    ~Dc();
    Dc(Dc&& other) noexcept;
    Dc(const Dc&) = delete;
    Dc& operator=(const Dc&) = delete;
    Dc& operator=(Dc&&) = delete;

    bool ok() const;
    void set_pen(Colour c, int width = 1, PenStyle s = PenStyle::solid);
    void set_brush(Colour c);
    void set_rop(Rop r);
    void set_text_colour(Colour c);
    void set_bk_colour(Colour c);
    void set_bk_opaque(bool on);
    void set_font(const Font& f);
    Font font() const;

    void fill_rect(Rect r, Colour c);
    void rectangle(Rect r);  // outline with the pen, inside with the brush
    void set_pixel(int x, int y, Colour c);  // one pixel of colour c, whatever the draw mode
    void move_to(int x, int y);
    void line_to(int x, int y);
    void polyline(const std::vector<Point>& pts);
    // A closed shape: filled with the brush, outlined with the pen.
    void polygon(const std::vector<Point>& pts);
    void draw_text(Rect r, const std::string& text, unsigned flags);
    void text_baseline(int x, int y, const std::string& text);  // baseline starts at (x, y)
    void picture(int x, int y, const Picture& p);
    Size text_extent(const std::string& text) const;

    struct Impl;

private:
    Dc() = default;
    std::unique_ptr<Impl> impl_;
};

// Removes the ordinary drawing of the layer over the window's children.
void overlay_clear(Win w);
// What the window shows now, its children and the layer over them included.
Picture grab(Win w);
// The whole top-level window: menu bar, client area and children.
Picture grab_top(Win top);
// A copy of a self-drawn window's retained image (null for other windows).
Picture backing_picture(Win w);
bool save_png(const Picture& p, const std::string& path);

}  // namespace plat
