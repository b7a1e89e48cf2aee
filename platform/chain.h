// Handlers in front of a standard control, the state changes a window is
// told of, and the edit, order and redraw additions the custom controls use.
#pragma once

#include <cstdint>
#include <string>

#include "platform/window.h"

namespace plat {

// What an e_state event carries in `data`; a text change carries the new
// text in `text`. Every set_text and enable tells the window.
enum StateKind : std::intptr_t { state_text = 1, state_enabled = 2, state_disabled = 3 };

// Puts `h` in front of a standard control: keys (e_key_down), characters
// (e_char), focus in and out, mouse and e_state reach it first. A handled
// key, character or mouse event goes no further; focus changes always reach
// the control as well, so it keeps its own caret and selection right.
// Handlers pushed later run first.
void chain_push(Win control, Handler h);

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

// ---- focus order ----
// Whether Tab and Shift+Tab stop at the window.
void set_tab_stop(Win w, bool on);
// Makes a field built of inner windows one stop of the focus order: its inner
// windows are no stops of their own, and Tab or Shift+Tab in any of them
// moves on to the stop after or before the field.
void composite_tab_stop(Win field);

// ---- list boxes ----
// Puts the item at `index` (at the end for -1 or past the end); its index.
int list_insert(Win list, int index, const std::string& item);
int list_top_index(Win list);  // the first row shown
void list_set_top_index(Win list, int index);
int list_item_at(Win list, int y);  // the row under client y, -1 where none is

// ---- redrawing ----
// Off: nothing of the window is redrawn until it is on again, which redraws it.
void set_redraw(Win w, bool on);
// Paints what is invalid in the window before returning, standard controls included.
void repaint_now(Win w);

// ---- window order ----
// Puts a child above its siblings.
void raise_child(Win w);

}  // namespace plat
