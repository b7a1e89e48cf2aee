// How runs end, end to end on loopback: the end-of-run setting and its
// question, "Synchronize and update", Stop during a transfer or a walk, a
// server that goes away mid-run, an upload the server refuses or that a
// time-out cuts, a download that cannot be written, and a server that sends
// junk and then nothing at each step.
#include <sys/resource.h>

#include <chrono>
#include <csignal>
#include <sstream>

#include "core/keys.h"
#include "core/temp_folder.h"
#include "settings/site_fields.h"
#include "tests/support/runs_fixture.h"
#include "transfer/queue_internal.h"

namespace site_id = settings::site_id;

namespace runs_test {
namespace {

// The run's first file is on its way: the only file whose bytes the run
// counts (the program waits for its upload whenever this is asked).
bool inside_first_file() {
    auto& g = core::global_facts();
    auto w = g.whole_progress.first();
    auto f = g.file_progress.first();
    return w && f && f->done == w->done;
}

class Endings : public RunsTest, public ::testing::WithParamInterface<const char*> {
protected:
    void SetUp() override {
        RunsTest::SetUp();
        if (!start_server(GetParam())) GTEST_SKIP() << GetParam() << " cannot run here";
    }
};

TEST_P(Endings, TheEndOfARunFollowsTheSiteSettingAndStoresAnAnswerNotToAskAgain) {
    struct Case {
        int setting;
        int button;  // 0: no question expected
        bool tick;
        int stored;
        bool connected;
    };
    const Case cases[] = {
        {site_id::end_disconnect, 0, false, site_id::end_disconnect, false},
        {site_id::end_keep, 0, false, site_id::end_keep, true},
        {site_id::end_ask, 1, true, site_id::end_disconnect, false},
        {site_id::end_ask, 2, true, site_id::end_keep, true},
        {site_id::end_ask, 2, false, site_id::end_ask, true},
        {site_id::end_ask, 1, false, site_id::end_ask, false},
    };
    start_site(SiteOptions{});
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.setting) + " button " + std::to_string(c.button) + (c.tick ? " ticked" : ""));
        ASSERT_TRUE(core::cfgi_replace("S_config", core::key::connection_update_disconnect, c.setting));
        std::vector<DialogScript::Step> steps;
        if (c.button) steps.push_back(answer(c.button, c.tick));
        auto seen = run(core::cmd_update, std::move(steps));
        ASSERT_EQ(seen.size(), c.button ? 1u : 0u);
        if (c.button) {
            EXPECT_TRUE(seen[0].contains("Updating finished. Break current connection?"));
        }
        EXPECT_EQ(end_setting(), c.stored);
        EXPECT_EQ(bool(current()), c.connected);
        EXPECT_TRUE(logged_since_mark("08Updating finished"));
    }
}

TEST_P(Endings, SynchronizeAndUpdateAsksOnlyAfterTheUpdateHalfAndLeavesTheSettingAlone) {
    put(remote("r.htm"), "r");
    put(local("l.htm"), "l");
    server_owns();
    SiteOptions o;
    o.ints[core::key::connection_update_disconnect] = site_id::end_ask;
    start_site(o);
    auto seen = run(core::cmd_synchronize_update, {answer(2)});
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_TRUE(seen[0].contains("Updating finished. Break current connection?"));
    EXPECT_TRUE(logged_since_mark("08Synchronizing finished"));
    EXPECT_EQ(ftp_test::read_file(local("r.htm")), "r");
    EXPECT_EQ(ftp_test::read_file(remote("l.htm")), "l");
    EXPECT_EQ(end_setting(), site_id::end_ask);
    EXPECT_TRUE(current());
}

