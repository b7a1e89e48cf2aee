// Dial-up before a connect: attempts with a delay between them that the
// user's Stop ends, and the hang-up of the oldest connection made.
#include "core/flags.h"
#include "core/log.h"
#include "core/statusline.h"
#include "core/work.h"
#include "platform/dialup.h"
#include "platform/scope_guard.h"
#include "transfer/session_facts_internal.h"
#include "transfer/transfer.h"

namespace transfer {

namespace {

// The waiting window ends the delay when its timer fires, and goes with it.
plat::Answer wait_window_eh(plat::Win w, const plat::Event& e) {
    // Only the timer matters here. It is killed first so that it can't fire again, and clearing
    // static_wait lets the loop in static_repeat_wait end.
    if (e.kind != plat::Ev::timer) return plat::Answer::declined();
    plat::timer_kill(w, e.id);
    auto& f = class_facts();
    f.static_wait = false;
    // The record is cleared only while it still names this window, so that a newer delay's record
    // survives.
    if (f.waiting && f.waiting->window == w) f.waiting.reset();
    plat::destroy(w);
    return plat::Answer::done();
}

// Events are processed while waiting, so the windows stay responsive and other handlers may run
// before this returns. The flag is read afresh on each round.
void static_repeat_wait() {
    core::WorkMarker busy;
    while (class_facts().static_wait) plat::process_pending_wait(plat::no_bound);
}

// The invisible window exists to receive the timer event. The record and the flag are set before
// the loop starts, because the loop returns at once while the flag is false.
void delay(int seconds) {
    auto& f = class_facts();
    plat::Win parent = core::global_facts().main;
    if (!plat::alive(parent)) parent = plat::desktop();
    plat::Win w = plat::create_modeless(parent, "", plat::Rect{0, 0, 0, 0}, plat::st_invisible | plat::st_disabled,
                                        wait_window_eh);
    core::log_at(core::LogLevel::info, "Waiting " + std::to_string(seconds) + " seconds");
    int timer = plat::timer_start(w, seconds * 1000);
    f.waiting = DialupWait{w, timer};
    f.static_wait = true;
    static_repeat_wait();
}

}  // namespace

// Returns true without dialling when dial-up is off or the internet is already reachable. An
// account is put on the hang-up list only when dialled here, so a connection that already existed
// is not hung up later.
bool FtpSession::dial_up(int use_dialup, const std::string& account, int attempts, int delay_seconds) {
    if (use_dialup == 0) return true;
    if (closed_) return false;
    // Events handled during a delay may release this session; the reference keeps the object until
    // the method returns.
    SessionPtr keep = shared_from_this();
    auto& f = class_facts();
    f.stop = false;
    plat::ScopeGuard end = step_flag(core::flag_key::dialup, false);
    if (plat::internet_connected()) return true;
    for (;;) {
        core::status_text_set("Establishing dial-up connection");
        core::log_at(core::LogLevel::info, "Establishing dial-up connection");
        if (plat::dialup_dial(account)) {
            core::log_at(core::LogLevel::info, "Dial-up connection with " + account + " established");
            f.connection_to_hangup.push_back(account);
            return true;
        }
        delay(delay_seconds);
        if (f.stop) {
            f.stop = false;
            return false;
        }
        // The count is of retries, not dials: with attempts 2 the line is dialled three times, and
        // a delay follows each failure, the last one too.
        if (attempts - 1 < 0) {
            core::log_at(core::LogLevel::retry, "Last try out");
            return false;
        }
        core::log_at(core::LogLevel::retry, "Retrying (" + std::to_string(attempts) + ")");
        --attempts;
    }
}

// Hangs up one connection per call, the oldest first. With hangup 0 nothing is done and the result
// is true; false means there was none to hang up.
bool dialup_hangup(int hangup) {
    if (hangup == 0) return true;
    auto& f = class_facts();
    if (f.connection_to_hangup.empty()) return false;
    std::string account = f.connection_to_hangup.front();
    f.connection_to_hangup.pop_front();
    core::log_at(core::LogLevel::info, "Hanging up...");
    plat::dialup_hangup(account);
    return true;
}

// Holds a value from the start of a delay until its timer fires.
std::optional<DialupWait> dialup_waiting() { return class_facts().waiting; }

}  // namespace transfer
