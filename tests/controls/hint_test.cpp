// The shared hint: placed by the pointer or at a point, kept on the screen,
// hidden together with a pending hover timer.
#include <gtest/gtest.h>

#include "controls/controls.h"
#include "controls/hint.h"
#include "core/globals.h"
#include "platform/hint.h"
#include "platform/testing.h"

namespace {

// The expected box sizes are measured with this font, so they hold only while the hint draws with
// the same face, size and style.
const plat::Font hint_font{"MS Sans Serif", 7, plat::fs_none};

class Hint : public ::testing::Test {
protected:
    void SetUp() override {
        plat::app_init();
        core::globals_reset();
    }
    void TearDown() override {
        // Hiding comes before the reset because hint_hide finds the pending timer through the
        // global facts.
        controls::hint_hide();
        plat::hint_window_hide();
        core::globals_reset();
    }
};

TEST_F(Hint, AtAPointItTakesTheTextsSizeAndStaysLeftOfTheScreensEdge) {
    const plat::Size ext = plat::text_extent(hint_font, "Uploaded file");
    controls::hint_show_at(100, 120, "Uploaded file");
    ASSERT_TRUE(plat::hint_window_shown());
    // Three pixels free beside the text, two above and below.
    EXPECT_EQ(plat::hint_window_rect(), (plat::Rect{100, 120, 100 + ext.w + 6, 120 + ext.h + 4}));
    const int screen_w = plat::metric(plat::Metric::screen_w);
    // A box that would cross the right edge is moved to end four pixels before it. On a screen
    // 1024 wide with a text of 70, the box is 76 wide, starts at 1024 - 70 - 10 = 944 and ends at
    // 1020.
    controls::hint_show_at(screen_w - 5, 120, "Uploaded file");
    EXPECT_EQ(plat::hint_window_rect().l, screen_w - ext.w - 10);
    controls::hint_show_at(-30, 120, "Uploaded file");
    EXPECT_EQ(plat::hint_window_rect().l, 0);
}

TEST_F(Hint, OnlyTheSidewaysPlaceIsKeptOnTheScreen) {
    const std::string text = "Uploaded file";
    const plat::Size ext = plat::text_extent(hint_font, text);
    const int sw = plat::metric(plat::Metric::screen_w), sh = plat::metric(plat::Metric::screen_h);
    // A quarter of the screen's width in letters, plus ten, is wider than the screen once a W
    // takes four pixels or more. The assertion below stops the test if the font is narrower than
    // that.
    const std::string wide(sw / 4 + 10, 'W');
    const plat::Size wide_ext = plat::text_extent(hint_font, wide);
    ASSERT_GT(wide_ext.w, sw);
    // The first two rows pin the limit. With a screen of 1024 and a text of 70, x = 948 ends
    // exactly at 1024 and stays, while x = 949 jumps back to 944. The third row shows that y is
    // passed through even when nothing of the box can be seen.
    const struct {
        const char* what;
        int x, y;
        const std::string* text;
        int want_x, want_y;
    } cases[] = {
        {"ending exactly at the edge", sw - ext.w - 6, 50, &text, sw - ext.w - 6, 50},
        {"one pixel past the edge", sw - ext.w - 5, 50, &text, sw - ext.w - 10, 50},
        {"below the screen", 40, sh + 30, &text, 40, sh + 30},
        {"wider than the screen", 10, 50, &wide, sw - wide_ext.w - 10, 50},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        controls::hint_show_at(c.x, c.y, *c.text);
        EXPECT_EQ(plat::hint_window_rect().l, c.want_x);
        EXPECT_EQ(plat::hint_window_rect().t, c.want_y);
    }
    // The wide box really starts left of the screen: the shift from the right edge is not followed
    // by a clamp to 0. Only a negative x passed in is raised to 0.
    EXPECT_LT(sw - wide_ext.w - 10, 0);
}

TEST_F(Hint, TextsComeFromTheCommandsThenTheMenuItemsThenTheSiteDialogsFields) {
    const struct {
        int id;
        const char* text;
    } cases[] = {
        {10208, "Add new site"},           // before the menu item's "&New"
        {10209, "Synchronize and update"}, // the menu item's caption
        {10133, "Remote server address"},
        {10112, "When time difference is calculated, the radiobutton will be automatically set on \"take from "
                "field\" posission"},
        {10181, "Display \"tip of the day\" dialog"},
        {1, ""},
        {9, ""},
        {0, ""},
        {-4, ""},
    };
    for (const auto& c : cases) {
        // An id may be known with an empty text, as 9 is, or have no text at all, as 10 below. The
        // result is therefore tested for presence before its content is compared.
        auto t = controls::hint_text(c.id);
        ASSERT_TRUE(t) << c.id;
        EXPECT_EQ(*t, c.text) << c.id;
    }
    for (int id : {10, 10210, 99999}) EXPECT_FALSE(controls::hint_text(id)) << id;
}

TEST_F(Hint, TheBoxShowsTheTextInTheTooltipColoursAndTheAmpersandItself) {
    controls::hint_show_at(100, 100, "Tom & Jerry");
    plat::Picture shot = plat::hint_window_picture();
    ASSERT_FALSE(shot.null());
    const plat::Colour bk = plat::sys_colour(plat::SysColour::infobk);
    const plat::Colour ink = plat::sys_colour(plat::SysColour::infotext);
    EXPECT_EQ(shot.pixel(0, 0), bk);  // no frame line
    EXPECT_EQ(shot.pixel(shot.width() - 1, shot.height() - 1), bk);
    // One pixel in the exact text colour is enough; the shape of the letters is not compared.
    bool inked = false;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x) inked = inked || shot.pixel(x, y) == ink;
    EXPECT_TRUE(inked);
    EXPECT_EQ(plat::hint_window_text(), "Tom & Jerry");
}

TEST_F(Hint, ByThePointerItShowsTwoRightAndTwentyBelow) {
    plat::pointer_set(plat::Point{200, 150});
    controls::hint_show_at_cursor("File");
    EXPECT_EQ(plat::hint_window_rect().l, 202);
    EXPECT_EQ(plat::hint_window_rect().t, 170);
    EXPECT_EQ(plat::hint_window_text(), "File");
}

TEST_F(Hint, HidingDropsThePreparedPointAndThePendingTimer) {
    auto& g = core::global_facts();
    controls::hint_show_at(10, 10, "x");
    g.button_tooltip_now.set(core::TooltipPoint{1, 2});
    // This window only serves as the owner of the timer.
    plat::Win w = plat::create_modeless(plat::desktop(), "", plat::Rect{0, 0, 50, 50}, 0,
                                        [](plat::Win, const plat::Event&) { return plat::Answer::declined(); });
    int t = plat::timer_start(w, 800);
    // The timer's id is known to hint_hide through this fact alone. Emptying the fact without
    // stopping the timer would let it fire later, so both are checked below.
    g.button_tooltip_timer.set(t);
    controls::hint_hide();
    EXPECT_FALSE(plat::hint_window_shown());
    EXPECT_TRUE(g.button_tooltip_now.empty());
    EXPECT_TRUE(g.button_tooltip_timer.empty());
    EXPECT_FALSE(plat::timer_active(w, t));
    controls::hint_hide();  // nothing left to hide: still fine
    plat::destroy(w);
}

}  // namespace
