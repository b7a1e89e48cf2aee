// The one-minute timer: the log limits and the scheduler, driven by sending
// the timer event, with an injected clock.
#include <algorithm>
#include <fstream>
#include <string>

#include "core/datafile.h"
#include "core/dialogs.h"
#include "core/globals.h"
#include "core/ids.h"
#include "core/keys.h"
#include "core/log.h"
#include "platform/testing.h"
#include "settings/records.h"
#include "app/clauses_internal.h"
#include "tests/support/dialog_script.h"
#include "tests/support/fake_engine.h"
#include "tests/support/fixture.h"

namespace {

using testing_support::AppTest;
using testing_support::FakeEngine;
using testing_support::site_chains;

// A site with scheduler task `n` active at `time` with `action`.
std::string task(int n, const std::string& time, int action) {
    // The switch, time and action of one task share the prefix k, so two tasks of one site stay
    // apart by n alone. By the engine calls expected below, action 0 leads to update_run, 1 to
    // synchronize_run, and 2 to synchronize_run followed by update_run.
    std::string k = core::key::advanced_scheduler + std::to_string(n);
    return "cfgi(\"" + k + "\",1)\ncfg(\"" + k + "_time\",\"" + time + "\")\ncfgi(\"" + k + "_action\"," +
           std::to_string(action) + ")\n";
}

// Time stands still at now_ until a test moves it, and the tests send the timer events themselves,
// so each one decides which minutes the scheduler gets to see.
class Scheduler : public AppTest {
protected:
    // The clock goes in before the program starts, so start-up already reads the test's time. The
    // lambda reads now_ at each call, which is why a later at() takes effect without setting the
    // clock again.
    void start_with(const std::string& chains) {
        plat::set_clock([this] { return now_; });
        start(testing_support::new_program_folder(testing_support::shipped_source() + chains));
        engine_ = std::make_unique<FakeEngine>();
    }
    // Moves the time of day on a fixed date and sends nothing; a tick() has to follow. A test that
    // crosses midnight sets now_ itself.
    void at(int hour, int minute, int second = 0) { now_ = plat::LocalTime{2001, 3, 5, hour, minute, second}; }
    // Sends the main timer event and hands back the answer. In these tests handled is true when
    // the tick led to an engine run, and false when nothing was due or the task was held back,
    // missed or refused.
    plat::Answer tick() { return plat::send(main_, plat::Event::timer(core::global_facts().main_timer)); }
    plat::Win log_list() const { return plat::child_by_id(plat::child_by_id(main_, core::id_log_box), 1); }
    // Clears the list first, so the count afterwards is exactly lines, whatever start-up or
    // earlier ticks logged.
    void fill_log_box(int lines) {
        plat::list_clear(log_list());
        for (int i = 0; i < lines; ++i) plat::list_add(log_list(), "00line");
    }
    // Compares whole lines, including the two digits in front: "05A: ..." and "08A: ..." are
    // different lines here.
    bool logged(const std::string& line) const {
        for (const auto& l : log_box_lines())
            if (l == line) return true;
        return false;
    }
    std::string selected() const { return app::selected_site().value_or("(none)"); }

