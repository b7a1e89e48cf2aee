// The local and remote folder panes, as the main window uses them.
#pragma once

#include "platform/gui.h"

namespace panes {

// Handler of the two folder panes (20000 local, 20500 remote).
plat::Answer treewin_eh(plat::Win w, const plat::Event& e);
// The items with their enabled and checked flags recomputed for the present state.
plat::Menu menu_items_state(const plat::Menu& items);
// What Stop does to a pane command that runs: its walk ends after the item in hand.
void pane_stop_request();

}  // namespace panes
