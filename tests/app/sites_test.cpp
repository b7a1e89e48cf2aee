// Switching sites in the site list: the question about an open connection,
// the trees saved under their site and the stored trees shown.
#include <string>

#include "core/keys.h"
#include "tests/support/check_box.h"
#include "app/app.h"
#include "app/clauses_internal.h"
#include "core/datafile.h"
#include "core/globals.h"
#include "platform/scope_guard.h"
#include "platform/testing.h"
#include "tests/support/dialog_script.h"
#include "tests/support/fake_engine.h"
#include "tests/support/fixture.h"
#include "tree/tree.h"

namespace {

using testing_support::AppTest;
using testing_support::DialogScript;
using testing_support::FakeEngine;
using testing_support::site_chains;
using tree::TreeDom;

// Picks sites in the list as a user would and checks what becomes of the open connection, the
// shown trees and the stored ones. start_with() has to come first: it starts the program on the
// shipped data plus the given site chains, installs the fake engine and fetches the two tree
// pointers the helpers use. user_selects() then sets off the switch, and the tests compare the
// shown trees with the chains named after the site, _tree for the local side and _tree2 for the
// remote one. DialogScript answers the question about the connection and records whether it was
// asked.
class Sites : public AppTest {
protected:
    // A non-empty options_change takes the place of the shipped confirm line before the program
    // reads it, for example the same line with 0 to switch the question off. If the shipped data
    // lacks that exact line, replace() throws and the test fails.
    void start_with(const std::string& chains, const std::string& options_change = "") {
        std::string src = testing_support::shipped_source();
        if (!options_change.empty()) {
            auto at = src.find("cfgi(\"idc_behavior_confirm_selchanged\",1)");
            src.replace(at, std::string("cfgi(\"idc_behavior_confirm_selchanged\",1)").size(), options_change);
        }
        start(testing_support::new_program_folder(src + chains));
        engine_ = std::make_unique<FakeEngine>();
        auto t = *core::global_facts().treeobject.first();
        local_ = t.local;
        remote_ = t.remote;
    }
    void user_selects(const std::string& site) {
        plat::list_user_select(core::global_facts().site_list, app::site_list_index(site));
    }
    std::string selected() const { return app::selected_site().value_or("(none)"); }
    std::string local_root() const { return local_->get_item({})->name; }
    // The first record of the chain holds the whole tree, so one record is enough. An empty chain
    // gives nullopt, which callers must rule out before they dereference.
    std::optional<TreeDom> stored(const std::string& chain) const {
        auto recs = core::data().walk(chain);
        if (recs.empty()) return std::nullopt;
        return TreeDom::from_term(recs.front().term);
    }
    // Tells an option that is absent (nullopt) from one that is off (0), which the program treats
    // differently.
    std::optional<std::int64_t> confirm_option() const {
        return core::cfgi_get("_options_", core::key::behavior_confirm_selchanged);
    }
    bool logged(const std::string& line) const {
        for (const auto& l : log_box_lines())
            if (l == line) return true;
        return false;
    }
    // Opens the site's local folder in the shown tree, as the user's click would.
    void open_local_folder() {
        // Works on copies: the item is found by its parent's path and its old value, then swapped
        // for the opened copy. The site must have at least one folder under its root, or at(0)
        // throws.
        TreeDom root = *local_->get_item({});
        TreeDom folder = root.children.at(0);
        TreeDom opened = folder;
        opened.open = true;
        local_->replace_item({root.name}, folder, opened);
    }

