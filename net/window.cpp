// The layer window: socket notifications, look-up ends, the one-second
// timer, and the delivery of queued events to the socket handlers.
#include <algorithm>
#include <exception>
#include <string>

#include "net/layer_internal.h"
#include "platform/error.h"
#include "platform/files.h"

namespace net::detail {

namespace {

// Received chunks this big have their buffers used again for the next read.
constexpr std::size_t reuse_read_min = 64 * 1024;

void call_handler(const msglay_handler& h, Socket s, const msglay_event& ev) {
    int code = 0;
    try {
        h(s, ev);
        return;
    } catch (const plat::RunError& e) {
        code = e.code;
    } catch (...) {
        code = plat::err_unknown;
    }
    plat::output_write("ERROR: callHandler(" + std::to_string(code) + ")\n");
}

bool ends_socket(const msglay_event& ev) {
    const auto* c = std::get_if<e_close>(&ev);
    return c && !std::holds_alternative<msglay_error>(c->cause);
}

void deliver_queued() {
    auto& l = layer();
    while (!l.events.empty()) {
        auto [s, ev] = std::move(l.events.front());
        l.events.pop_front();
        bool last = ends_socket(ev);
        if (last) l.wrongformat.erase(s);  // the socket is gone, and its rejected chunks with it
        auto it = std::find_if(l.handlers.begin(), l.handlers.end(), [s](const auto& r) { return r.first == s; });
        if (it == l.handlers.end()) continue;  // closed and forgotten, or not yet given a handler
        msglay_handler h = it->second;         // the record may go while the handler runs
        if (last) {
            // The last event the socket ever gets.
            l.handlers.erase(it);
            std::erase_if(l.events, [s](const auto& r) { return r.first == s; });
        }
        call_handler(h, s, ev);
        if (auto* b = std::get_if<e_readbin>(&ev); b && b->data.capacity() >= reuse_read_min)
            give_spare(l.spare_read, std::move(b->data), 2);
    }
}

void on_socket_message(Socket s, std::intptr_t lparam) {
    int event = ws::lparam_event(lparam);
    int error = ws::lparam_error(lparam);
    // A notification that was under way when its socket was closed finds
    // no records and does nothing.
    if (!state(s)) return;
    if (error == 0) {
        network_event(s, event);
    } else if (event == ws::fd_connect) {
        report_event_error(s, error, msglay_erreventconnect{error});
    } else {
        queue_and_notify(s, e_close{msglay_error{event, error}});
    }
}

void on_timer() {
    std::vector<Socket> order;
    for (const auto& [s, h] : layer().handlers) order.push_back(s);
    for (Socket s : order) {
        resume_accepting(s);
        if (state(s)) network_event(s, ws::fd_read);
        if (state(s)) network_event(s, ws::fd_write);
    }
}

}  // namespace

void ensure_window() {
    if (layer().window) return;
    if (ws::startup(0x0101) != 0) raise(msglay_err_startup);
    plat::create_modeless(plat::desktop(), "", plat::Rect{0, 0, 0, 0}, plat::st_invisible | plat::st_disabled,
                          msgl_event_eh);
}

plat::Answer msgl_event_eh(plat::Win w, const plat::Event& e) {
    switch (e.kind) {
        case plat::Ev::create:
            layer().window = w;
            plat::set_native_delivery(w, true);
            plat::timer_start(w, 1000);
            return plat::Answer::done(0);
        case plat::Ev::timer:
            on_timer();
            return plat::Answer::declined();
        case plat::Ev::native:
            switch (e.msg) {
                case msg_queued:
                    deliver_queued();
                    return plat::Answer::done(0);
                case msg_lookup:
                    lookup_done(static_cast<ws::AsyncHandle>(e.wparam), e.lparam);
                    return plat::Answer::done(0);
                case msg_socket:
                    on_socket_message(static_cast<Socket>(e.wparam), e.lparam);
                    return plat::Answer::done(0);
                default:
                    return plat::Answer::declined();
            }
        default:
            return plat::Answer::declined();
    }
}

void queue_event(Socket s, msglay_event ev) { layer().events.emplace_back(s, std::move(ev)); }

void notify() {
    if (plat::Win w = layer().window) plat::send(w, plat::Event::native(msg_queued, 0, 0));
}

void queue_and_notify(Socket s, msglay_event ev) {
    queue_event(s, std::move(ev));
    notify();
}

}  // namespace net::detail
