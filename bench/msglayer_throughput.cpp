// Throughput of the message layer: 512 MiB from one layer socket to another
// over loopback, handed over in 1024-byte blocks the way an upload hands
// over a file (topped up from its send notifications), side by side with a
// plain blocking copy of the same bytes between two threads. Prints both
// (each round, then the medians) and, last, "ratio <layer/plain>".
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "net/net.h"
#include "platform/error.h"
#include "platform/gui.h"

namespace {

constexpr std::size_t total = 512u << 20;
constexpr std::size_t pattern_size = 1u << 20;
constexpr std::size_t plain_block = 64u << 10;
constexpr std::size_t window = 1u << 20;  // handed over but not yet sent
// Both copies use the same socket buffer sizes: a single-threaded reader does
// not set off the kernel's receive-buffer growth, so left to themselves the
// two copies would run with different buffers.
constexpr int buffer_size = 4 << 20;
constexpr int rounds = 5;

using Clock = std::chrono::steady_clock;

std::vector<std::uint8_t> make_pattern() {
    std::vector<std::uint8_t> p(pattern_size);
    for (std::size_t i = 0; i < p.size(); ++i) p[i] = static_cast<std::uint8_t>(i * 131 + (i >> 11));
    return p;
}

[[noreturn]] void die(const char* what) {
    std::perror(what);
    std::exit(1);
}

// ---- the plain copy: blocking sockets, a writer thread and a reader ----

double plain_copy(const std::vector<std::uint8_t>& pattern) {
    auto buffers = [](int fd) {
        ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &buffer_size, sizeof buffer_size);
        ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &buffer_size, sizeof buffer_size);
    };
    int l = ::socket(AF_INET, SOCK_STREAM, 0);
    if (l >= 0) buffers(l);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (l < 0 || ::bind(l, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(l, 1) != 0 ||
        ::getsockname(l, reinterpret_cast<sockaddr*>(&a), &len) != 0)
        die("plain listen");
    int w = ::socket(AF_INET, SOCK_STREAM, 0);
    if (w >= 0) buffers(w);
    if (w < 0 || ::connect(w, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) die("plain connect");
    int r = ::accept(l, nullptr, nullptr);
    if (r < 0) die("plain accept");
    ::close(l);

    auto start = Clock::now();
    std::thread writer([&] {
        std::size_t sent = 0;
        while (sent < total) {
            std::size_t at = sent % pattern_size;
            std::size_t n = std::min(plain_block, pattern_size - at);
            ssize_t k = ::send(w, pattern.data() + at, n, MSG_NOSIGNAL);
            if (k <= 0) die("plain send");
            sent += static_cast<std::size_t>(k);
        }
        ::close(w);
    });
    std::vector<std::uint8_t> buf(plain_block);
    std::size_t got = 0;
    for (;;) {
        ssize_t k = ::recv(r, buf.data(), buf.size(), 0);
        if (k < 0) die("plain recv");
        if (k == 0) break;
        got += static_cast<std::size_t>(k);
    }
    writer.join();
    double secs = std::chrono::duration<double>(Clock::now() - start).count();
    ::close(r);
    if (got != total) {
        std::fprintf(stderr, "plain copy moved %zu bytes\n", got);
        std::exit(1);
    }
    return secs;
}

// ---- the layer: both ends on the GUI thread ----

double layer_copy(const std::vector<std::uint8_t>& pattern, std::size_t block) {
    net::Socket listener = 0, server = 0, client = 0;
    bool connected = false, closed = false, bad = false;
    std::size_t received = 0;

    auto on_server = [&](net::Socket, const net::msglay_event& ev) {
        if (const auto* b = std::get_if<net::e_readbin>(&ev)) {
            // A spot check of each chunk against the pattern.
            const auto& d = b->data;
            if (!d.empty() && (d.front() != pattern[received % pattern_size] ||
                               d.back() != pattern[(received + d.size() - 1) % pattern_size]))
                bad = true;
            received += d.size();
        } else if (std::holds_alternative<net::e_close>(ev)) {
            closed = true;
        }
    };
    auto on_listener = [&](net::Socket, const net::msglay_event& ev) {
        if (const auto* c = std::get_if<net::e_connect>(&ev)) {
            server = c->socket;
            net::msglay_set_handler(server, on_server);
        }
    };
    // The producer keeps the queue topped up from the send notifications.
    std::size_t handed = 0, sent = 0;
    auto top_up = [&] {
        while (handed < total && handed - sent < window) {
            std::size_t at = handed % pattern_size;
            net::msglay_send(client, net::Binary(pattern.begin() + static_cast<std::ptrdiff_t>(at),
                                                 pattern.begin() + static_cast<std::ptrdiff_t>(at + block)));
            handed += block;
        }
        if (handed == total) net::msglay_close(client);  // once the queue has gone out
    };
    auto on_client = [&](net::Socket, const net::msglay_event& ev) {
        if (std::holds_alternative<net::e_connect>(ev)) connected = true;
        if (std::holds_alternative<net::e_error>(ev)) bad = true;
        if (const auto* n = std::get_if<net::e_notify>(&ev)) {
            sent += static_cast<std::size_t>(n->bytes_sent);
            if (handed < total) top_up();
        }
    };

    std::uint16_t port = 0;
    for (std::uint16_t p = 41000; p < 42000 && !port; ++p) {
        try {
            listener = net::msglay_open_listen(on_listener, p, "127.0.0.1");
            port = p;
        } catch (const plat::RunError&) {
        }
    }
    if (!port) die("layer listen");
    const net::msglay_options buffers{net::msglay_sndbuf{buffer_size}, net::msglay_rcvbuf{buffer_size}};
    net::msglay_set_options(listener, buffers);  // the accepted socket takes them over
    net::msglay_options client_options = buffers;
    client_options.push_back(net::msglay_sndnotify{1});
    client = net::msglay_open_connect(client_options, on_client, port, "127.0.0.1");
    while (!(connected && server)) plat::process_pending_wait(10);
    net::msglay_close_now(listener);

    auto start = Clock::now();
    top_up();
    while (!closed) plat::process_pending_wait(10);
    double secs = std::chrono::duration<double>(Clock::now() - start).count();
    if (bad || received != total) {
        std::fprintf(stderr, "layer moved %zu bytes%s\n", received, bad ? ", wrong data" : "");
        std::exit(1);
    }
    return secs;
}

double mib_per_s(double secs) { return static_cast<double>(total) / (1u << 20) / secs; }

}  // namespace

int main(int argc, char** argv) {
    std::size_t block = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 1024;
    if (block == 0 || pattern_size % block != 0) {
        std::fprintf(stderr, "usage: msglayer_throughput [block size dividing %zu]\n", pattern_size);
        return 2;
    }
    // The layer's window is hidden: no display is needed.
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    plat::app_init();
    auto pattern = make_pattern();
    std::printf("moving %zu MiB over loopback, socket buffers of %d KiB; the layer gets blocks of %zu bytes\n",
                total >> 20, buffer_size >> 10, block);
    std::vector<double> plain, layer;
    for (int round = 1; round <= rounds; ++round) {
        plain.push_back(plain_copy(pattern));
        layer.push_back(layer_copy(pattern, block));
        std::printf("round %d: plain blocking copy %8.1f MiB/s   message layer %8.1f MiB/s\n", round,
                    mib_per_s(plain.back()), mib_per_s(layer.back()));
    }
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    double p = median(plain), l = median(layer);
    std::printf("median: plain blocking copy %.1f MiB/s (%.3f s), message layer %.1f MiB/s (%.3f s)\n",
                mib_per_s(p), p, mib_per_s(l), l);
    std::printf("ratio %.3f\n", p / l);
    return 0;
}