TEST_P(Endings, StopDuringATransferFinishesThatFileAndDropsTheRest) {
    for (const char* n : {"a.bin", "b.bin", "c.bin"}) put(local(n), ftp_test::pattern(4000000));
    server_owns();
    start_site(SiteOptions{});
    bool stopped = false;
    session_test::Driver stop_in_first_file([&] {
        if (stopped || !inside_first_file()) return;
        stopped = true;
        command(core::cmd_stop);
    });
    run(core::cmd_update);
    ASSERT_TRUE(stopped);
    EXPECT_TRUE(logged_since_mark("08Interrupted by user"));
    EXPECT_TRUE(logged_since_mark("08Updating finished"));
    ASSERT_EQ(sent().size(), 1u);
    EXPECT_EQ(ftp_test::read_file(remote(sent()[0])), ftp_test::pattern(4000000));
    EXPECT_EQ(records().size(), 1u);
    EXPECT_FALSE(core::has_flag("start"));
}

INSTANTIATE_TEST_SUITE_P(Servers, Endings, ::testing::ValuesIn(ftp_test::all_servers),
                         [](const auto& info) { return ftp_test::test_name(info.param); });

// pyftpdlib alone: it is one process, so stopping it ends its sessions, and
// it has an account that may only read.
class PyRuns : public RunsTest {
protected:
    void SetUp() override {
        RunsTest::SetUp();
        ASSERT_TRUE(start_server("pyftpdlib"));
    }
};

TEST_F(PyRuns, AServerGoneMidRunEndsTheRunWithNoSessionAndNoRecord) {
    for (const char* n : {"a.bin", "b.bin"}) put(local(n), ftp_test::pattern(8000000));
    SiteOptions o;
    o.ints[core::key::connection_update_disconnect] = site_id::end_ask;  // no question may come
    start_site(o);
    bool killed = false;
    session_test::Driver kill_in_first_file([&] {
        if (killed || !inside_first_file()) return;
        killed = true;
        server_.stop_pyftpd();
    });
    run(core::cmd_update);
    ASSERT_TRUE(killed);
    EXPECT_TRUE(logged_since_mark("08Updating finished"));
    EXPECT_TRUE(core::global_facts().ftp_session.empty());
    EXPECT_LE(sent().size(), 1u);
    // At most the file whose end the server confirmed just before it went.
    for (const auto& [rel, r] : records()) EXPECT_EQ(ftp_test::read_file(remote(rel)), ftp_test::read_file(local(rel)));
    EXPECT_FALSE(core::has_flag("start"));
}

// Stop, and the close a SIGTERM asks for, end a walk after the listing it
// waits on: the folders left are not listed, and the close comes then.
TEST_F(PyRuns, StopAndCloseEndTheWalkAfterTheListingInFlight) {
    for (int i = 0; i < 100; ++i) {
        fs::create_directories(remote("d" + std::to_string(i)));
        put(local("d" + std::to_string(i) + "/f.htm"), "f");
    }
    SiteOptions o;
    o.ints[core::key::manage_delete_remote] = 1;  // the update lists each folder
    start_site(o);
    // The LIST lines sent, read from the log file: it outlives the window.
    auto listings = [&] {
        int n = 0;
        std::istringstream in(log_text());
        for (std::string l; std::getline(in, l);) {
            std::size_t text = l.find(' ', l.find(' ') + 1);  // after the date and the time
            n += text != std::string::npos && l.compare(text + 1, 4, "LIST") == 0;
        }
        return n;
    };
    struct Case {
        const char* name;
        int run;
        bool close;
    };
    for (const Case& k : {Case{"synchronize_stop", core::cmd_synchronize, false},
                          Case{"update_stop", core::cmd_update, false},
                          Case{"synchronize_close", core::cmd_synchronize, true}}) {
        SCOPED_TRACE(k.name);
        const int before = listings();
        int at_stop = 0;
        session_test::Driver stop_after_ten([&] {
            if (at_stop > 0 || listings() - before < 10) return;
            at_stop = listings() - before;
            if (k.close) plat::request_close(main_);
            else command(core::cmd_stop);
        });
        run(k.run);
        ASSERT_GT(at_stop, 0);
        ASSERT_LT(at_stop, 50);
        EXPECT_LE(listings() - before, at_stop + 1);
        EXPECT_NE(log_text().find("Interrupted by user"), std::string::npos);
        EXPECT_EQ(plat::alive(main_), !k.close);
    }
}

