// Modal dialogs from in-memory templates, over the window layer.
#include "platform/dialogs.h"


#include <QAbstractButton>
#include "platform/scope_guard.h"
#include <QApplication>
#include <QButtonGroup>
#include <QRadioButton>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QWidget>

#include <cmath>
#include <memory>

#include "platform/input.h"
#include "platform/window_internal.h"
#include "platform/test_hooks_internal.h"

namespace plat {
namespace {

// Builds dialogs from templates and makes them modal by processing events until their window is
// destroyed. dialog_modal creates the window hidden; its create event lets dialog_eh build the
// items before the caller's handler runs, then the window is shown and put on a shared stack of
// open dialogs. One key filter on the application looks through that stack and turns Enter and Esc
// into the clicked events that buttons send. Destruction is the one way a dialog ends, whether it
// comes from the handler, a declined press of id 1 or 2, the hook's cleanup or modal_dialogs_end.
struct OpenDialog {
    Win win;
    QPointer<QWidget> widget;
    bool holds_state;
};

class KeyRules : public QObject {
public:
    bool eventFilter(QObject* obj, QEvent* e) override;
};

struct DialogFacts {
    DialogHook hook;
    std::vector<OpenDialog> open;  // the innermost last
    KeyRules* keys = nullptr;
};

DialogFacts& facts() {
    static DialogFacts f;
    return f;
}

// A press of the control id, as a click on it would report it.
void press(Win dlg, int id) {
    Win b = child_by_id(dlg, id);
    // Only a disabled control blocks the press. When the dialog has no such item the event is
    // still sent, so Esc works without a cancel button.
    if (b && !enabled(b)) return;
    send(dlg, Event::control(id, b, Note::clicked));
}

void press_enter(Win dlg, QWidget* dw) {
    if (auto* b = qobject_cast<QPushButton*>(dw->focusWidget()); b && b->isEnabled()) {
        Win bw = win_of(b);
        send(dlg, Event::control(id_of(bw), bw, Note::clicked));
        return;
    }
    for (auto* b : dw->findChildren<QPushButton*>()) {
        if (!b->isDefault()) continue;
        Win bw = win_of(b);
        // A disabled default button swallows Enter: the search stops here and does not fall back
        // to id 1.
        if (b->isEnabled()) send(dlg, Event::control(id_of(bw), bw, Note::clicked));
        return;
    }
    press(dlg, 1);
}

bool KeyRules::eventFilter(QObject* obj, QEvent* e) {
    // The application filter sees events of all objects. Qt delivers a key to the window object
    // before the widget, and skipping non-widgets keeps one key from pressing twice.
    if (e->type() != QEvent::KeyPress || !obj->isWidgetType()) return false;
    int key = static_cast<QKeyEvent*>(e)->key();
    if (key != Qt::Key_Return && key != Qt::Key_Enter && key != Qt::Key_Escape) return false;
    QWidget* top = static_cast<QWidget*>(obj)->window();
    for (auto it = facts().open.rbegin(); it != facts().open.rend(); ++it) {
        if (it->widget != top) continue;
        if (key == Qt::Key_Escape)
            press(it->win, 2);
        else
            press_enter(it->win, top);
        // Consuming the key keeps the focused widget from acting on it too. The handler may have
        // opened another dialog and grown the vector during the press, so the iterator must not be
        // used after it.
        return true;
    }
    return false;
}

// An owner-drawn push button: the dialog draws its face into the button's
// image; a completed left click reports clicked.
Answer owner_button_eh(Win w, const Event& e) {
    switch (e.kind) {
        case Ev::update: {
            Event d = Event::of(Ev::ownerdraw);
            d.id = id_of(w);
            d.ctl = w;
            d.lparam = oda_drawentire;
            d.rect = client_rect(w);
            if (!enabled(w)) d.item_state |= ods_disabled;
            if (value(w) != 0) d.item_state |= ods_selected;
            if (focused() == w) d.item_state |= ods_focus;
            send(parent_of(w), d);
            return Answer::done();
        }
        case Ev::mousedown:
            if (!(e.button & btn_left) || !enabled(w)) return Answer::declined();
            // The value holds the pressed state: 1 from the press to the release, read back when
            // the face is drawn.
            set_value(w, 1);
            invalidate(w);
            return Answer::done();
        case Ev::mouseup: {
            // A value of 0 means the press did not start on this button, so the release is no
            // click.
            if (!(e.button & btn_left) || value(w) == 0) return Answer::declined();
            set_value(w, 0);
            invalidate(w);
            Rect c = client_rect(w);
            // Releasing outside cancels the click: on a button 50 pixels wide, x = 49 counts and x
            // = 50 does not. The send comes last because the handler may destroy the dialog and
            // this button with it.
            if (e.x >= 0 && e.y >= 0 && e.x < c.r && e.y < c.b) send(parent_of(w), Event::control(id_of(w), w, Note::clicked));
            return Answer::done();
        }
        case Ev::state: invalidate(w); return Answer::declined();
        default: return Answer::declined();
    }
}

void build_items(Win dlg, const DlgTemplate& t) {
    set_font(dlg, t.font);
    std::vector<Win> made = dialog_items_create(dlg, t.font, t.items, 0, 0);
    QWidget* first = nullptr;
    QWidget* prev = nullptr;
    for (std::size_t i = 0; i < made.size(); ++i) {
        QWidget* q = widget_of(made[i]);
        // The windows come back in item order, so one index serves both lists.
        if (!q || !(t.items[i].style & is_tabstop)) continue;
        q->setFocusPolicy(Qt::StrongFocus);
        if (prev) QWidget::setTabOrder(prev, q);
        prev = q;
        // Focus goes to the first tab stop that is enabled, while disabled ones still take their
        // place in the tab order.
        if (!first && q->isEnabled()) first = q;
    }
    if (first) first->setFocus();
}

Answer dialog_eh(const DlgTemplate& t, const Handler& user, Win w, const Event& e) {
    switch (e.kind) {
        case Ev::create:
            // The items must exist before the handler sees the create event, so that it can fill
            // them or move the focus.
            build_items(w, t);
            return user ? user(w, e) : Answer::declined();
        case Ev::closerequest: {
            Answer a = user ? user(w, e) : Answer::declined();
            // The handler may have destroyed the window without reporting the event as handled, so
            // both are checked before id 2 is pressed. If that control is disabled, the dialog
            // stays open.
            if (a.handled || !alive(w)) return a;
            press(w, 2);
            return Answer::done();
        }
        case Ev::control: {
            Answer a = user ? user(w, e) : Answer::declined();
            if (!a.handled && alive(w) && e.note == Note::clicked && (e.id == 1 || e.id == 2)) destroy(w);
            return a;
        }
        default:
            return user ? user(w, e) : Answer::declined();
    }
}


}  // namespace

Rect dialog_units(const Font& f, Rect r) {
    // The dialog base units of the font: the average width of the letters
    // and the line height; a unit is a quarter of the one, an eighth of the other.
    Size s = text_extent(f, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    // Adding half of 52 before dividing rounds the average letter width: 340 pixels give 366 / 52
    // = 7.
    double bx = (s.w + 26) / 52, by = s.h;
    auto x = [&](int v) { return static_cast<int>(std::lround(v * bx / 4)); };
    // Edges are scaled one by one, so items that touch in dialog units also touch in pixels. With
    // bases 6 and 13, x = 50 becomes 75 and y = 14 becomes 22.75, rounded to 23.
    auto y = [&](int v) { return static_cast<int>(std::lround(v * by / 8)); };
    return Rect{x(r.l), y(r.t), x(r.r), y(r.b)};
}

std::vector<Win> dialog_items_create(Win dlg, const Font& font, const std::vector<DlgItem>& items, int ox, int oy) {
    std::vector<Win> made;
    QButtonGroup* group = nullptr;
    QWidget* dw = widget_of(dlg);
    for (const auto& item : items) {
        Rect r = dialog_units(font, item.r);
        // The offset is in pixels already and is added after the conversion, so it is not scaled.
        r = Rect{r.l + ox, r.t + oy, r.r + ox, r.b + oy};
        unsigned st = 0;
        if (item.style & is_disabled) st |= st_disabled;
        if (item.style & is_hidden) st |= st_invisible;
        if (item.style & is_border) st |= st_border;
        if (item.kind == Ctl::listbox && (item.style & is_ownerdraw)) st |= st_owner_draw;
        Win c;
        if (!item.cls.empty()) {
            c = create_class(dlg, item.cls, item.id, r, item.text, st);
        } else if (item.kind == Ctl::push_button && (item.style & is_ownerdraw)) {
            c = create_child(dlg, item.id, r, item.text, st, owner_button_eh);
        } else {
            Ctl kind = item.kind;
            if (kind == Ctl::push_button && (item.style & is_default)) kind = Ctl::default_button;
            c = create_control(dlg, kind, item.id, r, item.text, st);
        }
        // Added even when the window has no widget, to keep the result aligned with the items.
        made.push_back(c);
        QWidget* q = widget_of(c);
        if (!q) continue;
        if (item.style & is_disabled) q->setEnabled(false);
        if (item.style & is_hidden) q->hide();
        if (auto* e = qobject_cast<QLineEdit*>(q)) {
            if (item.style & is_password) e->setEchoMode(QLineEdit::Password);
            if (item.style & is_readonly) e->setReadOnly(true);
        }
        if (auto* l = qobject_cast<QLabel*>(q); l && (item.style & is_left)) {
            l->setWordWrap(true);
            l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        }
        if (auto* rb = qobject_cast<QRadioButton*>(q)) {
            // A radio button with no open group starts one even without is_group. Unmarked items
            // of other kinds leave the group open, so a label between two radio buttons does not
            // split them.
            if ((item.style & is_group) || !group) {
                group = new QButtonGroup(dw);
                group->setExclusive(true);
            }
            // Leaves exclusion to the button group; Qt's own rule would treat all radio buttons of
            // one parent as a single set.
            rb->setAutoExclusive(false);
            group->addButton(rb);
        } else if (item.style & is_group) {
            group = nullptr;
        }
    }
    return made;
}

void dialog_modal(Win parent, const DlgTemplate& t, Handler h) {
    app_init();
    auto& f = facts();
    // The filter is installed with the first dialog and shared by later ones; a second one would
    // be redundant.
    if (!f.keys) {
        f.keys = new KeyRules;
        qApp->installEventFilter(f.keys);
    }
    Rect px = dialog_units(t.font, t.r);
    QPoint origin(0, 0);
    if (QWidget* pw = widget_of(parent); pw && parent != desktop()) origin = pw->mapToGlobal(QPoint(0, 0));
    Rect geom{origin.x() + px.l, origin.y() + px.t, origin.x() + px.r, origin.y() + px.b};

    // The window's handler shares this copy and does not depend on the caller's template.
    auto tmpl = std::make_shared<const DlgTemplate>(t);
    Win dlg = create_modeless(parent, t.title, geom, st_invisible,
                              [tmpl, h](Win w, const Event& e) { return dialog_eh(*tmpl, h, w, e); });
    QWidget* q = widget_of(dlg);
    // The handler may destroy the dialog during creation; nothing is on the stack yet, so there is
    // nothing to undo.
    if (!alive(dlg) || !q) return;

    Qt::WindowFlags flags = Qt::Dialog | Qt::CustomizeWindowHint;
    if (t.style & dlg_title) flags |= Qt::WindowTitleHint;
    if (t.style & dlg_sysmenu) flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    // Read before setWindowFlags, which can recreate and hides the window, and put back
    // afterwards; for the same reason show comes last.
    Rect placed = rect_of(dlg);  // where e_create put it
    q->setWindowFlags(flags);
    q->setWindowModality(Qt::ApplicationModal);
    move(dlg, placed);
    release_mouse();  // the windows behind a modal dialog let go of the mouse
    q->show();

    facts().open.push_back(OpenDialog{dlg, q, !(t.style & dlg_no_site_state)});
    // Pops on every way out. Nested dialogs return before the one that opened them, so the last
    // entry is this dialog's own.
    ScopeGuard scope([] { facts().open.pop_back(); });
    if (f.hook) {
        // Runs a copy, since the hook may replace or clear the installed one while it is running.
        DialogHook hook = f.hook;
        hook(dlg);
        if (alive(dlg)) destroy(dlg);
        return;
    }
    while (alive(dlg)) process_pending_wait(50);
}

DialogHook& dialog_hook() { return facts().hook; }

void modal_dialogs_end() {
    // The handles are copied first because destroying a window may run handlers that change the
    // stack. Ending one dialog may also take a nested one with it, hence the check before each
    // destroy.
    std::vector<Win> open;
    for (const auto& d : facts().open) open.push_back(d.win);
    for (Win w : open)
        if (alive(w)) destroy(w);
}

bool modal_dialog_open() {
    const auto& open = facts().open;
    for (const auto& d : open)
        if (d.holds_state) return true;
    // Reached when no open dialog holds site state. A lone dlg_no_site_state dialog is found in
    // the list below and gives false; a message box on top of it is not in the list and gives
    // true.
    QWidget* modal = QApplication::instance() ? QApplication::activeModalWidget() : nullptr;
    if (!modal) return false;
    // A modal window that is none of the dialogs above is a message box.
    for (const auto& d : open)
        if (d.widget == modal) return false;
    return true;
}

}  // namespace plat
