// The pointer's position from the application's mouse events, mapping of
// points, the foreground window and cursors by resource id.
#include "platform/pointer.h"

#include <QApplication>
#include <QCursor>
#include <QMetaObject>
#include <QMouseEvent>
#include <QPointer>
#include <QWidget>

#include <optional>

#include "platform/pointer_internal.h"
#include "platform/cursors_internal.h"
#include "platform/window_internal.h"

namespace plat {

namespace {


struct PointerFacts {
    std::optional<QPoint> pos;  // none until the first mouse event or pointer_set
    ForegroundHook foreground;
    bool tracking = false;
    bool move_due = false;  // a move of the pointer where it stands is on its way
};
PointerFacts& pf() {
    static PointerFacts f;
    return f;
}

class Tracker : public QObject {
protected:
    bool eventFilter(QObject*, QEvent* e) override {
        switch (e->type()) {
            case QEvent::MouseMove:
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonRelease:
            case QEvent::MouseButtonDblClick:
                pf().pos = static_cast<QMouseEvent*>(e)->globalPosition().toPoint();
                break;
            default:
                break;
        }
        return false;
    }
};

QPoint screen_now() { return pf().pos ? *pf().pos : QCursor::pos(); }

// The window that the pointer talks to now: the one holding the capture,
// else the one under it that no modal window shuts out.
QWidget* pointer_target(QPoint at) {
    if (QWidget* c = capture_widget()) return c;
    QWidget* t = QApplication::widgetAt(at);
    if (!t || !t->isEnabled()) return nullptr;
    if (QWidget* modal = QApplication::activeModalWidget(); modal && modal != t->window() && !modal->isAncestorOf(t))
        return nullptr;
    return t;
}

void pointer_move_now() {
    pf().move_due = false;
    if (!pf().pos) return;  // the pointer has never been over a window of ours
    QPoint at = *pf().pos;
    QWidget* t = pointer_target(at);
    if (!t) return;
    QPointF local = t->mapFromGlobal(QPointF(at));
    QMouseEvent m(QEvent::MouseMove, local, QPointF(at), Qt::NoButton, QGuiApplication::mouseButtons(),
                  QGuiApplication::keyboardModifiers());
    QApplication::sendEvent(t, &m);
}

}  // namespace

void pointer_move_soon() {
    if (pf().move_due || !qApp) return;
    pf().move_due = true;
    QMetaObject::invokeMethod(qApp, &pointer_move_now, Qt::QueuedConnection);
}

void pointer_tracking_start() {
    if (pf().tracking || !qApp) return;
    pf().tracking = true;
    qApp->installEventFilter(new Tracker);
}

Point pointer_pos() {
    QPoint p = screen_now();
    return Point{p.x(), p.y()};
}

void pointer_override(Point screen) { pf().pos = QPoint(screen.x, screen.y); }

Point pointer_in(Win w) { return screen_to_client(w, pointer_pos()); }

Point client_to_screen(Win w, Point p) {
    QWidget* q = widget_of(w);
    if (!q) return p;
    QPoint g = q->mapToGlobal(QPoint(p.x, p.y));
    return Point{g.x(), g.y()};
}

Point screen_to_client(Win w, Point p) {
    QWidget* q = widget_of(w);
    if (!q) return p;
    QPoint l = q->mapFromGlobal(QPoint(p.x, p.y));
    return Point{l.x(), l.y()};
}

Win foreground_window() {
    if (pf().foreground) return pf().foreground();
    QWidget* a = QApplication::activeWindow();
    return a ? win_of(a) : no_win;
}

void foreground_override(ForegroundHook h) { pf().foreground = std::move(h); }

void set_cursor_resource(Win w, int id) {
    QWidget* q = widget_of(w);
    if (!q) return;
    if (drawn_cursor_set(q, id)) return;
    switch (id) {
        case cur_drag: q->setCursor(Qt::DragMoveCursor); break;
        case cur_wait: q->setCursor(Qt::WaitCursor); break;
        default: q->setCursor(Qt::ArrowCursor); break;
    }
}

int cursor_resource(Win w) {
    QWidget* q = widget_of(w);
    if (!q) return cur_arrow;
    if (int drawn = drawn_cursor_of(q)) return drawn;
    Qt::CursorShape s = q->cursor().shape();
    if (s == Qt::DragMoveCursor) return cur_drag;
    if (s == Qt::WaitCursor) return cur_wait;
    return cur_arrow;
}

}  // namespace plat
