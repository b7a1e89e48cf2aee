// Dragging the pane borders: the inverted drag line, the limits of a drag and
// the percentage saved on release.
#include <gtest/gtest.h>

#include "app/mainwin.h"
#include "core/datafile.h"
#include "core/globals.h"
#include "core/ids.h"
#include "platform/draw.h"
#include "platform/gui.h"
#include "platform/testing.h"
#include "tests/support/drawn.h"
#include "tests/support/fixture.h"

namespace {

using plat::Colour;
using plat::Ev;
using plat::Rect;
using plat::Win;
using testing_support::AppTest;
using testing_support::settle;

// Inverting twice gives the colour back: 0x112233 becomes 0xEEDDCC and then 0x112233 again.
Colour inverted(Colour c) { return c ^ 0xFFFFFFu; }

// The tests drag the two borders with made-up mouse events given in the main window's coordinates,
// and compare pictures taken before, during and after. The percentages are of a client area 800
// wide and 600 high, read back from the data after the release.
class Borders : public testing_support::DrawnAppTest {
protected:
    void SetUp() override {
        DrawnAppTest::SetUp();
        h_ = plat::child_by_id(main_, core::id_hborder);
        v_ = plat::child_by_id(main_, core::id_vborder);
        // A press focuses the border it lands on, and the site list shows its
        // focus only once the window is active, which the desktop makes it
        // whenever it gets to that: with the focus on a border from the start,
        // no shot depends on when that is.
        plat::set_focus(h_);
        settle();
    }
    // Settles first, so that painting still under way doesn't show up as a difference between two
    // pictures.
    plat::Picture shot() {
        settle();
        return plat::grab(main_);
    }
    // A mouse action at (x, y) of the main window's client area, on border b.
    void mouse(Win b, Ev kind, int x, int y, int button = plat::btn_left) {
        Rect r = plat::rect_of(b);
        plat::mouse_user(b, kind, x - r.l, y - r.t, button);
    }
    std::int64_t stored(const char* key) { return core::cfgi_get("_other_", key).value_or(-1); }

