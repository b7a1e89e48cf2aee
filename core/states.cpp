// Menu and tool-button states, the tray icon and the picture cache.
#include "controls/controls.h"
#include "core/core.h"
#include "panes/panes.h"

namespace core {

void site_list_fill() {
    Win list = g().site_list;
    plat::list_clear(list);
    for (const auto& s : site_names()) plat::list_add(list, s);
}

// Every command and button starts available; the state rules take away what
// the present state forbids. "View" and "Help" keep their check marks.
void menu_states_refresh() {
    Win w = g().main;
    if (!plat::alive(w)) return;
    plat::enable(g().site_list, true);
    std::vector<int> buttons;
    for (const auto& b : g().button_characteristics.all()) buttons.push_back(b.button_id);
    toolbar_set_state(buttons, ButtonState::up);
    plat::Menu menu = plat::menu_get(w);
    for (std::size_t i = 0; i < menu.size() && i < 3; ++i) {
        plat::Menu one = panes::menu_items_state({menu[i]});
        if (one.size() == 1) menu[i] = one.front();
    }
    plat::menu_set(w, menu);
}

void toolbar_set_state(const std::vector<int>& button_ids, ButtonState state) {
    auto& facts = g().button_characteristics;
    for (int id : button_ids) {
        if (!facts.any([id](const ButtonCharacteristics& b) { return b.button_id == id; })) return;
        controls::button_set_state(id, state);
        Win button = plat::child_by_id(g().main, id);
        plat::Event paint = plat::Event::of(plat::Ev::update);
        paint.rect = plat::Rect{};
        plat::send(button, paint);
        plat::invalidate(button);
    }
}

void toolbar_set_state(int button_id, ButtonState state) { toolbar_set_state(std::vector<int>{button_id}, state); }

}  // namespace core
