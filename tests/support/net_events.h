// Helpers for the message-layer tests: readable event texts, a recorder of
// handler calls, bounded waits that run the event loop.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "net/net.h"

namespace net_test {

// "connect 257", "bin:ab\x00", "str:ab", "close incoming", "close self",
// "close error 32 10054", "error eventconnect 10061", "error evconnect",
// "error accept", "error write", "error read", "error readpacked", "error file", "notify 1000".
std::string describe(const net::msglay_event& ev);

net::Binary bytes(const std::string& s);
// A string of n bytes that may hold NULs.
inline std::string nul(const char* s, std::size_t n) { return std::string(s, n); }
std::string text(const net::Binary& b);

// The packed frame of a payload, built here by hand.
std::string frame(const std::string& payload);

// Runs the event loop until `done` holds; false when it never does within a
// generous bound. Blocks while nothing is pending (never spins).
bool pump_until(const std::function<bool()>& done);
// Runs what is pending now.
void pump();

// Records every handler call as text, per socket, in order.
struct Recorder {
    struct Call {
        net::Socket socket;
        std::string event;
    };
    std::vector<Call> calls;
    std::function<void(net::Socket, const net::msglay_event&)> also;  // runs after recording

    net::msglay_handler handler();
    std::vector<std::string> of(net::Socket s) const;
    // All received bytes of the socket's readbin events, joined.
    std::string received(net::Socket s) const;
    bool has(net::Socket s, const std::string& event) const;
    std::size_t count(net::Socket s) const { return of(s).size(); }
    std::vector<net::Binary> bins;  // the payloads of readbin events, all sockets
    std::vector<net::Socket> bin_sockets;
};

// Closes every socket of the layer and forgets what is left (sockets that
// never got a handler, handlers of refused closes), so that no handler of a
// finished test is ever called again.
void reset_layer();

// Opens a layer listener on 127.0.0.1 at a free port; gives the port.
std::uint16_t listen_free_port(net::msglay_handler h, net::Socket& listener);

}  // namespace net_test
