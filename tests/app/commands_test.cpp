// The main menu's commands, with the transfer engine and the settings
// dialogs stood in for.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/app.h"
#include "app/clauses_internal.h"
#include "core/datafile.h"
#include "core/globals.h"
#include "core/ids.h"
#include "core/keys.h"
#include "platform/loop.h"
#include "platform/shell.h"
#include "platform/store.h"
#include "platform/testing.h"
#include "settings/site_fields.h"
#include "tests/support/dialog_script.h"
#include "tests/support/fake_engine.h"
#include "tests/support/fixture.h"
#include "tests/support/ftp_servers.h"

namespace site_id = settings::site_id;

namespace {

namespace fs = std::filesystem;
using plat::Event;
using testing_support::AppTest;
using testing_support::DialogScript;
using testing_support::FakeEngine;
using testing_support::site_chains;

// Each test starts the program in a new folder whose data is the shipped source plus the chains it
// passes in, and only then puts a fake engine in place. The engine writes down the calls made to
// it and runs hooks in the middle of a command, so a test can see the flags and menu states that
// exist only while a run or dialog is going on. What a command left behind is read back from the
// log box, the global facts and the data file.
class Commands : public AppTest {
protected:
    // The engine is made after the start, so its call list holds nothing from the start itself. A
    // hook can therefore be set only after this has returned.
    void start_with(const std::string& chains) {
        start(testing_support::new_program_folder(testing_support::shipped_source() + chains));
        engine_ = std::make_unique<FakeEngine>();
    }
    // Sends the menu event straight to the main window. Tests about disabled items use
    // plat::key_press instead, because that is the path where an accelerator can be refused.
    plat::Answer command(int id) { return plat::send(main_, Event::menu(id)); }
    // Compares whole lines, so the two digits in front of the text, such as "08" or "05", are part
    // of what is expected.
    bool logged(const std::string& line) const {
        for (const auto& l : log_box_lines())
            if (l == line) return true;
        return false;
    }
    // Gives each flag as "name=value"; one without a value ends in the equals sign, as in
    // "connect=".
    std::vector<std::string> flags() const {
        std::vector<std::string> out;
        for (const auto& f : core::global_facts().flag.all()) out.push_back(f.name + "=" + f.value);
        return out;
    }
    std::vector<std::string> site_lines() const {
        std::vector<std::string> out;
        for (int i = 0; i < plat::list_count(core::global_facts().site_list); ++i) out.push_back(plat::list_item(core::global_facts().site_list, i));
        return out;
    }
    // Gives -1 when the site has no end-of-run setting, so a setting lost by a command can't pass
    // for one put back.
    std::int64_t end_of_run(const std::string& site) const {
        return core::cfgi_get(site + "_config", core::key::connection_update_disconnect).value_or(-1);
    }
    // The found item is used without a check, so the id has to be one that the menu holds.
    bool enabled(int id) const { return plat::menu_find(main_, id)->enabled; }

    std::unique_ptr<FakeEngine> engine_;
};

// Comparing the whole log before and after also catches a line nobody thought to look for by name.
TEST_F(Commands, DisconnectWithoutASessionDoesNothing) {
    start_with(site_chains("A"));
    auto lines = log_box_lines();
    command(10217);
    EXPECT_EQ(log_box_lines(), lines);
    EXPECT_TRUE(engine_->calls.empty());
}

// Site A asks for the hang-up and B doesn't, so the two halves differ in the last engine call
// only. The order counts too: the connection is closed before the session is destroyed, and the
// line is hung up last.
TEST_F(Commands, DisconnectClosesDestroysLogsAndHangsUpWhenTheSiteSaysSo) {
    start_with(site_chains("A", "cfgi(\"idc_connection_hangup\",1)\n") + site_chains("B"));
    engine_->connect("A");
    command(10217);
    EXPECT_EQ(engine_->calls, (std::vector<std::string>{"close_connection", "ftp_session_destroy", "dialup_hangup 1"}));
    EXPECT_TRUE(logged("08A: disconnected"));
    EXPECT_TRUE(core::global_facts().ftp_session.empty());
    EXPECT_FALSE(enabled(10217));

    // Without this the second list would still begin with the three calls made for A.
    engine_->calls.clear();
    engine_->connect("B");  // no hang-up setting
    command(10217);
    EXPECT_EQ(engine_->calls, (std::vector<std::string>{"close_connection", "ftp_session_destroy"}));
}

// The confused mark is cleared even by an attempt that gets no session. The failed attempt logs
// nothing and the two later ones log a line each, which makes the two counted at the end.
TEST_F(Commands, ConnectLogsOnlyWhenASessionIsHad) {
    start_with(site_chains("A"));
    core::global_facts().ftp_session_confused = true;
    engine_->connects = false;
    command(10216);
    EXPECT_FALSE(core::global_facts().ftp_session_confused);
    EXPECT_FALSE(logged("08A: connected and logged-in"));
    engine_->connects = true;
    command(10216);
    EXPECT_TRUE(logged("08A: connected and logged-in"));
    command(10216);  // the open session, logged again
    auto lines = log_box_lines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "08A: connected and logged-in"), 2);
}

