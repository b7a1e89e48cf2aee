// The ask, question and input dialogs, and the keyboard rules of modal
// dialogs, answered through the dialog hook.
#include <cstdlib>
#include <filesystem>
#include <optional>

#include "tests/support/check_box.h"
#include "core/dialogs.h"
#include "core/globals.h"
#include "core/ids.h"
#include "core/work.h"
#include "platform/dialogs.h"
#include "platform/shell.h"
#include "platform/testing.h"
#include "tests/support/dialog_script.h"
#include "tests/support/fixture.h"
#include "tests/support/text_fit.h"

namespace {

namespace fs = std::filesystem;
using testing_support::AppTest;
using testing_support::DialogScript;
using testing_support::key;
using testing_support::press;

// One launch that the shell hook was asked for: the program and its arguments as they were passed.
// Nothing is run; the tests read these records instead.
struct Started {
    std::string program;
    std::vector<std::string> args;
};

// Fixture with the program started and its main window open. Every dialog here runs its own modal
// loop, so a test queues the answer in a DialogScript first and then calls the function that opens
// the dialog; the queued step runs while that call is still waiting.
class Dialogs : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        start();
        // Returning true tells the caller that the launch worked. The lambda holds this fixture,
        // so it must be taken out before the fixture goes.
        plat::set_shell_hook([this](const std::string& p, const std::vector<std::string>& a) {
            started_.push_back({p, a});
            return true;
        });
    }
    void TearDown() override {
        // Taken out before the base class tears down, so that no launch can reach started_ of a
        // fixture that is ending.
        plat::set_shell_hook(nullptr);
        AppTest::TearDown();
    }
    // Copies the real help pages into the program folder. Nothing may stand at folder_/help
    // beforehand, as fs::copy fails on files that exist already.
    void install_help() {
        fs::copy(std::string(BL_SOURCE_DIR) + "/resources/help", folder_ + "/help", fs::copy_options::recursive);
    }
    // Where a dialog stands when its client area is centred over the main
    // window where it is now (maximised, as it starts, it fills the work area).
    plat::Rect centred_over_main(plat::Win d) const {
        // The two halves are cut to whole pixels separately, and this must stay so for exact
        // comparison. With a main window 800 wide from 0 and a client area 201 wide, x is 400 -
        // 100 = 300, while halving the difference would give 299.
        plat::Rect m = plat::rect_now(main_), c = plat::client_rect(d);
        int x = m.l + (m.r - m.l) / 2 - c.width() / 2, y = m.t + (m.b - m.t) / 2 - c.height() / 2;
        return plat::Rect{x, y, x + c.width(), y + c.height()};
    }
    // Launches in the order they were asked for; empty when no program was started.
    std::vector<Started> started_;
};

// One way to answer dlg_ask, with the result it must give.
struct AskCase {
    const char* name;
    DialogScript::Step answer;
    // button is the id of the button that counts as pressed, 1 or 2; dont_ask is 1 when the box
    // was left checked, else 0.
    int button, dont_ask;
};

