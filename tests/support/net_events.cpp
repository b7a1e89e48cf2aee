/*
 * Turns message-layer events into short texts and logs them per socket, so that a test can compare
 * what a handler saw with plain strings. A test registers the handler of a Recorder, runs the loop
 * with pump_until or pump, then asks the recorder. Payloads of readbin events are also kept raw,
 * in two vectors that share an index. reset_layer empties the layer's shared tables between tests,
 * and listen_free_port finds a port by trying to listen on it.
 */
#include "tests/support/net_events.h"

#include <cstdio>
#include <random>

#include "net/layer_internal.h"
#include "platform/error.h"
#include "platform/gui.h"

namespace net_test {

namespace {

std::string escaped(const std::string& s) {
    std::string r;
    // Unsigned, or a byte such as 0x80 could be negative and print as ffffff80.
    for (unsigned char c : s) {
        if (c >= 0x20 && c < 0x7F && c != '\\') {
            r += static_cast<char>(c);
        } else {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02x", c);
            r += buf;
        }
    }
    return r;
}

struct Describe {
    std::string operator()(const net::e_connect& e) const { return "connect " + std::to_string(e.socket); }
    std::string operator()(const net::e_readbin& e) const { return "bin:" + escaped(text(e.data)); }
    std::string operator()(const net::e_readstr& e) const { return "str:" + escaped(e.text); }
    std::string operator()(const net::e_notify& e) const { return "notify " + std::to_string(e.bytes_sent); }
    std::string operator()(const net::e_close& e) const {
        if (std::holds_alternative<net::msglay_incoming>(e.cause)) return "close incoming";
        if (std::holds_alternative<net::msglay_self>(e.cause)) return "close self";
        const auto& err = std::get<net::msglay_error>(e.cause);
        return "close error " + std::to_string(err.net_event) + " " + std::to_string(err.error_code);
    }
    // The case numbers follow the order of the alternatives in e.kind, so reordering that variant
    // would change these texts without a compile error.
    std::string operator()(const net::e_error& e) const {
        switch (e.kind.index()) {
            case 0: return "error eventconnect " + std::to_string(std::get<0>(e.kind).code);
            case 1: return "error evconnect";
            case 2: return "error accept";
            case 3: return "error write";
            case 4: return "error read";
            case 5: return "error readpacked";
            default: return "error file";
        }
    }
};

}  // namespace

std::string describe(const net::msglay_event& ev) { return std::visit(Describe{}, ev); }

net::Binary bytes(const std::string& s) { return net::Binary(s.begin(), s.end()); }
std::string text(const net::Binary& b) { return std::string(b.begin(), b.end()); }

// The length is big-endian and counts the payload alone: 258 bytes start with 00 00 01 02 and make
// a frame of 278, with 4 for the length and 8 for each marker.
std::string frame(const std::string& payload) {
    auto n = static_cast<std::uint32_t>(payload.size());
    std::string f;
    f += static_cast<char>(n >> 24);
    f += static_cast<char>(n >> 16);
    f += static_cast<char>(n >> 8);
    f += static_cast<char>(n);
    return f + "REYALGSM" + payload + "MSGLAYER";
}

bool pump_until(const std::function<bool()>& done) {
    for (int round = 0; round < 3000; ++round) {
        if (done()) return true;
        plat::process_pending_wait(10);
    }
    // The last wait may have made it true.
    return done();
}

void pump() { plat::process_pending(); }

net::msglay_handler Recorder::handler() {
    // Captures this, so the recorder must stay in place and outlive the handler. The event is
    // stored before `also` runs, which can therefore already find it in calls.
    return [this](net::Socket s, const net::msglay_event& ev) {
        calls.push_back({s, describe(ev)});
        if (const auto* b = std::get_if<net::e_readbin>(&ev)) {
            bins.push_back(b->data);
            bin_sockets.push_back(s);
        }
        if (also) also(s, ev);
    };
}

std::vector<std::string> Recorder::of(net::Socket s) const {
    std::vector<std::string> r;
    for (const auto& c : calls)
        if (c.socket == s) r.push_back(c.event);
    return r;
}

std::string Recorder::received(net::Socket s) const {
    std::string r;
    for (std::size_t i = 0; i < bins.size(); ++i)
        if (bin_sockets[i] == s) r += text(bins[i]);
    return r;
}

bool Recorder::has(net::Socket s, const std::string& event) const {
    for (const auto& c : calls)
        if (c.socket == s && c.event == event) return true;
    return false;
}

void reset_layer() {
    for (int round = 0; round < 100 && !net::detail::layer().handlers.empty(); ++round) {
        try {
            // A close that throws would stop the clearing, so one handler is dropped and the next
            // round tries the rest.
            net::msglay_close_all();
        } catch (const plat::RunError&) {
            net::detail::layer().handlers.erase(net::detail::layer().handlers.begin());
        }
    }
    auto& l = net::detail::layer();
    for (const auto& [s, st] : l.sockets) plat::ws::closesocket(s);
    l.handlers.clear();
    l.events.clear();
    l.sockets.clear();
    l.lookups.clear();
    l.wrongformat.clear();
    // Runs last, so notifications still queued meet empty tables.
    plat::process_pending();
}

std::uint16_t listen_free_port(net::msglay_handler h, net::Socket& listener) {
    // Below the test servers' passive ranges and the ephemeral ports.
    static std::uint16_t next = static_cast<std::uint16_t>(2000 + std::random_device{}() % 8000);
    // The counter is static, so a later call goes on from the next port; after 9999 it wraps to
    // 2000.
    for (int tries = 0; tries < 500; ++tries) {
        std::uint16_t port = next++;
        if (next >= 10000) next = 2000;
        try {
            listener = net::msglay_open_listen(h, port, "127.0.0.1");
            return port;
        } catch (const plat::RunError& e) {
            // Only a failed listen means trying another port; other errors go to the caller.
            if (e.code != net::msglay_err_listen) throw;
        }
    }
    throw plat::RunError(net::msglay_err_listen, "no free port");
}

}  // namespace net_test
