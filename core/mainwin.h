// Inside the application core: the main window and its children's handlers.
#pragma once

#include <vector>

#include "platform/gui.h"

namespace core {

plat::Answer task_win_eh(plat::Win w, const plat::Event& e);
plat::Menu main_menu();
std::vector<plat::Accel> main_accelerators();

plat::Answer listbox_eh(plat::Win w, const plat::Event& e);     // "MYLB", the log box
plat::Answer progress_eh(plat::Win w, const plat::Event& e);    // "MYPROGRESS"
plat::Answer borderline_eh(plat::Win w, const plat::Event& e);  // pane borders
plat::Answer statusline_eh(plat::Win w, const plat::Event& e);  // status line

// The main window's own surface, its owner-drawn menu items and the native
// messages of the tray, the minimise command and the menu loop.
plat::Answer mainwin_sys_clauses(plat::Win w, const plat::Event& e);
bool tray_icon_shown();  // the tray icon is added and really shows

}  // namespace core
