// Input over Qt: the one table between Qt's keys and the program's key codes,
// accelerators, the keyboard focus and the focus order, mouse capture and
// cursors.
#include "platform/input.h"

#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QKeyEvent>
#include <QPointer>
#include <QWidget>

#include "platform/pointer_internal.h"
#include "platform/window_internal.h"

namespace plat {
namespace {

struct KeyPair {
    int qt;
    int key;
};

// Keys outside the ranges of letters, digits and function keys. Where two Qt
// keys give one code, the first is the one a key press sends.
constexpr KeyPair named_keys[] = {
    {Qt::Key_Return, key_return}, {Qt::Key_Enter, key_return}, {Qt::Key_Escape, key_escape},
    {Qt::Key_Tab, key_tab},       {Qt::Key_Delete, key_delete}, {Qt::Key_Left, 37},
    {Qt::Key_Up, 38},             {Qt::Key_Right, 39},          {Qt::Key_Down, 40},
    {Qt::Key_Home, 36},           {Qt::Key_End, 35},            {Qt::Key_PageUp, 33},
    {Qt::Key_PageDown, 34},       {Qt::Key_Space, 32},          {Qt::Key_Backspace, 8},
};

// Accelerators fire only while their menu item is enabled.
bool try_accelerator(Win top, int key, int mods) {
    WinObj* o = find(top);
    if (!o) return false;
    for (const auto& a : o->accels) {
        if (a.key != key || a.mods != mods) continue;
        bool found = false;
        bool en = item_enabled(o->menu, a.cmd, found);
        // A command that has no item in the menu fires as well. With a disabled item nothing is
        // sent, yet the key counts as used and does not reach the focused widget.
        if (!found || en) dispatch_to(top, Event::menu(a.cmd));
        return true;
    }
    return false;
}

// Sees every key first, so an accelerator wins over the widget with the focus.
class AcceleratorFilter : public QObject {
public:
    bool eventFilter(QObject* obj, QEvent* e) override {
        if (e->type() != QEvent::KeyPress && e->type() != QEvent::ShortcutOverride) return false;
        auto* k = static_cast<QKeyEvent*>(e);
        int key = key_of(k->key());
        // A filter on the application also sees events for objects that are no widgets, such as
        // the native window a key passes through first. Only widgets count here.
        if (!key || !obj->isWidgetType()) return false;
        Win top = top_of(win_of(obj));
        WinObj* o = find(top);
        if (!o || o->accels.empty()) return false;
        int mods = mods_of(k->modifiers());
        bool match = false;
        for (const auto& a : o->accels)
            if (a.key == key && a.mods == mods) match = true;
        if (!match) return false;
        // Qt asks with ShortcutOverride before it tries its own shortcuts. Accepting makes it send
        // the key as an ordinary KeyPress, and only that runs the command, so it fires once.
        if (e->type() == QEvent::ShortcutOverride) {
            e->accept();
            return true;
        }
        try_accelerator(top, key, mods);
        return true;
    }
};

// Holds the widget that grabbed the mouse, which may be the inner mouse target of a window. It
// turns null by itself when that widget is destroyed.
QPointer<QWidget>& captured() {
    static QPointer<QWidget> c;
    return c;
}

}  // namespace

// ---------------------------------------------------------------- keys

int key_of(int qk) {
    if (qk >= Qt::Key_A && qk <= Qt::Key_Z) return 'A' + (qk - Qt::Key_A);
    if (qk >= Qt::Key_0 && qk <= Qt::Key_9) return '0' + (qk - Qt::Key_0);
    // Function keys keep their distance from F1: F5 gives 0x70 + 4 = 0x74.
    if (qk >= Qt::Key_F1 && qk <= Qt::Key_F12) return key_f1 + (qk - Qt::Key_F1);
    for (const auto& p : named_keys)
        if (p.qt == qk) return p.key;
    // 0 means that the program has no code for the key. Qt::Key_Backtab is one of these, so
    // Shift+Tab gives 0 when Qt reports it that way.
    return 0;
}

int qkey_of(int k) {
    if (k >= 'A' && k <= 'Z') return Qt::Key_A + (k - 'A');
    if (k >= 'a' && k <= 'z') return Qt::Key_A + (k - 'a');
    if (k >= '0' && k <= '9') return Qt::Key_0 + (k - '0');
    if (k >= key_f1 && k <= key_f1 + 11) return Qt::Key_F1 + (k - key_f1);
    for (const auto& p : named_keys)
        if (p.key == k) return p.qt;
    return 0;
}

// Other Qt modifiers are dropped. Enter on the number pad carries KeypadModifier, for example, and
// still matches an accelerator with no modifiers.
int mods_of(Qt::KeyboardModifiers m) {
    int r = 0;
    if (m & Qt::ShiftModifier) r |= mod_shift;
    if (m & Qt::ControlModifier) r |= mod_ctrl;
    if (m & Qt::AltModifier) r |= mod_alt;
    return r;
}

Qt::KeyboardModifiers qmods_of(int mods) {
    Qt::KeyboardModifiers qm;
    if (mods & mod_shift) qm |= Qt::ShiftModifier;
    if (mods & mod_ctrl) qm |= Qt::ControlModifier;
    if (mods & mod_alt) qm |= Qt::AltModifier;
    return qm;
}

int button_of(Qt::MouseButton b) {
    switch (b) {
        case Qt::LeftButton: return btn_left;
        case Qt::RightButton: return btn_right;
        case Qt::MiddleButton: return btn_middle;
        default: return 0;
    }
}

Qt::MouseButton qbutton_of(int button) {
    switch (button) {
        case btn_left: return Qt::LeftButton;
        case btn_right: return Qt::RightButton;
        case btn_middle: return Qt::MiddleButton;
        default: return Qt::NoButton;
    }
}

// Needs the QApplication to exist already. A filter on it sees an event before the filters of the
// target widget do, handler chains included.
void accelerators_install() { qApp->installEventFilter(new AcceleratorFilter); }

void accelerators_set(Win top, std::vector<Accel> a) {
    if (WinObj* o = find(top)) o->accels = std::move(a);
}

// ---------------------------------------------------------------- focus

void set_focus(Win w) {
    if (WinObj* o = find(w); o && o->widget) o->widget->setFocus();
}

Win focused() {
    QWidget* f = QApplication::focusWidget();
    return f ? win_of(f) : no_win;
}

Win focus_in(Win top) {
    QWidget* q = widget_of(top);
    if (!q) return no_win;
    // Qt remembers a focus widget for each top-level window, so this also answers while the window
    // is inactive, when focused() would not name it.
    QWidget* f = q->window()->focusWidget();
    return f ? win_of(f) : no_win;
}

// ---------------------------------------------------------------- mouse and cursors

void set_cursor(Win w, Cursor c) {
    QWidget* q = widget_of(w);
    if (!q) return;
    switch (c) {
        case Cursor::arrow: q->setCursor(Qt::ArrowCursor); break;
        case Cursor::size_ns: q->setCursor(Qt::SizeVerCursor); break;
        case Cursor::size_we: q->setCursor(Qt::SizeHorCursor); break;
    }
}

Cursor cursor_of(Win w) {
    QWidget* q = widget_of(w);
    if (!q) return Cursor::arrow;
    switch (q->cursor().shape()) {
        case Qt::SizeVerCursor: return Cursor::size_ns;
        case Qt::SizeHorCursor: return Cursor::size_we;
        default: return Cursor::arrow;
    }
}

int cursor_x() { return QCursor::pos().x(); }
int cursor_y() { return QCursor::pos().y(); }

void capture_mouse(Win w) {
    QWidget* q = widget_of(w);
    if (!q) return;
    // An earlier capture ends first, so there is one captured widget at a time and its grab is not
    // left behind.
    release_mouse();
    // The grab goes to the widget that normally receives the mouse events, so they keep arriving
    // where the handler chain listens.
    q = mouse_target(q);
    q->grabMouse();
    captured() = q;
}

void release_mouse() {
    if (!captured()) return;
    captured()->releaseMouse();
    // Cleared before the pointer move is asked for, so that mouse_capture() already answers no_win
    // from then on.
    captured() = nullptr;
    pointer_move_soon();
}

Win mouse_capture() { return captured() ? win_of(captured()) : no_win; }

QWidget* capture_widget() { return captured(); }

void set_tab_stop(Win w, bool on) {
    // StrongFocus takes the focus by Tab and by click; ClickFocus leaves only the click, so the
    // window can still be focused with the mouse.
    if (QWidget* q = widget_of(w)) q->setFocusPolicy(on ? Qt::StrongFocus : Qt::ClickFocus);
}

namespace {

// The next (or previous) stop of the focus order outside the field.
QWidget* stop_beside(QWidget* field, bool forward) {
    // The focus chain is a ring, so the search ends when it comes back to the field. With the ring
    // A, field, inner 1, inner 2, B, going forward from the field skips both inner widgets and
    // gives B; going back gives A.
    for (QWidget* w = field;;) {
        w = forward ? w->nextInFocusChain() : w->previousInFocusChain();
        if (!w || w == field) return nullptr;
        // The ring may also hold the field's own inner widgets and those of other top-level
        // windows; neither is a stop beside this field.
        if (field->isAncestorOf(w) || w->window() != field->window()) continue;
        if ((w->focusPolicy() & Qt::TabFocus) && w->isVisible() && w->isEnabled()) return w;
    }
}

class CompositeTab : public QObject {
public:
    CompositeTab(QWidget* field) : QObject(field), field_(field) {}

protected:
    bool eventFilter(QObject*, QEvent* qe) override {
        if (qe->type() != QEvent::KeyPress) return false;
        auto* k = static_cast<QKeyEvent*>(qe);
        // Tab with Ctrl or Alt is no step in the focus order and goes on to the inner widget.
        if (k->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) return false;
        // Shift+Tab may arrive as Backtab or as Tab with Shift held; both forms go back.
        const bool back = k->key() == Qt::Key_Backtab || (k->key() == Qt::Key_Tab && (k->modifiers() & Qt::ShiftModifier));
        if (!back && k->key() != Qt::Key_Tab) return false;
        if (QWidget* to = stop_beside(field_, !back)) to->setFocus(back ? Qt::BacktabFocusReason : Qt::TabFocusReason);
        // The key is used up even when there is no other stop, so an inner widget neither inserts
        // a tab nor moves the focus within the field.
        return true;
    }

private:
    QWidget* field_;
};

}  // namespace

void composite_tab_stop(Win field) {
    QWidget* q = widget_of(field);
    if (!q) return;
    auto* f = new CompositeTab(q);
    // Covers descendants at every depth, but only those that exist now; inner windows made later
    // need another call. The one filter they share belongs to the field.
    for (QWidget* k : q->findChildren<QWidget*>()) {
        // A widget that takes no focus at all stays that way; the others keep the focus by click.
        if (k->focusPolicy() != Qt::NoFocus) k->setFocusPolicy(Qt::ClickFocus);
        k->installEventFilter(f);
    }
}

}  // namespace plat