    // Tests that never call at() run at 11:00:00, the stamp expected in the log file. It is also
    // where the scheduler's look back begins when the first tick comes late.
    plat::LocalTime now_{2001, 3, 5, 11, 0, 0};
    std::unique_ptr<FakeEngine> engine_;
};


TEST_F(Scheduler, LogBoxIsEmptiedWhenItReachesItsLimit) {
    start_with("");
    core::cfg_replace("_options_", core::key::log_logbox, "100");
    // One line below the limit of 100 has to survive; the limit itself, tried next, already
    // empties the box.
    fill_log_box(99);
    tick();
    EXPECT_EQ(plat::list_count(log_list()), 99);
    fill_log_box(100);
    tick();
    EXPECT_EQ(log_box_lines(), std::vector<std::string>{"08Logbox cleared"});
    EXPECT_NE(log_text().find("Logbox cleared"), std::string::npos);

    // With the switch at 0 the limit of 100 still stands, yet 200 lines stay.
    core::cfgi_replace("_options_", core::key::log_clear_logbox, 0);
    fill_log_box(200);
    tick();
    EXPECT_EQ(plat::list_count(log_list()), 200);
}

TEST_F(Scheduler, LogFileIsEmptiedWhenItReachesItsLimit) {
    start_with("");
    core::cfg_replace("_options_", core::key::log_logfile, "50");
    std::string path = folder_ + "/brisklane.log";
    // Pads the file to an exact size, counting what is already in it. The size must not be below
    // the present length, as the unsigned subtraction would wrap round.
    auto grow_to = [&](std::size_t size) {
        std::string now = log_text();
        std::ofstream(path, std::ios::app) << std::string(size - now.size(), 'x');
    };
    // The setting of 50 takes effect at 50000 bytes: 49999 are left alone, and one more byte
    // empties the file.
    grow_to(49999);
    tick();
    EXPECT_EQ(log_text().size(), 49999u);
    grow_to(50000);
    tick();
    EXPECT_EQ(log_text(), "05.03.2001 11:00:00 Logfile cleared\r\n");
    // Still the program's log file: later lines go on after it.
    core::log_message("`08next");
    EXPECT_EQ(log_text(), "05.03.2001 11:00:00 Logfile cleared\r\n05.03.2001 11:00:00 next\r\n");
}

TEST_F(Scheduler, ALimitOfNoughtEmptiesOnEveryTick) {
    start_with("");
    core::cfg_replace("_options_", core::key::log_logbox, "0");
    core::cfg_replace("_options_", core::key::log_logfile, "0");
    // The second round shows that the lines left by the first clearing are themselves cleared and
    // do not pile up. The box is emptied before the file, so the file loses the "Logbox cleared"
    // line and keeps just its own.
    for (int i = 0; i < 2; ++i) {
        tick();
        EXPECT_EQ(log_box_lines(), (std::vector<std::string>{"08Logbox cleared", "08Logfile cleared"}));
        EXPECT_EQ(log_text(), "05.03.2001 11:00:00 Logfile cleared\r\n");
    }
}

TEST_F(Scheduler, ALimitThatIsNoNumberSwitchesTheJobOff) {
    start_with("");
    // Were "ten" read as 0, this tick would empty the box, as the test above shows.
    core::cfg_replace("_options_", core::key::log_logbox, "ten");
    fill_log_box(50);
    tick();
    EXPECT_EQ(plat::list_count(log_list()), 50);
}

TEST_F(Scheduler, TheFirstSiteInStoreOrderWinsItsMinute) {
    // B is stored before A, so its win can't come from sorting by name.
    start_with(site_chains("B", task(1, "12:00", 0)) + site_chains("A", task(2, "12:00", 1)));
    at(11, 59);
    EXPECT_FALSE(tick().handled);
    at(12, 0, 30);
    EXPECT_TRUE(tick().handled);
    EXPECT_EQ(engine_->calls, std::vector<std::string>{"update_run"});
    EXPECT_TRUE(logged("08B: scheduler task activated"));
    EXPECT_FALSE(logged("08A: scheduler task activated"));
    at(12, 0, 50);
    EXPECT_FALSE(tick().handled);  // each minute is looked at once
    at(12, 1);
    EXPECT_FALSE(tick().handled);  // and A's minute has gone
    EXPECT_EQ(engine_->calls.size(), 1u);
}

TEST_F(Scheduler, SynchronizeAndUpdateComesAfterTheLineAndTheSelection) {
    start_with(site_chains("A") + site_chains("S", task(3, "09:30", 2)));
    std::string selected_then;
    bool logged_then = false;
    // Line and selection are recorded inside the engine call; looked at after the tick, they would
    // not show which came first.
    engine_->on_synchronize = [&] {
        selected_then = selected();
        logged_then = logged("08S: scheduler task activated");
    };
    EXPECT_EQ(selected(), "A");
    at(9, 30);
    tick();
    EXPECT_EQ(engine_->calls, (std::vector<std::string>{"synchronize_run", "update_run"}));
    EXPECT_EQ(selected_then, "S");
    EXPECT_TRUE(logged_then);
}

TEST_F(Scheduler, NothingStartsWhileAFlagExistsNotEvenAfterwards) {
    start_with(site_chains("A") + site_chains("B", task(1, "12:00", 0)));
    // An update of A runs over 12:00; the ticks that come meanwhile start nothing.
    engine_->on_update = [&] {
        // Keeps the hook to the first update, so that a second one, wrongly started, would not
        // tick again from in here.
        if (engine_->count("update_run") > 1) return;
        at(12, 0);
        fill_log_box(2000);
        EXPECT_FALSE(tick().handled);
        // The limits still cut; the task is not started later.
        EXPECT_EQ(log_box_lines(), (std::vector<std::string>{"08Logbox cleared", "05B: scheduler task of 12:00 missed"}));
    };
    at(11, 59);
    // The hook above runs inside this send, so its tick is nested in the running update.
    plat::send(main_, plat::Event::menu(10218));
    EXPECT_EQ(engine_->count("update_run"), 1);
    at(12, 1);
    tick();
    EXPECT_EQ(engine_->count("update_run"), 1);
    EXPECT_FALSE(logged("08B: scheduler task activated"));

    core::flag_add("dialup", "");
    at(12, 0);
    EXPECT_FALSE(tick().handled);
}

TEST_F(Scheduler, ATaskDueWhileADialogIsOpenStartsWhenItCloses) {
    start_with(site_chains("A", task(1, "12:00", 0)));
    at(12, 0);
    testing_support::DialogScript script;
    // This step runs while the question is open; its click closes the dialog and lets ask_yes_no
    // return.
    script.then([this](plat::Win d) {
        EXPECT_FALSE(tick().handled);
        plat::click(plat::child_by_id(d, 2));
    });
    core::ask_yes_no(main_, "q");
    EXPECT_TRUE(engine_->calls.empty());
    EXPECT_TRUE(logged("08A: scheduler task delayed until the open dialog is closed"));
    plat::Win waiter = plat::child_by_id(main_, app::id_scheduler_wait);
    ASSERT_NE(waiter, plat::no_win);
    // Closing the dialog starts nothing by itself. The task starts from the waiting window's own
    // timer event, sent here by hand.
    plat::send(waiter, plat::Event::timer(1));
    EXPECT_EQ(engine_->calls, std::vector<std::string>{"update_run"});
    EXPECT_TRUE(logged("08A: scheduler task activated"));
    plat::send(waiter, plat::Event::timer(1));
    EXPECT_EQ(engine_->count("update_run"), 1);  // started once
}

TEST_F(Scheduler, ADelayedTaskIsDroppedWhenWorkBeganMeanwhile) {
    start_with(site_chains("A", task(1, "12:00", 0)));
    at(12, 0);
    testing_support::DialogScript script;
    script.then([this](plat::Win d) {
        tick();
        plat::click(plat::child_by_id(d, 2));
    });
    core::ask_yes_no(main_, "q");
    // The flag appears after the dialog has closed but before the waiting window's timer, so the
    // check for running work has to be made again at that point.
    core::flag_add("connect", "");
    plat::send(plat::child_by_id(main_, app::id_scheduler_wait), plat::Event::timer(1));
    EXPECT_TRUE(engine_->calls.empty());
    EXPECT_TRUE(logged("05A: scheduler task of 12:00 missed"));
}

TEST_F(Scheduler, OneTaskWaitsForTheDialogAndTheOthersDueMeanwhileAreLoggedMissed) {
    start_with(site_chains("A", task(1, "12:00", 0)) + site_chains("B", task(1, "12:02", 1)) +
               site_chains("C", task(1, "12:03", 1)));
    testing_support::DialogScript script;
    script.then([this](plat::Win d) {
        at(12, 0);
        tick();
        at(12, 3);  // B's minute, then C's, while A waits
        tick();
        plat::click(plat::child_by_id(d, 2));
    });
    core::ask_yes_no(main_, "q");
    EXPECT_TRUE(logged("05B: scheduler task of 12:02 missed"));
    EXPECT_TRUE(logged("05C: scheduler task of 12:03 missed"));
    plat::send(plat::child_by_id(main_, app::id_scheduler_wait), plat::Event::timer(1));
    EXPECT_EQ(engine_->calls, std::vector<std::string>{"update_run"});
    EXPECT_TRUE(logged("08A: scheduler task activated"));
}

// The program could not look: its first tick came late (a start-up held
// up), then a tick was lost for a long while.
TEST_F(Scheduler, ATaskWhoseMinutePassedUnseenRunsLateOrIsLoggedMissed) {
    // The clock stands at 11:00 on start-up, so the tick at 11:03:10 still finds both 11:01 and
    // 11:02 within reach.
    start_with(site_chains("A", task(1, "11:01", 0)) + site_chains("B", task(1, "11:02", 1) + task(2, "11:20", 1)));
    at(11, 3, 10);
    EXPECT_TRUE(tick().handled);
    EXPECT_TRUE(tick().handled);  // one task per tick: the next one runs at the next
    EXPECT_EQ(engine_->calls, (std::vector<std::string>{"update_run", "synchronize_run"}));
    // At 11:40 the 11:20 task is twenty minutes old, too late to run, so it is only logged.
    at(11, 40);
    EXPECT_FALSE(tick().handled);
    EXPECT_TRUE(logged("05B: scheduler task of 11:20 missed"));
    // Two days without a tick: each task is logged once.
    now_ = plat::LocalTime{2001, 3, 7, 11, 40, 0};
    tick();
    int missed = 0;
    // Counts the missed lines alone, since "scheduler task activated" lacks the word "of". In two
    // days each time came round twice, yet adds one line.
    for (const auto& l : log_box_lines()) missed += l.find("scheduler task of") != std::string::npos;
    EXPECT_EQ(missed, 4);  // 11:20 before, then 11:01, 11:02 and 11:20
    EXPECT_EQ(engine_->calls.size(), 2u);
}

TEST_F(Scheduler, TheTipOfTheDayAndAboutHoldNoTaskBack) {
    start_with(site_chains("A", task(1, "12:00", 0) + task(2, "12:01", 1)));
    testing_support::DialogScript script;
    script.then([this](plat::Win d) {
        at(12, 0);
        EXPECT_TRUE(tick().handled);
        plat::click(plat::child_by_id(d, 2));
    });
    script.then([this](plat::Win d) {
        at(12, 1);
        EXPECT_TRUE(tick().handled);
        plat::click(plat::child_by_id(d, 1));
    });
    // The script's steps are taken in order, so the tip has to appear for the second step to meet
    // the about box.
    ASSERT_TRUE(core::tip_of_the_day_show(main_));
    core::about_show(main_);
    EXPECT_EQ(engine_->calls, (std::vector<std::string>{"update_run", "synchronize_run"}));
}

TEST_F(Scheduler, AMinuteAfterALateTickIsStillLookedAt) {
    start_with(site_chains("A", task(1, "12:00", 0)));
    at(11, 58, 59);
    tick();
    // The last tick was in 11:58, so this one covers 11:59, 12:00 and 12:01 and finds the task.
    at(12, 1, 1);  // the 12:00 tick never came
    EXPECT_TRUE(tick().handled);
    EXPECT_EQ(engine_->count("update_run"), 1);
    at(12, 1, 30);
    tick();
    EXPECT_EQ(engine_->count("update_run"), 1);
    // A long gap looks back a few minutes only.
    at(13, 10);
    tick();
    // The new time is written to the running program and counts from the next tick. At 13:40 it is
    // twenty minutes past, beyond the look back.
    core::cfg_replace("A_config", core::key::task_key(1, core::key::task_time), "13:20");
    at(13, 40);
    tick();
    EXPECT_EQ(engine_->count("update_run"), 1);
    EXPECT_TRUE(logged("05A: scheduler task of 13:20 missed"));
}

TEST_F(Scheduler, ATaskOfAnotherSiteDoesNotRunOnTheConnectedOne) {
    start_with(site_chains("A") + site_chains("B", task(1, "12:00", 0)));
    // The task belongs to B while A is connected, so the scheduler has to ask before changing the
    // site; the scripted answer keeps A.
    engine_->connect("A");
    testing_support::DialogScript script;
    script.then(testing_support::press(2));  // "Leave"
    at(12, 0);
    EXPECT_FALSE(tick().handled);
    EXPECT_EQ(selected(), "A");
    EXPECT_TRUE(logged("08B: scheduler task not started, another site stays selected"));
    EXPECT_EQ(engine_->count("update_run"), 0);
}

struct TimeCase {
    const char* time;
    int hour, minute;
    bool starts;
};

TEST_F(Scheduler, TaskTimes) {
    // For times out of range the clock stands where wrapping would put them: "24:00" and "23:60"
    // at 0:00, and "99:99" at 3:39, from 99 mod 24 and 99 mod 60. A reader that wrapped would
    // start the task.
    const TimeCase cases[] = {
        {"07:05", 7, 5, true},  {" 7:05", 7, 5, true},   {"7:05", 7, 5, false}, {"12.30", 12, 30, true},
        {"12:30", 12, 31, false}, {"23:59", 23, 59, true}, {"00:00", 0, 0, true},   {"ab:cd", 0, 0, false},
        {"12", 12, 0, false},     {"24:00", 0, 0, false},  {"23:60", 0, 0, false},  {"99:99", 3, 39, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.time);
        // Set before the start, so the program comes up within the task's own minute, which must
        // still count.
        at(c.hour, c.minute);
        start_with(site_chains("A", task(1, c.time, 0)));
        tick();
        EXPECT_EQ(engine_->count("update_run"), c.starts ? 1 : 0);
        // A stored time that is no time of day is refused aloud, once.
        const bool refused = !settings::task_time_read(c.time);
        const std::string line = "05A: scheduler time \"" + std::string(c.time) + "\" refused: it is no time of day";
        EXPECT_EQ(logged(line), refused);
        at(c.hour, c.minute + 1);
        tick();
        const auto lines = log_box_lines();
        EXPECT_EQ(std::count(lines.begin(), lines.end(), line), refused ? 1 : 0);
        // The next round starts the program again within the same test, so this one is closed and
        // its globals reset first.
        close();
        core::globals_reset();
    }
}

TEST_F(Scheduler, InactiveTasksAndBadActions) {
    // Written out by hand because task() always switches its task on. It is due at the same minute
    // as task 3, so an update_run here would betray it.
    std::string inactive = "cfgi(\"idc_advanced_scheduler2\",0)\ncfg(\"idc_advanced_scheduler2_time\",\"08:00\")\n"
                           "cfgi(\"idc_advanced_scheduler2_action\",0)\n";
    start_with(site_chains("A", inactive + task(3, "08:00", 7)) + site_chains("B"));
    // Selects B first, so that A being selected afterwards can only be the scheduler's doing.
    plat::list_select(core::global_facts().site_list, 1);
    at(8, 0);
    EXPECT_FALSE(tick().handled);
    EXPECT_TRUE(logged("08A: scheduler task activated"));
    EXPECT_EQ(selected(), "A");  // selected, then nothing to run
    EXPECT_TRUE(logged("05A: scheduler task action 7 refused: it is none of Update, Synchronize or both"));
    EXPECT_TRUE(engine_->calls.empty());
}

}  // namespace
