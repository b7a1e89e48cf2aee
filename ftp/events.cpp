// The one socket handler of the layer, the layer window that takes its
// notices and time-outs, and the events of the control connection.
#include <algorithm>

#include "ftp/layer_internal.h"

namespace ftp::detail {

namespace {

constexpr int err_sockname = 8904;

bool take_event(Socket s, net::msglay_event& out) {
    SocketEvents* q = events_of(s);
    if (!q || q->empty()) return false;
    out = std::move(q->front());
    q->pop_front();
    return true;
}

// A control connection that could not be made: the owner hears why, and
// the attempt's socket goes.
bool connect_failed(Conn c, const std::string& text, int code) {
    auto& attempts = layer().for_connect;
    auto it = attempts.find(c);
    if (it == attempts.end()) return false;
    ForConnect fc = std::move(it->second);
    attempts.erase(it);
    fc.connect_timer.stop();
    set_last_error(code);
    queue_answer(c, fc.owner, ans::err_connect{text, fc.host, fc.port});
    ftplay_close_socket(c);
    return true;
}

bool control_event(Conn c, const net::msglay_event& ev) {
    if (Session* s = session(c); s && s->transfer.data_open && s->data) s->data->accept_timer.stop();

    if (auto* con = std::get_if<net::e_connect>(&ev)) {
        if (con->socket != c) return false;
        if (Session* s = session(c)) s->established = true;  // the greeting is due
        return true;
    }
    if (auto* rb = std::get_if<net::e_readbin>(&ev)) {
        ftplay_control_bytes(c, rb->data);
        return true;
    }
    if (auto* er = std::get_if<net::e_error>(&ev)) {
        if (std::holds_alternative<net::msglay_errevconnect>(er->kind) &&
            connect_failed(c, ftplay_event_error_text(er->kind), net::msglay_last_error()))
            return true;
        if (auto* ec = std::get_if<net::msglay_erreventconnect>(&er->kind);
            ec && connect_failed(c, ftplay_event_error_text(er->kind), ec->code))
            return true;
        Session* s = session(c);
        if (!s) return false;
        ftplay_win owner = s->owner;
        // The command ends with this answer: its reply, should it still come, is owed.
        ftplay_end_command(c);
        ftplay_close_data(c);
        if ((s = session(c))) s->reply = {};
        ftplay_report_error(c, owner, net::msglay_last_error(), ftplay_event_error_text(er->kind));
        return true;
    }
    if (auto* cl = std::get_if<net::e_close>(&ev)) {
        Session* s = session(c);
        if (!s) return false;
        ftplay_win owner = s->owner;
        if (std::holds_alternative<net::msglay_incoming>(cl->cause)) {
            forget_session(c);
            queue_answer(c, owner, ans::close{});
            return true;
        }
        if (auto* me = std::get_if<net::msglay_error>(&cl->cause)) {
            ftplay_report_error(c, owner, me->error_code,
                                "Network event " + std::to_string(me->net_event) + " contains error");
            // A connection reset is as gone as one closed: the caller hears
            // it, so that nothing more is sent down it. The message layer
            // leaves a failed socket open.
            drop_session(c);
            queue_answer(c, owner, ans::close{});
            return true;
        }
        return false;
    }
    return false;
}

// Whatever the event was, the session's deadline is set by one rule after it.
void route_event(Socket s, net::msglay_event& ev) {
    if (auto c = session_of(s)) {
        if (session(*c)->data->role == DataRole::sending) ftplay_send_data_event(s, ev);
        else ftplay_receive_data_event(s, ev);
        keep_deadline(*c);
        return;
    }
    control_event(s, ev);
    keep_deadline(s);
}

plat::Answer ftp_event_eh(plat::Win w, const plat::Event& e) {
    switch (e.kind) {
        case plat::Ev::create:
            layer().ftp_window = w;
            plat::set_native_delivery(w, true);
            return plat::Answer::done(0);
        case plat::Ev::timer:
            return timer_expired(e.id) ? plat::Answer::done(0) : plat::Answer::declined();
        case plat::Ev::native: {
            if (e.msg != ftplay_event_msg) return plat::Answer::declined();
            Socket s = static_cast<Socket>(e.wparam);
            net::msglay_event ev;
            if (!take_event(s, ev)) return plat::Answer::declined();
            route_event(s, ev);
            return plat::Answer::done(0);
        }
        default:
            return plat::Answer::declined();
    }
}

}  // namespace

void ftplay_ensure_window() {
    if (layer().ftp_window) return;
    plat::create_modeless(plat::desktop(), "", plat::Rect{0, 0, 0, 0}, plat::st_invisible | plat::st_disabled,
                          ftp_event_eh);
}

void ftplay_socket_event(Socket s, const net::msglay_event& ev) {
    auto& l = layer();
    if (auto* cl = std::get_if<net::e_close>(&ev); cl && std::holds_alternative<net::msglay_self>(cl->cause)) return;
    auto* con = std::get_if<net::e_connect>(&ev);
    auto fc = l.for_connect.find(s);
    if (con && con->socket == s && fc != l.for_connect.end()) {
        auto local = local_address(s);
        if (!local) {
            ftplay_queue_connect_error(s, err_sockname);
            return;
        }
        ForConnect attempt = std::move(fc->second);
        l.for_connect.erase(fc);
        attempt.connect_timer.stop();
        ftplay_seed_port(local->port);
        Session& fresh = l.sessions[s];
        fresh.events = std::move(attempt.events);
        fresh.owner = attempt.owner;
        fresh.pending = ftp_command{cmd::ini, attempt.host, {}, attempt.port};
        fresh.reply_due = true;  // the greeting
        fresh.answer_owed = true;
    }
    if (auto* rb = std::get_if<net::e_readbin>(&ev)) {
        net::Binary b = take_block(rb->data.size());
        b.assign(rb->data.begin(), rb->data.end());
        post_event(s, net::e_readbin{std::move(b)});
        return;
    }
    post_event(s, ev);
}

}  // namespace ftp::detail
