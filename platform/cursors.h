// Cursors the program draws itself: an XPM picture with its hot spot,
// registered under a resource id and then set like any other cursor
// (set_cursor_resource in platform/pointer.h).
#pragma once

#include "platform/draw.h"

namespace plat {

// The hyperlink's pointing hand.
inline constexpr int cur_hand = 10308;

// Registers (or replaces) the cursor of resource id `id`.
void cursor_register(int id, const char* const* xpm, Point hot);
bool cursor_registered(int id);

}  // namespace plat
