// The event loop: send and post, native messages, timers, the error
// boundary, and the loop's end.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/controls.h"
#include "platform/files.h"
#include "platform/gui.h"
#include "platform/testing.h"
#include "tests/support/top_windows.h"

namespace {

using plat::Answer;
using plat::Ev;
using plat::Event;
using plat::Win;

class Loop : public testing_support::TopWindowsTest {};

TEST_F(Loop, PostIsFirstInFirstOutAndSendIsImmediate) {
    std::vector<int> seen;
    Win w = window([&](Win, const Event& e) {
        if (e.kind == Ev::user) seen.push_back(e.id);
        return Answer::done();
    });
    plat::post(w, Event::user(1, 0));
    plat::post(w, Event::user(2, 0));
    plat::send(w, Event::user(3, 0));
    EXPECT_EQ(seen, std::vector<int>{3});
    plat::process_pending();
    EXPECT_EQ(seen, (std::vector<int>{3, 1, 2}));
}

TEST_F(Loop, NativeMessagesArriveOnlyOnceDeliveryIsOn) {
    int got = 0;
    Win w = window([&](Win, const Event& e) {
        if (e.kind == Ev::native && e.msg == 0xC400 && e.wparam == 7 && e.lparam == 9) ++got;
        return Answer::done();
    });
    plat::post_native(w, 0xC400, 7, 9);
    plat::process_pending();
    EXPECT_EQ(got, 0);
    plat::set_native_delivery(w, true);
    plat::post_native(w, 0xC400, 7, 9);
    plat::process_pending();
    EXPECT_EQ(got, 1);
}

// Runs what is pending until `done` holds; false when it still does not
// after `bound_ms`, so a tick that never comes fails the test, not hangs it.
bool wait_until(const std::function<bool()>& done, std::uint64_t bound_ms = 5000) {
    std::uint64_t end = plat::tick_count() + bound_ms;
    while (!done()) {
        if (plat::tick_count() > end) return false;
        plat::process_pending_wait(5);
    }
    return true;
}

TEST_F(Loop, KilledTimerNeverTicksAgainAndUnknownKillIsHarmless) {
    int ticks = 0;
    Win w = window([&](Win, const Event& e) {
        if (e.kind == Ev::timer) ++ticks;
        return Answer::done();
    });
    int id = plat::timer_start(w, 1);
    ASSERT_NE(id, 0);
    ASSERT_TRUE(wait_until([&] { return ticks > 0; }));
    plat::timer_kill(w, id);
    int after = ticks;
    for (int i = 0; i < 5; ++i) plat::process_pending_wait(3);
    EXPECT_EQ(ticks, after);
    plat::timer_kill(w, 99999);
    plat::timer_kill(w, id);
    EXPECT_FALSE(plat::timer_active(w, id));
}

TEST_F(Loop, TimerTicksAgainWhileItsHandlerWaitsInANestedLoop) {
    int depth = 0, max_depth = 0, ticks = 0;
    Win w = plat::no_win;
    int id = 0;
    w = window([&](Win, const Event& e) {
        if (e.kind != Ev::timer) return Answer::declined();
        ++ticks;
        ++depth;
        max_depth = std::max(max_depth, depth);
        if (depth == 1) {
            EXPECT_TRUE(wait_until([&] { return ticks >= 3; }));
        }
        --depth;
        return Answer::done();
    });
    id = plat::timer_start(w, 1);
    ASSERT_TRUE(wait_until([&] { return ticks >= 3; }));
    plat::timer_kill(w, id);
    EXPECT_GE(max_depth, 2);
}

// A run starts a deadline at each command and kills it at the answer, and
// waits with a bound at each pass: none of it sets the toolkit's timer again
// while it is set for sooner. A shorter timer started after them still ticks
// on time, and a wait's bound still ends the wait.
TEST_F(Loop, DeadlinesStartedAndKilledAtEachCommandLeaveTheToolkitsTimerAsItIs) {
    int ticks = 0;
    Win w = window([&](Win, const Event& e) {
        if (e.kind == Ev::timer) ++ticks;
        return Answer::done();
    });
    const int first = plat::timer_start(w, 60000);
    const long arms = plat::loop_alarm_arms();
    for (int i = 0; i < 200; ++i) {
        const int deadline = plat::timer_start(w, 60000 + i);
        plat::post(w, Event::user(1, 0));  // the answer
        plat::process_pending_wait(10000);
        plat::timer_kill(w, deadline);
    }
    EXPECT_LE(plat::loop_alarm_arms() - arms, 1) << "set again for a deadline or bound later than it";
    plat::timer_kill(w, first);
    const int quick = plat::timer_start(w, 5);
    EXPECT_TRUE(wait_until([&] { return ticks > 0; }));
    plat::timer_kill(w, quick);
    plat::process_pending_wait(30);  // returns: with nothing to come, its bound ends it
}

TEST_F(Loop, ExceptionsStopAtTheHandlerAndReachTheErrorHandler) {
    std::vector<int> errors;
    plat::set_error_handler([&](Win, int code) { errors.push_back(code); });
    Win w = window([](Win, const Event& e) -> Answer {
        if (e.kind == Ev::user) throw plat::RunError(4711, "x");
        if (e.kind == Ev::menu) throw std::runtime_error("y");
        return Answer::declined();
    });
    EXPECT_FALSE(plat::send(w, Event::user(1, 0)).handled);
    plat::post(w, Event::menu(5));
    plat::process_pending();
    EXPECT_EQ(errors, (std::vector<int>{4711, plat::err_unknown}));
}

TEST_F(Loop, AWindowDestroyedInItsOwnCreateEndsTheLoopAtOnce) {
    Win top = plat::create_top("t", plat::Rect{}, 0, {}, {}, [](Win w, const Event& e) {
        if (e.kind == Ev::create) plat::destroy(w);
        return Answer::declined();
    });
    EXPECT_FALSE(plat::alive(top));
    plat::message_loop(top);
}

TEST_F(Loop, NothingPostedOrTimedRunsWhileATopWindowIsBeingCreated) {
    std::vector<std::string> seen;
    bool creating = false;
    Win other = window([&](Win, const Event& e) {
        if (e.kind == Ev::user) seen.push_back(creating ? "posted inside" : "posted");
        if (e.kind == Ev::timer) seen.push_back(creating ? "tick inside" : "tick");
        return Answer::done();
    });
    int timer = 0;
    Win top = plat::create_top("t", plat::Rect{0, 0, 100, 100}, 0, {}, {}, [&](Win, const Event& e) {
        if (e.kind != Ev::create) return Answer::declined();
        creating = true;
        timer = plat::timer_start(other, 1);
        plat::post(other, Event::user(1, 0));
        // A wait inside the creation, as a slow service would make.
        for (int i = 0; i < 10; ++i) plat::process_pending_wait(5);
        plat::process_pending();
        creating = false;
        return Answer::done();
    });
    made_.push_back(top);
    EXPECT_TRUE(seen.empty());
    for (int i = 0; i < 50 && seen.size() < 2; ++i) plat::process_pending_wait(5);
    plat::timer_kill(other, timer);
    ASSERT_GE(seen.size(), 2u);
    EXPECT_EQ(seen[0], "posted");
    EXPECT_EQ(seen[1], "tick");
}

// A job's step that lets events through (a send) delivers what its handler
// posted in that pass, without a drain event that wakes the loop once more
// after it.
TEST_F(Loop, APassInTheMiddleOfAJobDeliversWhatWaitsWithoutWakingTheLoopAgain) {
    std::vector<int> seen, seen_in_pass;
    long posts_in_pass = -1;
    Win w = window([&](Win self, const Event& e) {
        if (e.kind != Ev::user) return Answer::done();
        seen.push_back(e.id);
        if (e.id == 1) {
            plat::post(self, Event::user(2, 0));
            const long before = plat::loop_drain_posts();
            plat::process_pending_busy();
            posts_in_pass = plat::loop_drain_posts() - before;
            seen_in_pass = seen;
        }
        return Answer::done();
    });
    plat::post(w, Event::user(1, 0));
    plat::process_pending();
    EXPECT_EQ(seen_in_pass, (std::vector<int>{1, 2}));
    EXPECT_EQ(posts_in_pass, 0);
}

// A static text given a new text asks its window for no new layout: a status
// field changes once a file, and each request woke the loop.
TEST_F(Loop, ANewTextOfAStaticTextAsksForNoLayout) {
    Win t = top([](Win, const Event&) { return Answer::declined(); });
    Win field = plat::create_control(t, plat::Ctl::static_text, 7, plat::Rect{4, 4, 104, 24}, "0 b/s", 0);
    plat::process_pending();
    const long before = plat::loop_layout_requests();
    for (int i = 1; i <= 5; ++i) {
        plat::set_text(field, std::to_string(i * 1000) + " b/s");
        plat::process_pending();
    }
    EXPECT_EQ(plat::loop_layout_requests(), before);
    EXPECT_EQ(plat::text(field), "5000 b/s");
    EXPECT_EQ(plat::client_rect(field).width(), 100);
    // It is still placed and sized as the program says.
    plat::move(field, plat::Rect{4, 4, 164, 30});
    EXPECT_EQ(plat::client_rect(field).width(), 160);
    EXPECT_EQ(plat::client_rect(field).height(), 26);
}

TEST_F(Loop, MessageLoopEndsWhenTheMainWindowIsDestroyed) {
    Win top = plat::create_top("t", plat::Rect{0, 0, 100, 100}, 0, {}, {}, [](Win, const Event&) {
        return Answer::declined();
    });
    plat::post(top, Event::user(1, 0));
    Win killer = window([top](Win, const Event& e) {
        if (e.kind == Ev::user) plat::request_close(top);
        return Answer::done();
    });
    plat::post(killer, Event::user(1, 0));
    plat::message_loop(top);
    EXPECT_FALSE(plat::alive(top));
}

}  // namespace
