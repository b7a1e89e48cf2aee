// The Options dialog from the main window: its sheets filled from the
// options, the default type list's Add, Change and Del, the log's "Clear
// now", the tray icon at OK, Cancel, and a data file that will not take OK.
#include <filesystem>
#include <string>
#include <vector>

#include "core/datafile.h"
#include "core/globals.h"
#include "core/ids.h"
#include "core/keys.h"
#include "core/log.h"
#include "platform/draw.h"
#include "platform/files.h"
#include "platform/shell.h"
#include "platform/testing.h"
#include "platform/tray.h"
#include "settings/passwords.h"
#include "tests/support/dialog_fields.h"
#include "tests/support/dialog_script.h"
#include "tests/support/controls_fixture.h"
#include "tests/support/text_fit.h"
#include "tests/support/fixture.h"

namespace {

using plat::Win;
using testing_support::AppTest;
using testing_support::DialogScript;
using testing_support::on;
using testing_support::push;
using testing_support::shown;
using testing_support::tick;
using testing_support::ticked;
using testing_support::type_over;

constexpr int tabs = 10105, list_id = 10088, add = 10091, change = 10092, del = 10093;
constexpr unsigned tray_uid = 7;

// The list row expected when the Type dialog is given this mask and its other fields are left as
// they come up; columns are separated by tabs.
std::string row(const std::string& mask) { return mask + "\tupload\tdownload\tASCII\t-no-"; }

class OptionsDialog : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        // The clock stands still because the log test compares a full time stamp, 05.03.2001
        // 11:00:00.
        plat::set_clock([] { return plat::LocalTime{2001, 3, 5, 11, 0, 0}; });
        std::string s = testing_support::shipped_source();
        // The option is switched in the source text before the program starts from it. 27 is the
        // length of the searched text; if the text is not found, replace throws and the set-up
        // fails instead of running with the wrong option.
        auto at = s.find("cfgi(\"idc_behavior_show\",1)");
        s.replace(at, 27, "cfgi(\"idc_behavior_show\",0)");
        start(testing_support::new_program_folder(s));
        auto& tray = core::global_facts().link.tray_change;
        // A reference to the program's own hook. Its old value is copied first, so the wrapper can
        // note each call and still pass it on; calling through the reference instead would recurse
        // without end.
        real_tray_ = tray;
        tray = [this](core::TrayChange change) {
            tray_calls_.push_back(change);
            real_tray_(change);
        };
    }
    // Opens the dialog through the menu command and runs one step on it. The step is queued first
    // because send returns after the dialog has closed, so each step has to end by closing it.
    // Nothing left pending proves that the dialog really appeared.
    void open(DialogScript::Step step) {
        DialogScript script;
        script.then(std::move(step));
        plat::send(main_, plat::Event::menu(core::cmd_options));
        EXPECT_EQ(script.pending(), 0u);
    }
    static std::vector<std::string> rows(Win d) {
        std::vector<std::string> out;
        Win l = plat::child_by_id(d, list_id);
        for (int i = 0; i < plat::list_count(l); ++i) out.push_back(plat::list_item(l, i));
        return out;
    }
    static int selection(Win d) { return plat::list_selected(plat::child_by_id(d, list_id)); }
    // Add or Change with the Type dialog answered by OK on mask.
    static void through_type_dialog(DialogScript& script, Win d, int button, const std::string& mask) {
        // Queued before the button is pushed, since the push opens the Type dialog and the answer
        // must already be waiting. The mask is captured by value, as the step outlives this call's
        // arguments.
        script.then([mask](Win t) {
            type_over(t, 10069, mask);
            push(t, 1);
        });
        push(d, button);
    }

    std::function<void(core::TrayChange)> real_tray_;
    std::vector<core::TrayChange> tray_calls_;
};

