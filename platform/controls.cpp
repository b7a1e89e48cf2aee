// Standard controls over Qt Widgets: creation and notifications, list-like
// controls, owner-drawn list rows, scroll bars, edits and sub-class handlers.
#include "platform/controls.h"

#include <QAbstractItemDelegate>
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QStyleFactory>
#include <QApplication>

#include <algorithm>

#include "platform/controls_extra_internal.h"
#include "platform/draw_internal.h"
#include "platform/window_internal.h"
#include "platform/paint_internal.h"
#include "platform/row_list_internal.h"
#include "platform/scrollbars_internal.h"
#include "platform/owner_rows_internal.h"

namespace plat {

// Builds Qt widgets for the control kinds and turns their signals into events for the parent
// window, so callers work with window handles instead of widgets. create_control registers the
// object first, builds the widget, then ties the two together. The list, scroll and edit functions
// find the widget again from its handle and do nothing, or return a neutral value, when the kind
// does not match. Owner-drawn rows are measured and painted by the parent through the same
// dispatch, and subclass puts a handler before the control's own mouse handling.
void notify_parent(Win w, Note n) {
    WinObj* o = find(w);
    if (!o) return;
    dispatch_to(o->parent, Event::control(o->ctl_id, w, n));
}

Event mouse_event(Ev kind, const QMouseEvent* m) {
    Event e = Event::of(kind);
    e.x = static_cast<int>(m->position().x());
    e.y = static_cast<int>(m->position().y());
    // A move has no button of its own, so the buttons held down are reported, possibly both. The
    // other kinds report the one button that caused the event.
    if (kind == Ev::mousemove) {
        if (m->buttons() & Qt::LeftButton) e.button |= btn_left;
        if (m->buttons() & Qt::RightButton) e.button |= btn_right;
    } else {
        e.button = button_of(m->button());
    }
    e.mods = mods_of(m->modifiers());
    return e;
}

// Qt delivers the mouse events of a scroll area to its viewport, which also shows the content.
// Event filters and pixel scrolling must therefore be applied there and not to the outer widget.
QWidget* mouse_target(QWidget* q) {
    if (auto* a = qobject_cast<QAbstractScrollArea*>(q)) return a->viewport();
    return q;
}

// Drawn plainly in the colours of the system colour table, without shading
// of a style's own.
QStyle* classic_style() {
    // QWidget::setStyle takes no ownership, so one style object can serve many combos. The
    // QPointer turns null if the style is destroyed, and the next call then creates it again.
    static QPointer<QStyle> style;
    if (!style) style = QStyleFactory::create("Windows");
    return style ? style.data() : QApplication::style();
}

Win create_control(Win parent, Ctl kind, int id, Rect r, const std::string& text, unsigned style) {
    // The handle has to exist before the widget, because the signal handlers below capture w. They
    // hold the handle instead of the object pointer and look it up when the signal arrives.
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
            c->setStyle(classic_style());
            // Qt emits activated for a choice made by the user and not for setCurrentIndex, so
            // list_select sends no notification for a combo.
            QObject::connect(c, &QComboBox::activated, c, [w](int) { notify_parent(w, Note::selchanged); });
            q = c;
            break;
        }
        case Ctl::combo_edit: {
            // The edit's text is the control's text; picking an item puts it there.
            auto* c = new QComboBox(pw);
            c->setEditable(true);
            // Without this, pressing Enter in the edit would add the typed text to the list.
            c->setInsertPolicy(QComboBox::NoInsert);
            // The first text is set before the signal is connected, so creation sends no modified
            // note.
            c->setEditText(qt);
            QObject::connect(c, &QComboBox::editTextChanged, c, [w](const QString&) { notify_parent(w, Note::modified); });
            QObject::connect(c, &QComboBox::activated, c, [w](int) { notify_parent(w, Note::selchanged); });
            q = c;
            break;
        }
        case Ctl::listbox: {
            if (style & st_many_rows) {
                auto* r = new RowList(w, pw);
                if (!(style & st_border)) r->setFrameShape(QFrame::NoFrame);
                q = r;
                break;
            }
            auto* l = new QListWidget(pw);
            QObject::connect(l, &QListWidget::itemSelectionChanged, l, [w] {
                WinObj* ob = find(w);
                // quiet_select is raised by the list functions while they change the list, so the
                // parent hears of the user's selections and not of the program's own.
                if (ob && !ob->quiet_select) notify_parent(w, Note::selchanged);
            });
            QObject::connect(l, &QListWidget::itemDoubleClicked, l,
                             [w](QListWidgetItem*) { notify_parent(w, Note::activated); });
            if (!(style & st_border)) l->setFrameShape(QFrame::NoFrame);
            list_click_watch(w, l);
            q = l;
            break;
        }
        case Ctl::edit: {
            auto* e = new QLineEdit(qt, pw);
            // textEdited comes from the user's editing alone, while textChanged also follows a
            // setText. Typing a character therefore sends both notes, a text set by the program
            // just modified.
            QObject::connect(e, &QLineEdit::textEdited, e, [w](const QString&) { notify_parent(w, Note::editchanged); });
            QObject::connect(e, &QLineEdit::textChanged, e, [w](const QString&) { notify_parent(w, Note::modified); });
            q = e;
            break;
        }
        case Ctl::push_button:
        case Ctl::default_button: {
            QPushButton* b = (style & st_owner_draw) ? owner_button_new(w, pw) : new QPushButton(qt, pw);
            b->setDefault(kind == Ctl::default_button);
            // Qt turns autoDefault on for push buttons inside a dialog, and a focused one would
            // then take over the Enter key from the real default button.
            b->setAutoDefault(false);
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
        case Ctl::static_text: {
            // Static text stands at the top left, as drawn text does.
            auto* l = new QLabel(qt, pw);
            l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
            q = l;
            break;
        }
        case Ctl::group_box: q = new QGroupBox(qt, pw); break;
        case Ctl::hscroll:
        case Ctl::vscroll: {
            auto* sb = new QScrollBar(kind == Ctl::hscroll ? Qt::Horizontal : Qt::Vertical, pw);
            // When Qt emits actionTriggered, sliderPosition already holds the new place but value
            // still holds the old one. Qt copies the slider position into value after the handlers
            // return, so what is set here decides where the bar ends up.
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
                sb->setSliderPosition(sb->value());
                // With the bar at 10 and the thumb dragged to 25, a thumb_track event carries 25
                // and the slider is back at 10 until the handler moves it. A line or page step
                // carries the current 10, and the handler works out the new position.
                e.data = n == Note::thumb_track ? proposed : sb->value();
                dispatch_to(ob->parent, e);
            });
            q = sb;
            break;
        }
    }
    tag(q, w);
    o = find(w);
    o->widget = q;
    // This has to come after o->widget is set, because the attach function finds the list through
    // its handle. A list of many rows is a RowList, not a QListWidget, and so is left out.
    if (kind == Ctl::listbox && (style & st_owner_draw) && !(style & st_many_rows)) list_owner_draw_attach(w);
    apply_geometry(*o, r);
    q->setEnabled(!(style & st_disabled));
    // A child added to a parent that is already visible stays hidden in Qt until it is shown
    // explicitly.
    if (!(style & st_invisible)) q->show();
    return w;
}

