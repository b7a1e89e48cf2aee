// Runs that nobody watches: a scheduled run's questions answer themselves
// with the answer that changes nothing, a scheduled task asks for no
// password, and a close by signal while a question is open still shuts the
// program down. Against pyftpdlib on loopback, with the tests' own clock.
#include <csignal>

#include "core/dialogs.h"
#include "core/keys.h"
#include "platform/files.h"
#include "platform/signals.h"
#include "platform/store.h"
#include "settings/site_fields.h"
#include "tests/support/runs_fixture.h"

namespace site_id = settings::site_id;

namespace runs_test {
namespace {

// Waits, as a user who is away would, until the dialog closes by itself;
// false when it is still open after a long while.
bool left_alone(plat::Win d) {
    for (int i = 0; i < 250 && plat::alive(d); ++i) plat::process_pending_wait(20);
    return !plat::alive(d);
}

class Unattended : public RunsTest {
protected:
    void SetUp() override {
        RunsTest::SetUp();
        plat::set_clock([this] { return now_; });
        core::question_timeout_set_ms(30);
    }
    void TearDown() override {
        core::question_timeout_set_ms(60000);
        RunsTest::TearDown();
    }
    // Scheduler task 1 of "S": an Update at 12:01.
    void start_scheduled(SiteOptions o) {
        o.ints[core::key::task_key(1)] = 1;
        o.ints[core::key::task_key(1, core::key::task_action)] = 0;
        start_site(o, {{core::key::task_key(1, core::key::task_time), "12:01"}});
    }
    void tick_at(int hour, int minute) {
        now_ = plat::LocalTime{2001, 3, 5, hour, minute, 0};
        mark_ = log_box_lines().size();
        plat::send(main_, plat::Event::timer(core::global_facts().main_timer));
    }
    // o1.htm and o2.htm, each older here than on the server: the files an
    // Update with "replace by older" asks about. Dated well before the
    // tests' clock, which the listing's dates are read by.
    void older_local_files() {
        for (const char* n : {"o1.htm", "o2.htm"}) {
            put(local(n), "local");
            set_mtime(local(n), 946684800);  // 2000-01-01
            put(remote(n), edited);
            set_mtime(remote(n), 970000000);  // 2000-09-26
        }
    }
    static constexpr const char* edited = "remote, edited on the server since";
    plat::LocalTime now_{2001, 3, 5, 12, 0, 0};
};

TEST_F(Unattended, AScheduledRunsQuestionsTimeOutWithTheAnswersThatChangeNothing) {
    ASSERT_TRUE(start_server("pyftpdlib"));
    older_local_files();
    put(local("new.htm"), "new page");
    server_owns();
    SiteOptions o;
    o.ints[core::key::manage_confirm_replace_byolder] = 1;
    o.ints[core::key::connection_update_disconnect] = site_id::end_ask;  // ask at the end
    start_scheduled(o);
    // The password is not remembered: the user connected earlier.
    run(core::cmd_connect);
    ASSERT_TRUE(current());

    DialogScript script;
    bool closed_by_itself[2] = {false, false};
    script.then([&](plat::Win d) { closed_by_itself[0] = left_alone(d); });
    script.then([&](plat::Win d) { closed_by_itself[1] = left_alone(d); });
    tick_at(12, 1);

    EXPECT_TRUE(logged_since_mark("08S: scheduler task activated"));
    ASSERT_EQ(script.seen.size(), 2u) << "one replace question for both older files, then the end question";
    EXPECT_TRUE(closed_by_itself[0]);
    EXPECT_TRUE(closed_by_itself[1]);
    const std::string asked = script.seen[0].contains("Local file \"o1.htm\" is older that remote one. Replace anyway?")
                                  ? "o1.htm"
                                  : "o2.htm";
    EXPECT_TRUE(logged_since_mark("08No answer within 1 seconds to \"Local file \"" + asked +
                                  "\" is older that remote one. Replace anyway?\": \"No\" taken for the rest of this run"));
    EXPECT_TRUE(script.seen[1].contains("Updating finished. Break current connection?"));
    EXPECT_TRUE(logged_since_mark(
        "08No answer within 1 seconds to \"Updating finished. Break current connection?\": \"Break\" taken"));
    // Neither older file replaced; the new one sent; the connection broken.
    EXPECT_EQ(sent(), std::vector<std::string>{"new.htm"});
    EXPECT_EQ(ftp_test::read_file(remote("o1.htm")), edited);
    EXPECT_EQ(ftp_test::read_file(remote("o2.htm")), edited);
    EXPECT_TRUE(logged_since_mark("08S: disconnected"));
    EXPECT_FALSE(current());
    EXPECT_EQ(end_setting(), site_id::end_ask) << "the site still asks";

    // A run the user starts asks as before, and waits for the answer.
    bool stayed_open = false;
    run(core::cmd_update, {[&](plat::Win d) {
                               for (int i = 0; i < 10; ++i) plat::process_pending_wait(20);
                               stayed_open = plat::alive(d);
                               answer(2, true)(d);
                           },
                           answer(2)});
    EXPECT_TRUE(stayed_open) << "a user's question waits for the user";
}

TEST_F(Unattended, AScheduledTaskWithoutARememberedPasswordEndsAndTheNextStillRuns) {
    ASSERT_TRUE(start_server("pyftpdlib"));
    SiteOptions o;
    o.ints[core::key::task_key(2)] = 1;
    o.ints[core::key::task_key(2, core::key::task_action)] = 9;  // activated, then nothing to start
    o.ints[core::key::task_key(1)] = 1;
    o.ints[core::key::task_key(1, core::key::task_action)] = 0;
    start_site(o, {{core::key::task_key(1, core::key::task_time), "12:01"},
                   {core::key::task_key(2, core::key::task_time), "12:02"}});
    DialogScript none;  // no password question, nor any other
    tick_at(12, 1);
    EXPECT_TRUE(logged_since_mark("08S: scheduler task activated"));
    EXPECT_TRUE(logged_since_mark("05S: scheduler task ended: it needs a remembered password"));
    EXPECT_FALSE(current());
    EXPECT_TRUE(none.seen.empty());
    EXPECT_TRUE(core::global_facts().flag.empty());
    tick_at(12, 2);
    EXPECT_TRUE(logged_since_mark("08S: scheduler task activated"));
}

TEST_F(Unattended, SigtermWhileARunsQuestionIsOpenShutsTheProgramDown) {
    ASSERT_TRUE(start_server("pyftpdlib"));
    put(local("page.htm"), "page");
    server_owns();
    SiteOptions o;
    o.ints[core::key::connection_update_disconnect] = site_id::end_ask;
    start_site(o);
    plat::close_on_signals(main_);
    bool closed = false;
    run(core::cmd_update, {[&](plat::Win d) {
            ::raise(SIGTERM);
            for (int i = 0; i < 5; ++i) plat::process_pending_wait(20);
            ::raise(SIGTERM);  // a second one changes nothing
            closed = left_alone(d);
        }});
    EXPECT_TRUE(closed) << "the open question closes as cancelled";
    EXPECT_FALSE(plat::alive(main_)) << "the full shutdown ran";
    std::string log = log_text();
    EXPECT_NE(log.find("Interrupted by user"), std::string::npos);
    EXPECT_NE(log.find("S: disconnected"), std::string::npos);
    EXPECT_EQ(log.substr(log.size() - 4), "\r\n\r\n") << "the log's closing line";
    EXPECT_FALSE(fs::exists(folder_ + "/_temp"));
    // The data file was closed with everything in it.
    auto store = plat::Store::open(folder_ + "/brisklane.dat");
    bool recorded = false;
    for (const auto& r : store->walk("S_files"))
        if (auto f = transfer::fl_from_term(r.term)) recorded = recorded || f->rel_path == "page.htm";
    EXPECT_TRUE(recorded);
}

// A close by signal during a run's first question opens no other: the
// run's later questions are refused while the close waits.
TEST_F(Unattended, SigtermDuringARunsFirstQuestionOpensNoOther) {
    ASSERT_TRUE(start_server("pyftpdlib"));
    older_local_files();
    server_owns();
    SiteOptions o;
    o.ints[core::key::manage_confirm_replace_byolder] = 1;
    o.ints[core::key::connection_update_disconnect] = site_id::end_ask;  // ask at the end
    start_site(o);
    run(core::cmd_connect);
    ASSERT_TRUE(current());
    plat::close_on_signals(main_);
    bool closed = false;
    DialogScript script;
    script.then([&](plat::Win d) {
        ::raise(SIGTERM);
        closed = left_alone(d);
    });
    for (int i = 0; i < 2; ++i) script.then(answer(2));  // the other older file's, the end's
    command(core::cmd_update);
    EXPECT_TRUE(closed) << "the open question closes as cancelled";
    EXPECT_EQ(script.seen.size(), 1u) << "no question opens while the close waits";
    EXPECT_FALSE(plat::alive(main_)) << "the full shutdown ran";
    EXPECT_EQ(ftp_test::read_file(remote("o1.htm")), edited);
    EXPECT_EQ(ftp_test::read_file(remote("o2.htm")), edited);
}

}  // namespace
}  // namespace runs_test
