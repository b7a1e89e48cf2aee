// The log box: a picture and a colour per level, the horizontal scroll bar
// and its positions, and the right-click menu of log detail.
#include <iterator>
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "core/ids.h"
#include "core/log.h"
#include "platform/draw.h"
#include "platform/gui.h"
#include "platform/testing.h"
#include "tests/support/drawn.h"
#include "tests/support/fixture.h"

namespace {

using plat::Colour;
using plat::Event;
using plat::Rect;
using plat::rgb;
using plat::SysColour;
using plat::sys_colour;
using plat::Win;
using testing_support::AppTest;
using testing_support::expect_picture;
using testing_support::has_ink;
using testing_support::settle;

// Drives the log box of a started main window with logged lines, resizes, scroll actions and mouse
// clicks, then reads back pixels, rectangles, scroll positions and menus. SetUp finds the box
// under the main window, then its list and scroll bar as the box's children 1 and 2, and the tests
// work through those handles. Drawing and layout are read only after settle(). The scroll tests
// build on a second fixture that makes the box narrower than its line by a chosen amount.
class LogBox : public testing_support::DrawnAppTest {
protected:
    // The base SetUp has to come first, because the lookups below start from main_, and the list
    // and bar are found through the box.
    void SetUp() override {
        DrawnAppTest::SetUp();
        box_ = plat::child_by_id(main_, core::id_log_box);
        list_ = plat::child_by_id(box_, 1);
        bar_ = plat::child_by_id(box_, 2);
    }
    // The popup hook is set through a free function and its lambda refers to locals of the test
    // body, so it is taken out before the window is torn down.
    void TearDown() override {
        plat::set_popup_hook(nullptr);
        AppTest::TearDown();
    }
    // Measured in the main window's font, with 15 as the least height: a text height of 16 gives
    // 18, a text height of 12 gives 15.
    int row_height() const { return std::max(15, plat::text_extent(plat::font_of(main_), "l").h + 2); }
    int text_width(const std::string& line) const { return plat::text_extent(plat::font_of(box_), line).w; }
    // The log box at width w (and height 200), where the main window's layout does not move it.
    void box_width(int w) {
        // Rect holds edges, not a size, so the new right and bottom are counted from the present
        // left and top, which stay where they are.
        Rect r = plat::rect_of(box_);
        plat::move(box_, Rect{r.l, r.t, r.l + w, r.t + 200});
        settle();
    }
    // The list is emptied directly, so the box is sent a size event with its unchanged size to
    // make it work out the bar and the list rectangle again.
    void clear_and_lay_out() {
        plat::list_clear(list_);
        Rect c = plat::client_rect(box_);
        plat::send(box_, Event::size(c.width(), c.height()));
        settle();
    }
    // Coordinates in this picture are the list's own, so the first row starts at y 0 and the box's
    // frame is not in it.
    plat::Picture rows() {
        settle();
        return plat::grab(list_);
    }