TEST_F(OptionsDialog, OpensWithTheStoredOptionsAndCancelStoresNothing) {
    // A copy of the stored records, to be compared term by term once the dialog is gone.
    auto before = core::data().walk("_options_");
    open([&](Win d) {
        EXPECT_EQ(plat::text(d), "Options");
        EXPECT_EQ(plat::tabpkg_current(d, tabs), 1);
        EXPECT_FALSE(ticked(d, 10174));
        EXPECT_TRUE(ticked(d, 10178));
        EXPECT_EQ(shown(d, 10103), "/");
        EXPECT_EQ(shown(d, 10003), "1000");
        // The list shows the stored type rows unchanged and in stored order.
        EXPECT_EQ(rows(d), core::cfg_all("_options_", core::key::defaults_types));
        EXPECT_FALSE(on(d, change));
        EXPECT_FALSE(on(d, del));
        // Makes two real edits before Cancel, so unchanged records afterwards mean the edits were
        // dropped, not that there were none.
        tick(d, 10174);
        type_over(d, 10103, "/htdocs");
        push(d, 2);
    });
    auto after = core::data().walk("_options_");
    // Has to stop the test on a mismatch, because the loop below indexes before with after's size.
    ASSERT_EQ(after.size(), before.size());
    for (std::size_t i = 0; i < after.size(); ++i) EXPECT_EQ(after[i].term, before[i].term);
    EXPECT_TRUE(tray_calls_.empty());
}

TEST_F(OptionsDialog, AddChangeAndDelKeepTheirSelectionRules) {
    DialogScript* script = nullptr;
    DialogScript outer;
    // The step running inside the dialog needs the script itself, to queue answers for the Type
    // dialogs it opens in turn.
    script = &outer;
    auto stored = core::cfg_all("_options_", core::key::defaults_types);
    std::vector<std::string> want;
    outer.then([&](Win d) {
        for (const char* page : {"General", "Log", "Defaults"}) {
            SCOPED_TRACE(page);
            testing_support::choose_tab(d, tabs, page);
            testing_support::settle();
            // No sheet may hold a text too long for its control; each is brought to the front
            // first so that its controls are the ones measured.
            EXPECT_EQ(testing_support::clipped_texts(d), std::vector<std::string>{});
        }
        EXPECT_TRUE(plat::save_png(plat::grab_top(d), std::string(BL_BUILD_DIR) + "/options_dialog.png"));
        // Add with no row selected: at the top, selected, Change and Del on.
        through_type_dialog(*script, d, add, "*.top");
        EXPECT_EQ(rows(d).front(), row("*.top"));
        // From here the rows can be followed by hand. With stored rows a, b, c the list is now
        // top, a, b, c.
        EXPECT_EQ(selection(d), 0);
        EXPECT_TRUE(on(d, change));
        EXPECT_TRUE(on(d, del));
        // Add with the third row selected: the new row becomes the third.
        plat::list_user_select(plat::child_by_id(d, list_id), 2);
        // Read before the Add: this is the row that must move down to index 3 when the new one
        // takes its place.
        std::string third = rows(d)[2];
        through_type_dialog(*script, d, add, "*.new");
        EXPECT_EQ(rows(d)[2], row("*.new"));
        EXPECT_EQ(rows(d)[3], third);
        EXPECT_EQ(selection(d), 2);
        // Change replaces the selected row in place; a double click is Change.
        through_type_dialog(*script, d, change, "*.chg");
        // The row just added is still selected, so Change turns *.new into *.chg and the list is
        // top, a, chg, b, c.
        EXPECT_EQ(rows(d)[2], row("*.chg"));
        EXPECT_EQ(selection(d), 2);
        plat::list_user_select(plat::child_by_id(d, list_id), 1);
        // The Type dialog opened by Change comes up with the selected row's mask already in it,
        // hence the check that the field is not empty.
        script->then([](Win t) {
            EXPECT_NE(shown(t, 10069), "");
            push(t, 2);  // Cancel changes nothing
        });
        // Sends the notification a double click on the list gives, without going through the
        // Change button.
        plat::send(d, plat::Event::control(list_id, plat::child_by_id(d, list_id), plat::Note::activated));
        EXPECT_EQ(selection(d), 1);
        // Del selects the row above; on the top row it leaves none.
        push(d, del);
        // Row a at index 1 is gone, so the selection moves to top at index 0 and chg moves up from
        // 2 to 1.
        EXPECT_EQ(selection(d), 0);
        EXPECT_EQ(rows(d)[1], row("*.chg"));
        push(d, del);
        // Deleting top leaves chg, b, c with no row above to select; -1 means no selection, and
        // Change and Del go off with it.
        EXPECT_EQ(selection(d), -1);
        EXPECT_FALSE(on(d, change));
        EXPECT_FALSE(on(d, del));
        // Taken before the sheets are switched, then used twice: for the rows after coming back
        // and for what OK stored.
        want = rows(d);
        EXPECT_EQ(want.front(), row("*.chg"));
        // Back from another sheet: the rows stay, the selection goes.
        plat::list_user_select(plat::child_by_id(d, list_id), 1);
        testing_support::choose_tab(d, tabs, "General");
        testing_support::choose_tab(d, tabs, "Defaults");
        EXPECT_EQ(rows(d), want);
        EXPECT_EQ(selection(d), -1);
        EXPECT_FALSE(on(d, change));
        push(d, 1);
    });
    plat::send(main_, plat::Event::menu(core::cmd_options));
    EXPECT_EQ(outer.pending(), 0u);
    EXPECT_EQ(core::cfg_all("_options_", core::key::defaults_types), want);
    EXPECT_EQ(want.size(), stored.size());  // two added, two deleted
    // The log limit was not touched, so OK must write back the value the dialog opened with.
    EXPECT_EQ(core::cfg_get("_options_", core::key::log_logfile), "1000");
}

