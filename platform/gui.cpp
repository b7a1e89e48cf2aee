// The window layer over Qt Widgets.
#include "platform/gui.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QEventLoop>
#include <QFont>
#include <QFontMetrics>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QRegion>
#include <QScreen>
#include <QScrollBar>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <deque>
#include <map>
#include <memory>

#include "platform/gui_internal.h"
#include "platform/paint_internal.h"
#include "platform/pointer_internal.h"
#include "platform/scrollbars.h"
#include "platform/scrollbars_internal.h"
#include "platform/gui_extra.h"

namespace plat {
namespace {

// Maps numbered windows onto Qt widgets and turns Qt's events into Event values for the Handler of
// a window. One shared State holds the window records, timers and running loop; code keeps window
// numbers and looks them up again with find, since a handler may destroy windows while it runs.
// Controls report to their parent's handler, while posted events and timer ticks first pass
// through the Dispatcher's queue. Creation stores a record, builds the widget and, except for
// controls, sends Ev::create before showing it; destroy sends Ev::destroy, removes children,
// timers and record, and leaves the widget for Qt to delete later.
struct WinObj {
    Win id = no_win;
    Win parent = no_win;
    int ctl_id = 0;
    std::string cls;
    Handler handler;
    enum class Type { desktop, top, modeless, child, control } type = Type::child;
    Ctl ctl = Ctl::static_text;
    // A QPointer turns null when Qt deletes the widget, for instance together with its parent
    // widget, so a record can outlive its widget and users test for null.
    QPointer<QWidget> widget;  // the window itself
    // Null for windows without a separate inner widget; the code then falls back to `widget`. A
    // child with its own scroll bars has the frame in `widget` and the drawn part here.
    QPointer<QWidget> client;  // where its children go (the central widget of a top window)
    QPointer<QMenuBar> bar;
    // While false, posted native events are dropped on delivery and a minimise by the user is not
    // reported.
    bool native = false;
    // A free number for the program. For checkable buttons value() reads the check state from the
    // widget instead.
    std::intptr_t value = 0;
    Font font;
    bool has_font = false;
    Menu menu;
    std::vector<Accel> accels;
    std::vector<Win> kids;
    std::vector<Win> owned;  // modeless windows it owns; they go with it
    std::optional<Rect> pending_outer;  // placed again once the frame is known
    Rect logical{};  // the rectangle last asked for
    std::string text;
    // Set once destroy has begun; find then treats the window as gone, so its handler gets no
    // events while its children are taken down.
    bool destroying = false;
    bool quiet_select = false;  // list selection changed by code, not the user
    bool bar_stale = false;     // the menu bar still shows an older shape of `menu`
};

struct TimerRec {
    Win w = no_win;
    QTimer* timer = nullptr;
    // A tick of this timer waits in the queue; more ticks are dropped until it is delivered, so a
    // slow handler does not face a pile of them.
    bool pending = false;
};

// Carries the window by number, not by pointer, because the window may be gone when the event is
// delivered. A timer_id of 0 marks an ordinary posted event, since timer numbers start at 1.
struct PostedEvent : QEvent {
    static constexpr QEvent::Type kind = static_cast<QEvent::Type>(QEvent::User + 100);
    PostedEvent(Win w, Event e, int timer) : QEvent(kind), win(w), ev(std::move(e)), timer_id(timer) {}
    Win win;
    Event ev;
    int timer_id;
};

// One object with two jobs: it receives the posted events and, installed on the application, sees
// key events before the widgets do.
class Dispatcher : public QObject {
public:
    void customEvent(QEvent* e) override;
    bool eventFilter(QObject* obj, QEvent* e) override;
};

struct State {
    // A std::map keeps a record at its address while others come and go, so a WinObj pointer stays
    // good until its own record is erased.
    std::map<Win, WinObj> wins;
    // Counts up and is not set back when a window goes, so a number kept too long does not lead to
    // a newer window.
    Win next = 1;
    std::map<std::string, Handler> classes;
    ErrorHandler err;
    MessageBoxHook box_hook;
    std::map<int, TimerRec> timers;
    int next_timer = 1;
    Dispatcher* disp = nullptr;
    Win desktop = no_win;
    std::vector<Win> tops;  // top-level windows in creation order
    // The innermost message_loop now running; destroying loop_win ends it.
    QEventLoop* loop = nullptr;
    Win loop_win = no_win;
    QTimer* wake = nullptr;
};

State& st() {
    static State s;
    return s;
}

// Gives null for an unknown window and for one being destroyed. Look the window up again after
// each handler call, because the record may have been erased during it.
WinObj* find(Win w) {
    auto& s = st();
    auto it = s.wins.find(w);
    if (it == s.wins.end() || it->second.destroying) return nullptr;
    return &it->second;
}

const char* const win_prop = "bl_win";

void tag(QWidget* q, Win w) { q->setProperty(win_prop, QVariant::fromValue<quint32>(w)); }
// Climbs from q to the nearest tagged object, so an inner part of a Qt control, such as the
// viewport of a list, leads to the control's window.
Win tag_of(const QObject* q) {
    while (q) {
        QVariant v = q->property(win_prop);
        if (v.isValid()) return v.value<quint32>();
        q = q->parent();
    }
    return no_win;
}

Answer call_handler(Win w, const Event& e) {
    WinObj* o = find(w);
    // A missing window, a missing handler and a handler that throws all end as declined, so
    // callers go on with their default action. For a close request that means the window is
    // destroyed.
    if (!o || !o->handler) return Answer::declined();
    Handler h = o->handler;  // the window may go away during the call
    try {
        return h(w, e);
    } catch (const RunError& ex) {
        if (st().err) st().err(w, ex.code);
    } catch (const std::exception&) {
        if (st().err) st().err(w, err_unknown);
    } catch (...) {
        if (st().err) st().err(w, err_unknown);
    }
    return Answer::declined();
}

QString face_name(const std::string&) {
    // Every face the program names maps to one installed face, so text
    // widths are the same on every machine.
    return QStringLiteral("DejaVu Sans");
}

QFont qfont(const Font& f) {
    QFont q(face_name(f.face));
    // A size of zero or less falls back to 8 points, as Qt does not accept such sizes.
    q.setPointSize(f.points > 0 ? f.points : 8);
    q.setBold(f.style & fs_bold);
    q.setItalic(f.style & fs_italic);
    q.setUnderline(f.style & fs_underline);
    return q;
}

int mouse_button(Qt::MouseButton b) {
    switch (b) {
        case Qt::LeftButton: return btn_left;
        case Qt::RightButton: return btn_right;
        case Qt::MiddleButton: return btn_middle;
        default: return 0;
    }
}

int mods_of(Qt::KeyboardModifiers m) {
    int r = 0;
    if (m & Qt::ShiftModifier) r |= mod_shift;
    if (m & Qt::ControlModifier) r |= mod_ctrl;
    if (m & Qt::AltModifier) r |= mod_alt;
    return r;
}

// Letters come out as capitals whether or not Shift is held: Key_C gives 'A' + 2. An unknown key
// gives 0, which the accelerator filter ignores. qkey_of is the inverse, so a key added here
// belongs there too.
int key_of(int qk) {
    if (qk >= Qt::Key_A && qk <= Qt::Key_Z) return 'A' + (qk - Qt::Key_A);
    if (qk >= Qt::Key_0 && qk <= Qt::Key_9) return '0' + (qk - Qt::Key_0);
    if (qk >= Qt::Key_F1 && qk <= Qt::Key_F12) return key_f1 + (qk - Qt::Key_F1);
    switch (qk) {
        case Qt::Key_Return:
        case Qt::Key_Enter: return key_return;
        case Qt::Key_Escape: return key_escape;
        case Qt::Key_Tab: return key_tab;
        case Qt::Key_Delete: return key_delete;
        case Qt::Key_Left: return 37;
        case Qt::Key_Up: return 38;
        case Qt::Key_Right: return 39;
        case Qt::Key_Down: return 40;
        case Qt::Key_Home: return 36;
        case Qt::Key_End: return 35;
        case Qt::Key_PageUp: return 33;
        case Qt::Key_PageDown: return 34;
        case Qt::Key_Space: return 32;
        case Qt::Key_Backspace: return 8;
        default: return 0;
    }
}

// The way back from key_of for key_press. Small letters are taken as well, so 'c' goes out as
// Key_C and returns through key_of as 'C'.
int qkey_of(int k) {
    if (k >= 'A' && k <= 'Z') return Qt::Key_A + (k - 'A');
    if (k >= 'a' && k <= 'z') return Qt::Key_A + (k - 'a');
    if (k >= '0' && k <= '9') return Qt::Key_0 + (k - '0');
    if (k >= key_f1 && k <= key_f1 + 11) return Qt::Key_F1 + (k - key_f1);
    switch (k) {
        case key_return: return Qt::Key_Return;
        case key_escape: return Qt::Key_Escape;
        case key_tab: return Qt::Key_Tab;
        case key_delete: return Qt::Key_Delete;
        case 37: return Qt::Key_Left;
        case 38: return Qt::Key_Up;
        case 39: return Qt::Key_Right;
        case 40: return Qt::Key_Down;
        case 36: return Qt::Key_Home;
        case 35: return Qt::Key_End;
        case 33: return Qt::Key_PageUp;
        case 34: return Qt::Key_PageDown;
        case 32: return Qt::Key_Space;
        case 8: return Qt::Key_Backspace;
        default: return 0;
    }
}

}  // namespace
void request_close(Win w);
namespace {

// A window whose look and behaviour come from its handler.
class DrawnWidget : public QWidget {
public:
    DrawnWidget(Win w, QWidget* parent) : QWidget(parent), win_(w) {
        // Tells Qt that the widget covers all its pixels itself, so Qt does not erase it first;
        // paintEvent keeps this promise by copying the backing image. Mouse tracking below brings
        // moves in without a button held.
        setAttribute(Qt::WA_OpaquePaintEvent);
        setMouseTracking(true);
        setFocusPolicy(Qt::ClickFocus);
    }
    // What the window shows, kept between paints. The update handler draws into it, and paintEvent
    // copies it to the screen.
    QImage backing;
    // The handler repaints only an invalidated window; any other paint shows
    // the retained image, so drawing done outside painting stays.
    bool needs_update = true;
    QRegion invalid;  // the parts that wait for the next paint, besides a whole update
    // True while the update handler runs; backing_changed then asks for no further paint, because
    // the image is copied to the screen right after the handler anyway.
    bool painting = false;
    void ensure_backing() {
        // At least one pixel each way, since QImage makes a null image of an empty size and
        // nothing could be drawn on it.
        QSize sz = size().expandedTo(QSize(1, 1));
        if (backing.size() == sz) return;
        QImage img(sz, QImage::Format_RGB32);
        img.fill(palette().color(QPalette::Window));
        // The old picture is kept at the top left; a larger window gets the background colour in
        // the new area until its handler paints there.
        if (!backing.isNull()) {
            QPainter p(&img);
            p.drawImage(0, 0, backing);
        }
        backing = img;
    }

protected:
    void paintEvent(QPaintEvent*) override {
        ensure_backing();
        // A whole update takes the place of the parts collected so far. The flag is cleared before
        // the handler runs, so a new invalidate from inside it is not lost.
        if (needs_update) {
            needs_update = false;
            invalid = QRegion(rect());
        }
        // The widget can outlive its window until Qt deletes it; such a paint just shows the last
        // image.
        if (plat::find(win_) && !invalid.isEmpty()) {
            // The handler paints the invalid region, erased and clipped; what
            // it invalidates meanwhile waits for the next paint.
            QRegion region = invalid & QRegion(rect());
            invalid = QRegion();
            QRect b = region.boundingRect();
            Event e = Event::of(Ev::update);
            // Right and bottom lie one past the last pixel: a region at 10,20 of 30 by 40 pixels
            // gives 10, 20, 40, 60.
            e.rect = Rect{b.left(), b.top(), b.left() + b.width(), b.top() + b.height()};
            painting = true;
            paint_begin(win_, &backing, region);
            call_handler(win_, e);
            // Reached even when the handler throws, because call_handler catches the exception;
            // paint_begin and paint_end therefore stay paired.
            paint_end(&backing);
            painting = false;
        }
        QPainter p(this);
        p.drawImage(0, 0, backing);
    }
    void showEvent(QShowEvent*) override { needs_update = true; }
    void resizeEvent(QResizeEvent*) override {
        needs_update = true;
        ensure_backing();
        if (size() == sized_) return;  // e_size only when the client size really changes
        // Stored before the call, so a resize made by the handler is compared with the new size.
        // The start value of -1 by -1 equals no real size, so the first resize is reported.
        sized_ = size();
        if (plat::find(win_)) call_handler(win_, Event::size(width(), height()));
    }
    void mousePressEvent(QMouseEvent* m) override { mouse(Ev::mousedown, m); }
    void mouseReleaseEvent(QMouseEvent* m) override { mouse(Ev::mouseup, m); }
    void mouseMoveEvent(QMouseEvent* m) override { mouse(Ev::mousemove, m); }
    void mouseDoubleClickEvent(QMouseEvent* m) override { mouse(Ev::mousedbl, m); }
    void keyPressEvent(QKeyEvent* k) override {
        Event e = Event::of(Ev::key_down);
        e.data = key_of(k->key());
        e.mods = mods_of(k->modifiers());
        Answer a = call_handler(win_, e);
        // A key with printable text is sent twice: a plain "a" gives key_down with 65, then char_
        // with 97. The answer to char_ then replaces the one to key_down. Control characters,
        // below 32, bring no char_.
        if (!k->text().isEmpty() && k->text().at(0).unicode() >= 32) {
            Event c = Event::of(Ev::char_);
            c.data = k->text().at(0).unicode();
            c.mods = e.mods;
            a = call_handler(win_, c);
        }
        // QWidget ignores the key, which makes Qt offer it to the parent widget.
        if (!a.handled) QWidget::keyPressEvent(k);
    }
    void focusInEvent(QFocusEvent*) override { call_handler(win_, Event::of(Ev::getfocus)); }
    void focusOutEvent(QFocusEvent*) override { call_handler(win_, Event::of(Ev::losefocus)); }

private:
    void mouse(Ev k, QMouseEvent* m) {
        Event e = Event::of(k);
        e.x = static_cast<int>(m->position().x());
        e.y = static_cast<int>(m->position().y());
        // A press or release names the one button that changed. A move has no such button, so the
        // buttons held down are combined instead, for example btn_left | btn_right.
        e.button = k == Ev::mousemove ? 0 : mouse_button(m->button());
        if (k == Ev::mousemove) {
            if (m->buttons() & Qt::LeftButton) e.button |= btn_left;
            if (m->buttons() & Qt::RightButton) e.button |= btn_right;
            if (m->buttons() & Qt::MiddleButton) e.button |= btn_middle;
        }
        e.mods = mods_of(m->modifiers());
        call_handler(win_, e);
    }
    Win win_;
    QSize sized_{-1, -1};
};

bool state_by_program = false;  // set_show_state is changing a window's state

class TopWidget : public QMainWindow {
public:
    explicit TopWidget(Win w) : win_(w) {}

protected:
    void closeEvent(QCloseEvent* c) override {
        // Qt must not close the window by itself: whether it goes is up to the handler, and
        // destroy does the hiding and deleting.
        c->ignore();
        request_close(win_);  // a declined close request destroys the window
    }
    // The user's minimise reaches the handler as the system command; a
    // handled one leaves the window as the handler made it.
    void changeEvent(QEvent* e) override {
        QMainWindow::changeEvent(e);
        if (e->type() != QEvent::WindowStateChange || state_by_program) return;
        auto* sc = static_cast<QWindowStateChangeEvent*>(e);
        // Only the step into the minimised state counts. Leaving it, or another state change while
        // minimised, returns here.
        if (!(windowState() & Qt::WindowMinimized) || (sc->oldState() & Qt::WindowMinimized)) return;
        WinObj* o = plat::find(win_);
        if (!o || !o->native) return;
        // Clearing the minimised bit brings changeEvent in once more; that call ends at the test
        // above, because the window is no longer minimised.
        if (call_handler(win_, Event::native(0x112, 0xF020, 0)).handled)
            setWindowState(windowState() & ~Qt::WindowMinimized);
    }

private:
    Win win_;
};

class DialogWidget : public QWidget {
public:
    // Qt::Tool makes it a window of its own that stays above the parent widget's window.
    DialogWidget(Win w, QWidget* parent) : QWidget(parent, Qt::Tool), win_(w) {}

protected:
    void closeEvent(QCloseEvent* c) override {
        c->ignore();
        request_close(win_);
    }
    void resizeEvent(QResizeEvent*) override {
        if (plat::find(win_)) call_handler(win_, Event::size(width(), height()));
    }

private:
    Win win_;
};

void Dispatcher::customEvent(QEvent* qe) {
    if (qe->type() != PostedEvent::kind) return;
    auto* pe = static_cast<PostedEvent*>(qe);
    if (pe->timer_id) {
        auto& s = st();
        auto it = s.timers.find(pe->timer_id);
        // A tick may still be in the queue when timer_kill or destroy removes the record; it is
        // dropped here.
        if (it == s.timers.end() || it->second.w != pe->win) return;  // killed meanwhile
        // Cleared before the handler runs, so the timer can queue its next tick while the handler
        // waits in a nested loop.
        it->second.pending = false;
        call_handler(pe->win, pe->ev);
        return;
    }
    WinObj* o = find(pe->win);
    if (!o) return;
    // Checked on delivery, not on posting, so switching native delivery off also stops events that
    // are already queued.
    if (pe->ev.kind == Ev::native && !o->native) return;
    call_handler(pe->win, pe->ev);
}

// Climbs the parent chain to the window that holds the menu and accelerators. The desktop is
// neither kind, so a window with no top above it gives no_win.
Win top_of(Win w) {
    while (WinObj* o = find(w)) {
        if (o->type == WinObj::Type::top || o->type == WinObj::Type::modeless) return w;
        w = o->parent;
    }
    return no_win;
}

// `found` tells an unknown id from a disabled item, since both return false. An enabled item
// inside a disabled submenu gives found = true and false as the result.
bool item_enabled(const Menu& m, int id, bool& found) {
    for (const auto& it : m) {
        if (it.type != MenuItem::Type::separator && it.id == id) {
            found = true;
            return it.enabled;
        }
        bool sub_found = false;
        bool en = item_enabled(it.sub, id, sub_found);
        if (sub_found) {
            found = true;
            return en && it.enabled;  // nothing in a disabled menu is available
        }
    }
    return false;
}

// Accelerators fire only while their menu item is enabled.
bool try_accelerator(Win top, int key, int mods) {
    WinObj* o = find(top);
    if (!o) return false;
    for (const auto& a : o->accels) {
        if (a.key != key || a.mods != mods) continue;
        bool found = false;
        bool en = item_enabled(o->menu, a.cmd, found);
        // A command without a menu item fires too; one whose item is disabled uses up the key but
        // calls nothing. The loop ends right after the call, which matters because the handler may
        // replace the accelerator list.
        if (!found || en) call_handler(top, Event::menu(a.cmd));
        return true;
    }
    return false;
}

bool Dispatcher::eventFilter(QObject* obj, QEvent* e) {
    if (e->type() == QEvent::KeyPress || e->type() == QEvent::ShortcutOverride) {
        auto* k = static_cast<QKeyEvent*>(e);
        int key = key_of(k->key());
        if (!key || !obj->isWidgetType()) return false;
        // The focus may be in a control or in an inner Qt widget: tag_of finds its window first,
        // then top_of the window with the accelerators.
        Win top = top_of(tag_of(obj));
        WinObj* o = find(top);
        if (!o || o->accels.empty()) return false;
        int mods = mods_of(k->modifiers());
        bool match = false;
        for (const auto& a : o->accels)
            if (a.key == key && a.mods == mods) match = true;
        if (!match) return false;
        // Qt sends ShortcutOverride ahead of KeyPress. Accepting it claims the key, so Qt sends it
        // on as a KeyPress, where the accelerator runs, instead of using it for a shortcut of its
        // own.
        if (e->type() == QEvent::ShortcutOverride) {
            e->accept();
            return true;
        }
        try_accelerator(top, key, mods);
        return true;
    }
    return false;
}

// Stores the record before there is a widget and enters the window with its parent: top and
// modeless windows under `owned`, children and controls under `kids`. child_by_id and children
// look at `kids` alone, while destroy goes through both.
Win new_obj(WinObj::Type type, Win parent, int id, const std::string& cls, Handler h) {
    auto& s = st();
    Win w = s.next++;
    WinObj o;
    o.id = w;
    o.type = type;
    o.parent = parent;
    o.ctl_id = id;
    o.cls = cls;
    o.handler = std::move(h);
    s.wins.emplace(w, std::move(o));
    if (WinObj* p = find(parent)) {
        if (type == WinObj::Type::modeless || type == WinObj::Type::top)
            p->owned.push_back(w);
        else
            p->kids.push_back(w);
    }
    return w;
}

// Where the widgets of children are put. Null for an unknown window and for one without a widget,
// such as the desktop.
QWidget* client_widget(Win parent) {
    WinObj* p = find(parent);
    if (!p) return nullptr;
    return p->client ? p->client.data() : p->widget.data();
}

void apply_geometry(WinObj& o, Rect r) {
    // The rectangle is kept as asked for, even where the widget gets another size, and rect_of
    // returns it.
    o.logical = r;
    if (!o.widget) return;
    int w = std::max(0, r.width());
    int h = std::max(0, r.height());
    // A combo box keeps the height Qt wants for its closed form, whatever the caller asked for;
    // rect_of reads such a control's real geometry for that reason.
    if (o.type == WinObj::Type::control && o.ctl == Ctl::combo_list) h = o.widget->sizeHint().height();
    o.widget->setGeometry(r.l, r.t, w, h);
}

void finish_create(Win w, unsigned style) {
    WinObj* o = find(w);
    if (!o) return;
    if (o->widget) {
        o->widget->setEnabled(!(style & st_disabled));
        // Has to come before show, because changing window flags hides a window that is already
        // visible.
        if (style & st_topmost) o->widget->setWindowFlag(Qt::WindowStaysOnTopHint, true);
    }
    call_handler(w, Event::of(Ev::create));
    // The create handler may have destroyed the window, so the old pointer cannot be used; nothing
    // is shown then.
    o = find(w);
    if (o && o->widget && !(style & st_invisible)) {
        // When the create handler maximised the window, placing it again would give it the size of
        // its normal state, so the waiting rectangle is dropped.
        if (o->type == WinObj::Type::top && o->widget->isMaximized()) o->pending_outer.reset();
        o->widget->show();
        if (o->pending_outer) {
            Rect r = *o->pending_outer;
            // Copied and cleared before move. With the window now shown, move can take the frame
            // into account and does not record the rectangle again.
            o->pending_outer.reset();
            move(w, r);
        }
    }
}

// Controls have no handler of their own: what the user does with one reaches the parent's handler
// as a control event with the id, the window and the note.
void notify_parent(Win w, Note n) {
    WinObj* o = find(w);
    if (!o) return;
    call_handler(o->parent, Event::control(o->ctl_id, w, n));
}

// --- menus ---
bool same_shape(const Menu& a, const Menu& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // Captions, check marks and the enabled state do not count as shape; sync_actions can
        // change those on the existing actions.
        if (a[i].type != b[i].type || a[i].id != b[i].id) return false;
        if (!same_shape(a[i].sub, b[i].sub)) return false;
    }
    return true;
}

QString menu_caption(const MenuItem& m) { return QString::fromStdString(m.caption); }

void fill_menu(Win top, QMenu* qm, const Menu& items) {
    for (const auto& it : items) {
        if (it.type == MenuItem::Type::separator) {
            qm->addSeparator();
            continue;
        }
        if (!it.sub.empty()) {
            QMenu* sub = qm->addMenu(menu_caption(it));
            // The id travels in the action's data, as for plain items.
            sub->menuAction()->setData(it.id);
            sub->menuAction()->setEnabled(it.enabled);
            menu_attach(top, sub);
            fill_menu(top, sub, it.sub);
            continue;
        }
        QAction* a = qm->addAction(menu_caption(it));
        a->setData(it.id);
        if (it.type == MenuItem::Type::owner) menu_mark_owner(a);
        // Qt flips the mark of a checkable action on each click, which is why the handler below
        // sets it back from the stored menu.
        a->setCheckable(true);
        a->setChecked(it.checked);
        a->setEnabled(it.enabled);
        int id = it.id;
        QObject::connect(a, &QAction::triggered, a, [top, id, a](bool) {
            // The check mark belongs to the program: undo Qt's own toggle.
            if (auto m = menu_find(top, id)) a->setChecked(m->checked);
            // Stays last, because the handler may set a new menu and so delete this action. The
            // menu is found by window number and id, not through captured pointers.
            menu_click(top, id);
        });
    }
}

void sync_actions(const QList<QAction*>& acts, const Menu& items) {
    int i = 0;
    for (QAction* a : acts) {
        // Actions and items are walked in step: fill_menu makes one action for each item,
        // separators included, so equal places belong together. The bound guards against more
        // actions than items.
        if (i >= static_cast<int>(items.size())) break;
        const MenuItem& it = items[i++];
        if (it.type == MenuItem::Type::separator) continue;
        a->setText(menu_caption(it));
        a->setEnabled(it.enabled);
        // A popup goes down one level; a plain item has a check mark to set.
        if (a->menu()) {
            sync_actions(a->menu()->actions(), it.sub);
        } else {
            a->setChecked(it.checked);
        }
    }
}

bool bar_menu_open(const WinObj& o) {
    if (!o.bar) return false;
    for (QAction* a : o.bar->actions())
        if (a->menu() && a->menu()->isVisible()) return true;
    return false;
}

void rebuild_bar(Win top, WinObj& o, bool shape_same);

// A menu is never pulled away while it is open: the new shape goes in once it has closed.
void rebuild_when_closed(Win top) {
    WinObj* o = find(top);
    if (!o || !o->bar) return;
    for (QAction* a : o->bar->actions()) {
        QMenu* m = a->menu();
        if (!m || !m->isVisible()) continue;
        // Queued, because the menu still counts as visible when aboutToHide is sent; single-shot,
        // so each closing runs it once. With the bar as context the connection ends when the bar
        // is deleted.
        QObject::connect(
            m, &QMenu::aboutToHide, o->bar.data(),
            [top] {
                WinObj* ob = find(top);
                if (!ob || !ob->bar_stale) return;
                // The user may have moved along the bar to the next menu, which is open now; then
                // the wait starts again on that one.
                if (bar_menu_open(*ob))
                    rebuild_when_closed(top);
                else
                    rebuild_bar(top, *ob, false);
            },
            Qt::ConnectionType(Qt::QueuedConnection | Qt::SingleShotConnection));
        return;
    }
}

void rebuild_bar(Win top, WinObj& o, bool shape_same) {
    if (!o.bar) return;
    // While the bar is stale its actions belong to an older menu, so updating them in place would
    // match them with the wrong items.
    if (o.bar_stale) shape_same = false;
    if (shape_same) {
        sync_actions(o.bar->actions(), o.menu);
        return;
    }
    if (bar_menu_open(o)) {
        // Hooked up only when the bar first becomes stale; further changes while the menu is open
        // just alter o.menu, and the one rebuild on closing takes the latest.
        if (!o.bar_stale) rebuild_when_closed(top);
        o.bar_stale = true;
        return;
    }
    o.bar_stale = false;
    o.bar->clear();
    for (const auto& it : o.menu) {
        if (it.type == MenuItem::Type::separator) continue;
        if (it.sub.empty()) {
            QAction* a = o.bar->addAction(menu_caption(it));
            a->setData(it.id);
            a->setEnabled(it.enabled);
            int id = it.id;
            QObject::connect(a, &QAction::triggered, a, [top, id](bool) { menu_click(top, id); });
        } else {
            QMenu* qm = o.bar->addMenu(menu_caption(it));
            qm->menuAction()->setData(it.id);
            qm->menuAction()->setEnabled(it.enabled);
            menu_attach(top, qm);
            fill_menu(top, qm, it.sub);
        }
    }
}

// Searches depth first and gives the first match. The pointer leads into the menu itself and is
// good only until that menu is replaced.
MenuItem* find_item(Menu& m, int id) {
    for (auto& it : m) {
        if (it.type != MenuItem::Type::separator && it.id == id) return &it;
        if (MenuItem* r = find_item(it.sub, id)) return r;
    }
    return nullptr;
}

}  // namespace

