// Menus: the menu bar of a top-level window, its items' states, owner-drawn
// items and popup menus.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/draw.h"
#include "platform/window.h"

namespace plat {

struct MenuItem {
    enum class Type { text, owner, separator };
    Type type = Type::text;
    int id = 0;
    std::string caption;  // also shown for owner-drawn items
    bool enabled = true;
    bool checked = false;
    std::intptr_t data = 0;
    std::vector<MenuItem> sub;

    static MenuItem item(int id, std::string caption, std::vector<MenuItem> sub = {}) {
        MenuItem m; m.id = id; m.caption = std::move(caption); m.sub = std::move(sub); return m;
    }
    static MenuItem owner(int id, std::string caption) {
        MenuItem m; m.type = Type::owner; m.id = id; m.caption = std::move(caption); return m;
    }
    static MenuItem separator() { MenuItem m; m.type = Type::separator; return m; }
};

void menu_set(Win top, const Menu& m);  // applied in place where the shape is unchanged
Menu menu_get(Win top);
std::optional<MenuItem> menu_find(Win top, int id);
void menu_check(Win top, int id, bool on);
void menu_enable(Win top, int id, bool on);
int menu_open_id(Win top);  // the top-level menu open now, 0 when none
void menu_close(Win top);  // closes the menus that are open, as the user would
std::vector<std::string> menu_bar_shown(Win top);  // the captions the menu bar shows now

// ---- popup menus ----
// Opens `m` at (x, y) in screen pixels and gives the chosen command to
// `owner` as e_menu. Returns the command id, 0 when none was chosen.
int popup_menu(Win owner, const Menu& m, int x, int y);
// Opens `m` at a point in owner's client pixels. Once it has closed the
// owner gets nm_exitmenuloop (with native delivery on), and then the chosen
// command is posted to it as e_menu. Returns the command id, 0 when none.
int popup_menu_at(Win owner, const Menu& m, Point client);
// What answers popup menus in place of the user (platform/testing.h installs it).
using PopupHook = std::function<int(Win owner, const Menu& m, int x, int y)>;

}  // namespace plat
