// The time field: its fields loaded from its text when made and when the text
// is set from outside (never by a repaint), the spin bar and the arrow keys
// stepping the current field with the two wraps, typed digits padded and
// kept inside the day when a field is left, one stop of the focus order.
#include <gtest/gtest.h>

#include <string>

#include "controls/controls.h"
#include "core/globals.h"
#include "platform/gui.h"
#include "platform/draw.h"
#include "platform/paint.h"
#include "platform/testing.h"
#include "tests/support/controls_fixture.h"

namespace {

using testing_support::settle;
using plat::Answer;
using plat::Ev;
using plat::Event;
using plat::Note;
using plat::Rect;
using plat::SysColour;
using plat::Win;

// The ids that the control gives to its three children. The tests reach the children by these
// numbers, so they have to match the control's own.
constexpr int hours_id = 666, minutes_id = 667, spin_id = 668;

class TimeField : public ::testing::Test {
protected:
    void SetUp() override {
        plat::app_init();
        // The test of the shared current field counts on no earlier click being remembered.
        core::globals_reset();
        if (!plat::class_registered("TIME_CONTROL")) plat::register_class("TIME_CONTROL", controls::time_control_eh);
        dlg_ = testing_support::field_dialog(Rect{40, 40, 400, 240}, [](Win, const Event&) { return Answer::declined(); });
        // The order of creation matters: the Tab test expects to go from this field to the time
        // field and on to the one made after it.
        before_ = plat::create_control(dlg_, plat::Ctl::edit, 98, Rect{10, 100, 100, 120}, "", 0);
        time_ = make(10115, Rect{20, 20, 60, 36}, " 0:00");
        after_ = plat::create_control(dlg_, plat::Ctl::edit, 99, Rect{10, 150, 100, 170}, "", 0);
        testing_support::field_dialog_show(dlg_);
    }
    void TearDown() override { testing_support::field_dialog_end(dlg_); }
    Win make(int id, Rect r, const std::string& text) {
        Win w = plat::create_class(dlg_, "TIME_CONTROL", id, r, text, 0);
        // The tab stop is set on the control as a whole, not on its inner fields.
        plat::set_tab_stop(w, true);
        return w;
    }
    static Win hours(Win t) { return plat::child_by_id(t, hours_id); }
    static Win minutes(Win t) { return plat::child_by_id(t, minutes_id); }
    static void press(Win w) {
        plat::mouse_user(w, Ev::mousedown, 1, 1, plat::btn_left);
        plat::mouse_user(w, Ev::mouseup, 1, 1, plat::btn_left);
        // Settling lets work that the click has posted, such as a change of focus, finish before
        // the caller looks.
        settle();
    }
    static void spin(Win t, Note n) {
        // The bar does not name a field; the note goes to the one that is current.
        plat::scroll_user(plat::child_by_id(t, spin_id), n);
        settle();
    }
    void leave() {
        // Moving the focus to a field outside the control is what brings on the padding and the
        // limits.
        plat::set_focus(after_);
        settle();
    }

