// The status line: its text, hint, picture and speed, the start-up tick, and
// the two progress rows with their rounding.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/datafile.h"
#include "core/ids.h"
#include "core/keys.h"
#include "core/statusline.h"
#include "platform/dialogs.h"
#include "platform/draw.h"
#include "platform/gui.h"
#include "platform/testing.h"
#include "tests/support/drawn.h"
#include "tests/support/fixture.h"

namespace {

using plat::Colour;
using plat::Event;
using plat::Rect;
using plat::SysColour;
using plat::sys_colour;
using plat::Win;
using testing_support::AppTest;
using testing_support::expect_picture;
using testing_support::has_ink;
using testing_support::settle;

// Drives the real status line through the core calls that set text, hint, picture and progress,
// then judges it by the pixels and control texts that result. The fixtures look up the line and
// its children once, and expected places are counted from the line's right edge. What a call draws
// at once is kept apart from what waits for a repaint: some checks settle the event loop first,
// others read the bar's stored picture as it stands. Repaints are counted by a handler put in
// front of the line's own.
const Colour face = sys_colour(SysColour::btnface);
const Colour dark = sys_colour(SysColour::appworkspace);
const Colour light = sys_colour(SysColour::window);
const Colour fill = sys_colour(SysColour::highlight);

class StatusLine : public testing_support::DrawnAppTest {
protected:
    // The base set-up must run first: the children are looked up below main_, which it provides.
    void SetUp() override {
        DrawnAppTest::SetUp();
        line_ = plat::child_by_id(main_, core::id_status_line);
        field_ = plat::child_by_id(line_, core::id_status_text);
        bar_ = plat::child_by_id(line_, core::id_progress);
        width_ = plat::client_rect(line_).width();
    }
    // Settling before the grab lets the paints that the last calls asked for run first, so the
    // picture holds their result.
    plat::Picture shot() {
        settle();
        return plat::grab(line_);
    }
    Win line_ = plat::no_win, field_ = plat::no_win, bar_ = plat::no_win;
    int width_ = 0;
};

TEST_F(StatusLine, StartsWithTheSpeedTextAnEmptyPictureBoxAndItsChildrenInPlace) {
    // With W = 600 the text field would be (5, 1, 350, 22) and the bar (499, 0, 599, 24), so the
    // bar is 100 pixels wide whatever the line's width.
    int W = width_;
    EXPECT_EQ(plat::client_rect(line_).height(), 24);
    EXPECT_EQ(plat::text(plat::child_by_id(line_, core::id_speed)), "0 b/s");
    EXPECT_EQ(plat::rect_of(field_), (Rect{5, 1, W - 250, 22}));
    EXPECT_EQ(plat::rect_of(plat::child_by_id(line_, core::id_speed)), (Rect{W - 211, 3, W - 111, 22}));
    EXPECT_EQ(plat::rect_of(bar_), (Rect{W - 101, 0, W - 1, 24}));
    plat::Picture p = shot();
    // The picture box (W-244, 0, W-220, 23): its frame, nothing inside.
    EXPECT_EQ(p.pixel(W - 244, 10), dark);
    EXPECT_EQ(p.pixel(W - 230, 0), dark);
    EXPECT_EQ(p.pixel(W - 230, 23), light);
    EXPECT_EQ(p.pixel(W - 220, 10), light);
    // Right and bottom are exclusive here: column W - 220 and row 23 carry the light frame and
    // would otherwise count as ink.
    for (Colour c : {dark, light, sys_colour(SysColour::windowtext)})
        EXPECT_FALSE(has_ink(p, Rect{W - 243, 1, W - 220, 23}, c));
    // The text box (1, 0, W-249, 23).
    EXPECT_EQ(p.pixel(1, 10), dark);
    EXPECT_EQ(p.pixel(100, 0), dark);
    EXPECT_EQ(p.pixel(100, 23), light);
    EXPECT_EQ(p.pixel(W - 249, 10), light);
}

TEST_F(StatusLine, TextLosesItsLogLevelsAndShowsAmpersands) {
    struct Case {
        std::string given, shown;
    };
    // Every leading level goes, not just the first: "`08`01Retry" becomes "Retry". A text that is
    // only a level counts as valid and empties the field.
    for (const Case& c : {Case{"`08Logging in", "Logging in"}, Case{"`08`01Retry", "Retry"}, Case{"a&b", "a&b"},
                          Case{"`08", ""}, Case{"", ""}}) {
        // A known text goes in first, otherwise the two cases that expect an empty field would
        // also pass if the call did nothing.
        plat::set_text(field_, "before");
        EXPECT_TRUE(core::status_text_set(c.given)) << c.given;
        EXPECT_EQ(plat::text(field_), c.shown) << c.given;
    }
    plat::set_text(field_, "before");
    // A backtick needs two digits after it. A cut-off level, even behind a whole one, makes the
    // call return false and leave the field as it was.
    EXPECT_FALSE(core::status_text_set("`0"));
    EXPECT_FALSE(core::status_text_set("`08`0"));
    EXPECT_EQ(plat::text(field_), "before");

    core::status_text_set("a&b");
    settle();
    plat::Picture p = plat::grab(field_);
    // The two widths bound the strip where the ampersand stands when it is drawn as a character of
    // its own.
    int a = plat::text_extent(plat::font_of(field_), "a").w;
    int amp = plat::text_extent(plat::font_of(field_), "a&").w;
    EXPECT_TRUE(has_ink(p, Rect{a, 0, amp, 20}, sys_colour(SysColour::windowtext)));
}

TEST_F(StatusLine, EmptyTextAlsoClearsThePicture) {
    core::status_icon_set("09");
    // Checked before the clearing, so that the later checks show the picture was removed and not
    // that it never came.
    expect_picture(shot(), width_ - 239, 4, 10293, face);
    core::status_text_set("`08");
    plat::Picture p = shot();
    EXPECT_FALSE(has_ink(p, Rect{width_ - 243, 1, width_ - 220, 23}, sys_colour(SysColour::windowtext)));
    // The same spot 7 pixels into the picture's place must be back to the plain background.
    EXPECT_EQ(p.pixel(width_ - 239 + 7, 4 + 7), face);
}

TEST_F(StatusLine, ALongTextIsCutAtTheFieldsEdge) {
    std::string text(400, 'W');
    core::status_text_set(text);
    plat::Picture p = shot();
    Rect f = plat::rect_of(field_);
    // Ink at both ends of the field shows that the text starts at its left and fills it to the
    // right edge.
    EXPECT_TRUE(has_ink(p, Rect{f.l, f.t, f.l + 12, f.b}, sys_colour(SysColour::windowtext)));
    EXPECT_TRUE(has_ink(p, Rect{f.r - 20, f.t, f.r, f.b}, sys_colour(SysColour::windowtext)));
    // The checked strip starts at W - 248, just past the box's frame at W - 249, and runs across
    // the gap into the picture box.
    EXPECT_FALSE(has_ink(p, Rect{f.r + 2, 1, f.r + 30, 23}, sys_colour(SysColour::windowtext)));
}

TEST_F(StatusLine, HintCoversTheLineUntilItsNextRepaint) {
    core::status_text_set("Normal text");
    plat::Picture before = shot();
    core::status_hint_show("A hint");
    plat::Picture hint = shot();
    expect_picture(hint, 3, 3, 10307, face);
    // The text field lies under the hint: its text is covered.
    EXPECT_FALSE(has_ink(hint, Rect{60, 1, plat::rect_of(field_).r, 23}, sys_colour(SysColour::windowtext)));
    // The short hint has its ink between columns 25 and 60, so text colour further right could
    // only come from the status text below.
    EXPECT_TRUE(has_ink(hint, Rect{25, 1, 60, 23}, sys_colour(SysColour::windowtext)));
    EXPECT_EQ(hint.pixel(width_ - 50, 5), face);  // over the progress bar too
    // A hint is not kept as state: one plain repaint of the line brings back the very pixels from
    // before it.
    plat::invalidate(line_);
    EXPECT_TRUE(shot().same_pixels(before));
}

// A run sets the same text and picture for every file: only a change, or a
// hint to cover up, paints again. A new text paints its field alone, which
// shows what a repaint of the whole line shows.
TEST_F(StatusLine, TheTextOrPictureShownAlreadyPaintsNothingAgain) {
    int paints = 0;
    // The counter sees only updates of the line itself, not those of its children, and passes each
    // event on so that the line still works and draws.
    plat::set_handler(line_, [&paints](Win w, const Event& e) {
        if (e.kind == plat::Ev::update) ++paints;
        return core::statusline_eh(w, e);
    });
    core::status_text_set("Sending a");
    core::status_icon_set("06");
    settle();
    // Taken after settling, so the paints caused by the first text and picture belong to the
    // baseline and not to the repeats.
    const int shown = paints;
    core::status_text_set("Sending a");
    core::status_icon_set("06");
    settle();
    EXPECT_EQ(paints, shown);
    core::status_text_set("Sending b");
    plat::Picture field_only = shot();
    EXPECT_EQ(paints, shown);
    EXPECT_TRUE(has_ink(field_only, plat::rect_of(field_), sys_colour(SysColour::windowtext)));
    plat::invalidate(line_);
    // Drawing the field alone must leave nothing stale: the forced repaint of the whole line gives
    // identical pixels and adds the one paint counted next.
    EXPECT_TRUE(shot().same_pixels(field_only));
    EXPECT_EQ(paints, shown + 1);
    core::status_icon_set("07");
    settle();
    EXPECT_EQ(paints, shown + 2);
    core::status_hint_show("A hint");
    // The text is the one already set, yet it must paint, because the hint covers it. Hint and
    // text together cost one paint of the line.
    core::status_text_set("Sending b");
    settle();
    EXPECT_EQ(paints, shown + 3);
    core::status_hint_show("A hint");
    // With a hint showing, even a new text repaints the whole line, since painting the field alone
    // would leave the rest of the hint standing.
    core::status_text_set("Sending c");
    settle();
    EXPECT_EQ(paints, shown + 4);
}

TEST_F(StatusLine, StartUpTickRunsOnceAndOpensTheTipOnlyWhenTheOptionSaysSo) {
    std::vector<std::string> dialogs;
    plat::set_dialog_hook([&](Win d) { dialogs.push_back(plat::text(d)); });
    // The delay is long enough that the timer does not fire by itself during the test; the tick is
    // sent by hand.
    int t = plat::timer_start(line_, 100000);
    EXPECT_TRUE(plat::send(line_, Event::timer(t)).handled);
    // The tick stops its own timer, which is what makes it run once.
    EXPECT_FALSE(plat::timer_active(line_, t));
    EXPECT_EQ(dialogs, std::vector<std::string>{"Tip of the day"});

    ASSERT_TRUE(core::cfgi_replace("_options_", core::key::behavior_show, 0));
    // With the option at 0 the tick comes back unhandled and the dialog count stays at one.
    EXPECT_FALSE(plat::send(line_, Event::timer(t)).handled);
    EXPECT_EQ(dialogs.size(), 1u);
}

// ---------------------------------------------------------------- progress rows

class Progress : public StatusLine {
protected:
    // The right end (exclusive) of a row's fill: 2 when nothing is filled.
    int fill_end(bool upper) {
        // Reads what has been drawn so far without causing a paint, so a test can tell a fill
        // drawn at once from one that waits for a repaint.
        plat::Picture p = plat::backing_picture(bar_);
        // Row 5 lies in the upper well (2 to 8) and row 19 in the lower one (16 to 21).
        int y = upper ? 5 : 19;
        int x = 2;
        while (x < p.width() && p.pixel(x, y) == fill) ++x;
        return x;
    }
    // Marks only the bar as stale; the grab is there for the painting it brings about, and its
    // picture is dropped.
    void repaint() {
        plat::invalidate(bar_);
        plat::grab(bar_);
    }
};

TEST_F(Progress, RowsRoundHalvesUpAndFillTheirWells) {
    struct Case {
        std::uint32_t done, total;
        int x;
    };
    // The ends fit a share rounded to whole percent and then to a well of 96 pixels from column 2.
    // 1/200 is 0.5 %, rounds to 1 %, then 0.96 to 1 pixel: 3. 1/201 stays below half a percent: 2.
    // 2/3 is 67 %, 64.32 pixels: 66. In the case of 3000000000, a hundredfold product would not
    // fit in 32 bits.
    for (const Case& c : {Case{1, 200, 3}, Case{1, 201, 2}, Case{50, 100, 50}, Case{100, 100, 98},
                          Case{3000000000u, 4000000000u, 74}, Case{1, 3, 34}, Case{2, 3, 66}}) {
        core::progress_file_set(c.done, c.total);
        core::progress_whole_set(c.done, c.total);
        repaint();
        EXPECT_EQ(fill_end(true), c.x) << c.done << "/" << c.total;
        EXPECT_EQ(fill_end(false), c.x) << c.done << "/" << c.total;
    }
    // The rows' wells: upper rows 2..8, lower rows 16..21.
    core::progress_file_set(1, 1);
    // Full rows make every line of a well show the fill colour, so the rows just outside mark its
    // exact height.
    core::progress_whole_set(1, 1);
    repaint();
    plat::Picture p = plat::backing_picture(bar_);
    EXPECT_EQ(p.pixel(10, 1), sys_colour(SysColour::btnface));
    EXPECT_EQ(p.pixel(10, 2), fill);
    EXPECT_EQ(p.pixel(10, 8), fill);
    EXPECT_EQ(p.pixel(10, 9), sys_colour(SysColour::btnface));
    EXPECT_EQ(p.pixel(10, 10), sys_colour(SysColour::btnhighlight));  // lower edge of the upper row
    EXPECT_EQ(p.pixel(10, 14), sys_colour(SysColour::btnshadow));     // upper edge of the lower row
    EXPECT_EQ(p.pixel(10, 15), sys_colour(SysColour::btnface));
    EXPECT_EQ(p.pixel(10, 16), fill);
    EXPECT_EQ(p.pixel(10, 21), fill);
    EXPECT_EQ(p.pixel(10, 22), sys_colour(SysColour::btnface));
    // Columns 0 and 99 are the outer edges, which leaves one face-coloured column between edge and
    // well at either side.
    EXPECT_EQ(p.pixel(0, 5), sys_colour(SysColour::btnshadow));
    EXPECT_EQ(p.pixel(99, 5), sys_colour(SysColour::btnhighlight));
}

TEST_F(Progress, GrowingDrawsAtOnceAndAResetRepaintsTheWholeBar) {
    core::progress_file_set(0, 1);
    repaint();
    core::progress_file_set(60, 100);  // no repaint: the fill is drawn at once
    EXPECT_EQ(fill_end(true), 60);
    // A smaller value takes effect at once, but its drawing covers only the left part, so the old
    // end at 60 stays until the repaint brings 31.
    core::progress_file_set(30, 100);  // a shorter fill goes over the longer one
    EXPECT_EQ(fill_end(true), 60);
    repaint();
    EXPECT_EQ(fill_end(true), 31);
    // Unlike the drop to 30, a done value of 0 asks for the repaint by itself; the test only lets
    // it run.
    core::progress_file_set(0, 1);  // a reset repaints
    settle();
    plat::grab(bar_);
    EXPECT_EQ(fill_end(true), 2);
}

// A new status text paints the whole line again while a row shows a longer
// fill than its value, as it did before the text changed alone.
TEST_F(Progress, ANewTextRepaintsTheLineOverAFillLongerThanItsRow) {
    auto count = std::make_shared<int>(0);  // the line outlives the test's frame
    const int& paints = *count;
    plat::set_handler(line_, [count](Win w, const Event& e) {
        if (e.kind == plat::Ev::update) ++*count;
        return core::statusline_eh(w, e);
    });
    core::progress_file_set(0, 1);
    core::progress_whole_set(50, 100);
    repaint();
    settle();
    const int shown = paints;
    // 60 from 0 and 70 from 50 both lengthen what is on screen, so no fill is too long and the
    // text has no reason to repaint the line.
    core::progress_file_set(60, 100);
    core::progress_whole_set(70, 100);
    core::status_text_set("Sending a");  // both fills grew: the field alone
    settle();
    EXPECT_EQ(paints, shown);
    // 30 is less than the 60 on screen. The next text then repaints the whole line and the bar
    // with it: 29 pixels from column 2 end at 31.
    core::progress_file_set(30, 100);
    core::status_text_set("Sending b");
    settle();
    EXPECT_EQ(paints, shown + 1);
    EXPECT_EQ(fill_end(true), 31);
    // A zero total leaves the fill of 70 standing, which is again longer than the row's value, so
    // the text has to repaint the line.
    core::progress_whole_set(0, 0);
    core::status_text_set("Sending c");
    settle();
    EXPECT_EQ(paints, shown + 2);
    EXPECT_EQ(fill_end(false), 2);
    core::progress_file_set(0, 1);  // a new file: its reset repaints the bar anyway
    // After the reset the row grows from nothing, so the text paints only its field and the line's
    // count stays. 10 % is 9.6 pixels, rounded to 10, ending at 12.
    core::progress_file_set(10, 100);
    core::status_text_set("Sending d");
    settle();
    EXPECT_EQ(paints, shown + 2);
    EXPECT_EQ(fill_end(true), 12);
}

TEST_F(Progress, DoneAboveTotalIsIgnoredAndAZeroTotalEmptiesTheRowAtTheNextRepaint) {
    core::progress_whole_set(50, 100);
    repaint();
    core::progress_whole_set(5, 3);
    // Repainting after the refused 5 of 3 shows that the stored value is still 50 of 100, not
    // merely that the old pixels were left alone.
    repaint();
    EXPECT_EQ(fill_end(false), 50);
    core::progress_whole_set(0, 0);
    EXPECT_EQ(fill_end(false), 50);  // not repainted at once
    repaint();
    EXPECT_EQ(fill_end(false), 2);
    EXPECT_EQ(fill_end(true), 2);  // the other row never had a value
}

}  // namespace
