/*
 * Plays the socket API from tables in memory. A typical call checks that its socket is open, takes
 * an injected failure if one waits, then works on the socket's record. Data and notifications are
 * separate: a test first sets the state, such as inbox, backlog or send_script, then posts the
 * message that makes the layer call in. A call that returns socket_error has put its code in
 * last_, where last_error finds it.
 */
#include "tests/support/net_fake_sockets.h"

#include <algorithm>
#include <cstring>

namespace net_test {

namespace ws = plat::ws;

FakeSockets::FakeSockets() { ws::install(this); }
// real_ must be bound before install; afterwards ws::api() could give this object, and each
// forwarded call would call itself.
WatchedSockets::WatchedSockets() : real_(ws::api()) { ws::install(this); }
WatchedSockets::~WatchedSockets() { ws::install(nullptr); }
FakeSockets::~FakeSockets() { ws::install(nullptr); }

// Closed sockets keep their record, so a test can still read what was sent, but calls on them fail
// as on an unknown handle.
FakeSockets::Sock* FakeSockets::live(Socket s) {
    auto it = socks.find(s);
    if (it == socks.end() || !it->second.open) {
        last_ = ws::wsaenotsock;
        return nullptr;
    }
    return &it->second;
}

// Works once: the entry goes when it is used, so the next call of that name runs normally. It is
// keyed by name alone, so whichever socket makes the call first takes the failure.
bool FakeSockets::injected(const std::string& call) {
    auto it = fail_next.find(call);
    if (it == fail_next.end()) return false;
    last_ = it->second;
    fail_next.erase(it);
    return true;
}

// Goes to the window and message of the last async_select, or those inherited from the listener.
// The mask is not consulted, and a closed socket can still be posted for, as with a late
// notification.
void FakeSockets::post(Socket s, long event, int error) {
    const Sock& k = sock(s);
    plat::post_native(k.win, k.msg, s, ws::make_lparam(static_cast<int>(event), error));
}

FakeSockets::Socket FakeSockets::incoming(Socket listener) {
    // The handle is fixed now, so a test can fill the inbox of the connection before the layer
    // accepts it.
    Socket n = next_++;
    socks[n].connected = true;
    socks[n].open = false;  // not a socket of the layer until accepted
    sock(listener).backlog.push_back(n);
    return n;
}

void FakeSockets::finish_lookup(ws::AsyncHandle h, std::vector<std::uint32_t> addrs, int error) {
    // Throws for a handle that was cancelled or whose result was taken. The result is stored
    // before the message is posted, ready for take_host_result.
    Lookup& l = lookups_.at(h);
    l.done = true;
    l.addrs = std::move(addrs);
    l.error = error;
    plat::post_native(l.win, l.msg, h, ws::make_lparam(0, error));
}

std::vector<ws::AsyncHandle> FakeSockets::pending_lookups() const {
    std::vector<ws::AsyncHandle> r;
    for (const auto& [h, l] : lookups_)
        if (!l.done) r.push_back(h);
    return r;
}

FakeSockets::Socket FakeSockets::socket(int, int, int) {
    if (injected("socket")) return ws::invalid_socket;
    Socket s = next_++;
    // The lookup itself creates the record, open and with default buffer sizes.
    socks[s];
    return s;
}

int FakeSockets::bind(Socket s, const ws::SockAddrIn&) {
    if (!live(s)) return ws::socket_error;
    if (injected("bind")) return ws::socket_error;
    return 0;
}

int FakeSockets::listen(Socket s, int) {
    Sock* k = live(s);
    if (!k) return ws::socket_error;
    if (injected("listen")) return ws::socket_error;
    k->listening = true;
    return 0;
}

FakeSockets::Socket FakeSockets::accept(Socket s, ws::SockAddrIn*) {
    Sock* k = live(s);
    if (!k) return ws::invalid_socket;
    if (injected("accept")) return ws::invalid_socket;
    if (k->backlog.empty()) {
        last_ = ws::wsaewouldblock;
        return ws::invalid_socket;
    }
    Socket n = k->backlog.front();
    k->backlog.pop_front();
    Sock& a = socks[n];
    a.open = true;
    // The new socket reports to its listener's window with the same message and mask until
    // async_select is called on it.
    a.win = k->win;
    a.msg = k->msg;
    a.mask = k->mask;
    // As the system does: a connection takes its listener's buffer sizes.
    a.sndbuf = k->sndbuf;
    a.rcvbuf = k->rcvbuf;
    return n;
}

int FakeSockets::connect(Socket s, const ws::SockAddrIn& a) {
    if (!live(s)) return ws::socket_error;
    if (injected("connect")) return ws::socket_error;
    // Noted only once the call has passed the failure checks. The result is still wouldblock, as
    // for any non-blocking connect; complete_connect ends it.
    connects.push_back(ws::inet_ntoa(a.addr) + ":" + std::to_string(ws::ntohs(a.port)));
    return fail(ws::wsaewouldblock);
}

int FakeSockets::async_select(Socket s, plat::Win w, std::uint32_t msg, long events) {
    Sock* k = live(s);
    if (!k) return ws::socket_error;
    if (injected("select")) return ws::socket_error;
    k->win = w;
    k->msg = msg;
    k->mask = events;
    return 0;
}

ws::AsyncHandle FakeSockets::async_get_host_by_name(plat::Win w, std::uint32_t msg, const std::string&) {
    // 0 means failure and leaves no record; real handles start at next_lookup_, far above it. The
    // name is not kept, as the test supplies the addresses in finish_lookup.
    if (injected("lookup")) return 0;
    ws::AsyncHandle h = next_lookup_++;
    lookups_[h] = Lookup{w, msg, false, {}, 0};
    return h;
}

// A result can be taken once. A look-up that is unfinished or ended with an error gives nothing
// and stays in the table.
std::optional<ws::HostEnt> FakeSockets::take_host_result(ws::AsyncHandle h) {
    auto it = lookups_.find(h);
    if (it == lookups_.end() || !it->second.done || it->second.error) return std::nullopt;
    ws::HostEnt he{"fake", it->second.addrs};
    lookups_.erase(it);
    return he;
}

int FakeSockets::cancel_async_request(ws::AsyncHandle h) {
    if (lookups_.erase(h) == 0) return fail(ws::wsaeinval);
    return 0;
}

int FakeSockets::getpeername(Socket s, ws::SockAddrIn& a) {
    Sock* k = live(s);
    if (!k) return ws::socket_error;
    if (injected("getpeername")) return ws::socket_error;
    a = k->peer;
    return 0;
}

int FakeSockets::getsockname(Socket s, ws::SockAddrIn& a) {
    if (!live(s)) return ws::socket_error;
    a = ws::SockAddrIn{};
    return 0;
}

int FakeSockets::ioctlsocket(Socket s, long, std::uint32_t& arg) {
    Sock* k = live(s);
    if (!k) return ws::socket_error;
    if (injected("ioctl")) return ws::socket_error;
    // The command is ignored: the answer is the number of bytes waiting, and 0 before the socket
    // is connected even if bytes have arrived.
    arg = k->connected ? static_cast<std::uint32_t>(k->inbox.size()) : 0;
    return 0;
}

int FakeSockets::recv(Socket s, void* buf, int len, int) {
    Sock* k = live(s);
    if (!k) return ws::socket_error;
    if (injected("recv")) return ws::socket_error;
    // An empty inbox gives wouldblock, not the 0 that would mean the peer has closed. Otherwise
    // the rest stays for the next call: "hello" read with len 3 gives "hel" and leaves "lo".
    if (k->inbox.empty()) return fail(ws::wsaewouldblock);
    std::size_t n = std::min(k->inbox.size(), static_cast<std::size_t>(len));
    std::memcpy(buf, k->inbox.data(), n);
    k->inbox.erase(0, n);
    return static_cast<int>(n);
}

int FakeSockets::send(Socket s, const void* buf, int len, int) {
    Sock* k = live(s);
    if (!k) return ws::socket_error;
    // Counts failed attempts too, but not calls on a closed socket.
    ++k->send_calls;
    if (injected("send")) return ws::socket_error;
    std::size_t n = static_cast<std::size_t>(len);
    // With the script {3, -code}, sending 5 bytes takes 3, the next call fails with code, and the
    // one after takes all it is given. An injected failure uses up no step.
    if (!k->send_script.empty()) {
        int step = k->send_script.front();
        k->send_script.pop_front();
        if (step < 0) return fail(-step);
        n = std::min(n, static_cast<std::size_t>(step));
    }
    k->sent.append(static_cast<const char*>(buf), n);
    return static_cast<int>(n);
}

int FakeSockets::send_pieces(Socket s, const Piece* pieces, int count) {
    if (Sock* k = live(s)) k->last_pieces = count;
    // Joined first, so that the pieces cost one script step and one send call: pieces of 2 and 4
    // bytes with a step of 3 send the first piece and one byte of the second.
    std::string joined;
    for (int k = 0; k < count && k < max_pieces; ++k)
        joined.append(static_cast<const char*>(pieces[k].data), static_cast<std::size_t>(pieces[k].len));
    return send(s, joined.data(), static_cast<int>(joined.size()), 0);
}

int FakeSockets::closesocket(Socket s) {
    Sock* k = live(s);
    if (!k) return ws::socket_error;
    // An injected failure leaves the socket open, so the close can be tried again.
    if (injected("close")) return ws::socket_error;
    k->open = false;
    return 0;
}

// The level is ignored. Option names other than the two buffer sizes succeed without effect, and
// getsockopt gives 0 for them.
int FakeSockets::setsockopt(Socket s, int, int name, int value) {
    Sock* k = live(s);
    if (!k) return ws::socket_error;
    if (injected("setsockopt")) return ws::socket_error;
    if (name == ws::so_sndbuf) k->sndbuf = value;
    if (name == ws::so_rcvbuf) k->rcvbuf = value;
    return 0;
}

int FakeSockets::getsockopt(Socket s, int, int name, int& value) {
    Sock* k = live(s);
    if (!k) return ws::socket_error;
    if (injected("getsockopt")) return ws::socket_error;
    value = name == ws::so_sndbuf ? k->sndbuf : name == ws::so_rcvbuf ? k->rcvbuf : 0;
    return 0;
}

}  // namespace net_test
