// What the other subsystems may call of the application core.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/datafile.h"
#include "core/dialogs.h"
#include "core/globals.h"
#include "core/local_files.h"

namespace core {

// Ids of the main window's children.
enum ChildId : int {
    id_site_list = 17000,
    id_log_box = 18000,
    id_status_line = 19000,
    id_status_text = 19001,
    id_progress = 19002,
    id_speed = 19003,
    id_hborder = 19502,
    id_vborder = 19503,
    id_local_pane = 20000,
    id_remote_pane = 20500,
};

// Start-up: creates the main window and runs the message loop until it is gone.
void main_goal();
// Creates the main window (its e_create runs inside); tests drive it from there.
Win main_window_create();

void log_message(const std::string& text);
std::string two_digits(int n);

void status_text_set(const std::string& text);

bool int_member(const std::vector<int>& list, int value);
bool str_member(const std::vector<std::string>& list, const std::string& text);

void site_list_fill();
int site_list_index(const std::string& site);  // -1 when absent
void temp_folder_empty();
std::string temp_folder();

void menu_states_refresh();
void toolbar_set_state(int button_id, ButtonState state);

// Tray icon: mode 0 add, 1 modify, 2 delete.
void tray_icon(int mode);
void pictures_destroy_all();

}  // namespace core
