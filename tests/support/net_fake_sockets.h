// A scripted stand-in for the socket API, for what a kernel will not do on
// demand: a close before the data, exact partial sends, injected errors.
// It installs itself while it lives. Nothing happens on its own: the test
// posts each notification the system would post.
#pragma once

#include <deque>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/sockets.h"

namespace net_test {

class FakeSockets : public plat::ws::Api {
public:
    using Socket = plat::ws::Socket;

    struct Sock {
        bool open = true;
        bool listening = false;
        bool connected = false;
        plat::Win win = plat::no_win;
        std::uint32_t msg = 0;
        long mask = 0;
        std::string inbox;             // sent by the peer, not yet received
        std::string sent;              // taken by send calls, in order
        std::deque<int> send_script;   // per send call: take at most n bytes; -code fails; none left: take all
        std::deque<Socket> backlog;    // connections waiting to be accepted
        int sndbuf = 8192, rcvbuf = 8192;
        plat::ws::SockAddrIn peer;
        int send_calls = 0;
        int last_pieces = 0;  // the pieces of the last send_pieces call
    };

    FakeSockets();
    ~FakeSockets() override;

    std::map<Socket, Sock> socks;
    // The next call of this name ("socket", "bind", "listen", "accept",
    // "connect", "select", "lookup", "ioctl", "recv", "send", "close",
    // "setsockopt", "getsockopt", "getpeername") fails with the code.
    std::map<std::string, int> fail_next;
    std::vector<std::string> connects;  // "a.b.c.d:port" of each connect call

    Sock& sock(Socket s) { return socks.at(s); }
    // Posts a notification for the socket the way the system would.
    void post(Socket s, long event, int error = 0);
    // The connect of s ends (with error, or connected).
    void complete_connect(Socket s, int error = 0) {
        if (!error) sock(s).connected = true;
        post(s, plat::ws::fd_connect, error);
    }
    // The peer sends bytes (nothing is posted).
    void arrive(Socket s, const std::string& bytes) { sock(s).inbox += bytes; }
    // A connection waits on the listener; gives the socket it will become.
    Socket incoming(Socket listener);
    // Ends a pending look-up (posts its message).
    void finish_lookup(plat::ws::AsyncHandle h, std::vector<std::uint32_t> addrs, int error = 0);
    std::vector<plat::ws::AsyncHandle> pending_lookups() const;

    // ---- the API ----
    int startup(std::uint16_t) override { return 0; }
    int cleanup() override { return 0; }
    int last_error() override { return last_; }
    void set_last_error(int code) override { last_ = code; }
    Socket socket(int af, int type, int protocol) override;
    int bind(Socket s, const plat::ws::SockAddrIn& a) override;
    int listen(Socket s, int backlog) override;
    Socket accept(Socket s, plat::ws::SockAddrIn* peer) override;
    int connect(Socket s, const plat::ws::SockAddrIn& a) override;
    int async_select(Socket s, plat::Win w, std::uint32_t msg, long events) override;
    plat::ws::AsyncHandle async_get_host_by_name(plat::Win w, std::uint32_t msg, const std::string& name) override;
    std::optional<plat::ws::HostEnt> take_host_result(plat::ws::AsyncHandle h) override;
    int cancel_async_request(plat::ws::AsyncHandle h) override;
    std::optional<std::string> gethostbyaddr(std::uint32_t) override { return std::nullopt; }
    int getpeername(Socket s, plat::ws::SockAddrIn& a) override;
    int getsockname(Socket s, plat::ws::SockAddrIn& a) override;
    int ioctlsocket(Socket s, long cmd, std::uint32_t& arg) override;
    int recv(Socket s, void* buf, int len, int flags) override;
    int send(Socket s, const void* buf, int len, int flags) override;
    // One send call, its script step taking from the pieces in order.
    int send_pieces(Socket s, const Piece* pieces, int count) override;
    int closesocket(Socket s) override;
    int setsockopt(Socket s, int level, int name, int value) override;
    int getsockopt(Socket s, int level, int name, int& value) override;

private:
    struct Lookup {
        plat::Win win;
        std::uint32_t msg;
        bool done = false;
        std::vector<std::uint32_t> addrs;
        int error = 0;
    };
    Sock* live(Socket s);
    bool injected(const std::string& call);
    int fail(int code) {
        last_ = code;
        return plat::ws::socket_error;
    }

