// The list-edit field: the list unrolled below it by min(4H, N*H), the item
// that matches the text picked, the hovered row selected quietly, a choice
// put into the field, and the list closed by the button, by a press on an
// empty list and by the focus leaving.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "controls/vedit.h"
#include "core/globals.h"
#include "platform/gui.h"
#include "platform/draw.h"
#include "platform/error.h"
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

// H is the height of the closed field and also the step by which the open list grows, one per row.
constexpr int field_id = 10133, H = 21;

// The field has three children: 1 is a text field with the real edit inside it, 2 the drop button,
// 3 the list. The list exists just while it is open, so list() looks it up afresh on each call and
// gives no window when the field is closed.
class ListEdit : public ::testing::Test {
protected:
    void SetUp() override {
        plat::app_init();
        // A list belongs to a field id and the tests share one id, so each test starts from reset
        // globals.
        core::globals_reset();
        controls::vctl_register_classes();
        dlg_ = testing_support::field_dialog(Rect{40, 40, 400, 300}, [this](Win, const Event& e) {
            // Notes are logged without their sender; a test that cares clears them right before
            // the step it watches.
            if (e.kind == Ev::control) notes.push_back(e.note);
            return Answer::declined();
        });
        field_ = plat::create_class(dlg_, "VLISTEDIT", field_id, Rect{20, 20, 180, 20 + H}, "ftp.b", 0);
        plat::set_tab_stop(field_, true);
        other_ = plat::create_control(dlg_, plat::Ctl::edit, 99, Rect{10, 250, 100, 270}, "", 0);
        testing_support::field_dialog_show(dlg_);
    }
    void TearDown() override { testing_support::field_dialog_end(dlg_); }
    // Has to run before drop() for the list to open, even when the list given is empty.
    void items(std::vector<std::string> v) { controls::vlistedit_set_list(dlg_, field_id, std::move(v)); }
    Win edit() const { return plat::child_by_id(field_, 1); }
    Win inner_edit() const { return plat::child_by_id(edit(), 1); }
    Win button() const { return plat::child_by_id(field_, 2); }
    Win list() const { return plat::child_by_id(field_, 3); }
    // The button toggles, so the same call opens a closed list and closes an open one. Settling
    // afterwards lets the unrolling finish before sizes are read.
    void drop() {
        plat::click(button());
        settle();
    }

    Win dlg_ = plat::no_win, field_ = plat::no_win, other_ = plat::no_win;
    std::vector<Note> notes;
};

// An empty list still opens one row high, and ten items stop at four rows. With four, the field
// grows by 84, from a bottom of 41 to 125, and the list fills it from 22 to 105 in the field's
// coordinates. Closing must bring back the exact first rectangle.
TEST_F(ListEdit, TheListUnrollsByOneRowPerItemUpToFourAndTheButtonClosesItAgain) {
    const struct {
        int n, grow;
    } cases[] = {{0, H}, {2, 2 * H}, {4, 4 * H}, {10, 4 * H}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.n);
        core::globals_reset();
        std::vector<std::string> v;
        for (int i = 0; i < c.n; ++i) v.push_back("host" + std::to_string(i));
        items(v);
        drop();
        ASSERT_TRUE(list());
        EXPECT_EQ(plat::rect_of(field_), (Rect{20, 20, 180, 20 + H + c.grow}));
        EXPECT_EQ(plat::rect_of(list()), (Rect{0, H + 1, 160, H + c.grow}));
        EXPECT_EQ(plat::list_count(list()), c.n);
        drop();
        EXPECT_FALSE(list());
        EXPECT_EQ(plat::rect_of(field_), (Rect{20, 20, 180, 20 + H}));
    }
}

// No list was ever set here, which differs from setting an empty one: that opens with one blank
// row.
TEST_F(ListEdit, AFieldWithoutAListDoesNotOpen) {
    drop();
    EXPECT_FALSE(list());
    EXPECT_EQ(plat::rect_of(field_).height(), H);
    EXPECT_THROW(controls::vlistedit_set_list(dlg_, 4242, {"x"}), plat::RunError);
}

// Rows are 0 "ftp.a", 1 "FTP.B" and 2 "ftp.b.old". "ftp.b" equals row 1 but for case; "ftp" and
// the empty text begin row 0; "ftp.bb" begins none, so nothing is selected.
TEST_F(ListEdit, OpeningSelectsTheEqualItemElseTheFirstThatBeginsWithTheTextCaseAside) {
    const struct {
        const char* text;
        int row;
    } cases[] = {{"ftp.b", 1}, {"ftp", 0}, {"", 0}, {"FTP.A", 0}, {"ftp.bb", -1}, {"FTP.B", 1}};
    items({"ftp.a", "FTP.B", "ftp.b.old"});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        plat::set_text(field_, c.text);
        EXPECT_EQ(plat::text(inner_edit()), c.text);
        drop();
        ASSERT_TRUE(list());
        EXPECT_EQ(plat::list_selected(list()), c.row);
        // The match is made on opening, so the list is closed again for the next text to be looked
        // up.
        drop();
    }
}

