// What the other subsystems may call of the application core.
#pragma once

#include <string>
#include <vector>

#include "core/base64.h"
#include "core/checkbox.h"
#include "core/datafile.h"
#include "core/dialogs.h"
#include "core/globals.h"
#include "core/ids.h"
#include "core/local_files.h"
#include "core/log.h"
#include "core/pictures.h"
#include "core/statusline.h"

namespace core {

// Start-up: creates the main window and runs the message loop until it is gone.
void main_goal();
// Creates the main window (its e_create runs inside); tests drive it from there.
Win main_window_create();

bool int_member(const std::vector<int>& list, int value);
bool str_member(const std::vector<std::string>& list, const std::string& text);

void site_list_fill();
int site_list_index(const std::string& site);  // -1 when absent
void temp_folder_empty();
std::string temp_folder();

void menu_states_refresh();
void toolbar_set_state(int button_id, ButtonState state);
// In list order; stops at the first id that is no tool button.
void toolbar_set_state(const std::vector<int>& button_ids, ButtonState state);

// Tray icon: mode 0 add, 1 modify, 2 delete.
void tray_icon(int mode, int icon_index = 0);

}  // namespace core