    Win dlg_ = plat::no_win, before_ = plat::no_win, time_ = plat::no_win, after_ = plat::no_win;
};

TEST_F(TimeField, ItsFieldsAreLaidOutByTheDigitWidthAndItsHeightIsSquareForTheSpinBar) {
    const plat::Font f = plat::font_of(dlg_);
    // The positions build on one another, each with a pixel to spare. If "00" is 12 wide and ":"
    // is 3, then A = 13, B = 17, C = 30, D = 31 and E = 47. H is the height asked for, 36 - 20 =
    // 16, and also the width of the spin bar. Two pixels of border on each side make the control
    // 51 by 20, whatever width was asked for.
    const int A = plat::text_extent(f, "00").w + 1, B = A + plat::text_extent(f, ":").w + 1;
    const int C = B + A, D = C + 1, H = 16, E = D + H;
    EXPECT_EQ(plat::rect_of(time_), (Rect{20, 20, 20 + E + 4, 20 + H + 4}));
    EXPECT_EQ(plat::rect_of(hours(time_)), (Rect{2, 2, A + 2, H + 2}));
    EXPECT_EQ(plat::rect_of(minutes(time_)), (Rect{B + 2, 2, C + 2, H + 2}));
    EXPECT_EQ(plat::rect_of(plat::child_by_id(time_, spin_id)), (Rect{D + 2, 2, E + 2, H + 2}));
}

TEST_F(TimeField, FieldsLoadAtCreationAndOnAnOutsideSetTextButNeverOnARepaint) {
    // The hours are padded with a blank and the minutes with a zero.
    EXPECT_EQ(plat::text(hours(time_)), " 0");
    EXPECT_EQ(plat::text(minutes(time_)), "00");
    plat::set_text(time_, "14:35");
    EXPECT_EQ(plat::text(hours(time_)), "14");
    EXPECT_EQ(plat::text(minutes(time_)), "35");
    press(hours(time_));
    // The click has selected the whole field, so the digit replaces "14" and is not added to it.
    plat::key_press(hours(time_), '7');
    settle();
    // The control's own text is already " 7:35". If a repaint loaded the fields from it, the hours
    // would turn from "7" to " 7" while the user is still typing.
    plat::invalidate(time_);
    settle();
    plat::update_window(time_);
    EXPECT_EQ(plat::text(hours(time_)), "7");  // what is typed stays while the field has the caret
    EXPECT_EQ(plat::text(time_), " 7:35");
    leave();
    EXPECT_EQ(plat::text(time_), " 7:35");
}

TEST_F(TimeField, TheSpinBarAndTheArrowKeysStepTheCurrentFieldWithTwoWraps) {
    // The wraps are 23 to 0 and 0 to 23 for the hours, 59 to 0 and 0 to 59 for the minutes. The
    // steps between 9 and 10 check that the padding comes and goes with the second digit.
    const struct {
        int field;
        const char* start;
        Note note;
        const char* want;
    } cases[] = {
        {hours_id, " 0:00", Note::line_up, " 1"},  {hours_id, " 0:00", Note::line_down, "23"},
        {hours_id, "23:00", Note::line_up, " 0"},  {hours_id, " 9:00", Note::line_up, "10"},
        {hours_id, "10:00", Note::line_down, " 9"}, {minutes_id, " 0:00", Note::line_down, "59"},
        {minutes_id, " 0:59", Note::line_up, "00"}, {minutes_id, " 0:05", Note::line_up, "06"},
        {minutes_id, " 0:10", Note::line_down, "09"},
    };
    for (bool keys : {false, true})
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.start) + (keys ? " by key" : " by the spin bar"));
            plat::set_text(time_, c.start);
            Win f = plat::child_by_id(time_, c.field);
            press(f);
            if (keys) {
                // Key 38 steps up and key 40 steps down, matching the two notes of the spin bar.
                plat::key_press(f, c.note == Note::line_up ? 38 : 40);
                settle();
            } else {
                spin(time_, c.note);
            }
            EXPECT_EQ(plat::text(f), c.want);
            EXPECT_EQ(plat::focused(), f);
            // The whole field is selected again after a step, so a digit typed next replaces the
            // value.
            EXPECT_EQ(plat::edit_selection(f), (std::pair<int, int>{0, 2}));
        }
}

TEST_F(TimeField, TypedDigitsArePaddedAndKeptInsideTheDayWhenTheFieldIsLeft) {
    // Values past the end are cut to the last valid one, not wrapped: 99 hours become 23 and 75
    // minutes become 59. For "123" the field stays at "12".
    const struct {
        int field;
        const char* typed;
        const char* want;
    } cases[] = {
        {hours_id, "7", " 7:00"}, {minutes_id, "5", " 0:05"}, {hours_id, "99", "23:00"},
        {minutes_id, "75", " 0:59"}, {hours_id, "123", "12:00"},  // a third digit cannot be typed
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        // Each case starts from midnight, so the part that is not typed in is known.
        plat::set_text(time_, " 0:00");
        Win f = plat::child_by_id(time_, c.field);
        press(f);
        for (const char* p = c.typed; *p; ++p) plat::key_press(f, *p);
        settle();
        leave();
        EXPECT_EQ(plat::text(time_), c.want);
    }
}