// Esc counts as the second button, but a close request is no answer at all: the dialog stays open
// and still needs a button.
TEST_F(Dialogs, AskGivesTheButtonAndTheBox) {
    // Flips the "don't ask anymore" box, which has id 10. It does not end the dialog, so a button
    // click has to follow.
    auto check = [](plat::Win d) { testing_support::click_check_box(plat::child_by_id(d, 10)); };
    const AskCase cases[] = {
        {"Enter on the first button, which has the focus", key(plat::key_return), 1, 0},
        {"Esc", key(plat::key_escape), 2, 0},
        {"second button", press(2), 2, 0},
        {"Enter on the focused second button",
         [](plat::Win d) {
             // Enter goes by the focus: with the focus moved to button 2, the same key that gives
             // 1 in the first case gives 2.
             plat::set_focus(plat::child_by_id(d, 2));
             plat::key_press(plat::child_by_id(d, 2), plat::key_return);
         },
         2, 0},
        {"box checked",
         [check](plat::Win d) {
             check(d);
             plat::click(plat::child_by_id(d, 1));
         },
         1, 1},
        {"box checked and unchecked",
         [check](plat::Win d) {
             // Two clicks bring the box back to unchecked, so dont_ask is 0 again: the final state
             // counts, not the fact that it was touched.
             check(d);
             check(d);
             plat::click(plat::child_by_id(d, 2));
         },
         2, 0},
        {"close request first",
         [](plat::Win d) {
             plat::request_close(d);
             // A failed ASSERT leaves just this lambda, which here keeps the click below from
             // going to a window that is gone.
             ASSERT_TRUE(plat::alive(d));
             plat::click(plat::child_by_id(d, 2));
         },
         2, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh script for each case, so that seen holds the dialogs of this case alone.
        DialogScript script;
        script.then(c.answer);
        auto a = core::dlg_ask("Break current connection?", "Break", "Leave", 26);
        // The result is empty when the question was cancelled without a button, so it has to be
        // checked before it is read through the arrow.
        ASSERT_TRUE(a.has_value());
        EXPECT_EQ(a->button, c.button);
        EXPECT_EQ(a->dont_ask, c.dont_ask);
        // Exactly one dialog may have opened. The ASSERT also guards the seen[0] below.
        ASSERT_EQ(script.seen.size(), 1u);
        EXPECT_TRUE(script.seen[0].contains("Break current connection?"));
        EXPECT_TRUE(script.seen[0].contains("don't ask anymore"));
    }
}

TEST_F(Dialogs, AskIsCentredOverTheMainWindowWithItsButtonsInOrder) {
    DialogScript script;
    script.then([this](plat::Win d) {
        EXPECT_EQ(plat::rect_of(d), centred_over_main(d));
        EXPECT_EQ(plat::text(d), "");
        std::vector<int> ids;
        for (plat::Win c : plat::children(d)) ids.push_back(plat::id_of(c));
        // Compares the order as well as the set of ids: the two answers, the help button 3, the
        // check box 10, then 100.
        EXPECT_EQ(ids, (std::vector<int>{1, 2, 3, 10, 100}));
        EXPECT_EQ(plat::class_of(plat::child_by_id(d, 10)), "CHECKBOX");
        EXPECT_EQ(plat::value(plat::child_by_id(d, 10)), 0);
        // The focus starts on button 1, which is why a plain Enter gives the first answer.
        EXPECT_EQ(plat::focus_in(d), plat::child_by_id(d, 1));
        // The step has to end the dialog itself, because dlg_ask returns no sooner.
        plat::click(plat::child_by_id(d, 1));
    });
    // Tests that the optional holds an answer, not which button it was.
    EXPECT_TRUE(core::dlg_ask("q", "Yes", "No", 30));
}

TEST_F(Dialogs, HelpOpensTheTopicPageAndTheQuestionStaysOpen) {
    install_help();
    DialogScript script;
    script.then([](plat::Win d) {
        // Button 3 opens the help page and leaves the question open, so the first answer can still
        // be given afterwards.
        plat::click(plat::child_by_id(d, 3));
        ASSERT_TRUE(plat::alive(d));
        plat::click(plat::child_by_id(d, 1));
    });
    auto a = core::dlg_ask("Connect to refresh directory?", "Connect", "Stay offline", 25);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->button, 1);
    ASSERT_EQ(started_.size(), 1u);
    EXPECT_EQ(started_[0].program, "xdg-open");
    ASSERT_EQ(started_[0].args.size(), 1u);
    // The last argument of dlg_ask picks the page: 25 leads to topic25.html. Both sides must be
    // canonical paths, or a temporary folder reached through a link would make equal files compare
    // unequal.
    EXPECT_EQ(started_[0].args[0], fs::canonical(folder_ + "/help/topic25.html").string());
}

TEST_F(Dialogs, HelpPagesAreTakenOnlyFromInsideTheProgramFolder) {
    // A help folder that leads out of the program folder is not followed.
    std::string outside = folder_ + "_outside_help";
    // The name is folder_ with a suffix, so this folder lies beside the program folder and not
    // inside it.
    fs::create_directories(outside);
    fs::copy(std::string(BL_SOURCE_DIR) + "/resources/help", outside, fs::copy_options::recursive);
    fs::create_directory_symlink(outside, folder_ + "/help");
    // The pages do exist behind the link, and a topic without a page would fall back to
    // index.html. An empty path therefore means that the place was refused, not that a page was
    // lacking.
    EXPECT_EQ(plat::help_page(26), "");
    EXPECT_FALSE(plat::help_open(26));
    EXPECT_TRUE(started_.empty());
    // fs::remove takes away the link itself and leaves its target. It has to go before
    // install_help can put a real folder under the same name.
    fs::remove(folder_ + "/help");
    fs::remove_all(outside);

    install_help();
    // Topic 0, a number with no page and a negative number all end at the index page.
    EXPECT_EQ(plat::help_page(0), fs::canonical(folder_ + "/help/index.html").string());
    EXPECT_EQ(plat::help_page(99), fs::canonical(folder_ + "/help/index.html").string());  // no page of its own
    EXPECT_EQ(plat::help_page(-3), fs::canonical(folder_ + "/help/index.html").string());
}