// The user clicks Update, answers the end question with the keyboard and
// clicks again without moving the mouse: the second click runs it again.
TEST_F(PyRuns, UpdateClickedAgainAfterTheEndQuestionWithoutAMoveRunsAgain) {
    SiteOptions o;
    o.ints[core::key::connection_update_disconnect] = site_id::end_ask;
    start_site(o);
    run(core::cmd_connect);
    plat::Win update = plat::child_by_id(main_, 20006);
    auto keep_alive_by_keys = [](plat::Win d) {
        plat::key_press(plat::focus_in(d), plat::key_tab);
        plat::key_press(plat::focus_in(d), ' ');
    };
    DialogScript script;
    script.then(keep_alive_by_keys).then(keep_alive_by_keys);
    plat::mouse_user(update, plat::Ev::mousemove, 12, 15, 0);
    for (std::size_t click = 1; click <= 2; ++click) {
        plat::mouse_user(update, plat::Ev::mousedown, 12, 15, plat::btn_left);
        plat::mouse_user(update, plat::Ev::mouseup, 12, 15, plat::btn_left);
        ASSERT_TRUE(ftp_test::pump_until([&] { return script.seen.size() == click && !core::has_flag("start"); }))
            << "click " << click;
        plat::process_pending();
    }
    EXPECT_TRUE(script.seen[1].contains("Updating finished. Break current connection?"));
    EXPECT_TRUE(current()) << "kept alive";
}

// The server freezes in the middle of a file: a Stop two seconds after the
// last byte ends the run at once instead of after the reply time-out, and
// the speed no longer shows bytes that do not move.
TEST_F(PyRuns, StopOnAFileThatStandsStillEndsTheRunAtOnce) {
    put(local("big.bin"), ftp_test::pattern(24000000));
    SiteOptions o;
    o.ints[core::key::connection_update_disconnect] = site_id::end_keep;
    start_site(o, {{core::key::ftp_timeout, "60"}});
    std::uint64_t skipped_ms = 0;
    const auto start = std::chrono::steady_clock::now();
    plat::set_tick_source([&] {
        auto real = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
        return 1000 + static_cast<std::uint64_t>(real.count()) + skipped_ms;
    });
    bool frozen = false, stopped = false;
    std::uint64_t last_done = 0;
    int still_turns = 0;
    session_test::Driver freeze_then_stop([&] {
        auto f = core::global_facts().file_progress.first();
        if (stopped || !f || f->done == 0) return;
        if (!frozen) {
            frozen = true;
            server_.signal_pyftpd(SIGSTOP);
            return;
        }
        // The socket's buffers fill up; then nothing moves.
        if (f->done != last_done) {
            last_done = f->done;
            still_turns = 0;
            return;
        }
        if (++still_turns < 50) return;
        stopped = true;
        skipped_ms += 2000;
        command(core::cmd_stop);
    });
    run(core::cmd_update);
    server_.signal_pyftpd(SIGCONT);
    plat::set_tick_source(nullptr);
    ASSERT_TRUE(stopped);
    EXPECT_EQ(count_prefix("05Error: Network timeout", mark_), 0) << "the time-out was not waited for";
    EXPECT_TRUE(logged_since_mark("08Interrupted by user"));
    EXPECT_TRUE(logged_since_mark("08Updating finished"));
    EXPECT_TRUE(core::global_facts().ftp_session.empty()) << "the connection that stood still is given up";
    EXPECT_TRUE(records().empty());
    EXPECT_EQ(plat::text(plat::child_by_id(core::global_facts().status_line, core::id_speed)), "0 b/s");
    EXPECT_FALSE(core::has_flag("start"));
}

TEST_F(PyRuns, AnUploadTheServerRefusesIsNotRecordedAndIsRetriedByTheNextRun) {
    put(local("x.htm"), "new");
    put(remote("x.htm"), "old");
    SiteOptions o;
    o.ints[core::key::manage_safe] = 1;
    start_site(o, {{core::key::ftp_username, "reader"}});
    run(core::cmd_update);
    EXPECT_EQ(sent(), std::vector<std::string>{"x.htm"});
    EXPECT_TRUE(lines_at({"06DELE", "06RNFR"}, mark_).empty()) << "the old file is never touched";
    EXPECT_EQ(ftp_test::read_file(remote("x.htm")), "old");
    EXPECT_TRUE(records().empty());
    EXPECT_EQ(local_leaf("x.htm"), std::nullopt);
    run(core::cmd_update);
    EXPECT_EQ(sent(), std::vector<std::string>{"x.htm"});
}

