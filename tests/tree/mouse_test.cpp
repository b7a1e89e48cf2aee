// The tree's mouse: dragging the selected item out with its picture over
// the main window, the drop that hands it to the owner, and hover tips.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/globals.h"
#include "core/pictures.h"
#include "platform/draw.h"
#include "platform/testing.h"
#include "platform/hint.h"
#include "platform/pointer.h"
#include "platform/scrollbars.h"
#include "tests/support/tree_fixture.h"
#include "tree/tree.h"

namespace {

using plat::Ev;
using plat::Point;
using testing_support::folder;
using testing_support::leaf;
using testing_support::TreeCall;
using testing_support::TreeTest;
using tree::tree_event;
using tree::TreeDom;

// Rows: S 2, www 22 (open), a.htm U 42, b.htm N 62, and a long name 82.
const std::string long_name = "a-file-name-far-too-long-for-this-narrow-window.html";
TreeDom site() {
    return folder("S", true, {folder("www", true, {leaf('U', "a.htm"), leaf('N', "b.htm"), leaf('N', long_name)})});
}

class Mouse : public TreeTest {
protected:
    void user(Ev kind, int x, int y, int button = plat::btn_left) { plat::mouse_user(win_, kind, x, y, button); }
    // Presses on a.htm's name and holds the left button.
    Point press_on_file() {
        const Point p{tree_->get_selectionbypath({"S", "www", "a.htm"})->rect.l + 5, 50};
        user(Ev::mousedown, p.x, p.y);
        return p;
    }
    plat::Picture main_shot() {
        settle();
        return plat::grab(top_);
    }
    int timer() const { return core::global_facts().button_tooltip_timer.first().value_or(0); }
};

TEST_F(Mouse, ADragStartsPastTenPixelsFollowsThePointerAndDropsOnAnyRelease) {
    make(site());
    Point p = press_on_file();
    EXPECT_EQ(tree_->tree_getsel()->item.name, "a.htm");
    const plat::Picture before = main_shot();
    user(Ev::mousemove, p.x, p.y);  // arms
    EXPECT_TRUE(tree_->drag_armed());
    user(Ev::mousemove, p.x + 6, p.y + 8);  // exactly 10 px: not yet
    EXPECT_FALSE(tree_->dragging());
    user(Ev::mousemove, p.x + 11, p.y);
    ASSERT_TRUE(tree_->dragging());
    EXPECT_FALSE(tree_->drag_armed());
    EXPECT_EQ(plat::mouse_capture(), win_);
    EXPECT_EQ(plat::cursor_resource(win_), plat::cur_drag);
    const plat::Picture dragged = main_shot();
    EXPECT_FALSE(dragged.same_pixels(before));  // the picture shows over the main window
    user(Ev::mousemove, p.x + 80, p.y + 60);
    const plat::Picture moved = main_shot();
    EXPECT_FALSE(moved.same_pixels(dragged));
    EXPECT_FALSE(moved.same_pixels(before));

    calls.clear();
    user(Ev::mousedown, p.x + 80, p.y + 60, plat::btn_right);
    user(Ev::mouseup, p.x + 80, p.y + 60, plat::btn_right);  // a right release ends a left drag
    EXPECT_FALSE(tree_->dragging());
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back(), (TreeCall{tree_event::dnd, "a.htm", {"S", "www"}}));
    EXPECT_EQ(plat::mouse_capture(), plat::no_win);
    EXPECT_EQ(plat::cursor_resource(win_), plat::cur_arrow);
    user(Ev::mouseup, p.x + 80, p.y + 60);
    EXPECT_TRUE(main_shot().same_pixels(before));  // the picture is gone
}

TEST_F(Mouse, NoDragStartsFromAPictureBelowTheRowsOrWithTwoButtons) {
    make(site());
    Point p = press_on_file();
    user(Ev::mouseup, p.x, p.y);
    const int picture_x = p.x - 15;  // on the status picture, left of the item rectangle
    user(Ev::mousedown, picture_x, p.y);
    user(Ev::mousemove, picture_x, p.y);
    user(Ev::mousemove, picture_x + 30, p.y);
    EXPECT_FALSE(tree_->dragging());
    EXPECT_FALSE(tree_->drag_armed());  // refused once; the next move arms again
    user(Ev::mouseup, picture_x + 30, p.y);

    plat::Event both = plat::Event::of(Ev::mousemove);
    both.button = plat::btn_left | plat::btn_right;
    both.x = p.x;
    both.y = p.y;
    EXPECT_FALSE(plat::send(win_, both).handled);
    EXPECT_FALSE(tree_->drag_armed());
}