// ---------------------------------------------------------------- lists

namespace {
// Null for an unknown handle or another kind of control, which lets the list functions try one
// kind after the other.
QComboBox* as_combo(Win w) {
    WinObj* o = find(w);
    return o ? qobject_cast<QComboBox*>(o->widget.data()) : nullptr;
}
QListWidget* as_list(Win w) {
    WinObj* o = find(w);
    return o ? qobject_cast<QListWidget*>(o->widget.data()) : nullptr;
}
// Silences the selchanged note of a list box for as long as it is in scope. The flag is a plain
// bool and not a count, so the end of an inner scope would lift the silence of an outer one.
struct QuietSelect {
    WinObj* o;
    explicit QuietSelect(Win w) : o(find(w)) { if (o) o->quiet_select = true; }
    ~QuietSelect() { if (o && find(o->id)) o->quiet_select = false; }
};
}  // namespace

// Lists of very many rows first: a busy log adds and selects a line at a
// time, and tells nobody of either.
int list_add(Win w, const std::string& item) {
    if (auto* r = row_list_of(w)) {
        r->add(item);
        return r->count() - 1;
    }
    QuietSelect q(w);
    if (auto* c = as_combo(w)) {
        // Qt makes the first item added to an empty combo the current one. There sel is -1, and
        // putting it back leaves the combo with no selection. The typed text is saved as well,
        // since a change of the current item overwrites the edit.
        int sel = c->currentIndex();
        QString typed = c->currentText();
        c->addItem(QString::fromStdString(item));
        c->setCurrentIndex(sel);  // adding never selects
        if (c->isEditable()) c->setEditText(typed);  // nor changes what the edit holds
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
    if (auto* c = as_combo(w)) {
        // QComboBox::clear also empties the edit, so the typed text is taken before and put back
        // after.
        QString typed = c->currentText();
        c->clear();
        if (c->isEditable()) c->setEditText(typed);
    }
    if (auto* l = as_list(w)) l->clear();
    if (auto* r = row_list_of(w)) r->clear();
}

int list_count(Win w) {
    if (auto* r = row_list_of(w)) return r->count();
    if (auto* c = as_combo(w)) return c->count();
    if (auto* l = as_list(w)) return l->count();
    return 0;
}

std::string list_item(Win w, int index) {
    if (auto* r = row_list_of(w)) return index >= 0 && index < r->count() ? r->item(index) : std::string();
    if (auto* c = as_combo(w); c && index >= 0 && index < c->count()) return c->itemText(index).toStdString();
    if (auto* l = as_list(w); l && index >= 0 && index < l->count()) return l->item(index)->text().toStdString();
    return {};
}

void list_remove(Win w, int index) {
    QuietSelect q(w);
    if (auto* c = as_combo(w); c && index >= 0 && index < c->count()) c->removeItem(index);
    // takeItem removes the item from the list and hands its ownership to the caller, so it is
    // deleted here.
    if (auto* l = as_list(w); l && index >= 0 && index < l->count()) delete l->takeItem(index);
    if (auto* r = row_list_of(w)) r->remove(index);
}

int list_selected(Win w) {
    if (auto* c = as_combo(w)) return c->currentIndex();
    if (auto* l = as_list(w)) {
        // The selection is asked for, not the current row: list_select with an index out of range
        // clears the selection but leaves the current row where it was.
        auto sel = l->selectedItems();
        return sel.isEmpty() ? -1 : l->row(sel.front());
    }
    if (auto* r = row_list_of(w)) return r->selected();
    return -1;
}

// An index outside the list, such as -1, means no selection. A valid one is also scrolled into
// view in a list box.
void list_select(Win w, int index) {
    if (auto* r = row_list_of(w)) return r->select(index);
    QuietSelect q(w);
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

// ---------------------------------------------------------------- owner-drawn list rows

namespace {

// A delegate that draws nothing itself: it passes the row's number, place, state and text on to
// the parent of the list through owner_row_paint.
class OwnerRows : public QAbstractItemDelegate {
public:
    OwnerRows(Win list, QAbstractItemView* view) : QAbstractItemDelegate(view), list_(list), view_(view) {}

    void paint(QPainter* p, const QStyleOptionViewItem& opt, const QModelIndex& idx) const override {
        // The width is taken from the viewport, because sizeHint below reports rows just 1 pixel
        // wide.
        int width = view_ ? view_->viewport()->width() : opt.rect.width();
        unsigned state = 0;
        if (opt.state & QStyle::State_Selected) state |= ods_selected;
        if (opt.state & QStyle::State_HasFocus) state |= ods_focus;
        owner_row_paint(list_, p, idx.row(), opt.rect.top(), width, opt.rect.height(), state,
                        idx.data().toString().toStdString());
    }

    QSize sizeHint(const QStyleOptionViewItem& opt, const QModelIndex& idx) const override {
        // Rows have one fixed height, measured once; they are as narrow as can
        // be, so that the list never scrolls sideways by itself.
        if (height_ < 0) height_ = owner_row_height(list_, idx.row(), opt.fontMetrics.height());
        return QSize(1, height_);
    }

private:
    Win list_;
    QPointer<QAbstractItemView> view_;
    // Negative until the first sizeHint call; mutable because sizeHint is const. A height measured
    // once is kept for the life of the delegate, so a later change of font or answer does not
    // alter the rows.
    mutable int height_ = -1;
};

}  // namespace

void owner_row_paint(Win list, QPainter* p, int row, int top, int width, int height, unsigned state,
                     const std::string& text) {
    Event e = Event::of(Ev::ownerdraw);
    e.id = row;
    e.ctl = list;
    e.wparam = odt_listbox;
    e.lparam = oda_drawentire;
    e.item_state = state;
    // A row spans the whole client width of the list.
    e.rect = Rect{0, top, width, top + height};
    e.text = text;
    // The event's rect holds edges while QRect takes a size: a row at top 40 with height 20 is 40
    // to 60 in the event. Saving and clipping keep the handler's painter settings and drawing from
    // reaching the other rows.
    p->save();
    p->setClipRect(QRect(0, top, width, height), Qt::IntersectClip);
    {
        // The inner block ends the loan before the painter is restored, so the parent can draw
        // with p just for the time of the dispatch.
        PainterLoan loan(list, p);
        dispatch_to(parent_of(list), e);
    }
    p->restore();
}

int owner_row_height(Win list, int row, int fallback) {
    Event e = Event::of(Ev::ownermeasureitem);
    e.id = row;
    e.ctl = list;
    e.wparam = odt_listbox;
    Answer a = dispatch_to(parent_of(list), e);
    // A handled answer carries the height in bits 16 to 31, so 0x00140000 means 20 pixels. Without
    // a handler the fallback, the font height in the list delegate, is used. A height of 0 is
    // raised to 1 so that a row keeps some extent.
    int h = a.handled ? static_cast<int>((a.value >> 16) & 0xFFFF) : fallback;
    return h > 0 ? h : 1;
}

void list_owner_draw_attach(Win list) {
    auto* l = qobject_cast<QListWidget*>(widget_of(list));
    if (!l) return;
    // The delegate is a child of the list and goes away with it, since setItemDelegate takes no
    // ownership. Uniform item sizes fit here because the delegate returns one height for the whole
    // list.
    l->setItemDelegate(new OwnerRows(list, l));
    l->setUniformItemSizes(true);
    l->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

// ---------------------------------------------------------------- scroll bars

namespace {

// The range and page as the caller gave them are kept as properties of the bar, because the bar
// itself holds the range already shortened by the page.
const char* const prop_min = "bl_scroll_min";
const char* const prop_max = "bl_scroll_max";
const char* const prop_page = "bl_scroll_page";

QScrollBar* as_bar(Win w) { return qobject_cast<QScrollBar*>(widget_of(w)); }

int iprop(const QObject* o, const char* name, int dflt) {
    QVariant v = o->property(name);
    return v.isValid() ? v.toInt() : dflt;
}

// A page of P over the range min..max leaves max - P + 1 as the last position.
void apply_range(QScrollBar* b) {
    // For a range of 0 to 99 and a page of 10 the last position is 90, which shows 90 to 99. With
    // no page set the last position is the maximum itself, and a page larger than the range leaves
    // the minimum as the one position.
    int mn = iprop(b, prop_min, b->minimum());
    int mx = iprop(b, prop_max, b->maximum());
    int page = iprop(b, prop_page, 0);
    int last = page > 0 ? mx - page + 1 : mx;
    b->setRange(mn, std::max(mn, last));
    b->setPageStep(std::max(1, page));
}

}  // namespace

// Range and page may be set in either order, since both setters store their values and work the
// bar's limits out anew.
void scroll_set_range(Win bar, int min, int max) {
    if (auto* b = as_bar(bar)) {
        b->setProperty(prop_min, min);
        b->setProperty(prop_max, max);
        apply_range(b);
    }
}
void scroll_set_page(Win bar, int page) {
    if (auto* b = as_bar(bar)) {
        b->setProperty(prop_page, std::max(0, page));
        apply_range(b);
    }
}
void scroll_set_pos(Win bar, int pos) {
    // setValue clamps to the shortened range and does not emit actionTriggered, so a handler can
    // call this from a scroll event without causing another.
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
// Returns the maximum the caller set, 99 in a range of 0 to 99 with a page of 10, and not the
// bar's own last position of 90.
int scroll_max(Win bar) {
    auto* b = as_bar(bar);
    return b ? iprop(b, prop_max, b->maximum()) : 0;
}
int scroll_page(Win bar) {
    auto* b = as_bar(bar);
    return b ? iprop(b, prop_page, 0) : 0;
}

// A scroll area moves the pixels of its viewport. Another window tries to move its backing, and if
// that fails it is repainted as a whole.
void scroll_client(Win w, int dx, int dy) {
    QWidget* q = widget_of(w);
    if (!q) return;
    QWidget* t = mouse_target(q);
    if (t != q)
        t->scroll(dx, dy);
    else if (!scroll_backing(w, dx, dy))
        q->update();
}

// ---------------------------------------------------------------- edits

namespace {
QLineEdit* as_edit(Win w) { return qobject_cast<QLineEdit*>(widget_of(w)); }
}  // namespace

void edit_set_border(Win edit, bool on) {
    if (auto* e = as_edit(edit)) e->setFrame(on);
}
void edit_set_password(Win edit, bool on) {
    if (auto* e = as_edit(edit)) e->setEchoMode(on ? QLineEdit::Password : QLineEdit::Normal);
}
void edit_set_read_only(Win edit, bool on) {
    if (auto* e = as_edit(edit)) e->setReadOnly(on);
}
void edit_set_max_length(Win edit, int n) {
    if (auto* e = as_edit(edit)) e->setMaxLength(n);
}

// Negative margins widen the text area beyond the edit's normal one.
void edit_set_edge_to_edge(Win edit) {
    // The line edit's own margin of 2 pixels a side, taken back.
    if (auto* e = as_edit(edit)) e->setTextMargins(-2, 0, -2, 0);
}

void edit_set_context_menu(Win edit, bool on) {
    if (auto* e = as_edit(edit)) e->setContextMenuPolicy(on ? Qt::DefaultContextMenu : Qt::NoContextMenu);
}

void edit_set_selection(Win edit, int start, int end) {
    // Qt wants a length where the caller gives an end: 3 and 7 select four characters. An end
    // before the start gives a negative length, which Qt accepts and selects to the left.
    if (auto* e = as_edit(edit)) e->setSelection(start, end - start);
}

// Returns the start and the length, not the end: characters 3 up to 7 come back as 3 and 4. With
// nothing selected the start is the cursor position and the length 0.
std::pair<int, int> edit_selection(Win edit) {
    auto* e = as_edit(edit);
    if (!e) return {0, 0};
    if (!e->hasSelectedText()) return {e->cursorPosition(), 0};
    return {e->selectionStart(), static_cast<int>(e->selectedText().size())};
}

bool edit_masked(Win edit) {
    auto* e = as_edit(edit);
    return e && e->echoMode() == QLineEdit::Password;
}

// ---------------------------------------------------------------- sub-class handlers

namespace {

// Translates mouse presses, releases, double clicks and moves into events for the handler, and
// lets other event types through untouched.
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
        Event e = mouse_event(kind, static_cast<QMouseEvent*>(qe));
        Handler h = h_;  // the control may go away during the call
        // A handled event returns true, which stops Qt from delivering it to the control.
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
    // The filter is a child of the widget it watches, so both end together. Qt runs the filter
    // installed last first, so a later subclass call sees events before an earlier one.
    t->installEventFilter(new SubclassFilter(control, std::move(h), t));
}

}  // namespace plat
