// Window layer: windows with ids, classes with one handler, event records,
// send/post, timers, menus, message boxes, fonts. The rest of the program
// sees only this vocabulary; Qt stays inside platform/.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/error.h"

namespace plat {

using Win = std::uint32_t;  // 0 = no window
constexpr Win no_win = 0;

struct Rect {
    int l = 0, t = 0, r = 0, b = 0;
    int width() const { return r - l; }
    int height() const { return b - t; }
    bool operator==(const Rect&) const = default;
};

struct Size {
    int w = 0, h = 0;
    bool operator==(const Size&) const = default;
};

enum class Ev {
    create,
    destroy,
    closerequest,
    size,             // x = width, y = height of the client area
    update,           // paint into the window's backing image
    erasebackground,
    timer,            // id = timer id
    menu,             // id = command id
    control,          // id = control id, ctl = control window, note = notification
    mousedown,        // x, y, button
    mouseup,
    mousemove,
    mousedbl,
    key_down,         // data = key code, mods
    key_up,
    char_,            // data = character code
    getfocus,
    losefocus,
    state,            // data = new per-window value
    user,             // id = user id, data = value
    ownerdraw,        // id = item id, rect, item_state
    ownermeasureitem, // id = item id
    native,           // msg, wparam, lparam
    hscroll,          // note = scroll code, data = position
    vscroll,
};

enum class Note {
    none,
    selchanged,   // list selection changed by the user
    activated,    // list item double-clicked / chosen
    dropdown,
    closeup,
    editchanged,
    clicked,
    getfocus,
    losefocus,
    // scroll bar codes
    line_up,
    line_down,
    page_up,
    page_down,
    thumb_track,
    thumb_position,
    end_scroll,
};

enum Mods : int { mod_none = 0, mod_shift = 1, mod_ctrl = 2, mod_alt = 4 };
enum MouseButton : int { btn_left = 1, btn_right = 2, btn_middle = 4 };

struct Event {
    Ev kind = Ev::user;
    int id = 0;
    int x = 0, y = 0;
    int button = 0;
    int mods = 0;
    Note note = Note::none;
    Win ctl = no_win;
    std::uint32_t msg = 0;
    std::uintptr_t wparam = 0;
    std::intptr_t lparam = 0;
    std::intptr_t data = 0;
    Rect rect{};
    int item_state = 0;
    std::string text;

    static Event of(Ev k) { Event e; e.kind = k; return e; }
    static Event menu(int id) { Event e; e.kind = Ev::menu; e.id = id; return e; }
    static Event timer(int id) { Event e; e.kind = Ev::timer; e.id = id; return e; }
    static Event size(int w, int h) { Event e; e.kind = Ev::size; e.x = w; e.y = h; return e; }
    static Event control(int id, Win c, Note n) { Event e; e.kind = Ev::control; e.id = id; e.ctl = c; e.note = n; return e; }
    static Event native(std::uint32_t m, std::uintptr_t wp, std::intptr_t lp) {
        Event e; e.kind = Ev::native; e.msg = m; e.wparam = wp; e.lparam = lp; return e;
    }
    static Event user(int id, std::intptr_t data) { Event e; e.kind = Ev::user; e.id = id; e.data = data; return e; }
};

struct Answer {
    bool handled = false;
    std::intptr_t value = 0;
    static Answer done(std::intptr_t v = 0) { return {true, v}; }
    static Answer declined() { return {false, 0}; }
};

using Handler = std::function<Answer(Win, const Event&)>;

// ---- application and loop ----
// Starts the toolkit (once). Safe to call again.
void app_init();
// Runs the message loop until `main` is destroyed; returns at once when it is
// already gone (a main window destroyed inside its own e_create).
void message_loop(Win main);
// Runs everything pending and returns.
void process_pending();
// Like process_pending, but blocks up to max_ms when nothing is pending.
void process_pending_wait(int max_ms = 20);

// The installed error handler receives the window and the error number of
// any exception thrown out of a handler; nothing crosses the event loop.
using ErrorHandler = std::function<void(Win, int)>;
void set_error_handler(ErrorHandler h);

// ---- classes and windows ----
void register_class(const std::string& name, Handler h);
bool class_registered(const std::string& name);

enum Style : unsigned {
    st_none = 0,
    st_invisible = 1u << 0,
    st_disabled = 1u << 1,
    st_border = 1u << 2,
    st_topmost = 1u << 3,
    st_clip_siblings = 1u << 4,
    st_owner_draw = 1u << 5,  // list box: rows drawn by the parent (e_ownermeasureitem, e_ownerdraw)
};

enum class Ctl { combo_list, listbox, edit, push_button, default_button, check_box, radio_button, static_text, hscroll, vscroll, group_box };

struct MenuItem;
using Menu = std::vector<MenuItem>;
struct Accel;

// Top-level window with a menu bar and accelerators; its children live in
// its client area. Its e_create runs before this returns and may destroy it.
Win create_top(const std::string& title, Rect outer, unsigned style, const Menu& menu,
               const std::vector<Accel>& accels, Handler h);
// Modeless dialog (also the hidden windows of the layers); parent may be the desktop.
Win create_modeless(Win parent, const std::string& title, Rect r, unsigned style, Handler h);
// A plain child window with its own handler (no class).
Win create_child(Win parent, int id, Rect r, const std::string& text, unsigned style, Handler h);
// A child window of a registered class.
Win create_class(Win parent, const std::string& cls, int id, Rect r, const std::string& text, unsigned style);
// A standard control; its notifications go to the parent as e_control.
Win create_control(Win parent, Ctl kind, int id, Rect r, const std::string& text, unsigned style);

void destroy(Win w);
// What the close box does: e_closerequest, and destruction when it is declined.
void request_close(Win w);
bool alive(Win w);
Win desktop();
Win main_window();  // the first top-level window created and still alive
Win child_by_id(Win parent, int id);
Win parent_of(Win w);
int id_of(Win w);
std::string class_of(Win w);
std::vector<Win> children(Win parent);  // in creation order

void move(Win w, Rect r);      // in the parent's client pixels (screen for top-level: outer rect)
Rect rect_of(Win w);           // in the parent's client pixels
Rect client_rect(Win w);       // (0,0,w,h)
Rect outer_rect(Win w);        // screen pixels, frame included
void set_client_screen_rect(Win top, Rect client);  // place a top-level window by its client area
void show(Win w, bool on);
bool visible(Win w);
void enable(Win w, bool on);
bool enabled(Win w);
void invalidate(Win w);
void set_focus(Win w);
void set_text(Win w, const std::string& t);
std::string text(Win w);
void set_value(Win w, std::intptr_t v);  // per-window value (check box state, ...)
std::intptr_t value(Win w);

enum class Show { normal, maximized, minimized };
void set_show_state(Win top, Show s);
Show show_state(Win top);

// ---- events ----
Answer send(Win w, const Event& e);  // direct, re-entrant
void post(Win w, const Event& e);    // first in, first out
void set_native_delivery(Win w, bool on);
void post_native(Win w, std::uint32_t msg, std::uintptr_t wp, std::intptr_t lp);

// ---- timers ----
// Starts a timer; returns its id (never 0). Ticks arrive as posted e_timer
// events, re-entrant with respect to the handler that is running.
int timer_start(Win w, int period_ms);
void timer_kill(Win w, int id);  // unknown ids are harmless
bool timer_active(Win w, int id);

// ---- list-like controls (combo_list, listbox) ----
int list_add(Win w, const std::string& item);  // returns index
void list_clear(Win w);
int list_count(Win w);
std::string list_item(Win w, int index);
void list_remove(Win w, int index);
int list_selected(Win w);  // -1 when none
void list_select(Win w, int index);  // -1 clears; never notifies
// What the user does: selects and notifies the parent like a click would.
void list_user_select(Win w, int index);

// ---- menus ----
struct MenuItem {
    enum class Type { text, owner, separator };
    Type type = Type::text;
    int id = 0;
    std::string caption;  // also shown for owner-drawn items
    bool enabled = true;
    bool checked = false;
    std::intptr_t data = 0;
    std::vector<MenuItem> sub;