// What is read while the caret is still in a field (OK by Enter) is what the
// fields show, padded and inside the day as leaving the field would make it.
TEST_F(TimeField, EveryChangeOfAFieldIsTheControlsTextAtOnce) {
    // The minutes wrap without touching the hours: one step down from 0:00 gives 0:59, not 23:59.
    const struct {
        int field;
        int key;
        const char* want;
    } cases[] = {
        {hours_id, '7', " 7:00"}, {minutes_id, '5', " 0:05"}, {hours_id, 38, " 1:00"},
        {minutes_id, 40, " 0:59"}, {hours_id, 40, "23:00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.want);
        plat::set_text(time_, " 0:00");
        Win f = plat::child_by_id(time_, c.field);
        press(f);
        plat::key_press(f, c.key);
        settle();
        // The focus has not moved, so the text below cannot be the result of leaving the field.
        EXPECT_EQ(plat::focused(), f);
        EXPECT_EQ(plat::text(time_), c.want);
    }
}

// No menu offers paste or delete; text put in otherwise (a drop, a middle
// click's paste) that is no number of at most two digits gives way to the
// field's last good value.
TEST_F(TimeField, AFieldHoldsNothingButANumberOfAtMostTwoDigits) {
    for (int id : {hours_id, minutes_id}) EXPECT_FALSE(plat::context_menu_user(plat::child_by_id(time_, id))) << id;
    plat::set_text(time_, "12:34");
    // The cases build on each other and their order matters. Bad input falls back to 12:34 until
    // the minutes take 7, which gives 12:07; the 5 put into the hours then gives 5:07. An empty
    // field and one with three digits are refused just like letters.
    const struct {
        int field;
        const char* put;
        const char* want_field;
        const char* want;
    } cases[] = {
        {hours_id, "ab", "12", "12:34"}, {minutes_id, "ab", "34", "12:34"}, {hours_id, "", "12", "12:34"},
        {hours_id, "123", "12", "12:34"}, {minutes_id, "7", "7", "12:07"}, {hours_id, "5", "5", " 5:07"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.put) + " -> " + c.want);
        Win f = plat::child_by_id(time_, c.field);
        // The click selects the old content, so what is put in replaces it.
        press(f);
        plat::edit_insert_user(f, c.put);
        settle();
        // The field shows what was put in, such as "7", while the control's text already has the
        // padded form, "12:07".
        EXPECT_EQ(plat::text(f), c.want_field);
        EXPECT_EQ(plat::text(time_), c.want);
    }
    leave();
    EXPECT_EQ(plat::text(time_), " 5:07");
}

TEST_F(TimeField, AValueTypedOutsideTheDayStepsOnWithoutAWrapUntilTheFieldIsLeft) {
    press(hours(time_));
    plat::key_press(hours(time_), '9');
    plat::key_press(hours(time_), '9');
    plat::key_press(hours(time_), 38);
    settle();
    // The wrap applies at 23 itself, not to whatever lies above it: 99 steps to 100, where a test
    // for "23 or more" would give 0. The limit of two digits holds for typing, not for stepping.
    EXPECT_EQ(plat::text(hours(time_)), "100");
}