    std::unique_ptr<FakeEngine> engine_;
    // Both pointers are borrowed from the running program and null until start_with() has run.
    tree::TreeObject* local_ = nullptr;
    tree::TreeObject* remote_ = nullptr;
};

TEST_F(Sites, StartUpShowsTheFirstSiteWithItsRootSelected) {
    start_with(site_chains("A") + site_chains("B"));
    EXPECT_EQ(selected(), "A");
    EXPECT_EQ(*local_->get_item({}), *stored("A_tree"));
    EXPECT_EQ(*remote_->get_item({}), *stored("A_tree2"));
    ASSERT_TRUE(local_->selection());
    // An empty folder path with the site's name as the item means that the root itself is
    // selected.
    EXPECT_TRUE(local_->selection()->folder.empty());
    EXPECT_EQ(local_->selection()->item.name, "A");
    ASSERT_TRUE(remote_->selection());
    EXPECT_EQ(remote_->selection()->item.name, "A");
}

// The window is made and the first site's trees shown while the data file's
// records are read beside them: what the window held when it began to wait.
TEST_F(Sites, StartUpShowsTheTreesWhileTheDataFilesRecordsAreStillRead) {
    // Both starting values fail the checks below, so a start-up that does not reach the hook
    // cannot pass by accident.
    std::string root_then = "(no wait)";
    bool logged_then = true;
    plat::set_store_check_wait_hook([&] {
        auto t = core::global_facts().treeobject.first();
        root_then = t ? t->local->get_item({})->name : "(no trees)";
        logged_then = !log_box_lines().empty();
    });
    // The hook refers to this test's local variables, so it must be taken out however the test
    // ends.
    plat::ScopeGuard unhook([] { plat::set_store_check_wait_hook(nullptr); });
    start_with(site_chains("A") + site_chains("B"));
    EXPECT_EQ(root_then, "A");
    EXPECT_FALSE(logged_then) << "a line was logged before the data file was known sound";
    EXPECT_EQ(selected(), "A");
}

TEST_F(Sites, WithoutTheSelectOptionNothingIsSelectedAndThePlaceholdersShow) {
    std::string src = testing_support::shipped_source();
    // 29 is the length of the replaced text, so just the final 1 turns into 0. The test starts the
    // program itself, as start_with() can change the confirm option alone.
    src.replace(src.find("cfgi(\"idc_behavior_select\",1)"), 29, "cfgi(\"idc_behavior_select\",0)");
    start(testing_support::new_program_folder(src + site_chains("A")));
    auto t = *core::global_facts().treeobject.first();
    EXPECT_EQ(plat::list_selected(core::global_facts().site_list), -1);
    EXPECT_EQ(*t.local->get_item({}), TreeDom::node(' ', "Local folder", false));
    EXPECT_EQ(*t.remote->get_item({}), TreeDom::node(' ', "Remote folder", false));
    EXPECT_FALSE(t.local->selection());
    EXPECT_FALSE(t.remote->selection());
}

TEST_F(Sites, NotConnectedTheTreesAreSavedAndSwappedWithoutAQuestion) {
    start_with(site_chains("A") + site_chains("B"));
    open_local_folder();
    TreeDom a_shown = *local_->get_item({});
    // A script without answers serves as a witness: a dialog that came up would be in seen.
    DialogScript none;
    user_selects("B");
    EXPECT_TRUE(none.seen.empty());
    EXPECT_EQ(*stored("A_tree"), a_shown);  // with the folder open
    EXPECT_EQ(local_root(), "B");
    EXPECT_EQ(local_->selection()->item.name, "B");
    user_selects("A");
    EXPECT_EQ(*local_->get_item({}), a_shown);  // opened again as it was left
}

// Generations tell a write from a skipped write, even where the content would be the same. Index 0
// is the local tree's chain, index 1 the remote one's.
TEST_F(Sites, ATreeIsWrittenBackOnlyWhenItChangedSinceItWasShownOrWritten) {
    start_with(site_chains("A") + site_chains("B"));
    auto generations = [] {
        return std::vector<std::uint64_t>{core::data().chain_generation("A_tree"),
                                          core::data().chain_generation("A_tree2")};
    };
    const auto shown = generations();
    user_selects("B");
    EXPECT_EQ(generations(), shown) << "written though nothing changed";
    user_selects("A");
    open_local_folder();
    user_selects("B");
    const auto written = generations();
    // Opening a folder changed the local tree alone, so its chain is written and the remote one
    // must keep its generation.
    EXPECT_NE(written[0], shown[0]);
    EXPECT_EQ(written[1], shown[1]);
    user_selects("A");
    user_selects("B");
    EXPECT_EQ(generations(), written) << "selecting the site twice wrote its tree twice";
    // A chain changed by another writer gets the shown tree back, as always.
    user_selects("A");
    TreeDom a_shown = *local_->get_item({});
    // Changes the stored tree behind the shown one. The shown tree has not changed since it was
    // put up, so a test of that alone would skip the write and lose it; the chain's own generation
    // has to count too.
    core::data().replace(*core::data().first_ref("A_tree"), TreeDom::node(' ', "A", false).to_term());
    user_selects("B");
    EXPECT_EQ(*stored("A_tree"), a_shown);
}

TEST_F(Sites, ConnectedElsewhereBreakDisconnectsSavesAndShows) {
    start_with(site_chains("A") + site_chains("B"));
    engine_->connect("A");
    open_local_folder();
    TreeDom a_shown = *local_->get_item({});
    DialogScript script;
    // Button 1 is Break. The order of effects matters: A's tree, with its folder open, must be
    // stored before B's takes its place.
    script.then(testing_support::press(1));
    user_selects("B");
    ASSERT_EQ(script.seen.size(), 1u);
    EXPECT_TRUE(script.seen[0].contains("Break current connection?"));
    EXPECT_TRUE(script.seen[0].contains("Break"));
    EXPECT_TRUE(script.seen[0].contains("Leave"));
    EXPECT_TRUE(logged("08A: disconnected"));
    EXPECT_TRUE(core::global_facts().ftp_session.empty());
    EXPECT_EQ(*stored("A_tree"), a_shown);
    EXPECT_EQ(selected(), "B");
    EXPECT_EQ(local_root(), "B");
    EXPECT_EQ(remote_->selection()->item.name, "B");
    // Breaking without ticking the box leaves the question switched on for the next time.
    EXPECT_EQ(confirm_option(), 1);
}

// The list has already moved to B when the question comes, so Leave must put the selection back on
// A and touch neither the trees nor the connection.
TEST_F(Sites, ConnectedElsewhereLeaveKeepsEverything) {
    start_with(site_chains("A") + site_chains("B"));
    engine_->connect("A");
    DialogScript script;
    script.then(testing_support::press(2));
    user_selects("B");
    EXPECT_EQ(selected(), "A");
    EXPECT_EQ(local_root(), "A");
    EXPECT_EQ(core::global_facts().ftp_session.first()->site, "A");
    EXPECT_EQ(engine_->count("close_connection"), 0);
    EXPECT_EQ(confirm_option(), 1);
}

TEST_F(Sites, DontAskAnymoreWithLeaveThenTheNextChoiceBreaksWithoutAsking) {
    start_with(site_chains("A") + site_chains("B"));
    engine_->connect("A");
    {
        DialogScript script;
        script.then([](plat::Win d) {
            // The box is clicked before the button, as the button ends the dialog. The tick sets
            // the option to 0, but Leave still holds for this choice.
            testing_support::click_check_box(plat::child_by_id(d, 10));
            plat::click(plat::child_by_id(d, 2));
        });
        user_selects("B");
        EXPECT_EQ(script.seen.size(), 1u);
    }
    EXPECT_EQ(selected(), "A");
    EXPECT_EQ(core::global_facts().ftp_session.first()->site, "A");
    EXPECT_EQ(confirm_option(), 0);

    // Same choice again with the option now 0: no dialog, and the connection is broken as if Break
    // had been pressed.
    DialogScript none;
    user_selects("B");
    EXPECT_TRUE(none.seen.empty());
    EXPECT_TRUE(logged("08A: disconnected"));
    EXPECT_EQ(local_root(), "B");
}

// With the question off, picking the connected site again is treated like a switch: it
// disconnects, stores the tree and shows it again, so the open folder must survive the round trip.
TEST_F(Sites, OptionOffReselectingTheConnectedSiteDisconnectsIt) {
    start_with(site_chains("A") + site_chains("B"), "cfgi(\"idc_behavior_confirm_selchanged\",0)");
    engine_->connect("A");
    open_local_folder();
    TreeDom a_shown = *local_->get_item({});
    user_selects("A");
    EXPECT_TRUE(logged("08A: disconnected"));
    EXPECT_EQ(*stored("A_tree"), a_shown);
    EXPECT_EQ(*local_->get_item({}), a_shown);
}

TEST_F(Sites, WithoutTheOptionItemTheAnswerIsTakenAsLeave) {
    start_with(site_chains("A") + site_chains("B"), "");
    std::string src_option = core::key::behavior_confirm_selchanged;
    // Removes the option's record from the running program's data, which is not the same as
    // setting it to 0.
    for (const auto& r : core::data().walk("_options_"))
        if (r.term.args[0].s == src_option) core::data().remove(r.ref);
    engine_->connect("A");
    DialogScript script;
    // Presses Break, yet A must stay selected and connected: with no option record the answer does
    // not count. The question itself still appears once.
    script.then(testing_support::press(1));
    user_selects("B");
    EXPECT_EQ(script.seen.size(), 1u);
    EXPECT_EQ(selected(), "A");
    EXPECT_EQ(core::global_facts().ftp_session.first()->site, "A");
}

TEST_F(Sites, ASiteWithoutStoredTreesShowsThePlaceholders) {
    // The false argument makes C without tree chains, so there is nothing to show; the
    // placeholders must also clear the selection A's roots had.
    start_with(site_chains("A") + site_chains("C", "", false));
    user_selects("C");
    EXPECT_EQ(*local_->get_item({}), TreeDom::node(' ', "Local folder", false));
    EXPECT_EQ(*remote_->get_item({}), TreeDom::node(' ', "Remote folder", false));
    EXPECT_FALSE(local_->selection());
    EXPECT_FALSE(remote_->selection());
}

TEST_F(Sites, ThePlaceholdersAreNeverSavedAsASitesTrees) {
    // A site that happens to be named like the placeholder root.
    start_with(site_chains("Local folder") + site_chains("C", "", false));
    TreeDom kept = *stored("Local folder_tree");
    TreeDom kept2 = *stored("Local folder_tree2");
    user_selects("C");
    user_selects("Local folder");
    EXPECT_EQ(*stored("Local folder_tree"), kept);
    EXPECT_EQ(*stored("Local folder_tree2"), kept2);
    EXPECT_EQ(*local_->get_item({}), kept);
}

TEST_F(Sites, ARunKeepsItsSiteWhileTheUserPicksAnother) {
    start_with(site_chains("A") + site_chains("B"), "cfgi(\"idc_behavior_confirm_selchanged\",0)");
    engine_->connect("A");
    TreeDom a_shown = *local_->get_item({});
    std::string selected_inside;
    // Runs inside the update command, so the choice of B arrives while the run for A is under way.
    // The question is off, so outside a run this choice would disconnect A at once; here it must
    // be turned down and the selection put back.
    engine_->on_update = [&] {
        user_selects("B");
        selected_inside = selected();
    };
    plat::send(main_, plat::Event::menu(10218));
    EXPECT_EQ(selected_inside, "A");
    EXPECT_EQ(engine_->count("close_connection"), 0);
    EXPECT_EQ(core::global_facts().ftp_session.first()->site, "A");
    EXPECT_EQ(*local_->get_item({}), a_shown);
}

}  // namespace