    Win box_ = plat::no_win, list_ = plat::no_win, bar_ = plat::no_win;
};

// Each line's two digits after the backquote select its picture and background. A line without a
// code, or with code 16, gets no picture and the window colour.
TEST_F(LogBox, EachLevelHasItsColourAndPictureAndTheLastLineIsSelected) {
    struct Level {
        const char* text;
        int bitmap;  // 0: no picture
        Colour bg;
    };
    // Code 05 stands both first and last: as the selected row the last one must swap its level
    // colour for the highlight colour yet keep picture 10289.
    const Level levels[] = {
        {"`05Error: Login incorrect. (code=530)", 10289, rgb(255, 224, 224)},
        {"`06USER anonymous", 10290, rgb(224, 224, 255)},
        {"`09Sending index.html", 10293, rgb(224, 224, 255)},
        {"`07331 Please specify the password.", 10291, rgb(224, 255, 224)},
        {"`11Receiving style.css", 10297, rgb(224, 255, 224)},
        {"`01Retrying (1)", 10279, sys_colour(SysColour::window)},
        {"Without a level", 0, sys_colour(SysColour::window)},
        {"`16A code without a picture", 0, sys_colour(SysColour::window)},
        {"`05Error: the last line", 10289, sys_colour(SysColour::highlight)},
    };
    for (const Level& l : levels) core::log_message(l.text);
    plat::Picture shot = rows();
    int h = row_height();
    int right = plat::client_rect(list_).r;
    const int n = static_cast<int>(std::size(levels));
    // The start-up line takes row 0, so the nine lines logged here fill rows 1 to 9 and the
    // selected index is 9, not 8.
    ASSERT_EQ(plat::list_selected(list_), n);
    for (int i = 0; i < n; ++i) {
        const Level& l = levels[i];
        int top = (i + 1) * h;  // below "Program started"
        bool selected = i == n - 1;
        SCOPED_TRACE(l.text);
        // Three pixels from the right edge is meant to be beyond the text, so these two samples,
        // at mid-height and in the top pixel row, show the background filling the whole row.
        EXPECT_EQ(shot.pixel(right - 3, top + h / 2), l.bg);
        EXPECT_EQ(shot.pixel(right - 3, top), l.bg);
        // The picture is compared on the row's own background, so a picture drawn on a plain box
        // of another colour would fail.
        if (l.bitmap)
            expect_picture(shot, 2, top, l.bitmap, l.bg);
        else
            EXPECT_FALSE(has_ink(shot, Rect{0, top, 20, top + h}, sys_colour(SysColour::windowtext)));
        Colour ink = sys_colour(selected ? SysColour::highlighttext : SysColour::windowtext);
        // Text starts at x 20: there must be ink in columns 20 to 29 and none in 18 and 19, which
        // keeps a gap between picture and text.
        EXPECT_TRUE(has_ink(shot, Rect{20, top, 30, top + h}, ink));
        EXPECT_FALSE(has_ink(shot, Rect{18, top, 20, top + h}, ink));
    }
}

// Asks the box the measuring question directly instead of reading a drawn row. The answer carries
// the width 1024, whatever the texts are, along with the row height.
TEST_F(LogBox, RowsAreTheTextHeightOfTheMainFontPlusTwo) {
    plat::Answer a = plat::send(box_, [&] {
        Event e = Event::of(plat::Ev::ownermeasureitem);
        e.ctl = list_;
        e.wparam = plat::odt_listbox;
        return e;
    }());
    ASSERT_TRUE(a.handled);
    EXPECT_EQ(a.value, plat::measure_answer(1024, row_height()));
}

TEST_F(LogBox, AnEmptyLogBoxHasNoScrollBarAndASunkenTwoPixelFrame) {
    clear_and_lay_out();
    Rect c = plat::client_rect(box_);
    int w = c.width(), h = c.height();
    // The list gives up two pixels on every side for the frame: a client area of 300 by 200 leaves
    // 2, 2, 298, 198.
    EXPECT_EQ(plat::rect_of(list_), (Rect{2, 2, w - 2, h - 2}));
    EXPECT_FALSE(plat::visible(bar_));
    plat::Picture frame = plat::backing_picture(box_);
    Colour shadow = sys_colour(SysColour::btnshadow), light = sys_colour(SysColour::btnhighlight),
           face = sys_colour(SysColour::btnface);
    // Left and top are shadow for both pixels, while right and bottom are highlight outside and
    // face inside. Sampling at 10 keeps clear of the corners, where the edges meet.
    EXPECT_EQ(frame.pixel(0, 10), shadow);
    EXPECT_EQ(frame.pixel(1, 10), shadow);
    EXPECT_EQ(frame.pixel(10, 0), shadow);
    EXPECT_EQ(frame.pixel(10, 1), shadow);
    EXPECT_EQ(frame.pixel(w - 1, 10), light);
    EXPECT_EQ(frame.pixel(10, h - 1), light);
    EXPECT_EQ(frame.pixel(w - 2, 10), face);
    EXPECT_EQ(frame.pixel(10, h - 2), face);
}

TEST_F(LogBox, ScrollBarAppearsOnlyWhenTheWidestLineIsWiderThanTheBox) {
    clear_and_lay_out();
    // The text is measured without the backquote but with its two digits, since the expected
    // scroll range counts them too.
    const std::string text = "08A line of a known width, code digits included";
    int tw = text_width(text);
    // A line needs its text width plus 22 pixels. With a text of 300 a box of 322 takes no bar,
    // and one of 321 does.
    box_width(tw + 22);  // exactly fits
    core::log_message("`" + text);
    settle();
    EXPECT_FALSE(plat::visible(bar_));
    EXPECT_EQ(plat::rect_of(list_).b, 198);

    box_width(tw + 21);  // one pixel too narrow
    settle();
    EXPECT_TRUE(plat::visible(bar_));
    EXPECT_TRUE(plat::enabled(bar_));
    // The bar takes 15 pixels from the bottom of the list: 200 less the 2 of frame is 198, and 198
    // less 15 is 183. The list and the bar share that edge without a gap.
    EXPECT_EQ(plat::rect_of(list_), (Rect{2, 2, tw + 19, 183}));
    EXPECT_EQ(plat::rect_of(bar_), (Rect{2, 183, tw + 19, 198}));
    // The maximum is the needed width and the page is the box width, so their difference, here 1,
    // is the furthest position.
    EXPECT_EQ(plat::scroll_max(bar_), tw + 22);
    EXPECT_EQ(plat::scroll_page(bar_), tw + 21);

    // Moves the bar to its end first, so that the check for 0 below proves that hiding the bar
    // also resets its position.
    plat::scroll_set_pos(bar_, 1);
    clear_and_lay_out();  // the wide line is gone
    EXPECT_FALSE(plat::visible(bar_));
    EXPECT_EQ(plat::scroll_pos(bar_), 0);
    EXPECT_EQ(plat::rect_of(list_).b, 198);
}

// The list holds one line before and after the change, so a width remembered for an unchanged line
// count would wrongly keep the bar.
TEST_F(LogBox, AShortLineInPlaceOfAClearedWideOneTakesNoBar) {
    clear_and_lay_out();
    box_width(200);
    core::log_message("`08" + std::string(80, 'W'));
    settle();
    ASSERT_TRUE(plat::visible(bar_));
    // Cleared and refilled with as many lines before the next layout.
    plat::list_clear(list_);
    // Added straight to the list, so the text begins with the code digits and lacks the backquote
    // that log_message takes.
    plat::list_add(list_, "08short");
    Rect c = plat::client_rect(box_);
    plat::send(box_, Event::size(c.width(), c.height()));
    settle();
    EXPECT_FALSE(plat::visible(bar_));
}

// A box `limit` pixels narrower than its widest line: the bar's positions run 0 .. limit.
class LogBoxScroll : public LogBox {
protected:
    // Turns the fit rule round: with a text of 600 and a limit of 100 the box is 522 wide, the
    // maximum 622 and the page 522, which leaves 100.
    void with_limit(int limit) {
        clear_and_lay_out();
        std::string text = "08" + std::string(60, 'W');
        box_width(text_width(text) + 22 - limit);
        core::log_message("`" + text);
        settle();
        ASSERT_TRUE(plat::visible(bar_));
        ASSERT_EQ(plat::scroll_max(bar_) - plat::scroll_page(bar_), limit);
    }
    // Sets the start position afresh on each call, so the results do not depend on the order of
    // the calls. The track value matters for thumb_track, where it is the position dragged to.
    int after(int from, plat::Note n, int track = 0) {
        plat::scroll_set_pos(bar_, from);
        plat::scroll_user(bar_, n, track);
        return plat::scroll_pos(bar_);
    }
};

// A page moves 10 like a line, not by the visible width. From 95 a step would reach 105 and stops
// at 100, and from 5 it would reach -5 and stops at 0.
TEST_F(LogBoxScroll, StepsOfTenStopAtTheEndsAndPagesStepLikeLines) {
    with_limit(100);
    EXPECT_EQ(after(50, plat::Note::line_down), 60);
    EXPECT_EQ(after(50, plat::Note::line_up), 40);
    EXPECT_EQ(after(95, plat::Note::line_down), 100);
    EXPECT_EQ(after(5, plat::Note::line_up), 0);
    EXPECT_EQ(after(50, plat::Note::page_down), 60);
    EXPECT_EQ(after(50, plat::Note::page_up), 40);
    EXPECT_EQ(after(50, plat::Note::thumb_track, 73), 73);
}

// With a range shorter than one step, a step up can end at the far end: 5 less 10 leaves the
// range, and as 5 lies nearer to 8 the bar goes to 8, while from 3 it goes to 0.
TEST_F(LogBoxScroll, TheOldPositionChoosesTheEndNotTheDirection) {
    with_limit(8);
    EXPECT_EQ(after(5, plat::Note::line_up), 8);
    EXPECT_EQ(after(3, plat::Note::line_up), 0);
    EXPECT_EQ(after(5, plat::Note::line_down), 8);
}

TEST_F(LogBoxScroll, PictureAndTextMoveSidewaysTogether) {
    with_limit(100);
    plat::scroll_set_pos(bar_, 0);
    plat::Picture at0 = rows();
    plat::scroll_user(bar_, plat::Note::line_down);
    // The pixel comparison below uses a shift of exactly 10, so it means nothing unless the step
    // really was 10.
    ASSERT_EQ(plat::scroll_pos(bar_), 10);
    plat::Picture at10 = rows();
    int h = row_height();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < 200; ++x) ASSERT_EQ(at10.pixel(x, y), at0.pixel(x + 10, y)) << x << "," << y;
}