// ---------------------------------------------------------------- app and loop

void app_init() {
    if (QApplication::instance()) {
        // An application created elsewhere is used as it is; it only gets the dispatcher and
        // pointer tracking, and those once.
        if (!st().disp) {
            st().disp = new Dispatcher;
            qApp->installEventFilter(st().disp);
            pointer_tracking_start();
        }
        return;
    }
    // Static because QApplication keeps referring to argc and argv for as long as it lives.
    static int argc = 1;
    static char arg0[] = "brisklane";
    static char* argv[] = {arg0, nullptr};
    new QApplication(argc, argv);
    QApplication::setFont(qfont(Font{"MS Sans Serif", 8, fs_none}));
    // Closing the last window must not end the application: a message loop ends when destroy
    // removes its own window.
    QApplication::setQuitOnLastWindowClosed(false);
    st().disp = new Dispatcher;
    qApp->installEventFilter(st().disp);
    pointer_tracking_start();
}

void message_loop(Win main) {
    // Only the destruction of `main` quits the loop, so with a window that is already gone it
    // would run on forever.
    if (!find(main)) return;
    QEventLoop loop;
    auto& s = st();
    // Loops may nest, for instance when a handler runs a modal window. The outer loop and its
    // window are put back afterwards, so their ending works again.
    QEventLoop* outer = s.loop;
    Win outer_win = s.loop_win;
    s.loop = &loop;
    s.loop_win = main;
    loop.exec();
    s.loop = outer;
    s.loop_win = outer_win;
    // Carries out the deletions that destroy left to deleteLater, which may still be waiting when
    // the loop ends.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void process_pending() {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void process_pending_wait(int max_ms) {
    auto& s = st();
    if (!s.wake) {
        s.wake = new QTimer;
        s.wake->setSingleShot(true);
        s.wake->setTimerType(Qt::PreciseTimer);
        QObject::connect(s.wake, &QTimer::timeout, [] {});
    }
    // WaitForMoreEvents sleeps until something happens, so this timer sets the upper limit. Any
    // other event ends the wait sooner; a limit of 0 or less counts as 1 ms.
    s.wake->start(std::max(1, max_ms));
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    if (s.wake) s.wake->stop();
}

