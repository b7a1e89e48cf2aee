// What the custom controls use of standard controls and drawing: list rows by
// place and point, a click and a double click on a row, owner-drawn push
// buttons, redraw off and on, filled polygons.
#include <gtest/gtest.h>

#include <vector>

#include "platform/chain.h"
#include "platform/draw.h"
#include "platform/gui.h"
#include "platform/testing.h"
#include "tests/support/list_window.h"

namespace {

using plat::Answer;
using plat::Ev;
using plat::Event;
using plat::Note;
using plat::Rect;
using plat::Win;

// Drives standard controls inside a parent window whose handler records what they report. SetUp
// makes the window and a list of eight rows. Tests then insert rows, send mouse events or draw,
// and compare row numbers, the notes received, the owner-draw states or single pixels. Notes and
// states pile up in order of arrival, so a test clears them or looks at the last one.
class ControlsExtra : public testing_support::ListWindowTest {
protected:
    void SetUp() override {
        plat::app_init();
        top_ = plat::create_modeless(plat::desktop(), "", Rect{40, 40, 340, 260}, 0, [this](Win, const Event& e) {
            if (e.kind == Ev::control) notes.push_back(e.note);
            // The parent paints the button plain red, a colour a test can recognise, and answers
            // done. Everything else is declined, notes included, after they have been recorded.
            if (e.kind == Ev::ownerdraw && e.wparam == plat::odt_button) {
                states.push_back(e.item_state);
                plat::Dc dc(e.ctl);
                dc.fill_rect(e.rect, plat::rgb(255, 0, 0));
                return Answer::done();
            }
            return Answer::declined();
        });
        plat::show(top_, true);
        plat::foreground(top_);
        // The list is too low for its eight rows, so it can be scrolled.
        list_ = plat::create_control(top_, plat::Ctl::listbox, 3, Rect{0, 0, 150, 60}, "", plat::st_border);
        for (const char* s : {"a", "b", "c", "d", "e", "f", "g", "h"}) plat::list_add(list_, s);
        settle();
    }

    // The item state of each owner-draw request, oldest first; back() is the latest paint.
    std::vector<int> states;
};

TEST_F(ControlsExtra, RowsGoInAtAPlaceAndAreFoundByTheirPointWhereverTheListIsScrolled) {
    EXPECT_EQ(plat::list_insert(list_, 1, "x"), 1);
    // Nine rows stand here after the first insert, so -1 appends at index 9. A place past the end,
    // 99, appends too and gives 10.
    EXPECT_EQ(plat::list_insert(list_, -1, "z"), 9);
    EXPECT_EQ(plat::list_insert(list_, 99, "zz"), 10);
    EXPECT_EQ(plat::list_item(list_, 1), "x");
    EXPECT_EQ(plat::list_item(list_, 2), "b");
    EXPECT_TRUE(notes.empty());
    EXPECT_EQ(plat::list_top_index(list_), 0);
    EXPECT_EQ(plat::list_item_at(list_, 2), 0);
    plat::list_set_top_index(list_, 4);
    settle();
    EXPECT_EQ(plat::list_top_index(list_), 4);
    // The same height, 2, now meets row 4: the result is the row's number in the whole list, not
    // its place in the visible part.
    EXPECT_EQ(plat::list_item_at(list_, 2), 4);
    EXPECT_EQ(plat::list_item_at(list_, 500), -1);
}

TEST_F(ControlsExtra, AClickOnTheSelectedRowNotifiesAsWellAndADoubleClickActivates) {
    click_row_at(3);
    EXPECT_EQ(notes, (std::vector<Note>{Note::selchanged}));
    // The row is already selected, yet a second note must come. Code that acts on clicks can rely
    // on it.
    click_row_at(3);
    EXPECT_EQ(notes, (std::vector<Note>{Note::selchanged, Note::selchanged}));
    notes.clear();
    plat::mouse_user(list_, Ev::mousedbl, 5, 3, plat::btn_left);
    plat::mouse_user(list_, Ev::mouseup, 5, 3, plat::btn_left);
    settle();
    // Other notes may come with the double click, so the test only looks for the activation among
    // them.
    EXPECT_NE(std::find(notes.begin(), notes.end(), Note::activated), notes.end());
}

TEST_F(ControlsExtra, AnOwnerDrawnButtonIsPaintedByItsParentWithItsPressedAndFocusStates) {
    Win b = plat::create_control(top_, plat::Ctl::push_button, 2, Rect{160, 0, 190, 20}, "", plat::st_owner_draw);
    settle();
    plat::Picture up = plat::grab(b);
    EXPECT_EQ(up.pixel(5, 5), plat::rgb(255, 0, 0));
    ASSERT_FALSE(states.empty());
    EXPECT_FALSE(states.back() & plat::ods_selected);
    plat::set_focus(b);
    plat::mouse_user(b, Ev::mousedown, 3, 3, plat::btn_left);
    // The grab makes the button paint while the mouse is still down. After the mouse-up the last
    // state would no longer be the pressed one.
    plat::grab(b);
    EXPECT_TRUE(states.back() & plat::ods_selected);
    EXPECT_TRUE(states.back() & plat::ods_focus);
    plat::mouse_user(b, Ev::mouseup, 3, 3, plat::btn_left);
    settle();
    EXPECT_NE(std::find(notes.begin(), notes.end(), Note::clicked), notes.end());
}

TEST_F(ControlsExtra, WithRedrawOffNothingIsPaintedUntilItIsOnAgain) {
    int paints = 0;
    Win w = plat::create_child(top_, 5, Rect{0, 100, 50, 150}, "", 0, [&](Win, const Event& e) {
        if (e.kind == Ev::update) ++paints;
        return Answer::done();
    });
    settle();
    // Gets any outstanding paint done first, so the count taken next is a firm base.
    plat::repaint_now(w);
    const int before = paints;
    plat::set_redraw(w, false);
    plat::invalidate(w);
    plat::repaint_now(w);
    settle();
    EXPECT_EQ(paints, before);
    plat::set_redraw(w, true);
    // No new invalidate is made: the one asked for while redraw was off must not be lost.
    plat::repaint_now(w);
    EXPECT_GT(paints, before);
}

TEST_F(ControlsExtra, APolygonIsFilledWithTheBrushAndOutlinedWithThePen) {
    Win w = plat::create_child(top_, 6, Rect{0, 100, 40, 140}, "", 0, [](Win, const Event&) { return Answer::done(); });
    settle();
    const plat::Colour pen = plat::rgb(0, 0, 255), brush = plat::rgb(0, 255, 0), back = plat::rgb(1, 1, 1);
    {
        // The drawing context lives in its own block, so it is closed before the picture is read.
        plat::Dc dc(w);
        dc.fill_rect(Rect{0, 0, 40, 40}, back);
        dc.set_pen(pen);
        dc.set_brush(brush);
        // Three points are enough, since the shape closes itself from (30, 30) back to (5, 5).
        // That side is the diagonal x = y: (25, 10) lies inside with x above y, (10, 25) outside.
        dc.polygon({{5, 5}, {30, 5}, {30, 30}});
    }
    plat::Picture p = plat::backing_picture(w);
    EXPECT_EQ(p.pixel(5, 5), pen);
    EXPECT_EQ(p.pixel(30, 18), pen);
    EXPECT_EQ(p.pixel(17, 17), pen);  // on the diagonal
    EXPECT_EQ(p.pixel(25, 10), brush);
    EXPECT_EQ(p.pixel(10, 25), back);
}

}  // namespace
