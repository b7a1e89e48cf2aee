// The queue's pieces that need no server: where a download may write, the
// ASCII copy, the safe-upload name, the stop item, and the session callback's
// progress, speed and lost connection.
#include <filesystem>
#include <memory>

#include "core/globals.h"
#include "core/ids.h"
#include "core/keys.h"
#include "core/statusline.h"
#include "core/temp_folder.h"
#include "platform/dir_handle.h"
#include "platform/files.h"
#include "platform/testing.h"
#include "platform/window.h"
#include "settings/site_fields.h"
#include "tests/support/fixture.h"
#include "tests/support/ftp_servers.h"
#include "transfer/queue_internal.h"
#include "transfer/runs_internal.h"
#include "transfer/transfer.h"

namespace site_id = settings::site_id;

namespace {

namespace fs = std::filesystem;
using namespace transfer;

// The folders, file and links are made on disk because the answer depends on what already exists
// there as well as on the path's text: the same "/x/a.htm" shape passes through a real folder and
// fails through a link.
TEST(LocalPathInside, OnlyPlainNamesBelowTheFolderThroughRealFolders) {
    ftp_test::TempDir d("inside");
    const std::string root = d / "site";
    fs::create_directories(root + "/sub");
    fs::create_directories(d / "elsewhere");
    // The link leads out of the root, so "link/a.htm" reads as a path below it while the bytes
    // would land in "elsewhere". Checking the text alone would let it pass.
    fs::create_directory_symlink(d / "elsewhere", root + "/link");
    ftp_test::write_file(root + "/file", "x");
    fs::create_symlink(d / "elsewhere", root + "/filelink");
    struct Case {
        std::string path;
        bool inside;
    };
    // An existing plain file may be written over, so "file" passes, while "sub" is a folder and
    // "file/a" would need a file to act as one. Folders still to be made, as in "new/deeper", are
    // no obstacle. The "x/a.htm" case gives "sitex/a.htm": it begins with the root's text but is a
    // neighbour, so a bare prefix comparison is not enough.
    const Case cases[] = {
        {root + "/a.htm", true},          {root + "/sub/a.htm", true},      {root + "/new/deeper/a.htm", true},
        {root + "/file", true},           {root + "/../x", false},          {root + "/sub/../../x", false},
        {root + "/./a", false},           {root + "//a", false},            {root + "/link/a.htm", false},
        {root + "/filelink", false},      {root + "/sub", false},           {root + "/file/a", false},
        {root + "x/a.htm", false},        {root, false},                    {root + "/", false},
        {root + "/a\nb", false},          {d / "elsewhere" + "/a", false},
    };
    for (const auto& c : cases) EXPECT_EQ(local_path_inside(root, c.path), c.inside) << c.path;
}

// The configuration left empty renames, so a missing option counts as on and the stored 0 turns it
// off. The dot is looked for in the last name alone: cutting "/www/docs.old/readme" at its last
// dot would give "/www/docs.saf".
TEST(SafeName, TheExtensionOfTheLastNameGivesWayAndTheOptionTurnsItOff) {
    RunConfig on, off;
    off.add_int(core::key::manage_safe, 0);
    EXPECT_EQ(safe_name(on, "/www/index.html"), "/www/index.saf");
    EXPECT_EQ(safe_name(on, "/www/docs.old/readme"), "/www/docs.old/readme.saf");
    EXPECT_EQ(safe_name(on, "README"), "README.saf");
    EXPECT_EQ(safe_name(off, "/www/index.html"), "/www/index.html");
}

class QueueWindow : public testing_support::AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        start();
        plat::set_tick_source([this] { return ticks_; });
    }
    void TearDown() override {
        // The tick source reads a member of this fixture through the captured pointer, so it is
        // taken away before the fixture goes; a later read of the clock would otherwise reach a
        // dead object.
        plat::set_tick_source(nullptr);
        AppTest::TearDown();
    }
    // Reads the text of the status line's own child window, so the tests check what is displayed
    // and not a number kept elsewhere.
    std::string speed() const {
        return plat::text(plat::child_by_id(core::global_facts().status_line, core::id_speed));
    }
    std::uint64_t ticks_ = 1000;
};