void set_error_handler(ErrorHandler h) { st().err = std::move(h); }

// ---------------------------------------------------------------- windows

void register_class(const std::string& name, Handler h) { st().classes[name] = std::move(h); }
bool class_registered(const std::string& name) { return st().classes.count(name) > 0; }

Win desktop() {
    auto& s = st();
    // A record without a widget, made on first use, that serves as parent of the top windows.
    if (!s.desktop) s.desktop = new_obj(WinObj::Type::desktop, no_win, 0, "", nullptr);
    return s.desktop;
}

Win main_window() {
    for (Win w : st().tops)
        if (find(w)) return w;
    return no_win;
}

Win create_top(const std::string& title, Rect outer, unsigned style, const Menu& menu,
               const std::vector<Accel>& accels, Handler h) {
    app_init();
    Win w = new_obj(WinObj::Type::top, desktop(), 0, "", std::move(h));
    WinObj* o = find(w);
    auto* top = new TopWidget(w);
    tag(top, w);
    top->setWindowTitle(QString::fromStdString(title));
    auto* central = new DrawnWidget(w, top);
    tag(central, w);
    top->setCentralWidget(central);
    o->widget = top;
    o->client = central;
    // menuBar creates the bar on its first call, and rebuild_bar fills it below.
    o->bar = top->menuBar();
    o->text = title;
    o->logical = outer;
    // An empty rectangle leaves place and size to Qt and the window system.
    if (outer.width() > 0 && outer.height() > 0) top->setGeometry(outer.l, outer.t, outer.width(), outer.height());
    o->menu = menu;
    o->accels = accels;
    rebuild_bar(w, *o, false);
    // Entered before finish_create, so main_window can already find the window from inside its
    // create handler.
    st().tops.push_back(w);
    finish_create(w, style);
    return w;
}

