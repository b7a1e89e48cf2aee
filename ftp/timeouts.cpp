// The layer's time-outs: timers on the layer window, each kept in the record
// of what it guards (a session, its data connection, a connect attempt).
#include "core/log.h"
#include "ftp/layer_internal.h"

namespace ftp::detail {

bool Deadline::start(std::uint32_t seconds) {
    stop();
    auto& l = layer();
    if (!l.ftp_window) return false;
    auto [ms, rest] = ftplay_timer_split(seconds);
    int id = plat::timer_start(l.ftp_window, ms);
    if (id == 0) return false;
    win_ = l.ftp_window;
    id_ = id;
    rest_ = rest;
    return true;
}

void Deadline::stop() {
    if (id_ == 0) return;
    if (!Layer::ending) plat::timer_kill(win_, id_);
    id_ = 0;
    rest_ = 0;
}

namespace {

enum class Kind { reply, connection, accept, connect };

void connect_timed_out(Socket attempt) {
    // The attempt is given up: its socket goes, so a late outcome finds nothing.
    auto& l = layer();
    auto fc = l.for_connect.find(attempt);
    if (fc == l.for_connect.end()) return;
    ftplay_win owner = fc->second.owner;
    l.for_connect.erase(fc);
    ftplay_close_socket(attempt);
    try {
        ftplay_report_connect_error(owner, ftplay_err_timeout);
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

// The step that ran out is over; a deadline with seconds left runs on in
// its record.
void expire(Kind k, Deadline& d, Socket s) {
    std::uint32_t rest = d.rest();
    d.stop();
    if (rest > 0) {
        d.start(rest);
        return;
    }
    switch (k) {
        case Kind::reply: reply_timed_out(s); break;
        case Kind::connection: ftplay_data_error(s, ftplay_err_timeout, 1); break;
        case Kind::accept: ftplay_data_error(s, ftplay_err_timeout, 1); break;
        case Kind::connect: connect_timed_out(s); break;
    }
}

// Only while one runs: what moves a command on keeps its deadline, and
// starts none once the command has its answer.
void restart_reply_timer(Conn c) {
    Session* s = session(c);
    if (s && s->reply_timer.running()) start_reply_timer_now(c);
}

}  // namespace

std::pair<int, std::uint32_t> ftplay_timer_split(std::uint32_t seconds) {
    if (seconds <= 60) return {static_cast<int>(seconds * 1000), 0};
    return {60000, seconds - 60};
}

void ftplay_start_connection_timer(Socket data, std::uint32_t seconds) {
    auto c = session_of(data);
    if (c) session(*c)->data->connection_timer.start(seconds);
}

void ftplay_kill_socket_timers(Socket id) {
    auto& l = layer();
    if (Session* s = session(id)) {
        s->reply_timer.stop();
        if (s->data) s->data->accept_timer.stop();
    }
    if (auto c = session_of(id)) {
        DataSocket& d = *session(*c)->data;
        d.connection_timer.stop();
        d.accept_timer.stop();
    }
    if (auto fc = l.for_connect.find(id); fc != l.for_connect.end()) fc->second.connect_timer.stop();
}

void ftplay_end_command(Conn c) {
    Session* s = session(c);
    if (!s) return;
    s->reply_timer.stop();
    if (s->data) ftplay_kill_socket_timers(s->data->socket);
    s->held_answer.reset();
    if (!s->reply_due) return;
    s->reply_due = false;
    ++s->owed_replies;
}

void start_reply_timer_now(Conn c) {
    Session* s = session(c);
    if (s && layer().nettime) s->reply_timer.start(*layer().nettime);
}

void preliminary_progress(Conn c) {
    Session* s = session(c);
    if (!s || s->preliminary_taken) return;
    s->preliminary_taken = true;
    restart_reply_timer(c);
}

void transfer_moved(Conn c) {
    Session* s = session(c);
    if (!s) return;
    if (s->data && s->data->role == DataRole::receiving && layer().nettime)
        s->data->connection_timer.start(*layer().nettime);
    restart_reply_timer(c);
}

void keep_deadline(Conn c) {
    Session* s = session(c);
    if (!s) return;
    const Transfer& t = s->transfer;
    bool due = s->answer_owed || s->reply_due || (t.data_open && t.data_close);
    bool running = s->reply_timer.running();
    if (due && !running) start_reply_timer_now(c);
    if (!due && running) s->reply_timer.stop();
}

bool timer_expired(int id) {
    auto& l = layer();
    if (id == 0) return false;
    for (auto& [c, s] : l.sessions) {
        if (s.reply_timer.id() == id) {
            expire(Kind::reply, s.reply_timer, c);
            return true;
        }
    }
    for (auto kind : {Kind::connection, Kind::accept}) {
        for (auto& [c, s] : l.sessions) {
            if (!s.data) continue;
            Deadline& d = kind == Kind::connection ? s.data->connection_timer : s.data->accept_timer;
            if (d.id() != id) continue;
            expire(kind, d, s.data->socket);
            return true;
        }
    }
    for (auto& [attempt, fc] : l.for_connect) {
        if (fc.connect_timer.id() != id) continue;
        expire(Kind::connect, fc.connect_timer, attempt);
        return true;
    }
    return false;
}

}  // namespace ftp::detail
