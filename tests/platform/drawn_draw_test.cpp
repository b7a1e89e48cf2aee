// Drawing on self-drawn windows: retained images, line and rectangle rules,
// XOR over children, overlays, filled polygons and pictures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "platform/draw.h"
#include "platform/gui.h"
#include "platform/testing.h"
#include "tests/support/top_windows.h"

namespace {

using plat::Answer;
using plat::Colour;
using plat::Dc;
using plat::Ev;
using plat::Event;
using plat::Rect;
using plat::rgb;
using plat::Win;

// Draws into real windows through Dc, reads them back as a Picture and compares pixels with values
// worked out by hand or with an earlier picture. Drawing's helpers give a top-level window whose
// handler declines everything and a child that paints itself white on update. A test's drawing
// sits in an inner block or a lambda, so its Dc is gone before the pixels are read. Where paints
// matter, process_pending runs between the change and the grab.
constexpr Colour white = rgb(255, 255, 255);
constexpr Colour black = rgb(0, 0, 0);
constexpr Colour red = rgb(255, 0, 0);

class Drawing : public testing_support::TopWindowsTest {
protected:
    static Answer none(Win, const Event&) { return Answer::declined(); }
    // Declines all but update, so other events keep whatever handling the platform gives them. The
    // fill covers the whole client area, which wipes anything drawn there before.
    static Answer white_eh(Win w, const Event& e) {
        if (e.kind != Ev::update) return Answer::declined();
        Dc dc(w);
        dc.fill_rect(plat::client_rect(w), rgb(255, 255, 255));
        return Answer::done();
    }
    // A self-drawn white window filling a fresh top-level window.
    Win host() {
        Win t = top(none);
        Win h = plat::create_child(t, 1, Rect{0, 0, 200, 120}, "", 0, white_eh);
        // Pending events are run here so that callers don't start with the creation of these two
        // windows still in the queue.
        plat::process_pending();
        return h;
    }
};

// Paints itself white on e_update and counts the paints.
struct Canvas {
    int updates = 0;
    // The lambda holds a pointer to this Canvas, not a copy, so the test reads the count through
    // its own object, which must stay in place while the window can still be painted.
    plat::Handler handler() {
        return [this](Win w, const Event& e) {
            if (e.kind != Ev::update) return Answer::declined();
            ++updates;
            Dc dc(w);
            dc.fill_rect(plat::client_rect(w), white);
            return Answer::done();
        };
    }
};

TEST_F(Drawing, DrawingOutsidePaintStaysUntilTheWindowIsInvalidated) {
    Canvas c;
    Win t = top(none);
    Win w = plat::create_child(t, 1, Rect{0, 0, 50, 40}, "", 0, c.handler());
    plat::process_pending();
    plat::grab(w);  // a paint that only shows the image
    // Taken after the first grab, so a paint caused by showing the window is not counted against
    // the drawing below.
    int painted = c.updates;
    EXPECT_GE(painted, 1);
    {
        // Drawn from the test and not from the handler, so nothing but a kept image can bring the
        // square back later.
        Dc dc(w);
        dc.fill_rect(Rect{10, 10, 20, 20}, red);
    }
    plat::process_pending();
    EXPECT_EQ(plat::grab(w).pixel(15, 15), red);
    // The handler would have painted the square white, so an equal count shows that the red came
    // from the kept image and not from a lucky order of paints.
    EXPECT_EQ(c.updates, painted);

    plat::invalidate(t);  // the parent's invalidation repaints its children too
    plat::process_pending();
    EXPECT_EQ(plat::grab(w).pixel(15, 15), white);
    EXPECT_GT(c.updates, painted);
}

TEST_F(Drawing, LinesLeaveOutTheirEndPointAndRectanglesTheirRightAndBottomEdges) {
    Win t = top(none);
    Win w = plat::create_child(t, 1, Rect{0, 0, 40, 40}, "", 0, white_eh);
    {
        Dc dc(w);
        dc.fill_rect(Rect{0, 0, 40, 40}, white);
        dc.set_pen(black);
        // Goes up from (2,10) to (2,2), then right towards (10,2). The corner is left out as the
        // end of the first segment but drawn as the start of the second, so only (10,2) stays
        // white.
        dc.polyline({{2, 10}, {2, 2}, {10, 2}});
        dc.set_pen(red);
        dc.set_brush(red);
        // Covers columns 20 to 24 and rows 20 to 22. Pen and brush are both red, so the corner
        // checks hold whether outline or fill set the pixel.
        dc.rectangle(Rect{20, 20, 25, 23});
        dc.set_pen(black, 1, plat::PenStyle::dot);
        dc.move_to(0, 30);
        dc.line_to(6, 30);
    }
    plat::Picture p = plat::backing_picture(w);
    EXPECT_EQ(p.pixel(2, 10), black);  // the start is drawn
    EXPECT_EQ(p.pixel(2, 2), black);   // where the two segments meet
    EXPECT_EQ(p.pixel(9, 2), black);
    EXPECT_EQ(p.pixel(10, 2), white);  // the end point is not
    EXPECT_EQ(p.pixel(20, 20), red);
    EXPECT_EQ(p.pixel(24, 22), red);
    EXPECT_EQ(p.pixel(25, 22), white);
    EXPECT_EQ(p.pixel(24, 23), white);
    std::vector<Colour> dots;
    // Reads one pixel past the line: x 0, 2 and 4 are dots, 1, 3 and 5 are gaps, and 6 is the end
    // point that is left out.
    for (int x = 0; x < 7; ++x) dots.push_back(p.pixel(x, 30));
    EXPECT_EQ(dots, (std::vector<Colour>{black, white, black, white, black, white, white}));
}

// Straight lines either way set the pixels from the start up to, not
// including, the end, as the slanted ones do; XOR over them twice undoes them.
TEST_F(Drawing, StraightLinesEitherWaySetTheSamePixelsAsSlantedOnes) {
    Win t = top(none);
    Win w = plat::create_child(t, 1, Rect{0, 0, 40, 40}, "", 0, white_eh);
    // Right, left, down, up and one slanted line. They share no pixel: one under two lines would
    // be inverted twice by the XOR pass and stay black.
    struct Case {
        plat::Point from, to;
    } cases[] = {{{5, 5}, {15, 5}}, {{15, 8}, {5, 8}}, {{20, 5}, {20, 15}}, {{23, 15}, {23, 5}}, {{30, 30}, {36, 36}}};
    // Steps along the longer side from the start and stops one short of the end. For {15,8} to
    // {5,8}, n is 10 and px runs from 15 down to 6. With n zero the loop does not run, so nothing
    // is divided by zero.
    auto on_line = [](const Case& c, int x, int y) {
        const int n = std::max(std::abs(c.to.x - c.from.x), std::abs(c.to.y - c.from.y));
        for (int i = 0; i < n; ++i) {
            const int px = c.from.x + (c.to.x - c.from.x) * i / n, py = c.from.y + (c.to.y - c.from.y) * i / n;
            if (px == x && py == y) return true;
        }
        return false;
    };
    auto draw = [&](plat::Rop rop) {
        Dc dc(w);
        dc.set_rop(rop);
        // Black shows on the white ground in the copy pass; white flips all bits in the XOR pass,
        // turning those black pixels to 255 again.
        dc.set_pen(rop == plat::Rop::copy ? black : white);
        for (const auto& c : cases) {
            dc.move_to(c.from.x, c.from.y);
            dc.line_to(c.to.x, c.to.y);
        }
    };
    {
        Dc dc(w);
        dc.fill_rect(Rect{0, 0, 40, 40}, white);
    }
    draw(plat::Rop::copy);
    plat::Picture p = plat::backing_picture(w);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x) {
            // The whole 40 by 40 area is compared, so a stray pixel beside a line fails as surely
            // as a missing one.
            bool want = false;
            for (const auto& c : cases) want = want || on_line(c, x, y);
            ASSERT_EQ(p.pixel(x, y), want ? black : white) << x << "," << y;
        }
    draw(plat::Rop::xor_pen);  // white over black: white again
    plat::Picture undone = plat::backing_picture(w);
    // A pixel the second pass missed would still be black, and one it hit outside the first lines
    // would have turned from white to black.
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x) ASSERT_EQ(undone.pixel(x, y), white) << x << "," << y;
}