Win create_modeless(Win parent, const std::string& title, Rect r, unsigned style, Handler h) {
    app_init();
    if (!parent) parent = desktop();
    Win w = new_obj(WinObj::Type::modeless, parent, 0, "", std::move(h));
    WinObj* o = find(w);
    QWidget* pw = nullptr;
    // A modeless window on the desktop has no parent widget and stands alone; otherwise it belongs
    // to the parent's widget.
    if (WinObj* p = find(parent); p && p->type != WinObj::Type::desktop) pw = p->widget;
    auto* d = new DialogWidget(w, pw);
    tag(d, w);
    d->setWindowTitle(QString::fromStdString(title));
    o->widget = d;
    o->text = title;
    apply_geometry(*o, r);
    finish_create(w, style);
    return w;
}

Win create_child(Win parent, int id, Rect r, const std::string& text, unsigned style, Handler h) {
    Win w = new_obj(WinObj::Type::child, parent, id, "", std::move(h));
    WinObj* o = find(w);
    // A window with its own scroll bars is a frame holding the bars and the client.
    QWidget* frame = (style & (st_hscroll | st_vscroll)) ? scroll_frame_new(client_widget(parent), style) : nullptr;
    auto* d = new DrawnWidget(w, frame ? frame : client_widget(parent));
    tag(d, w);
    o->widget = d;
    if (frame) {
        // Frame and client carry the same window number, so events from either lead to this
        // window. The frame takes the geometry, while children and drawing go to the client.
        tag(frame, w);
        scroll_frame_set_client(frame, d, w);
        o->widget = frame;
        o->client = d;
    }
    o->text = text;
    apply_geometry(*o, r);
    finish_create(w, style);
    return w;
}