TEST_F(LogBox, RightClickOpensTheLogDetailMenuWithTheStoredChecks) {
    plat::Menu shown;
    // The menu arrives by reference during the call, so it is copied into shown and examined after
    // the clicks. The owner must be the main window, not the list that was clicked.
    plat::set_popup_hook([&](Win owner, const plat::Menu& m, int, int) {
        EXPECT_EQ(owner, main_);
        shown = m;
        return 10256;
    });
    int selected = plat::list_selected(list_);
    plat::mouse_user(list_, plat::Ev::mousedown, 10, 3, plat::btn_right);
    plat::mouse_user(list_, plat::Ev::mouseup, 10, 3, plat::btn_right);
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].id, 10252);
    EXPECT_EQ(shown[0].caption, "Logbox");
    EXPECT_TRUE(shown[0].checked);
    EXPECT_EQ(shown[1].id, 10253);
    EXPECT_EQ(shown[1].caption, "Logbox detalization");
    ASSERT_EQ(shown[1].sub.size(), 3u);
    std::vector<std::pair<std::string, bool>> items;
    for (const auto& it : shown[1].sub) {
        EXPECT_TRUE(it.enabled);
        items.emplace_back(it.caption, it.checked);
    }
    EXPECT_EQ(items, (std::vector<std::pair<std::string, bool>>{{"Show sent FTP commands", true},
                                                                 {"Show received FTP responses", true},
                                                                 {"Show NOOP command send/receive", false}}));
    EXPECT_EQ(plat::list_selected(list_), selected);  // the list never saw the click
}

