// Scroll bars, owner-drawn list rows and menu items, sub-class handlers,
// popup menus, cursors, capture and focus, over Qt Widgets.
#include "platform/gui_more.h"

#include <QAbstractItemDelegate>
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QListWidget>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QProxyStyle>
#include <QScrollBar>
#include <QStyleOptionMenuItem>
#include <QTimer>

#include "platform/draw_internal.h"
#include "platform/gui_internal.h"
#include "platform/paint_internal.h"

namespace plat {

namespace {

// Translates between window handles and Qt widgets in both directions: Qt's mouse events, paint
// requests and menu signals become Event values for the program's handlers, and the program's
// calls become operations on the widget that widget_of finds. Values that Qt has no place for,
// such as the full scroll range, a menu's top-level window and the owner-draw mark, are kept as
// dynamic properties on the Qt objects. Menus must pass through menu_attach before their items can
// be owner-drawn or report hovering. The captured widget and the held buttons are shared by the
// whole process and link the capture functions with mouse_user.
QScrollBar* as_bar(Win w) { return qobject_cast<QScrollBar*>(widget_of(w)); }

// Where mouse events of a window land: the viewport of a scrolled control.
QWidget* mouse_target(QWidget* q) {
    // Qt delivers the mouse events of a scroll area to its viewport, so a filter or grab on the
    // outer widget would miss them.
    if (auto* a = qobject_cast<QAbstractScrollArea*>(q)) return a->viewport();
    return q;
}

const char* const prop_min = "bl_scroll_min";
const char* const prop_max = "bl_scroll_max";
const char* const prop_page = "bl_scroll_page";
const char* const prop_owner = "bl_owner";
const char* const prop_top = "bl_menu_top";

// An unset property reads as an invalid QVariant, which keeps "never set" apart from a stored 0.
int iprop(const QObject* o, const char* name, int dflt) {
    QVariant v = o->property(name);
    return v.isValid() ? v.toInt() : dflt;
}

// A page of P over the range min..max leaves max - P + 1 as the last position.
void apply_range(QScrollBar* b) {
    // The limits come from the properties because the bar's own maximum already has the page taken
    // off. Reading that back after a range was given would shrink it again on each call.
    int mn = iprop(b, prop_min, b->minimum());
    int mx = iprop(b, prop_max, b->maximum());
    int page = iprop(b, prop_page, 0);
    // With range 0..99 and page 10 the last position is 99 - 10 + 1 = 90, where the page shows
    // 90..99. Page 0 leaves the maximum as given.
    int last = page > 0 ? mx - page + 1 : mx;
    // A page larger than the range would put the end before the start: 0..5 with page 10 gives -4.
    // The clamp then leaves the single position 0.
    b->setRange(mn, std::max(mn, last));
    b->setPageStep(std::max(1, page));
}

}  // namespace

// Stores the limits as given and derives the bar's real range from them. Once both range and page
// are set, that range is the same whichever was set first.
void scroll_set_range(Win bar, int min, int max) {
    if (auto* b = as_bar(bar)) {
        b->setProperty(prop_min, min);
        b->setProperty(prop_max, max);
        apply_range(b);
    }
}
void scroll_set_page(Win bar, int page) {
    if (auto* b = as_bar(bar)) {
        // A negative page is stored as 0, which apply_range takes as no page.
        b->setProperty(prop_page, std::max(0, page));
        apply_range(b);
    }
}
void scroll_set_pos(Win bar, int pos) {
    // Qt clamps the value to the reduced range, so with range 0..99 and page 10 a request for 95
    // ends at 90.
    if (auto* b = as_bar(bar)) b->setValue(pos);
}
int scroll_pos(Win bar) {
    auto* b = as_bar(bar);
    return b ? b->value() : 0;
}
int scroll_min(Win bar) {
    auto* b = as_bar(bar);
    return b ? iprop(b, prop_min, b->minimum()) : 0;
}
// Returns the maximum the program gave, 99 in the example of apply_range, and not the bar's last
// position of 90.
int scroll_max(Win bar) {
    auto* b = as_bar(bar);
    return b ? iprop(b, prop_max, b->maximum()) : 0;
}
int scroll_page(Win bar) {
    auto* b = as_bar(bar);
    return b ? iprop(b, prop_page, 0) : 0;
}

void scroll_client(Win w, int dx, int dy) {
    QWidget* q = widget_of(w);
    if (!q) return;
    QWidget* t = mouse_target(q);
    // Scrolling a viewport moves its pixels and repaints the uncovered part. Other windows go
    // through scroll_backing, and when that returns false the whole widget is repainted.
    if (t != q)
        t->scroll(dx, dy);
    else if (!scroll_backing(w, dx, dy))
        q->update();
}

// Uses the slider's own actions instead of setting the value, so whatever listens to them reacts
// as it would to a click on the bar. track_pos counts only for thumb_track.
void scroll_user(Win bar, Note n, int track_pos) {
    auto* b = as_bar(bar);
    if (!b) return;
    switch (n) {
        case Note::line_up: b->triggerAction(QAbstractSlider::SliderSingleStepSub); break;
        case Note::line_down: b->triggerAction(QAbstractSlider::SliderSingleStepAdd); break;
        case Note::page_up: b->triggerAction(QAbstractSlider::SliderPageStepSub); break;
        case Note::page_down: b->triggerAction(QAbstractSlider::SliderPageStepAdd); break;
        case Note::thumb_track: b->setSliderPosition(track_pos); break;
        default: break;
    }
}

// ---------------------------------------------------------------- sub-class handlers

namespace {

// Turns four kinds of mouse event into Event values and offers them to the handler before the
// control sees them. The filter is a child of the widget it watches and is deleted with it.
class SubclassFilter : public QObject {
public:
    SubclassFilter(Win w, Handler h, QObject* parent) : QObject(parent), win_(w), h_(std::move(h)) {}

protected:
    bool eventFilter(QObject*, QEvent* qe) override {
        Ev kind;
        switch (qe->type()) {
            case QEvent::MouseButtonPress: kind = Ev::mousedown; break;
            case QEvent::MouseButtonRelease: kind = Ev::mouseup; break;
            case QEvent::MouseButtonDblClick: kind = Ev::mousedbl; break;
            case QEvent::MouseMove: kind = Ev::mousemove; break;
            default: return false;
        }
        // The cast relies on the switch above, which lets only mouse events through.
        auto* m = static_cast<QMouseEvent*>(qe);
        Event e = Event::of(kind);
        e.x = static_cast<int>(m->position().x());
        e.y = static_cast<int>(m->position().y());
        // A move is not caused by a button, so it reports those held down, possibly left and right
        // together. The other kinds report the one button that changed.
        if (kind == Ev::mousemove) {
            if (m->buttons() & Qt::LeftButton) e.button |= btn_left;
            if (m->buttons() & Qt::RightButton) e.button |= btn_right;
        } else {
            e.button = m->button() == Qt::LeftButton    ? btn_left
                       : m->button() == Qt::RightButton ? btn_right
                       : m->button() == Qt::MiddleButton ? btn_middle
                                                         : 0;
        }
        Handler h = h_;  // the control may go away during the call
        // Returning true stops Qt from passing the event on to the control. After the call only
        // the returned Answer is read, no member, since the filter may be gone with its control.
        return call_trapped(win_, h, e).handled;
    }

private:
    Win win_;
    Handler h_;
};

}  // namespace

void subclass(Win control, Handler h) {
    QWidget* q = widget_of(control);
    if (!q) return;
    QWidget* t = mouse_target(q);
    // Qt runs the filter installed last first, so a later handler on the same control comes before
    // earlier ones and can keep events from them.
    t->installEventFilter(new SubclassFilter(control, std::move(h), t));
}

// ---------------------------------------------------------------- owner-drawn list rows

namespace {

// Hands measuring and painting of list rows to the handler of the list's parent. The view owns the
// delegate.
class OwnerRows : public QAbstractItemDelegate {
public:
    OwnerRows(Win list, QAbstractItemView* view) : QAbstractItemDelegate(view), list_(list), view_(view) {}