// With no flag set there is no wait to cancel, so the stop goes to the engine and is logged as an
// interruption.
TEST_F(Commands, StopWithNothingInProgressInterrupts) {
    start_with(site_chains("A"));
    command(10221);
    EXPECT_TRUE(logged("08Interrupted by user"));
    EXPECT_EQ(engine_->calls, std::vector<std::string>{"transfer_stop"});
}

// The first flag decides what is canceled: "dialup" comes first, so both "dialup" flags go and
// "connect" stays behind. The session is forgotten as well, but the engine is asked only to close
// the connection.
TEST_F(Commands, StopWhileConnectingCancelsOnlyTheFirstKindOfWait) {
    start_with(site_chains("A"));
    engine_->connect("A");
    core::flag_add("dialup", "");
    core::flag_add("connect", "");
    core::flag_add("dialup", "");
    command(10221);
    EXPECT_TRUE(logged("08Canceled by user"));
    EXPECT_FALSE(logged("08Interrupted by user"));
    EXPECT_EQ(flags(), std::vector<std::string>{"connect="});
    EXPECT_TRUE(core::global_facts().ftp_session.empty());
    EXPECT_EQ(engine_->calls, std::vector<std::string>{"close_connection"});  // not destroyed
}

TEST_F(Commands, UpdateMarksTheRunWhileTheEngineRuns) {
    start_with(site_chains("A"));
    core::global_facts().ftp_session_confused = true;
    std::vector<std::string> inside;
    // Both start as the opposite of what is expected below, so the test fails if the hook never
    // runs.
    bool update_enabled = true, stop_enabled = false;
    engine_->on_update = [&] {
        inside = flags();
        update_enabled = enabled(10218);
        stop_enabled = enabled(10221);
    };
    command(10218);
    EXPECT_FALSE(core::global_facts().ftp_session_confused);
    EXPECT_EQ(inside, std::vector<std::string>{"start=update"});
    EXPECT_FALSE(update_enabled);
    EXPECT_TRUE(stop_enabled);
    EXPECT_TRUE(flags().empty());
    EXPECT_TRUE(enabled(10218));
}

// A run sets a "start" flag, and the combined command also changes the site's end-of-run setting
// for a while. Both have to be undone when the engine throws, or the menu would stay as it is
// during a run and the site would keep the wrong setting.
TEST_F(Commands, RunFlagsGoOnEveryWayOutEvenAnError) {
    start_with(site_chains("A"));
    for (int id : {10218, 10219, 10220}) {
        SCOPED_TRACE(id);
        // Both hooks throw, so whichever half a command begins with fails.
        engine_->on_update = engine_->on_synchronize = [] { throw plat::RunError(4711, "engine failed"); };
        command(id);
        EXPECT_TRUE(flags().empty());
        EXPECT_TRUE(enabled(10218));
        EXPECT_EQ(end_of_run("A"), site_id::end_disconnect);
    }
    auto lines = log_box_lines();
    // Three commands give three error lines: the combined one ends with the error of its first
    // half and doesn't go on to fail in the second.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "05Hard program error: 4711"), 3);
}

// The same hook serves Edit and New, as both open the site dialog; only Edit names a site in a
// flag.
TEST_F(Commands, EditMarksTheSiteWhileItsDialogIsOpenAndAfterAnError) {
    start_with(site_chains("A"));
    std::vector<std::string> inside;
    engine_->on_site_dialog = [&] { inside = flags(); };
    command(10211);
    EXPECT_EQ(inside, std::vector<std::string>{"edit=A"});
    EXPECT_TRUE(flags().empty());
    command(10208);  // New: no site to edit
    // The list still held "edit=A" from the first command, so finding it empty also shows that the
    // hook ran again for New.
    EXPECT_TRUE(inside.empty());
    engine_->on_site_dialog = [] { throw plat::RunError(4712, "dialog failed"); };
    command(10211);
    EXPECT_TRUE(flags().empty());
}

