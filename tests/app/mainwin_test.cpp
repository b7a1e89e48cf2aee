// The main window's start-up and shutdown, headless, in a temporary program folder.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/resource.h>
#include <sys/stat.h>

#include "core/datafile.h"
#include "core/globals.h"
#include "core/ids.h"
#include "core/keys.h"
#include "tests/support/fixture.h"
#include "tools/datafile.h"

namespace {

namespace fs = std::filesystem;
using testing_support::AppTest;
using testing_support::new_program_folder;
using testing_support::shipped_source;

class MainWindow : public AppTest {};

// The data file as text, so tests can search it for stored items. Used after close(), which writes
// the window's rectangle.
std::string dump(const std::string& folder) { return dump_data_file(folder + "/brisklane.dat"); }

// First in this program: no earlier start has lowered the hard limit yet.
TEST_F(MainWindow, TheProgramWritesNoCoreFileOfItsOwn) {
    rlimit before{};
    ASSERT_EQ(::getrlimit(RLIMIT_CORE, &before), 0);
    // A process may raise its soft limit up to the hard one without privileges. With the soft
    // limit at 0 beforehand, the check below would prove little.
    before.rlim_cur = before.rlim_max;  // the test build starts with 0 of its own
    ASSERT_EQ(::setrlimit(RLIMIT_CORE, &before), 0);
    start();
    rlimit after{};
    ASSERT_EQ(::getrlimit(RLIMIT_CORE, &after), 0);
    EXPECT_EQ(after.rlim_cur, 0u);
    // The hard limit matters too: once it is 0, an unprivileged process cannot raise the soft
    // limit again.
    EXPECT_EQ(after.rlim_max, 0u);
}

TEST_F(MainWindow, WithoutDataFileShowsErrorAndEndsLeavingNothing) {
    std::string folder = new_program_folder("", false);
    start(folder);
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0].text, "Error accessing data file!");
    EXPECT_EQ(boxes_[0].title, "Error");
    EXPECT_EQ(boxes_[0].icon, plat::Icon::stop);
    EXPECT_FALSE(plat::alive(main_));
    // The start has to fail before it creates the log or the temporary folder, or a refused start
    // would leave them behind.
    EXPECT_FALSE(fs::exists(folder + "/brisklane.log"));
    EXPECT_FALSE(fs::exists(folder + "/_temp"));
    plat::message_loop(main_);  // returns at once: the window is gone
}

TEST_F(MainWindow, AFileThatIsNotAStoreIsRefusedAndKeptAsItWas) {
    std::string folder = new_program_folder("", false);
    { std::ofstream(folder + "/brisklane.dat") << "not a store"; }
    start(folder);
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_FALSE(plat::alive(main_));
    // The refused file must keep its exact content: a start that made a fresh store in its place
    // would destroy whatever the user had there.
    EXPECT_EQ(testing_support::read_file(folder + "/brisklane.dat"), "not a store");
}

TEST_F(MainWindow, StartsWithTitleMenuAndChildrenInCreationOrder) {
    // A fixed clock makes the time stamp in the log line checked below predictable.
    plat::set_clock([] { return plat::LocalTime{2001, 3, 5, 14, 7, 9}; });
    start();
    ASSERT_TRUE(plat::alive(main_));
    EXPECT_TRUE(boxes_.empty());
    EXPECT_EQ(plat::text(main_), "Brisklane");

    std::vector<int> ids;
    // The order of the children is compared as well as their ids, so creating a control earlier or
    // later fails this test.
    for (plat::Win c : plat::children(main_)) ids.push_back(plat::id_of(c));
    std::vector<int> expected = {17000, 18000, 19502, 19503, 19000, 20000, 20500};
    for (int b = 20001; b <= 20012; ++b) expected.push_back(b);
    EXPECT_EQ(ids, expected);
    EXPECT_EQ(plat::class_of(plat::child_by_id(main_, 18000)), "MYLB");
    EXPECT_EQ(plat::class_of(plat::child_by_id(main_, 20001)), "MYBUTTON");
    EXPECT_EQ(plat::text(plat::child_by_id(main_, 20000)), "Local folder");
    EXPECT_EQ(plat::text(plat::child_by_id(main_, 20500)), "Remote folder");
    EXPECT_EQ(plat::rect_of(plat::child_by_id(main_, 20004)), (plat::Rect{81, 5, 106, 35}));

    std::vector<std::string> tops;
    for (const auto& m : plat::menu_get(main_)) tops.push_back(m.caption);
    EXPECT_EQ(tops, (std::vector<std::string>{"Site", "Start...", "File", "View", "Help"}));
    // An owner item gets its size and drawing from the main window's handler; the measuring test
    // at the end uses this same id.
    EXPECT_EQ(plat::menu_find(main_, 10208)->type, plat::MenuItem::Type::owner);
    EXPECT_EQ(plat::menu_find(main_, 10253)->caption, "Logbox detalization");

    // The View menu's check marks follow "_view_".
    EXPECT_TRUE(plat::menu_find(main_, 10250)->checked);
    EXPECT_TRUE(plat::menu_find(main_, 10255)->checked);
    EXPECT_FALSE(plat::menu_find(main_, 10256)->checked);

    EXPECT_EQ(core::global_facts().button_characteristics.size(), 12u);
    EXPECT_EQ(core::global_facts().treeobject.size(), 1u);
    ASSERT_TRUE(core::global_facts().treeobject.first());
    // The two panes must be different windows.
    EXPECT_NE(core::global_facts().treeobject.first()->local, core::global_facts().treeobject.first()->remote);
    EXPECT_NE(core::global_facts().main_timer, 0);
    EXPECT_TRUE(fs::is_directory(folder_ + "/_temp"));

    // The log file gets date, time and a CRLF, while the log box gets the same text behind a
    // two-digit prefix and no stamp.
    EXPECT_EQ(log_text(), "05.03.2001 14:07:09 Program started\r\n");
    EXPECT_EQ(log_box_lines(), std::vector<std::string>{"08Program started"});
}

