// What the custom controls need of standard controls beyond their plain use:
// list rows by place and point, and owner-drawn push buttons.
#include <QAbstractButton>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>

#include "platform/controls.h"
#include "platform/controls_extra_internal.h"
#include "platform/draw_internal.h"
#include "platform/row_list_internal.h"
#include "platform/window_internal.h"

namespace plat {

namespace {

// Gives list boxes row insertion, scrolling and hit-testing, and supplies a push button that its
// parent paints. The list functions try row_list_of first, then a QListWidget, and return a
// neutral result or do nothing when the window is neither. To report clicks on a row that is
// already selected, two properties on the list widget work together: one counts selection changes,
// the other keeps that count as it stood at the last press.
QListWidget* as_list(Win w) { return qobject_cast<QListWidget*>(widget_of(w)); }

// A push button whose face its parent paints (e_ownerdraw, odt_button).
class OwnerButton : public QPushButton {
public:
    OwnerButton(Win w, QWidget* parent) : QPushButton(parent), win_(w) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        Event e = Event::of(Ev::ownerdraw);
        e.id = id_of(win_);
        e.ctl = win_;
        e.wparam = odt_button;
        e.lparam = oda_drawentire;
        if (isDown()) e.item_state |= ods_selected;
        if (hasFocus()) e.item_state |= ods_focus;
        if (!isEnabled()) e.item_state |= ods_disabled;
        e.rect = Rect{0, 0, width(), height()};
        // Declared after the painter, so the loan ends before the painter does, and it covers the
        // dispatch in which the parent draws.
        PainterLoan loan(win_, &p);
        dispatch_to(parent_of(win_), e);
    }

private:
    Win win_;
};

const char* const prop_changes = "bl_sel_changes";
const char* const prop_at_press = "bl_sel_at_press";

// Counts the selection's changes at each press, so that a click that changed
// nothing is told apart.
class PressWatch : public QObject {
public:
    explicit PressWatch(QObject* parent) : QObject(parent) {}

protected:
    bool eventFilter(QObject*, QEvent* e) override {
        // The filter runs before the list handles the press, so the saved count is the one from
        // before this click. The parent here is the list widget, not the viewport being filtered.
        if (e->type() == QEvent::MouseButtonPress) parent()->setProperty(prop_at_press, parent()->property(prop_changes));
        return false;
    }
};

}  // namespace

QPushButton* owner_button_new(Win w, QWidget* parent) { return new OwnerButton(w, parent); }

// Call it once per list: a second call would count each change twice and notify twice. The watcher
// and both connections belong to l and go with it.
void list_click_watch(Win list, QListWidget* l) {
    l->setProperty(prop_changes, 0);
    QObject::connect(l, &QListWidget::itemSelectionChanged, l,
                     [l] { l->setProperty(prop_changes, l->property(prop_changes).toInt() + 1); });
    // Mouse events of an item view arrive at its viewport, so a filter on the list itself would
    // miss the presses.
    l->viewport()->installEventFilter(new PressWatch(l));
    // A click on the row that is selected already tells the parent as well.
    QObject::connect(l, &QListWidget::itemClicked, l, [list, l](QListWidgetItem* it) {
        if (!it || !it->isSelected()) return;
        // With a count of 3 at the press, a click on a new row raises it to 4 and nothing is sent
        // here; a click on the selected row leaves 3 and 3, which notifies.
        if (l->property(prop_at_press) == l->property(prop_changes)) notify_parent(list, Note::selchanged);
    });
}

int list_insert(Win list, int index, const std::string& item) {
    if (auto* r = row_list_of(list)) {
        r->insert(index, item);
        // The count already includes the new row: index 5 given to a list of three finds a count
        // of 4 and returns 3.
        return index < 0 || index >= r->count() ? r->count() - 1 : index;
    }
    auto* l = as_list(list);
    if (!l) return -1;
    WinObj* o = find(list);
    if (o) o->quiet_select = true;
    if (index < 0 || index > l->count()) index = l->count();
    l->insertItem(index, QString::fromStdString(item));
    // Looked up again instead of reusing the pointer, so the flag is cleared only on a record that
    // still exists after the insertion.
    if ((o = find(list))) o->quiet_select = false;
    return index;
}

int list_top_index(Win list) {
    if (auto* r = row_list_of(list)) return r->top();
    auto* l = as_list(list);
    if (!l || l->count() == 0) return 0;
    QListWidgetItem* it = l->itemAt(QPoint(1, 1));
    return it ? l->row(it) : 0;
}

void list_set_top_index(Win list, int index) {
    if (auto* r = row_list_of(list)) return r->set_top(index);
    auto* l = as_list(list);
    if (!l || index < 0 || index >= l->count()) return;
    // The scroll range limits this: a row near the end may stay below the top.
    l->scrollToItem(l->item(index), QAbstractItemView::PositionAtTop);
}

int list_item_at(Win list, int y) {
    if (auto* r = row_list_of(list)) return r->row_at(y);
    auto* l = as_list(list);
    if (!l) return -1;
    // Only y matters to the caller; x is fixed just inside the left edge. Blank space below the
    // last row yields no item, hence -1.
    QListWidgetItem* it = l->itemAt(QPoint(1, y));
    return it ? l->row(it) : -1;
}

}  // namespace plat
