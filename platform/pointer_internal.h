// What the window layer needs of the pointer's insides.
#pragma once

#include "platform/pointer.h"

namespace plat {

// Follows every mouse event of the application from now on; once is enough.
void pointer_tracking_start();
// What tests decide (platform/testing.h): where the pointer is, which window is in front.
void pointer_override(Point screen);
void foreground_override(ForegroundHook h);

}  // namespace plat
