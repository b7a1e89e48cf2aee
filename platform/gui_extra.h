// Additions to the window layer: replacing the handler of a window that
// exists, and killing a timer known only by its id.
#pragma once

#include "platform/gui.h"

namespace plat {

// The window's events go to `h` from now on.
void set_handler(Win w, Handler h);
// Kills the timer with this id, whichever window it belongs to; unknown ids are harmless.
void timer_kill_any(int id);

}  // namespace plat
