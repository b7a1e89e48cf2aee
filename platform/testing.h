// What a user does, for tests: mouse, keys, list and scroll bar actions,
// menus, minimising, clicks; and the hooks that answer message boxes, modal
// dialogs and popup menus without blocking. The program itself never
// includes this header.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/controls.h"
#include "platform/dialogs.h"
#include "platform/draw.h"
#include "platform/input.h"
#include "platform/menus.h"
#include "platform/msgbox.h"
#include "platform/pointer.h"
#include "platform/scrollbars.h"
#include "platform/window.h"

namespace plat {

// ---- mouse and keyboard ----
// A mouse action the way the user makes it, at (x, y) in w's client pixels.
void mouse_user(Win w, Ev kind, int x, int y, int button);
// What a click of the left mouse button does to a control or self-drawn window.
void click(Win w);
// Delivers a key press the way the keyboard would (accelerators, focus).
void key_press(Win w, int key, int mods = mod_none);
// Turns of the mouse wheel over w's middle: notches > 0 away from the user
// (up), < 0 towards the user (down).
void wheel_user(Win w, int notches);
// A right click's menu request at the middle of w; whether a menu opened
// (it is closed again at once).
bool context_menu_user(Win w);
// Text put in at the caret as a paste or a drop of text would.
void edit_insert_user(Win edit, const std::string& text);

// ---- controls ----
// Selects and notifies the parent like a click would.
void list_user_select(Win w, int index);
// What the user does on a scroll bar: the notification it sends.
void scroll_user(Win bar, Note n, int track_pos = 0);
// The same on one of a window's own scroll bars (platform/scrollbars.h).
void win_scroll_user(Win w, Bar b, Note n, int track_pos = 0);
// Where the pointer is, in screen pixels, from now on (until the next mouse event).
void pointer_set(Point screen);
// A file manager's drop of these paths (as file URLs) at `at` in w's client
// pixels, through the window system's road to the top-level window; false
// when no window there takes it.
bool desktop_drop(Win w, const std::vector<std::string>& paths, Point at);
// The same with the URLs as given ("file:///a", "http://host/b", ...).
bool desktop_drop_urls(Win w, const std::vector<std::string>& urls, Point at);

// ---- menus and windows ----
// Fires the command like a click on the item (only when it is enabled).
bool menu_click(Win top, int id);
// Opens a top-level menu as a click on it would, without waiting for it.
bool menu_open(Win top, int id);
void menu_user_hover(Win top, int id);  // moves the menu highlight onto the item
// Whether the menu bar shows the item with a check box.
bool menu_item_checkable(Win top, int id);
// The user's click on the minimise box of a top-level window.
void user_minimise(Win top);

// ---- the tray ----
// A notification area that is always there, for desktops without one:
// icons added while it is on report shown. Off goes back to the desktop's.
void set_tray_stand_in(bool on);
// The user's mouse action (mm_lbuttondblclk, ...) on a shown tray icon, as
// the notification area reports it; false when there is no such icon.
bool tray_user(Win owner, unsigned uid, std::intptr_t mouse_msg);
// The top-level window as the user sees it, with the menu open now drawn
// over it where it shows.
Picture grab_top_with_menu(Win top);
// Whether a top-level window has its icon.
bool has_window_icon(Win top);

// ---- hooks ----
// Message boxes are answered by `h`; it never blocks.
void set_message_box_hook(MessageBoxHook h);
// Popup menus are answered by `h`; it never blocks.
void set_popup_hook(PopupHook h);
// The foreground window is the one `h` names (platform/pointer.h).
void set_foreground_hook(ForegroundHook h);
// Modal dialogs are handed to `h` once shown (see DialogHook). Returns the
// hook it replaces, so a test can put it back.
DialogHook set_dialog_hook(DialogHook h);

// ---- secrets ----
// Secrets go under the service `name` in place of the program's own, so that
// test programs running side by side in one keyring never see each other's.
void set_secret_service_name(const std::string& name);
// The service answers each request this much later than it would (a slow
// service); 0 for none. secret_reset() puts it back to 0.
void set_secret_delay_ms(int ms);
// While on, every save is refused as a locked service refuses it.
void set_secret_writes_refused(bool on);
// Called each time a request is handed to the service; nullptr for none.
void set_secret_handed_hook(std::function<void()> hook);

// ---- lists of very many rows ----
// The times the vertical bar of such a list was painted, so far.
long list_bar_paints(Win list);
// The times the vertical bar of such a list had its range, page or value
// changed, so far.
long list_bar_changes(Win list);
// From now on such lists' bars are drawn in one go (true), or in bands.
void list_bars_drawn_whole(bool on);
// The toolkit's own warnings from the first call on, taken: each is still
// printed as well.
std::vector<std::string> toolkit_warnings_take();
// The times one row of such a list was marked to be drawn again, so far.
long list_row_updates(Win list);
// The window's pixels as its top-level window's backing store holds them:
// what the paints so far have left on the screen, not a fresh drawing.
Picture shown_pixels(Win w);

// ---- text ----
// The lines of plain text the drawing has laid out in full to learn their
// letters, so far (a line of letters met before is drawn without).
std::uint64_t text_lines_laid_out();
// From now on every line is laid out in full as it is drawn (true), or not.
void text_layout_always(bool on);

// ---- the loop ----
// The period of a running timer of w, in milliseconds; 0 when none has that id.
int timer_period(Win w, int id);
// The ids of the running timers of w, oldest first.
std::vector<int> timers_of(Win w);
// The times a wait of the loop (process_pending_wait) went to sleep with
// nothing to do, so far: each is a wake-up when something comes.
long loop_wait_sleeps();
// The times the toolkit's one timer behind every timer and wait was set, so far.
long loop_alarm_arms();
// The times the loop was woken so far to deliver what was posted, and the
// layout requests the toolkit made of windows (each also wakes it).
long loop_drain_posts();
long loop_layout_requests();

// ---- sockets ----
// Whether the loop about to sleep waits for the network awake: after an
// answer that took answer_us after its command (negative: none judged yet),
// with `runnable` tasks runnable on `processors` processors.
bool socket_wait_awake(long answer_us, int runnable, int processors);
// The times a loop about to sleep counts the runnable tasks, with an event
// waiting already in its watch set or none, in `turns` turns one after
// another, each right after a quick answer.
long socket_wait_load_reads(bool event_waiting, int turns = 1);

// ---- the data file ----
// The commits of the data file's changes made so far (by its flushes).
std::uint64_t store_commits();
// Called in the program's thread as it starts waiting for the check of every
// record that goes on beside a data file's open (nullptr: none).
void set_store_check_wait_hook(std::function<void()> hook);
// While it lives, another reader holds the store file, so that the
// program's flushes fail as they do on a file that cannot be written.
class StoreWriteBlock {
public:
    explicit StoreWriteBlock(const std::string& path);
    ~StoreWriteBlock();
    StoreWriteBlock(const StoreWriteBlock&) = delete;
    StoreWriteBlock& operator=(const StoreWriteBlock&) = delete;

private:
    void* db_ = nullptr;
};

// Puts text, as it stands, in place of the stored form of record ref in the
// closed store file at path: the file a corruption leaves. False when the
// file or record cannot be written.
bool store_record_text_set(const std::string& path, std::int64_t ref, const std::string& text);

}  // namespace plat
