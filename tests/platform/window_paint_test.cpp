// Self-drawn windows with their own scroll bars: bars that come and go with
// their ranges, a client area beside them, size events only on a real change,
// paints erased and clipped to what was invalid, scrolling that keeps pixels,
// redraw held off and on.
#include <gtest/gtest.h>

#include <vector>

#include "platform/draw.h"
#include "platform/gui.h"
#include "platform/testing.h"
#include "tests/support/settle.h"
#include "platform/paint.h"
#include "platform/scrollbars.h"

namespace {

using testing_support::settle;
using plat::Answer;
using plat::Bar;
using plat::Event;
using plat::Rect;
using plat::rgb;
using plat::Win;

// The tests tell paint passes apart by colour: blue comes from the window's own update handler,
// red is drawn from outside it as a marker.
constexpr plat::Colour white = rgb(255, 255, 255);
constexpr plat::Colour blue = rgb(0, 0, 255);
constexpr plat::Colour red = rgb(255, 0, 0);

// Paints itself blue where asked, and records its paints and sizes.
struct Canvas {
    // Update rectangles in the order the paints came, so a test that clears this first sees
    // exactly the paints its own action caused.
    std::vector<Rect> updates;
    std::vector<plat::Size> sizes;
    std::vector<Event> scrolls;
    // The returned handler keeps a pointer to this Canvas, so the Canvas must stay at its address
    // for as long as the window can still receive events.
    plat::Handler handler() {
        return [this](Win w, const Event& e) {
            switch (e.kind) {
                case plat::Ev::update: {
                    updates.push_back(e.rect);
                    plat::Dc dc(w);
                    // The fill asks for the whole client area, not e.rect, so any pixel outside
                    // the update that keeps its old colour shows that the Dc did the clipping.
                    dc.fill_rect(plat::client_rect(w), blue);  // clipped to what was invalid
                    return Answer::done();
                }
                // For a size event x and y carry the new client width and height, which is the
                // area beside the bars and not the outer size.
                case plat::Ev::size: sizes.push_back(plat::Size{e.x, e.y}); return Answer::done();
                case plat::Ev::vscroll:
                case plat::Ev::hscroll: scrolls.push_back(e); return Answer::done();
                default: return Answer::declined();
            }
        };
    }
};

class WindowPaint : public ::testing::Test {
protected:
    void SetUp() override {
        plat::app_init();
        top_ = plat::create_modeless(plat::desktop(), "", Rect{40, 40, 300, 260}, 0,
                                     [](Win, const Event&) { return Answer::declined(); });
        // Both bar styles are set, but with no range given yet neither bar shows and the client
        // area is the full 200 by 150.
        w_ = plat::create_child(top_, 1, Rect{0, 0, 200, 150}, "", plat::st_hscroll | plat::st_vscroll, c_.handler());
        settle();
    }
    void TearDown() override {
        // Runs while c_ is still a live member, because the child's handler writes into it.
        // Pending events are then worked off before the next test creates its windows.
        plat::destroy(top_);
        plat::process_pending();
    }
    Win top_ = plat::no_win, w_ = plat::no_win;
    Canvas c_;
};

TEST_F(WindowPaint, BarsShowWhileTheRangeExceedsThePageAndTakeRoomFromTheClient) {
    EXPECT_EQ(plat::client_rect(w_), (Rect{0, 0, 200, 150}));
    EXPECT_FALSE(plat::win_scroll_shown(w_, Bar::vert));
    // Drops the sizes recorded while the window was created, so the list compared below holds what
    // the bar caused.
    c_.sizes.clear();
    plat::win_scroll_set_range(w_, Bar::vert, 0, 400);
    // The range 0 to 400 has 401 positions, more than the page of 150, so the bar is due.
    plat::win_scroll_set_page(w_, Bar::vert, 150);
    settle();
    EXPECT_TRUE(plat::win_scroll_shown(w_, Bar::vert));
    const int bar = plat::metric(plat::Metric::scroll_w);
    EXPECT_EQ(plat::client_rect(w_), (Rect{0, 0, 200 - bar, 150}));
    // Range and page were set in two calls, yet one size event is expected for the one real change
    // of the client area.
    EXPECT_EQ(c_.sizes, (std::vector<plat::Size>{{200 - bar, 150}}));
    // The position stays within min .. max - (page - 1).
    plat::win_scroll_set_pos(w_, Bar::vert, 1000);
    // The highest position is 400 - (150 - 1) = 251, where the last page ends exactly at 400; 1000
    // is cut back to that.
    EXPECT_EQ(plat::win_scroll_pos(w_, Bar::vert), 251);
    plat::win_scroll_set_pos(w_, Bar::vert, -5);
    EXPECT_EQ(plat::win_scroll_pos(w_, Bar::vert), 0);
    // The same client size again sends nothing; a page that covers the range hides the bar.
    plat::move(w_, Rect{0, 0, 200, 150});
    settle();
    EXPECT_EQ(c_.sizes.size(), 1u);
    // 401 is the smallest page that covers 0 to 400 with both ends counted; a page of 400 would
    // still leave one step to scroll.
    plat::win_scroll_set_page(w_, Bar::vert, 401);
    settle();
    EXPECT_FALSE(plat::win_scroll_shown(w_, Bar::vert));
    EXPECT_EQ(plat::client_rect(w_), (Rect{0, 0, 200, 150}));
    // What the user does on a bar reaches the window, and the bar stays put.
    plat::win_scroll_set_page(w_, Bar::vert, 100);
    // The dragged position travels in the event's data. Moving the bar is left to the window's
    // handler, and since Canvas merely records the event, the position read below is still 0.
    plat::win_scroll_user(w_, Bar::vert, plat::Note::thumb_track, 77);
    ASSERT_EQ(c_.scrolls.size(), 1u);
    EXPECT_EQ(c_.scrolls[0].note, plat::Note::thumb_track);
    EXPECT_EQ(c_.scrolls[0].data, 77);
    EXPECT_EQ(plat::win_scroll_pos(w_, Bar::vert), 0);
}

TEST_F(WindowPaint, APaintIsErasedAndClippedToWhatWasInvalid) {
    plat::set_background(w_, white);
    plat::invalidate(w_);
    settle();
    // Confirms the blue starting picture; without it the blue pixels checked later would prove
    // nothing.
    ASSERT_EQ(plat::backing_picture(w_).pixel(100, 100), blue);
    {
        // Draws outside an update, so red covers the whole client until something is invalidated.
        // Whatever turns blue afterwards was repainted.
        plat::Dc dc(w_);
        dc.fill_rect(Rect{0, 0, 200, 150}, red);
    }
    c_.updates.clear();
    plat::invalidate_rect(w_, Rect{10, 20, 30, 40});
    settle();
    ASSERT_EQ(c_.updates, (std::vector<Rect>{{10, 20, 30, 40}}));
    plat::Picture p = plat::backing_picture(w_);
    // Right and bottom edges are exclusive: (29,39) is the last pixel inside {10,20,30,40}, while
    // x = 30 and x = 9 lie just outside and stay red.
    EXPECT_EQ(p.pixel(10, 20), blue);
    EXPECT_EQ(p.pixel(29, 39), blue);
    EXPECT_EQ(p.pixel(30, 39), red);
    EXPECT_EQ(p.pixel(9, 20), red);
}

TEST_F(WindowPaint, ScrollingMovesThePixelsAndRepaintsOnlyTheUncoveredStrip) {
    plat::invalidate(w_);
    settle();
    {
        plat::Dc dc(w_);
        dc.set_pixel(50, 60, red);
    }
    c_.updates.clear();
    // A negative dy moves the content up, so the red pixel goes from y 60 to 40 and the bottom 20
    // rows, 130 to 150, are uncovered.
    plat::scroll_client(w_, 0, -20);
    settle();
    plat::Picture p = plat::backing_picture(w_);
    EXPECT_EQ(p.pixel(50, 40), red);
    EXPECT_EQ(p.pixel(50, 60), blue);
    EXPECT_EQ(c_.updates, (std::vector<Rect>{{0, 130, 200, 150}}));
    c_.updates.clear();
    // A positive dx moves the content right: the same red pixel goes from x 50 to 65 and the strip
    // from 0 to 15 on the left needs painting.
    plat::scroll_client(w_, 15, 0);
    settle();
    EXPECT_EQ(plat::backing_picture(w_).pixel(65, 40), red);
    EXPECT_EQ(c_.updates, (std::vector<Rect>{{0, 0, 15, 150}}));
}

TEST_F(WindowPaint, TextWidthsAreThoseOfTheFont) {
    plat::Font f{"MS Sans Serif", 8, plat::fs_none};
    plat::Dc dc(w_);
    dc.set_font(f);
    for (const char* s : {"", "a.htm", "W&W", "longer name with spaces"}) {
        // The width measured without a window has to match what a Dc with the same font reports,
        // or layouts computed beforehand would not fit the drawn text.
        EXPECT_EQ(plat::text_width(f, s), dc.text_extent(s).w) << s;
        EXPECT_EQ(plat::text_width(f, s), plat::text_width(f, s));
    }
    // Bold must measure differently, so a width may not be shared between fonts that differ in
    // style alone.
    EXPECT_NE(plat::text_width(plat::Font{"MS Sans Serif", 8, plat::fs_bold}, "MMMM"), plat::text_width(f, "MMMM"));
}

// Where the digits are said to be alike, lines of a run that differ only in
// their numbers measure the same; the bound is never below the width.
TEST_F(WindowPaint, LinesDifferingInDigitsOnlyAreEquallyWideWhereDigitsAreAlike) {
    for (plat::Font f : {plat::Font{"MS Sans Serif", 8, plat::fs_none}, plat::Font{"MS Sans Serif", 8, plat::fs_bold},
                         plat::Font{"Courier New", 10, plat::fs_none}}) {
        // Each pair has the same length with digits in the same places, so any difference in width
        // could come from the digits alone.
        const std::vector<std::string> lines = {"Sending /tmp/site/d117/page47.htm", "Sending /tmp/site/d983/page01.htm",
                                                "227 Entering Passive Mode (127,0,0,1,45,125).",
                                                "227 Entering Passive Mode (198,7,4,9,11,111)."};
        for (const auto& l : lines) EXPECT_GE(plat::text_width_bound(f, l), plat::text_extent(f, l).w) << l;
        // Fonts whose digits differ in width promise no equal lines; for them the bound checked
        // above is all that holds.
        if (!plat::digits_alike(f)) continue;
        EXPECT_EQ(plat::text_extent(f, lines[0]).w, plat::text_extent(f, lines[1]).w) << f.face;
        EXPECT_EQ(plat::text_extent(f, lines[2]).w, plat::text_extent(f, lines[3]).w) << f.face;
    }
}

TEST_F(WindowPaint, WithRedrawOffNothingIsPaintedUntilItIsOnAgain) {
    int paints = 0;
    Win w = plat::create_child(top_, 5, Rect{0, 160, 50, 210}, "", 0, [&](Win, const Event& e) {
        if (e.kind == plat::Ev::update) ++paints;
        return Answer::done();
    });
    settle();
    // Gets the first paint out of the way, so the count taken next is a steady baseline.
    plat::repaint_now(w);
    const int before = paints;
    plat::set_redraw(w, false);
    plat::invalidate(w);
    // Even a forced repaint of an invalid window must not paint while redraw is off.
    plat::repaint_now(w);
    settle();
    EXPECT_EQ(paints, before);
    plat::set_redraw(w, true);
    plat::repaint_now(w);
    // Asks for more paints rather than exactly one, leaving open how many passes turning redraw on
    // takes.
    EXPECT_GT(paints, before);
}

}  // namespace
