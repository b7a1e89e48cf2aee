// Menu and tool-button states, the tray icon and the picture cache.
#include "app/app.h"
#include "controls/controls.h"
#include "core/datafile.h"
#include "core/globals.h"
#include "core/ids.h"
#include "panes/panes.h"

namespace app {

using namespace core;

void site_list_fill() {
    Win list = global_facts().site_list;
    plat::list_clear(list);
    for (const auto& s : site_names()) plat::list_add(list, s);
}

// Every command and button starts available; the state rules take away what
// the present state forbids. "View" and "Help" keep their check marks.
void menu_states_show() {
    Win w = global_facts().main;
    if (!plat::alive(w)) return;
    controls::ToolbarBatch paint_once;
    plat::enable(global_facts().site_list, true);
    std::vector<int> buttons;
    for (const auto& b : global_facts().button_characteristics.all()) buttons.push_back(b.button_id);
    controls::toolbar_set_state(buttons, ButtonState::up);
    plat::Menu menu = plat::menu_get(w);
    for (std::size_t i = 0; i < menu.size() && i < 3; ++i) {
        plat::Menu one = panes::menu_items_state({menu[i]});
        if (one.size() == 1) menu[i] = one.front();
    }
    plat::menu_set(w, menu);
}

}  // namespace app