TEST_F(Drawing, XorOverChildrenInvertsThemAndTheSameDrawingRemovesIt) {
    Win t = host();
    Win kid = plat::create_child(t, 1, Rect{0, 0, 100, 60}, "", 0, [](Win w, const Event& e) {
        if (e.kind != Ev::update) return Answer::declined();
        Dc dc(w);
        dc.fill_rect(plat::client_rect(w), rgb(10, 20, 30));
        return Answer::done();
    });
    plat::process_pending();
    plat::Picture before = plat::grab(t);
    auto xor_line = [&] {
        Dc dc = Dc::over_children(t);
        dc.set_rop(plat::Rop::xor_pen);
        // Three pixels wide around y 30, so rows 29 to 31 are inverted and row 32 is not. The line
        // runs past the child's right edge at 100, and so crosses both child and parent.
        dc.set_pen(white, 3);
        dc.move_to(0, 30);
        dc.line_to(150, 30);
    };
    xor_line();
    plat::process_pending();
    plat::Picture on = plat::grab(t);
    // XOR with white gives 255 less each part: 10, 20, 30 become 245, 235, 225.
    EXPECT_EQ(on.pixel(50, 29), rgb(245, 235, 225));  // over the child
    EXPECT_EQ(on.pixel(50, 31), rgb(245, 235, 225));
    EXPECT_EQ(on.pixel(50, 32), rgb(10, 20, 30));
    EXPECT_EQ(on.pixel(120, 30), rgb(0, 0, 0));  // over the white parent
    xor_line();
    plat::process_pending();
    EXPECT_TRUE(plat::grab(t).same_pixels(before));
    (void)kid;
}