Win create_class(Win parent, const std::string& cls, int id, Rect r, const std::string& text, unsigned style) {
    auto it = st().classes.find(cls);
    if (it == st().classes.end()) throw RunError(err_unknown, "window class not registered: " + cls);
    // Created hidden whatever the style says, so that the class name is in the record before the
    // window is first shown. The create handler has run by then and may have destroyed it, hence
    // the new lookup.
    Win w = create_child(parent, id, r, text, style | st_invisible, it->second);
    if (WinObj* o = find(w)) {
        o->cls = cls;
        if (o->widget && !(style & st_invisible)) o->widget->show();
    }
    return w;
}

Win create_control(Win parent, Ctl kind, int id, Rect r, const std::string& text, unsigned style) {
    Win w = new_obj(WinObj::Type::control, parent, id, "", nullptr);
    WinObj* o = find(w);
    o->ctl = kind;
    o->text = text;
    QWidget* pw = client_widget(parent);
    QString qt = QString::fromStdString(text);
    QWidget* q = nullptr;
    switch (kind) {
        case Ctl::combo_list: {
            auto* c = new QComboBox(pw);
            // `activated` is sent for choices of the user alone, so a selection set by code
            // reaches no handler.
            QObject::connect(c, &QComboBox::activated, c, [w](int) { notify_parent(w, Note::selchanged); });
            q = c;
            break;
        }
        case Ctl::listbox: {
            auto* l = new QListWidget(pw);
            QObject::connect(l, &QListWidget::itemSelectionChanged, l, [w] {
                WinObj* ob = find(w);
                // Qt sends this signal for changes by code as well; QuietSelect sets the flag
                // during those.
                if (ob && !ob->quiet_select) notify_parent(w, Note::selchanged);
            });
            QObject::connect(l, &QListWidget::itemDoubleClicked, l,
                             [w](QListWidgetItem*) { notify_parent(w, Note::activated); });
            if (!(style & st_border)) l->setFrameShape(QFrame::NoFrame);
            q = l;
            break;
        }
        case Ctl::edit: {
            auto* e = new QLineEdit(qt, pw);
            // textEdited leaves out changes made with setText, so set_text causes no editchanged
            // note.
            QObject::connect(e, &QLineEdit::textEdited, e, [w](const QString&) { notify_parent(w, Note::editchanged); });
            q = e;
            break;
        }
        case Ctl::push_button:
        case Ctl::default_button: {
            auto* b = new QPushButton(qt, pw);
            b->setDefault(kind == Ctl::default_button);
            b->setAutoDefault(false);
            // `clicked` is not sent when code changes a button's state, so set_value on a check
            // box or radio button stays silent as well.
            QObject::connect(b, &QPushButton::clicked, b, [w] { notify_parent(w, Note::clicked); });
            q = b;
            break;
        }
        case Ctl::check_box: {
            auto* b = new QCheckBox(qt, pw);
            QObject::connect(b, &QCheckBox::clicked, b, [w] { notify_parent(w, Note::clicked); });
            q = b;
            break;
        }
        case Ctl::radio_button: {
            auto* b = new QRadioButton(qt, pw);
            QObject::connect(b, &QRadioButton::clicked, b, [w] { notify_parent(w, Note::clicked); });
            q = b;
            break;
        }
        case Ctl::static_text: q = new QLabel(qt, pw); break;
        case Ctl::group_box: q = new QGroupBox(qt, pw); break;
        case Ctl::hscroll:
        case Ctl::vscroll: {
            auto* sb = new QScrollBar(kind == Ctl::hscroll ? Qt::Horizontal : Qt::Vertical, pw);
            QObject::connect(sb, &QScrollBar::actionTriggered, sb, [w, sb](int action) {
                WinObj* ob = find(w);
                if (!ob) return;
                Note n = scroll_note(action);
                Event e = Event::of(ob->ctl == Ctl::hscroll ? Ev::hscroll : Ev::vscroll);
                e.id = ob->ctl_id;
                e.ctl = w;
                e.note = n;
                // The bar stays where it was unless the handler moves it;
                // thumb tracking reports the position the thumb was moved to.
                int proposed = sb->sliderPosition();
                // Qt has moved the slider position but not yet the value. Setting the position
                // back cancels the step: a click on the arrow of a bar at 10 sends 10, and the bar
                // moves only if the handler sets it. Dragging the thumb to 40 sends 40.
                sb->setSliderPosition(sb->value());
                e.data = n == Note::thumb_track ? proposed : sb->value();
                call_handler(ob->parent, e);
            });
            q = sb;
            break;
        }
    }
    tag(q, w);
    o = find(w);
    o->widget = q;
    if (kind == Ctl::listbox && (style & st_owner_draw)) list_owner_draw_attach(w);
    apply_geometry(*o, r);
    q->setEnabled(!(style & st_disabled));
    if (!(style & st_invisible)) q->show();
    return w;
}

void destroy(Win w) {
    WinObj* o = find(w);
    if (!o) return;
    call_handler(w, Event::of(Ev::destroy));
    // The destroy handler may have destroyed the window itself, in which case all is done.
    o = find(w);
    if (!o) return;
    // From here find no longer gives the window: its handler is not called again, and a second
    // destroy returns at once.
    o->destroying = true;
    // A copy, because each child removes itself from this window's lists while it is destroyed.
    std::vector<Win> kids = o->kids;
    kids.insert(kids.end(), o->owned.begin(), o->owned.end());
    for (Win k : kids) destroy(k);
    auto& s = st();
    for (auto it = s.timers.begin(); it != s.timers.end();) {
        if (it->second.w == w) {
            delete it->second.timer;
            it = s.timers.erase(it);
        } else {
            ++it;
        }
    }
    // Looked up in the map directly, since find hides a window being destroyed. What is needed
    // later is copied out before the record is erased.
    auto self = s.wins.find(w);
    QPointer<QWidget> widget = self->second.widget;
    Win parent = self->second.parent;
    s.wins.erase(self);
    if (auto pit = s.wins.find(parent); pit != s.wins.end()) {
        for (auto* list : {&pit->second.kids, &pit->second.owned})
            list->erase(std::remove(list->begin(), list->end(), w), list->end());
    }
    if (widget) {
        // Without the tag, late Qt events on this widget no longer lead to the erased number. The
        // widget is deleted later because destroy may be running inside one of its own events.
        widget->setProperty(win_prop, QVariant());
        widget->hide();
        widget->deleteLater();
    }
    // The loop only gets the request here; it returns once control is back in it.
    if (s.loop && s.loop_win == w) s.loop->quit();
}