// The server freezes inside the STOR of a file sent with safe upload off:
// after the time-out part of it lies on the server under its own name, newer
// than the local file. Synchronize leaves the local file whole and says why;
// Update sends it again without the older-file question.
TEST_F(PyRuns, AnUploadCutByATimeOutNeverComesBackDownAndGoesAgain) {
    const std::string big = ftp_test::pattern(32u << 20, 7);
    put(local("big.zip"), big);
    set_mtime(local("big.zip"), std::time(nullptr) - 7200);
    SiteOptions o;
    o.ints[core::key::manage_replace_local] = 1;
    o.ints[core::key::manage_confirm_replace] = 0;
    o.ints[core::key::manage_confirm_replace_byolder] = 1;
    start_site(o);
    bool frozen = false;
    {
        session_test::Driver freeze([&] {
            std::error_code ec;
            if (!frozen) {
                const auto size = fs::file_size(remote("big.zip"), ec);
                if (ec || size == 0) return;
                server_.signal_pyftpd(SIGSTOP);
                frozen = true;
            }
            // The time-out runs out at once.
            auto s = current();
            if (!s || !s->socket()) return;
            auto timers = ftp::ftplay_inspect(*s->socket()).reply_timers;
            if (!timers.empty()) plat::send(ftp::ftplay_window(), plat::Event::timer(timers[0]));
        });
        run(core::cmd_update);
    }
    server_.signal_pyftpd(SIGCONT);
    ASSERT_TRUE(frozen);
    EXPECT_EQ(count_prefix("05Error: Network timeout (code=50000)", mark_), 1);
    EXPECT_TRUE(records().empty());

    run(core::cmd_synchronize);
    ASSERT_LT(fs::file_size(remote("big.zip")), big.size()) << "the server's copy is cut";
    EXPECT_TRUE(ftp_test::read_file(local("big.zip")) == big) << "the local file kept whole";
    EXPECT_TRUE(logged_since_mark("08Not received, its last upload did not end whole: /www/big.zip"));
    EXPECT_TRUE(lines_at({"11"}, mark_).empty());

    DialogScript script;
    if (!current()) script.then(session_test::type(server_.password));
    script.then(answer(2));  // No, should the question come
    mark_ = log_box_lines().size();
    command(core::cmd_update);
    for (const auto& d : script.seen)
        EXPECT_FALSE(d.contains("Local file \"big.zip\" is older that remote one. Replace anyway?"));
    EXPECT_EQ(sent(), std::vector<std::string>{"big.zip"});
    EXPECT_TRUE(ftp_test::read_file(remote("big.zip")) == big) << "whole on the server";
    EXPECT_EQ(records().count("big.zip"), 1u);
}

// The local file is saved anew, shorter, while its upload is on the way:
// what went up is part of one version and part of the other, and the server
// confirmed it. The upload is cut: no record, the mark stays, and the next
// Update sends the new version whole.
TEST_F(PyRuns, AFileRewrittenShorterWhileItIsSentIsNotTakenAsSentWhole) {
    put(local("big.zip"), ftp_test::pattern(32u << 20, 7));
    const std::string saved = ftp_test::pattern(24u << 20, 9);
    start_site(SiteOptions{});
    bool rewritten = false;
    {
        session_test::Driver save_meanwhile([&] {
            auto f = core::global_facts().file_progress.first();
            if (rewritten || !f || f->done == 0) return;
            rewritten = true;
            put(local("big.zip"), saved);
        });
        run(core::cmd_update);
    }
    ASSERT_TRUE(rewritten);
    EXPECT_TRUE(records().empty());
    EXPECT_TRUE(transfer::sending_cut({"S", "big.zip"}));
    run(core::cmd_update);
    EXPECT_TRUE(ftp_test::read_file(remote("big.zip")) == saved) << "the new version, whole";
    EXPECT_EQ(records().count("big.zip"), 1u);
    EXPECT_FALSE(transfer::sending_cut({"S", "big.zip"}));
}