    void paint(QPainter* p, const QStyleOptionViewItem& opt, const QModelIndex& idx) const override {
        // sizeHint reports a width of 1, so the full width is taken from the viewport; the item's
        // rectangle serves only when the view is gone.
        int width = view_ ? view_->viewport()->width() : opt.rect.width();
        Event e = Event::of(Ev::ownerdraw);
        e.id = idx.row();
        e.ctl = list_;
        e.wparam = odt_listbox;
        e.lparam = oda_drawentire;
        if (opt.state & QStyle::State_Selected) e.item_state |= ods_selected;
        if (opt.state & QStyle::State_HasFocus) e.item_state |= ods_focus;
        // A row spans the whole client width of the list.
        e.rect = Rect{0, opt.rect.top(), width, opt.rect.top() + opt.rect.height()};
        e.text = idx.data().toString().toStdString();
        // The save and restore pair undoes the clip and whatever the handler changed on the
        // painter, so neither reaches the next row.
        p->save();
        p->setClipRect(QRect(0, opt.rect.top(), width, opt.rect.height()), Qt::IntersectClip);
        {
            // The loan is tied to the list because the handler draws through a Dc on that window.
            // Its block ends before the painter is restored.
            PainterLoan loan(list_, p);
            dispatch_to(parent_of(list_), e);
        }
        p->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem& opt, const QModelIndex& idx) const override {
        // Rows have one fixed height, measured once; they are as narrow as can
        // be, so that the list never scrolls sideways by itself.
        if (height_ < 0) {
            Event e = Event::of(Ev::ownermeasureitem);
            e.id = idx.row();
            e.ctl = list_;
            e.wparam = odt_listbox;
            Answer a = dispatch_to(parent_of(list_), e);
            // The height is in the upper 16 bits: an answer of (20 << 16) | 100 gives 20, and the
            // width of 100 is ignored. An unhandled request falls back to the height of the font.
            height_ = a.handled ? static_cast<int>((a.value >> 16) & 0xFFFF) : opt.fontMetrics.height();
            // A height of 0 becomes 1, so that a row still takes up space.
            if (height_ <= 0) height_ = 1;
        }
        return QSize(1, height_);
    }

private:
    Win list_;
    QPointer<QAbstractItemView> view_;
    // Negative means not yet measured. It is mutable because sizeHint is const, and the value then
    // lasts as long as the delegate; attaching again creates a new one that measures afresh.
    mutable int height_ = -1;
};

}  // namespace

void list_owner_draw_attach(Win list) {
    auto* l = qobject_cast<QListWidget*>(widget_of(list));
    if (!l) return;
    l->setItemDelegate(new OwnerRows(list, l));
    // Matches the single cached height and lets the view skip asking for the size of every row.
    l->setUniformItemSizes(true);
    l->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

// ---------------------------------------------------------------- owner-drawn menu items, menu notifications

namespace {

bool is_owner(const QAction* a) { return a && a->property(prop_owner).toBool(); }

Win menu_top(const QWidget* m) {
    QVariant v = m->property(prop_top);
    return v.isValid() ? v.value<quint32>() : no_win;
}

// A disabled item gets both the grayed and the disabled bit, so one that is also selected gives 1
// | 2 | 4 = 7.
int owner_state(const QStyleOption* opt) {
    int s = 0;
    if (opt->state & QStyle::State_Selected) s |= ods_selected;
    if (!(opt->state & QStyle::State_Enabled)) s |= ods_grayed | ods_disabled;
    if (auto* mo = qstyleoption_cast<const QStyleOptionMenuItem*>(opt); mo && mo->checked) s |= ods_checked;
    return s;
}

// Takes over only items marked by menu_mark_owner in menus tagged by menu_attach. Everything else,
// and any item whose handler declines, is drawn and measured by the ordinary style.
class OwnerMenuStyle : public QProxyStyle {
public:
    void drawControl(ControlElement el, const QStyleOption* opt, QPainter* p, const QWidget* w) const override {
        if (el == CE_MenuItem) {
            if (auto* m = qobject_cast<const QMenu*>(w)) {
                // The style option does not name its action, so the action is looked up by the
                // centre of the item's rectangle.
                QAction* a = m->actionAt(opt->rect.center());
                Win top = menu_top(m);
                if (is_owner(a) && top) {
                    Event e = Event::of(Ev::ownerdraw);
                    e.id = a->data().toInt();
                    e.wparam = odt_menu;
                    e.lparam = oda_drawentire;
                    e.item_state = owner_state(opt);
                    // The right and bottom edges are computed because QRect::right() and bottom()
                    // lie one pixel inside them.
                    e.rect = Rect{opt->rect.left(), opt->rect.top(), opt->rect.left() + opt->rect.width(),
                                  opt->rect.top() + opt->rect.height()};
                    PainterLoan loan(top, p);
                    if (dispatch_to(top, e).handled) return;
                }
            }
        }
        QProxyStyle::drawControl(el, opt, p, w);
    }

    QSize sizeFromContents(ContentsType ct, const QStyleOption* opt, const QSize& sz, const QWidget* w) const override {
        if (ct == CT_MenuItem) {
            auto* m = qobject_cast<const QMenu*>(w);
            auto* mo = qstyleoption_cast<const QStyleOptionMenuItem*>(opt);
            Win top = m ? menu_top(m) : no_win;
            if (m && mo && top) {
                // Items of one caption measure alike, so the first one stands for all.
                for (QAction* a : m->actions()) {
                    // While sizes are being worked out the action is matched by caption, the link
                    // the option offers.
                    if (!is_owner(a) || a->text() != mo->text) continue;
                    Event e = Event::of(Ev::ownermeasureitem);
                    e.id = a->data().toInt();
                    e.wparam = odt_menu;
                    Answer ans = dispatch_to(top, e);
                    if (ans.handled)
                        return QSize(static_cast<int>(ans.value & 0xFFFF), static_cast<int>((ans.value >> 16) & 0xFFFF));
                    // If the handler declines the first match, others with the same caption are
                    // not asked and the ordinary size is used.
                    break;
                }
            }
        }
        return QProxyStyle::sizeFromContents(ct, opt, sz, w);
    }
};

// setStyle does not take ownership, so one instance serves all attached menus. The QPointer
// notices if it was deleted, and a new one is then made.
QStyle* owner_menu_style() {
    static QPointer<OwnerMenuStyle> style;
    if (!style) style = new OwnerMenuStyle;
    return style;
}

void menu_hovered(Win top, QAction* a) {
    if (!a || !native_delivery(top)) return;
    std::uintptr_t flags = 0;
    if (a->menu()) flags |= 0x10;
    if (is_owner(a)) flags |= 0x100;
    if (a->isChecked()) flags |= 0x8;
    if (!a->isEnabled()) flags |= 0x3;
    // The id is cut to 16 bits so that it cannot spill into the flags above it. A checked owner
    // item with id 5 has flags 0x108 and gives 0x01080005.
    std::uintptr_t id = static_cast<std::uintptr_t>(a->data().toInt()) & 0xFFFF;
    dispatch_to(top, Event::native(nm_menuselect, id | (flags << 16), 0));
}

// The menu loop has ended once no menu is open any more.
void menu_loop_check(Win top) {
    // aboutToHide arrives while the menu is still showing, so the check waits for the next turn of
    // the event loop. If another popup is open by then, as when only a submenu closed, nothing is
    // sent.
    QTimer::singleShot(0, qApp, [top] {
        if (QApplication::activePopupWidget()) return;
        if (native_delivery(top)) dispatch_to(top, Event::native(nm_exitmenuloop, 0, 0));
    });
}

// Searches depth first and returns null when nothing matches. An entry that opens a submenu is
// never a match itself, even though it may carry an id.
QAction* find_action(const QList<QAction*>& acts, int id) {
    for (QAction* a : acts) {
        // A separator without data would read as id 0 and match a search for 0.
        if (a->isSeparator()) continue;
        if (!a->menu() && a->data().toInt() == id) return a;
        if (a->menu())
            if (QAction* r = find_action(a->menu()->actions(), id)) return r;
    }
    return nullptr;
}

// The search starts from window() because widget_of gives the client area, while the menu bar may
// sit elsewhere in the top-level window.
QMenuBar* bar_of(Win top) {
    QWidget* q = widget_of(top);
    return q ? q->window()->findChild<QMenuBar*>() : nullptr;
}

}  // namespace

// Each submenu needs its own call, as the property, style and connections apply to this menu
// alone. The menu is also the context of both connections, so they end with it.
void menu_attach(Win top, QMenu* m) {
    m->setProperty(prop_top, QVariant::fromValue<quint32>(top));
    m->setStyle(owner_menu_style());
    QObject::connect(m, &QMenu::hovered, m, [top](QAction* a) { menu_hovered(top, a); });
    QObject::connect(m, &QMenu::aboutToHide, m, [top] { menu_loop_check(top); });
}

void menu_mark_owner(QAction* a) { a->setProperty(prop_owner, true); }

void menu_user_hover(Win top, int id) {
    QMenuBar* bar = bar_of(top);
    if (!bar) return;
    if (QAction* a = find_action(bar->actions(), id)) a->hover();
}

// Closes open popups one after another until none is left. The final check is needed when none was
// open, since no aboutToHide would then have started one.
void menu_close(Win top) {
    while (QWidget* p = QApplication::activePopupWidget()) p->close();
    menu_loop_check(top);
}

// ---------------------------------------------------------------- popup menus

namespace {

// The hook is empty until set_popup_hook fills it, and an empty one tests false in popup_menu.
PopupHook& popup_hook() {
    static PopupHook h;
    return h;
}

// Builds the Qt menu recursively, attaching each level before filling it. The id goes into the
// action's data, where popup_menu, the hover message and the owner-draw events read it.
void fill_popup(Win owner, QMenu* qm, const Menu& items) {
    menu_attach(owner, qm);
    for (const auto& it : items) {
        if (it.type == MenuItem::Type::separator) {
            qm->addSeparator();
            continue;
        }
        if (!it.sub.empty()) {
            QMenu* sub = qm->addMenu(QString::fromStdString(it.caption));
            sub->menuAction()->setData(it.id);
            sub->menuAction()->setEnabled(it.enabled);
            fill_popup(owner, sub, it.sub);
            continue;
        }
        QAction* a = qm->addAction(QString::fromStdString(it.caption));
        a->setData(it.id);
        // An action that is not checkable never reports itself as checked, so this must be on for
        // the checked state to show. The toggle a click causes is lost with the temporary menu.
        a->setCheckable(true);
        a->setChecked(it.checked);
        a->setEnabled(it.enabled);
        if (it.type == MenuItem::Type::owner) menu_mark_owner(a);
    }
}

}  // namespace

int cursor_x() { return QCursor::pos().x(); }
int cursor_y() { return QCursor::pos().y(); }

void set_popup_hook(PopupHook h) { popup_hook() = std::move(h); }

// Blocks in a nested event loop until the user chooses or dismisses the menu, unless a hook
// answers instead. In both cases the command is dispatched to the owner before the function
// returns.
int popup_menu(Win owner, const Menu& m, int x, int y) {
    int chosen = 0;
    if (popup_hook()) {
        chosen = popup_hook()(owner, m, x, y);
    } else {
        QWidget* q = widget_of(owner);
        QMenu menu(q ? q->window() : nullptr);
        fill_popup(owner, &menu, m);
        QAction* a = menu.exec(QPoint(x, y));
        // The id is read here, while the local menu and its actions still exist. A dismissed menu
        // gives a null action and leaves 0.
        if (a) chosen = a->data().toInt();
    }
    // 0 stands for no choice, so an item whose id is 0 returns 0 and sends no event.
    if (chosen) dispatch_to(owner, Event::menu(chosen));
    return chosen;
}

// ---------------------------------------------------------------- cursors, capture, focus

void set_cursor(Win w, Cursor c) {
    QWidget* q = widget_of(w);
    if (!q) return;
    switch (c) {
        case Cursor::arrow: q->setCursor(Qt::ArrowCursor); break;
        case Cursor::size_ns: q->setCursor(Qt::SizeVerCursor); break;
        case Cursor::size_we: q->setCursor(Qt::SizeHorCursor); break;
    }
}

// Reverses set_cursor; shapes it cannot set, and missing windows, read as the arrow.
Cursor cursor_of(Win w) {
    QWidget* q = widget_of(w);
    if (!q) return Cursor::arrow;
    switch (q->cursor().shape()) {
        case Qt::SizeVerCursor: return Cursor::size_ns;
        case Qt::SizeHorCursor: return Cursor::size_we;
        default: return Cursor::arrow;
    }
}

namespace {
// The QPointer turns null when the captured widget is destroyed, which ends the capture here
// without a call to release_mouse.
QPointer<QWidget>& captured() {
    static QPointer<QWidget> c;
    return c;
}
// Buttons pressed through mouse_user and not yet released. Real mouse input does not change it.
Qt::MouseButtons& held() {
    static Qt::MouseButtons b;
    return b;
}
}  // namespace

void capture_mouse(Win w) {
    QWidget* q = widget_of(w);
    if (!q) return;
    // Any earlier grab is given up first, so at most one widget is recorded. An unknown window
    // returns before this and leaves the current capture alone.
    release_mouse();
    q = mouse_target(q);
    q->grabMouse();
    captured() = q;
}

void release_mouse() {
    if (captured()) captured()->releaseMouse();
    captured() = nullptr;
}

// The captured widget may be a viewport, and win_of then finds the window through its tagged
// parent.
Win mouse_capture() { return captured() ? win_of(captured()) : no_win; }

// Builds a Qt mouse event and sends it synchronously, so filters installed by subclass see it
// before this returns.
void mouse_user(Win w, Ev kind, int x, int y, int button) {
    QWidget* q = widget_of(w);
    if (!q) return;
    QWidget* t = mouse_target(q);
    QPoint global = t->mapToGlobal(QPoint(x, y));
    // While a window holds the capture, the mouse talks to it.
    if (captured() && (kind == Ev::mousemove || kind == Ev::mouseup)) t = captured();
    // The point passes through screen coordinates because the target may have changed. If w is at
    // (100, 50) and the capturing widget at (200, 50), the point (10, 5) becomes (110, 55) on
    // screen and (-90, 5) locally.
    QPoint local = t->mapFromGlobal(global);
    Qt::MouseButton b = button == btn_left    ? Qt::LeftButton
                        : button == btn_right ? Qt::RightButton
                        : button == btn_middle ? Qt::MiddleButton
                                               : Qt::NoButton;
    QEvent::Type type = QEvent::MouseMove;
    switch (kind) {
        case Ev::mousedown:
            type = QEvent::MouseButtonPress;
            // Qt's held buttons include the one just pressed and exclude the one just released, so
            // the set is updated before the event is built.
            held() |= b;
            break;
        case Ev::mouseup:
            type = QEvent::MouseButtonRelease;
            held() &= ~Qt::MouseButtons(b);
            break;
        case Ev::mousedbl: type = QEvent::MouseButtonDblClick; break;
        // A move has no button of its own; those held down travel in held().
        default: b = Qt::NoButton; break;
    }
    QMouseEvent me(type, QPointF(local), QPointF(global), b, held(), Qt::NoModifier);
    QApplication::sendEvent(t, &me);
}

void user_minimise(Win top) {
    QWidget* q = widget_of(top);
    if (!q) return;
    QWidget* t = q->window();
    // Adding the flag keeps the others, so a maximised window is still marked so when it is
    // restored.
    t->setWindowState(t->windowState() | Qt::WindowMinimized);
}

// Gives no_win when no widget of this application has the focus.
Win focused() {
    QWidget* f = QApplication::focusWidget();
    return f ? win_of(f) : no_win;
}

// Changes only the stacking order; the keyboard focus is not moved.
void bring_to_top(Win top) {
    if (QWidget* q = widget_of(top)) q->window()->raise();
}

}  // namespace plat
