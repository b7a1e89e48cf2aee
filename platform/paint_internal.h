// What the window and drawing layers need of painting's insides.
#pragma once

#include <optional>

#include "platform/draw.h"
#include "platform/gui.h"

class QImage;
class QRegion;

namespace plat {

// Around the handler's e_update: erase `region` of `image` to the window's
// background and clip drawing on the image to it; paint_end lifts the clip.
void paint_begin(Win w, QImage* image, const QRegion& region);
void paint_end(QImage* image);
// The clip that drawing on the image keeps to now, or null.
const QRegion* paint_clip(const QImage* image);

// The drawing state a window keeps for its Dcs.
struct WindowDrawState {
    std::optional<Colour> pen;
    int pen_width = 1;
    PenStyle pen_style = PenStyle::solid;
    std::optional<Colour> brush, text, bk;
};
const WindowDrawState* window_draw_state(Win w);

// Moves the retained pixels of a self-drawn window by (dx, dy); false when
// the window has none.
bool scroll_backing(Win w, int dx, int dy);

// In the window layer: moves what waits for the next paint of a self-drawn
// window by (dx, dy), adds `r` to it and asks for that paint.
void invalidate_region(Win w, const QRegion& r, int dx = 0, int dy = 0);

}  // namespace plat