TEST_F(ListEdit, ChoosingAnItemPutsItIntoTheFieldAndLeavesTheCaretThere) {
    items({"ftp.a", "FTP.B"});
    drop();
    // Opening may send notes too; after this the modified note can come from the choice alone.
    notes.clear();
    plat::list_user_select(list(), 0);
    settle();
    EXPECT_FALSE(list());
    EXPECT_EQ(plat::text(field_), "ftp.a");
    EXPECT_EQ(plat::text(inner_edit()), "ftp.a");
    EXPECT_NE(std::find(notes.begin(), notes.end(), Note::modified), notes.end());
    EXPECT_EQ(plat::focused(), inner_edit());
    // All five characters of "ftp.a" are selected, so typing on replaces the choice.
    EXPECT_EQ(plat::edit_selection(inner_edit()), (std::pair<int, int>{0, 5}));
}

// Hovering already selects the row under the pointer, so the click that follows changes no
// selection. A field that waited for a change of selection would miss this choice; the press and
// release must count by themselves.
TEST_F(ListEdit, AClickOnTheRowSelectedAlreadyChoosesItToo) {
    items({"ftp.a", "FTP.B"});
    plat::set_text(field_, "x");
    drop();
    // Starts from the other row, to make the effect of the hover visible.
    plat::list_select(list(), 1);
    const int y = 3;  // inside the first row
    plat::mouse_user(list(), Ev::mousemove, 5, y, 0);  // the hover selects row 0 quietly
    settle();
    ASSERT_TRUE(list());
    EXPECT_EQ(plat::list_selected(list()), 0);
    plat::mouse_user(list(), Ev::mousedown, 5, y, plat::btn_left);
    plat::mouse_user(list(), Ev::mouseup, 5, y, plat::btn_left);
    settle();
    EXPECT_FALSE(list());
    EXPECT_EQ(plat::text(field_), "ftp.a");
}

TEST_F(ListEdit, TheHoveredRowComesFromTheListEvenWhenItIsScrolled) {
    std::vector<std::string> v;
    for (int i = 0; i < 10; ++i) v.push_back("host" + std::to_string(i));
    items(v);
    // No item begins with "zzz", so the list opens with nothing selected and each selection below
    // comes from hovering.
    plat::set_text(field_, "zzz");
    drop();
    plat::list_set_top_index(list(), 5);
    settle();
    // The top row is read back, as the list may not scroll as far as asked. It must be above 0, or
    // the test would not tell a scrolled list from an unscrolled one.
    const int top = plat::list_top_index(list());
    ASSERT_GT(top, 0);
    notes.clear();
    for (int y : {2, 30, 60}) {
        const int row = plat::list_item_at(list(), y);
        // A row worked out from y alone would fall short by the rows scrolled away, so the
        // expected row must be at or past the top one.
        ASSERT_GE(row, top);
        plat::mouse_user(list(), Ev::mousemove, 5, y, 0);
        settle();
        EXPECT_EQ(plat::list_selected(list()), row) << y;
    }
    EXPECT_TRUE(notes.empty());  // hovering tells nobody
}

// The blank row holds no item to choose, so a press on it has to close the list by itself.
TEST_F(ListEdit, APressOnAnEmptyListClosesIt) {
    items({});
    drop();
    ASSERT_TRUE(list());
    plat::mouse_user(list(), Ev::mousedown, 5, 5, plat::btn_left);
    settle();
    EXPECT_FALSE(list());
    EXPECT_EQ(plat::rect_of(field_).height(), H);
}

// The list is part of the field, so focus moving from the edit into it is no leaving. Tab then
// goes from the edit straight to the other control, without stopping at the button or the open
// list, and that closes it.
TEST_F(ListEdit, LeavingTheFieldClosesTheListButMovingIntoTheListDoesNot) {
    items({"ftp.a", "FTP.B"});
    drop();
    ASSERT_EQ(plat::focused(), inner_edit());
    plat::set_focus(list());
    settle();
    EXPECT_TRUE(list());
    plat::set_focus(edit());
    settle();
    plat::key_press(inner_edit(), plat::key_tab);
    settle();
    EXPECT_EQ(plat::focused(), other_);
    EXPECT_FALSE(list());
}

TEST_F(ListEdit, TheDropButtonIsRaisedAndSinksWhilePressed) {
    const plat::Colour hi = plat::sys_colour(SysColour::btnhighlight), sh = plat::sys_colour(SysColour::btnshadow);
    const plat::Colour ink = plat::sys_colour(SysColour::windowtext);
    Rect r = plat::client_rect(button());
    // The centre of the button, from which the arrow's pixels are measured.
    const int cx = (r.width() - 1) / 2, cy = (r.height() - 1) / 2;
    plat::Picture up = plat::grab(button());
    EXPECT_EQ(up.pixel(0, 0), hi);
    EXPECT_EQ(up.pixel(r.width() - 1, r.height() - 1), sh);
    EXPECT_EQ(up.pixel(cx - 2, cy + 2), ink);  // inside the arrow
    EXPECT_EQ(up.pixel(cx + 4, cy + 3), plat::sys_colour(SysColour::btnface));
    plat::mouse_user(button(), Ev::mousedown, 3, 3, plat::btn_left);
    plat::Picture down = plat::grab(button());
    EXPECT_EQ(down.pixel(0, 0), sh);
    EXPECT_EQ(down.pixel(r.width() - 1, r.height() - 1), hi);
    // Pressed, the light and dark edges swap and the arrow moves one pixel right and down: the ink
    // seen at (cx - 2, cy + 2) is now looked for at (cx - 1, cy + 3).
    EXPECT_EQ(down.pixel(cx - 1, cy + 3), ink);
    plat::mouse_user(button(), Ev::mouseup, 3, 3, plat::btn_left);
}

}  // namespace