TEST_F(QueueWindow, TheAsciiCopyDropsCarriageReturnsAndLivesOnlyInTemp) {
    const std::string local = folder_ + "/t.txt";
    // The length is given because the text holds a zero byte, at which a plain literal would end.
    // Of the 8 bytes the two carriage returns go, which leaves the 6 expected below.
    ftp_test::write_file(local, std::string("a\r\nb\r\n\0c", 8));
    // Read as an upload reads it, below its folder held open.
    const ftp::ftplay_local_base base{
        std::make_shared<const plat::DirHandle>(plat::DirHandle::open_or_raise(folder_)), {"t.txt"}};
    // A binary transfer needs no conversion, so the local path itself comes back and no copy is
    // made.
    EXPECT_EQ(ascii_copy_prepare("BINARY", local, base), local);
    auto copy = ascii_copy_prepare("ASCII", local, base);
    ASSERT_TRUE(copy);
    EXPECT_EQ(fs::path(*copy).parent_path(), fs::path(core::temp_folder()));
    EXPECT_EQ(ftp_test::read_file(*copy), std::string("a\nb\n\0c", 6));
    auto second = ascii_copy_prepare("ASCII", local, base);
    ASSERT_TRUE(second);
    EXPECT_NE(*second, *copy) << "each copy has a name of its own";
    ascii_copy_delete(*copy, local);
    ascii_copy_delete(*second, local);
    // With no copy made, the "copy" and the local file are one path, as after the BINARY call
    // above. Deleting it must then leave the user's file alone, which the last checks confirm.
    ascii_copy_delete(local, local);
    EXPECT_TRUE(fs::is_empty(core::temp_folder()));
    EXPECT_TRUE(fs::exists(local));
    EXPECT_FALSE(ascii_copy_prepare("ASCII", folder_ + "/missing"));
}

TEST_F(QueueWindow, AnUpdateWithoutItsStartFlagDoesNothingAtAll) {
    // The hook turns a dialog into a test failure, and the count of log lines taken before the
    // call shows that nothing was written either.
    plat::set_dialog_hook([](plat::Win) { ADD_FAILURE() << "no dialog may open"; });
    const std::size_t lines = log_box_lines().size();
    update_run();
    EXPECT_EQ(log_box_lines().size(), lines);
    EXPECT_TRUE(run_config().items().empty());
}

TEST_F(QueueWindow, AStopPutInFrontEmptiesTheQueue) {
    to_do_add(todo::delete_remote{"/a"});
    to_do_add(todo::chmod{"/a", "644"});
    transfer_stop();
    // Stopping adds an item ahead of the two waiting and removes nothing by itself. The queue is
    // emptied when it is next run and meets the stop first.
    ASSERT_EQ(run_facts().to_do.size(), 3u);
    EXPECT_EQ(run_facts().to_do.front(), to_do_item(todo::stop{}));
    to_do_run();
    EXPECT_TRUE(run_facts().to_do.empty());
}

TEST_F(QueueWindow, ProgressAdvancesBothRowsAndShowsTheSpeed) {
    auto s = std::make_shared<FtpSession>();
    auto& g = core::global_facts();
    // The file has 10000 bytes to come, none done, and began at tick 1000, the value the clock
    // also starts with. Speeds are bytes done over the time since that tick.
    g.file_progress.set(core::FileProgress{10000, 0, 1000});
    g.whole_progress.set(core::WholeProgress{0, 30000});
    ticks_ = 1000;
    // These 4096 bytes arrive with zero time elapsed, where a division would have no answer. They
    // are still counted: at 3000 the total is 8192 over 2 seconds, hence 4096 b/s.
    ftp_session_callback(ftp::ans::progress{0, "x", 4096}, *s);
    EXPECT_EQ(speed(), "0 b/s") << "no time has passed: the speed is left as it was";
    ticks_ = 3000;
    ftp_session_callback(ftp::ans::progress{0, "x", 4096}, *s);
    EXPECT_EQ(speed(), "4096 b/s");
    ticks_ = 5000;
    // 8192 + 1808 = 10000 bytes over 4 seconds give 2500 b/s, an average since the file began and
    // not the rate of the latest block.
    ftp_session_callback(ftp::ans::progress{0, "x", 1808}, *s);
    EXPECT_EQ(speed(), "2500 b/s");
    EXPECT_EQ(g.file_progress.first()->done, 10000u);
    EXPECT_EQ(g.whole_progress.first()->done, 10000u);
    // A listing's bytes are not the run's.
    ftp_session_callback(ftp::ans::progress{1, s->listing().listing_file(), 500}, *s);
    EXPECT_EQ(g.whole_progress.first()->done, 10000u);
    // Beyond 32 bits.
    g.file_progress.set(core::FileProgress{6000000000ull, 0, 1000});
    ftp_session_callback(ftp::ans::progress{0, "x", 2000000000}, *s);
    EXPECT_EQ(g.file_progress.first()->done, 2000000000u);
}

