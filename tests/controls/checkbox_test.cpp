// The check box: toggled by a real click with the focus and by Space, told
// to the parent; presses beside the caption only move the focus.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "controls/controls.h"
#include "core/checkbox.h"
#include "core/pictures.h"
#include "platform/testing.h"
#include "tests/support/check_box.h"
#include "tests/support/controls_fixture.h"
#include "core/globals.h"
#include "platform/files.h"
#include "platform/store.h"

namespace {

using testing_support::settle;
using plat::Answer;
using plat::Ev;
using plat::Event;
using plat::Rect;
using plat::SysColour;
using plat::Win;

// The parent dialog stands in for the program: it notes which controls report an activation, and
// plat::value holds the box's state, 0 or 1.
class CheckBox : public ::testing::Test {
protected:
    void SetUp() override {
        testing_support::controls_begin();
        if (!plat::class_registered("CHECKBOX")) plat::register_class("CHECKBOX", controls::checkbox_eh);
        dlg_ = plat::create_modeless(plat::desktop(), "", Rect{40, 40, 400, 200}, 0, [this](Win, const Event& e) {
            // The note alone is not enough: data must also name the control as one of the
            // program's own classes, so other controls' notices are not counted.
            if (e.kind == Ev::control && e.note == plat::Note::activated && e.data == controls::kind_own_class)
                activated.push_back(e.id);
            return Answer::declined();
        });
        plat::set_font(dlg_, plat::Font{"MS Sans Serif", 8, plat::fs_none});
        plat::show(dlg_, true);
        // The box is 290 wide and 20 high; the 20 in the tests is this height.
        box_ = plat::create_class(dlg_, "CHECKBOX", 10175, Rect{10, 10, 300, 30}, "Show this dialog on startup", 0);
        settle();
    }
    void TearDown() override {
        testing_support::controls_end(dlg_);
    }
    // The box is invalidated first, so the picture shows its present state even where the change
    // itself asked for no repaint.
    plat::Picture shot() {
        plat::invalidate(box_);
        settle();
        return plat::backing_picture(box_);
    }
    int caption_w() const { return plat::text_extent(plat::font_of(box_), plat::text(box_)).w; }
    // The picture sits at the left edge, its top at 20 / 2 - 8 = 2. A failed ASSERT leaves this
    // helper but not the test that called it; the bitmap number in the message tells which call it
    // was.
    void expect_box(int bitmap) {
        plat::Picture s = shot();
        plat::Picture p = core::picture_get(bitmap, plat::sys_colour(SysColour::btnface));
        const int y = 20 / 2 - 8;
        for (int j = 0; j < p.height(); ++j)
            for (int i = 0; i < p.width(); ++i) ASSERT_EQ(s.pixel(i, y + j), p.pixel(i, j)) << bitmap;
    }

    Win dlg_ = plat::no_win, box_ = plat::no_win;
    std::vector<int> activated;
};

TEST_F(CheckBox, AClickOnTheCaptionFocusesTogglesAndTellsTheParent) {
    // 10273 is expected while the value is 0 and 10274 while it is 1.
    expect_box(10273);
    testing_support::click_check_box(box_);
    EXPECT_EQ(plat::focused(), box_);
    EXPECT_EQ(plat::value(box_), 1);
    EXPECT_EQ(activated, (std::vector<int>{10175}));
    expect_box(10274);
    testing_support::click_check_box(box_);
    EXPECT_EQ(plat::value(box_), 0);
    EXPECT_EQ(activated.size(), 2u);
}

TEST_F(CheckBox, APressBesideTheCaptionOnlyMovesTheFocusToTheParent) {
    // The focus frame and caption are looked for up to about 21 pixels past the caption's width,
    // so 30 past it is clear of both.
    const int beside = caption_w() + 30;
    plat::mouse_user(box_, Ev::mousedown, beside, 4, plat::btn_left);
    plat::mouse_user(box_, Ev::mouseup, beside, 4, plat::btn_left);
    EXPECT_EQ(plat::value(box_), 0);
    EXPECT_TRUE(activated.empty());
    EXPECT_NE(plat::focused(), box_);
    // A release inside without the focus does nothing either.
    plat::mouse_user(box_, Ev::mouseup, 25, 4, plat::btn_left);
    EXPECT_EQ(plat::value(box_), 0);
}

TEST_F(CheckBox, SpaceTogglesAndShiftSpaceDoesNot) {
    // The key needs the focus on the box, and the later check of the dotted frame relies on it
    // still being there.
    plat::set_focus(box_);
    settle();
    plat::key_press(box_, ' ');
    EXPECT_EQ(plat::value(box_), 1);
    plat::key_press(box_, ' ', plat::mod_shift);
    // Neither the value nor the count of notices may move: a toggle by Shift+Space would give 0
    // and a second notice.
    EXPECT_EQ(plat::value(box_), 1);
    EXPECT_EQ(activated.size(), 1u);
    // The focus frame is dotted in the text colour right of the box.
    plat::Picture s = shot();
    bool dotted = false;
    // Row 1 runs along the top of the frame, and one pixel in the text colour is enough, so the
    // check does not depend on where the dots begin.
    for (int x = 17; x < caption_w() + 21; ++x) dotted |= s.pixel(x, 1) == plat::sys_colour(SysColour::windowtext);
    EXPECT_TRUE(dotted);
}

TEST_F(CheckBox, ASetStateShowsTheTickFromTheFirstDrawingAndDisabledKeepsThePicture) {
    // The value is set before the first picture is taken, so the tick must come from the stored
    // value and not from a click.
    plat::set_value(box_, 1);
    expect_box(10274);
    plat::enable(box_, false);
    expect_box(10274);
    plat::Picture s = shot();
    bool grey = false;
    for (int y = 0; y < 20; ++y)
        for (int x = 19; x < caption_w() + 22; ++x) grey |= s.pixel(x, y) == plat::sys_colour(SysColour::graytext);
    // Disabling greys the caption alone; the box picture was just found unchanged.
    EXPECT_TRUE(grey);
}

}  // namespace