bool alive(Win w) { return find(w) != nullptr; }

void request_close(Win w) {
    if (!find(w)) return;
    Answer a = call_handler(w, Event::of(Ev::closerequest));
    // A handled answer keeps the window, or means that the handler dealt with it; only a declined
    // one destroys it. The second find covers a handler that destroyed the window and then
    // declined.
    if (!a.handled && find(w)) destroy(w);
}

Win child_by_id(Win parent, int id) {
    WinObj* p = find(parent);
    if (!p) return no_win;
    // Looks at direct children only, in order of creation; with a repeated id the first one
    // counts.
    for (Win k : p->kids)
        if (WinObj* o = find(k); o && o->ctl_id == id) return k;
    return no_win;
}

Win parent_of(Win w) {
    WinObj* o = find(w);
    return o ? o->parent : no_win;
}
int id_of(Win w) {
    WinObj* o = find(w);
    return o ? o->ctl_id : 0;
}
std::string class_of(Win w) {
    WinObj* o = find(w);
    return o ? o->cls : std::string();
}
std::vector<Win> children(Win parent) {
    WinObj* p = find(parent);
    // A copy, so the caller may destroy windows while going through it.
    return p ? p->kids : std::vector<Win>{};
}

void move(Win w, Rect r) {
    WinObj* o = find(w);
    if (!o) return;
    if (o->type == WinObj::Type::top) {
        o->logical = r;
        if (!o->widget) return;
        QWidget* t = o->widget;
        // Before the first show the window system has not told the frame size.
        if (!t->isVisible()) o->pending_outer = r;
        // r includes the frame, but resize takes the inner size. With a frame 408 wide around 400,
        // a request for 500 resizes to 492. QWidget::move does count the frame, so the position
        // goes in as it is.
        QRect fg = t->frameGeometry(), g = t->geometry();
        int dw = fg.width() - g.width(), dh = fg.height() - g.height();
        t->move(r.l, r.t);
        t->resize(std::max(1, r.width() - dw), std::max(1, r.height() - dh));
        return;
    }
    apply_geometry(*o, r);
}

Rect rect_of(Win w) {
    WinObj* o = find(w);
    if (!o) return {};
    if (o->widget && o->type == WinObj::Type::control && o->ctl == Ctl::combo_list) {
        QRect g = o->widget->geometry();
        return Rect{g.x(), g.y(), g.x() + g.width(), g.y() + g.height()};
    }
    if (o->type == WinObj::Type::top) return outer_rect(w);
    return o->logical;
}

Rect client_rect(Win w) {
    WinObj* o = find(w);
    if (!o) return {};
    // The rectangle starts at 0,0 and leaves out the frame; without a widget the size last asked
    // for is used.
    QWidget* c = o->client ? o->client.data() : o->widget.data();
    if (!c) return Rect{0, 0, o->logical.width(), o->logical.height()};
    return Rect{0, 0, c->width(), c->height()};
}

Rect outer_rect(Win w) {
    WinObj* o = find(w);
    if (!o || !o->widget) return {};
    QWidget* t = o->widget;
    if (t->isMinimized() || t->isMaximized()) {
        // The rectangle the window has when it is neither minimised nor maximised.
        QRect n = t->normalGeometry();
        QRect fg = t->frameGeometry(), g = t->geometry();
        // normalGeometry leaves out the frame, so its margins are added back: an inner left edge
        // of 104 with a margin of 4 gives 100.
        int l = n.x() - (g.x() - fg.x()), tp = n.y() - (g.y() - fg.y());
        return Rect{l, tp, l + n.width() + (fg.width() - g.width()), tp + n.height() + (fg.height() - g.height())};
    }
    QRect fg = t->frameGeometry();
    return Rect{fg.x(), fg.y(), fg.x() + fg.width(), fg.y() + fg.height()};
}

void set_client_screen_rect(Win top, Rect client) {
    // The inverse of what the program computes from the metrics: the outer
    // rectangle is the client area with frame, caption and menu bar around it.
    int fx = metric(Metric::frame_x), fy = metric(Metric::frame_y);
    int cy = metric(Metric::caption_y), my = metric(Metric::menu_y);
    // A client area of 100,100 to 500,400 gives left 96, top 100 - 4 - 18 - 19 = 59, right 504 and
    // bottom 404.
    move(top, Rect{client.l - fx, client.t - fy - cy - my, client.r + fx, client.b + fy});
}

void show(Win w, bool on) {
    if (WinObj* o = find(w); o && o->widget) o->widget->setVisible(on);
}
bool visible(Win w) {
    WinObj* o = find(w);
    // False too when a parent is hidden, as Qt counts the whole chain; enabled works the same way.
    return o && o->widget && o->widget->isVisible();
}
void enable(Win w, bool on) {
    if (WinObj* o = find(w); o && o->widget) o->widget->setEnabled(on);
}
bool enabled(Win w) {
    WinObj* o = find(w);
    return o && o->widget && o->widget->isEnabled();
}
void invalidate(Win w) {
    WinObj* o = find(w);
    if (!o || !o->widget) return;
    // Windows do not clip their children: these repaint with their parent.
    QWidget* c = o->client ? o->client.data() : o->widget.data();
    if (auto* d = dynamic_cast<DrawnWidget*>(c)) d->needs_update = true;
    // findChildren goes through all levels, so nested drawn windows run their handlers again as
    // well. update only schedules the paint, so several calls in a row end in one.
    for (QWidget* k : c->findChildren<QWidget*>())
        if (auto* d = dynamic_cast<DrawnWidget*>(k)) d->needs_update = true;
    if (o->client) o->client->update();
    o->widget->update();
}
void set_focus(Win w) {
    if (WinObj* o = find(w); o && o->widget) o->widget->setFocus();
}

void set_text(Win w, const std::string& t) {
    WinObj* o = find(w);
    if (!o) return;
    // Kept in the record for every kind of window, also for drawn ones, whose handler can fetch it
    // with text().
    o->text = t;
    QWidget* q = o->widget;
    if (!q) return;
    QString s = QString::fromStdString(t);
    if (o->type == WinObj::Type::top || o->type == WinObj::Type::modeless) {
        q->setWindowTitle(s);
    } else if (auto* e = qobject_cast<QLineEdit*>(q)) {
        e->setText(s);
    } else if (auto* b = qobject_cast<QAbstractButton*>(q)) {
        b->setText(s);
    } else if (auto* l = qobject_cast<QLabel*>(q)) {
        l->setText(s);
    } else if (auto* g = qobject_cast<QGroupBox*>(q)) {
        g->setTitle(s);
    } else {
        // A drawn window has no Qt text; its handler has to paint again to show the change.
        if (auto* d = dynamic_cast<DrawnWidget*>(q)) d->needs_update = true;
        q->update();
    }
}

std::string text(Win w) {
    WinObj* o = find(w);
    if (!o) return {};
    // The user may have typed since set_text, so an edit field is asked directly.
    if (auto* e = qobject_cast<QLineEdit*>(o->widget.data())) return e->text().toStdString();
    return o->text;
}

void set_value(Win w, std::intptr_t v) {
    WinObj* o = find(w);
    if (!o) return;
    o->value = v;
    // Any number but 0 checks the button, so setting 2 reads back as 1.
    if (auto* b = qobject_cast<QAbstractButton*>(o->widget.data()); b && b->isCheckable()) b->setChecked(v != 0);
}
std::intptr_t value(Win w) {
    WinObj* o = find(w);
    if (!o) return 0;
    if (auto* b = qobject_cast<QAbstractButton*>(o->widget.data()); b && b->isCheckable()) return b->isChecked() ? 1 : 0;
    return o->value;
}

