// More of the window layer: scroll bars, owner drawing, sub-class handlers,
// popup menus, cursors, mouse capture, focus and the native message numbers
// of the layer's own notifications.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/gui.h"

namespace plat {

// ---- native messages delivered as e_native (once delivery is on) ----
enum NativeMsg : std::uint32_t {
    nm_syscommand = 0x112,    // wparam sc_minimize when the user minimises a top-level window
    nm_menuselect = 0x11F,    // wparam low word: the item under the cursor in a menu
    nm_exitmenuloop = 0x212,  // a menu has closed
};
constexpr std::uintptr_t sc_minimize = 0xF020;
// Mouse messages as the tray callback reports them in lparam.
enum MouseMsg : std::intptr_t { mm_lbuttonup = 0x202, mm_lbuttondblclk = 0x203, mm_rbuttonup = 0x205 };

// ---- owner drawing ----
// e_ownerdraw and e_ownermeasureitem: wparam is the control type, id the item
// (menu command id, list row), ctl the list window; e_ownerdraw carries the
// drawing action in lparam, the item state and the rectangle. A Dc on ctl
// (list rows) or on the menu's top-level window (menu items) draws the item.
// e_ownermeasureitem is answered with (height << 16) | width.
enum OwnerType : std::uintptr_t { odt_menu = 1, odt_listbox = 2 };
enum OwnerAction : std::intptr_t { oda_drawentire = 1, oda_select = 2, oda_focus = 4 };
enum OwnerState : int { ods_selected = 1, ods_grayed = 2, ods_disabled = 4, ods_checked = 8, ods_focus = 0x10 };
constexpr std::intptr_t measure_answer(int w, int h) { return (std::intptr_t(h & 0xFFFF) << 16) | (w & 0xFFFF); }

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
// What the user does on the bar: the notification it sends.
void scroll_user(Win bar, Note n, int track_pos = 0);

// ---- sub-class handlers ----
// Mouse events of a standard control reach `h` first; handled ones go no further.
void subclass(Win control, Handler h);

// ---- popup menus ----
int cursor_x();  // screen pixels
int cursor_y();
// Opens `m` at (x, y) in screen pixels and gives the chosen command to
// `owner` as e_menu. Returns the command id, 0 when none was chosen.
int popup_menu(Win owner, const Menu& m, int x, int y);
// Tests choose from popup menus through this hook; it never blocks.
using PopupHook = std::function<int(Win owner, const Menu& m, int x, int y)>;
void set_popup_hook(PopupHook h);

// ---- menus, what the user does ----
void menu_user_hover(Win top, int id);  // moves the menu highlight onto the item

// ---- mouse, cursors, focus, window order ----
enum class Cursor { arrow, size_ns, size_we };
void set_cursor(Win w, Cursor c);
Cursor cursor_of(Win w);
void capture_mouse(Win w);
void release_mouse();
Win mouse_capture();
// A mouse action the way the user makes it, at (x, y) in w's client pixels.
void mouse_user(Win w, Ev kind, int x, int y, int button);
// The user's click on the minimise box of a top-level window.
void user_minimise(Win top);
Win focused();  // the window with the keyboard focus, or no_win
void bring_to_top(Win top);  // first in the order of top-level windows

}  // namespace plat
