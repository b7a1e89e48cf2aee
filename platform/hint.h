// The program's one hint window: a small frameless window with a line of
// text, above the other windows, that never takes activation or focus.
// It is placed in screen pixels and kept on the screen.
#pragma once

#include <string>

#include "platform/gui.h"

namespace plat {

// Shows `text` in the window at the screen rectangle r (moved onto the
// screen where it would leave it): tooltip background, frame and text in
// the tooltip text colour.
void hint_window_show(Rect r, const std::string& text, const Font& f);
void hint_window_hide();
bool hint_window_shown();
Rect hint_window_rect();  // screen pixels
std::string hint_window_text();

}  // namespace plat