void set_show_state(Win top, Show s) {
    WinObj* o = find(top);
    if (!o || !o->widget) return;
    // While this is set, changeEvent takes the change as the program's own and does not report a
    // minimise to the handler.
    state_by_program = true;
    switch (s) {
        case Show::normal: o->widget->showNormal(); break;
        case Show::maximized: o->widget->showMaximized(); break;
        case Show::minimized: o->widget->showMinimized(); break;
    }
    state_by_program = false;
}
Show show_state(Win top) {
    WinObj* o = find(top);
    if (!o || !o->widget) return Show::normal;
    Qt::WindowStates ws = o->widget->windowState();
    // Tested first, because a window minimised from the maximised state can carry both bits.
    if (ws & Qt::WindowMinimized) return Show::minimized;
    if (ws & Qt::WindowMaximized) return Show::maximized;
    return Show::normal;
}

// ---------------------------------------------------------------- events

Answer send(Win w, const Event& e) { return call_handler(w, e); }

void post(Win w, const Event& e) {
    app_init();
    // Qt owns the event from here and deletes it after delivery. The window is looked up only
    // then, so an event for a window that has gone is dropped.
    QCoreApplication::postEvent(st().disp, new PostedEvent(w, e, 0));
}

void set_native_delivery(Win w, bool on) {
    if (WinObj* o = find(w)) o->native = on;
}

void post_native(Win w, std::uint32_t msg, std::uintptr_t wp, std::intptr_t lp) { post(w, Event::native(msg, wp, lp)); }

int timer_start(Win w, int period_ms) {
    app_init();
    // 0 means that no timer was started; real numbers begin at 1.
    if (!find(w)) return 0;
    auto& s = st();
    int id = s.next_timer++;
    auto* t = new QTimer;
    t->setTimerType(Qt::PreciseTimer);
    t->setInterval(std::max(1, period_ms));
    QObject::connect(t, &QTimer::timeout, [w, id] {
        auto& ss = st();
        auto it = ss.timers.find(id);
        // Skips the tick while an earlier one of this timer still waits in the queue.
        if (it == ss.timers.end() || it->second.pending) return;
        // Delivered through the queue so that a tick can arrive while the
        // timer's own handler still waits in a nested loop.
        it->second.pending = true;
        QCoreApplication::postEvent(ss.disp, new PostedEvent(w, Event::timer(id), id));
    });
    s.timers[id] = TimerRec{w, t, false};
    t->start();
    return id;
}

void timer_kill(Win w, int id) {
    auto& s = st();
    auto it = s.timers.find(id);
    // A window can stop only its own timers; a number that belongs to another window is ignored.
    if (it == s.timers.end() || it->second.w != w) return;
    // May be deleted directly even from the timer's own handler, since that handler runs from the
    // queue and not inside the timeout signal.
    delete it->second.timer;
    s.timers.erase(it);
}

bool timer_active(Win w, int id) {
    auto it = st().timers.find(id);
    return it != st().timers.end() && it->second.w == w;
}

// ---------------------------------------------------------------- lists

namespace {
// Null unless the window exists and is a combo box. The list functions try this and as_list in
// turn, and a widget can match only one of them.
QComboBox* as_combo(Win w) {
    WinObj* o = find(w);
    return o ? qobject_cast<QComboBox*>(o->widget.data()) : nullptr;
}
QListWidget* as_list(Win w) {
    WinObj* o = find(w);
    return o ? qobject_cast<QListWidget*>(o->widget.data()) : nullptr;
}
// While one exists, selection changes in the list box are not passed on to the parent as
// selchanged.
struct QuietSelect {
    WinObj* o;
    explicit QuietSelect(Win w) : o(find(w)) { if (o) o->quiet_select = true; }
    ~QuietSelect() { if (o && find(o->id)) o->quiet_select = false; }
};
}  // namespace

int list_add(Win w, const std::string& item) {
    QuietSelect q(w);
    if (auto* c = as_combo(w)) {
        // Qt selects the first item added to an empty combo box by itself, so the index from
        // before, -1 in that case, is put back.
        int sel = c->currentIndex();
        c->addItem(QString::fromStdString(item));
        c->setCurrentIndex(sel);  // adding never selects
        return c->count() - 1;
    }
    if (auto* l = as_list(w)) {
        l->addItem(QString::fromStdString(item));
        return l->count() - 1;
    }
    return -1;
}

void list_clear(Win w) {
    QuietSelect q(w);
    if (auto* c = as_combo(w)) c->clear();
    if (auto* l = as_list(w)) l->clear();
}

int list_count(Win w) {
    if (auto* c = as_combo(w)) return c->count();
    if (auto* l = as_list(w)) return l->count();
    return 0;
}

std::string list_item(Win w, int index) {
    if (auto* c = as_combo(w); c && index >= 0 && index < c->count()) return c->itemText(index).toStdString();
    if (auto* l = as_list(w); l && index >= 0 && index < l->count()) return l->item(index)->text().toStdString();
    return {};
}

void list_remove(Win w, int index) {
    QuietSelect q(w);
    if (auto* c = as_combo(w); c && index >= 0 && index < c->count()) c->removeItem(index);
    // takeItem hands the item to the caller, who has to delete it.
    if (auto* l = as_list(w); l && index >= 0 && index < l->count()) delete l->takeItem(index);
}

int list_selected(Win w) {
    if (auto* c = as_combo(w)) return c->currentIndex();
    if (auto* l = as_list(w)) {
        // The selection is asked, not the current row, since clearing the selection leaves a
        // current row behind.
        auto sel = l->selectedItems();
        return sel.isEmpty() ? -1 : l->row(sel.front());
    }
    return -1;
}

void list_select(Win w, int index) {
    QuietSelect q(w);
    // An index out of range clears the selection, as in the list box below.
    if (auto* c = as_combo(w)) c->setCurrentIndex(index >= 0 && index < c->count() ? index : -1);
    if (auto* l = as_list(w)) {
        if (index >= 0 && index < l->count()) {
            l->setCurrentRow(index);
            l->scrollToItem(l->item(index));
        } else {
            l->clearSelection();
        }
    }
}

void list_user_select(Win w, int index) {
    // Selecting is silent, so the parent gets exactly the one note sent below, even when the item
    // was selected before.
    list_select(w, index);
    notify_parent(w, Note::selchanged);
}

// ---------------------------------------------------------------- menus

void menu_set(Win top, const Menu& m) {
    WinObj* o = find(top);
    if (!o) return;
    // Compared before the old menu is overwritten. With an equal shape the actions stay and are
    // only updated.
    bool same = same_shape(o->menu, m);
    o->menu = m;
    rebuild_bar(top, *o, same);
}

Menu menu_get(Win top) {
    WinObj* o = find(top);
    return o ? o->menu : Menu{};
}

std::optional<MenuItem> menu_find(Win top, int id) {
    WinObj* o = find(top);
    if (!o) return std::nullopt;
    // A copy: changing it does nothing to the window, for which menu_check and menu_enable are
    // there.
    if (MenuItem* it = find_item(o->menu, id)) return *it;
    return std::nullopt;
}

void menu_check(Win top, int id, bool on) {
    WinObj* o = find(top);
    if (!o) return;
    if (MenuItem* it = find_item(o->menu, id)) {
        it->checked = on;
        // A check mark does not change the shape, so the bar is updated in place unless it is
        // stale.
        rebuild_bar(top, *o, true);
    }
}

void menu_enable(Win top, int id, bool on) {
    WinObj* o = find(top);
    if (!o) return;
    if (MenuItem* it = find_item(o->menu, id)) {
        it->enabled = on;
        rebuild_bar(top, *o, true);
    }
}

bool menu_click(Win top, int id) {
    WinObj* o = find(top);
    if (!o) return false;
    bool found = false;
    // Does what a click of the user could do: an unknown or disabled item, or one inside a
    // disabled menu, gives false and no event. True means that the event was sent, whatever the
    // handler answered.
    if (!item_enabled(o->menu, id, found) || !found) return false;
    call_handler(top, Event::menu(id));
    return true;
}

bool menu_open(Win top, int id) {
    WinObj* o = find(top);
    if (!o || !o->bar) return false;
    for (QAction* a : o->bar->actions()) {
        if (!a->menu() || a->data().toInt() != id || !a->isEnabled()) continue;
        // popup returns at once, with the menu left open below its title; exec would wait for it
        // to close.
        a->menu()->popup(o->bar->mapToGlobal(o->bar->actionGeometry(a).bottomLeft()));
        return true;
    }
    return false;
}