// The status line shows that nothing moves: the watch's tick reads the
// clock, and a second without bytes shows 0 b/s until bytes move again.
TEST_F(QueueWindow, TheSpeedFallsToZeroOnceASecondPassesWithoutBytes) {
    auto s = std::make_shared<FtpSession>();
    auto& g = core::global_facts();
    g.file_progress.set(core::FileProgress{100000, 0, 1000});
    // Moves the clock and delivers the timer event by hand, so no real time has to pass. The timer
    // must still be running when this is called.
    auto tick = [&](std::uint64_t at) {
        ticks_ = at;
        ASSERT_NE(core::speed_watch_timer(), 0) << "the watch runs while bytes move";
        plat::send(g.status_line, plat::Event::timer(core::speed_watch_timer()));
    };
    ticks_ = 3000;
    ftp_session_callback(ftp::ans::progress{0, "x", 4096}, *s);
    EXPECT_EQ(speed(), "2048 b/s");
    // The last bytes came at 3000. At 3999 only 999 ms have passed and the speed stands; at 4000
    // the full second is reached, the display drops to zero and the watch ends itself.
    tick(3999);
    EXPECT_EQ(speed(), "2048 b/s");
    tick(4000);
    EXPECT_EQ(speed(), "0 b/s");
    EXPECT_EQ(core::speed_watch_timer(), 0);
    // New bytes start the watch again. The average still counts from tick 1000, the pause
    // included: 8192 bytes over 4 seconds are 2048 b/s.
    ticks_ = 5000;
    ftp_session_callback(ftp::ans::progress{0, "x", 4096}, *s);
    EXPECT_EQ(speed(), "2048 b/s");
    tick(5500);
    EXPECT_EQ(speed(), "2048 b/s");
    // Clearing takes effect at once, though just 500 ms have passed since the last bytes, and ends
    // the watch too.
    core::speed_clear();
    EXPECT_EQ(speed(), "0 b/s");
    EXPECT_EQ(core::speed_watch_timer(), 0);
}

// While bytes keep moving, the watch wakes once for each second that could
// have passed without them, not four times a second.
TEST_F(QueueWindow, TheSpeedWatchIsDueOnlyWhenASecondWithoutBytesCouldHavePassed) {
    auto s = std::make_shared<FtpSession>();
    auto& g = core::global_facts();
    g.file_progress.set(core::FileProgress{100000, 0, 1000});
    ticks_ = 3000;
    ftp_session_callback(ftp::ans::progress{0, "x", 4096}, *s);
    EXPECT_EQ(plat::timer_period(g.status_line, core::speed_watch_timer()), 1000);
    ticks_ = 3700;
    ftp_session_callback(ftp::ans::progress{0, "x", 4096}, *s);
    // The timer set at 3000 comes due, but bytes moved at 3700, so 300 ms of silence have passed.
    // The watch keeps the speed and sets its period to the remaining 700 ms.
    ticks_ = 4000;
    plat::send(g.status_line, plat::Event::timer(core::speed_watch_timer()));
    EXPECT_NE(speed(), "0 b/s");
    EXPECT_EQ(plat::timer_period(g.status_line, core::speed_watch_timer()), 700) << "due a second after 3700";
    ticks_ = 4700;
    plat::send(g.status_line, plat::Event::timer(core::speed_watch_timer()));
    EXPECT_EQ(speed(), "0 b/s");
    EXPECT_EQ(core::speed_watch_timer(), 0);
}

TEST_F(QueueWindow, ALostConnectionEndsTheSessionAndTheRunButNothingElse) {
    auto s = std::make_shared<FtpSession>();
    auto& g = core::global_facts();
    // Outside a run: no stop is queued.
    ftp_session_callback(ftp::ans::close{}, *s);
    g.ftp_session.set(core::FtpSessionFact{s.get(), "S"});
    ftp_session_callback(ftp::ans::close{}, *s);
    EXPECT_TRUE(g.ftp_session.empty());
    EXPECT_TRUE(run_facts().to_do.empty());

    g.ftp_session.set(core::FtpSessionFact{s.get(), "S"});
    // The option starts as "ask" so that the change to "disconnect" below can be seen to come from
    // the lost connection.
    run_config().add_int(core::key::connection_update_disconnect, site_id::end_ask);
    // The "start" flag is what makes this close fall within a run; the same call without it queued
    // nothing. The "edit" flag is there to show that other flags survive.
    core::flag_add("start", "update");
    core::flag_add("edit", "S");
    to_do_add(todo::delete_remote{"/a"});
    ftp_session_callback(ftp::ans::close{}, *s);
    EXPECT_TRUE(g.ftp_session.empty());
    EXPECT_TRUE(run_config().option_is(core::key::connection_update_disconnect, site_id::end_disconnect));
    // The stop goes ahead of the delete already waiting, so the next run of the queue meets it
    // before trying work that needs the connection.
    EXPECT_EQ(run_facts().to_do.front(), to_do_item(todo::stop{}));
    EXPECT_FALSE(core::has_flag("start"));
    EXPECT_TRUE(core::has_flag("edit"));
    EXPECT_TRUE(s->closed());
    // Empties the run's configuration again, so that the option set above is not left behind.
    run_config_clear();
}

}  // namespace
