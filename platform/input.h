// Input: the key codes and accelerators, the keyboard focus and the focus
// order, mouse capture and cursors.
#pragma once

#include <vector>

#include "platform/window.h"

namespace plat {

enum Key : int { key_f1 = 0x70, key_return = 13, key_escape = 27, key_tab = 9, key_delete = 46 };
struct Accel {
    int key;   // upper-case letter or Key
    int mods;  // Mods
    int cmd;
};
void accelerators_set(Win top, std::vector<Accel> a);

// ---- focus ----
void set_focus(Win w);
Win focused();  // the window with the keyboard focus, or no_win
// The window inside top that has (or gets, when top is activated) the focus.
Win focus_in(Win top);

// ---- focus order ----
// Whether Tab and Shift+Tab stop at the window.
void set_tab_stop(Win w, bool on);
// Makes a field built of inner windows one stop of the focus order: its inner
// windows are no stops of their own, and Tab or Shift+Tab in any of them
// moves on to the stop after or before the field.
void composite_tab_stop(Win field);

// ---- mouse and cursors ----
enum class Cursor { arrow, size_ns, size_we };
void set_cursor(Win w, Cursor c);
Cursor cursor_of(Win w);
int cursor_x();  // screen pixels
int cursor_y();
void capture_mouse(Win w);
void release_mouse();
Win mouse_capture();

}  // namespace plat
