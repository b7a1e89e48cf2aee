// The event loop: starting the toolkit, the message loop, pending events,
// sending and posting events, and timers.
#pragma once

#include <cstdint>

#include "platform/window.h"

namespace plat {

// Starts the toolkit (once). Safe to call again.
void app_init();
// Runs the message loop until `main` is destroyed; returns at once when it is
// already gone (a main window destroyed inside its own e_create).
void message_loop(Win main);
// Runs everything pending and returns.
void process_pending();
// Like process_pending, but blocks up to max_ms when nothing is pending;
// with no_bound until something comes (a posted event, a socket, a timer
// tick, input). While it waits, windows are painted a few times a second at
// most.
constexpr int no_bound = -1;
void process_pending_wait(int max_ms = 20);
// Like process_pending, for a job at work in the middle of its task: paints
// are held as in process_pending_wait.
void process_pending_busy();

// ---- events ----
Answer send(Win w, const Event& e);  // direct, re-entrant
void post(Win w, const Event& e);    // first in, first out
void set_native_delivery(Win w, bool on);
void post_native(Win w, std::uint32_t msg, std::uintptr_t wp, std::intptr_t lp);

// ---- timers ----
// Starts a timer; returns its id (never 0). Ticks arrive as posted e_timer
// events, re-entrant with respect to the handler that is running.
int timer_start(Win w, int period_ms);
void timer_kill(Win w, int id);  // unknown ids are harmless
bool timer_active(Win w, int id);
// Kills the timer with this id, whichever window it belongs to; unknown ids are harmless.
void timer_kill_any(int id);

}  // namespace plat
