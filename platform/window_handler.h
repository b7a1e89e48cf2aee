// Replacing the handler of a window that exists: its events go to `h` from now on.
#pragma once

#include "platform/gui.h"

namespace plat {

void set_handler(Win w, Handler h);

}  // namespace plat
