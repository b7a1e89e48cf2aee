// Throughput of the message layer as one end of a loopback connection whose
// other end is a plain blocking peer thread, as a server would be: first the
// layer sends, then it receives. Side by side, in the same run, a plain
// blocking copy between the same kind of peers (this thread and a peer
// thread) moves the same bytes. Every copy uses the same block size (the
// layer's caller hands over blocks of that size; the plain sender sends and
// the plain receivers receive them) and the same socket buffers, and both
// ends of every copy keep a checksum of every byte, compared at the end.
// Prints each round, then the medians, and last "ratio send X" and
// "ratio receive X", X being the median over the rounds of the layer's time
// over the plain copy's.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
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

constexpr std::size_t pattern_period = (1u << 20) - 13;  // no block size divides it
constexpr std::size_t window = 4u << 20;                // handed to the layer but not yet sent
constexpr int rounds = 11;

using Clock = std::chrono::steady_clock;

struct Setup {
    std::size_t total = 256u << 20;
    std::size_t block = 64u << 10;
    // SO_SNDBUF and SO_RCVBUF of every socket, set alike on every end; 0, the
    // default, leaves every socket the system's own sizes and their growth.
    int buffer = 0;
};
Setup cfg;

[[noreturn]] void die(const char* what) {
    std::perror(what);
    std::exit(1);
}

// The bytes of the stream: byte i is pattern[i % pattern_period]; the
// pattern is one block longer, so any block is one contiguous piece.
std::vector<std::uint8_t> pattern;

void make_pattern() {
    pattern.resize(pattern_period + cfg.block);
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        std::size_t k = i % pattern_period;
        pattern[i] = static_cast<std::uint8_t>(k * 131 + (k >> 11) + (k >> 17));
    }
}

const std::uint8_t* block_at(std::size_t offset) { return pattern.data() + offset % pattern_period; }

// A running checksum over 8-byte words (two sums, so order counts), fed in
// pieces of any size. The words are summed in locals: summed into the
// members, a sum kept in another object (the layer's end) was stored at
// every word, since the bytes read might be the sums, and checking cost
// that end twice what it cost a sum kept on the stack.
class Checksum {
public:
    void add(const std::uint8_t* p, std::size_t n) {
        count_ += n;
        while (n > 0 && fill_ > 0) {
            put_byte(*p++);
            --n;
        }
        std::uint64_t a = a_, b = b_;
        for (; n >= 8; p += 8, n -= 8) {
            std::uint64_t w;
            std::memcpy(&w, p, 8);
            mix(a, b, w);
        }
        a_ = a;
        b_ = b;
        while (n-- > 0) put_byte(*p++);
    }
    // Final value, the unfinished word padded with zeros.
    std::uint64_t value() const {
        std::uint64_t a = a_, b = b_;
        if (fill_ > 0) {
            std::uint64_t w = 0;
            std::memcpy(&w, part_, fill_);
            mix(a, b, w);
        }
        return a * 0x100000001B3ull ^ b ^ count_;
    }
    std::size_t count() const { return count_; }

private:
    static void mix(std::uint64_t& a, std::uint64_t& b, std::uint64_t w) {
        a += w ^ 0x9E3779B97F4A7C15ull;
        b += a;
    }
    void put_byte(std::uint8_t c) {
        part_[fill_++] = c;
        if (fill_ == 8) {
            std::uint64_t w;
            std::memcpy(&w, part_, 8);
            mix(a_, b_, w);
            fill_ = 0;
        }
    }
    std::uint64_t a_ = 0, b_ = 0;
    std::size_t count_ = 0;
    std::uint8_t part_[8] = {};
    std::size_t fill_ = 0;
};

void set_buffers(int fd) {
    if (cfg.buffer == 0) return;
    ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &cfg.buffer, sizeof cfg.buffer);
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &cfg.buffer, sizeof cfg.buffer);
}

// A plain listener on 127.0.0.1 at a port the system picks.
int plain_listener(std::uint16_t& port) {
    int l = ::socket(AF_INET, SOCK_STREAM, 0);
    if (l < 0) die("listen socket");
    set_buffers(l);  // accepted sockets take them over
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (::bind(l, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(l, 1) != 0 ||
        ::getsockname(l, reinterpret_cast<sockaddr*>(&a), &len) != 0)
        die("plain listen");
    port = ntohs(a.sin_port);
    return l;
}

int plain_connect(std::uint16_t port) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) die("connect socket");
    set_buffers(fd);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) die("plain connect");
    return fd;
}

