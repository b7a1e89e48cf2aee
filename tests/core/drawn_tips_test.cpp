// The tip of the day: the tips rotate in place, the check box writes the
// start-up option, the drawing area; and the About box.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/datafile.h"
#include "core/dialogs.h"
#include "core/ids.h"
#include "core/keys.h"
#include "core/pictures.h"
#include "platform/dialogs.h"
#include "platform/draw.h"
#include "platform/testing.h"
#include "tests/support/fixture.h"
#include "tests/support/settle.h"

namespace {

using plat::Event;
using plat::Rect;
using plat::SysColour;
using plat::sys_colour;
using plat::Win;
using testing_support::AppTest;

// Runs the tip dialog and the About box for real, with a dialog hook that presses their buttons
// and looks at them while they are open. Most tests start the program from a folder whose source
// has its tip chain replaced by a short known list, so the order after each press can be foretold.
// The chain itself holds the state: its first record is the tip to show, and a press moves that
// record to the end. Hooks must be in place before the call or start-up that opens the dialog.
std::string with_tips(const std::vector<std::string>& tips, bool show_option = true) {
    std::string src = testing_support::shipped_source();
    // Everything from the tip chain onward is cut off, so a chain that followed it in the shipped
    // source would be lost too.
    src = src.substr(0, src.find("chain \"_tips_\""));
    // The number 27 is the exact length of the searched record and must change with it. If the
    // record were not found, replace would throw for a position past the end.
    if (!show_option) src.replace(src.find("cfgi(\"idc_behavior_show\",1)"), 27, "");
    src += "chain \"_tips_\"\n";
    // Tips are put between quotes as they are, so a tip must not contain a quote itself.
    for (const auto& t : tips) src += "\"" + t + "\"\n";
    return src;
}

class Tips : public AppTest {
protected:
    // The hooks capture locals of the test by reference. Clearing the hook before the base
    // tear-down keeps a late dialog from calling into a frame that is gone.
    void TearDown() override {
        plat::set_dialog_hook(nullptr);
        AppTest::TearDown();
    }
    // Reads the chain afresh on each call, so it shows the order as the last press left it.
    std::vector<std::string> tips() {
        std::vector<std::string> out;
        for (const auto& r : core::data().walk("_tips_")) out.push_back(r.term.s);
        return out;
    }
    // Opens the tip of the day and does `steps` in it, each seeing the first tip.
    std::vector<std::string> show(const std::vector<int>& presses) {
        std::vector<std::string> seen;
        plat::set_dialog_hook([&](Win d) {
            EXPECT_EQ(plat::text(d), "Tip of the day");
            for (int id : presses) {
                // Noted before the press, because the press itself changes which tip is first. An
                // empty chain is noted as an empty string.
                seen.push_back(tips().empty() ? "" : tips().front());
                // A press may have closed the dialog, after which its buttons can no longer be
                // looked up.
                if (!plat::alive(d)) break;
                plat::click(plat::child_by_id(d, id));
            }
        });
        EXPECT_TRUE(core::tip_of_the_day_show(main_));
        return seen;
    }
};

TEST_F(Tips, NextAndCloseEachMoveTheFirstTipToTheEnd) {
    start(testing_support::new_program_folder(with_tips({"A", "B", "C"})));
    // Button 1 is Next and 2 is Close. From A B C, Next gives B C A and Close gives C A B, so
    // closing also uses up the tip that was shown.
    EXPECT_EQ(show({1, 2}), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(tips(), (std::vector<std::string>{"C", "A", "B"}));
    EXPECT_EQ(show({2}), std::vector<std::string>{"C"});
    EXPECT_EQ(tips(), (std::vector<std::string>{"A", "B", "C"}));
}

TEST_F(Tips, OneTipStaysAndNoTipsChangeNothing) {
    start(testing_support::new_program_folder(with_tips({"Only"})));
    // Moving a lone record to the end puts it back in first place, so each of the three presses
    // sees the same tip.
    EXPECT_EQ(show({1, 1, 2}), (std::vector<std::string>{"Only", "Only", "Only"}));
    EXPECT_EQ(tips(), std::vector<std::string>{"Only"});
    core::data().delete_chain("_tips_");
    // The dialog opens even without tips, and neither button may create a record in the missing
    // chain.
    show({1, 2});
    EXPECT_TRUE(tips().empty());
}

TEST_F(Tips, TheCheckBoxWritesTheOptionEachTimeItIsClicked) {
    start();
    plat::set_dialog_hook([&](Win d) {
        Win box = plat::child_by_id(d, 10175);
        EXPECT_EQ(plat::value(box), 1);
        EXPECT_EQ(plat::text(box), "Show this dialog on startup");
        plat::set_value(box, 0);
        // The value is set first and the click is then reported by hand; the dialog is expected to
        // write the value the box has at that moment.
        plat::send(d, Event::control(10175, box, plat::Note::clicked));
        EXPECT_EQ(core::cfgi_get("_options_", core::key::behavior_show), 0);
        plat::set_value(box, 1);
        plat::send(d, Event::control(10175, box, plat::Note::clicked));
        EXPECT_EQ(core::cfgi_get("_options_", core::key::behavior_show), 1);
    });
    EXPECT_TRUE(core::tip_of_the_day_show(main_));
    // Two clicks must leave a single record: the option is replaced, not added again. The term's
    // shape is tested before its first argument is read.
    int records = 0;
    for (const auto& r : core::data().walk("_options_"))
        records += r.term.is("cfgi", 2) && r.term.args[0].s == core::key::behavior_show;
    EXPECT_EQ(records, 1);
}

TEST_F(Tips, WithoutTheOptionRecordNothingOpens) {
    start(testing_support::new_program_folder(with_tips({"A"}, false)));
    int opened = 0;
    plat::set_dialog_hook([&](Win) { ++opened; });
    // A missing record counts as a no: the call returns false and the hook never runs.
    EXPECT_FALSE(core::tip_of_the_day_show(main_));
    EXPECT_EQ(opened, 0);
}

TEST_F(Tips, DialogIsCentredOverTheMainWindowAndDrawsTheTip) {
    start(testing_support::new_program_folder(with_tips({"A tip"})));
    plat::set_show_state(main_, plat::Show::normal);
    plat::move(main_, Rect{100, 100, 900, 700});
    // Lets the move take effect before the dialog is centred over the window.
    plat::process_pending();
    plat::set_dialog_hook([&](Win d) {
        Rect m = plat::outer_rect(main_);
        Rect c = plat::client_rect(d);
        Rect r = plat::rect_of(d);
        // The two widths are halved separately, which matters for odd sizes: 800 and 301 give 400
        // - 150 = 250, while halving the difference would give 249.
        EXPECT_EQ(r.l, m.l + (m.r - m.l) / 2 - c.width() / 2);
        EXPECT_EQ(r.t, m.t + (m.b - m.t) / 2 - c.height() / 2);
        Win area = plat::no_win;
        // The drawing area has no name to ask for; it is told apart as the child with an empty
        // class and id 0.
        for (Win k : plat::children(d))
            if (plat::class_of(k).empty() && plat::id_of(k) == 0) area = k;
        ASSERT_NE(area, plat::no_win);
        // A quarter of the height, rounded down, stays free below the area: a height of 203 leaves
        // it ending at 153.
        EXPECT_EQ(plat::rect_of(area), (Rect{10, 10, c.width() - 10, c.height() - c.height() / 4}));
        plat::invalidate(area);
        plat::Picture p = plat::grab(area);
        Rect a = plat::client_rect(area);
        plat::Colour band = sys_colour(SysColour::appworkspace);
        EXPECT_EQ(p.pixel(15, a.height() - 5), band);
        EXPECT_EQ(p.pixel(0, 10), sys_colour(SysColour::btnshadow));
        EXPECT_EQ(p.pixel(40, a.height() - 10), sys_colour(SysColour::window));
        // The picture is fetched on the band's colour, so the pixel compares equal even where the
        // background shows through. It is drawn at (6, 7).
        plat::Picture bulb = core::picture_get(10307, band);
        EXPECT_EQ(p.pixel(6 + 10, 7 + 10), bulb.pixel(10, 10));
        // Rows 5 to 34 hold the heading and rows 35 to 59 the tip; one pixel of text colour in
        // each is enough, which keeps the check free of font details.
        bool heading = false, text = false;
        for (int y = 5; y < 35; ++y)
            for (int x = 35; x < 100; ++x) heading |= p.pixel(x, y) == sys_colour(SysColour::windowtext);
        for (int y = 35; y < 60; ++y)
            for (int x = 35; x < 100; ++x) text |= p.pixel(x, y) == sys_colour(SysColour::windowtext);
        EXPECT_TRUE(heading);
        EXPECT_TRUE(text);
    });
    core::tip_of_the_day_show(main_);
}

// What the user sees after Next, in the dialog the start-up opens: the
// drawing area shows the following tip once the loop has run.
TEST_F(Tips, NextRedrawsTheTipShown) {
    int opened = 0;
    plat::set_dialog_hook([&](Win d) {
        ++opened;
        Win area = plat::no_win;
        for (Win k : plat::children(d))
            if (plat::class_of(k).empty() && plat::id_of(k) == 0) area = k;
        ASSERT_NE(area, plat::no_win);
        // The first drawing has to be finished before it is copied, or the comparison would start
        // from an unpainted area.
        testing_support::settle();
        plat::Picture first = plat::backing_picture(area);
        plat::click(plat::child_by_id(d, 1));
        testing_support::settle();
        // Copied without forcing a paint, so a change can only show if the press itself asked for
        // the redraw.
        plat::Picture second = plat::backing_picture(area);
        Rect a = plat::client_rect(area);
        // Counting the first tip's ink as well rules out a pass in which the area was blank at
        // first and filled only later.
        int text = 0, changed = 0;
        for (int y = 35; y < a.height(); ++y)
            for (int x = 35; x < a.width() - 5; ++x) {
                text += first.pixel(x, y) == sys_colour(SysColour::windowtext);
                changed += first.pixel(x, y) != second.pixel(x, y);
            }
        EXPECT_GT(text, 20) << "the first tip was drawn";
        EXPECT_GT(changed, 50);
        plat::click(plat::child_by_id(d, 2));
    });
    start(testing_support::new_program_folder(with_tips({"Short", "A much longer tip that fills its lines"})));
    // The dialog opens from the start-up tick, so the loop is run until the hook has been called,
    // with at most 100 waits so that a failure ends.
    for (int i = 0; i < 100 && !opened; ++i) plat::process_pending_wait(10);
    EXPECT_EQ(opened, 1);
}

TEST_F(Tips, AboutOpensAndCloses) {
    start();
    std::vector<std::string> titles;
    plat::set_dialog_hook([&](Win d) {
        titles.push_back(plat::text(d));
        plat::click(plat::child_by_id(d, 1));
        // The dialog must be gone as soon as the click returns, while the hook is still running.
        EXPECT_FALSE(plat::alive(d));
    });
    core::about_show(main_);
    EXPECT_EQ(titles, std::vector<std::string>{"About"});
}

}  // namespace
