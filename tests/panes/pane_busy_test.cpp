// The mark a pane command holds while it works on the server: what waits
// for it, what Stop does, and what ends its walk.
#include "tests/support/fake_engine.h"
#include "tests/support/pane_fixture.h"

namespace {

using testing_support::PaneTest;

// Adds one fake engine per test, built on the first call of engine() and the same object on each
// later call, so a test decides when it appears and whether it connects.
class PaneBusy : public PaneTest {
protected:
    // Lives through the close, which disconnects.
    testing_support::FakeEngine& engine() {
        if (!engine_) engine_ = std::make_unique<testing_support::FakeEngine>();
        return *engine_;
    }
    std::unique_ptr<testing_support::FakeEngine> engine_;
};

TEST_F(PaneBusy, FileCommandsDisconnectExitAndTheRunsWaitWhileStopStaysOn) {
    write("a.htm");
    start_site();
    engine().connect(site_);
    open(top());
    click(at({"a.htm"}));
    // With a session open and a.htm selected, all of these are enabled at first, so their going
    // grey below can only come from the mark.
    const std::vector<int> waiting = {core::cmd_status_held, core::cmd_delete_local, core::cmd_information,
                                      core::cmd_execute_local, core::cmd_disconnect, core::cmd_exit,
                                      core::cmd_update, core::cmd_synchronize, core::cmd_site_new,
                                      core::cmd_site_edit, core::cmd_options};
    core::menu_states_refresh();
    for (int id : waiting) EXPECT_TRUE(menu_enabled(id)) << id;
    EXPECT_FALSE(menu_enabled(core::cmd_stop));
    {
        // The mark is held from here to the end of the block. The menu checks follow without
        // another refresh, so taking the mark must itself bring the menus up to date.
        panes::PaneBusy busy;
        EXPECT_TRUE(panes::pane_busy());
        EXPECT_TRUE(core::work_in_progress());
        for (int id : waiting) EXPECT_FALSE(menu_enabled(id)) << id;
        EXPECT_TRUE(menu_enabled(core::cmd_stop));
        // A command that comes in meanwhile does nothing.
        EXPECT_TRUE(plat::send(lpane_, plat::Event::menu(core::cmd_status_held)).handled);
        // The event counted as handled, yet the letter is still N: the command was swallowed, not
        // carried out.
        EXPECT_EQ(letter(at({"a.htm"})), 'N');

        EXPECT_FALSE(busy.walk_must_end());
        command(core::cmd_stop);
        EXPECT_TRUE(busy.walk_must_end());
    }
    // Leaving the block releases the mark and enables the menus again; the command that was
    // ignored above now turns N into A.
    EXPECT_FALSE(panes::pane_busy());
    for (int id : waiting) EXPECT_TRUE(menu_enabled(id)) << id;
    command(core::cmd_status_held);
    EXPECT_EQ(letter(at({"a.htm"})), 'A');
}

TEST_F(PaneBusy, TheWalkEndsWhenItsSessionIsGoneOrAnotherTookItsPlace) {
    start_site();
    engine();
    {
        // A mark taken with no session open tells its walk to end at once.
        panes::PaneBusy none;
        EXPECT_TRUE(none.walk_must_end());
    }
    engine().connect(site_);
    // This mark is taken after the connect, because a walk is bound to the session that was open
    // when its mark was made.
    panes::PaneBusy busy;
    EXPECT_FALSE(busy.walk_must_end());
    core::global_facts().ftp_session.clear();
    EXPECT_TRUE(busy.walk_must_end());
    // The address of this int serves only as a session pointer that differs from the first one;
    // nothing may use it as a real session. The site stays the same, so the pointer alone tells
    // the sessions apart.
    int other = 0;
    core::global_facts().ftp_session.set(core::FtpSessionFact{reinterpret_cast<transfer::FtpSession*>(&other), site_});
    EXPECT_TRUE(busy.walk_must_end());
    // The false pointer has to go before the mark and the fixture are torn down, or they would
    // find an int where a session should be.
    core::global_facts().ftp_session.clear();
}

}  // namespace