// ---- the blocking ends, the same code for the peer thread and this thread ----

Checksum blocking_send(int fd) {
    Checksum sum;
    for (std::size_t sent = 0; sent < cfg.total;) {
        std::size_t n = std::min(cfg.block, cfg.total - sent);
        const std::uint8_t* p = block_at(sent);
        for (std::size_t off = 0; off < n;) {
            ssize_t k = ::send(fd, p + off, n - off, MSG_NOSIGNAL);
            if (k <= 0) die("plain send");
            off += static_cast<std::size_t>(k);
        }
        sum.add(p, n);
        sent += n;
    }
    return sum;
}

Checksum blocking_receive(int fd) {
    Checksum sum;
    std::vector<std::uint8_t> buf(cfg.block);
    while (sum.count() < cfg.total) {
        ssize_t k = ::recv(fd, buf.data(), buf.size(), 0);
        if (k < 0) die("plain recv");
        if (k == 0) break;
        sum.add(buf.data(), static_cast<std::size_t>(k));
    }
    return sum;
}

void check(const char* what, const Checksum& sender, const Checksum& receiver) {
    if (sender.count() != cfg.total || receiver.count() != cfg.total || sender.value() != receiver.value()) {
        std::fprintf(stderr, "%s: sent %zu bytes, received %zu, checksums %s\n", what, sender.count(),
                     receiver.count(), sender.value() == receiver.value() ? "equal" : "differ");
        std::exit(1);
    }
}

// The peer thread: listens, accepts one connection, waits for the start,
// then receives (or sends) the whole stream with blocking calls.
class PeerThread {
public:
    explicit PeerThread(bool receives)
        : listener_(plain_listener(port)), thread_([this, receives] { run(receives); }) {}
    ~PeerThread() { ::close(listener_); }
    PeerThread(const PeerThread&) = delete;
    PeerThread& operator=(const PeerThread&) = delete;

    void start() {
        go_ = true;
        go_.notify_one();
    }
    Checksum finish() {
        thread_.join();
        return sum_;
    }

    std::uint16_t port = 0;

private:
    void run(bool receives) {
        int fd = ::accept(listener_, nullptr, nullptr);
        if (fd < 0) die("plain accept");
        go_.wait(false);
        sum_ = receives ? blocking_receive(fd) : blocking_send(fd);
        ::close(fd);
    }

    std::atomic<bool> go_{false};
    Checksum sum_;
    int listener_;
    std::thread thread_;  // last: it runs once everything above is made
};

// ---- the plain copy: this thread sends (or receives), a peer thread the other end ----

double plain_copy(bool this_thread_sends) {
    PeerThread peer(this_thread_sends);
    int fd = plain_connect(peer.port);
    auto start = Clock::now();
    peer.start();
    Checksum mine = this_thread_sends ? blocking_send(fd) : blocking_receive(fd);
    Checksum peer_sum = peer.finish();
    double secs = std::chrono::duration<double>(Clock::now() - start).count();
    ::close(fd);
    if (this_thread_sends)
        check("plain copy", mine, peer_sum);
    else
        check("plain copy", peer_sum, mine);
    return secs;
}

// ---- the layer as this thread's end ----

struct LayerEnd {
    net::Socket s = 0;
    bool connected = false, failed = false;
    Checksum sum;
    std::size_t handed = 0, sent = 0;

    void top_up() {
        while (handed < cfg.total && handed - sent < window) {
            std::size_t n = std::min(cfg.block, cfg.total - handed);
            const std::uint8_t* p = block_at(handed);
            sum.add(p, n);
            net::msglay_send(s, net::Binary(p, p + n));
            handed += n;
        }
    }
    void on_event(const net::msglay_event& ev) {
        if (std::holds_alternative<net::e_connect>(ev)) connected = true;
        if (std::holds_alternative<net::e_error>(ev) || std::holds_alternative<net::e_close>(ev)) failed = true;
        if (const auto* n = std::get_if<net::e_notify>(&ev)) {
            sent += static_cast<std::size_t>(n->bytes_sent);
            top_up();
        }
        if (const auto* b = std::get_if<net::e_readbin>(&ev)) sum.add(b->data.data(), b->data.size());
    }
};

