// The browse button's face: raised when drawn whole and on release, sunken
// with the folder one pixel lower and to the right while pressed.
#include <gtest/gtest.h>

#include "controls/controls.h"
#include "platform/draw.h"
#include "tests/support/controls_fixture.h"
#include "tests/support/drawn.h"

namespace {

using plat::Rect;
using plat::SysColour;
using plat::Win;

// Each test gets a shown top window and one child button that decline the events they hear, so the
// pixels read back come from the direct calls to browse_button_draw.
class BrowseFace : public ::testing::Test {
protected:
    void SetUp() override {
        testing_support::controls_begin();
        top_ = plat::create_modeless(plat::desktop(), "", Rect{40, 40, 200, 120}, 0,
                                     [](Win, const plat::Event&) { return plat::Answer::declined(); });
        plat::show(top_, true);
        // From 10 to 30 makes the button 20 pixels each way, which is where the last pixel 19 and
        // the 20 / 2 in the tests come from.
        button_ = plat::create_child(top_, 10148, Rect{10, 10, 30, 30}, "", 0,
                                     [](Win, const plat::Event&) { return plat::Answer::declined(); });
        testing_support::settle();
    }
    void TearDown() override { testing_support::controls_end(top_); }
    Win top_ = plat::no_win, button_ = plat::no_win;
};

TEST_F(BrowseFace, RaisedSunkenAndRaisedAgain) {
    const plat::Colour face = plat::sys_colour(SysColour::btnface);
    const plat::Colour light = plat::sys_colour(SysColour::btnhighlight);
    const plat::Colour dark = plat::sys_colour(SysColour::btnshadow);
    // The action is matched before the state: the last row has the selected bit too, yet a whole
    // drawing comes out raised.
    struct Case {
        int actions, states;
        bool pressed;
    } cases[] = {
        {plat::oda_drawentire, 0, false},
        {plat::oda_select, plat::ods_focus | plat::ods_selected, true},
        {plat::oda_select, plat::ods_focus, false},
        {plat::oda_drawentire, plat::ods_selected | plat::ods_focus, false},
    };
    for (const auto& c : cases) {
        // The rectangle handed in is empty while the edges are expected at 0 and 19, so the
        // drawing has to take its size from the button's window.
        ASSERT_TRUE(controls::browse_button_draw(button_, Rect{}, c.actions, c.states));
        plat::Picture p = plat::backing_picture(button_);
        EXPECT_EQ(p.pixel(0, 5), c.pressed ? dark : light);    // left edge
        EXPECT_EQ(p.pixel(5, 0), c.pressed ? dark : light);    // top edge
        EXPECT_EQ(p.pixel(19, 5), c.pressed ? light : dark);   // right edge
        EXPECT_EQ(p.pixel(5, 19), c.pressed ? light : dark);   // bottom edge
        EXPECT_EQ(p.pixel(2, 2), face);
        // The folder's corner is 10 - 7 = 3 when raised and 10 - 6 = 4 when pressed, across and
        // down alike.
        const int at = c.pressed ? 20 / 2 - 6 : 20 / 2 - 7;
        testing_support::expect_picture(p, at, at, 10280, face);
    }
}

TEST_F(BrowseFace, AFocusChangeOrAnyOtherCaseDrawsNothing) {
    {
        plat::Dc dc(button_);
        // A colour the face does not use covers the button first, so even a redrawn plain face
        // would show up as a difference.
        dc.fill_rect(plat::client_rect(button_), plat::rgb(1, 2, 3));
    }
    const plat::Picture before = plat::backing_picture(button_);
    // The match is exact and not bit by bit: a select without the focus, with the disabled bit
    // added, or joined with a focus action is refused, and the call returns false.
    const std::pair<int, int> cases[] = {
        {plat::oda_focus, plat::ods_focus},
        {plat::oda_focus, 0},
        {plat::oda_select, 0},
        {plat::oda_select, plat::ods_selected},
        {plat::oda_select, plat::ods_focus | plat::ods_selected | plat::ods_disabled},
        {plat::oda_select | plat::oda_focus, plat::ods_focus},
    };
    for (auto [actions, states] : cases) EXPECT_FALSE(controls::browse_button_draw(button_, Rect{}, actions, states));
    EXPECT_TRUE(plat::backing_picture(button_).same_pixels(before));
}

}  // namespace
