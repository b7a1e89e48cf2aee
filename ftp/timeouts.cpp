// The layer's time-outs: timers on the layer window, one record each, run as
// a chain of steps of at most 60 seconds.
#include "core/log.h"
#include "ftp/layer_internal.h"

namespace ftp::detail {

namespace {

enum class Kind { reply, connection, accept, connect };

bool start(Kind k, Timer t, std::uint32_t seconds) {
    auto& l = L();
    if (!l.ftp_window) return false;
    auto [ms, rest] = ftplay_timer_split(seconds);
    t.id = plat::timer_start(l.ftp_window, ms);
    if (t.id == 0) return false;
    t.rest = rest;
    switch (k) {
        case Kind::reply: l.ftp_timer.add(t); break;
        case Kind::connection: l.ftp_connection_timer.add(t); break;
        case Kind::accept: l.ftp_accept_timer.add(t); break;
        case Kind::connect: l.ftp_connect_timer.add(t); break;
    }
    return true;
}

void connect_timed_out(const Timer& t) {
    // The attempt is given up: its socket goes, so a late outcome finds nothing.
    auto& l = L();
    l.for_connect.remove_if([&](const ForConnect& f) { return f.conn == t.socket; });
    ftplay_close_socket(t.socket);
    try {
        ftplay_report_connect_error(t.owner, ftplay_err_timeout);
    } catch (const plat::RunError&) {
    }
}

// The reply did not come: the command ends with one answer, the kept one
// of a broken data connection or the time-out, and nothing of its transfer
// answers after it. While an earlier reply is still owed, or a late one was
// taken during this wait, no later reply can be placed: the connection is
// closed, as if the server had closed it.
void reply_timed_out(Conn c) {
    Session* s = session(c);
    if (!s) return;
    const bool out_of_step = s->owed_replies > 0 || s->late_taken;
    std::optional<ftp_answer> held = std::move(s->held_answer);
    ftplay_end_command(c);
    ftplay_close_data(c);
    if (held) ftplay_give_answer(c, *held);
    else ftplay_session_error(c, ftplay_err_timeout, 1);
    if (!out_of_step || !session(c)) return;
    core::log_at(core::LogLevel::error, "Replies out of step with the commands: connection closed");
    ftplay_report(c, ans::close{});
    drop_session(c);
}

void expire(Kind k, const Timer& t) {
    if (t.rest > 0) {
        start(k, t, t.rest);
        return;
    }
    switch (k) {
        case Kind::reply: reply_timed_out(t.conn); break;
        case Kind::connection: ftplay_data_error(t.socket, ftplay_err_timeout, 1); break;
        case Kind::accept: ftplay_data_error(t.socket, ftplay_err_timeout, 1); break;
        case Kind::connect: connect_timed_out(t); break;
    }
}

}  // namespace

std::pair<int, std::uint32_t> ftplay_timer_split(std::uint32_t seconds) {
    if (seconds <= 60) return {static_cast<int>(seconds * 1000), 0};
    return {60000, seconds - 60};
}

bool ftplay_start_reply_timer(Conn c, std::uint32_t seconds) {
    Timer t;
    t.conn = c;
    return start(Kind::reply, t, seconds);
}

bool ftplay_start_connection_timer(Socket s, std::uint32_t seconds) {
    Timer t;
    t.socket = s;
    return start(Kind::connection, t, seconds);
}

bool ftplay_start_accept_timer(Conn c, Socket data, std::uint32_t seconds) {
    Timer t;
    t.conn = c;
    t.socket = data;
    return start(Kind::accept, t, seconds);
}

bool ftplay_start_connect_timer(const ftplay_win& owner, Socket attempt, std::uint32_t seconds) {
    Timer t;
    t.owner = owner;
    t.socket = attempt;
    return start(Kind::connect, t, seconds);
}

void kill_timers(plat::Facts<Timer>& t, const std::function<bool(const Timer&)>& match) {
    for (const Timer& r : t.all()) {
        if (!match(r)) continue;
        t.remove_first([&](const Timer& x) { return x.id == r.id; });
        plat::timer_kill(L().ftp_window, r.id);
    }
}

void ftplay_kill_socket_timers(Socket id) {
    auto& l = L();
    kill_timers(l.ftp_timer, [id](const Timer& t) { return t.conn == id; });
    kill_timers(l.ftp_connection_timer, [id](const Timer& t) { return t.socket == id; });
    kill_timers(l.ftp_accept_timer, [id](const Timer& t) { return t.socket == id; });
    kill_timers(l.ftp_accept_timer, [id](const Timer& t) { return t.conn == id; });
    kill_timers(l.ftp_connect_timer, [id](const Timer& t) { return t.socket == id; });
}

void ftplay_end_command(Conn c) {
    auto& l = L();
    kill_timers(l.ftp_timer, [c](const Timer& t) { return t.conn == c; });
    kill_timers(l.ftp_accept_timer, [c](const Timer& t) { return t.conn == c; });
    Session* s = session(c);
    if (!s) return;
    if (s->data) ftplay_kill_socket_timers(s->data->socket);
    s->held_answer.reset();
    if (!s->reply_due) return;
    s->reply_due = false;
    ++s->owed_replies;
}

void start_reply_timer_now(Conn c) {
    if (L().nettime) ftplay_start_reply_timer(c, *L().nettime);
}

void restart_reply_timer(Conn c) {
    auto& l = L();
    auto first = l.ftp_timer.find([c](const Timer& t) { return t.conn == c; });
    if (!first) return;
    l.ftp_timer.remove_first([&](const Timer& t) { return t.id == first->id; });
    plat::timer_kill(l.ftp_window, first->id);
    start_reply_timer_now(c);
}

void keep_deadline(Conn c) {
    auto& l = L();
    Session* s = session(c);
    if (!s) return;
    const Transfer& t = s->transfer;
    bool due = s->reply_due || (t.data_open && t.data_close);
    bool running = l.ftp_timer.any([c](const Timer& r) { return r.conn == c; });
    if (due && !running) start_reply_timer_now(c);
    if (!due && running) kill_timers(l.ftp_timer, [c](const Timer& r) { return r.conn == c; });
}

bool timer_expired(int id) {
    auto& l = L();
    const std::pair<plat::Facts<Timer>*, Kind> tables[] = {
        {&l.ftp_timer, Kind::reply},
        {&l.ftp_connection_timer, Kind::connection},
        {&l.ftp_accept_timer, Kind::accept},
        {&l.ftp_connect_timer, Kind::connect},
    };
    for (auto [table, kind] : tables) {
        auto r = table->find([id](const Timer& t) { return t.id == id; });
        if (!r) continue;
        table->remove_first([id](const Timer& t) { return t.id == id; });
        plat::timer_kill(l.ftp_window, id);
        expire(kind, *r);
        return true;
    }
    return false;
}

}  // namespace ftp::detail
