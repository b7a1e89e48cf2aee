// The mouse pointer as the program sees it: its position, kept from every
// real and simulated mouse event, in screen pixels or a window's client
// pixels; mapping between the two; the window in the foreground; cursors
// named by their resource ids.
#pragma once

#include <functional>

#include "platform/draw.h"
#include "platform/gui.h"

namespace plat {

Point pointer_pos();          // screen pixels
Point pointer_in(Win w);      // in w's client pixels
Point client_to_screen(Win w, Point p);
Point screen_to_client(Win w, Point p);

// The top-level window in the foreground; no_win when none of the program's
// is or it cannot be told. Tests decide it through a hook (platform/testing.h).
Win foreground_window();
using ForegroundHook = std::function<Win()>;

// Cursors by resource id: the drag cursor and the wait cursor; any other id
// gives the arrow.
enum CursorRes : int { cur_arrow = 0, cur_drag = 10309, cur_wait = 32514 };
void set_cursor_resource(Win w, int id);
int cursor_resource(Win w);

}  // namespace plat