TEST_F(PyRuns, ARunEndedByAnErrorLeavesNothingOfItsStateBehind) {
    put(local("a.htm"), "a");
    SiteOptions o;
    o.ints[core::key::manage_confirm_replace_byolder] = 1;
    o.ints[core::key::advanced_ftp_everytime] = site_id::tdiff_auto;
    start_site(o);
    fs::remove_all(folder_ + "/_temp");  // the probe cannot be written
    run(core::cmd_update);
    EXPECT_EQ(count_prefix("05Hard program error: ", mark_), 1);
    EXPECT_TRUE(sent().empty());
    EXPECT_TRUE(transfer::run_config().items().empty());
    EXPECT_TRUE(transfer::run_facts().to_do.empty());
    EXPECT_TRUE(core::global_facts().whole_progress.empty());
    EXPECT_TRUE(core::global_facts().flag.empty());
    core::temp_folder_create();
    run(core::cmd_update);
    EXPECT_EQ(sent(), std::vector<std::string>{"a.htm"});
    EXPECT_TRUE(logged_since_mark("08Time difference: 0 min"));
}

TEST_F(PyRuns, ADownloadThatCannotBeWrittenNamesItsFileAndTheSystemsReason) {
    put(remote("big.bin"), ftp_test::pattern(300000));
    start_site(SiteOptions{});
    // Files this process writes may not grow past 100000 bytes, as on a
    // full disk: the write fails instead of the signal ending the process.
    rlimit old{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    rlimit low = old;
    low.rlim_cur = 100000;
    auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &low), 0);
    run(core::cmd_synchronize);
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, old_handler);
    EXPECT_EQ(lines_at({"05"}, mark_), (std::vector<std::string>{"05Error: File too large (code=7027) - receiving "
                                                                 "/www/big.bin into " +
                                                                 local("big.bin")}));
    EXPECT_FALSE(fs::exists(local("big.bin")));
    EXPECT_TRUE(records().empty());
    EXPECT_TRUE(logged_since_mark("08Synchronizing finished"));
}

// A server that stops answering after the login: the reply time-out is a
// lost connection, so the run ends there instead of waiting it out again
// for every file left.
class Frozen : public RunsTest {};

TEST_F(Frozen, AReplyTimeOutEndsTheRunAsALostConnection) {
    ASSERT_TRUE(start_fake({"send 220 hi\\r\\n", "recv", "send 331 pw\\r\\n", "recv", "send 230 in\\r\\n", "recv",
                            "hold"}));
    for (const char* n : {"a.htm", "b.htm", "c.htm"}) put(local(n), n);
    SiteOptions o;
    o.ints[core::key::connection_update_disconnect] = site_id::end_ask;  // no question may come
    start_site(o);
    int expired = 0;
    // The layer's reply time-out runs out at once, each time one is running.
    session_test::Driver time_out([&] {
        auto s = current();
        if (!s || !s->socket() || !s->logged()) return;
        auto timers = ftp::ftplay_inspect(*s->socket()).reply_timers;
        if (timers.empty()) return;
        ++expired;
        plat::send(ftp::ftplay_window(), plat::Event::timer(timers[0]));
    });
    run(core::cmd_update);
    EXPECT_EQ(expired, 1);
    EXPECT_EQ(count_prefix("05Error: Network timeout (code=50000)", mark_), 1);
    EXPECT_EQ(sent(), std::vector<std::string>{"a.htm"});
    EXPECT_TRUE(logged_since_mark("08Updating finished"));
    EXPECT_TRUE(core::global_facts().ftp_session.empty());
    EXPECT_FALSE(core::has_flag("start"));
    EXPECT_TRUE(records().empty());
}

// A server that sends what moves no command on and then nothing, at each
// step of a run: once that has come, the step's deadline still runs, and
// its running out ends the run as a lost connection does.
struct SilentStage {
    const char* name;
    std::size_t steps;  // of the script below, before the junk
    bool reaches_files;
};