TEST_F(OptionsDialog, HelpOpensThePageOfTheShownSheet) {
    namespace fs = std::filesystem;
    // The help pages have to exist in the program's folder, also because fs::canonical below
    // throws for a path that does not.
    fs::copy(std::string(BL_SOURCE_DIR) + "/resources/help", folder_ + "/help", fs::copy_options::recursive);
    std::vector<std::string> opened;
    // Stands in for the system's shell: it notes the page asked for and reports success, so no
    // browser is started.
    plat::set_shell_hook([&](const std::string&, const std::vector<std::string>& args) {
        opened.push_back(args.at(0));
        return true;
    });
    open([](Win d) {
        for (const char* title : {"General", "Defaults", "Log"}) {
            testing_support::choose_tab(d, tabs, title);
            push(d, 3);
        }
        push(d, 2);
    });
    // The hook refers to the local list, so it is taken out before that list goes out of scope.
    plat::set_shell_hook(nullptr);
    std::vector<std::string> want;
    // Topics 11, 12 and 13 belong to General, Defaults and Log, the order in which the step visits
    // the sheets.
    for (int topic : {11, 12, 13}) want.push_back(fs::canonical(folder_ + "/help/topic" + std::to_string(topic) + ".html"));
    EXPECT_EQ(opened, want);
}

TEST_F(OptionsDialog, ClearNowLeavesOnlyItsOwnLine) {
    // Gives both the log box and the log file something to lose, so a clear that did nothing would
    // show.
    core::log_message("`08one");
    core::log_message("`05two");
    open([&](Win d) {
        testing_support::choose_tab(d, tabs, "Log");
        push(d, 10007);
        // Read while the dialog is still open: clearing acts at the push and does not wait for OK,
        // and the Cancel at the end does not matter to it.
        EXPECT_EQ(log_box_lines(), std::vector<std::string>{"08Logbox cleared"});
        push(d, 10008);
        EXPECT_EQ(log_text(), "05.03.2001 11:00:00 Logfile cleared\r\n");
        push(d, 2);
    });
}

