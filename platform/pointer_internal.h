// What the window layer needs of the pointer's insides.
#pragma once

#include "platform/pointer.h"

namespace plat {

// Follows every mouse event of the application from now on; once is enough.
void pointer_tracking_start();
// What tests decide (platform/testing.h): where the pointer is, which window is in front.
void pointer_override(Point screen);
void foreground_override(ForegroundHook h);
// The window under the pointer (or holding the capture) hears of the pointer
// where it stands, from the event loop, as from a move: a capture ended or a
// window went away, so what lies under the pointer may have changed.
void pointer_move_soon();

}  // namespace plat