int menu_open_id(Win top) {
    WinObj* o = find(top);
    if (!o || !o->bar) return 0;
    for (QAction* a : o->bar->actions())
        if (a->menu() && a->menu()->isVisible()) return a->data().toInt();
    return 0;
}

std::vector<std::string> menu_bar_shown(Win top) {
    std::vector<std::string> out;
    WinObj* o = find(top);
    if (!o || !o->bar) return out;
    // Reads the bar itself, so while a menu is open this can still be the older shape when
    // menu_get gives the new one.
    for (QAction* a : o->bar->actions()) out.push_back(a->text().toStdString());
    return out;
}

void accelerators_set(Win top, std::vector<Accel> a) {
    if (WinObj* o = find(top)) o->accels = std::move(a);
}

void key_press(Win w, int key, int mods) {
    WinObj* o = find(w);
    if (!o || !o->widget) return;
    QWidget* target = o->client ? o->client.data() : o->widget.data();
    Qt::KeyboardModifiers qm;
    if (mods & mod_shift) qm |= Qt::ShiftModifier;
    if (mods & mod_ctrl) qm |= Qt::ControlModifier;
    if (mods & mod_alt) qm |= Qt::AltModifier;
    QString txt;
    // Only printable ASCII without Ctrl or Alt carries text, which a drawn window turns into a
    // char_ event.
    if (key >= 32 && key < 127 && !(mods & (mod_alt | mod_ctrl))) txt = QChar(key);
    if (key == key_return) txt = QStringLiteral("\r");
    QKeyEvent press(QEvent::KeyPress, qkey_of(key), qm, txt);
    // Sent directly, so the handlers have run when this returns. The event passes the
    // application's filter too, so accelerators work as for a real key.
    QApplication::sendEvent(target, &press);
    // The press may have destroyed the window, for example through a close command; no release is
    // sent then.
    if (!find(w)) return;
    QKeyEvent release(QEvent::KeyRelease, qkey_of(key), qm, txt);
    QApplication::sendEvent(target, &release);
}

// ---------------------------------------------------------------- message boxes

void set_message_box_hook(MessageBoxHook h) { st().box_hook = std::move(h); }

int message_box(Win parent, const std::string& text, const std::string& title, Icon icon, Buttons buttons) {
    // With a hook set no box appears and the hook's answer is returned, before any Qt object is
    // needed.
    if (st().box_hook) return st().box_hook(MessageBoxInfo{parent, text, title, icon, buttons});
    app_init();
    QMessageBox box;
    // setParent resets the window flags, so Qt::Dialog is named again to keep the box a window of
    // its own.
    if (WinObj* p = find(parent); p && p->widget) box.setParent(p->widget, Qt::Dialog);
    box.setText(QString::fromStdString(text));
    box.setWindowTitle(QString::fromStdString(title));
    switch (icon) {
        case Icon::info: box.setIcon(QMessageBox::Information); break;
        case Icon::warning: box.setIcon(QMessageBox::Warning); break;
        case Icon::stop: box.setIcon(QMessageBox::Critical); break;
        case Icon::question: box.setIcon(QMessageBox::Question); break;
        case Icon::none: break;
    }
    switch (buttons) {
        case Buttons::ok: box.setStandardButtons(QMessageBox::Ok); break;
        case Buttons::ok_cancel: box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel); break;
        case Buttons::yes_no: box.setStandardButtons(QMessageBox::Yes | QMessageBox::No); break;
        case Buttons::yes_no_cancel:
            box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
            break;
    }
    // exec runs a loop of its own, so timers and posted events go on while the box is open. Any
    // result other than Ok, Yes or No counts as cancel.
    switch (box.exec()) {
        case QMessageBox::Ok: return ans_ok;
        case QMessageBox::Yes: return ans_yes;
        case QMessageBox::No: return ans_no;
        default: return ans_cancel;
    }
}

// ---------------------------------------------------------------- fonts and metrics

void set_font(Win w, const Font& f) {
    WinObj* o = find(w);
    if (!o) return;
    o->font = f;
    o->has_font = true;
    if (o->widget) o->widget->setFont(qfont(f));
    if (o->client) o->client->setFont(qfont(f));
}

Font font_of(Win w) {
    WinObj* o = find(w);
    if (o && o->has_font) return o->font;
    return Font{"MS Sans Serif", 8, fs_none};
}

Size text_extent(const Font& f, const std::string& text) {
    // Fonts can be measured only once the application object exists.
    app_init();
    QFontMetrics fm(qfont(f));
    return Size{fm.horizontalAdvance(QString::fromStdString(text)), fm.height()};
}

int metric(Metric m) {
    app_init();
    QScreen* scr = QGuiApplication::primaryScreen();
    // One table for every machine, so that what the program stores and
    // reads back does not depend on the window system's decorations.
    switch (m) {
        case Metric::frame_x: return 4;
        case Metric::frame_y: return 4;
        case Metric::caption_y: return 18;
        case Metric::menu_y: return 19;
        // Without a screen 800 by 600 is assumed.
        case Metric::screen_w: return scr ? scr->geometry().width() : 800;
        case Metric::screen_h: return scr ? scr->geometry().height() : 600;
        case Metric::scroll_w: return 16;
        case Metric::scroll_h: return 16;
    }
    return 0;
}

std::vector<Rect> screen_rects() {
    app_init();
    std::vector<Rect> r;
    for (QScreen* s : QGuiApplication::screens()) {
        QRect g = s->geometry();
        // Right and bottom lie one past the last pixel. The screens share one coordinate space, so
        // a second one need not start at 0,0.
        r.push_back(Rect{g.x(), g.y(), g.x() + g.width(), g.y() + g.height()});
    }
    return r;
}

// ---------------------------------------------------------------- internals for other platform files

QWidget* widget_of(Win w) {
    WinObj* o = find(w);
    if (!o) return nullptr;
    return o->client ? o->client.data() : o->widget.data();
}

QImage* backing_of(Win w) {
    WinObj* o = find(w);
    if (!o) return nullptr;
    QWidget* q = o->client ? o->client.data() : o->widget.data();
    if (auto* d = dynamic_cast<DrawnWidget*>(q)) {
        // Brings the image to the window's present size before its address is given out, so
        // drawing works even before the first paint.
        d->ensure_backing();
        return &d->backing;
    }
    return nullptr;
}

void backing_changed(Win w) {
    WinObj* o = find(w);
    if (!o) return;
    QWidget* q = o->client ? o->client.data() : o->widget.data();
    // Drawing outside a paint has to ask for one to reach the screen; during a paint paintEvent
    // copies the image itself.
    if (auto* d = dynamic_cast<DrawnWidget*>(q); d && !d->painting) d->update();
}

void set_handler(Win w, Handler h) {
    // The handler may replace itself while it runs, because call_handler works on a copy.
    if (WinObj* o = find(w)) o->handler = std::move(h);
}

void timer_kill_any(int id) {
    auto it = st().timers.find(id);
    // Takes the owner from the record, for callers that know only the number.
    if (it != st().timers.end()) timer_kill(it->second.w, id);
}

void invalidate_region(Win w, const QRegion& r, int dx, int dy) {
    WinObj* o = find(w);
    if (!o) return;
    auto* d = dynamic_cast<DrawnWidget*>(o->client ? o->client.data() : o->widget.data());
    if (!d) return;
    // Parts already waiting move along by dx, dy, and r is then added as it stands. A waiting
    // strip at rows 10 to 20 with dy = -5 is painted at 5 to 15.
    d->invalid.translate(dx, dy);
    d->invalid += r;
    d->update();
}

bool native_delivery(Win w) {
    WinObj* o = find(w);
    return o && o->native;
}

QFont font_to_qfont(const Font& f) { return qfont(f); }

Answer dispatch_to(Win w, const Event& e) { return call_handler(w, e); }

Win win_of(const QObject* q) { return tag_of(q); }

// Runs the handler it is given instead of the window's own and does not check that the window
// exists. Exceptions are reported and answered as in call_handler.
Answer call_trapped(Win w, const Handler& h, const Event& e) {
    try {
        return h(w, e);
    } catch (const RunError& ex) {
        if (st().err) st().err(w, ex.code);
    } catch (...) {
        if (st().err) st().err(w, err_unknown);
    }
    return Answer::declined();
}

}  // namespace plat
