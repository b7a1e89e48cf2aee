// A list box of very many rows (the log box's kind): rows drawn by the parent,
// the newest one selected and in view however long the list grows, clicks,
// and paints held to one a second while the loop waits.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/draw.h"
#include "platform/files.h"
#include "platform/gui.h"
#include "platform/testing.h"
#include "tests/support/list_window.h"

namespace {

using plat::Answer;
using plat::Ev;
using plat::Event;
using plat::Note;
using plat::Rect;
using plat::Win;

constexpr int row_h = 10;
const plat::Colour plain = plat::rgb(0, 200, 0), chosen = plat::rgb(200, 0, 0);

class RowList : public testing_support::ListWindowTest {
protected:
    void SetUp() override {
        plat::app_init();
        top_ = plat::create_modeless(plat::desktop(), "", Rect{40, 40, 340, 260}, 0, [this](Win, const Event& e) {
            if (e.kind == Ev::control) notes.push_back(e.note);
            if (e.kind == Ev::ownermeasureitem) return Answer::done(plat::measure_answer(1024, row_h));
            if (e.kind == Ev::ownerdraw && e.wparam == plat::odt_listbox) {
                ++drawn;
                plat::Dc dc(e.ctl);
                dc.fill_rect(e.rect, (e.item_state & plat::ods_selected) ? chosen : plain);
                return Answer::done();
            }
            return Answer::declined();
        });
        plat::show(top_, true);
        list_ = plat::create_control(top_, plat::Ctl::listbox, 3, Rect{0, 0, 150, 100}, "",
                                     plat::st_owner_draw | plat::st_many_rows);
        settle();
    }

    // What shows of the list is what a fresh drawing of it shows.
    void shows_as_drawn() {
        plat::Picture shown = plat::shown_pixels(list_), fresh = plat::grab(list_);
        ASSERT_FALSE(shown.null());
        ASSERT_EQ(shown.width(), fresh.width());
        for (int y = 0; y < fresh.height(); ++y)
            for (int x = 0; x < fresh.width(); ++x) ASSERT_EQ(shown.pixel(x, y), fresh.pixel(x, y)) << x << "," << y;
    }