    Win h_ = plat::no_win, v_ = plat::no_win;
};

TEST_F(Borders, EachBorderHasItsSizingCursor) {
    EXPECT_EQ(plat::cursor_of(h_), plat::Cursor::size_ns);
    EXPECT_EQ(plat::cursor_of(v_), plat::Cursor::size_we);
}

// The press inverts the three rows the border covers, the move puts those back and inverts the
// rows at the new place, and the release at 400 of 600 is saved rounded to 67.
TEST_F(Borders, HorizontalDragShowsAnInvertedLineAndSavesTheReleasePercentage) {
    ASSERT_EQ(plat::rect_of(h_), (Rect{1, 361, 799, 364}));
    plat::Picture before = shot();
    mouse(h_, Ev::mousedown, 400, 362);
    EXPECT_EQ(plat::mouse_capture(), h_);
    plat::Picture pressed = shot();
    for (int y : {361, 362, 363}) EXPECT_EQ(pressed.pixel(200, y), inverted(before.pixel(200, y))) << y;
    EXPECT_EQ(pressed.pixel(200, 364), before.pixel(200, 364));
    // The border ends before column 799, so the line reaches further than the window that is
    // dragged.
    EXPECT_EQ(pressed.pixel(799, 362), inverted(before.pixel(799, 362)));  // across the whole width

    mouse(h_, Ev::mousemove, 400, 400);
    plat::Picture moved = shot();
    EXPECT_EQ(moved.pixel(200, 362), before.pixel(200, 362));
    EXPECT_EQ(moved.pixel(200, 400), inverted(before.pixel(200, 400)));

    mouse(h_, Ev::mouseup, 400, 400);
    EXPECT_EQ(plat::mouse_capture(), plat::no_win);
    EXPECT_EQ(stored("hborder"), 67);  // 66.67
}

// The press alone sets the position to save: 362 of 600 is 60.33, saved as 60.
TEST_F(Borders, PressAndReleaseWithoutAMoveSavesThePressPositionAndRemovesTheLine) {
    plat::Picture before = shot();
    mouse(h_, Ev::mousedown, 400, 362);
    mouse(h_, Ev::mouseup, 400, 362);
    EXPECT_EQ(stored("hborder"), 60);  // 60.33
    EXPECT_TRUE(shot().same_pixels(before));
}

// A move beyond a limit is ignored, not cut down to the limit. The move to 300 counts and gives 50
// percent; 110 and 545 don't, and neither does the release at 545. Across, 500 of 800 is 62.5,
// saved as 63.
TEST_F(Borders, MovesPastTheLimitsLeaveTheLineWhereItLastWas) {
    mouse(h_, Ev::mousedown, 400, 362);
    mouse(h_, Ev::mousemove, 400, 300);
    mouse(h_, Ev::mousemove, 400, 110);
    mouse(h_, Ev::mousemove, 400, 545);
    mouse(h_, Ev::mouseup, 400, 545);
    EXPECT_EQ(stored("hborder"), 50);

    mouse(v_, Ev::mousedown, 322, 200);
    mouse(v_, Ev::mousemove, 500, 200);
    mouse(v_, Ev::mousemove, 20, 200);
    mouse(v_, Ev::mousemove, 780, 200);
    mouse(v_, Ev::mouseup, 780, 200);
    EXPECT_EQ(stored("vborder"), 63);  // 62.5
}

// With the log box shown, the line's lower end follows the horizontal border's percentage: 60
// percent of 600 is 360, and row 358 is the last one inverted.
TEST_F(Borders, VerticalLineEndsAboveTheLogBoxOrAboveTheStatusLine) {
    Rect v = plat::rect_of(v_);
    plat::Picture before = shot();
    mouse(v_, Ev::mousedown, 322, 200);
    plat::Picture p = shot();
    EXPECT_EQ(p.pixel(322, v.t), inverted(before.pixel(322, v.t)));
    EXPECT_EQ(p.pixel(322, 358), inverted(before.pixel(322, 358)));
    EXPECT_EQ(p.pixel(322, 359), before.pixel(322, 359));  // one pixel above 60 % of 600
    mouse(v_, Ev::mouseup, 322, 200);
    EXPECT_EQ(stored("vborder"), 40);  // 40.25

    ASSERT_TRUE(core::cfgi_replace("_view_", "logbox", 0));
    // The size event makes the window lay itself out again without the log box, so a new picture
    // to compare with is needed after it.
    plat::send(main_, plat::Event::size(0, 0));
    before = shot();
    mouse(v_, Ev::mousedown, 322, 200);
    p = shot();
    EXPECT_EQ(p.pixel(322, 570), inverted(before.pixel(322, 570)));
    EXPECT_EQ(p.pixel(322, 571), before.pixel(322, 571));  // 29 above the bottom
    mouse(v_, Ev::mouseup, 322, 200);
}

// The vertical line takes its lower end from the horizontal border's record. Without that record
// the press is declined and nothing is drawn, and the release after it saves nothing.
TEST_F(Borders, WithoutTheHorizontalBorderRecordTheVerticalDragDoesNotStart) {
    for (const auto& rec : core::data().walk("_other_"))
        if (rec.term.is("cfgi", 2) && rec.term.args[0].s == "hborder") core::data().remove(rec.ref);
    plat::Picture before = shot();
    // Sent by hand, because the mouse helper doesn't give back the answer that is checked here.
    EXPECT_FALSE(plat::send(v_, [] {
                     plat::Event e = plat::Event::of(Ev::mousedown);
                     e.x = 1;
                     e.y = 50;
                     e.button = plat::btn_left;
                     return e;
                 }())
                     .handled);
    EXPECT_TRUE(shot().same_pixels(before));
    mouse(v_, Ev::mouseup, 322, 200);
    EXPECT_EQ(stored("vborder"), 40);
}

// A left drag to 300 would have saved 50, so the 60 still stored shows that the whole drag was
// ignored.
TEST_F(Borders, RightButtonDoesNothing) {
    plat::Picture before = shot();
    mouse(h_, Ev::mousedown, 400, 362, plat::btn_right);
    EXPECT_EQ(plat::mouse_capture(), plat::no_win);
    mouse(h_, Ev::mousemove, 400, 300, plat::btn_right);
    mouse(h_, Ev::mouseup, 400, 300, plat::btn_right);
    EXPECT_TRUE(shot().same_pixels(before));
    EXPECT_EQ(stored("hborder"), 60);
}

// A client area without height (or width) has no percentages to save.
TEST_F(Borders, AZeroSizedClientAreaLeavesTheBordersAsTheyAre) {
    Win real = core::global_facts().main;
    // This child has a width of 300 and no height, so a percentage of its height would mean
    // dividing by zero.
    Win flat = plat::create_child(main_, 4242, Rect{0, 0, 300, 0}, "", 0,
                                  [](Win, const plat::Event&) { return plat::Answer::done(); });
    Win b = plat::create_child(flat, core::id_hborder, Rect{0, 0, 300, 0}, "", 0, app::borderline_eh);
    // The flat window takes the main window's place only for the two events.
    core::global_facts().main = flat;
    for (Ev kind : {Ev::mousedown, Ev::mouseup}) {
        plat::Event e = plat::Event::of(kind);
        e.x = 10;
        e.button = plat::btn_left;
        EXPECT_TRUE(plat::send(b, e).handled);
    }
    // Put back before anything else runs, since the rest of the program goes by this window.
    core::global_facts().main = real;
    EXPECT_EQ(stored("hborder"), 60);
}

}  // namespace
