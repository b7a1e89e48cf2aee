// The program's one hint window: a small frameless window with a line of
// text, above the other windows, that never takes activation or focus.
// It is placed in screen pixels exactly where its caller puts it.
#pragma once

#include <string>

#include "platform/draw.h"
#include "platform/gui.h"

namespace plat {

// Shows `text` in the window at the screen rectangle r: the tooltip
// background, the text in the tooltip text colour centred from the top.
void hint_window_show(Rect r, const std::string& text, const Font& f);
void hint_window_hide();
bool hint_window_shown();
Rect hint_window_rect();  // screen pixels
std::string hint_window_text();
Picture hint_window_picture();  // what the shown window shows; null when hidden

}  // namespace plat