    int drawn = 0;
};

TEST_F(RowList, TheNewestOfManyRowsIsSelectedAndShownAtTheBottom) {
    const int n = 50000;
    for (int i = 0; i < n; ++i) {
        plat::list_add(list_, "line " + std::to_string(i));
        plat::list_select(list_, plat::list_count(list_) - 1);
    }
    settle();
    ASSERT_EQ(plat::list_count(list_), n);
    EXPECT_EQ(plat::list_item(list_, 12345), "line 12345");
    EXPECT_EQ(plat::list_item(list_, n), "");
    EXPECT_EQ(plat::list_selected(list_), n - 1);
    const int visible = plat::client_rect(list_).height() / row_h;
    EXPECT_EQ(plat::list_top_index(list_), n - visible);
    plat::Picture shot = plat::grab(list_);
    EXPECT_EQ(shot.pixel(20, (visible - 1) * row_h + row_h / 2), chosen);
    EXPECT_EQ(shot.pixel(20, row_h / 2), plain);
    EXPECT_TRUE(notes.empty());  // selecting from the program tells nobody
    plat::list_clear(list_);
    EXPECT_EQ(plat::list_count(list_), 0);
    EXPECT_EQ(plat::list_selected(list_), -1);
}

// A log growing by a line at a time: its slider stays where it is for most
// lines, and the bar is painted only when it moves. What shows is what a
// fresh drawing of the list shows, at every step.
TEST_F(RowList, ALineThatLeavesTheBarLookingAsItWasPaintsNoBar) {
    auto add = [&](int n) {
        for (int i = 0; i < n; ++i) {
            plat::list_add(list_, "line");
            plat::list_select(list_, plat::list_count(list_) - 1);
        }
        settle();
    };
    add(5000);
    const long before = plat::list_bar_paints(list_);
    ASSERT_GT(before, 0) << "the bar shows";
    add(1);
    add(1);
    add(1);
    EXPECT_EQ(plat::list_bar_paints(list_), before) << "the slider stayed at the bottom, as small as it gets";
    shows_as_drawn();
    // Not selected: the value is no longer the end of the range.
    plat::list_add(list_, "line");
    settle();
    shows_as_drawn();
    const long moved = plat::list_bar_paints(list_);
    plat::list_set_top_index(list_, 0);
    settle();
    EXPECT_GT(plat::list_bar_paints(list_), moved) << "the slider moved to the top";
    shows_as_drawn();
}

// A line added and selected from outside the loop (a run's line for each
// file it sends) posts nothing that wakes the loop, and the bar still shows
// where the list stands once painted.
TEST_F(RowList, ALineAddedFromOutsideTheLoopWakesItForNothing) {
    for (int i = 0; i < 300; ++i) plat::list_add(list_, "line " + std::to_string(i));
    plat::list_select(list_, plat::list_count(list_) - 1);
    settle();
    plat::list_set_top_index(list_, 0);
    settle();
    const long posts = plat::loop_drain_posts();
    plat::list_add(list_, "one more");
    plat::list_select(list_, plat::list_count(list_) - 1);
    EXPECT_EQ(plat::loop_drain_posts(), posts);
    settle();
    shows_as_drawn();
}

// A selection that scrolls has the whole view drawn again, so it marks no
// row of its own; one in view marks the old row and the new. Either way what
// shows is what a fresh drawing shows.
TEST_F(RowList, ASelectionThatScrollsMarksNoRowBesides) {
    for (int i = 0; i < 30; ++i) plat::list_add(list_, "line " + std::to_string(i));
    plat::list_select(list_, 2);
    settle();
    const int visible = plat::client_rect(list_).height() / row_h;
    struct Case {
        int select, top;
        long marked;
    } cases[] = {{3, 0, 2}, {29, 30 - visible, 0}, {28, 30 - visible, 2}, {0, 0, 0}, {29, 30 - visible, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.select);
        const long before = plat::list_row_updates(list_);
        plat::list_select(list_, c.select);
        EXPECT_EQ(plat::list_row_updates(list_) - before, c.marked);
        EXPECT_EQ(plat::list_top_index(list_), c.top);
        settle();
        plat::Picture shown = plat::shown_pixels(list_), drawn = plat::grab(list_);
        ASSERT_EQ(shown.height(), drawn.height());
        for (int y = 0; y < drawn.height(); ++y)
            ASSERT_EQ(shown.pixel(20, y), drawn.pixel(20, y)) << y;
        EXPECT_EQ(shown.pixel(20, (c.select - c.top) * row_h + row_h / 2), chosen);
    }
}

TEST_F(RowList, InsertAndRemoveKeepTheSelectedRowAndPointsFindRowsWhereverScrolled) {
    for (char c = 'a'; c <= 't'; ++c) plat::list_add(list_, std::string(1, c));
    plat::list_select(list_, 2);
    EXPECT_EQ(plat::list_insert(list_, 0, "x"), 0);
    EXPECT_EQ(plat::list_insert(list_, 99, "z"), 21);
    EXPECT_EQ(plat::list_selected(list_), 3);
    EXPECT_EQ(plat::list_item(list_, 3), "c");
    plat::list_remove(list_, 0);
    EXPECT_EQ(plat::list_selected(list_), 2);
    plat::list_remove(list_, 2);
    EXPECT_EQ(plat::list_selected(list_), -1);
    plat::list_set_top_index(list_, 4);
    EXPECT_EQ(plat::list_top_index(list_), 4);
    EXPECT_EQ(plat::list_item_at(list_, 2 * row_h + 1), 6);
    EXPECT_EQ(plat::list_item_at(list_, 5000), -1);
    plat::list_set_top_index(list_, 19);  // no further than the last page
    EXPECT_EQ(plat::list_top_index(list_), 20 - plat::client_rect(list_).height() / row_h);
}

TEST_F(RowList, AClickSelectsAndNotifiesAgainOnTheSelectedRowAndADoubleClickActivates) {
    for (const char* s : {"a", "b", "c"}) plat::list_add(list_, s);
    settle();
    click_row_at(row_h + 3);
    EXPECT_EQ(plat::list_selected(list_), 1);
    click_row_at(row_h + 3);
    EXPECT_EQ(notes, (std::vector<Note>{Note::selchanged, Note::selchanged}));
    click_row_at(9 * row_h);  // below the last row: nothing
    EXPECT_EQ(notes.size(), 2u);
    notes.clear();
    click_row_at(3, Ev::mousedbl);
    EXPECT_NE(std::find(notes.begin(), notes.end(), Note::activated), notes.end());
}

TEST_F(RowList, WhileTheLoopWaitsPaintsAreHeldAndProcessPendingShowsTheLast) {
    plat::list_add(list_, "first");
    settle();
    const int before = drawn;
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 400; ++i) {
        plat::list_add(list_, std::to_string(i));
        plat::list_select(list_, plat::list_count(list_) - 1);
        plat::process_pending_wait(0);
    }
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    // At most one paint of the visible rows per 40 ms, and one at the end.
    const int rows_per_paint = plat::client_rect(list_).height() / row_h + 1;
    EXPECT_LE(drawn - before, (ms / 40 + 2) * rows_per_paint) << ms << " ms";
    plat::process_pending();
    plat::Picture shot = plat::grab(list_);
    const int visible = plat::client_rect(list_).height() / row_h;
    EXPECT_EQ(plat::list_item(list_, plat::list_top_index(list_) + visible - 1), "399");
    EXPECT_EQ(shot.pixel(20, (visible - 1) * row_h + row_h / 2), chosen);
}

