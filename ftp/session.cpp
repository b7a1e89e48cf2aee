// The layer's spine: set-up, opening a control connection, the answer queue
// with its notices, the last error, closing sockets and sessions, shutdown.
#include <cctype>

#include "ftp/layer.h"

namespace ftp {

namespace detail {

Layer& L() {
    static Layer l;
    return l;
}

std::optional<SockCond> cond_get(Conn c) {
    return L().ftp_sock_cond.find([c](const SockCond& r) { return r.conn == c; });
}

void set_pending(Conn c, const ftp_command& p) {
    auto old = cond_get(c);
    if (!old) return;
    L().ftp_sock_cond.remove_first([c](const SockCond& r) { return r.conn == c; });
    L().ftp_sock_cond.add(SockCond{c, old->owner, p});
}

bool has(const plat::Facts<Conn>& t, Conn c) {
    return t.any([c](Conn x) { return x == c; });
}

void flag(plat::Facts<Conn>& t, Conn c) { t.add(c); }

std::optional<Socket> data_socket(Conn c, const std::string& kind) {
    auto r = L().sock_acc.find([&](const SockAcc& a) { return a.conn == c && a.kind == kind; });
    if (!r) return std::nullopt;
    return r->socket;
}

std::optional<Conn> session_of(Socket s) {
    auto r = L().sock_acc.find([s](const SockAcc& a) { return a.socket == s; });
    if (!r) return std::nullopt;
    return r->conn;
}

void ftplay_report(Conn c, const ftp_answer& a) {
    auto cond = cond_get(c);
    if (!cond) return;
    L().ftplay_answer.add({c, a});
    plat::post_native(cond->owner.window, cond->owner.msg_id, c, 0);
}

void ftplay_debug(const std::string& text) {
    auto& d = L().debug_file;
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

void ftplay_drop_data_socket(Socket s) {
    ftplay_kill_socket_timers(s);
    try {
        net::msglay_close_now(s);
    } catch (const plat::RunError&) {
    }
}

void ftplay_close_data(Conn c) {
    auto& l = L();
    for (const SockAcc& a : l.sock_acc.all()) {
        if (a.conn != c) continue;
        l.sock_acc.remove_first([&](const SockAcc& x) { return x.conn == a.conn && x.socket == a.socket; });
        ftplay_drop_data_socket(a.socket);
    }
    ftplay_clear_transfer(c);
    l.unique_file.remove_if([c](const UniqueFile& u) { return u.conn == c; });
    l.f_read.close();
    l.f_write.close();
}

namespace {

void remove_session_records(Conn c) {
    auto& l = L();
    std::erase_if(l.msglay_answer, [c](const auto& r) { return r.first == c; });
    l.ftplay_answer.remove_if([c](const auto& r) { return r.first == c; });
    l.ftp_sock_cond.remove_if([c](const SockCond& r) { return r.conn == c; });
    l.ftp_created_dirs.remove_if([c](const CreatedDir& r) { return r.conn == c; });
    l.control_sock.remove_if([c](Conn x) { return x == c; });
    l.replies.erase(c);
    l.mkd_dir.remove_if([c](const MkdDir& r) { return r.conn == c; });
    l.pasv_answer.remove_if([c](const PasvAnswer& r) { return r.conn == c; });
    l.pasv_warned.remove_if([c](Conn x) { return x == c; });
    forget_type(c);
}

void ftplay_close_session(Conn c) {
    if (cond_get(c)) {
        ftplay_close_data(c);
        ftplay_close_socket(c);
        remove_session_records(c);
        return;
    }
    ftplay_close_socket(c);
    auto& l = L();
    std::erase_if(l.msglay_answer, [c](const auto& r) { return r.first == c; });
    l.ftplay_answer.remove_if([c](const auto& r) { return r.first == c; });
}

void ftplay_close_all_sessions() {
    for (Conn c : L().control_sock.all()) ftplay_close_session(c);
}

void ftplay_close_all() {
    auto& l = L();
    if (auto first = l.control_sock.first()) {
        Conn c = *first;
        l.control_sock.remove_first([c](Conn x) { return x == c; });
        ftplay_close_data(c);
        ftplay_close_socket(c);
        net::msglay_close_all();
        l.ftp_created_dirs.clear();
        l.replies.clear();
        l.ftp_sock_cond.clear();
        l.type_image.clear();
        l.type_asked.clear();
        return;
    }
    net::msglay_close_all();
    l.replies.clear();
    l.ftp_sock_cond.clear();
    l.type_image.clear();
    l.type_asked.clear();
    l.sock_acc.clear();
    l.unique_file.clear();
    l.ftp_created_dirs.clear();
}

}  // namespace

void drop_session(Conn c) {
    ftplay_close_data(c);
    ftplay_close_socket(c);
    auto& l = L();
    l.ftp_sock_cond.remove_if([c](const SockCond& r) { return r.conn == c; });
    l.control_sock.remove_if([c](Conn x) { return x == c; });
    l.ftp_created_dirs.remove_if([c](const CreatedDir& r) { return r.conn == c; });
    l.replies.erase(c);
    l.mkd_dir.remove_if([c](const MkdDir& r) { return r.conn == c; });
    l.pasv_answer.remove_if([c](const PasvAnswer& r) { return r.conn == c; });
    l.pasv_warned.remove_if([c](Conn x) { return x == c; });
    forget_type(c);
    std::erase_if(l.msglay_answer, [c](const auto& r) { return r.first == c; });
}

void ftplay_arm_accept_timer(Socket s) {
    auto c = session_of(s);
    if (!c || has(L().data_connect, *c) || !L().nettime) return;
    ftplay_start_accept_timer(*c, s, *L().nettime);
}

}  // namespace detail

using namespace detail;

void ftplay_setup(ftplay_debug_callback debug, std::uint32_t timeout_seconds) {
    ftplay_ensure_window();
    auto& l = L();
    l.nettime = timeout_seconds;
    if (debug) l.debug_file = std::move(debug);
}

void ftplay_open(const std::string& host_given, std::uint16_t port, plat::Win window, std::uint32_t msg_id) {
    ftplay_ensure_window();
    ftplay_close_all_sessions();
    auto& l = L();
    l.f_write.close();
    l.f_read.close();
    ftplay_win owner{window, msg_id};
    std::string host = host_given;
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
    if (!ftplay_start_connect_timer(owner, c, *l.nettime)) return;
    l.for_connect.add(ForConnect{c, owner, port, host});
}

std::optional<ftp_answer> ftplay_next_answer(Conn c) {
    auto& t = L().ftplay_answer;
    auto r = t.find([c](const auto& a) { return a.first == c; });
    if (!r) return std::nullopt;
    t.remove_first([c](const auto& a) { return a.first == c; });
    return r->second;
}

std::pair<int, std::string> ftplay_last_error() {
    if (L().lasterror) return {*L().lasterror, ""};
    return {0, "There is no errors"};
}

void ftplay_shutdown() {
    ftplay_close_all();
    auto& l = L();
    l.for_connect.clear();
    if (!l.ftp_window) return;
    plat::Win w = l.ftp_window;
    // Every time-out was set on the window that goes now.
    for (auto* t : {&l.ftp_timer, &l.ftp_accept_timer, &l.ftp_connection_timer, &l.ftp_connect_timer}) {
        for (const Timer& r : t->all()) plat::timer_kill(w, r.id);
        t->clear();
    }
    plat::destroy(w);
    l.ftp_window = plat::no_win;
    l.lasterror.reset();
    l.debug_file.reset();
    l.nettime.reset();
}

ftplay_view ftplay_inspect(Conn c) {
    auto& l = L();
    ftplay_view v;
    if (auto cond = cond_get(c)) v.pending = cond->pending;
    for (const Timer& t : l.ftp_timer.all())
        if (t.conn == c) v.reply_timers.push_back(t.id);
    for (const Timer& t : l.ftp_connect_timer.all()) v.connect_timers.push_back(t.id);
    for (const Timer& t : l.ftp_accept_timer.all())
        if (t.conn == c) v.data_timers.push_back(t.id);
    for (const Timer& t : l.ftp_connection_timer.all())
        if (session_of(t.socket) == c) v.data_timers.push_back(t.id);
    for (const auto& a : l.ftplay_answer.all())
        if (a.first == c) ++v.queued_answers;
    v.established = has(l.control_sock, c);
    v.busy_port = l.busy_port;
    return v;
}

plat::Win ftplay_window() { return L().ftp_window; }

}  // namespace ftp