// The hooks write down the end-of-run setting as each half finds it. The first half sees 10011 in
// place of the site's own value, with the flags for both halves already set; the second sees 10011
// too, and the site's own value is back once the command is over.
TEST_F(Commands, SynchronizeAndUpdateKeepsTheConnectionOnlyBetweenTheHalves) {
    start_with(site_chains("A"));
    std::vector<std::string> seen;
    engine_->on_synchronize = [&] {
        seen.push_back("synchronize with " + std::to_string(end_of_run("A")));
        for (const auto& f : flags()) seen.push_back(f);
    };
    engine_->on_update = [&] { seen.push_back("update with " + std::to_string(end_of_run("A"))); };
    command(10220);
    EXPECT_EQ(seen, (std::vector<std::string>{"synchronize with 10011", "start=synchronize", "start=update",
                                              "update with 10011"}));
    EXPECT_TRUE(engine_->kept_connection);
    EXPECT_EQ(end_of_run("A"), site_id::end_disconnect);
    EXPECT_TRUE(flags().empty());
}

// Both "start" flags are set before the first half begins, so a stop there has to remove the
// second half's flag as well as the first's.
TEST_F(Commands, StopInTheSynchronizeHalfLeavesNoRunForTheUpdateHalf) {
    start_with(site_chains("A"));
    // Starts as true and is expected to be false, so the update hook must have been called and
    // have found no "start" flag.
    bool update_marked = true;
    engine_->on_synchronize = [&] { plat::send(main_, Event::menu(10221)); };
    engine_->on_update = [&] { update_marked = core::has_flag("start"); };
    command(10220);
    EXPECT_TRUE(logged("08Interrupted by user"));
    EXPECT_EQ(engine_->count("transfer_stop"), 1);
    EXPECT_FALSE(update_marked);
    EXPECT_EQ(end_of_run("A"), site_id::end_disconnect);
}

// Two cases have to end before the engine is touched: a selected site whose chain lacks the
// setting that would be changed and put back, and no selected site at all.
TEST_F(Commands, SynchronizeAndUpdateNeedsASiteAndItsSetting) {
    start_with(site_chains("A") + "chain \"B_config\"\ncfgi(\"x\",1)\n");
    plat::list_select(core::global_facts().site_list, 1);  // B: no end-of-run setting
    command(10220);
    plat::list_select(core::global_facts().site_list, -1);
    command(10220);
    EXPECT_TRUE(engine_->calls.empty());
}

// Each item is toggled there and back. The records are then compared by reference as well as by
// content, since a record removed and added again could have the same content but not the same
// place.
TEST_F(Commands, ToggleTwiceLeavesTheViewAsItWas) {
    start_with("");
    auto before = core::data().walk("_view_");
    for (int id : {10250, 10251, 10252, 10254, 10255, 10256}) {
        SCOPED_TRACE(id);
        bool checked = plat::menu_find(main_, id)->checked;
        command(id);
        EXPECT_EQ(plat::menu_find(main_, id)->checked, !checked);
        command(id);
        EXPECT_EQ(plat::menu_find(main_, id)->checked, checked);
    }
    auto after = core::data().walk("_view_");
    // The loop below indexes both lists by the length of one, so unequal lengths have to end the
    // test here.
    ASSERT_EQ(after.size(), before.size());
    for (std::size_t i = 0; i < after.size(); ++i) {
        EXPECT_EQ(after[i].ref, before[i].ref);  // replaced in place
        EXPECT_EQ(after[i].term, before[i].term);
    }
}

// Button 2 declines the question and button 1 agrees to it. The second part has an agreeing answer
// ready, but with no site selected there is nothing it could delete.
TEST_F(Commands, DeleteAnsweredNoOrWithoutASiteChangesNothing) {
    start_with(site_chains("A"));
    {
        // Each script lives in its own block, so that the first is gone before the next one is set
        // up.
        DialogScript script;
        script.then(testing_support::press(2));
        command(10212);
        EXPECT_EQ(script.seen.at(0).title, "Question");
        EXPECT_TRUE(script.seen.at(0).contains("Are you sure?"));
    }
    EXPECT_EQ(site_lines(), std::vector<std::string>{"A"});
    plat::list_select(core::global_facts().site_list, -1);
    {
        DialogScript script;
        script.then(testing_support::press(1));
        command(10212);
    }
    EXPECT_TRUE(core::data().chain_exists("A_config"));
}