// A held paint goes out with the first wake-up after its gap, before the
// loop sleeps again, and not only when a timer of its own comes round.
TEST_F(RowList, AHeldPaintRidesOnTheFirstWakeUpAfterItsGap) {
    std::uint64_t ticks = 5000000;
    plat::set_tick_source([&] { return ticks; });
    plat::list_add(list_, "first");
    settle();
    plat::process_pending_wait(0);  // the gap starts from this paint
    const int before = drawn;
    plat::list_add(list_, "second");
    for (int i = 0; i < 3; ++i) plat::process_pending_wait(1);
    EXPECT_EQ(drawn, before) << "held inside its gap";
    // Most of a second later: still inside it.
    ticks += 900;
    for (int i = 0; i < 3; ++i) plat::process_pending_wait(1);
    EXPECT_EQ(drawn, before) << "held for a second";
    ticks += 101;
    plat::process_pending_wait(1);
    plat::set_tick_source(nullptr);
    EXPECT_GT(drawn, before) << "out with the wake-up";
}

// A run adds and selects lines far faster than paints go out: the list's
// bar and view are brought to its rows once, before the paint that shows
// them, not at each line or each pass of the loop.
TEST_F(RowList, LinesAddedWhileAPaintIsHeldMoveTheBarOnceWhenItGoesOut) {
    std::uint64_t ticks = 5000000;
    plat::set_tick_source([&] { return ticks; });
    for (int i = 0; i < 40; ++i) plat::list_add(list_, "line " + std::to_string(i));
    settle();
    plat::process_pending_wait(0);  // the gap starts from this paint
    const long changes = plat::list_bar_changes(list_), paints = plat::list_bar_paints(list_);
    for (int i = 0; i < 100; ++i) {
        plat::list_add(list_, "more " + std::to_string(i));
        plat::list_select(list_, plat::list_count(list_) - 1);
        plat::process_pending_wait(0);
    }
    EXPECT_LE(plat::list_bar_changes(list_) - changes, 3) << "once before the held paint, not at each line";
    EXPECT_EQ(plat::list_bar_paints(list_), paints) << "held";
    ticks += 1001;
    plat::process_pending_wait(1);
    plat::set_tick_source(nullptr);
    EXPECT_LE(plat::list_bar_changes(list_) - changes, 6);
    EXPECT_GT(plat::list_bar_paints(list_), paints) << "out with the paint";
    const int visible = plat::client_rect(list_).height() / row_h;
    EXPECT_EQ(plat::list_top_index(list_), plat::list_count(list_) - visible);
    settle();
    shows_as_drawn();
}

// The toolkit's worker threads for large fills, started at the first such
// fill of the process.
int toolkit_workers() {
    int n = 0;
    std::error_code ec;
    for (const auto& t : std::filesystem::directory_iterator("/proc/self/task", ec)) {
        std::ifstream comm(t.path() / "comm");
        std::string name;
        std::getline(comm, name);
        n += name == "Thread (pooled)";
    }
    return n;
}

// A tall list's bar is drawn in bands: no fill of it goes to the worker
// threads, the toolkit takes none of the bands for a repaint inside the
// bar's paint, and its pixels are those of one drawing.
TEST_F(RowList, ATallBarIsDrawnInBandsWithThePixelsOfOneDrawing) {
    plat::toolkit_warnings_take();
    Win tall = plat::create_control(top_, plat::Ctl::listbox, 4, Rect{160, 0, 300, 210}, "",
                                    plat::st_owner_draw | plat::st_many_rows);
    for (int i = 0; i < 300; ++i) plat::list_add(tall, "row " + std::to_string(i));
    plat::list_select(tall, 150);
    settle();
    EXPECT_EQ(toolkit_workers(), 0);
    EXPECT_EQ(plat::toolkit_warnings_take(), std::vector<std::string>{});
    const plat::Picture banded = plat::shown_pixels(tall);
    plat::list_bars_drawn_whole(true);
    plat::show(tall, false);
    plat::show(tall, true);
    settle();
    plat::list_bars_drawn_whole(false);
    const plat::Picture whole = plat::shown_pixels(tall);
    ASSERT_EQ(banded.width(), whole.width());
    ASSERT_EQ(banded.height(), whole.height());
    int differ = 0;
    for (int y = 0; y < whole.height(); ++y)
        for (int x = 0; x < whole.width(); ++x) differ += banded.pixel(x, y) != whole.pixel(x, y);
    EXPECT_EQ(differ, 0);
}

}  // namespace
