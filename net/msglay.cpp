// The operations of the message layer and its error records.
#include <algorithm>
#include <string>

#include "net/layer_internal.h"
#include "platform/error.h"

namespace net {

namespace detail {

// Carries out the socket operations on one shared Layer, built on first use. Opening makes a
// handler record and a SocketState, then sets the socket up; a RunError on the way removes the
// records again. Sends look the state up by socket number and do nothing without one. Failures
// that go through raise_with keep the system's error number in last_error and throw the layer's
// own.
Layer& layer() {
    static Layer l;
    return l;
}

// Uses find, so an unknown socket gives null and adds no entry. The pointer survives the adding of
// other sockets but not the erasing of this one.
SocketState* state(Socket s) {
    auto& socks = layer().sockets;
    auto it = socks.find(s);
    return it == socks.end() ? nullptr : &it->second;
}

namespace {

const char* error_text(int code) {
    switch (code) {
        case msglay_err_startup: return "Unable to start sockets";
        case msglay_err_resolve: return "Unable to resolve host name";
        case msglay_err_socket: return "Unable to create socket";
        case msglay_err_connect: return "Unable to connect to server";
        case msglay_err_listen: return "Unable to set to Listen mode";
        case msglay_err_close: return "Unable to close socket";
        case msglay_err_send: return "Unable to send information";
        case msglay_err_internal: return "There is an internal error in Message Layer";
        case msglay_err_option: return "Unable to set option";
        case msglay_err_peer: return "Unable to read the peer address";
        default: return "Message layer error";
    }
}

// Replacing a handler moves its socket to the end: A, B becomes B, A when A is set again.
// msglay_close_all closes in this order.
void set_handler_record(Socket s, msglay_handler h) {
    auto& hs = layer().handlers;
    std::erase_if(hs, [s](const auto& r) { return r.first == s; });
    hs.emplace_back(s, std::move(h));
}

// A socket whose open failed: no record of it stays, and its descriptor goes.
void forget_failed(Socket s) {
    auto& l = layer();
    std::erase_if(l.handlers, [s](const auto& r) { return r.first == s; });
    std::erase_if(l.events, [s](const auto& r) { return r.first == s; });
    clear_socket(s);
    close_quiet(s);
}

Socket new_socket(msglay_handler handler) {
    ensure_window();
    Socket s = ws::socket(ws::af_inet, ws::sock_stream, ws::ipproto_tcp);
    if (s == ws::invalid_socket) {
        record_error(std::nullopt, ws::last_error());
        raise(msglay_err_socket);
    }
    set_handler_record(s, std::move(handler));
    // Indexing creates the entry that state(s) finds from here on. Chunks count from 1, so a fresh
    // ReadIndex, naming chunk 0, does not match the first one.
    auto& st = layer().sockets[s];
    st.read_length = ReadLength{};
    st.read_index = ReadIndex{};
    st.next_chunk = 1;
    return s;
}

// Reads the system's error number before another socket call can replace it; the exception itself
// carries exit_code.
[[noreturn]] void raise_with(Socket s, int exit_code) {
    record_error(s, ws::last_error());
    raise(exit_code);
}

msglay_address numeric_address(const ws::SockAddrIn& a) { return {ws::inet_ntoa(a.addr), ws::ntohs(a.port)}; }

}  // namespace

void raise(int code) { throw plat::RunError(code, error_text(code)); }

void record_error(std::optional<Socket> s, int code) { layer().last_error = LastError{s, code}; }

void report_event_error(Socket s, int code, const msglay_error_kind& kind) {
    if (code == ws::wsaewouldblock) return;
    record_error(s, code);
    queue_and_notify(s, e_error{kind});
}

}  // namespace detail

using namespace detail;

plat::Win msglay_window() { return layer().window; }

Socket msglay_open_listen(msglay_handler handler, std::uint16_t port, const std::string& local_host, bool held) {
    Socket s = new_socket(std::move(handler));
    try {
        if (ws::setsockopt(s, ws::sol_socket, ws::so_reuseaddr, 1) == ws::socket_error)
            raise_with(s, msglay_err_listen);
        state(s)->accept_held = held;
        // Notices are chosen before listen runs, so no connection arrives unseen; a mask of 0 asks
        // for none while held.
        if (ws::async_select(s, layer().window, msg_socket, held ? 0L : long{ws::fd_accept}) == ws::socket_error)
            raise_with(s, msglay_err_listen);
        default_options(s);
        ws::SockAddrIn a;
        a.port = ws::htons(port);
        a.addr = ws::inaddr_any;
        if (!local_host.empty()) {
            a.addr = ws::inet_addr(local_host);
            if (a.addr == ws::inaddr_none) {
                // inet_addr reports unreadable text through its return value, so the error number
                // is supplied here.
                record_error(s, ws::wsaeaddrnotavail);
                raise(msglay_err_listen);
            }
        }
        if (ws::bind(s, a) == ws::socket_error) raise_with(s, msglay_err_listen);
        if (ws::listen(s, 5) == ws::socket_error) raise_with(s, msglay_err_listen);
    } catch (const plat::RunError&) {
        forget_failed(s);
        throw;
    }
    return s;
}

// Clearing the flag makes a second call do nothing. Connections already waiting bring a notice
// once fd_accept is selected.
void msglay_accept_held(Socket s) {
    SocketState* st = state(s);
    if (!st || !st->accept_held) return;
    st->accept_held = false;
    ws::async_select(s, layer().window, msg_socket, ws::fd_accept);
}

Socket msglay_open_connect(const msglay_options& options, msglay_handler handler, std::uint16_t port,
                           const std::string& host) {
    Socket s = new_socket(std::move(handler));
    try {
        if (ws::async_select(s, layer().window, msg_socket, ws::fd_connect) == ws::socket_error)
            raise_with(s, msglay_err_connect);
        // Defaults go in first so that the caller's options override them, both before the
        // connection starts.
        default_options(s);
        msglay_set_options(s, options);
        resolve_and_connect(s, port, host);
    } catch (const plat::RunError&) {
        forget_failed(s);
        throw;
    }
    return s;
}

namespace {

// Keeps a successful answer in the state. A failure is not kept, so a later call asks the system
// again.
ws::SockAddrIn peer_of(Socket s) {
    SocketState* st = state(s);
    if (st && st->peer) return *st->peer;
    ws::SockAddrIn a;
    if (ws::getpeername(s, a) == ws::socket_error) raise_with(s, msglay_err_peer);
    if (st) st->peer = a;
    return a;
}

}  // namespace

msglay_address msglay_peer_address(Socket s) { return address_text(peer_of(s)); }

msglay_address msglay_peer_address_numeric(Socket s) { return numeric_address(peer_of(s)); }

msglay_address msglay_local_address_numeric(Socket s) {
    ws::SockAddrIn a;
    if (ws::getsockname(s, a) == ws::socket_error) raise_with(s, msglay_err_peer);
    return numeric_address(a);
}

// Options come before process_read, so that bytes already waiting are read in the new mode and go
// to the new handler.
void msglay_set_handler(Socket s, msglay_handler handler, const msglay_options& options) {
    set_handler_record(s, std::move(handler));
    msglay_set_options(s, options);
    process_read(s);
}

void msglay_send(Socket s, Binary data) {
    SocketState* st = state(s);
    if (!st || !st->sndbin) return;
    Binary bytes = *st->sndbin == bin_framing::packed ? pack(data.data(), data.size()) : std::move(data);
    if (enqueue_send(s, std::move(bytes))) pump_events(s);
}

void msglay_send_file(Socket s, std::shared_ptr<const plat::BinFile> file, std::uint64_t offset,
                      std::uint64_t count) {
    SocketState* st = state(s);
    if (!st || !st->sndbin) return;
    if (*st->sndbin == bin_framing::packed) raise(msglay_err_option);
    // The count becomes an end position: offset 100 and count 50 queue bytes 100 to 149.
    if (enqueue_file(s, std::move(file), offset, offset + count)) pump_events(s);
}

// For "ab", a NUL and "c", n is 2: nullterminated queues 3 bytes, unpacked 2. Without a NUL, find
// gives the largest size_t and min picks the text's size.
void msglay_send_str(Socket s, const std::string& text) {
    SocketState* st = state(s);
    if (!st || !st->sndstr) return;
    // A text ends at its first NUL.
    std::size_t n = std::min(text.size(), text.find('\0'));
    const auto* p = reinterpret_cast<const std::uint8_t*>(text.data());
    Binary bytes;
    switch (*st->sndstr) {
        case str_framing::packed: bytes = pack(p, n); break;
        case str_framing::unpacked: bytes.assign(p, p + n); break;
        case str_framing::nullterminated:
            bytes.assign(p, p + n);
            bytes.push_back(0);
            break;
    }
    if (enqueue_send(s, std::move(bytes))) pump_events(s);
}

void msglay_set_options(Socket s, const msglay_options& options) {
    for (const auto& o : options) set_option(s, o);
}

// Does not wait for queued writes, unlike msglay_close. clear_socket is not undone when
// closesocket fails; the caller then gets 8935 and no e_close.
void msglay_close_now(Socket s) {
    clear_socket(s);
    if (ws::closesocket(s) == ws::socket_error) raise_with(s, msglay_err_close);
    if (!layer().window) return;
    queue_and_notify(s, e_close{msglay_self{}});
}

void msglay_reset(Socket s) {
    // Without the option the close is an ordinary one; the reset is best effort.
    ws::setsockopt(s, ws::sol_socket, ws::so_linger, 0);
    msglay_close_now(s);
}

// With writes still queued, this only marks the socket and returns while it is open; otherwise it
// closes at once.
void msglay_close(Socket s) {
    SocketState* st = state(s);
    if (st && !st->write_que.empty()) {
        st->softclose = true;
        return;
    }
    msglay_close_now(s);
}

void msglay_close_all() {
    // Copied out first, because a close delivers e_close and the handler it runs may change the
    // list being walked.
    std::vector<Socket> order;
    for (const auto& [s, h] : layer().handlers) order.push_back(s);
    for (Socket s : order) {
        // A handler may have closed a later socket of the walk already.
        const auto& hs = layer().handlers;
        if (std::none_of(hs.begin(), hs.end(), [s](const auto& r) { return r.first == s; })) continue;
        msglay_close_now(s);
    }
}

void msglay_teardown() {
    auto& l = layer();
    if (!l.window) return;
    plat::Win w = l.window;
    // Cleared before destroy, so code run while the window goes down finds no window, and a second
    // teardown returns early.
    l.window = plat::no_win;
    plat::destroy(w);
    ws::cleanup();
}

int msglay_last_error() {
    const auto& e = layer().last_error;
    return e ? e->code : 0;
}

// Moves out the oldest rejected chunk, so each is given once; the map entry goes with the last.
std::optional<Binary> msglay_take_wrongformat_bin(Socket s) {
    auto& wf = layer().wrongformat;
    auto it = wf.find(s);
    if (it == wf.end() || it->second.empty()) return std::nullopt;
    Binary b = std::move(it->second.front());
    it->second.pop_front();
    if (it->second.empty()) wf.erase(it);
    return b;
}

// Takes from the same queue as the binary form; bytes after the first NUL are dropped with the
// chunk.
std::optional<std::string> msglay_take_wrongformat_str(Socket s) {
    auto b = msglay_take_wrongformat_bin(s);
    if (!b) return std::nullopt;
    auto end = std::find(b->begin(), b->end(), std::uint8_t{0});
    return std::string(b->begin(), end);
}

}  // namespace net