// The pressed item went away before the pointer moved far enough: nothing
// is left to drag.
TEST_F(Mouse, NoDragStartsWhenThePressedItemIsGone) {
    make(site());
    Point p = press_on_file();
    user(Ev::mousemove, p.x, p.y);  // arms
    ASSERT_TRUE(tree_->drag_armed());
    ASSERT_TRUE(tree_->delete_item({"S", "www", "a.htm"}));
    tree_->correct_selection();
    ASSERT_FALSE(tree_->tree_getsel());
    calls.clear();
    user(Ev::mousemove, p.x + 30, p.y);
    EXPECT_FALSE(tree_->dragging());
    EXPECT_EQ(plat::mouse_capture(), plat::no_win);
    user(Ev::mouseup, p.x + 30, p.y);
    EXPECT_TRUE(calls.empty());
}

TEST_F(Mouse, AHoverOverAnUploadedFilesPictureShowsItsStatusBelowThePointer) {
    make(site());
    plat::set_foreground_hook([this] { return top_; });
    const tree::Hit file = *tree_->get_selectionbypath({"S", "www", "a.htm"});
    const Point at{file.rect.l - 10, 50};
    user(Ev::mousemove, at.x, at.y, 0);
    ASSERT_NE(timer(), 0);
    plat::send(win_, plat::Event::timer(timer()));
    EXPECT_EQ(timer(), 0);
    ASSERT_TRUE(plat::hint_window_shown());
    EXPECT_EQ(plat::hint_window_text(), "Uploaded file");
    const Point screen = plat::client_to_screen(win_, at);
    EXPECT_EQ(plat::hint_window_rect().l, screen.x + 2);
    EXPECT_EQ(plat::hint_window_rect().t, screen.y + 20);
    // The move the hint's appearance causes at the same point changes nothing.
    user(Ev::mousemove, at.x, at.y, 0);
    EXPECT_TRUE(plat::hint_window_shown());
    // A real move hides it and waits again; a press hides it too.
    user(Ev::mousemove, at.x, at.y + 1, 0);
    EXPECT_FALSE(plat::hint_window_shown());
    EXPECT_NE(timer(), 0);
}

TEST_F(Mouse, NoStatusTipWhileAnotherWindowIsInFrontOrOverANameThatFits) {
    make(site());
    const tree::Hit file = *tree_->get_selectionbypath({"S", "www", "a.htm"});
    plat::set_foreground_hook([] { return plat::no_win; });
    user(Ev::mousemove, file.rect.l - 10, 50, 0);
    plat::send(win_, plat::Event::timer(timer()));
    EXPECT_FALSE(plat::hint_window_shown());

    plat::set_foreground_hook([this] { return top_; });
    user(Ev::mousemove, file.rect.l + 4, 51, 0);  // on the name
    plat::send(win_, plat::Event::timer(timer()));
    EXPECT_FALSE(plat::hint_window_shown());
    user(Ev::mousemove, 45, 30, 0);  // on a folder's picture
    plat::send(win_, plat::Event::timer(timer()));
    EXPECT_FALSE(plat::hint_window_shown());
    user(Ev::mousemove, 45, 130, 0);  // below the last row
    plat::send(win_, plat::Event::timer(timer()));
    EXPECT_FALSE(plat::hint_window_shown());
}

TEST_F(Mouse, ANameCutOffByTheEdgeShowsWholeInPlace) {
    make(site(), 220, 150);
    plat::set_foreground_hook([this] { return top_; });
    const tree::Hit item = *tree_->get_selectionbypath({"S", "www", long_name});
    user(Ev::mousemove, item.rect.l + 20, item.rect.t + 5, 0);
    plat::send(win_, plat::Event::timer(timer()));
    ASSERT_TRUE(plat::hint_window_shown());
    EXPECT_EQ(plat::hint_window_text(), long_name);
    const Point corner = plat::client_to_screen(win_, Point{item.rect.l, item.rect.t});
    EXPECT_EQ(plat::hint_window_rect().t, corner.y);
    EXPECT_LE(plat::hint_window_rect().l, corner.x);  // moved left only to stay on the screen
    user(Ev::mousedown, item.rect.l + 20, item.rect.t + 5);
    EXPECT_FALSE(plat::hint_window_shown());
}

}  // namespace