TEST_F(MainWindow, FilesAreForTheOwnerOnly) {
    start();
    struct stat sl {}, st {};
    ASSERT_EQ(::stat((folder_ + "/brisklane.log").c_str(), &sl), 0);
    ASSERT_EQ(::stat((folder_ + "/_temp").c_str(), &st), 0);
    // The mask drops the file type bits that st_mode also holds. The folder needs the execute bit
    // on top of 0600, or its owner could not enter it.
    EXPECT_EQ(sl.st_mode & 0777, 0600u);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(MainWindow, CloseRemovesLinksInTempWithoutFollowingThem) {
    start();
    std::string outside = folder_ + "/outside";
    fs::create_directory(outside);
    { std::ofstream(outside + "/keep.htm") << "k"; }
    // A link to nothing: a check that follows links reports it as absent, so a clean-up relying on
    // one would skip it and then fail to remove the folder.
    fs::create_symlink(folder_ + "/nowhere", folder_ + "/_temp/dangling");
    // Following this link while deleting would empty the outside folder, which the last check
    // would notice.
    fs::create_directory_symlink(outside, folder_ + "/_temp/to_folder");
    fs::create_symlink(outside + "/keep.htm", folder_ + "/_temp/to_file");
    std::string folder = folder_;
    close();
    // symlink_status looks at the entry itself, so a leftover link would count as existing too.
    EXPECT_FALSE(fs::exists(fs::symlink_status(folder + "/_temp")));
    EXPECT_EQ(testing_support::read_file(outside + "/keep.htm"), "k");
}

TEST_F(MainWindow, CloseStoresRectangleAndNextStartRestoresIt) {
    start();
    // The shipped file starts the window maximised, and a maximised close stores no rectangle, so
    // the window is made normal first.
    plat::set_show_state(main_, plat::Show::normal);
    plat::move(main_, plat::Rect{100, 100, 700, 500});
    plat::process_pending();
    { std::ofstream(folder_ + "/_temp/a.tmp") << "x"; }
    { std::ofstream(folder_ + "/_temp/b.tmp") << "y"; }
    std::string folder = folder_;
    close();
    EXPECT_FALSE(plat::alive(main_));
    EXPECT_FALSE(fs::exists(folder + "/_temp"));
    std::string d = dump(folder);
    EXPECT_NE(d.find("cfg(\"rct\",\"rct(100,100,700,500)\")"), std::string::npos) << d;
    // First and last match coincide when there is a single one; the check above rules out that
    // both are npos.
    EXPECT_EQ(d.find("\"rct\""), d.rfind("\"rct\""));  // exactly one
    std::string log = testing_support::read_file(folder + "/brisklane.log");
    // Without this, size() - 4 would wrap around on a shorter log and substr() would throw.
    ASSERT_GE(log.size(), 4u);
    // The last line's own CRLF followed by an empty line, which sets this run apart from the next
    // in the same log.
    EXPECT_EQ(log.substr(log.size() - 4), "\r\n\r\n");

    // The second start runs in the same process, so the first one's global facts are cleared to
    // make it read the stored rectangle from the file.
    core::globals_reset();
    start(folder);
    ASSERT_TRUE(plat::alive(main_));
    EXPECT_EQ(plat::show_state(main_), plat::Show::normal);
    EXPECT_EQ(plat::outer_rect(main_), (plat::Rect{100, 100, 700, 500}));
}

TEST_F(MainWindow, MaximisedCloseStoresNoRectangleAndStartsMaximised) {
    start();
    EXPECT_EQ(plat::show_state(main_), plat::Show::maximized);  // no "rct" in the shipped file
    std::string folder = folder_;
    close();
    // With nothing stored, the next start finds no rectangle and comes up maximised again.
    EXPECT_EQ(dump(folder).find("\"rct\""), std::string::npos);
}

TEST_F(MainWindow, MinimisedCloseStoresTheNormalRectangle) {
    start();
    plat::set_show_state(main_, plat::Show::normal);
    // Moved before minimising, because this normal position is what the close has to store, not
    // the place of the minimised window.
    plat::move(main_, plat::Rect{120, 80, 620, 480});
    plat::process_pending();
    plat::set_show_state(main_, plat::Show::minimized);
    plat::process_pending();
    std::string folder = folder_;
    close();
    EXPECT_NE(dump(folder).find("rct(120,80,620,480)"), std::string::npos);
}

TEST_F(MainWindow, StoredRectangleOffEveryScreenIsIgnored) {
    std::string src = shipped_source();
    std::string head = "chain \"_other_\"\n";
    // Inserted straight after the chain's heading, so the item belongs to that chain. The
    // rectangle is well formed, 600 by 400, and is refused for its position alone.
    src.insert(src.find(head) + head.size(), "cfg(\"rct\",\"rct(90000,90000,90600,90400)\")\n");
    start(new_program_folder(src));
    EXPECT_EQ(plat::show_state(main_), plat::Show::maximized);
}

TEST_F(MainWindow, WithoutSelectOptionStartStopsAfterProgramStarted) {
    std::string src;
    // Copies the source line by line without those naming the option; getline drops the line end,
    // so it is put back.
    std::istringstream in(shipped_source());
    for (std::string line; std::getline(in, line);)
        if (line.find(core::key::behavior_select) == std::string::npos) src += line + "\n";
    start(new_program_folder(src));
    ASSERT_TRUE(plat::alive(main_));
    // The start logs its first line and stops before the timer is set, yet the window stays open.
    EXPECT_EQ(core::global_facts().main_timer, 0);
    EXPECT_EQ(log_box_lines(), std::vector<std::string>{"08Program started"});
}

TEST_F(MainWindow, ErrorInAHandlerIsLoggedAndTheProgramGoesOn) {
    start();
    plat::Win w = plat::create_child(main_, 4242, plat::Rect{0, 0, 5, 5}, "", 0, [](plat::Win, const plat::Event& e) {
        // Throws for the user event alone, so other events reaching this child are declined
        // normally.
        if (e.kind == plat::Ev::user) throw plat::RunError(1234, "boom");
        return plat::Answer::declined();
    });
    // The error takes two routes, a direct send and a posted event run by the loop. Both must
    // catch and log it, hence the count of 2. The failed send counts as not handled.
    EXPECT_FALSE(plat::send(w, plat::Event::user(1, 0)).handled);
    plat::post(w, plat::Event::user(1, 0));
    plat::process_pending();
    auto lines = log_box_lines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "05Hard program error: 1234"), 2);
    EXPECT_TRUE(plat::alive(main_));
}

}  // namespace

namespace {

TEST_F(MainWindow, MeasuresItsIconMenuItemsAndDeclinesOthers) {
    start();
    plat::Event m = plat::Event::of(plat::Ev::ownermeasureitem);
    m.wparam = plat::odt_menu;
    m.id = 10208;
    plat::Answer a = plat::send(main_, m);
    ASSERT_TRUE(a.handled);
    const int width = plat::text_extent(plat::font_of(main_), "&New").w + 27;  // icon column, caption, its emboss
    // One answer value carries both width and height, so the expected one is built with the same
    // packing function.
    EXPECT_EQ(a.value, plat::measure_answer(width, plat::metric(plat::Metric::menu_y)));
    m.id = 10214;  // "Exit" is a plain item
    EXPECT_FALSE(plat::send(main_, m).handled);
    // Drawing is declined for the plain item as well, which leaves it to the platform.
    plat::Event d = plat::Event::of(plat::Ev::ownerdraw);
    d.wparam = plat::odt_menu;
    d.id = 10214;
    d.rect = plat::Rect{0, 0, 100, 19};
    EXPECT_FALSE(plat::send(main_, d).handled);
}

}  // namespace