// A login and the first upload's passive data connection, step by step.
const std::vector<std::string> up_to_a_transfer = {
    "send 220 hi\\r\\n", "recv", "send 331 pw\\r\\n", "recv", "send 230 in\\r\\n",  // login
    "recv", "pasv 127.0.0.1", "recv", "send 200 binary\\r\\n", "accept",                // PASV, TYPE
    "recv", "send 257 \"/www\" made\\r\\n", "recv", "send 150 ok\\r\\n"};              // MKD, STOR

class Silenced : public RunsTest, public ::testing::WithParamInterface<SilentStage> {};

TEST_P(Silenced, AfterJunkTheStepsDeadlineStillEndsTheRun) {
    // A second preliminary reply, a code no reply has, a line without one.
    const std::string junk = "120 soon\\r\\n120 soon\\r\\n600 junk\\r\\nno reply at all\\r\\n";
    std::vector<std::string> script(up_to_a_transfer.begin(),
                                    up_to_a_transfer.begin() + static_cast<long>(GetParam().steps));
    script.insert(script.end(), {"send " + junk, "hold"});
    ASSERT_TRUE(start_fake(script));
    put(local("a.htm"), "a");
    start_site(SiteOptions{});
    bool fired = false, deadline_missing = false;
    session_test::Driver time_out([&] {
        if (fired || deadline_missing || count_prefix("07no reply at all", mark_) == 0) return;
        const plat::Win layer = ftp::ftplay_window();
        const std::vector<int> timers = plat::timers_of(layer);
        if (timers.empty()) {
            // Nothing would ever end this wait: the test ends it.
            deadline_missing = true;
            if (auto s = current()) s->close_connection();
            return;
        }
        fired = true;
        for (int id : timers) plat::send(layer, plat::Event::timer(id));
    });
    run(core::cmd_update);
    EXPECT_FALSE(deadline_missing);
    EXPECT_TRUE(fired);
    EXPECT_EQ(count_prefix("05Error: Network timeout (code=50000)", mark_), 1);
    EXPECT_EQ(count_prefix("05Can't login", mark_), 0);
    EXPECT_EQ(sent(), GetParam().reaches_files ? std::vector<std::string>{"a.htm"} : std::vector<std::string>{});
    EXPECT_EQ(logged_since_mark("08Updating finished"), GetParam().reaches_files);
    EXPECT_TRUE(core::global_facts().ftp_session.empty());
    EXPECT_FALSE(core::has_flag("start"));
    EXPECT_TRUE(records().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Stages, Silenced,
    ::testing::Values(SilentStage{"Greeting", 0, false}, SilentStage{"User", 2, false},
                      SilentStage{"Password", 4, false}, SilentStage{"Command", 6, true},
                      SilentStage{"Transfer", 14, true}),
    [](const auto& info) { return std::string(info.param.name); });

// Files that come one a second, as from a far server: their records are
// committed in groups some seconds apart, each commit waiting for the disk,
// not one every file or two.
TEST_F(PyRuns, RecordsOfFilesThatComeOneASecondAreCommittedSomeSecondsApart) {
    const int files = 12;
    for (int i = 0; i < files; ++i) put(local("f" + std::to_string(i) + ".htm"), "page " + std::to_string(i));
    start_site(SiteOptions{});
    std::uint64_t ticks = 1000000;
    plat::set_tick_source([&] { return ticks; });
    std::size_t counted = 0;
    session_test::Driver second_a_file([&] {
        const std::size_t n = sent().size();
        ticks += 1000 * (n - std::min(n, counted));
        counted = std::max(counted, n);
    });
    const std::uint64_t before = plat::store_commits();
    run(core::cmd_update);
    const std::uint64_t commits = plat::store_commits() - before;
    plat::set_tick_source(nullptr);
    EXPECT_EQ(records().size(), static_cast<std::size_t>(files));
    EXPECT_LE(commits, 3u) << "over " << files << " s";
}

}  // namespace
}  // namespace runs_test
