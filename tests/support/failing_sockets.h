// The real sockets with failures put in where a kernel gives none on
// demand: the next bind calls fail with the queued codes (one call each),
// and a socket that has sent `send_fails_after` bytes (by send, in pieces
// or from a file) fails every further send with `send_code`. Closed sockets
// are noted. Installed while it lives.
#pragma once

#include <cstddef>
#include <deque>
#include <map>
#include <optional>
#include <set>

#include "tests/support/net_fake_sockets.h"

namespace net_test {

class FailingSockets : public WatchedSockets {
public:
    std::deque<int> bind_fails;
    std::optional<std::size_t> send_fails_after;
    int send_code = plat::ws::wsaeconnreset;
    std::map<Socket, std::size_t> sent;
    std::set<Socket> closed;

    int bind(Socket s, const plat::ws::SockAddrIn& a) override {
        if (bind_fails.empty()) return WatchedSockets::bind(s, a);
        set_last_error(bind_fails.front());
        bind_fails.pop_front();
        return plat::ws::socket_error;
    }
    int send(Socket s, const void* buf, int len, int flags) override {
        return counted(s, [&] { return WatchedSockets::send(s, buf, len, flags); });
    }
    int send_file(Socket s, const plat::BinFile& file, std::uint64_t offset, int len) override {
        return counted(s, [&] { return WatchedSockets::send_file(s, file, offset, len); });
    }
    int send_pieces(Socket s, const Piece* pieces, int count) override {
        return counted(s, [&] { return WatchedSockets::send_pieces(s, pieces, count); });
    }
    int closesocket(Socket s) override {
        closed.insert(s);
        return WatchedSockets::closesocket(s);
    }

private:
    template <class Send>
    int counted(Socket s, Send send) {
        if (send_fails_after && sent[s] >= *send_fails_after) {
            set_last_error(send_code);
            return plat::ws::socket_error;
        }
        int n = send();
        if (n > 0) sent[s] += static_cast<std::size_t>(n);
        return n;
    }
};

}  // namespace net_test