// One way to answer a yes or no question, and whether it must count as yes.
struct YesNoCase {
    const char* name;
    DialogScript::Step answer;
    bool yes;
};

// "No" has id 2 and the focus at the start, so a careless Enter refuses. Esc and a close request
// refuse as well; unlike in dlg_ask, the close request does end this dialog.
TEST_F(Dialogs, QuestionIsYesOnlyForYes) {
    const YesNoCase cases[] = {
        {"Enter on \"&No\", first in the tab order", key(plat::key_return), false},
        {"Esc", key(plat::key_escape), false},
        {"\"&Yes\"", press(1), true},
        {"\"&No\"", press(2), false},
        {"Enter on the focused \"&Yes\"",
         [](plat::Win d) {
             // With the focus moved to "Yes", Enter presses that button instead of "No".
             plat::set_focus(plat::child_by_id(d, 1));
             plat::key_press(plat::child_by_id(d, 1), plat::key_return);
         },
         true},
        {"close request", [](plat::Win d) { plat::request_close(d); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DialogScript script;
        script.then(c.answer);
        EXPECT_EQ(core::ask_yes_no(main_, "Are you sure?"), c.yes);
        ASSERT_EQ(script.seen.size(), 1u);
        EXPECT_EQ(script.seen[0].title, "Question");
        EXPECT_TRUE(script.seen[0].contains("Are you sure?"));
        EXPECT_TRUE(core::global_facts().flag.empty());  // the answer record is taken out again
    }
}

// A question of four lines and more: the box grows to hold it whole, the
// buttons below it.
TEST_F(Dialogs, AQuestionOfManyLinesShowsWhole) {
    const std::string remember =
        "By setting \"do not remember password\" you make program ask you for it every time "
        "you are going to start site processing. Are you sure?";
    // One short line, the long text, and the long text twice over, so the box is measured at three
    // different heights.
    for (const std::string& q : {std::string("Are you sure?"), remember, remember + " " + remember}) {
        SCOPED_TRACE(q);
        DialogScript script;
        script.then([&](plat::Win d) {
            EXPECT_EQ(testing_support::clipped_texts(d), std::vector<std::string>{});
            // Control 11000 holds the question text. Its bottom edge is the line that the buttons
            // have to stay below.
            const plat::Rect text = plat::rect_of(plat::child_by_id(d, 11000));
            // The top of "Yes" may touch the text's bottom edge but not cross it, and its own
            // bottom must still lie inside the client area. Together they show that the box grew
            // and did not push the button out.
            EXPECT_GE(plat::rect_of(plat::child_by_id(d, 1)).t, text.b);
            EXPECT_LE(plat::rect_of(plat::child_by_id(d, 1)).b, plat::client_rect(d).b);
            // A picture of the middle case is left in the build folder for looking at; failing to
            // save it fails the test.
            if (q == remember) {
                EXPECT_TRUE(plat::save_png(plat::grab_top(d), std::string(BL_BUILD_DIR) + "/question_remember_password.png"));
            }
            plat::click(plat::child_by_id(d, 1));
        });
        EXPECT_TRUE(core::ask_yes_no(main_, q));
    }
}

TEST_F(Dialogs, QuestionIsCentredOverTheMainWindow) {
    DialogScript script;
    script.then([this](plat::Win d) {
        // The main window starts maximised: the centre is the screen's, not
        // that of the rectangle it would have when restored.
        ASSERT_EQ(plat::show_state(main_), plat::Show::maximized);
        plat::Rect s = plat::screen_rects().at(0), r = plat::rect_of(d);
        // One pixel of difference is allowed for halves of odd sizes that are cut to whole pixels.
        // The exact place is compared just below.
        EXPECT_LE(std::abs((r.l + r.r) / 2 - (s.l + s.r) / 2), 1);
        EXPECT_LE(std::abs((r.t + r.b) / 2 - (s.t + s.b) / 2), 1);
        EXPECT_EQ(plat::rect_of(d), centred_over_main(d));
        // The focus starts on "No", which is what makes a plain Enter refuse.
        EXPECT_EQ(plat::focus_in(d), plat::child_by_id(d, 2));
        plat::click(plat::child_by_id(d, 2));
    });
    EXPECT_FALSE(core::ask_yes_no(main_, "q"));
}

// One way to answer the input dialog, starting from the text in initial.
struct InputCase {
    const char* name;
    std::string initial;
    DialogScript::Step answer;
    // Empty means cancelled. That differs from an empty string, which is what "OK" gives for an
    // edit with nothing in it.
    std::optional<std::string> text;
};

TEST_F(Dialogs, InputGivesTheTextOnOkOnly) {
    // Makes a step that sends the characters one by one to the edit, id 11001. The text is
    // captured by value because the step runs after this call has returned.
    auto type = [](const std::string& s) {
        return [s](plat::Win d) {
            for (char ch : s) plat::key_press(plat::child_by_id(d, 11001), ch);
        };
    };
    // Joins two steps: the first is run, then key(k) makes a key step that is called at once on
    // the same dialog.
    auto then_key = [](DialogScript::Step first, int k) {
        return [first, k](plat::Win d) {
            first(d);
            key(k)(d);
        };
    };
    // In the second case "abc" starts out selected, so "x" replaces all of it and "y" follows: the
    // result is "xy", not "abcxy".
    const InputCase cases[] = {
        {"Enter in the edit presses \"&OK\"", "abc", key(plat::key_return), "abc"},
        {"typing replaces the selected initial text", "abc", then_key(type("xy"), plat::key_return), "xy"},
        {"an empty edit and \"&OK\"", "", press(1), ""},
        {"\"&Cancel\"", "abc", press(2), std::nullopt},
        {"Esc", "abc", key(plat::key_escape), std::nullopt},
        {"the close box", "abc", [](plat::Win d) { plat::request_close(d); }, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DialogScript script;
        script.then(c.answer);
        // Compares optionals, so a cancelled dialog and one confirmed with an empty text cannot
        // pass for each other.
        EXPECT_EQ(core::ask_string(main_, "Password:", c.initial, core::edit_plain), c.text);
        ASSERT_EQ(script.seen.size(), 1u);
        EXPECT_EQ(script.seen[0].title, "?");
        EXPECT_TRUE(script.seen[0].contains("Password:"));
        EXPECT_TRUE(core::global_facts().flag.empty());
    }
}

TEST_F(Dialogs, InputStartsCentredOnTheScreenWithTheTextSelected) {
    for (auto style : {core::edit_plain, core::edit_masked}) {
        DialogScript script;
        script.then([style](plat::Win d) {
            plat::Rect r = plat::rect_of(d), c = plat::client_rect(d);
            // The centre comes from the screen's size and not from the main window, unlike that of
            // the two question dialogs.
            int x = plat::metric(plat::Metric::screen_w) / 2 - c.width() / 2;
            int y = plat::metric(plat::Metric::screen_h) / 2 - c.height() / 2;
            EXPECT_EQ(r, (plat::Rect{x, y, x + c.width(), y + c.height()}));
            plat::Win edit = plat::child_by_id(d, 11001);
            EXPECT_EQ(plat::focus_in(d), edit);
            // The selection runs from 0 to 6, the whole of "secret", so that the first key typed
            // replaces it.
            EXPECT_EQ(plat::edit_selection(edit), (std::pair<int, int>{0, 6}));
            EXPECT_EQ(plat::edit_masked(edit), style == core::edit_masked);
            plat::click(plat::child_by_id(d, 1));
        });
        // "OK" without typing gives the initial text back. The masked style hides it in the edit
        // but does not change the result.
        EXPECT_EQ(core::ask_string(main_, "p", "secret", style), "secret");
    }
}

// A dialog of our own, to show the platform's rules apart from any handler.
TEST_F(Dialogs, KeyboardAndCloseRulesOfModalDialogs) {
    // with_default makes button 5 the default one; decline_presses makes the handler turn each
    // press down. pressed lists the ids it must be told of, and ends says whether the dialog is
    // gone right after the action.
    struct Case {
        const char* name;
        bool with_default;
        bool decline_presses;
        DialogScript::Step action;
        std::vector<int> pressed;
        bool ends;
    };
    auto focus_then_enter = [](int id) {
        return [id](plat::Win d) {
            plat::set_focus(plat::child_by_id(d, id));
            plat::key_press(plat::child_by_id(d, id), plat::key_return);
        };
    };
    // The template has no control with id 1 or 2. In the cases that expect them, the platform
    // reports the id by itself, with no button behind it.
    const Case cases[] = {
        {"Enter on a focused push button", true, false, focus_then_enter(7), {7}, true},
        {"Enter in an edit: the default push button", true, false, focus_then_enter(20), {5}, true},
        {"Enter without a default push button: id 1", false, false, focus_then_enter(20), {1}, true},
        {"Esc: id 2", true, false, key(plat::key_escape), {2}, true},
        {"close box: id 2", true, false, [](plat::Win d) { plat::request_close(d); }, {2}, true},
        {"a declined id 1 ends the dialog", false, true, focus_then_enter(20), {1}, true},
        {"a declined id 7 does not", true, true, focus_then_enter(7), {7}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        plat::DlgTemplate t;
        t.r = plat::Rect{0, 0, 150, 60};
        t.title = "t";
        t.style = plat::dlg_title | plat::dlg_sysmenu;
        t.items = {{plat::Ctl::edit, "", 20, {5, 5, 100, 17}, "x", plat::is_tabstop},
                   {plat::Ctl::push_button, "", 7, {5, 25, 45, 37}, "Seven", plat::is_tabstop},
                   {plat::Ctl::push_button, "", 5, {50, 25, 90, 37}, "Five",
                    plat::is_tabstop | (c.with_default ? plat::is_default : 0u)}};
        std::vector<int> pressed;
        bool ended = true;
        DialogScript script;
        script.then([&](plat::Win d) {
            c.action(d);
            // Read inside the step, since after dialog_modal has returned the dialog is gone in
            // either case.
            ended = !plat::alive(d);
        });
        plat::dialog_modal(main_, t, [&](plat::Win d, const plat::Event& e) {
            // Events other than presses are declined, which leaves them to the platform, and they
            // are not counted.
            if (e.kind != plat::Ev::control) return plat::Answer::declined();
            pressed.push_back(e.id);
            // A declined press falls back to the platform's own rule: id 1 ends the dialog, while
            // id 7 leaves it open.
            if (c.decline_presses) return plat::Answer::declined();
            plat::destroy(d);
            return plat::Answer::done();
        });
        EXPECT_EQ(pressed, c.pressed);
        EXPECT_EQ(ended, c.ends);
    }
}

TEST_F(Dialogs, AModalDialogIsKnownToBeOpenWhileItRuns) {
    EXPECT_FALSE(plat::modal_dialog_open());
    // Starts false, so the test also fails if the step is not run.
    bool open_inside = false;
    DialogScript script;
    script.then([&](plat::Win d) {
        open_inside = plat::modal_dialog_open();
        plat::click(plat::child_by_id(d, 2));
    });
    core::ask_yes_no(main_, "q");
    EXPECT_TRUE(open_inside);
    EXPECT_FALSE(plat::modal_dialog_open());
}

// A close that waits for the work ends every question the work would ask:
// none opens, each gives its cancel, and the program closes when the work ends.
TEST_F(Dialogs, NoQuestionOpensWhileTheCloseWaitsForTheWork) {
    DialogScript script;  // a dialog that opens anyway is seen and closed
    // One step for each of the three questions below. They are a safety net: without them a dialog
    // opened by mistake would wait for an answer.
    script.then(press(2)).then(press(2)).then(press(2));
    {
        // The work lasts as long as this marker, so the inner block sets the moment at which it
        // ends.
        core::WorkMarker work;
        // Besides answering yes, this call leaves the close waiting; no other request is made
        // before the window goes.
        ASSERT_TRUE(core::close_must_wait(main_));
        EXPECT_FALSE(core::ask_yes_no(main_, "Are you sure?"));
        EXPECT_EQ(core::ask_string(main_, "Password:", "secret", core::edit_masked), std::nullopt);
        EXPECT_EQ(core::dlg_ask("Replace?", "Yes", "No", 0), std::nullopt);
        EXPECT_TRUE(script.seen.empty());
        EXPECT_TRUE(plat::alive(main_));
    }
    // The close is carried out from the event queue, so the main window is gone after the pending
    // events have been handled.
    plat::process_pending();
    EXPECT_FALSE(plat::alive(main_));
}

}  // namespace
