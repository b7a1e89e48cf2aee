// The local and remote folder panes.
#pragma once

#include "platform/gui.h"

namespace panes {

// Handler of the two folder panes (20000 local, 20500 remote).
plat::Answer treewin_eh(plat::Win w, const plat::Event& e);
// The items with their enabled and checked flags recomputed for the present state.
plat::Menu menu_items_state(const plat::Menu& items);

}  // namespace panes
