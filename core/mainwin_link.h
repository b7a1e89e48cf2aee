// What the main window, above every subsystem, installs for the subsystems
// below it when it is created. Until then the calls do nothing.
#pragma once

#include <functional>
#include <string>

namespace core {

struct MainWindowLink {
    std::function<void(const std::string& line)> log_box_add;  // the line without its back-quote
    std::function<void()> menu_states_refresh;
    std::function<void(int mode)> tray_icon;  // 0 adds the icon, 2 removes it
    std::function<void()> save_shown_trees;   // both panes' trees back to their site's chains
};
MainWindowLink& main_window_link();

// Recomputes and shows the states of the site list, the tool buttons and
// the main menu's items.
void menu_states_refresh();

}  // namespace core