// One site is deleted per round. B has no tree and file chains, so its round shows that a missing
// chain doesn't stop the others from being removed; C has to survive both rounds.
TEST_F(Commands, DeleteRemovesTheSiteFlushedEvenWithChainsMissing) {
    // A with all four chains; B without trees and without "_files".
    start_with(site_chains("A") + "chain \"A_files\"\nfl(\"U\",\"a.htm\",1,2,3,2001,1,1,10)\n" +
               site_chains("B", "", false) + site_chains("C"));
    for (const char* site : {"A", "B"}) {
        SCOPED_TRACE(site);
        // Looked up anew in each round, because deleting a site moves the ones after it up in the
        // list.
        plat::list_select(core::global_facts().site_list, app::site_list_index(site));
        DialogScript script;
        script.then(testing_support::press(1));
        command(10212);
        for (const char* suffix : {"_config", "_tree", "_tree2", "_files"})
            EXPECT_FALSE(core::data().chain_exists(std::string(site) + suffix)) << suffix;
        EXPECT_EQ(plat::list_selected(core::global_facts().site_list), -1);
        // The empty path is the root of the local tree. It carries the plain pane name again, so
        // the deleted site's tree is no longer shown.
        auto t = *core::global_facts().treeobject.first();
        EXPECT_EQ(t.local->get_item({})->name, "Local folder");
        // What is on disk: a copy, since the running program holds the file.
        std::filesystem::copy_file(folder_ + "/brisklane.dat", folder_ + "/disk.dat",
                                   std::filesystem::copy_options::overwrite_existing);
        auto disk = plat::Store::open(folder_ + "/disk.dat");
        EXPECT_FALSE(disk->chain_exists(std::string(site) + "_config"));
        EXPECT_FALSE(disk->chain_exists(std::string(site) + "_files"));
        disk->close();
    }
    EXPECT_EQ(site_lines(), std::vector<std::string>{"C"});
}

// The real pane is replaced by a window with the same id that only writes down the menu ids it
// gets. It declines every event, yet the command still counts as handled by the main window.
TEST_F(Commands, FileCommandsReachTheLocalPaneWithTheirIds) {
    start_with(site_chains("A"));
    plat::destroy(plat::child_by_id(main_, core::id_local_pane));
    std::vector<int> got;
    plat::create_child(main_, core::id_local_pane, plat::Rect{0, 0, 1, 1}, "Local folder", 0,
                       [&](plat::Win, const Event& e) {
                           if (e.kind == plat::Ev::menu) got.push_back(e.id);
                           return plat::Answer::declined();
                       });
    for (int id : {10224, 10228, 10244, 10299}) EXPECT_TRUE(command(id).handled);
    EXPECT_EQ(got, (std::vector<int>{10224, 10228, 10244, 10299}));
}

// The hook stands in for the real opener, so no browser is started. It is taken off again before
// the checks, as it would otherwise outlive this test and refer to its local variables.
TEST_F(Commands, HelpOpensTheContentsPage) {
    start_with("");
    fs::copy(std::string(BL_SOURCE_DIR) + "/resources/help", folder_ + "/help", fs::copy_options::recursive);
    std::vector<std::string> opened;
    plat::set_shell_hook([&](const std::string&, const std::vector<std::string>& args) {
        opened = args;
        return true;
    });
    command(10261);
    plat::set_shell_hook(nullptr);
    EXPECT_EQ(opened, std::vector<std::string>{fs::canonical(folder_ + "/help/index.html").string()});
}

