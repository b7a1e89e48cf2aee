// The process starter: argument lists reach the program unchanged, its
// output comes through the pipe, its end is told to a window, and a kill
// ends it at once.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/gui.h"
#include "platform/process.h"

namespace {

using plat::Answer;
using plat::Event;
using plat::Win;

// Starts real programs and collects the notices of their ends through an invisible window. A
// notice is a native message carrying the process id in wparam and the exit status in lparam, so
// native delivery must be on before a program is started. Notices arrive only while the loop runs;
// wait_end therefore pumps it until the id turns up in ended_, and status_of then looks the status
// up. Output has to be read before process_forget.
struct Ended {
    plat::ProcessId id;
    std::intptr_t status;
};

class Process : public ::testing::Test {
protected:
    void SetUp() override {
        plat::app_init();
        win_ = plat::create_modeless(plat::desktop(), "", plat::Rect{0, 0, 10, 10}, plat::st_invisible, [this](Win, const Event& e) {
            if (e.kind == plat::Ev::native && e.msg == plat::nm_process_ended)
                ended_.push_back(Ended{static_cast<plat::ProcessId>(e.wparam), e.lparam});
            return Answer::declined();
        });
        plat::set_native_delivery(win_, true);
    }
    void TearDown() override { plat::destroy(win_); }
    // Waits a bounded time for the end of p to be told.
    bool wait_end(plat::ProcessId p) {
        // The list is searched before each wait, so an end already told returns at once. With 500
        // waits of up to 20 ms the bound is about 10 seconds.
        for (int i = 0; i < 500; ++i) {
            for (const auto& e : ended_)
                if (e.id == p) return true;
            plat::process_pending_wait(20);
        }
        return false;
    }
    std::intptr_t status_of(plat::ProcessId p) const {
        for (const auto& e : ended_)
            if (e.id == p) return e.status;
        // Stands for an end not yet told, and differs from the statuses the tests expect: 0, 3 and
        // -1.
        return -99;
    }
    Win win_ = plat::no_win;
    std::vector<Ended> ended_;
};

TEST_F(Process, ArgumentsArriveUnchangedAndTheOutputComesThroughThePipe) {
    // printf repeats its format for each remaining argument, so every one appears in its own
    // brackets. A shell on the way would split "a b", strip the quotes, expand $HOME and cut at
    // the semicolon and the bar.
    const std::vector<std::string> args = {"printf", "[%s]", "a b", "\"q\"", "-n", "$HOME", "x;y|z"};
    plat::ProcessId p = plat::process_start(win_, args);
    ASSERT_NE(p, 0u);
    ASSERT_TRUE(wait_end(p));
    EXPECT_EQ(status_of(p), 0);
    EXPECT_EQ(plat::process_output(p), "[a b][\"q\"][-n][$HOME][x;y|z]");
    EXPECT_FALSE(plat::process_running(p));
    plat::process_forget(p);
    // Forgetting drops the stored output too, and asking for it afterwards gives an empty string.
    EXPECT_EQ(plat::process_output(p), "");
}

TEST_F(Process, TheExitStatusIsTold) {
    plat::ProcessId p = plat::process_start(win_, {"sh", "-c", "exit 3"});
    ASSERT_TRUE(wait_end(p));
    EXPECT_EQ(status_of(p), 3);
    plat::process_forget(p);
}

TEST_F(Process, AKillEndsItAtOnceAndItsEndIsTold) {
    // The program would run for 30 seconds, longer than wait_end waits, so only the kill can make
    // the test pass.
    plat::ProcessId p = plat::process_start(win_, {"sleep", "30"});
    ASSERT_NE(p, 0u);
    EXPECT_TRUE(plat::process_running(p));
    plat::process_kill(p);
    ASSERT_TRUE(wait_end(p));
    EXPECT_EQ(status_of(p), -1);
    EXPECT_FALSE(plat::process_running(p));
    plat::process_forget(p);
}

// Id 0 means no process. The three cases are a bare name that is not found, an empty argument list
// and a full path that does not exist.
TEST_F(Process, AProgramThatCannotStartGivesNoProcess) {
    EXPECT_EQ(plat::process_start(win_, {"brisklane-no-such-program"}), 0u);
    EXPECT_EQ(plat::process_start(win_, {}), 0u);
    EXPECT_EQ(plat::process_start(win_, {"/nonexistent/tool", "x"}), 0u);
}

TEST_F(Process, AForgottenProcessIsKilledAndTellsNothing) {
    plat::ProcessId p = plat::process_start(win_, {"sleep", "30"});
    ASSERT_NE(p, 0u);
    plat::process_forget(p);
    EXPECT_FALSE(plat::process_running(p));
    // Gives a late notice the chance to arrive before the list is checked; without these passes it
    // would be empty regardless.
    for (int i = 0; i < 10; ++i) plat::process_pending_wait(10);
    EXPECT_TRUE(ended_.empty());
}

}  // namespace