    int last_ = 0;
    Socket next_ = 0x40000000;  // far from the real handles
    plat::ws::AsyncHandle next_lookup_ = 0x40000000;
    std::map<plat::ws::AsyncHandle, Lookup> lookups_;
};

// The real sockets, counting the bytes each socket has received and the
// buffer sizes given to each; installed while it lives. Lets a test wait
// until the layer has read what a peer sent.
class WatchedSockets : public plat::ws::Api {
public:
    using Socket = plat::ws::Socket;
    WatchedSockets();
    ~WatchedSockets() override;

    std::map<Socket, std::size_t> received;
    std::map<Socket, int> buffer_sizes_set;  // SO_SNDBUF and SO_RCVBUF calls

    int startup(std::uint16_t v) override { return real_.startup(v); }
    int cleanup() override { return real_.cleanup(); }
    int last_error() override { return real_.last_error(); }
    void set_last_error(int code) override { real_.set_last_error(code); }
    Socket socket(int af, int type, int protocol) override { return real_.socket(af, type, protocol); }
    int bind(Socket s, const plat::ws::SockAddrIn& a) override { return real_.bind(s, a); }
    int listen(Socket s, int backlog) override { return real_.listen(s, backlog); }
    Socket accept(Socket s, plat::ws::SockAddrIn* peer) override { return real_.accept(s, peer); }
    int connect(Socket s, const plat::ws::SockAddrIn& a) override { return real_.connect(s, a); }
    int async_select(Socket s, plat::Win w, std::uint32_t msg, long events) override {
        return real_.async_select(s, w, msg, events);
    }
    plat::ws::AsyncHandle async_get_host_by_name(plat::Win w, std::uint32_t msg, const std::string& name) override {
        return real_.async_get_host_by_name(w, msg, name);
    }
    std::optional<plat::ws::HostEnt> take_host_result(plat::ws::AsyncHandle h) override {
        return real_.take_host_result(h);
    }
    int cancel_async_request(plat::ws::AsyncHandle h) override { return real_.cancel_async_request(h); }
    std::optional<std::string> gethostbyaddr(std::uint32_t a) override { return real_.gethostbyaddr(a); }
    int getpeername(Socket s, plat::ws::SockAddrIn& a) override { return real_.getpeername(s, a); }
    int getsockname(Socket s, plat::ws::SockAddrIn& a) override { return real_.getsockname(s, a); }
    int ioctlsocket(Socket s, long cmd, std::uint32_t& arg) override { return real_.ioctlsocket(s, cmd, arg); }
    int recv(Socket s, void* buf, int len, int flags) override {
        int n = real_.recv(s, buf, len, flags);
        if (n > 0) received[s] += static_cast<std::size_t>(n);
        return n;
    }
    int send(Socket s, const void* buf, int len, int flags) override { return real_.send(s, buf, len, flags); }
    int send_file(Socket s, const plat::BinFile& file, std::uint64_t offset, int len) override {
        return real_.send_file(s, file, offset, len);
    }
    int send_pieces(Socket s, const Piece* pieces, int count) override { return real_.send_pieces(s, pieces, count); }
    int closesocket(Socket s) override { return real_.closesocket(s); }
    int setsockopt(Socket s, int level, int name, int value) override {
        if (name == plat::ws::so_sndbuf || name == plat::ws::so_rcvbuf) ++buffer_sizes_set[s];
        return real_.setsockopt(s, level, name, value);
    }
    int getsockopt(Socket s, int level, int name, int& value) override {
        return real_.getsockopt(s, level, name, value);
    }

private:
    plat::ws::Api& real_;
};

}  // namespace net_test
