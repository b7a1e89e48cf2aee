// Windows: the event vocabulary, the window registry (classes, ids, parents),
// creation and destruction, geometry and metrics, window order, and the trap
// that keeps a handler's exceptions from crossing the event loop.
#pragma once

#include <cstdint>
#include <functional>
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
    modified,     // an edit's text changed, by the user or by the program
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
enum OwnerType : std::uintptr_t { odt_menu = 1, odt_listbox = 2, odt_button = 4 };
enum OwnerAction : std::intptr_t { oda_drawentire = 1, oda_select = 2, oda_focus = 4 };
enum OwnerState : int { ods_selected = 1, ods_grayed = 2, ods_disabled = 4, ods_checked = 8, ods_focus = 0x10 };
constexpr std::intptr_t measure_answer(int w, int h) { return (std::intptr_t(h & 0xFFFF) << 16) | (w & 0xFFFF); }

// ---- the handler trap ----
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
    st_owner_draw = 1u << 5,  // list box rows, push button faces: drawn by the parent (e_ownerdraw)
    st_many_rows = 1u << 6,   // an owner-drawn list box of very many rows of one height
};

class Picture;    // platform/draw.h
struct MenuItem;  // platform/menus.h
using Menu = std::vector<MenuItem>;
struct Accel;     // platform/input.h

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

// The window's events go to `h` from now on (its class handler is replaced).
void set_handler(Win w, Handler h);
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
// Screen pixels, frame included, by the fixed metrics whatever the window
// manager draws; a minimised or maximised window gives its normal rectangle.
Rect outer_rect(Win w);
// The rectangle a window has on the screen now: a maximised main window's
// is the work area.
Rect rect_now(Win w);
void set_client_screen_rect(Win top, Rect client);  // place a top-level window by its client area
void show(Win w, bool on);
bool visible(Win w);
void enable(Win w, bool on);
bool enabled(Win w);
void invalidate(Win w);
// Off: nothing of the window is redrawn until it is on again, which redraws it.
void set_redraw(Win w, bool on);
// Paints what is invalid in the window before returning, standard controls included.
void repaint_now(Win w);
void set_text(Win w, const std::string& t);
std::string text(Win w);
void set_value(Win w, std::intptr_t v);  // per-window value (check box state, ...)
std::intptr_t value(Win w);

// The icon of a top-level window, in its small and large forms.
void set_icon(Win top, const Picture& small, const Picture& large);

enum class Show { normal, maximized, minimized };
void set_show_state(Win top, Show s);
Show show_state(Win top);

// ---- window order ----
void bring_to_top(Win top);  // first in the order of top-level windows
// Puts a child above its siblings.
void raise_child(Win w);
// Brings a top-level window to the front and activates it.
void foreground(Win top);

// ---- system metrics ----
enum class Metric { frame_x, frame_y, caption_y, menu_y, screen_w, screen_h, scroll_w, scroll_h };
int metric(Metric m);
// Screen rectangles, for telling whether a stored window position is on any screen.
std::vector<Rect> screen_rects();

}  // namespace plat
