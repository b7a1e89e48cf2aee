// Menu items with icons: the icon in its column, raised when selected, sunken
// when checked, the caption beside it, embossed grey when the item is grayed.
#include <gtest/gtest.h>

#include "controls/controls.h"
#include "core/pictures.h"
#include "platform/draw.h"
#include "platform/testing.h"
#include "tests/support/controls_fixture.h"
#include "tests/support/drawn.h"

namespace {

using plat::Answer;
using plat::Colour;
using plat::Event;
using plat::Rect;
using plat::SysColour;
using plat::Win;

Colour sys(SysColour c) { return plat::sys_colour(c); }

class MenuItems : public ::testing::Test {
protected:
    void SetUp() override {
        testing_support::controls_begin();
        top_ = plat::create_top("", Rect{30, 30, 330, 130}, 0, {}, {},
                                [](Win, const Event&) { return Answer::declined(); });
        // At 40 pixels high, the child leaves room below an item of 20 where paint outside the
        // item would show.
        item_ = plat::create_child(top_, 1, Rect{0, 0, 200, 40}, "", 0,
                                   [](Win, const Event&) { return Answer::done(); });
        testing_support::settle();
    }
    void TearDown() override { testing_support::controls_end(top_); }

    // The item drawn at the top of the window, 20 high, in the given state.
    plat::Picture drawn(int command, int state, int height = 20) {
        {
            // The inner block ends this drawing context before menu_item_draw paints on the same
            // window. The odd fill colour marks pixels that the item has not touched.
            plat::Dc dc(item_);
            dc.fill_rect(plat::client_rect(item_), plat::rgb(1, 2, 3));
        }
        EXPECT_TRUE(controls::menu_item_draw(item_, command, state, Rect{0, 0, 200, height}));
        return plat::backing_picture(item_);
    }

    Win top_ = plat::no_win, item_ = plat::no_win;
};

// The icon lies with its top-left corner at (1, top), the frame lines of an
// item of `height` drawn over it.
void expect_icon(const plat::Picture& shot, int top, int height, int bitmap) {
    // The expected picture is made with the menu colour whatever the item's state, so a match on a
    // selected item also shows that the highlight does not reach behind the icon.
    plat::Picture p = core::picture_get(bitmap, sys(SysColour::menu));
    for (int j = 0; j < p.height(); ++j)
        for (int i = 0; i < p.width(); ++i) {
            const int x = 1 + i, y = top + j;
            // Left out are the first and last rows and column 16, where the frame lines lie over
            // the icon, and rows that fall outside a low item. The icon's column i = 15 lands on x
            // = 16 and is skipped.
            if (y <= 0 || y >= height - 1 || x >= 16) continue;
            // The assertion leaves only this helper at the first wrong pixel; the calling test
            // goes on with its next check.
            ASSERT_EQ(shot.pixel(x, y), p.pixel(i, j)) << bitmap << " at " << i << "," << j;
        }
}

TEST_F(MenuItems, MeasureTheCaptionPlusTheIconColumnByTheMenuBarsHeight) {
    auto size = controls::menu_item_measure(item_, 10208);
    ASSERT_TRUE(size);
    // From 22 px, its emboss one pixel further, four free before the edge.
    EXPECT_EQ(size->w, 22 + plat::text_extent(plat::font_of(item_), "&New").w + 5);
    EXPECT_EQ(size->h, plat::metric(plat::Metric::menu_y));
    EXPECT_FALSE(controls::menu_item_measure(item_, 10209 + 1));  // no icon row
}

TEST_F(MenuItems, ACommandWithoutARowPaintsNothing) {
    // The picture is taken beforehand so that even a cleared background would count as a change.
    plat::Picture before = plat::backing_picture(item_);
    EXPECT_FALSE(controls::menu_item_draw(item_, 10214, 0, Rect{0, 0, 200, 20}));
    EXPECT_TRUE(plat::backing_picture(item_).same_pixels(before));
}

TEST_F(MenuItems, TheIconSitsInTheMiddleOfTheItemsHeight) {
    // The tops agree with (height - 14) / 2 rounded down: 15 gives 0, 20 gives 3, 19 gives 2 and
    // 30 gives 8.
    const struct {
        int height, top;
    } cases[] = {{15, 0}, {20, 3}, {19, 2}, {30, 8}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.height);
        plat::Picture shot = drawn(10208, 0, c.height);
        expect_icon(shot, c.top, c.height, 10300);
    }
}