TEST_F(TimeField, OtherKeysDoNothingAndLeftOrRightOnlySwitchFields) {
    plat::set_text(time_, "12:34");
    press(hours(time_));
    // The whole field is selected here, so a key that got through to the edit field could replace
    // or delete the hours.
    for (int k : {int('A'), 8, int(plat::key_delete), 36, 35, 33, 32}) plat::key_press(hours(time_), k);
    plat::key_press(hours(time_), 37, plat::mod_ctrl);
    settle();
    EXPECT_EQ(plat::text(hours(time_)), "12");
    EXPECT_EQ(plat::focused(), hours(time_));
    // Keys 39 and 37 move between the two fields, and the field entered is selected whole, as
    // after a click.
    plat::key_press(hours(time_), 39);
    settle();
    EXPECT_EQ(plat::focused(), minutes(time_));
    EXPECT_EQ(plat::edit_selection(minutes(time_)), (std::pair<int, int>{0, 2}));
    plat::key_press(minutes(time_), 37);
    settle();
    EXPECT_EQ(plat::focused(), hours(time_));
}

TEST_F(TimeField, TheCurrentFieldIsOneKindForEveryTimeField) {
    Win second = make(10119, Rect{150, 20, 190, 36}, " 5:30");
    settle();
    spin(second, Note::line_up);  // nothing clicked yet: the minutes
    EXPECT_EQ(plat::text(minutes(second)), "31");
    // The click is in the first control, yet the second one's spin bar now steps its own hours,
    // from 5 to 6: the controls share which kind of field is current, not its value.
    press(hours(time_));
    spin(second, Note::line_up);
    EXPECT_EQ(plat::text(hours(second)), " 6");
}

TEST_F(TimeField, TabStopsOnceInTheHoursAndShiftTabLeavesBackwards) {
    plat::set_text(time_, "12:34");
    plat::set_focus(before_);
    settle();
    plat::key_press(before_, plat::key_tab);
    settle();
    EXPECT_EQ(plat::focused(), hours(time_));
    EXPECT_EQ(plat::edit_selection(hours(time_)), (std::pair<int, int>{0, 2}));
    // Arriving by Tab must make the hours current just as a click does; otherwise the bar would
    // step the field used before.
    spin(time_, Note::line_up);
    EXPECT_EQ(plat::text(hours(time_)), "13");  // the hours became current
    // One Tab leaves the control from the hours without stopping at the minutes, and coming back
    // with Shift+Tab lands in the hours again.
    plat::key_press(hours(time_), plat::key_tab);
    settle();
    EXPECT_EQ(plat::focused(), after_);
    plat::key_press(after_, plat::key_tab, plat::mod_shift);
    settle();
    EXPECT_EQ(plat::focused(), hours(time_));
    press(minutes(time_));
    // From the minutes, Shift+Tab goes to the field before the control and not to the hours, since
    // both belong to one stop.
    plat::key_press(minutes(time_), plat::key_tab, plat::mod_shift);
    settle();
    EXPECT_EQ(plat::focused(), before_);
}

TEST_F(TimeField, DisablingGreysTheFieldsAndTheInsideTurnsButtonFace) {
    plat::enable(time_, false);
    settle();
    // Disabling the control has to reach its children, which could otherwise still take clicks and
    // keys.
    for (int id : {hours_id, minutes_id, spin_id}) EXPECT_FALSE(plat::enabled(plat::child_by_id(time_, id))) << id;
    plat::invalidate(time_);
    plat::update_window(time_);
    plat::Picture shot = plat::backing_picture(time_);
    // Point (3, 3) lies inside the border; (0, 0) and (1, 1) are its outer and inner lines, each
    // one pixel wide.
    EXPECT_EQ(shot.pixel(3, 3), plat::sys_colour(SysColour::btnface));
    EXPECT_EQ(shot.pixel(0, 0), plat::sys_colour(SysColour::appworkspace));
    EXPECT_EQ(shot.pixel(1, 1), plat::sys_colour(SysColour::windowtext));
    plat::enable(time_, true);
    for (int id : {hours_id, minutes_id, spin_id}) EXPECT_TRUE(plat::enabled(plat::child_by_id(time_, id))) << id;
    // Nothing is invalidated by hand this time, so the change back to the window colour has to
    // come from enabling the control.
    plat::update_window(time_);
    EXPECT_EQ(plat::backing_picture(time_).pixel(3, 3), plat::sys_colour(SysColour::window));
}

}  // namespace
