// The tool buttons: the picture centred, raised under the mouse, sunk while
// pressed, a grey silhouette when disabled; a command posted once for a
// completed click; the hint after the delay only while the main window is active.
#include <gtest/gtest.h>

#include <vector>

#include "controls/controls.h"
#include "controls/hint.h"
#include "core/globals.h"
#include "core/pictures.h"
#include "platform/files.h"
#include "platform/hint.h"
#include "platform/store.h"
#include "platform/testing.h"
#include "tests/support/controls_fixture.h"

namespace {

using testing_support::settle;
using core::ButtonState;
using plat::Answer;
using plat::Ev;
using plat::Event;
using plat::Rect;
using plat::SysColour;
using plat::Win;

constexpr int id = 20006, bitmap = 10299, command = 10218;

// The top window doubles as the program's main window and notes the id of each menu event in
// menus, so a test counts the commands a click has posted. The button finds its picture, state and
// command through the entry in the global facts that carries its id.
class Buttons : public ::testing::Test {
protected:
    void SetUp() override {
        testing_support::controls_begin();
        auto& g = core::global_facts();
        // The fixture runs once for each test in the same process, so the class may already be
        // there from an earlier one.
        if (!plat::class_registered("MYBUTTON")) plat::register_class("MYBUTTON", controls::button_eh);
        top_ = plat::create_top("", Rect{30, 30, 300, 200}, 0, {}, {}, [this](Win, const Event& e) {
            if (e.kind != Ev::menu) return Answer::declined();
            menus.push_back(e.id);
            // With box_ set, the command is handled as a long action would be: the button's state
            // is changed and a box runs inside the handler, before the click's events are over.
            if (box_) {
                // As a run does: the button set back, a message box answered.
                controls::button_set_state(id, ButtonState::up);
                plat::message_box(top_, "Done", "", plat::Icon::info, plat::Buttons::ok);
            }
            return Answer::declined();
        });
        g.main = top_;
        g.button_characteristics.add({id, bitmap, 0, ButtonState::up, command, ""});
        // The button is 25 wide and 30 high, so its last pixel is 24, 29. The id must be the one
        // in the entry just added, since that is what ties the window to its picture and command.
        btn_ = plat::create_class(top_, "MYBUTTON", id, Rect{0, 5, 25, 35}, "", 0);
        // The hook answers with active_, so a test decides which window counts as active without
        // asking the desktop.
        plat::set_foreground_hook([this] { return active_; });
        active_ = top_;
        settle();
    }
    void TearDown() override {
        plat::set_message_box_hook(nullptr);
        // The foreground hook captures this fixture and would point to a destroyed object if it
        // outlived the test. The mouse and the hint are let go as well, as a failed test may stop
        // between a press and its release.
        plat::set_foreground_hook(nullptr);
        plat::release_mouse();
        controls::hint_hide();
        testing_support::controls_end(top_);
    }
    // Three states are asked for by name and the fourth is what remains, so disabled here means
    // none of the others.
    ButtonState state() const { return controls::button_in_state(id, ButtonState::up) ? ButtonState::up
                                       : controls::button_in_state(id, ButtonState::down) ? ButtonState::down
                                       : controls::button_in_state(id, ButtonState::undermouse) ? ButtonState::undermouse
                                                                                               : ButtonState::disabled; }
    // Settling first lets a pending repaint reach the backing picture before it is read.
    plat::Picture shot() {
        settle();
        return plat::backing_picture(btn_);
    }
    void mouse(Ev k, int x, int y, int b = plat::btn_left) { plat::mouse_user(btn_, k, x, y, b); settle(); }
    // True when p stands in s with its top left corner at x, y. A picture of no size would match
    // anywhere, which is why the first test asserts the width and height before it relies on this.
    static bool picture_at(const plat::Picture& s, const plat::Picture& p, int x, int y) {
        for (int j = 0; j < p.height(); ++j)
            for (int i = 0; i < p.width(); ++i)
                if (s.pixel(x + i, y + j) != p.pixel(i, j)) return false;
        return true;
    }

