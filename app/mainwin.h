// Inside the main window: the main window and its children's handlers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/gui.h"

namespace app {

// The tray icon's id and the message its callback sends the main window.
inline constexpr unsigned tray_id = 7;
inline constexpr std::uint32_t msg_tray = 0x300;

plat::Answer task_win_eh(plat::Win w, const plat::Event& e);
plat::Menu main_menu();
std::vector<plat::Accel> main_accelerators();

plat::Answer listbox_eh(plat::Win w, const plat::Event& e);     // "MYLB", the log box
void log_box_append(const std::string& line);
plat::Answer borderline_eh(plat::Win w, const plat::Event& e);  // pane borders

// The main window's own surface, its owner-drawn menu items and the native
// messages of the tray, the minimise command and the menu loop.
plat::Answer mainwin_sys_clauses(plat::Win w, const plat::Event& e);
bool tray_icon_shown();  // the tray icon is added and really shows

}  // namespace app
