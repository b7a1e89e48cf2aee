// The list box with column tabs: splitting rows, fitting texts, the header,
// rows in their colours, and dragging a column separator.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/draw.h"
#include "platform/gui.h"
#include "platform/testing.h"
#include "tests/support/settle.h"
#include "platform/paint.h"
#include "tree/lbtabs_internal.h"

namespace {

using testing_support::settle;
using plat::Event;
using plat::Rect;
using plat::Win;
using tree::TabField;

// Only a trailing tab is dropped: an empty field between two tabs is kept, so later fields stay in
// their columns. By the same rule an empty string gives no field at all, not one empty field.
TEST(LbtabsText, RowsSplitAtTabs) {
    using V = std::vector<std::string>;
    EXPECT_EQ(tree::separate_string("", '\t'), V{});
    EXPECT_EQ(tree::separate_string("one", '\t'), V{"one"});
    EXPECT_EQ(tree::separate_string("a\tb\tc", '\t'), (V{"a", "b", "c"}));
    EXPECT_EQ(tree::separate_string("a\t\tc", '\t'), (V{"a", "", "c"}));
    EXPECT_EQ(tree::separate_string("a\tb\t", '\t'), (V{"a", "b"}));
}

// The arguments are the text, its full width and the width to fit, both in pixels. The number of
// characters kept is their count scaled by the ratio of the widths, less two for the dots.
TEST(LbtabsText, TextsTooWideAreCutAndEndInTwoDots) {
    EXPECT_EQ(tree::fit_text("abcdefghij", 80, 80), "abcdefghij");   // fits
    EXPECT_EQ(tree::fit_text("abcdefghij", 80, 40), "abc..");        // round(10 * 40 / 80 - 2) = 3
    EXPECT_EQ(tree::fit_text("abcdefghij", 80, 20), "a..");          // 0.5 rounds away from zero
    EXPECT_EQ(tree::fit_text("abcdefghij", 80, 4), "..");            // negative: the dots alone
    // 8 * 45 / 90 - 2 = 2 characters stay, and the two-byte letter counts once. Counting bytes
    // would give 10 * 45 / 90 - 2 = 3 and could cut inside a letter.
    EXPECT_EQ(tree::fit_text("\xC3\xA9t\xC3\xA9 long", 90, 45), "\xC3\xA9t..");  // 8 characters, not 10 bytes
}

// Each test gets a control 400 px wide with three columns. The number beside a name is the
// column's right edge measured from the control's left, not its width, so the third column ends at
// 300 and 100 px stay free.
class Lbtabs : public ::testing::Test {
protected:
    void SetUp() override {
        plat::app_init();
        // The parent declines every event, so what the tests see comes from the control itself.
        top_ = plat::create_modeless(plat::desktop(), "", Rect{20, 20, 460, 280}, 0,
                                     [](Win, const Event&) { return plat::Answer::declined(); });
        plat::set_font(top_, plat::Font{"MS Sans Serif", 8, plat::fs_none});
        ctl_ = std::make_unique<tree::LbtabsControl>();
        ctl_->lbtabs_init(top_, 7, Rect{0, 0, 400, 200}, {{"Name", 100}, {"Size", 200}, {"Modified", 300}});
        settle();
    }
    void TearDown() override {
        // The control goes before its parent window, while the window it was created in still
        // exists.
        ctl_.reset();
        plat::destroy(top_);
        plat::process_pending();
    }
    // Sends the event straight to the control's window, with coordinates relative to it. The
    // default y lies near its top edge, where the separators are grabbed.
    plat::Answer mouse(plat::Ev kind, int x, int y = 5) {
        Event e = Event::of(kind);
        e.x = x;
        e.y = y;
        e.button = plat::btn_left;
        return plat::send(ctl_->window(), e);
    }
    std::vector<int> rights() const {
        std::vector<int> r;
        for (const auto& f : ctl_->fields()) r.push_back(f.right);
        return r;
    }
    Win top_ = plat::no_win;
    std::unique_ptr<tree::LbtabsControl> ctl_;
};

TEST_F(Lbtabs, TheListBoxLiesBelowTheHeader) {
    EXPECT_EQ(plat::class_of(ctl_->window()), "LBTABSCTL");
    EXPECT_GT(ctl_->tabs_height(), 2);
    // The last two numbers are edges, not sizes: the list ends at the control's bottom, 200,
    // however high the header is.
    EXPECT_EQ(plat::rect_of(ctl_->list()), (Rect{0, ctl_->tabs_height(), 400, 200}));
    plat::Picture header = plat::grab(ctl_->window());
    EXPECT_EQ(header.pixel(100, 2), plat::sys_colour(plat::SysColour::appworkspace));
    EXPECT_EQ(header.pixel(101, 2), plat::sys_colour(plat::SysColour::window));
    EXPECT_EQ(header.pixel(50, 1), plat::sys_colour(plat::SysColour::btnface));
}

TEST_F(Lbtabs, RowsShowTheirFieldsInColumnsAndTheSelectedOneInHighlight) {
    Win list = ctl_->list();
    plat::list_add(list, "index.html\t1200\t2024-05-01\textra field");
    plat::list_add(list, "");
    plat::list_select(list, 0);
    settle();
    plat::Picture p = plat::grab(list);
    const plat::Colour hl = plat::sys_colour(plat::SysColour::highlight);
    const plat::Colour win = plat::sys_colour(plat::SysColour::window);
    int row_h = plat::text_extent(plat::font_of(ctl_->window()), "l").h + 2;
    bool text_in_second_column = false;
    // The second column spans 100 to 200. One pixel in the highlight's text colour is enough, so
    // the check does not depend on letter shapes.
    for (int y = 1; y < row_h; ++y)
        for (int x = 104; x < 200; ++x)
            if (p.pixel(x, y) == plat::sys_colour(plat::SysColour::highlighttext)) text_in_second_column = true;
    EXPECT_TRUE(text_in_second_column);
    EXPECT_EQ(p.pixel(350, 2), hl);  // past the last column: background only, the extra field not drawn
    for (int x = 2; x < 390; ++x) ASSERT_EQ(p.pixel(x, row_h + row_h / 2), win) << x;  // the empty row
}

TEST_F(Lbtabs, DraggingASeparatorMovesTheOnesRightOfItProportionally) {
    EXPECT_FALSE(mouse(plat::Ev::mousedown, 202).handled);  // Right + 2 is no separator
    ASSERT_TRUE(mouse(plat::Ev::mousedown, 201).handled);    // Right + 1 is
    EXPECT_EQ(plat::mouse_capture(), ctl_->window());
    mouse(plat::Ev::mousemove, 150);
    EXPECT_EQ(plat::cursor_of(ctl_->window()), plat::Cursor::size_we);
    mouse(plat::Ev::mousemove, 100);  // not beyond the column before (MinX = 101)
    mouse(plat::Ev::mouseup, 100);
    EXPECT_EQ(plat::mouse_capture(), plat::no_win);
    // The dragged edge takes the pointer's last accepted x, 150. The third keeps its relative
    // place in the space up to the control's right edge: 150 + (300 - 200) * (400 - 150) / (400 -
    // 200) = 275. The first, left of the drag, stays.
    EXPECT_EQ(rights(), (std::vector<int>{100, 150, 275}));
    EXPECT_EQ(plat::cursor_of(ctl_->window()), plat::Cursor::arrow);
}

TEST_F(Lbtabs, TheFirstSeparatorIsBoundedByOneAndTheWidthMinusTwo) {
    ASSERT_TRUE(mouse(plat::Ev::mousedown, 100).handled);
    settle();
    plat::Picture during = plat::grab(ctl_->window());
    EXPECT_EQ(during.pixel(0, 50), plat::rgb(255, 0, 0));  // the red bound line at x = 0
    mouse(plat::Ev::mousemove, 398);  // MaxX = 398: not taken
    mouse(plat::Ev::mousemove, 1);    // MinX = 1: not taken
    mouse(plat::Ev::mousemove, 397);
    mouse(plat::Ev::mouseup, 397);
    std::vector<int> r = rights();
    EXPECT_EQ(r[0], 397);
    // Scaling gives 397 + 100 * 3 / 300 = 398 for the second edge and 397 + 200 * 3 / 300 = 399
    // for the third, which the limit brings back to 398.
    EXPECT_EQ(r[1], 398);  // squeezed, none beyond the width - 2
    EXPECT_EQ(r[2], 398);
    settle();
    EXPECT_NE(plat::grab(ctl_->window()).pixel(0, 50), plat::rgb(255, 0, 0));  // gone with the repaint
}

}  // namespace
