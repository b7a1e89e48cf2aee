// Windows over Qt Widgets: the registry, the widgets that stand for windows,
// creation and destruction, geometry, and the handler trap.
#include "platform/window.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QIcon>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QRegion>
#include <QScreen>
#include <QWheelEvent>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <map>
#include <unordered_map>

#include "platform/handler_chain_internal.h"
#include "platform/draw_internal.h"
#include "platform/window_internal.h"
#include "platform/loop_internal.h"
#include "platform/paint_internal.h"
#include "platform/pointer_internal.h"
#include "platform/scrollbars.h"
#include "platform/scrollbars_internal.h"

namespace plat {
namespace {

// Keeps one record per window, keyed by an integer handle, and joins it to Qt widgets that turn Qt
// events into calls on the window's handler. Creation makes the record, then the widget tagged
// with the handle, and ends with the create event and the first show. Later events pass through
// call_handler and call_trapped, which stops exceptions. A handler may destroy its own window, so
// code looks the handle up again with find after a call instead of keeping a WinObj pointer. The
// registry is shared state without a lock, so these calls belong on Qt's widget thread.
struct Registry {
    // Asked for by every call on a window, several times a logged line:
    // hashed, and a window's record stays where it is as others come and go.
    std::unordered_map<Win, WinObj> wins;
    // Starts at 1 because 0 is no_win. It only counts up, so a handle kept after its window is
    // gone finds nothing rather than a newer window, until the 32 bits wrap.
    Win next = 1;
    std::map<std::string, Handler> classes;
    ErrorHandler err;
    Win desktop = no_win;
    // destroy leaves its handle in here; main_window passes over the dead ones through find.
    std::vector<Win> tops;  // top-level windows in creation order
};

// Built on the first call, so it does not depend on the order in which static objects of different
// files are initialised.
Registry& reg() {
    static Registry r;
    return r;
}

// The Qt property that holds a widget's handle: written by tag, read by win_of, cleared by
// destroy.
const char* const win_prop = "bl_win";

// Every event for a window comes through here. A window that is unknown, being destroyed or
// without a handler answers declined, so callers take their default path.
Answer call_handler(Win w, const Event& e) {
    WinObj* o = find(w);
    if (!o || !o->handler) return Answer::declined();
    Handler h = o->handler;  // the window may go away during the call
    return call_trapped(w, h, e);
}

// A window whose look and behaviour come from its handler.
class DrawnWidget : public QWidget {
public:
    DrawnWidget(Win w, QWidget* parent) : QWidget(parent), win_(w) {
        // paintEvent covers the whole widget with the backing image, so Qt need not erase it
        // first.
        setAttribute(Qt::WA_OpaquePaintEvent);
        // Without tracking, Qt sends moves only while a button is held, and the handler would miss
        // plain hovering.
        setMouseTracking(true);
        setFocusPolicy(Qt::ClickFocus);
    }
    QImage backing;
    // The handler repaints only an invalidated window; any other paint shows
    // the retained image, so drawing done outside painting stays.
    bool needs_update = true;
    QRegion invalid;  // the parts that wait for the next paint, besides a whole update
    bool painting = false;
    // Brings the image to the widget's size and keeps what was drawn, anchored at the top left.
    // Growing from 100x50 to 120x50 keeps the old 100 columns and fills the 20 new ones with the
    // window colour; shrinking crops. The size is at least 1x1, since an image without pixels
    // cannot be painted on.
    void ensure_backing() {
        QSize sz = size().expandedTo(QSize(1, 1));
        if (backing.size() == sz) return;
        QImage img(sz, QImage::Format_RGB32);
        img.fill(palette().color(QPalette::Window));
        if (!backing.isNull()) {
            QPainter p(&img);
            p.drawImage(0, 0, backing);
        }
        backing = img;
    }

protected:
    void paintEvent(QPaintEvent*) override {
        ensure_backing();
        if (needs_update) {
            // Cleared before the handler runs, so that an invalidate made from inside it asks for
            // another paint instead of being lost.
            needs_update = false;
            invalid = QRegion(rect());
        }
        if (plat::find(win_) && !invalid.isEmpty()) {
            // The handler paints the invalid region, erased and clipped; what
            // it invalidates meanwhile waits for the next paint.
            QRegion region = invalid & QRegion(rect());
            // Emptied before the call for the same reason: invalidate_region may add to it while
            // the handler paints.
            invalid = QRegion();
            QRect b = region.boundingRect();
            Event e = Event::of(Ev::update);
            // Rect's right and bottom lie one past the last pixel, while QRect::right() is the
            // last pixel itself. Left 10 and width 20 must give 30, where right() would say 29,
            // hence the sums.
            e.rect = Rect{b.left(), b.top(), b.left() + b.width(), b.top() + b.height()};
            // While this is set, backing_changed asks for no update: the image is copied to the
            // screen below anyway, and a request for each drawing call would start another paint.
            painting = true;
            paint_begin(win_, &backing, region);
            // If the handler destroys its window here, the widget still exists for the lines
            // below, because destroy deletes it later through the event loop.
            call_handler(win_, e);
            paint_end(&backing);
            painting = false;
        }
        QPainter p(this);
        p.drawImage(0, 0, backing);
    }
    void showEvent(QShowEvent*) override { needs_update = true; }
    void resizeEvent(QResizeEvent*) override {
        needs_update = true;
        // Comes before the size event, so that a handler drawing in answer to it finds an image of
        // the new size.
        ensure_backing();
        if (size() == sized_) return;  // e_size only when the client size really changes
        sized_ = size();
        if (plat::find(win_)) call_handler(win_, Event::size(width(), height()));
    }
    void mousePressEvent(QMouseEvent* m) override {
        // Every press focuses a window that takes the focus, as a real click would.
        if ((focusPolicy() & Qt::ClickFocus) && !hasFocus()) setFocus(Qt::MouseFocusReason);
        mouse(Ev::mousedown, m);
    }
    void mouseReleaseEvent(QMouseEvent* m) override { mouse(Ev::mouseup, m); }
    void mouseMoveEvent(QMouseEvent* m) override { mouse(Ev::mousemove, m); }
    void mouseDoubleClickEvent(QMouseEvent* m) override { mouse(Ev::mousedbl, m); }
    // A window with its own bars scrolls by the wheel through their line steps.
    void wheelEvent(QWheelEvent* we) override {
        if (scroll_frame_wheel(this, we))
            we->accept();
        else
            we->ignore();
    }
    // Sends key_down, then char_ as well when the key yields a character of code 32 or more. The A
    // key gives key_down and char_ 97 for a small a; Enter, whose text is code 13, gives key_down
    // alone. The answer to the last event sent decides whether Qt's own handling follows, which
    // passes the key on to the parent widget.
    void keyPressEvent(QKeyEvent* k) override {
        Event e = Event::of(Ev::key_down);
        e.data = key_of(k->key());
        e.mods = mods_of(k->modifiers());
        Answer a = call_handler(win_, e);
        if (!k->text().isEmpty() && k->text().at(0).unicode() >= 32) {
            Event c = Event::of(Ev::char_);
            c.data = k->text().at(0).unicode();
            c.mods = e.mods;
            a = call_handler(win_, c);
        }
        if (!a.handled) QWidget::keyPressEvent(k);
    }
    void focusInEvent(QFocusEvent*) override { call_handler(win_, Event::of(Ev::getfocus)); }
    void focusOutEvent(QFocusEvent*) override { call_handler(win_, Event::of(Ev::losefocus)); }

private:
    void mouse(Ev k, QMouseEvent* m) {
        Event e = Event::of(k);
        e.x = static_cast<int>(m->position().x());
        e.y = static_cast<int>(m->position().y());
        // A press, release or double click names the one button that caused it. A move has no such
        // button, so it carries the set of those held: left and right together give 1 | 2 = 3.
        e.button = k == Ev::mousemove ? 0 : button_of(m->button());
        if (k == Ev::mousemove) {
            if (m->buttons() & Qt::LeftButton) e.button |= btn_left;
            if (m->buttons() & Qt::RightButton) e.button |= btn_right;
            if (m->buttons() & Qt::MiddleButton) e.button |= btn_middle;
        }
        e.mods = mods_of(m->modifiers());
        call_handler(win_, e);
    }
    Win win_;
    // No widget has this size, so the first resize event is reported whatever size it brings.
    QSize sized_{-1, -1};
};

// Lets TopWidget::changeEvent tell the program's own state changes from the user's; without it a
// minimise by the program would reach the handler as a system command.
bool state_by_program = false;  // set_show_state is changing a window's state

class TopWidget : public QMainWindow {
public:
    explicit TopWidget(Win w) : win_(w) {}

protected:
    void closeEvent(QCloseEvent* c) override {
        // Qt must not close the window by itself: the handler may refuse, and if it does not,
        // destroy hides and deletes the widget along with the record.
        c->ignore();
        request_close(win_);  // a declined close request destroys the window
    }
    // The user's minimise reaches the handler as the system command; a
    // handled one leaves the window as the handler made it.
    void changeEvent(QEvent* e) override {
        QMainWindow::changeEvent(e);
        if (e->type() != QEvent::WindowStateChange || state_by_program) return;
        auto* sc = static_cast<QWindowStateChangeEvent*>(e);
        // Only the step into the minimised state counts. Undoing it below raises another state
        // change, which ends here because the flag is then clear.
        if (!(windowState() & Qt::WindowMinimized) || (sc->oldState() & Qt::WindowMinimized)) return;
        WinObj* o = plat::find(win_);
        if (!o || !o->native) return;
        if (call_handler(win_, Event::native(nm_syscommand, sc_minimize, 0)).handled)
            setWindowState(windowState() & ~Qt::WindowMinimized);
    }

private:
    Win win_;
};

// A dialog's frame widget. It is a window of its own even with a Qt parent, and has no backing
// image; what it shows comes from its child widgets.
class DialogWidget : public QWidget {
public:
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

// A top-level window's outer rectangle and what lies inside its frame and
// caption (the menu bar included), by the fixed metrics.
Rect inside_frame(Rect outer) {
    // An outer rectangle (100, 100, 500, 400) with frame 4 and caption 18 gives (104, 122, 496,
    // 396), so 400x300 outside leaves 392x274 inside.
    int fx = metric(Metric::frame_x), fy = metric(Metric::frame_y), cy = metric(Metric::caption_y);
    return Rect{outer.l + fx, outer.t + fy + cy, outer.r - fx, outer.b - fy};
}
// The exact inverse of inside_frame, so a rectangle given to move comes back unchanged from
// outer_rect as long as the inside is at least one pixel each way and Qt keeps the geometry.
Rect around_frame(Rect in) {
    int fx = metric(Metric::frame_x), fy = metric(Metric::frame_y), cy = metric(Metric::caption_y);
    return Rect{in.l - fx, in.t - fy - cy, in.r + fx, in.b + fy};
}

// The last step of the create functions. The window is shown after its create event, so what the
// handler sets up is in place at the first display.
void finish_create(Win w, unsigned style) {
    WinObj* o = find(w);
    if (!o) return;
    if (o->widget) {
        o->widget->setEnabled(!(style & st_disabled));
        // Set before the show below, since changing a window flag hides a widget that is already
        // visible.
        if (style & st_topmost) o->widget->setWindowFlag(Qt::WindowStaysOnTopHint, true);
    }
    call_handler(w, Event::of(Ev::create));
    // The create handler may have destroyed the window, which would leave the earlier pointer
    // dangling.
    o = find(w);
    if (o && o->widget && !(style & st_invisible)) {
        o->widget->show();
    }
}

}  // namespace

// ---------------------------------------------------------------- registry

WinObj* find(Win w) {
    // A window marked as destroying is reported as absent although its record still exists, which
    // stops events and repeated destruction while its children go. The pointer holds until the
    // record is erased; other windows coming and going do not move it.
    auto& r = reg();
    auto it = r.wins.find(w);
    if (it == r.wins.end() || it->second.destroying) return nullptr;
    return &it->second;
}

// Makes the record and enters it with its parent: dialogs and top-level windows as owned, the rest
// as kids, both in creation order. If the parent is not found, the record is made but stands in no
// list.
Win new_obj(WinObj::Type type, Win parent, int id, const std::string& cls, Handler h) {
    auto& r = reg();
    Win w = r.next++;
    WinObj o;
    o.id = w;
    o.type = type;
    o.parent = parent;
    o.ctl_id = id;
    o.cls = cls;
    o.handler = std::move(h);
    r.wins.emplace(w, std::move(o));
    if (WinObj* p = find(parent)) {
        if (type == WinObj::Type::modeless || type == WinObj::Type::top)
            p->owned.push_back(w);
        else
            p->kids.push_back(w);
    }
    return w;
}

void tag(QWidget* q, Win w) { q->setProperty(win_prop, QVariant::fromValue<quint32>(w)); }

// Climbs from any inner widget to the nearest tagged one, so a part of a composite control
// resolves to the control's window.
Win win_of(const QObject* q) {
    while (q) {
        QVariant v = q->property(win_prop);
        if (v.isValid()) return v.value<quint32>();
        q = q->parent();
    }
    return no_win;
}

// The widget that children are placed in and drawing goes to: the inner one for top-level windows
// and those with scroll bars, otherwise the window's only widget. Null when there is neither, as
// for the desktop.
QWidget* client_widget(Win parent) {
    WinObj* p = find(parent);
    if (!p) return nullptr;
    return p->client ? p->client.data() : p->widget.data();
}

void apply_geometry(WinObj& o, Rect r) {
    // Kept as asked, even where the widget ends up different: negative sizes are raised to 0
    // below, and these combo boxes take their own preferred height. A request 80 high on a combo
    // that prefers 24 leaves 80 here and 24 on the widget.
    o.logical = r;
    if (!o.widget) return;
    int w = std::max(0, r.width());
    int h = std::max(0, r.height());
    if (o.type == WinObj::Type::control && (o.ctl == Ctl::combo_list || o.ctl == Ctl::combo_edit)) h = o.widget->sizeHint().height();
    // A static text of a fixed size asks its parent for no new layout at each
    // new text (a status field's, once a file): each request woke the loop.
    if (qobject_cast<QLabel*>(o.widget)) o.widget->setFixedSize(w, h);
    o.widget->setGeometry(r.l, r.t, w, h);
}

// Climbs the parents to the nearest dialog or top-level window, w itself included. It ends with
// no_win at the desktop's missing parent or at a window being destroyed.
Win top_of(Win w) {
    while (WinObj* o = find(w)) {
        if (o->type == WinObj::Type::top || o->type == WinObj::Type::modeless) return w;
        w = o->parent;
    }
    return no_win;
}

// ---------------------------------------------------------------- the handler trap

void set_error_handler(ErrorHandler h) { reg().err = std::move(h); }

Answer dispatch_to(Win w, const Event& e) { return call_handler(w, e); }

// An exception becomes a report to the error handler and a declined answer. The caller then does
// its default, so a close request whose handler throws still destroys the window. The handler
// comes by reference and must outlive the call, which is why call_handler passes a copy.
Answer call_trapped(Win w, const Handler& h, const Event& e) {
    try {
        return h(w, e);
    } catch (const RunError& ex) {
        if (reg().err) reg().err(w, ex.code);
    } catch (...) {
        if (reg().err) reg().err(w, err_unknown);
    }
    return Answer::declined();
}

// ---------------------------------------------------------------- classes, create and destroy

void register_class(const std::string& name, Handler h) { reg().classes[name] = std::move(h); }
bool class_registered(const std::string& name) { return reg().classes.count(name) > 0; }

// Made on first use: a record without a widget or handler, which serves as the root owner of
// top-level windows and of dialogs without a parent.
Win desktop() {
    auto& r = reg();
    if (!r.desktop) r.desktop = new_obj(WinObj::Type::desktop, no_win, 0, "", nullptr);
    return r.desktop;
}

Win main_window() {
    for (Win w : reg().tops)
        if (find(w)) return w;
    return no_win;
}

Win create_top(const std::string& title, Rect outer, unsigned style, const Menu& menu,
               const std::vector<Accel>& accels, Handler h) {
    app_init();
    Win w = new_obj(WinObj::Type::top, desktop(), 0, "", std::move(h));
    WinObj* o = find(w);
    auto* top = new TopWidget(w);
    // The outer and the central widget carry the same handle, so a lookup from the menu bar and
    // one from the client area find the same window.
    tag(top, w);
    top->setWindowTitle(QString::fromStdString(title));
    auto* central = new DrawnWidget(w, top);
    tag(central, w);
    top->setCentralWidget(central);
    o->widget = top;
    o->client = central;
    o->bar = top->menuBar();
    o->text = title;
    o->logical = outer;
    // An empty rectangle leaves the initial size and place to Qt.
    if (outer.width() > 0 && outer.height() > 0) top->setGeometry(outer.l, outer.t, outer.width(), outer.height());
    o->menu = menu;
    o->accels = accels;
    rebuild_bar(w, *o, false);
    // Listed before the create event, so main_window already finds this window from inside its own
    // create handler.
    reg().tops.push_back(w);
    HoldDeliveries hold;
    finish_create(w, style);
    return w;
}

Win create_modeless(Win parent, const std::string& title, Rect r, unsigned style, Handler h) {
    app_init();
    if (!parent) parent = desktop();
    Win w = new_obj(WinObj::Type::modeless, parent, 0, "", std::move(h));
    WinObj* o = find(w);
    QWidget* pw = nullptr;
    // The desktop has no widget, so a dialog it owns gets no Qt parent; any other owner becomes
    // the Qt parent and the dialog stays above it.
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
        tag(frame, w);
        scroll_frame_set_client(frame, d, w);
        // From here the frame is what gets moved and shown, while drawing and children go to the
        // client inside it.
        o->widget = frame;
        o->client = d;
    }
    o->text = text;
    apply_geometry(*o, r);
    finish_create(w, style);
    return w;
}

Win create_class(Win parent, const std::string& cls, int id, Rect r, const std::string& text, unsigned style) {
    auto it = reg().classes.find(cls);
    if (it == reg().classes.end()) throw RunError(err_unknown, "window class not registered: " + cls);
    // Created hidden whatever the style says, because the class name is entered only after
    // create_child returns; the window is then shown with its record complete. During the create
    // event class_of still gives an empty string.
    Win w = create_child(parent, id, r, text, style | st_invisible, it->second);
    if (WinObj* o = find(w)) {
        o->cls = cls;
        if (o->widget && !(style & st_invisible)) o->widget->show();
    }
    return w;
}

// The handler is told while the window can still be used. Then the window is hidden from find, its
// kids and owned windows are destroyed depth first, and its record goes before the widget is
// released. A second call for the same window, even from one of these handlers, finds nothing to
// do once the mark is set.
void destroy(Win w) {
    WinObj* o = find(w);
    if (!o) return;
    call_handler(w, Event::of(Ev::destroy));
    o = find(w);
    if (!o) return;
    o->destroying = true;
    // Copied, because each destroyed child takes itself out of its parent's lists while the loop
    // is still walking them.
    std::vector<Win> kids = o->kids;
    kids.insert(kids.end(), o->owned.begin(), o->owned.end());
    for (Win k : kids) destroy(k);
    timers_drop(w);
    auto& r = reg();
    // Looked up directly, since find no longer shows this window, and only after the children,
    // whose handlers may have created windows and so invalidated an earlier iterator.
    auto self = r.wins.find(w);
    QPointer<QWidget> widget = self->second.widget;
    Win parent = self->second.parent;
    r.wins.erase(self);
    // A direct lookup again: the parent may itself be in the middle of destruction and must still
    // drop this handle.
    if (auto pit = r.wins.find(parent); pit != r.wins.end()) {
        for (auto* list : {&pit->second.kids, &pit->second.owned})
            list->erase(std::remove(list->begin(), list->end(), w), list->end());
    }
    if (widget) {
        // Read before hide, after which isVisible would be false.
        const bool was_shown = widget->isWindow() && widget->isVisible();
        // Events may still reach the widget before it is deleted; without the property win_of no
        // longer gives them the dead handle.
        widget->setProperty(win_prop, QVariant());
        widget->hide();
        // Deletion waits for the event loop because destroy can be running inside one of this
        // widget's own event functions, such as closeEvent.
        widget->deleteLater();
        if (was_shown) pointer_move_soon();
    }
    loop_window_gone(w);
}

bool alive(Win w) { return find(w) != nullptr; }

void request_close(Win w) {
    if (!find(w)) return;
    Answer a = call_handler(w, Event::of(Ev::closerequest));
    // The handler may have destroyed the window itself and then declined, so it is looked up once
    // more.
    if (!a.handled && find(w)) destroy(w);
}

// Searches direct children only, not owned dialogs or deeper levels; among equal ids the one
// created first wins.
Win child_by_id(Win parent, int id) {
    WinObj* p = find(parent);
    if (!p) return no_win;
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
    return p ? p->kids : std::vector<Win>{};
}

// ---------------------------------------------------------------- geometry

void move(Win w, Rect r) {
    WinObj* o = find(w);
    if (!o) return;
    if (o->type == WinObj::Type::top) {
        o->logical = r;
        if (!o->widget) return;
        // Placed by what lies inside the frame, so the rectangle does not
        // depend on when, or whether, the window manager reports its frame.
        Rect in = inside_frame(r);
        // For the outer rectangle (0, 0, 400, 300) the widget goes to (4, 22) with 392x274. A
        // rectangle smaller than its frame still leaves one pixel each way.
        o->widget->setGeometry(in.l, in.t, std::max(1, in.width()), std::max(1, in.height()));
        return;
    }
    apply_geometry(*o, r);
}

// Combo boxes are read from the widget because apply_geometry replaces their height; other
// children give back the rectangle last asked for.
Rect rect_of(Win w) {
    WinObj* o = find(w);
    if (!o) return {};
    if (o->widget && o->type == WinObj::Type::control && (o->ctl == Ctl::combo_list || o->ctl == Ctl::combo_edit)) {
        QRect g = o->widget->geometry();
        return Rect{g.x(), g.y(), g.x() + g.width(), g.y() + g.height()};
    }
    if (o->type == WinObj::Type::top) return outer_rect(w);
    return o->logical;
}

Rect client_rect(Win w) {
    WinObj* o = find(w);
    if (!o) return {};
    QWidget* c = o->client ? o->client.data() : o->widget.data();
    if (!c) return Rect{0, 0, o->logical.width(), o->logical.height()};
    return Rect{0, 0, c->width(), c->height()};
}

Rect outer_rect(Win w) {
    WinObj* o = find(w);
    if (!o || !o->widget) return {};
    QWidget* t = o->widget;
    // The rectangle the window has when it is neither minimised nor maximised.
    QRect g = (t->isMinimized() || t->isMaximized()) ? t->normalGeometry() : t->geometry();
    return around_frame(Rect{g.x(), g.y(), g.x() + g.width(), g.y() + g.height()});
}

Rect rect_now(Win w) {
    WinObj* o = find(w);
    if (!o || !o->widget) return {};
    QWidget* t = o->widget;
    // A window both maximised and minimised is not on the screen, so it falls through to its
    // normal rectangle.
    if (o->type == WinObj::Type::top && t->isMaximized() && !t->isMinimized()) {
        // Maximised is the whole work area, also before the window manager
        // has said so.
        QScreen* scr = t->screen() ? t->screen() : QGuiApplication::primaryScreen();
        if (scr) {
            QRect a = scr->availableGeometry();
            return Rect{a.x(), a.y(), a.x() + a.width(), a.y() + a.height()};
        }
    }
    if (o->type == WinObj::Type::top) return outer_rect(w);
    return rect_of(w);
}

void set_client_screen_rect(Win top, Rect client) {
    // The inverse of what the program computes from the metrics: the outer
    // rectangle is the client area with frame, caption and menu bar around it.
    int fx = metric(Metric::frame_x), fy = metric(Metric::frame_y);
    int cy = metric(Metric::caption_y), my = metric(Metric::menu_y);
    // The client (104, 141, 496, 396) becomes the outer (100, 100, 500, 400): 4 + 18 + 19 = 41
    // above, 4 on the other sides. move then takes frame and caption off again, which leaves the
    // 19 rows for the menu bar inside the widget.
    move(top, Rect{client.l - fx, client.t - fy - cy - my, client.r + fx, client.b + fy});
}

void show(Win w, bool on) {
    if (WinObj* o = find(w); o && o->widget) o->widget->setVisible(on);
}
bool visible(Win w) {
    WinObj* o = find(w);
    return o && o->widget && o->widget->isVisible();
}
void enable(Win w, bool on) {
    if (WinObj* o = find(w); o && o->widget) o->widget->setEnabled(on);
    state_notify(w, on ? state_enabled : state_disabled);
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
    // The search is recursive, so grandchildren are marked too. The marks only make the next paint
    // a full one; the update calls below queue that paint and return at once.
    for (QWidget* k : c->findChildren<QWidget*>())
        if (auto* d = dynamic_cast<DrawnWidget*>(k)) d->needs_update = true;
    if (o->client) o->client->update();
    o->widget->update();
}

void set_text(Win w, const std::string& t) {
    WinObj* o = find(w);
    if (!o) return;
    o->text = t;
    QWidget* q = o->widget;
    if (!q) return;
    QString s = QString::fromStdString(t);
    if (o->type == WinObj::Type::top || o->type == WinObj::Type::modeless) {
        q->setWindowTitle(s);
    } else if (auto* e = qobject_cast<QLineEdit*>(q)) {
        e->setText(s);
    } else if (auto* c = qobject_cast<QComboBox*>(q); c && c->isEditable()) {
        c->setEditText(s);
    } else if (auto* b = qobject_cast<QAbstractButton*>(q)) {
        b->setText(s);
    } else if (auto* l = qobject_cast<QLabel*>(q)) {
        l->setText(s);
    } else if (auto* g = qobject_cast<QGroupBox*>(q)) {
        g->setTitle(s);
    } else {
        if (auto* d = dynamic_cast<DrawnWidget*>(q)) d->needs_update = true;
        q->update();
    }
    state_notify(w, state_text, t);
}

// Edits and editable combo boxes are read from the widget, because the user may have typed since
// set_text; the others give the stored text.
std::string text(Win w) {
    WinObj* o = find(w);
    if (!o) return {};
    if (auto* e = qobject_cast<QLineEdit*>(o->widget.data())) return e->text().toStdString();
    if (auto* c = qobject_cast<QComboBox*>(o->widget.data()); c && c->isEditable()) return c->currentText().toStdString();
    return o->text;
}

// A checkable button keeps only on or off: after setting 5, value gives 1. Other windows give back
// the number itself.
void set_value(Win w, std::intptr_t v) {
    WinObj* o = find(w);
    if (!o) return;
    o->value = v;
    if (auto* b = qobject_cast<QAbstractButton*>(o->widget.data()); b && b->isCheckable()) b->setChecked(v != 0);
}
std::intptr_t value(Win w) {
    WinObj* o = find(w);
    if (!o) return 0;
    if (auto* b = qobject_cast<QAbstractButton*>(o->widget.data()); b && b->isCheckable()) return b->isChecked() ? 1 : 0;
    return o->value;
}

void set_icon(Win top, const Picture& small, const Picture& large) {
    WinObj* o = find(top);
    if (!o || !o->widget) return;
    QIcon icon;
    // Null pictures are skipped; with both null the window gets an empty icon.
    for (const Picture* p : {&small, &large})
        if (!p->null()) icon.addPixmap(QPixmap::fromImage(picture_qimage(*p)));
    o->widget->setWindowIcon(icon);
}

void set_show_state(Win top, Show s) {
    WinObj* o = find(top);
    if (!o || !o->widget) return;
    // Set around the calls because Qt can deliver the state change from inside them.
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
    // Asked first, since a window minimised from the maximised state carries both flags.
    if (ws & Qt::WindowMinimized) return Show::minimized;
    if (ws & Qt::WindowMaximized) return Show::maximized;
    return Show::normal;
}

// ---------------------------------------------------------------- window order

void bring_to_top(Win top) {
    // widget_of gives the client area, so window() climbs to the outermost widget, the one with a
    // place among the windows.
    if (QWidget* q = widget_of(top)) q->window()->raise();
}

void raise_child(Win w) {
    if (QWidget* q = widget_of(w)) q->raise();
}

void foreground(Win top) {
    QWidget* q = widget_of(top);
    if (!q) return;
    q->window()->raise();
    q->window()->activateWindow();
}

// ---------------------------------------------------------------- metrics

int metric(Metric m) {
    // Qt's application object has to exist before its screens can be asked for; the two screen
    // sizes fall back to 800x600 when there is none.
    app_init();
    QScreen* scr = QGuiApplication::primaryScreen();
    // One table for every machine, so that what the program stores and
    // reads back does not depend on the window system's decorations.
    switch (m) {
        case Metric::frame_x: return 4;
        case Metric::frame_y: return 4;
        case Metric::caption_y: return 18;
        case Metric::menu_y: return 19;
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
        r.push_back(Rect{g.x(), g.y(), g.x() + g.width(), g.y() + g.height()});
    }
    return r;
}

// ---------------------------------------------------------------- internals for other platform files

QWidget* widget_of(Win w) { return client_widget(w); }

// Gives the image at the widget's current size, or null for a window that is not drawn by its
// handler. The pointer is to a member of the widget and is valid only as long as the widget.
QImage* backing_of(Win w) {
    if (auto* d = dynamic_cast<DrawnWidget*>(widget_of(w))) {
        d->ensure_backing();
        return &d->backing;
    }
    return nullptr;
}

void backing_changed(Win w) {
    if (auto* d = dynamic_cast<DrawnWidget*>(widget_of(w)); d && !d->painting) d->update();
}

bool native_delivery(Win w) {
    WinObj* o = find(w);
    return o && o->native;
}

// Shifts what already waits by (dx, dy) and then adds r unshifted, so r is in coordinates after
// the scroll. With dy = -10, a waiting strip at rows 40 to 50 moves to 30 to 40 along with its
// pixels, and the newly exposed strip is added where it now lies. The other order would shift that
// one too.
void invalidate_region(Win w, const QRegion& r, int dx, int dy) {
    auto* d = dynamic_cast<DrawnWidget*>(widget_of(w));
    if (!d) return;
    d->invalid.translate(dx, dy);
    d->invalid += r;
    d->update();
}

void set_handler(Win w, Handler h) {
    // A handler may replace itself while it runs, because call_handler works on a copy; the new
    // one gets the next event.
    if (WinObj* o = find(w)) o->handler = std::move(h);
}

}  // namespace plat
