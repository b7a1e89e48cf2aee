// What the other subsystems may call of the application core.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/datafile.h"
#include "core/dialogs.h"
#include "core/globals.h"
#include "core/local_files.h"
#include "platform/draw.h"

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

// False, changing nothing, for a log text cut short after its back-quote.
bool status_text_set(const std::string& text);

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
void pictures_destroy_all();

// The picture cache: a bitmap of the resources with its key colour, pure
// green, replaced by the background it is drawn on.
plat::Picture picture_get(int bitmap_id, plat::Colour background);
std::optional<plat::Picture> picture_find(int bitmap_id, plat::Colour background);
// The two-colour face: key colour pixels become `second`, all others `first`.
plat::Picture picture2_get(int bitmap_id, plat::Colour first, plat::Colour second);
// A bitmap of the resources, as drawn; throws when there is none.
plat::Picture bitmap_resource(int id);
// Icon number `index` of the program (its window icon is the first), in its
// small (16 x 16) or large (32 x 32) form; null when there is none.
plat::Picture program_icon(int index, bool small);

// Image codes: two digits naming one of the small pictures ("00" is none).
std::optional<int> image_code_bitmap(const std::string& code);
// Draws the code's picture with its top-left corner at (x, y); "00" draws
// nothing and succeeds; false for a code without a picture.
bool image_code_draw(int x, int y, const std::string& code, plat::Colour background, Win w);
bool image_code_draw(plat::Dc& dc, int x, int y, const std::string& code, plat::Colour background);

// The status line.
void status_hint_show(const std::string& text);
void status_icon_set(const std::string& code);
// The progress rows: the current file above, the whole run below.
void progress_file_set(std::uint32_t done, std::uint32_t total);
void progress_whole_set(std::uint32_t done, std::uint32_t total);

// Base64 without padding; decoding fails on anything the encoder cannot have made.
std::string base64_encode(const std::string& text);
std::optional<std::string> base64_decode(const std::string& text);

// Helpers of the self-drawn check box.
void checkbox_caption_draw(Win w, int y);
void caption_extent_focus(Win w);
void window_value_get(Win w, int ctl_id, std::string& text, std::intptr_t& value);
void window_value_set(Win w, int ctl_id, const std::string& text, std::intptr_t value);

}  // namespace core
