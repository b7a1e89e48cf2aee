// What the window layer needs of the pointer's insides.
#pragma once

namespace plat {

// Follows every mouse event of the application from now on; once is enough.
void pointer_tracking_start();

}  // namespace plat
