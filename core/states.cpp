// Menu and tool-button states, the tray icon and the picture cache.
#include "controls/controls.h"
#include "core/core.h"
#include "panes/panes.h"

namespace core {

void menu_states_refresh() {
    Win w = g().main;
    if (!plat::alive(w)) return;
    plat::menu_set(w, panes::menu_items_state(plat::menu_get(w)));
}

void toolbar_set_state(int button_id, ButtonState state) {
    controls::button_set_state(button_id, state);
    plat::invalidate(plat::child_by_id(g().main, button_id));
}

}  // namespace core