TEST_F(Drawing, OverlayDrawingCoversChildrenUntilCleared) {
    Win t = host();
    plat::create_child(t, 1, Rect{0, 0, 100, 60}, "", 0, white_eh);
    plat::process_pending();
    plat::Picture before = plat::grab(t);
    {
        Dc dc = Dc::over_children(t);
        // Lies wholly inside the child's 100 by 60 area, so red at (5,5) can only be seen if the
        // overlay is shown above the child.
        dc.fill_rect(Rect{0, 0, 30, 30}, red);
    }
    plat::process_pending();
    EXPECT_EQ(plat::grab(t).pixel(5, 5), red);
    plat::overlay_clear(t);
    plat::process_pending();
    EXPECT_TRUE(plat::grab(t).same_pixels(before));
}

TEST_F(Drawing, APolygonIsFilledWithTheBrushAndOutlinedWithThePen) {
    // Answers done to every event without painting, so the pixels checked below come from the
    // test's own drawing.
    Win w = plat::create_child(top(none), 6, Rect{0, 0, 40, 40}, "", 0, [](Win, const Event&) { return Answer::done(); });
    plat::process_pending();
    const plat::Colour pen = plat::rgb(0, 0, 255), brush = plat::rgb(0, 255, 0), back = plat::rgb(1, 1, 1);
    {
        plat::Dc dc(w);
        dc.fill_rect(Rect{0, 0, 40, 40}, back);
        dc.set_pen(pen);
        dc.set_brush(brush);
        // The edge from (30,30) back to (5,5) is not listed; the pen colour at (17,17) shows that
        // the shape is closed. Points with x greater than y, such as (25,10), are inside, and
        // (10,25) is outside.
        dc.polygon({{5, 5}, {30, 5}, {30, 30}});
    }
    plat::Picture p = plat::backing_picture(w);
    EXPECT_EQ(p.pixel(5, 5), pen);
    EXPECT_EQ(p.pixel(30, 18), pen);
    EXPECT_EQ(p.pixel(17, 17), pen);  // on the diagonal
    EXPECT_EQ(p.pixel(25, 10), brush);
    EXPECT_EQ(p.pixel(10, 25), back);
}

TEST_F(Drawing, PicturesKeepTheirPixelsThroughTheirBinaryForm) {
    plat::Picture p = plat::Picture::blank(3, 2, white);
    p.set_pixel(1, 1, rgb(0, 255, 0));
    // Three different parts in one corner pixel, so swapped colour parts or mixed-up rows would
    // not pass unseen.
    p.set_pixel(2, 0, rgb(1, 2, 3));
    auto back = plat::Picture::from_bytes(p.to_bytes());
    ASSERT_TRUE(back);
    EXPECT_TRUE(back->same_pixels(p));
    EXPECT_EQ(back->pixel(2, 0), rgb(1, 2, 3));
    // Bad input must give an empty result. The last string puts the real data, less its first four
    // characters, behind another prefix, so the prefix itself has to be checked.
    for (const std::string& bad : std::vector<std::string>{"", "png:", "png:!!!", "png:AAAA", "gif:" + p.to_bytes().substr(4)})
        EXPECT_FALSE(plat::Picture::from_bytes(bad)) << bad;
}

}  // namespace
