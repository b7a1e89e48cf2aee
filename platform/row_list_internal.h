// A list box for very many rows of one height, drawn by its parent: adding a
// row at the end and selecting it cost the same however long the list is.
// Inside the platform only; the list calls in controls.h reach it.
#pragma once

#include <QAbstractScrollArea>
#include <QScrollBar>

#include <optional>
#include <string>
#include <vector>

#include "platform/window.h"

namespace plat {

// The list's bar: a change of its range or value is painted only when it
// changes what the bar looks like (its slider, groove and arrows). A log that grows by a line at a time
// moves its slider by a pixel now and then; painting the bar (and what
// lies beneath it) for every line cost more than the rows.
class SteadyBar : public QScrollBar {
public:
    static constexpr int paint_band_rows = 24;
    static inline bool drawn_whole = false;  // for tests: one drawing, no bands
    explicit SteadyBar(Qt::Orientation o) : QScrollBar(o) {}
    long paints() const { return paints_; }
    long changes() const { return changes_; }
    // A drawing of the bar made aside (a grab) is not what shows: it is not
    // counted, and the next change is painted whatever it looks like.
    void drawn_aside(long paints_before);

protected:
    void sliderChange(SliderChange change) override;
    void paintEvent(QPaintEvent* e) override;

private:
    struct Look {
        QRect rect, slider, groove, add, sub;
        int state = 0;
        bool empty = false;
        qint64 palette = 0;
        bool operator==(const Look&) const = default;
    };
    Look look() const;

    std::optional<Look> shown_;  // what the last paint drew
    bool check_due_ = false;     // a change waits to be judged
    long paints_ = 0;
    long changes_ = 0;  // of its range, page or value
    bool in_band_ = false;  // drawing one band of a paint
};

class RowList : public QAbstractScrollArea {
public:
    RowList(Win w, QWidget* parent);

    int count() const { return static_cast<int>(rows_.size()); }
    const std::string& item(int i) const { return rows_[static_cast<std::size_t>(i)]; }
    int selected() const { return sel_; }
    int top() const;
    int row_at(int y) const;

    void add(std::string text);
    void insert(int index, std::string text);
    void remove(int index);
    void clear();
    // Selects a row (-1: none) and scrolls it into view; tells nobody.
    void select(int index);
    void set_top(int index);
    long row_updates() const { return row_updates_; }
    // The bar and the view now, for a drawing made aside (a grab).
    void view_now() {
        if (sync_due_) view_sync();
    }

protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    int row_height() const;
    int whole_rows() const;
    int last_top() const;  // the top row that shows the last page
    void bar_update();
    void row_update(int index);
    void scroll_to(int top);
    void choose(int index);  // by the user: selects and tells the parent
    // The bar and the view are made to match the rows and the top row once,
    // before the next paint: a busy log adds and selects a line many times
    // between two paints, and each change of the bar's range and value, and
    // each row marked, was a round of the toolkit's own.
    void view_due();
    void view_sync();

    Win win_;
    std::vector<std::string> rows_;
    int sel_ = -1;
    int top_ = 0;  // the first row in view; the bar follows it
    mutable int height_ = -1;
    long row_updates_ = 0;  // rows marked for drawing again, one by one
    bool sync_due_ = false, bar_due_ = false, all_due_ = false, syncing_ = false;
    std::vector<int> rows_due_;  // rows to draw again, when not all of them
};

// The list of a list box created with st_many_rows, or null.
RowList* row_list_of(Win w);

}  // namespace plat