// An opener that ends with the status the test writes into its pipe, so
// it ends only when the test lets it.
class HeldOpener {
public:
    // The script's shell blocks while opening the pipe for reading, until a writer opens the other
    // end. It then reads one line and exits with that number, so writing "3" makes the opener fail
    // with status 3.
    explicit HeldOpener(const std::string& dir) : go_(dir + "/go") {
        ::mkfifo(go_.c_str(), 0600);
        const std::string script = dir + "/opener";
        // The temporary stream is closed at the end of this statement, so the script is complete
        // on disk before it is made executable.
        std::ofstream(script) << "#!/bin/sh\nread status < '" << go_ << "'\nexit $status\n";
        fs::permissions(script, fs::perms::owner_all);
        plat::set_opener(script);
    }
    ~HeldOpener() { plat::set_opener(""); }
    // Hands the waiting opener its status, the loop running meanwhile.
    bool end_with(int status) {
        // At most 1000 rounds of about 10 ms each, so a missing opener fails the test after some
        // ten seconds instead of hanging it.
        for (int i = 0; i < 1000; ++i) {
            // Without O_NONBLOCK this would block until a reader came, and the loop could not run
            // meanwhile. With it, a pipe that has no reader yet gives ENXIO and is tried again.
            int fd = ::open(go_.c_str(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0) {
                const std::string line = std::to_string(status) + "\n";
                bool ok = ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
                ::close(fd);
                return ok;
            }
            if (errno != ENXIO) return false;
            plat::process_pending_wait(10);  // the opener has not opened its pipe yet
        }
        return false;
    }

    // Waits until no opener holds the pipe: a status written while the last
    // one still holds it would be lost with that opener.
    bool let_go() {
        // The reverse of end_with: an open that succeeds means a reader is still there, and ENXIO
        // means it has gone. Call it only after a status was handed over; before that, ENXIO could
        // just mean that the opener hasn't reached its pipe, and the open and close here could end
        // its read with no status.
        for (int i = 0; i < 1000; ++i) {
            int fd = ::open(go_.c_str(), O_WRONLY | O_NONBLOCK);
            if (fd < 0) return errno == ENXIO;
            ::close(fd);
            plat::process_pending_wait(10);
        }
        return false;
    }

private:
    std::string go_;
};

TEST_F(Commands, HelpThatNoProgramOpensIsToldWithThePagesPath) {
    start_with("");
    const std::string page = folder_ + "/help/index.html";
    // The number is the total of message boxes since the start, not of new ones. The return on a
    // mismatch keeps back() off an empty list.
    auto told = [&](std::size_t boxes) {
        EXPECT_EQ(boxes_.size(), boxes);
        if (boxes_.size() != boxes) return;
        EXPECT_NE(boxes_.back().text.find(page), std::string::npos) << boxes_.back().text;
        EXPECT_TRUE(logged("05No program could open the help page " + page));
    };
    // No page at all.
    command(10261);
    told(1);

    fs::copy(std::string(BL_SOURCE_DIR) + "/resources/help", folder_ + "/help", fs::copy_options::recursive);
    plat::set_opener(folder_ + "/no-such-opener");
    command(10261);
    told(2);

    // An opener that takes its time: nothing is told while it runs, its
    // success tells nothing and its failure is told when it ends.
    HeldOpener opener(folder_);
    command(10261);
    // About 100 ms of running loop, so that a message sent too early has time to appear.
    for (int i = 0; i < 20; ++i) plat::process_pending_wait(5);
    EXPECT_EQ(boxes_.size(), 2u) << "an opener still running has not failed";
    ASSERT_TRUE(opener.end_with(0));
    // The next opener uses the same pipe, so the first has to be off it before another status is
    // written.
    ASSERT_TRUE(opener.let_go());
    command(10261);
    ASSERT_TRUE(opener.end_with(3));
    ASSERT_TRUE(ftp_test::pump_until([&] { return boxes_.size() > 2; }));
    // The loop runs on after the third box, so that a second message for the same failure would be
    // counted too.
    for (int i = 0; i < 20; ++i) plat::process_pending_wait(5);
    told(3);
}

TEST_F(Commands, DialogCommandsOpenTheirDialogs) {
    start_with(site_chains("A"));
    command(10213);
    command(10208);
    EXPECT_EQ(engine_->calls, (std::vector<std::string>{"options_dialog_open", "site_dialog_open"}));
}

TEST_F(Commands, ExitCloses) {
    start_with("");
    command(10214);
    EXPECT_FALSE(plat::alive(main_));
}

// The close is asked for from inside the update. The window and the data have to outlast the hook,
// because the command still uses them when the engine returns.
TEST_F(Commands, CloseDuringARunStopsItAndWaitsForItsEnd) {
    start_with(site_chains("A"));
    engine_->connect("A");
    bool alive_inside = false, data_open_inside = false;
    engine_->on_update = [&] {
        plat::request_close(main_);
        alive_inside = plat::alive(main_);
        data_open_inside = core::global_facts().data != nullptr;
    };
    command(10218);
    EXPECT_TRUE(alive_inside);
    EXPECT_TRUE(data_open_inside);
    // The close stopped the run first, then ran once the command had returned.
    EXPECT_EQ(engine_->calls, (std::vector<std::string>{"update_run", "transfer_stop", "close_connection",
                                                        "ftp_session_destroy"}));
    EXPECT_FALSE(plat::alive(main_));
    std::string log = log_text();
    EXPECT_LT(log.find("Interrupted by user"), log.find("A: disconnected"));
}

// Both requests come before the run can end. The second must neither stop the engine nor log the
// interruption again, and the window still closes once the command is over.
TEST_F(Commands, ClosingTwiceDuringARunStopsItOnce) {
    start_with(site_chains("A"));
    engine_->on_update = [&] {
        plat::request_close(main_);
        plat::request_close(main_);
    };
    command(10218);
    EXPECT_EQ(engine_->count("transfer_stop"), 1);
    std::string log = log_text();
    // The first and last places are the same when the text doesn't occur a second time.
    EXPECT_EQ(log.find("Interrupted by user"), log.rfind("Interrupted by user"));
    EXPECT_FALSE(plat::alive(main_));
}

// No run is marked here, so the close has to wait for the menu command itself and not for a
// "start" flag.
TEST_F(Commands, ACloseDuringAFileCommandOfTheLocalPaneWaitsForIt) {
    start_with(site_chains("A"));
    plat::destroy(plat::child_by_id(main_, core::id_local_pane));
    bool alive_inside = false;
    plat::create_child(main_, core::id_local_pane, plat::Rect{0, 0, 1, 1}, "Local folder", 0,
                       [&](plat::Win, const Event& e) {
                           if (e.kind != plat::Ev::menu) return plat::Answer::declined();
                           plat::request_close(main_);
                           alive_inside = plat::alive(main_) && core::global_facts().data != nullptr;
                           return plat::Answer::done();
                       });
    command(10228);
    EXPECT_TRUE(alive_inside);
    EXPECT_FALSE(plat::alive(main_));
}

// The script selects B while the question is open and then agrees. The question was asked about A,
// so A is what goes.
TEST_F(Commands, DeleteTakesTheSiteShownBeforeTheQuestion) {
    start_with(site_chains("A") + site_chains("B"));
    DialogScript script;
    script.then([](plat::Win d) {
        plat::list_select(core::global_facts().site_list, app::site_list_index("B"));
        plat::click(plat::child_by_id(d, 1));
    });
    command(10212);
    EXPECT_FALSE(core::data().chain_exists("A_config"));
    EXPECT_TRUE(core::data().chain_exists("B_config"));
}

// The flag is set by hand, with no command running behind it. A close that went by the flag alone
// would wait for an end that never comes, or skip saving the tree changed below.
TEST_F(Commands, AFlagLeftOverNeitherHoldsTheCloseNorKeepsTheTreesUnsaved) {
    start_with(site_chains("A"));
    core::flag_add("start", "update");
    auto trees = *core::global_facts().treeobject.first();
    tree::TreeDom root = *trees.local->get_item({});
    // A separate copy is changed, since replace_item is given both the old root and the new one.
    tree::TreeDom changed = root;
    changed.children.mut().push_back(tree::TreeDom::leaf('U', "new.htm"));
    ASSERT_TRUE(trees.local->replace_item({}, root, changed));
    close();
    EXPECT_FALSE(plat::alive(main_));
    // Opened only after the close, so what is read is what the program left on disk.
    auto disk = plat::Store::open(folder_ + "/brisklane.dat");
    auto stored = disk->walk("A_tree");
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(tree::TreeDom::from_term(stored[0].term), changed);
    disk->close();
}

// The hook presses the key again while the update runs and its item is disabled. The outer press
// shows that the same key does work otherwise.
TEST_F(Commands, AnAcceleratorDoesNothingWhileItsItemIsDisabled) {
    start_with(site_chains("A"));
    engine_->on_update = [&] { plat::key_press(main_, 'U', plat::mod_alt); };
    plat::key_press(main_, 'U', plat::mod_alt);
    EXPECT_EQ(engine_->count("update_run"), 1);  // Alt+U started one run, and no second inside it
}

// The item itself stays enabled, as the two checks show, so only the disabled menu above it can
// hold the keys back.
TEST_F(Commands, NoAcceleratorReachesIntoADisabledMenu) {
    start_with(site_chains("A"));
    ASSERT_TRUE(enabled(10218));
    plat::list_select(core::global_facts().site_list, -1);
    core::menu_states_refresh();  // "Start..." off, its items kept as they were
    ASSERT_TRUE(enabled(10218));
    plat::key_press(main_, 'U', plat::mod_alt);
    plat::key_press(main_, 'C', plat::mod_alt);
    EXPECT_TRUE(engine_->calls.empty());
}

}  // namespace
