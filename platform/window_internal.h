// The window registry and the helpers the files of the window layer share.
#pragma once

#include <QPointer>
#include <Qt>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/gui.h"

class QImage;
class QMenuBar;
class QMouseEvent;
class QObject;
class QWidget;

namespace plat {

struct WinObj {
    Win id = no_win;
    Win parent = no_win;
    int ctl_id = 0;
    std::string cls;
    Handler handler;
    enum class Type { desktop, top, modeless, child, control } type = Type::child;
    Ctl ctl = Ctl::static_text;
    QPointer<QWidget> widget;  // the window itself
    QPointer<QWidget> client;  // where its children go (the central widget of a top window)
    QPointer<QMenuBar> bar;
    bool native = false;
    std::intptr_t value = 0;
    Font font;
    bool has_font = false;
    Menu menu;
    std::vector<Accel> accels;
    std::vector<Win> kids;
    std::vector<Win> owned;  // modeless windows it owns; they go with it
    Rect logical{};  // the rectangle last asked for
    std::string text;
    bool destroying = false;
    bool quiet_select = false;  // list selection changed by code, not the user
    bool bar_stale = false;     // the menu bar still shows an older shape of `menu`
};

// ---- a window's widget and its handler (window.cpp) ----
QWidget* widget_of(Win w);    // the widget that shows the window's client area
QImage* backing_of(Win w);    // the retained image of a self-drawn window, or null
Answer dispatch_to(Win w, const Event& e);  // calls the handler inside the trap
Win win_of(const QObject* q);  // the window a widget (or its nearest tagged parent) belongs to
Answer call_trapped(Win w, const Handler& h, const Event& e);  // another handler, inside the same trap
void backing_changed(Win w);   // drawn on outside painting: show the retained image again
bool native_delivery(Win w);   // e_native events reach the window's handler

// ---- registry (window.cpp) ----
WinObj* find(Win w);  // null for unknown windows and windows being destroyed
Win new_obj(WinObj::Type type, Win parent, int id, const std::string& cls, Handler h);
void tag(QWidget* q, Win w);
QWidget* client_widget(Win parent);  // where the children of `parent` go
void apply_geometry(WinObj& o, Rect r);
Win top_of(Win w);  // the top-level or modeless window `w` lies in

// ---- loop (loop.cpp) ----
void timers_drop(Win w);        // the window's timers go with it
void loop_window_gone(Win w);   // ends the message loop that runs until `w` goes

// ---- menus (menus.cpp) ----
void rebuild_bar(Win top, WinObj& o, bool shape_same);
// Whether the item `id` is enabled, its menus included; found tells whether it is there at all.
bool item_enabled(const Menu& m, int id, bool& found);
bool menu_fire(Win top, int id);  // the command of an enabled item
QAction* bar_action(Win top, int id);  // the action of `id` in the menu bar, or null

// ---- controls (controls.cpp) ----
void notify_parent(Win w, Note n);
// Where mouse events of a window land: the viewport of a scrolled control.
QWidget* mouse_target(QWidget* q);
// A mouse event of a standard control as the program's event record.
Event mouse_event(Ev kind, const QMouseEvent* m);

// ---- input (input.cpp) ----
int key_of(int qt_key);  // 0 for keys the program has no code for
int qkey_of(int key);
int mods_of(Qt::KeyboardModifiers m);
Qt::KeyboardModifiers qmods_of(int mods);
int button_of(Qt::MouseButton b);
Qt::MouseButton qbutton_of(int button);
void accelerators_install();  // the key filter that fires accelerators
QWidget* capture_widget();    // the widget holding the mouse capture, or null

}  // namespace plat
