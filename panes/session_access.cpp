// What the panes read of the session facts, and the keep-alive timer on
// the local pane, which the engine starts through its pane link.
#include "core/globals.h"
#include "core/ids.h"
#include "panes/panes_internal.h"
#include "transfer/transfer.h"

namespace panes {

namespace {

// Keeps a single keep-alive timer on the local pane. Once session_link_install has put
// noop_timer_start into the pane link, the engine can start the timer through it. noop_tick then
// answers that timer's events, and stops the timer when no session is left.
struct NoopFacts {
    plat::Win pane = plat::no_win;
    int timer = 0;
};
NoopFacts& noop() { return core::module_facts<NoopFacts>(); }

}  // namespace

std::optional<core::FtpSessionFact> ftp_session_find() {
    if (auto f = core::global_facts().ftp_session.first()) return *f;
    return std::nullopt;
}

void noop_timer_start(int seconds) {
    plat::Win pane = plat::child_by_id(core::global_facts().main, core::id_local_pane);
    if (!pane) return;
    auto& n = noop();
    // An earlier timer is killed on the pane it was started on, so at most one runs.
    if (n.timer) plat::timer_kill(n.pane, n.timer);
    n.pane = pane;
    n.timer = plat::timer_start(pane, seconds * 1000);
}

int noop_timer_id() { return noop().timer; }

std::optional<plat::Answer> noop_tick(plat::Win w, const plat::Event& e) {
    auto& n = noop();
    // Id 0 stands for no timer, so a stopped timer matches no event.
    if (e.kind != plat::Ev::timer || w != n.pane || e.id != n.timer || !n.timer) return std::nullopt;
    if (core::has_flag(core::flag_key::start)) return plat::Answer::done();
    if (auto f = ftp_session_find()) {
        if (auto s = transfer::session_owner(f->session)) s->send_noop();
        return plat::Answer::done();
    }
    // Clearing the id keeps the next start from killing this timer twice.
    plat::timer_kill(w, n.timer);
    n.timer = 0;
    return plat::Answer::done();
}

void session_link_install() {
    auto& link = transfer::pane_link();
    link.noop_timer_start = noop_timer_start;
}

}  // namespace panes
