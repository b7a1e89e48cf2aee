#include "platform/row_list_internal.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QImage>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>

#include <algorithm>

#include "platform/loop_internal.h"
#include "platform/window_internal.h"
#include "platform/owner_rows_internal.h"

namespace plat {

SteadyBar::Look SteadyBar::look() const {
    QStyleOptionSlider o;
    initStyleOption(&o);
    auto part = [&](QStyle::SubControl sc) { return style()->subControlRect(QStyle::CC_ScrollBar, &o, sc, this); };
    Look l;
    l.rect = o.rect;
    l.slider = part(QStyle::SC_ScrollBarSlider);
    l.groove = part(QStyle::SC_ScrollBarGroove);
    l.add = part(QStyle::SC_ScrollBarAddLine);
    l.sub = part(QStyle::SC_ScrollBarSubLine);
    l.state = static_cast<int>(o.state);
    l.empty = o.minimum == o.maximum;
    l.palette = o.palette.cacheKey();
    return l;
}

// Judged once the calls of the moment are done: a line added and then
// selected changes the range and then the value, and the slider between
// the two is not what shows after them. Judged before the next paint rather
// than posted: a post from outside the loop (the line of each file sent)
// woke it once more for nothing.
void SteadyBar::sliderChange(SliderChange) {
    ++changes_;
    if (check_due_) return;
    check_due_ = true;
    before_paint([bar = QPointer<SteadyBar>(this)] {
        if (!bar) return;
        bar->check_due_ = false;
        if (!bar->shown_ || !(*bar->shown_ == bar->look())) bar->update();
    });
}

// Drawn in bands a few rows high: the toolkit hands a fill of more than
// about a hundred rows to its worker threads and waits for them, and for a
// bar that hand-over, and the wake-ups of the threads, cost far more than
// the drawing. Each band is the whole bar drawn into a picture of the
// band's height, which no fill can exceed.
void SteadyBar::paintEvent(QPaintEvent* e) {
    if (in_band_) return QScrollBar::paintEvent(e);
    ++paints_;
    shown_ = look();
    if (drawn_whole) return QScrollBar::paintEvent(e);
    const QRect area = e->rect();
    const qreal ratio = devicePixelRatioF();
    QPainter p(this);
    for (int top = area.top(); top <= area.bottom(); top += paint_band_rows) {
        const QRect part(0, top, width(), std::min(paint_band_rows, area.bottom() + 1 - top));
        QImage band((part.size() * ratio), QImage::Format_ARGB32_Premultiplied);
        band.setDevicePixelRatio(ratio);
        band.fill(palette().color(QPalette::Window));
        in_band_ = true;
        // The bar is in its paint: a drawing of it into a picture is none
        // of the screen's repaints, and the drawing clears the mark as it ends.
        setAttribute(Qt::WA_WState_InPaintEvent, false);
        render(&band, QPoint(), QRegion(part), QWidget::DrawChildren);
        setAttribute(Qt::WA_WState_InPaintEvent, true);
        in_band_ = false;
        p.drawImage(part.topLeft(), band);
    }
}

void SteadyBar::drawn_aside(long paints_before) {
    paints_ = paints_before;
    shown_.reset();
}

RowList::RowList(Win w, QWidget* parent) : QAbstractScrollArea(parent), win_(w) {
    setVerticalScrollBar(new SteadyBar(Qt::Vertical));
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The bar is shown as needed by bar_update: the area's own way posts a
    // call for every change of the range, one per added row.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QObject::disconnect(verticalScrollBar(), &QAbstractSlider::rangeChanged, this, nullptr);
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    verticalScrollBar()->setSingleStep(1);
}

// Rows have one height, asked of the parent once.
int RowList::row_height() const {
    if (height_ < 0) height_ = owner_row_height(win_, 0, fontMetrics().height());
    return height_;
}

int RowList::whole_rows() const { return std::max(1, viewport()->height() / row_height()); }

int RowList::top() const { return top_; }

int RowList::last_top() const { return std::max(0, count() - whole_rows()); }

int RowList::row_at(int y) const {
    if (y < 0) return -1;
    int r = top() + y / row_height();
    return r < count() ? r : -1;
}

void RowList::view_due() {
    if (sync_due_) return;
    sync_due_ = true;
    before_paint([list = QPointer<RowList>(this)] {
        if (list) list->view_sync();
    });
}

void RowList::view_sync() {
    sync_due_ = false;
    QScrollBar* bar = verticalScrollBar();
    syncing_ = true;
    if (bar_due_) {
        bar_due_ = false;
        int page = whole_rows();
        bar->setPageStep(page);
        bar->setRange(0, std::max(0, count() - page));
        bool need = count() > page;
        if (need != (verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOn))
            setVerticalScrollBarPolicy(need ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    }
    if (bar->value() != top_) bar->setValue(top_);
    syncing_ = false;
    if (all_due_) {
        viewport()->update();
    } else {
        const int h = row_height();
        for (int r : rows_due_) {
            int y = (r - top_) * h;
            if (r >= top_ && y < viewport()->height()) viewport()->update(0, y, viewport()->width(), h);
        }
    }
    all_due_ = false;
    rows_due_.clear();
}

void RowList::bar_update() {
    bar_due_ = true;
    if (top_ > last_top()) scroll_to(last_top());
    view_due();
}

void RowList::row_update(int index) {
    if (index < top() || index < 0) return;
    int y = (index - top()) * row_height();
    if (y >= viewport()->height()) return;
    ++row_updates_;
    if (!all_due_) rows_due_.push_back(index);
    view_due();
}

// A scroll has the whole view drawn again: drawn rather than moved, since
// moving the pixels at once cost more per line of a busy log than drawing
// its few rows at the next paint.
void RowList::scroll_to(int top) {
    top = std::clamp(top, 0, last_top());
    if (top == top_) return;
    top_ = top;
    all_due_ = true;
    rows_due_.clear();
    view_due();
}

void RowList::add(std::string text) {
    rows_.push_back(std::move(text));
    bar_update();
    row_update(count() - 1);
}

void RowList::insert(int index, std::string text) {
    if (index < 0 || index > count()) index = count();
    rows_.insert(rows_.begin() + index, std::move(text));
    if (sel_ >= index) ++sel_;
    all_due_ = true;
    bar_update();
}

void RowList::remove(int index) {
    if (index < 0 || index >= count()) return;
    rows_.erase(rows_.begin() + index);
    if (sel_ == index)
        sel_ = -1;
    else if (sel_ > index)
        --sel_;
    all_due_ = true;
    bar_update();
}

void RowList::clear() {
    rows_.clear();
    rows_.shrink_to_fit();
    sel_ = -1;
    all_due_ = true;
    bar_update();
}

void RowList::select(int index) {
    if (index < -1 || index >= count()) index = -1;
    int old = sel_;
    sel_ = index;
    const int top_before = top();
    if (index >= 0) {
        int page = whole_rows();
        if (index < top())
            scroll_to(index);
        else if (index >= top() + page)
            scroll_to(index - page + 1);
    }
    // A scroll has the whole view drawn again already: the newest line of a
    // log scrolls at every line.
    if (old != sel_ && top() == top_before) {
        row_update(old);
        row_update(sel_);
    }
}

void RowList::set_top(int index) {
    if (index >= 0 && index < count()) scroll_to(index);
}

void RowList::choose(int index) {
    select(index);
    notify_parent(win_, Note::selchanged);
}

void RowList::paintEvent(QPaintEvent* pe) {
    QPainter p(viewport());
    const QRect area = pe->rect();
    const int h = row_height(), width = viewport()->width();
    p.fillRect(area, palette().color(QPalette::Base));
    int first = top() + std::max(0, area.top()) / h;
    int last = std::min(count() - 1, top() + area.bottom() / h);
    for (int i = first; i <= last; ++i) {
        unsigned state = 0;
        if (i == sel_) state |= ods_selected;
        if (i == sel_ && hasFocus()) state |= ods_focus;
        owner_row_paint(win_, &p, i, (i - top()) * h, width, h, state, rows_[static_cast<std::size_t>(i)]);
        if (!plat::find(win_)) return;  // the handler destroyed the list (QWidget has a find of its own)
    }
}

void RowList::resizeEvent(QResizeEvent* e) {
    QAbstractScrollArea::resizeEvent(e);
    bar_update();
}

// The bar moved by the user (its own moves follow top_).
void RowList::scrollContentsBy(int, int) {
    if (syncing_) return;
    top_ = verticalScrollBar()->value();
    viewport()->update();
}

void RowList::mousePressEvent(QMouseEvent* m) {
    if (m->button() != Qt::LeftButton) return;
    int r = row_at(static_cast<int>(m->position().y()));
    if (r >= 0) choose(r);
}

void RowList::mouseDoubleClickEvent(QMouseEvent* m) {
    if (m->button() == Qt::LeftButton && row_at(static_cast<int>(m->position().y())) >= 0)
        notify_parent(win_, Note::activated);
}

void RowList::keyPressEvent(QKeyEvent* k) {
    if (count() == 0) return QAbstractScrollArea::keyPressEvent(k);
    int at = sel_, page = whole_rows();
    switch (k->key()) {
        case Qt::Key_Up: at = std::max(0, sel_ - 1); break;
        case Qt::Key_Down: at = std::min(count() - 1, sel_ + 1); break;
        case Qt::Key_PageUp: at = std::max(0, sel_ - page); break;
        case Qt::Key_PageDown: at = std::min(count() - 1, std::max(0, sel_) + page); break;
        case Qt::Key_Home: at = 0; break;
        case Qt::Key_End: at = count() - 1; break;
        default: return QAbstractScrollArea::keyPressEvent(k);
    }
    if (at != sel_) choose(at);
}

RowList* row_list_of(Win w) {
    WinObj* o = find(w);
    return o ? dynamic_cast<RowList*>(o->widget.data()) : nullptr;
}

}  // namespace plat