    Win top_ = plat::no_win, btn_ = plat::no_win, active_ = plat::no_win;
    std::vector<int> menus;
    bool box_ = false;
};

TEST_F(Buttons, ThePictureIsCentredRaisedUnderTheMouseAndSunkWhilePressed) {
    const plat::Colour face = plat::sys_colour(SysColour::btnface);
    const plat::Picture pic = core::picture_get(bitmap, face);
    ASSERT_EQ(pic.width(), 20);
    ASSERT_EQ(pic.height(), 23);
    plat::invalidate(btn_);
    // The room left over is 25 - 20 = 5 across and 30 - 23 = 7 down. Half of that is 2.5 and 3.5,
    // and the picture is expected at 3, 4, so halves go up.
    EXPECT_TRUE(picture_at(shot(), pic, 3, 4));
    EXPECT_EQ(shot().pixel(0, 0), face);

    mouse(Ev::mousemove, 10, 10, 0);
    EXPECT_EQ(state(), ButtonState::undermouse);
    EXPECT_EQ(shot().pixel(0, 0), plat::sys_colour(SysColour::btnhighlight));
    EXPECT_EQ(shot().pixel(24, 29), plat::sys_colour(SysColour::btnshadow));

    mouse(Ev::mousedown, 10, 10);
    EXPECT_EQ(state(), ButtonState::down);
    // Pressed, the picture moves one pixel right and down, from 3, 4 to 4, 5, and the light and
    // dark edges change places.
    EXPECT_TRUE(picture_at(shot(), pic, 4, 5));
    EXPECT_EQ(shot().pixel(0, 0), plat::sys_colour(SysColour::btnshadow));

    // Released on the bottom right edge: still inside, posted once.
    mouse(Ev::mouseup, 25, 30);
    // The release came at 25, 30, one past the last pixel 24, 29, so the hit test takes in its far
    // edges. The pointer is then off the window, and the button ends up plain instead of under the
    // mouse.
    EXPECT_EQ(state(), ButtonState::up);
    EXPECT_EQ(menus, (std::vector<int>{command}));
    EXPECT_EQ(shot().pixel(0, 0), face);
    // A press before the mouse has moved again does nothing.
    mouse(Ev::mousedown, 10, 10);
    EXPECT_EQ(state(), ButtonState::up);
}

TEST_F(Buttons, DraggingOffPostsNothingAndDraggingBackOnPostsOnce) {
    mouse(Ev::mousemove, 10, 10, 0);
    mouse(Ev::mousedown, 10, 10);
    // The move carries the left button, as a drag does. Leaving the button puts its state back to
    // up, and the release out there posts nothing.
    plat::mouse_user(btn_, Ev::mousemove, 60, 10, plat::btn_left);
    settle();
    EXPECT_EQ(state(), ButtonState::up);
    mouse(Ev::mouseup, 60, 10);
    EXPECT_TRUE(menus.empty());

    mouse(Ev::mousemove, 10, 10, 0);
    mouse(Ev::mousedown, 10, 10);
    // Off and back on go out without settling in between, so the state is checked after both.
    // Coming back has to sink the button again, or the release would not count as a click.
    plat::mouse_user(btn_, Ev::mousemove, 60, 10, plat::btn_left);
    plat::mouse_user(btn_, Ev::mousemove, 12, 12, plat::btn_left);
    settle();
    EXPECT_EQ(state(), ButtonState::down);
    mouse(Ev::mouseup, 12, 12);
    EXPECT_EQ(menus, (std::vector<int>{command}));
}

// The button lets go of the mouse after a click, and a message box goes
// from under the pointer: either way the button hears of the pointer again
// and takes the next click without a move.
TEST_F(Buttons, TheNextClickNeedsNoMoveAfterAClickOrAMessageBox) {
    // The hook answers the box at once; without it the box would wait for a user.
    plat::set_message_box_hook([](const plat::MessageBoxInfo&) { return plat::ans_ok; });
    for (bool box : {false, true}) {
        menus.clear();
        box_ = box;
        // This is the one move of the round. The second press works only if the button has heard
        // of the pointer again after the first release.
        mouse(Ev::mousemove, 10, 10, 0);
        for (int i = 0; i < 2; ++i) {
            mouse(Ev::mousedown, 10, 10);
            mouse(Ev::mouseup, 10, 10);
        }
        EXPECT_EQ(menus, (std::vector<int>{command, command})) << (box ? "after a message box" : "after a click");
        // With the box, the handler had set the state to up, so being under the mouse can only
        // come from a later report of the pointer.
        EXPECT_EQ(state(), ButtonState::undermouse);
    }
}

TEST_F(Buttons, ADisabledButtonShowsAGreySilhouetteAndNeverPosts) {
    ASSERT_TRUE(controls::button_set_state(id, ButtonState::disabled));
    // An id with no entry in the table gives false and not an error.
    EXPECT_FALSE(controls::button_set_state(4242, ButtonState::up));
    plat::invalidate(btn_);
    const plat::Colour face = plat::sys_colour(SysColour::btnface);
    // The silhouette is drawn in the application workspace colour on the button face, at the same
    // 3, 4 as the normal picture.
    EXPECT_TRUE(picture_at(shot(), core::picture2_get(bitmap, plat::sys_colour(SysColour::appworkspace), face), 3, 4));
    mouse(Ev::mousemove, 10, 10, 0);
    mouse(Ev::mousedown, 10, 10);
    mouse(Ev::mouseup, 10, 10);
    EXPECT_TRUE(menus.empty());
    EXPECT_EQ(state(), ButtonState::disabled);
}

TEST_F(Buttons, TheHintShowsAfterTheDelayOnlyWhileTheMainWindowIsActiveAndHidesOnAPress) {
    auto& g = core::global_facts();
    // The order matters: the round with no active window must leave the hint hidden, and the round
    // with the main window leaves it up for the checks after the loop.
    for (Win active : {plat::no_win, top_}) {
        active_ = active;
        mouse(Ev::mousemove, 10, 10, 0);
        // The timer's number is read from the first entry of the list, so the list must not be
        // empty here.
        ASSERT_FALSE(g.button_tooltip_timer.empty());
        const int timer = *g.button_tooltip_timer.first();
        // The timer event is sent by hand, so the test does not wait for the delay. It is used up
        // in both rounds, whether or not a hint appears.
        plat::send(btn_, Event::timer(timer));
        EXPECT_TRUE(g.button_tooltip_timer.empty());
        EXPECT_EQ(plat::hint_window_shown(), active == top_);
    }
    // The text is looked up by the command and not by the button's own id.
    EXPECT_EQ(plat::hint_window_text(), *controls::hint_text(command));
    // The same point reported again keeps the hint up; a press hides it.
    auto at = *g.button_tooltip_now.first();
    plat::send(btn_, [&] { Event e = Event::of(Ev::mousemove); e.x = at.x; e.y = at.y; return e; }());
    EXPECT_TRUE(plat::hint_window_shown());
    mouse(Ev::mousedown, 10, 10);
    EXPECT_FALSE(plat::hint_window_shown());
}

}  // namespace
