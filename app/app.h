// The main window: it starts the program and calls every subsystem.
#pragma once

#include <string>

#include "platform/gui.h"

namespace app {

// Start-up: creates the main window and runs the message loop until it is gone.
void main_goal();
// Creates the main window (its e_create runs inside); tests drive it from there.
plat::Win main_window_create();

void site_list_fill();
int site_list_index(const std::string& site);  // -1 when absent
// The states of the site list, tool buttons and menu items as the state
// rules give them now; the subsystems below reach it through the core's link.
void menu_states_show();

// Tray icon: mode 0 add, 1 modify, 2 delete.
void tray_icon(int mode, int icon_index = 0);

}  // namespace app