// Built on AppTest directly, because its test has to start the window itself from a changed
// source.
class LogBoxWithoutNoop : public AppTest {
protected:
    void TearDown() override {
        plat::set_popup_hook(nullptr);
        AppTest::TearDown();
    }
};

TEST_F(LogBoxWithoutNoop, RightClickOpensNothing) {
    std::string src, line;
    std::istringstream in(testing_support::shipped_source());
    // Copies the shipped source line by line, leaving out lines that contain "noop" in quotes.
    // getline drops the line end, so it is put back.
    while (std::getline(in, line))
        if (line.find("\"noop\"") == std::string::npos) src += line + "\n";
    start(testing_support::new_program_folder(src));
    int opened = 0;
    // Counts openings, so that a menu of any content fails the test, even an empty one.
    plat::set_popup_hook([&](Win, const plat::Menu&, int, int) {
        ++opened;
        return 0;
    });
    Win list = plat::child_by_id(plat::child_by_id(main_, core::id_log_box), 1);
    plat::mouse_user(list, plat::Ev::mousedown, 10, 3, plat::btn_right);
    plat::mouse_user(list, plat::Ev::mouseup, 10, 3, plat::btn_right);
    EXPECT_EQ(opened, 0);
}

TEST_F(LogBox, ListNotificationsGoToTheParentWithTheLogBoxId) {
    std::vector<Event> got;
    Win top = plat::create_modeless(plat::desktop(), "", Rect{0, 0, 300, 200}, 0,
                                    [](Win, const Event&) { return plat::Answer::declined(); });
    // The host stands between the top window and the box and keeps only the control events, so
    // other traffic does not upset the count of one.
    Win host = plat::create_child(top, 5, Rect{0, 0, 300, 200}, "", 0, [&](Win, const Event& e) {
        if (e.kind == plat::Ev::control) got.push_back(e);
        return plat::Answer::done();
    });
    Win box = plat::create_class(host, "MYLB", 4711, Rect{0, 0, 300, 200}, "", 0);
    Win list = plat::child_by_id(box, 1);
    plat::list_add(list, "08one");
    plat::list_user_select(list, 0);
    ASSERT_EQ(got.size(), 1u);
    // The event carries the box's own id, not the list's id 1, while ctl still names the list as
    // the control it came from.
    EXPECT_EQ(got[0].id, 4711);
    EXPECT_EQ(got[0].ctl, list);
    EXPECT_EQ(got[0].note, plat::Note::selchanged);
    // Destroyed while got is still alive, since the host's handler refers to it.
    plat::destroy(top);
}

}  // namespace
