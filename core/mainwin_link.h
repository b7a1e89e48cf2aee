// What the main window, above every subsystem, installs for the subsystems
// below it when it is created. The subsystems call the forwarders below;
// until the main window is there they do nothing.
#pragma once

#include <functional>
#include <string>

namespace core {

// The tray icon's change when the tray option is turned on or off.
enum class TrayChange { add, remove };

struct MainWindowLink {
    std::function<void(const std::string& line)> log_box_add;  // the line without its back-quote
    std::function<void()> menu_states_refresh;
    std::function<void(TrayChange change)> tray_change;
    std::function<void()> save_shown_trees;  // both panes' trees back to their site's chains
};
MainWindowLink& main_window_link();

void log_box_add(const std::string& line);
// Recomputes and shows the states of the site list, the tool buttons and
// the main menu's items.
void menu_states_refresh();
void tray_change(TrayChange change);
void save_shown_trees();

}  // namespace core
