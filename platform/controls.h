// Standard controls: creation, list-like controls and list boxes, scroll
// bars, edits and sub-class handlers.
#pragma once

#include <string>
#include <utility>

#include "platform/window.h"

namespace plat {

enum class Ctl { combo_list, combo_edit, listbox, edit, push_button, default_button, check_box, radio_button, static_text, hscroll, vscroll, group_box };

// A standard control; its notifications go to the parent as e_control.
Win create_control(Win parent, Ctl kind, int id, Rect r, const std::string& text, unsigned style);

// ---- list-like controls (combo_list, listbox) ----
int list_add(Win w, const std::string& item);  // returns index
void list_clear(Win w);
int list_count(Win w);
std::string list_item(Win w, int index);
void list_remove(Win w, int index);
int list_selected(Win w);  // -1 when none
void list_select(Win w, int index);  // -1 clears; never notifies

// ---- list boxes: rows by place and point ----
// Puts the item at `index` (at the end for -1 or past the end); its index.
int list_insert(Win list, int index, const std::string& item);
int list_top_index(Win list);  // the first row shown
void list_set_top_index(Win list, int index);
int list_item_at(Win list, int y);  // the row under client y, -1 where none is

// ---- scroll bars (Ctl::hscroll, Ctl::vscroll) ----
// The range and page are kept as given; the bar never moves by itself: its
// notifications (e_hscroll/e_vscroll to the parent, data = the position, the
// tracked position for thumb_track) leave the position to the program.
void scroll_set_range(Win bar, int min, int max);
void scroll_set_page(Win bar, int page);
void scroll_set_pos(Win bar, int pos);
int scroll_pos(Win bar);
int scroll_min(Win bar);
int scroll_max(Win bar);
int scroll_page(Win bar);
// Moves what a window shows by (dx, dy) and redraws only the uncovered strip.
void scroll_client(Win w, int dx, int dy);

// ---- edits ----
void edit_set_border(Win edit, bool on);
void edit_set_password(Win edit, bool on);
void edit_set_read_only(Win edit, bool on);
void edit_set_max_length(Win edit, int n);
// The text may use the whole width of a borderless edit: the two pixels the
// edit keeps free on each side go.
void edit_set_edge_to_edge(Win edit);
// Whether a right click offers the edit's own menu (undo, cut, paste, delete, ...).
void edit_set_context_menu(Win edit, bool on);
void edit_set_selection(Win edit, int start, int end);
// First selected character and the length of the selection.
std::pair<int, int> edit_selection(Win edit);
bool edit_masked(Win edit);

// ---- sub-class handlers ----
// Mouse events of a standard control reach `h` first; handled ones go no further.
void subclass(Win control, Handler h);

}  // namespace plat
