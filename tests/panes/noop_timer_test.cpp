// The keep-alive timer of the local pane: one at a time, silent during a
// run, started by the engine's connect, and gone once no session is left.
#include "core/keys.h"
#include "panes/panes_internal.h"
#include "tests/support/ftp_servers.h"
#include "tests/support/session_fixture.h"

namespace session_test {
namespace {

using testing_support::DialogScript;
using testing_support::site_chains;

// No session is opened here, so the timer is started directly and its ticks are sent by hand;
// neither interval has to run out.
TEST_F(SessionTest, ANewKeepAliveTimerReplacesTheLastAndEndsWithTheSession) {
    start_sites("", "");
    plat::Win pane = plat::child_by_id(main_, core::id_local_pane);
    ASSERT_TRUE(pane);
    panes::noop_timer_start(90);
    int first = panes::noop_timer_id();
    ASSERT_TRUE(plat::timer_active(pane, first));
    panes::noop_timer_start(30);
    int second = panes::noop_timer_id();
    // Besides the replacement, this pair shows that the two ids differ: with a shared id, one of
    // the two checks would have to fail.
    EXPECT_FALSE(plat::timer_active(pane, first));
    EXPECT_TRUE(plat::timer_active(pane, second));

    // During a run a tick does nothing; with no session it ends the timer.
    core::flag_add("start", "update");
    // The flag makes the program look as if an update were running. There is no session either, so
    // the timer surviving this tick shows that the run is checked before the missing session.
    plat::send(pane, plat::Event::timer(second));
    EXPECT_TRUE(plat::timer_active(pane, second));
    core::flag_remove("start", "update");
    // The same tick without the flag finds no session, ends the timer and sets the stored id back
    // to 0.
    plat::send(pane, plat::Event::timer(second));
    EXPECT_FALSE(plat::timer_active(pane, second));
    EXPECT_EQ(panes::noop_timer_id(), 0);
}

TEST_F(SessionTest, AConnectStartsTheKeepAliveWhoseTicksSendNoopUntilDisconnect) {
    ftp_test::TempDir dir("noop");
    ftp_test::Pyftpd server;
    ASSERT_TRUE(server.start(dir.path()));
    // Only a verifier of the password is stored, so the connect has to ask for it and the script
    // below types it.
    start_sites(site_chains("S", site_config({{core::key::ftp_port, std::to_string(server.port())},
                                              {core::key::ftp_password, plat::password_verifier("secret")},
                                              {core::key::connection_noop, "45"}})),
                "S");
    ASSERT_TRUE(core::cfgi_replace("_view_", "noop", 1));
    plat::Win pane = plat::child_by_id(main_, core::id_local_pane);
    // With the id at 0 beforehand, a nonzero id later can only come from the connect.
    ASSERT_EQ(panes::noop_timer_id(), 0);
    DialogScript script;
    script.then(type("secret"));
    command(core::cmd_connect);
    ASSERT_FALSE(core::global_facts().ftp_session.empty()) << ::testing::PrintToString(log_box_lines());
    int timer = panes::noop_timer_id();
    ASSERT_NE(timer, 0);
    EXPECT_TRUE(plat::timer_active(pane, timer));

    // Counting starts at the current end of the log, so lines written by the connect itself are
    // left out.
    std::size_t from = log_box_lines().size();
    plat::send(pane, plat::Event::timer(timer));
    EXPECT_EQ(count_prefix("06NOOP", from), 1);
    EXPECT_GE(count_prefix("07200", from), 1);

    command(core::cmd_disconnect);
    // The start is taken again after the disconnect, so only what this last tick logs is counted.
    // The timer is checked after the tick, when it must be gone.
    from = log_box_lines().size();
    plat::send(pane, plat::Event::timer(timer));
    EXPECT_EQ(count_prefix("06NOOP", from), 0);
    EXPECT_FALSE(plat::timer_active(pane, timer));
}

}  // namespace
}  // namespace session_test
