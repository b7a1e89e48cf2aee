// Standard controls: list rows by place and point, a click and a double
// click on a row, selection by code and by the user, owner-drawn push buttons
// and list rows, scroll bars that move only when told, sub-class handlers.
#include <gtest/gtest.h>

#include <vector>

#include "platform/draw.h"
#include "platform/gui.h"
#include "platform/testing.h"
#include "tests/support/list_window.h"
#include "tests/support/top_windows.h"

namespace {

using plat::Answer;
using plat::Dc;
using plat::Ev;
using plat::Event;
using plat::Note;
using plat::Rect;
using plat::rgb;
using plat::Win;

constexpr plat::Colour red = rgb(255, 0, 0);

// The top window's handler notes what its controls report and paints owner-drawn buttons red, so
// the tests compare recorded notices, states and pixels. The list starts with eight rows.
class Controls : public testing_support::ListWindowTest {
protected:
    void SetUp() override {
        plat::app_init();
        top_ = plat::create_modeless(plat::desktop(), "", Rect{40, 40, 340, 260}, 0, [this](Win, const Event& e) {
            // The notice is recorded and then declined, so recording does not change what the
            // controls do.
            if (e.kind == Ev::control) notes.push_back(e.note);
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
        list_ = plat::create_control(top_, plat::Ctl::listbox, 3, Rect{0, 0, 150, 60}, "", plat::st_border);
        for (const char* s : {"a", "b", "c", "d", "e", "f", "g", "h"}) plat::list_add(list_, s);
        settle();
    }

    // One entry for each paint request of a button, the latest last.
    std::vector<int> states;
};

TEST_F(Controls, RowsGoInAtAPlaceAndAreFoundByTheirPointWhereverTheListIsScrolled) {
    // The list has 8 rows and this makes 9. A place of -1 or one past the end then appends, at 9
    // and at 10.
    EXPECT_EQ(plat::list_insert(list_, 1, "x"), 1);
    EXPECT_EQ(plat::list_insert(list_, -1, "z"), 9);
    EXPECT_EQ(plat::list_insert(list_, 99, "zz"), 10);
    EXPECT_EQ(plat::list_item(list_, 1), "x");
    EXPECT_EQ(plat::list_item(list_, 2), "b");
    EXPECT_TRUE(notes.empty());
    EXPECT_EQ(plat::list_top_index(list_), 0);
    // The argument is a height in the list, not a row. Height 2 is in row 0 now and in row 4 once
    // that is the top row; 500 is below the last row and gives -1.
    EXPECT_EQ(plat::list_item_at(list_, 2), 0);
    plat::list_set_top_index(list_, 4);
    settle();
    EXPECT_EQ(plat::list_top_index(list_), 4);
    EXPECT_EQ(plat::list_item_at(list_, 2), 4);
    EXPECT_EQ(plat::list_item_at(list_, 500), -1);
}

TEST_F(Controls, AClickOnTheSelectedRowNotifiesAsWellAndADoubleClickActivates) {
    click_row_at(3);
    EXPECT_EQ(notes, (std::vector<Note>{Note::selchanged}));
    // The selection does not change this time, but the notice comes again, so a handler must not
    // take it as proof of a change.
    click_row_at(3);
    EXPECT_EQ(notes, (std::vector<Note>{Note::selchanged, Note::selchanged}));
    // Cleared so that what follows is from the double click alone. It is searched for the
    // activation because other notices may come with it.
    notes.clear();
    plat::mouse_user(list_, Ev::mousedbl, 5, 3, plat::btn_left);
    plat::mouse_user(list_, Ev::mouseup, 5, 3, plat::btn_left);
    settle();
    EXPECT_NE(std::find(notes.begin(), notes.end(), Note::activated), notes.end());
}

TEST_F(Controls, AnOwnerDrawnButtonIsPaintedByItsParentWithItsPressedAndFocusStates) {
    // Placed to the right of the list, which ends at 150, so that neither covers the other.
    Win b = plat::create_control(top_, plat::Ctl::push_button, 2, Rect{160, 0, 190, 20}, "", plat::st_owner_draw);
    settle();
    plat::Picture up = plat::grab(b);
    EXPECT_EQ(up.pixel(5, 5), plat::rgb(255, 0, 0));
    ASSERT_FALSE(states.empty());
    EXPECT_FALSE(states.back() & plat::ods_selected);
    plat::set_focus(b);
    plat::mouse_user(b, Ev::mousedown, 3, 3, plat::btn_left);
    // The picture is not used: the grab is there to have the button painted while it is held down,
    // so that the last state is the pressed one.
    plat::grab(b);
    EXPECT_TRUE(states.back() & plat::ods_selected);
    EXPECT_TRUE(states.back() & plat::ods_focus);
    plat::mouse_user(b, Ev::mouseup, 3, 3, plat::btn_left);
    settle();
    EXPECT_NE(std::find(notes.begin(), notes.end(), Note::clicked), notes.end());
}

// Controls on windows of their own.
class StandardControls : public testing_support::TopWindowsTest {};

TEST_F(StandardControls, ListSelectionByCodeDoesNotNotifyButTheUsersDoes) {
    int notes = 0;
    Win top = plat::create_top("t", plat::Rect{0, 0, 300, 200}, 0, {}, {}, [&](Win, const Event& e) {
        if (e.kind == Ev::control && e.note == plat::Note::selchanged) ++notes;
        return Answer::declined();
    });
    made_.push_back(top);
    Win combo = plat::create_control(top, plat::Ctl::combo_list, 17000, plat::Rect{0, 0, 100, 200}, "", 0);
    plat::list_add(combo, "a");
    plat::list_add(combo, "b");
    EXPECT_EQ(plat::list_selected(combo), -1);
    // Setting the selection by code must stay silent, or a handler that sets it would call itself.
    // The user's choice below is reported once.
    plat::list_select(combo, 1);
    EXPECT_EQ(notes, 0);
    plat::list_user_select(combo, 0);
    EXPECT_EQ(notes, 1);
    EXPECT_EQ(plat::list_selected(combo), 0);
    // A drop-down list reports only its closed part.
    EXPECT_LT(plat::rect_of(combo).height(), 100);
}

TEST_F(StandardControls, OwnerDrawnRowsSpanTheListAndTakeTheMeasuredHeight) {
    std::vector<Event> draws;
    int measures = 0;
    Win t = top([&](Win, const Event& e) {
        // The list asks for a measure once, not once per row. The width of 1024 in the answer has
        // no effect, as rows come out 150 wide; the height of 17 does.
        if (e.kind == Ev::ownermeasureitem && e.wparam == plat::odt_listbox) {
            ++measures;
            return Answer::done(plat::measure_answer(1024, 17));
        }
        if (e.kind == Ev::ownerdraw && e.wparam == plat::odt_listbox) {
            draws.push_back(e);
            Dc dc(e.ctl);
            // The colour follows the selected state, so the pixels checked below show which row
            // was painted and where it ends.
            dc.fill_rect(e.rect, e.item_state & plat::ods_selected ? red : rgb(0, 0, 200));
            return Answer::done();
        }
        return Answer::declined();
    });
    Win list = plat::create_control(t, plat::Ctl::listbox, 7, Rect{0, 0, 150, 100}, "", plat::st_owner_draw);
    plat::list_add(list, "one");
    plat::list_add(list, "two");
    plat::list_select(list, 1);
    plat::process_pending();
    plat::Picture p = plat::grab(list);
    EXPECT_EQ(measures, 1);
    ASSERT_FALSE(draws.empty());
    for (const Event& e : draws) {
        EXPECT_EQ(e.ctl, list);
        EXPECT_EQ(e.rect.l, 0);
        EXPECT_EQ(e.rect.r, 150);
        EXPECT_EQ(e.rect.height(), 17);
        EXPECT_EQ(e.lparam, plat::oda_drawentire);
    }
    EXPECT_EQ(p.pixel(0, 0), rgb(0, 0, 200));  // no frame
    // Rows of 17 fill heights 0 to 16 and 17 to 33. The pixels at 16, 17 and 33 are the edges, so
    // an error of one in the height would show.
    EXPECT_EQ(p.pixel(149, 16), rgb(0, 0, 200));
    EXPECT_EQ(p.pixel(149, 17), red);  // the selected row
    EXPECT_EQ(p.pixel(5, 33), red);
}

TEST_F(StandardControls, ScrollBarMovesOnlyWhenTheHandlerMovesIt) {
    std::vector<std::pair<plat::Note, int>> seen;
    bool follow = false;
    // Declared before the handler, which captures it by reference and moves the bar through it
    // once it has been created.
    Win bar = plat::no_win;
    Win t = top([&](Win, const Event& e) {
        if (e.kind != Ev::hscroll) return Answer::declined();
        seen.emplace_back(e.note, static_cast<int>(e.data));
        if (follow) plat::scroll_set_pos(bar, static_cast<int>(e.data) + 3);
        return Answer::done();
    });
    bar = plat::create_control(t, plat::Ctl::hscroll, 2, Rect{0, 0, 150, 15}, "", 0);
    plat::scroll_set_range(bar, 0, 300);
    plat::scroll_set_page(bar, 100);
    EXPECT_EQ(plat::scroll_max(bar), 300);
    EXPECT_EQ(plat::scroll_page(bar), 100);
    plat::scroll_set_pos(bar, 50);
    plat::scroll_user(bar, plat::Note::line_down);
    plat::scroll_user(bar, plat::Note::page_up);
    plat::scroll_user(bar, plat::Note::thumb_track, 120);
    // Three user actions have passed and the bar has not moved, since the handler took them
    // without setting a position.
    EXPECT_EQ(plat::scroll_pos(bar), 50);
    ASSERT_EQ(seen.size(), 3u);
    // Line and page steps report the present position, 50, and leave the new one to the handler. A
    // thumb drag reports where the thumb was pulled to, 120.
    EXPECT_EQ(seen[0], std::make_pair(plat::Note::line_down, 50));
    EXPECT_EQ(seen[1], std::make_pair(plat::Note::page_up, 50));
    EXPECT_EQ(seen[2], std::make_pair(plat::Note::thumb_track, 120));
    follow = true;
    // The handler now sets the reported position plus 3, so 50 becomes 53 even though the user
    // asked for a line up.
    plat::scroll_user(bar, plat::Note::line_up);
    EXPECT_EQ(plat::scroll_pos(bar), 53);
    plat::scroll_set_pos(bar, 1000);  // a page of 100 leaves 201 as the last position
    // The range ends at 300 and counts both ends, so the last position with a full page is 300 -
    // 100 + 1 = 201.
    EXPECT_EQ(plat::scroll_pos(bar), 201);
}

TEST_F(StandardControls, SubclassHandlerSeesTheMouseFirstAndKeepsWhatItHandles) {
    std::vector<int> buttons;
    int selections = 0;
    Win t = top([&](Win, const Event& e) {
        if (e.kind == Ev::control && e.note == plat::Note::selchanged) ++selections;
        return Answer::declined();
    });
    Win list = plat::create_control(t, plat::Ctl::listbox, 1, Rect{0, 0, 150, 100}, "", 0);
    plat::list_add(list, "one");
    // This handler runs before the list's own. Done ends the event there, and declined passes it
    // on, so the right press is kept from the list and the left one goes through.
    plat::subclass(list, [&](Win, const Event& e) {
        if (e.kind != Ev::mousedown) return Answer::declined();
        buttons.push_back(e.button);
        return e.button == plat::btn_right ? Answer::done() : Answer::declined();
    });
    plat::process_pending();
    plat::mouse_user(list, Ev::mousedown, 5, 5, plat::btn_right);
    plat::mouse_user(list, Ev::mouseup, 5, 5, plat::btn_right);
    // The list did not see the right press, so its row was not selected and the parent heard
    // nothing.
    EXPECT_EQ(selections, 0);
    plat::mouse_user(list, Ev::mousedown, 5, 5, plat::btn_left);
    plat::mouse_user(list, Ev::mouseup, 5, 5, plat::btn_left);
    EXPECT_EQ(buttons, (std::vector<int>{plat::btn_right, plat::btn_left}));
    // The left press was recorded and still reached the list, which selected its row and notified
    // the parent once.
    EXPECT_EQ(selections, 1);
}

}  // namespace
