// Painting of self-drawn windows: the part of a window that waits for its
// next paint, the background it is erased to, the drawing state a window
// keeps between paints, and text widths measured once per font and text.
//
// A self-drawn window's e_update carries in `rect` the bounding rectangle of
// what is invalid; before the handler runs, that region is erased to the
// window's background (when it has one) and every drawing on the window is
// clipped to it until the handler returns. The region is then valid again.
#pragma once

#include <string>

#include "platform/draw.h"
#include "platform/gui.h"

namespace plat {

// The colour the window's invalid region is erased to before it paints.
// Windows without one are not erased (they paint every pixel themselves).
void set_background(Win w, Colour c);
// Marks a part of a self-drawn window invalid; its next paint repaints it.
void invalidate_rect(Win w, Rect r);
// Paints what is invalid in the window now, before returning.
void update_window(Win w);

// What a Dc on the window starts with. The window keeps it between paints,
// so drawing done outside painting uses what the last paint left there.
void set_window_pen(Win w, Colour c, int width = 1, PenStyle s = PenStyle::solid);
void set_window_brush(Win w, Colour c);
void set_window_text_colour(Win w, Colour c);
void set_window_bk_colour(Win w, Colour c);

// The width of `text` in font `f`, measured once and then remembered.
int text_width(const Font& f, const std::string& text);

}  // namespace plat
