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

}  // namespace core