    static MenuItem item(int id, std::string caption, std::vector<MenuItem> sub = {}) {
        MenuItem m; m.id = id; m.caption = std::move(caption); m.sub = std::move(sub); return m;
    }
    static MenuItem owner(int id, std::string caption) {
        MenuItem m; m.type = Type::owner; m.id = id; m.caption = std::move(caption); return m;
    }
    static MenuItem separator() { MenuItem m; m.type = Type::separator; return m; }
};

void menu_set(Win top, const Menu& m);  // applied in place where the shape is unchanged
Menu menu_get(Win top);
std::optional<MenuItem> menu_find(Win top, int id);
void menu_check(Win top, int id, bool on);
void menu_enable(Win top, int id, bool on);
// Fires the command like a click on the item (only when it is enabled).
bool menu_click(Win top, int id);
// Opens a top-level menu as a click on it would, without waiting for it.
bool menu_open(Win top, int id);
int menu_open_id(Win top);  // the top-level menu open now, 0 when none
void menu_close(Win top);  // closes the menus that are open, as the user would
std::vector<std::string> menu_bar_shown(Win top);  // the captions the menu bar shows now

enum Key : int { key_f1 = 0x70, key_return = 13, key_escape = 27, key_tab = 9, key_delete = 46 };
struct Accel {
    int key;   // upper-case letter or Key
    int mods;  // Mods
    int cmd;
};
void accelerators_set(Win top, std::vector<Accel> a);
// Delivers a key press the way the keyboard would (accelerators, focus).
void key_press(Win w, int key, int mods = mod_none);

// ---- message boxes ----
enum class Icon { none, info, warning, stop, question };
enum class Buttons { ok, ok_cancel, yes_no, yes_no_cancel };
enum BoxAnswer : int { ans_ok = 1, ans_cancel = 2, ans_yes = 6, ans_no = 7 };
struct MessageBoxInfo {
    Win parent;
    std::string text, title;
    Icon icon;
    Buttons buttons;
};
int message_box(Win parent, const std::string& text, const std::string& title, Icon icon, Buttons buttons);
// Tests answer message boxes through this hook; it never blocks.
using MessageBoxHook = std::function<int(const MessageBoxInfo&)>;
void set_message_box_hook(MessageBoxHook h);

// ---- fonts ----
enum FontStyle : int { fs_none = 0, fs_bold = 1, fs_italic = 2, fs_underline = 4 };
struct Font {
    std::string face;  // as the program names it; mapped to an installed face
    int points = 8;
    int style = fs_none;
    bool operator==(const Font&) const = default;
};
void set_font(Win w, const Font& f);
Font font_of(Win w);
Size text_extent(const Font& f, const std::string& text);

// ---- system metrics ----
enum class Metric { frame_x, frame_y, caption_y, menu_y, screen_w, screen_h, scroll_w, scroll_h };
int metric(Metric m);
// Screen rectangles, for telling whether a stored window position is on any screen.
std::vector<Rect> screen_rects();

}  // namespace plat
