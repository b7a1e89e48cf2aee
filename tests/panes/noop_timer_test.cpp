// The keep-alive timer of the local pane: one at a time, silent during a
// run, and gone once no session is left.
#include "panes/panes_internal.h"
#include "tests/support/session_fixture.h"

namespace session_test {
namespace {

TEST_F(SessionTest, ANewKeepAliveTimerReplacesTheLastAndEndsWithTheSession) {
    start_sites("", "");
    plat::Win pane = plat::child_by_id(main_, core::id_local_pane);
    ASSERT_TRUE(pane);
    panes::noop_timer_start(90);
    int first = panes::noop_timer_id();
    ASSERT_TRUE(plat::timer_active(pane, first));
    panes::noop_timer_start(30);
    int second = panes::noop_timer_id();
    EXPECT_FALSE(plat::timer_active(pane, first));
    EXPECT_TRUE(plat::timer_active(pane, second));

    // During a run a tick does nothing; with no session it ends the timer.
    core::flag_add("start", "update");
    plat::send(pane, plat::Event::timer(second));
    EXPECT_TRUE(plat::timer_active(pane, second));
    core::flag_remove("start", "update");
    plat::send(pane, plat::Event::timer(second));
    EXPECT_FALSE(plat::timer_active(pane, second));
    EXPECT_EQ(panes::noop_timer_id(), 0);
}

TEST_F(SessionTest, ThePanesGiveTheEngineTheSessionFactsAndTheTimer) {
    start_sites("", "");
    auto& link = transfer::pane_link();
    ASSERT_TRUE(link.noop_timer_start && link.ftp_session_find && link.ftp_session_is_confused);
    EXPECT_FALSE(link.ftp_session_find());
    core::global_facts().ftp_session_confused = true;
    EXPECT_TRUE(link.ftp_session_is_confused());
}

}  // namespace
}  // namespace session_test
