// Making a list box that exists owner-drawn: its rows are then measured
// and drawn by its parent (e_ownermeasureitem, e_ownerdraw), as a list
// created with st_owner_draw.
#pragma once

#include "platform/window.h"

namespace plat {

void list_set_owner_draw(Win list);

}  // namespace plat
