// The layer's spine: set-up, opening a control connection, the answer queue
// with its notices, the last error, closing sockets and sessions, shutdown.
#include <cctype>

#include "ftp/layer_internal.h"

namespace ftp {

namespace detail {

// Keeps the layer's whole state in one static Layer and manages the life of its sessions.
// ftplay_setup stores the time-out and log callback, and ftplay_open starts a connect attempt.
// Answers are queued under their connection and announced by a message posted to the owner's
// window, which fetches them through ftplay_next_answer. Teardown goes from the data connection
// and its transfer to the session record and then the control socket, while shutdown destroys the
// window last because running timers are tied to it.
Layer& layer() {
    static Layer l;
    return l;
}

// The pointer lasts only until the session is erased, so look it up again after a call that may
// drop it.
Session* session(Conn c) {
    auto& m = layer().sessions;
    auto it = m.find(c);
    return it == m.end() ? nullptr : &it->second;
}

// A step of a running walk keeps mkd_dir; a fresh command must not inherit it.
void set_pending(Conn c, const ftp_command& p, bool walk_step) {
    Session* s = session(c);
    if (!s) return;
    s->pending = p;
    if (!walk_step) s->mkd_dir.reset();
}

std::optional<Socket> data_socket(Conn c, DataRole role) {
    Session* s = session(c);
    if (!s || !s->data || s->data->role != role) return std::nullopt;
    return s->data->socket;
}

std::optional<Conn> session_of(Socket data) {
    for (const auto& [c, s] : layer().sessions)
        if (s.data && s.data->socket == data) return c;
    return std::nullopt;
}

// Tries control connections, then data connections, then unfinished connect attempts. The result
// points into the record found and dies with it.
SocketEvents* events_of(Socket s) {
    auto& l = layer();
    if (Session* r = session(s)) return &r->events;
    if (auto c = session_of(s)) return &session(*c)->data->events;
    if (auto fc = l.for_connect.find(s); fc != l.for_connect.end()) return &fc->second.events;
    return nullptr;
}

// Every answer is copied into the table here, from a reference: GCC 12
// falsely reports members of the other alternatives as maybe uninitialized
// when a variant temporary is moved in at the caller.
void queue_answer(Conn c, const ftplay_win& owner, const ftp_answer& a) {
    Session* s = session(c);
    // Progress does not settle a command: answer_owed stays set, and with it keep_deadline's
    // reason to run the reply timer.
    if (s && !std::holds_alternative<ans::progress>(a)) s->answer_owed = false;
    // Stored before the notice is posted, so the owner finds the answer when the message arrives.
    layer().ftplay_answer.add({c, a});
    plat::post_native(owner.window, owner.msg_id, c, 0);
}

void ftplay_report(Conn c, const ftp_answer& a) {
    if (Session* s = session(c)) queue_answer(c, s->owner, a);
}

void ftplay_debug(const std::string& text) {
    auto& d = layer().debug_file;
    if (!d || !*d) return;
    try {
        (*d)(text);
    } catch (...) {
        // The owner's log failing is no reason to stop the protocol.
    }
}

void ftplay_close_socket(Socket s) {
    ftplay_kill_socket_timers(s);
    try {
        net::msglay_close(s);
    } catch (const plat::RunError&) {
    }
}

// Resets instead of closing: an orderly close would tell the server that a half-sent upload is
// complete.
void ftplay_drop_data_socket(Socket s) {
    ftplay_kill_socket_timers(s);
    try {
        net::msglay_reset(s);
    } catch (const plat::RunError&) {
    }
}

void ftplay_reset_data(Conn c) {
    if (Session* s = session(c); s && s->data) {
        // Copied out first, since the next step destroys the record that holds it.
        Socket data = s->data->socket;
        s->data.reset();
        ftplay_drop_data_socket(data);
    }
    // Comes after the data record is gone, and discards an unfinished download's part file.
    ftplay_clear_transfer(c);
    if (Session* s = session(c)) s->unique_file.reset();
}

void ftplay_close_data(Conn c) {
    ftplay_reset_data(c);
    // ftplay_reset_data leaves f_read alone, because an upload may open its source before its data
    // connection exists.
    if (Session* s = session(c)) s->f_read.reset();
}

namespace {

void forget_answers(Conn c) {
    auto& l = layer();
    l.ftplay_answer.remove_if([c](const auto& r) { return r.first == c; });
}

// The owner opens anew: nothing of the old session is given any more.
void ftplay_close_session(Conn c) {
    drop_session(c);
    forget_answers(c);
}

void ftplay_close_all_sessions() {
    // Collected first, because closing a session erases it from the map being walked.
    std::vector<Conn> open;
    for (const auto& [c, s] : layer().sessions)
        if (s.established) open.push_back(c);
    for (Conn c : open) ftplay_close_session(c);
}

// Every socket of the message layer goes, the sessions' among them.
void ftplay_close_all() {
    auto& l = layer();
    while (!l.sessions.empty()) forget_session(l.sessions.begin()->first);
    net::msglay_close_all();
}

}  // namespace

// Queued answers survive this, so a close reported just before drop_session can still be fetched.
void forget_session(Conn c) {
    ftplay_close_data(c);
    layer().sessions.erase(c);
}

void drop_session(Conn c) {
    forget_session(c);
    ftplay_close_socket(c);
}

void ftplay_arm_accept_timer(Socket s) {
    auto c = session_of(s);
    // No timer once the data connection is up, or while no time-out has been set.
    if (!c || session(*c)->transfer.data_connect || !layer().nettime) return;
    session(*c)->data->accept_timer.start(*layer().nettime);
}

}  // namespace detail

using namespace detail;

// Deadlines run in steps of at most 60 seconds: 90 gives a 60000 ms timer, then one of 30000 ms.
void ftplay_setup(ftplay_debug_callback debug, std::uint32_t timeout_seconds) {
    ftplay_ensure_window();
    auto& l = layer();
    l.nettime = timeout_seconds;
    if (debug) l.debug_file = std::move(debug);
}

void ftplay_open(const std::string& host_given, std::uint16_t port, plat::Win window, std::uint32_t msg_id) {
    ftplay_ensure_window();
    ftplay_close_all_sessions();
    auto& l = layer();
    ftplay_win owner{window, msg_id};
    std::string host = host_given;
    // Lowers ASCII letters only, whatever the locale: "FTP.Host" becomes "ftp.host".
    for (char& ch : host)
        if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
    Conn c = 0;
    try {
        c = net::msglay_open_connect({net::msglay_processevents{net::pump::automatic}}, ftplay_socket_event, port,
                                     host);
    } catch (const plat::RunError& e) {
        ftplay_report_connect_error(owner, e.code);
    }
    if (!l.nettime) return;
    ForConnect fc;
    fc.owner = owner;
    fc.port = port;
    fc.host = host;
    if (!fc.connect_timer.start(*l.nettime)) return;
    // Filed under the attempt's socket, so that on expiry connect_timed_out can close it and tell
    // the owner.
    l.for_connect.emplace(c, std::move(fc));
}

// Takes one answer per call and needs no live session. Nullopt is normal when a notice outlives
// answers that were forgotten.
std::optional<ftp_answer> ftplay_next_answer(Conn c) {
    auto& t = layer().ftplay_answer;
    auto r = t.find([c](const auto& a) { return a.first == c; });
    if (!r) return std::nullopt;
    t.remove_first([c](const auto& a) { return a.first == c; });
    return r->second;
}

std::pair<int, std::string> ftplay_last_error() {
    if (layer().lasterror) return {*layer().lasterror, ""};
    return {0, "There is no errors"};
}

void ftplay_shutdown() {
    ftplay_close_all();
    auto& l = layer();
    // Their time-outs go with them, before the window they were set on.
    l.for_connect.clear();
    // Without a window the stored settings and last error stay as they are.
    if (!l.ftp_window) return;
    plat::Win w = l.ftp_window;
    plat::destroy(w);
    l.ftp_window = plat::no_win;
    l.lasterror.reset();
    l.debug_file.reset();
    l.nettime.reset();
}

ftplay_view ftplay_inspect(Conn c) {
    auto& l = layer();
    ftplay_view v;
    Session* s = session(c);
    if (s) v.pending = s->pending;
    if (s && s->reply_timer.running()) v.reply_timers.push_back(s->reply_timer.id());
    // Lists the timers of all connect attempts, not just c's.
    for (const auto& [attempt, fc] : l.for_connect)
        if (fc.connect_timer.running()) v.connect_timers.push_back(fc.connect_timer.id());
    if (s && s->data) {
        for (const Deadline* d : {&s->data->accept_timer, &s->data->connection_timer})
            if (d->running()) v.data_timers.push_back(d->id());
    }
    for (const auto& a : l.ftplay_answer.all())
        if (a.first == c) ++v.queued_answers;
    v.established = s && s->established;
    v.busy_port = l.busy_port;
    v.answer_held = s && s->held_answer;
    if (s) {
        // Bytes written once a download has begun; before that, bytes that arrived early and were
        // held.
        v.data_in = s->transfer.download ? s->transfer.download->written : s->transfer.incoming_bytes;
        v.data_ended = s->transfer.data_recvd;
        v.data_up = s->transfer.data_connect;
    }
    return v;
}

plat::Win ftplay_window() { return layer().ftp_window; }

}  // namespace ftp
