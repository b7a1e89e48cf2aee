// Connecting, accepting, the work of each network event, and closing.
#include <algorithm>
#include <bit>
#include <climits>

#include "net/layer_internal.h"
#include "platform/error.h"

namespace net::detail {

namespace {

enum class ConnectMode { direct, after_lookup };

void connect_addr(Socket s, const ws::SockAddrIn& a, ConnectMode mode) {
    if (ws::connect(s, a) != ws::socket_error) return;
    int code = ws::last_error();
    if (code == ws::wsaewouldblock) return;  // the outcome comes as FD_CONNECT
    if (mode == ConnectMode::after_lookup) {
        report_event_error(s, code, msglay_errevconnect{});
        return;
    }
    record_error(s, code);
    raise(msglay_err_connect);
}

void on_connect(Socket s) {
    if (ws::async_select(s, layer().window, msg_socket, connected_events) == ws::socket_error) {
        report_event_error(s, ws::last_error(), msglay_errevconnect{});
        return;
    }
    queue_and_notify(s, e_connect{s});
}

// Out of descriptors or buffers, the waiting connection stays waiting and the
// accept notice would come again at once, without end.
bool accept_may_recover(int code) { return code == ws::wsaemfile || code == ws::wsaenobufs; }

void on_accept(Socket listener) {
    Socket s = ws::accept(listener, nullptr);
    if (s == ws::invalid_socket) {
        int code = ws::last_error();
        report_event_error(listener, code, msglay_errevaccept{});
        SocketState* st = state(listener);
        if (st && accept_may_recover(code) && ws::async_select(listener, layer().window, msg_socket, 0) == 0)
            st->accept_paused = true;
        return;
    }
    layer().sockets[s];  // the new socket's records begin with its listener's options
    // The buffer sizes come with the connection from the system. Setting
    // them again would fix them at what the listener reads, and the system
    // would no longer grow them with the traffic: one segment in flight.
    try {
        msglay_set_options(s, kept_options(listener));
    } catch (const plat::RunError&) {
        // A fresh socket has no half-received frame: its receive mode always changes.
    }
    queue_and_notify(listener, e_connect{s});
    if (!state(s)) return;  // the listener's handler closed it
    if (ws::async_select(s, layer().window, msg_socket, connected_events) == ws::socket_error)
        report_event_error(s, ws::last_error(), msglay_errevaccept{});
}

constexpr std::size_t read_first_size = 16 * 1024;

void on_read(Socket s) {
    auto& l = layer();
    if (l.read_first.size() < read_first_size) l.read_first.resize(read_first_size);
    int got = ws::recv(s, l.read_first.data(), static_cast<int>(read_first_size), 0);
    if (got == ws::socket_error) {
        // Nothing waits (already taken, or not yet connected), or a reset
        // that the close notice reports; anything else is the socket's error.
        int e = ws::last_error();
        if (e != ws::wsaewouldblock && e != ws::wsaenotconn && e != ws::wsaeconnreset)
            report_event_error(s, e, msglay_errevread{});
        return;
    }
    Binary chunk;
    if (static_cast<std::size_t>(got) < read_first_size) {
        chunk.assign(l.read_first.begin(), l.read_first.begin() + got);
    } else {
        // The first read was full: the rest that waits goes straight into a
        // buffer used again from the last big chunk, one that is too small
        // not copied when it grows.
        std::uint32_t waiting = 0;
        if (ws::ioctlsocket(s, ws::fionread, waiting) == ws::socket_error) waiting = 0;
        std::size_t want = read_first_size + std::min<std::uint32_t>(waiting, INT_MAX - read_first_size);
        chunk = take_spare(l.spare_read);
        if (chunk.capacity() < want) {
            chunk.clear();
            chunk.reserve(std::bit_ceil(want));
        }
        chunk.assign(l.read_first.begin(), l.read_first.end());
        if (want > read_first_size) {
            chunk.resize(want);
            int more = ws::recv(s, chunk.data() + read_first_size, static_cast<int>(want - read_first_size), 0);
            chunk.resize(read_first_size + static_cast<std::size_t>(more > 0 ? more : 0));
        }
    }
    if (!chunk.empty()) add_received(s, std::move(chunk));
    check_peer_close(s);
}

void on_write(Socket s) {
    try {
        flush_writes(s);
    } catch (const FileReadError& e) {
        report_event_error(s, e.code, msglay_errevfile{});
    } catch (const plat::RunError& e) {
        report_event_error(s, e.code, msglay_errevwrite{});
    }
}

}  // namespace

void default_options(Socket s) {
    SocketState* st = state(s);
    if (!st) return;
    st->processevents = pump::manual;
    st->sndstr = str_framing::unpacked;
    st->sndbin = bin_framing::unpacked;
    st->rcv = rcv_mode::unpacked_bin;
    st->sndnotify = 0;
}

void resolve_and_connect(Socket s, std::uint16_t port, const std::string& host) {
    std::uint32_t addr = ws::inet_addr(host);
    if (addr != ws::inaddr_none) {
        ws::SockAddrIn a;
        a.port = ws::htons(port);
        a.addr = addr;
        connect_addr(s, a, ConnectMode::direct);
        return;
    }
    ws::AsyncHandle req = ws::async_get_host_by_name(layer().window, msg_lookup, host);
    if (req == 0) {
        record_error(s, ws::last_error());
        raise(msglay_err_connect);
    }
    layer().lookups.push_back(Lookup{req, s, port});
}

void lookup_done(ws::AsyncHandle request, std::intptr_t lparam) {
    auto& ls = layer().lookups;
    auto it = std::find_if(ls.begin(), ls.end(), [request](const Lookup& l) { return l.request == request; });
    if (it == ls.end()) return;
    Lookup lk = *it;
    ls.erase(it);
    int error = ws::lparam_error(lparam);
    auto answer = ws::take_host_result(request);
    if (!state(lk.socket)) return;
    if (error == 0 && (!answer || answer->addrs.empty())) error = ws::wsano_data;
    if (error != 0) {
        report_event_error(lk.socket, error, msglay_errevconnect{});
        return;
    }
    // Only the first address is tried.
    ws::SockAddrIn a;
    a.port = ws::htons(lk.port);
    a.addr = answer->addrs.front();
    connect_addr(lk.socket, a, ConnectMode::after_lookup);
}

void network_event(Socket s, long event) {
    if (!state(s)) return;
    switch (event) {
        case ws::fd_connect: on_connect(s); break;
        case ws::fd_accept: on_accept(s); break;
        case ws::fd_read: on_read(s); break;
        case ws::fd_write: on_write(s); break;
        case ws::fd_close:
            state(s)->peer_closed = true;
            check_peer_close(s);
            break;
        default: break;
    }
}

void resume_accepting(Socket s) {
    SocketState* st = state(s);
    if (!st || !st->accept_paused) return;
    st->accept_paused = false;
    ws::async_select(s, layer().window, msg_socket, ws::fd_accept);
}

void check_peer_close(Socket s) {
    SocketState* st = state(s);
    // Chunks still waiting or being turned into events go first; the chunk
    // processing checks again when it is done.
    if (!st || !st->peer_closed || st->reading || !st->read_que.empty()) return;
    std::uint32_t waiting = 0;
    if (ws::ioctlsocket(s, ws::fionread, waiting) == ws::socket_error || waiting != 0) return;
    queue_event(s, e_close{msglay_incoming{}});
    clear_socket(s);
    close_quiet(s);
    notify();
}

void clear_socket(Socket s) {
    auto& l = layer();
    l.sockets.erase(s);  // send, receive, option and frame state, and the peer-closed mark
    for (const Lookup& lk : l.lookups)
        if (lk.socket == s) ws::cancel_async_request(lk.request);
    std::erase_if(l.lookups, [s](const Lookup& lk) { return lk.socket == s; });
}

void close_quiet(Socket s) { ws::closesocket(s); }

msglay_address address_text(const ws::SockAddrIn& a) {
    msglay_address r;
    r.port = ws::ntohs(a.port);
    auto name = ws::gethostbyaddr(a.addr);
    r.host = name ? *name : ws::inet_ntoa(a.addr);
    return r;
}

}  // namespace net::detail