TEST_F(OptionsDialog, TheLogLimitsFollowTheirBoxesAndAreStoredEitherWay) {
    // Taken before OK rewrites the options, to be compared with the key derived afterwards.
    const std::string key = settings::site_secret_key("A");
    open([&](Win d) {
        testing_support::choose_tab(d, tabs, "Log");
        EXPECT_TRUE(on(d, 10003));
        // Each box governs its own fields: ticking this one off disables 10003 and 10005, while
        // 10004 stays on until box 10002 changes.
        tick(d, 10001);
        EXPECT_FALSE(on(d, 10003));
        EXPECT_FALSE(on(d, 10005));
        EXPECT_TRUE(on(d, 10004));
        // Typed while the field is still enabled; the next tick greys it, and 250 must be stored
        // all the same.
        type_over(d, 10004, "250");
        tick(d, 10002);
        EXPECT_FALSE(on(d, 10004));
        push(d, 1);
    });
    EXPECT_EQ(core::cfgi_get("_options_", core::key::log_clear_logbox), 0);
    EXPECT_EQ(core::cfgi_get("_options_", core::key::log_clear_logfile), 0);
    EXPECT_EQ(core::cfg_get("_options_", core::key::log_logfile), "250");
    EXPECT_EQ(core::cfg_get("_options_", core::key::log_logbox), "1000");
    // The data file's id is no option: its sites' secrets keep their keys.
    EXPECT_EQ(settings::site_secret_key("A"), key);
}

TEST_F(OptionsDialog, OkShowsOrRemovesTheTrayIconOnlyWhenTheOptionChanged) {
    // An OK with nothing changed must not touch the tray, although it goes through the same
    // storing.
    open([](Win d) { push(d, 1); });
    EXPECT_TRUE(tray_calls_.empty());
    EXPECT_FALSE(plat::tray_exists(main_, tray_uid));
    open([](Win d) {
        tick(d, 10174);
        push(d, 1);
    });
    EXPECT_EQ(tray_calls_, std::vector<core::TrayChange>{core::TrayChange::add});
    EXPECT_TRUE(plat::tray_exists(main_, tray_uid));
    EXPECT_EQ(core::cfgi_get("_options_", core::key::behavior_tray), 1);
    // The option is on and stays on, so the list still holds the single add from before; a second
    // add would show here.
    open([](Win d) { push(d, 1); });
    EXPECT_EQ(tray_calls_, std::vector<core::TrayChange>{core::TrayChange::add});
    open([](Win d) {
        tick(d, 10174);
        push(d, 1);
    });
    // tick flips the box, so this time it goes off and a remove follows the add.
    EXPECT_EQ(tray_calls_, (std::vector<core::TrayChange>{core::TrayChange::add, core::TrayChange::remove}));
    EXPECT_FALSE(plat::tray_exists(main_, tray_uid));
}

TEST_F(OptionsDialog, AnOkTheDataFileRefusesIsShownAndTheOptionsStay) {
    auto before = core::data().walk("_options_");
    {
        // Keeps the data file from being written for as long as this scope lasts, so the refusal
        // covers the dialog's OK and ends before the records are compared.
        plat::StoreWriteBlock block(folder_ + "/brisklane.dat");
        open([&](Win d) {
            tick(d, 10174);
            push(d, 1);
            // A refused OK leaves the dialog open with an error box, so the step still has to
            // close it, here with Cancel.
            ASSERT_TRUE(plat::alive(d));
            ASSERT_EQ(boxes_.size(), 1u);
            EXPECT_EQ(boxes_[0].title, "Error");
            push(d, 2);
        });
    }
    auto after = core::data().walk("_options_");
    ASSERT_EQ(after.size(), before.size());
    for (std::size_t i = 0; i < after.size(); ++i) EXPECT_EQ(after[i].term, before[i].term);
    // The box was ticked, yet no tray call came: the icon must not change when the option could
    // not be stored.
    EXPECT_TRUE(tray_calls_.empty());
}

}  // namespace