TEST_F(MenuItems, FrameAndCaptionColoursFollowTheItemsState) {
    const Colour menu = sys(SysColour::menu), hi = sys(SysColour::btnhighlight), sh = sys(SysColour::btnshadow);
    // Checked wins over selected for the frame: with both, the dark line is upper left as for a
    // checked item, while the background is still the highlight. The emboss belongs to a grayed
    // item that is not selected; on the highlight the grey caption stands alone. An emboss of 0
    // means that none is looked for.
    const struct {
        const char* what;
        int state;
        Colour upper_left, lower_right, back, caption, emboss;
    } cases[] = {
        {"plain", 0, menu, menu, menu, sys(SysColour::menutext), 0},
        {"selected", plat::ods_selected, hi, sh, sys(SysColour::highlight), sys(SysColour::highlighttext), 0},
        {"checked", plat::ods_checked, sh, hi, menu, sys(SysColour::menutext), 0},
        {"selected and checked", plat::ods_selected | plat::ods_checked, sh, hi, sys(SysColour::highlight),
         sys(SysColour::highlighttext), 0},
        {"grayed", plat::ods_grayed | plat::ods_disabled, menu, menu, menu, sys(SysColour::graytext),
         sys(SysColour::window)},
        {"grayed under the mouse", plat::ods_selected | plat::ods_grayed, hi, sh, sys(SysColour::highlight),
         sys(SysColour::graytext), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        plat::Picture shot = drawn(10218, c.state);
        // The frame of an item 20 high covers columns 0 to 16 and rows 0 to 19. Two points on the
        // top line and two on the right line, one of them the lower right corner, stand for the
        // whole.
        EXPECT_EQ(shot.pixel(0, 0), c.upper_left);
        EXPECT_EQ(shot.pixel(8, 0), c.upper_left);
        EXPECT_EQ(shot.pixel(16, 19), c.lower_right);
        EXPECT_EQ(shot.pixel(16, 8), c.lower_right);
        EXPECT_EQ(shot.pixel(18, 10), menu);  // the icon column
        // The state's background starts at x = 19 and runs to the item's last pixel; column 18
        // still has the menu colour.
        EXPECT_EQ(shot.pixel(19, 10), c.back);
        EXPECT_EQ(shot.pixel(199, 19), c.back);
        EXPECT_EQ(shot.pixel(0, 25), plat::rgb(1, 2, 3));  // nothing outside the item
        expect_icon(shot, 3, 20, 10301);
        EXPECT_TRUE(testing_support::has_ink(shot, Rect{22, 0, 120, 20}, c.caption));
        if (c.emboss) {
            // The search starts one pixel further right and down than the caption's, because the
            // copy is drawn with that offset.
            EXPECT_TRUE(testing_support::has_ink(shot, Rect{23, 1, 120, 20}, c.emboss));
        }
        if (c.state & plat::ods_grayed) {
            // This tells the states apart only while the system's grey text and menu text colours
            // differ.
            EXPECT_FALSE(testing_support::has_ink(shot, Rect{22, 0, 120, 20}, sys(SysColour::menutext)));
        }
    }
}

TEST_F(MenuItems, TheGrayedCaptionsCopyLiesOnePixelLowerRight) {
    plat::Picture shot = drawn(10219, plat::ods_grayed);
    // The window-coloured copy shows right of and below the grey caption's
    // last column and row.
    int last_x = -1, last_y = -1;
    for (int y = 0; y < 20; ++y)
        for (int x = 22; x < 200; ++x)
            if (shot.pixel(x, y) == sys(SysColour::graytext)) {
                last_x = std::max(last_x, x);
                last_y = std::max(last_y, y);
            }
    // Without any grey pixel both values would still be -1, and the strips below would lie in the
    // wrong place.
    ASSERT_GE(last_x, 0);
    // The grey caption covers most of its copy, so the strip just past it is looked at: if the
    // grey ends in column 60, the copy must show in column 61.
    EXPECT_TRUE(testing_support::has_ink(shot, Rect{last_x + 1, 0, last_x + 2, 20}, sys(SysColour::window)));
    EXPECT_TRUE(testing_support::has_ink(shot, Rect{22, last_y + 1, 200, last_y + 2}, sys(SysColour::window)));
}

}  // namespace
