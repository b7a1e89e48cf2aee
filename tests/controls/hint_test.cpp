// The shared hint: placed by the pointer or at a point, kept on the screen,
// hidden together with a pending hover timer.
#include <gtest/gtest.h>

#include "controls/hint.h"
#include "core/globals.h"
#include "platform/hint.h"
#include "platform/testing.h"

namespace {

const plat::Font hint_font{"MS Sans Serif", 7, plat::fs_none};

class Hint : public ::testing::Test {
protected:
    void SetUp() override {
        plat::app_init();
        core::globals_reset();
    }
    void TearDown() override {
        controls::hint_hide();
        plat::hint_window_hide();
        core::globals_reset();
    }
};

TEST_F(Hint, AtAPointItTakesTheTextsSizeAndStaysLeftOfTheScreensEdge) {
    const plat::Size ext = plat::text_extent(hint_font, "Uploaded file");
    controls::hint_show_at(100, 120, "Uploaded file");
    ASSERT_TRUE(plat::hint_window_shown());
    EXPECT_EQ(plat::hint_window_rect(), (plat::Rect{100, 120, 100 + ext.w + 4, 120 + ext.h + 2}));
    const int screen_w = plat::metric(plat::Metric::screen_w);
    controls::hint_show_at(screen_w - 5, 120, "Uploaded file");
    EXPECT_EQ(plat::hint_window_rect().l, screen_w - ext.w - 10);
    controls::hint_show_at(-30, 120, "Uploaded file");
    EXPECT_EQ(plat::hint_window_rect().l, 0);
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
    plat::Win w = plat::create_modeless(plat::desktop(), "", plat::Rect{0, 0, 50, 50}, 0,
                                        [](plat::Win, const plat::Event&) { return plat::Answer::declined(); });
    int t = plat::timer_start(w, 800);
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
