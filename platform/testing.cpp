// What a user does, made of the events Qt would deliver for it; and the
// hooks that answer in place of the user.
#include "platform/testing.h"

#include <QAbstractButton>
#include <QAction>
#include <QBackingStore>
#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QIcon>
#include <QWheelEvent>
#include <QWidget>
#include <QtGlobal>

#include "platform/draw_internal.h"
#include "platform/pointer_internal.h"
#include "platform/scrollbars_internal.h"
#include "platform/window_internal.h"
#include "platform/tray_internal.h"
#include "platform/test_hooks_internal.h"
#include "platform/loop_internal.h"
#include "platform/network_wait_internal.h"
#include "platform/row_list_internal.h"
#include "platform/text_runs_internal.h"

#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <string>
#include <utility>
#include <vector>

namespace plat {
namespace {

// The buttons mouse_user has pressed and not yet let go, kept between calls because a Qt mouse
// event carries the whole button state. Left down, then right down, then left up leaves right
// alone. click neither reads nor changes it.
Qt::MouseButtons& held() {
    static Qt::MouseButtons b;
    return b;
}

}  // namespace

// ---------------------------------------------------------------- mouse and keyboard

void mouse_user(Win w, Ev kind, int x, int y, int button) {
    QWidget* q = widget_of(w);
    if (!q) return;
    QWidget* t = mouse_target(q);
    // The screen point is fixed while x and y still refer to the first target. If a capture then
    // redirects the event, the same point is translated again: (10, 10) in a target at screen
    // (100, 50) is (110, 60), which a capturing widget at (200, 50) receives as (-90, 10).
    QPoint global = t->mapToGlobal(QPoint(x, y));
    // While a window holds the capture, the mouse talks to it.
    if (capture_widget() && (kind == Ev::mousemove || kind == Ev::mouseup)) t = capture_widget();
    QPoint local = t->mapFromGlobal(global);
    Qt::MouseButton b = qbutton_of(button);
    QEvent::Type type = QEvent::MouseMove;
    switch (kind) {
        case Ev::mousedown:
            type = QEvent::MouseButtonPress;
            // Changed before the event is built, as Qt reports the state after the action: a press
            // includes its own button, a release no longer does.
            held() |= b;
            break;
        case Ev::mouseup:
            type = QEvent::MouseButtonRelease;
            held() &= ~Qt::MouseButtons(b);
            break;
        case Ev::mousedbl: type = QEvent::MouseButtonDblClick; break;
        // A move names no button of its own, so the argument is dropped; a drag shows only through
        // the held buttons.
        default: b = Qt::NoButton; break;
    }
    QMouseEvent me(type, QPointF(local), QPointF(global), b, held(), Qt::NoModifier);
    QApplication::sendEvent(t, &me);
}

void click(Win w) {
    QWidget* q = widget_of(w);
    if (!q) return;
    if (auto* b = qobject_cast<QAbstractButton*>(q)) {
        // Qt's click() does nothing on a disabled button, so this branch needs no enabled check.
        // It returns at once, as the handler may have destroyed the widget.
        b->click();
        return;
    }
    if (!q->isEnabled()) return;
    QPointF at(q->width() / 2.0, q->height() / 2.0);
    QPointF global = q->mapToGlobal(at);
    QMouseEvent down(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(q, &down);
    // The press handler runs inside sendEvent and may destroy the window, leaving q dangling. The
    // handle is asked before q is used again.
    if (!alive(w)) return;
    QMouseEvent up(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(q, &up);
}

void key_press(Win w, int key, int mods) {
    QWidget* target = widget_of(w);
    if (!target) return;
    Qt::KeyboardModifiers qm = qmods_of(mods);
    QString txt;
    // Only printable ASCII typed without Alt or Ctrl carries text, since an edit field inserts
    // whatever text the event has. The key code is taken as the character itself: 97 types "a",
    // and Shift does not turn it into "A".
    if (key >= 32 && key < 127 && !(mods & (mod_alt | mod_ctrl))) txt = QChar(key);
    if (key == key_return) txt = QStringLiteral("\r");
    QKeyEvent press(QEvent::KeyPress, qkey_of(key), qm, txt);
    QApplication::sendEvent(target, &press);
    // A key can close its own window, so the release goes out only if the window outlived the
    // press.
    if (!alive(w)) return;
    QKeyEvent release(QEvent::KeyRelease, qkey_of(key), qm, txt);
    QApplication::sendEvent(target, &release);
}

void wheel_user(Win w, int notches) {
    QWidget* q = widget_of(w);
    if (!q) return;
    QWidget* t = mouse_target(q);
    QPointF at(t->width() / 2.0, t->height() / 2.0);
    // Qt counts 120 units to a wheel notch, so -2 notches send -240. The pixel delta stays null,
    // as with an ordinary wheel.
    QWheelEvent e(at, t->mapToGlobal(at), QPoint(), QPoint(0, 120 * notches), Qt::NoButton, Qt::NoModifier,
                  Qt::NoScrollPhase, false);
    QApplication::sendEvent(t, &e);
}

bool context_menu_user(Win w) {
    QWidget* q = widget_of(w);
    if (!q) return false;
    QPoint at(q->width() / 2, q->height() / 2);
    QContextMenuEvent e(QContextMenuEvent::Mouse, at, q->mapToGlobal(at));
    QApplication::sendEvent(q, &e);
    QWidget* popup = QApplication::activePopupWidget();
    // Whatever the handler left open is the active popup once sendEvent returns. A popup that is
    // not a QMenu counts as no menu and is left open.
    if (!qobject_cast<QMenu*>(popup)) return false;
    popup->close();
    return true;
}

void edit_insert_user(Win edit, const std::string& text) {
    if (auto* e = qobject_cast<QLineEdit*>(widget_of(edit))) e->insert(QString::fromStdString(text));
}

// ---------------------------------------------------------------- controls

void list_user_select(Win w, int index) {
    list_select(w, index);
    // Sent after the selection is made, so that a parent reading it in its handler finds the new
    // row. It goes out even if that row was selected before.
    notify_parent(w, Note::selchanged);
}

void scroll_user(Win bar, Note n, int track_pos) {
    auto* b = qobject_cast<QScrollBar*>(widget_of(bar));
    if (!b) return;
    switch (n) {
        case Note::line_up: b->triggerAction(QAbstractSlider::SliderSingleStepSub); break;
        case Note::line_down: b->triggerAction(QAbstractSlider::SliderSingleStepAdd); break;
        case Note::page_up: b->triggerAction(QAbstractSlider::SliderPageStepSub); break;
        case Note::page_down: b->triggerAction(QAbstractSlider::SliderPageStepAdd); break;
        // The one case that reads track_pos; Qt keeps the position within the bar's range.
        case Note::thumb_track: b->setSliderPosition(track_pos); break;
        default: break;
    }
}

// ---------------------------------------------------------------- menus and windows

bool menu_click(Win top, int id) { return menu_fire(top, id); }

bool menu_open(Win top, int id) {
    WinObj* o = find(top);
    if (!o || !o->bar) return false;
    for (QAction* a : o->bar->actions()) {
        // A bar entry is matched by the id stored in its action's data, and must own a submenu and
        // be enabled.
        if (!a->menu() || a->data().toInt() != id || !a->isEnabled()) continue;
        // popup() returns at once where exec() would block until the menu closes.
        a->menu()->popup(o->bar->mapToGlobal(o->bar->actionGeometry(a).bottomLeft()));
        return true;
    }
    return false;
}

void menu_user_hover(Win top, int id) {
    if (QAction* a = bar_action(top, id)) a->hover();
}

void user_minimise(Win top) {
    QWidget* q = widget_of(top);
    if (!q) return;
    QWidget* t = q->window();
    // Adding the flag keeps the other states, so a maximised window is still maximised when
    // restored.
    t->setWindowState(t->windowState() | Qt::WindowMinimized);
}

// ---------------------------------------------------------------- hooks

void set_message_box_hook(MessageBoxHook h) { message_box_hook() = std::move(h); }

void set_popup_hook(PopupHook h) { popup_hook() = std::move(h); }

DialogHook set_dialog_hook(DialogHook h) {
    // The old hook is moved out before its place is overwritten, so the caller can hand it back
    // later.
    DialogHook old = std::move(dialog_hook());
    dialog_hook() = std::move(h);
    return old;
}

void set_tray_stand_in(bool on) { tray_stand_in(on); }

bool tray_user(Win owner, unsigned uid, std::intptr_t mouse_msg) { return tray_user_action(owner, uid, mouse_msg); }

bool menu_item_checkable(Win top, int id) {
    QAction* a = bar_action(top, id);
    return a && a->isCheckable();
}

Picture grab_top_with_menu(Win top) {
    QWidget* q = widget_of(top);
    if (!q) return {};
    QWidget* t = q->window();
    QImage img = t->grab().toImage().convertToFormat(QImage::Format_RGB32);
    if (QWidget* m = QApplication::activePopupWidget()) {
        QPainter p(&img);
        // An open menu is a window of its own and is missing from the grab. It is drawn at the
        // distance between the two screen origins: a menu at (130, 80) over a window at (100, 50)
        // lands at (30, 30). The inner scope ends the painter before the image is handed on.
        p.drawImage(m->mapToGlobal(QPoint(0, 0)) - t->mapToGlobal(QPoint(0, 0)), m->grab().toImage());
    }
    return PictureAccess::of(img);
}

bool has_window_icon(Win top) {
    WinObj* o = find(top);
    return o && o->widget && !o->widget->windowIcon().isNull();
}
void win_scroll_user(Win w, Bar b, Note n, int track_pos) { win_scroll_notify(w, b, n, track_pos); }
void pointer_set(Point screen) { pointer_override(screen); }
void set_foreground_hook(ForegroundHook h) { foreground_override(std::move(h)); }

long list_bar_paints(Win list) {
    RowList* r = row_list_of(list);
    auto* bar = r ? dynamic_cast<SteadyBar*>(r->verticalScrollBar()) : nullptr;
    // -1 says there is no such list or bar, which keeps it apart from a bar with a count of 0.
    return bar ? bar->paints() : -1;
}

long list_bar_changes(Win list) {
    RowList* r = row_list_of(list);
    auto* bar = r ? dynamic_cast<SteadyBar*>(r->verticalScrollBar()) : nullptr;
    return bar ? bar->changes() : -1;
}

void list_bars_drawn_whole(bool on) { SteadyBar::drawn_whole = on; }

namespace {
std::vector<std::string>& toolkit_warnings() {
    static std::vector<std::string> kept;
    return kept;
}
QtMessageHandler toolkit_printer = nullptr;
// Keeps warnings only, but passes every message on to the handler that was installed before.
void keep_toolkit_message(QtMsgType type, const QMessageLogContext& where, const QString& text) {
    if (type == QtWarningMsg) toolkit_warnings().push_back(text.toStdString());
    if (toolkit_printer) toolkit_printer(type, where, text);
}
}  // namespace

std::vector<std::string> toolkit_warnings_take() {
    // The static's initialiser installs the handler once, on the first call. A second installation
    // would return keep_toolkit_message itself as the previous handler, and it would then call
    // itself without end.
    static const bool watching = [] {
        toolkit_printer = qInstallMessageHandler(keep_toolkit_message);
        return true;
    }();
    (void)watching;
    // Leaves the list empty, so each warning is handed out once.
    return std::exchange(toolkit_warnings(), {});
}

long list_row_updates(Win list) {
    RowList* r = row_list_of(list);
    return r ? r->row_updates() : -1;
}

Picture shown_pixels(Win w) {
    WinObj* o = find(w);
    QWidget* q = o ? o->widget.data() : nullptr;
    QBackingStore* store = q ? q->window()->backingStore() : nullptr;
    QPaintDevice* device = store ? store->paintDevice() : nullptr;
    // The cast below holds only for a backing store painted into a QImage; for any other device
    // the picture is empty.
    if (!device || device->devType() != QInternal::Image) return {};
    const QImage& all = *static_cast<QImage*>(device);
    // Widget positions are in logical pixels, the image in device pixels. At a ratio of 2, a 30 by
    // 40 widget at (10, 20) is copied from (20, 40) as 60 by 80.
    const QPoint at = q->mapTo(q->window(), QPoint(0, 0)) * all.devicePixelRatio();
    return PictureAccess::of(all.copy(QRect(at, q->size() * all.devicePixelRatio())));
}

int timer_period(Win w, int id) { return timer_interval(w, id); }
std::vector<int> timers_of(Win w) { return timer_ids(w); }

long loop_wait_sleeps() { return wait_sleeps(); }
long loop_alarm_arms() { return alarm_arms(); }
long loop_drain_posts() { return drain_posts(); }
long loop_layout_requests() { return layout_requests(); }

bool socket_wait_awake(long answer_us, int runnable, int processors) {
    std::optional<ws::NetworkWait::Clock::duration> took;
    // A negative time leaves the duration empty, meaning no answer yet; 0 is a real, immediate
    // answer.
    if (answer_us >= 0) took = std::chrono::microseconds(answer_us);
    return ws::NetworkWait::awake(took, runnable, processors);
}

long socket_wait_load_reads(bool event_waiting, int turns) {
    // An eventfd that starts at 1 is readable at once, and nothing here reads it, so the event
    // stays waiting through all the turns. Starting at 0 it never becomes ready.
    const int ep = ::epoll_create1(EPOLL_CLOEXEC), ev = ::eventfd(event_waiting ? 1 : 0, EFD_CLOEXEC);
    epoll_event e{};
    e.events = EPOLLIN;
    ::epoll_ctl(ep, EPOLL_CTL_ADD, ev, &e);
    ws::NetworkWait wait;
    for (int i = 0; i < turns; ++i) {
        // Marking the answer straight after the command makes it a quick one, and before_sleep
        // then judges by it while the watch set is still open.
        wait.sent();
        wait.answered();
        wait.before_sleep(ep);
    }
    ::close(ev);
    ::close(ep);
    return wait.load_reads();
}

std::uint64_t text_lines_laid_out() { return text_runs_laid_out(); }
// The sense flips here: laying out every line in full means turning the text runs off.
void text_layout_always(bool on) { text_runs_off(on); }

}  // namespace plat