double layer_copy(bool layer_sends) {
    PeerThread peer(layer_sends);
    LayerEnd end;
    net::msglay_options options;
    if (cfg.buffer != 0) options = {net::msglay_sndbuf{cfg.buffer}, net::msglay_rcvbuf{cfg.buffer}};
    if (layer_sends) options.push_back(net::msglay_sndnotify{1});
    end.s = net::msglay_open_connect(
        options, [&end](net::Socket, const net::msglay_event& ev) { end.on_event(ev); }, peer.port, "127.0.0.1");
    while (!end.connected && !end.failed) plat::process_pending_wait(10);
    if (end.failed) die("layer connect");
    // The socket is ready to send once its first write notification is in.
    for (int i = 0; i < 50; ++i) plat::process_pending_wait(1);

    auto start = Clock::now();
    peer.start();
    if (layer_sends) {
        end.top_up();
        while (end.sent < cfg.total && !end.failed) plat::process_pending_wait(10);
    } else {
        while (end.sum.count() < cfg.total && !end.failed) plat::process_pending_wait(10);
    }
    Checksum peer_sum = peer.finish();
    double secs = std::chrono::duration<double>(Clock::now() - start).count();
    try {
        net::msglay_close_now(end.s);
    } catch (const plat::RunError&) {
        // the peer's close came first and closed it
    }
    if (layer_sends)
        check("layer sending", end.sum, peer_sum);
    else
        check("layer receiving", peer_sum, end.sum);
    return secs;
}

double mib_per_s(double secs) { return static_cast<double>(cfg.total) / (1u << 20) / secs; }

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1) cfg.block = std::strtoul(argv[1], nullptr, 10);
    if (argc > 2) cfg.total = std::strtoul(argv[2], nullptr, 10) << 20;
    if (argc > 3) cfg.buffer = std::atoi(argv[3]);
    if (cfg.block == 0 || cfg.total == 0 || cfg.buffer < 0) {
        std::fprintf(stderr, "usage: msglayer_throughput [block bytes [MiB to move [socket buffer bytes]]]\n");
        return 2;
    }
    // The layer's window is hidden: no display is needed.
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    plat::app_init();
    make_pattern();
    std::printf("moving %zu MiB over loopback in blocks of %zu bytes, socket buffers %s\n", cfg.total >> 20,
                cfg.block, cfg.buffer ? ("of " + std::to_string(cfg.buffer) + " bytes").c_str() : "of the system");
    std::vector<double> plain_s, layer_s, plain_r, layer_r;
    for (int round = 1; round <= rounds; ++round) {
        plain_s.push_back(plain_copy(true));
        layer_s.push_back(layer_copy(true));
        plain_r.push_back(plain_copy(false));
        layer_r.push_back(layer_copy(false));
        std::printf("round %d: sending: plain %7.1f MiB/s, layer %7.1f MiB/s   receiving: plain %7.1f MiB/s, "
                    "layer %7.1f MiB/s\n",
                    round, mib_per_s(plain_s.back()), mib_per_s(layer_s.back()), mib_per_s(plain_r.back()),
                    mib_per_s(layer_r.back()));
    }
    double ps = median(plain_s), ls = median(layer_s), pr = median(plain_r), lr = median(layer_r);
    std::printf("median sending: plain blocking copy %.1f MiB/s (%.3f s), message layer %.1f MiB/s (%.3f s)\n",
                mib_per_s(ps), ps, mib_per_s(ls), ls);
    std::printf("median receiving: plain blocking copy %.1f MiB/s (%.3f s), message layer %.1f MiB/s (%.3f s)\n",
                mib_per_s(pr), pr, mib_per_s(lr), lr);
    // Each round's layer time over the plain time measured just before it,
    // so that a change of the machine's load between rounds cancels out.
    std::vector<double> send_ratio, receive_ratio;
    for (int i = 0; i < rounds; ++i) {
        send_ratio.push_back(layer_s[i] / plain_s[i]);
        receive_ratio.push_back(layer_r[i] / plain_r[i]);
    }
    std::printf("ratio send %.3f\n", median(send_ratio));
    std::printf("ratio receive %.3f\n", median(receive_ratio));
    return 0;
}
