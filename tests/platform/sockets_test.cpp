// The socket stand-in on its own: handles, error numbers, the notification
// and re-arming rules of asynchronous select, buffer sizes, look-ups.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

// An optimised build makes the system's byte-order calls macros, which would
// hide the socket layer's own.
#undef htons
#undef ntohs
#undef htonl
#undef ntohl

#include "platform/files_stream.h"
#include "platform/gui.h"
#include "platform/sockets.h"
#include "platform/testing.h"
#include "tests/support/net_events.h"

namespace {

namespace ws = plat::ws;
using net_test::pump;
using net_test::pump_until;

constexpr std::uint32_t msg_socket = 0xC400;
constexpr std::uint32_t msg_lookup = 0xC401;

struct Note {
    std::uint32_t msg;
    std::uintptr_t wparam;
    int event, error;
};

class Sockets : public ::testing::Test {
protected:
    void SetUp() override {
        plat::app_init();
        ASSERT_EQ(ws::startup(0x0101), 0);
        win_ = plat::create_modeless(plat::desktop(), "", plat::Rect{}, plat::st_invisible,
                                     [this](plat::Win, const plat::Event& e) {
                                         if (e.kind != plat::Ev::native) return plat::Answer::declined();
                                         notes_.push_back({e.msg, e.wparam, ws::lparam_event(e.lparam),
                                                           ws::lparam_error(e.lparam)});
                                         if (on_note) on_note(notes_.back());
                                         return plat::Answer::done();
                                     });
        plat::set_native_delivery(win_, true);
    }
    void TearDown() override {
        for (ws::Socket s : made_) ws::closesocket(s);
        plat::destroy(win_);
        ws::cleanup();
        pump();
    }

    ws::Socket make() {
        ws::Socket s = ws::socket(ws::af_inet, ws::sock_stream, ws::ipproto_tcp);
        EXPECT_NE(s, ws::invalid_socket);
        made_.push_back(s);
        return s;
    }
    static ws::SockAddrIn loopback(std::uint16_t port_net) {
        ws::SockAddrIn a;
        a.addr = ws::inet_addr("127.0.0.1");
        a.port = port_net;
        return a;
    }
    // A listener on 127.0.0.1 at a port the system picks.
    ws::Socket listener(ws::SockAddrIn& where) {
        ws::Socket l = make();
        EXPECT_EQ(ws::bind(l, loopback(0)), 0);
        EXPECT_EQ(ws::listen(l, 5), 0);
        EXPECT_EQ(ws::getsockname(l, where), 0);
        return l;
    }
    // A plain blocking socket of the system's, connected to `where`; -1 if not.
    static int plain_peer(const ws::SockAddrIn& where) {
        int peer = ::socket(AF_INET, SOCK_STREAM, 0);
        if (peer < 0) return -1;
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_port = where.port;
        sa.sin_addr.s_addr = where.addr;
        if (::connect(peer, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0) return peer;
        ::close(peer);
        return -1;
    }
    int count(ws::Socket s, int event) const {
        int n = 0;
        for (const auto& x : notes_)
            if (x.msg == msg_socket && x.wparam == s && x.event == event) ++n;
        return n;
    }
    const Note* find(ws::Socket s, int event) const {
        for (const auto& x : notes_)
            if (x.msg == msg_socket && x.wparam == s && x.event == event) return &x;
        return nullptr;
    }
    // One turn of the loop at a time, as a run waits, until `done` holds.
    static bool turns_until(const std::function<bool()>& done) {
        for (int i = 0; i < 3000 && !done(); ++i) plat::process_pending_wait(10);
        return done();
    }
    bool wait_for(ws::Socket s, int event, int n = 1) {
        return pump_until([&] { return count(s, event) >= n; });
    }
    // Gives the accepting and the connecting end of a fresh connection.
    std::pair<ws::Socket, ws::Socket> pair() {
        ws::SockAddrIn where;
        ws::Socket l = listener(where);
        ws::async_select(l, win_, msg_socket, ws::fd_accept);
        ws::Socket c = make();
        ws::async_select(c, win_, msg_socket, ws::fd_connect | ws::fd_read | ws::fd_write | ws::fd_close);
        EXPECT_EQ(ws::connect(c, where), ws::socket_error);
        EXPECT_EQ(ws::last_error(), ws::wsaewouldblock);
        EXPECT_TRUE(wait_for(l, ws::fd_accept));
        ws::Socket a = ws::accept(l, nullptr);
        EXPECT_NE(a, ws::invalid_socket);
        made_.push_back(a);
        ws::async_select(a, win_, msg_socket, ws::fd_read | ws::fd_write | ws::fd_close);
        EXPECT_TRUE(wait_for(c, ws::fd_connect));
        return {a, c};
    }
    std::string recv_all_waiting(ws::Socket s) {
        std::uint32_t n = 0;
        ws::ioctlsocket(s, ws::fionread, n);
        std::string buf(n, '\0');
        int got = ws::recv(s, buf.data(), static_cast<int>(n), 0);
        buf.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
        return buf;
    }

    plat::Win win_ = plat::no_win;
    std::vector<Note> notes_;
    std::function<void(const Note&)> on_note;  // runs inside the delivery, after the note is kept
    std::vector<ws::Socket> made_;
};

TEST_F(Sockets, HandlesAreNeverReusedAndUnknownOnesAreNoSockets) {
    ws::Socket first = ws::socket(ws::af_inet, ws::sock_stream, ws::ipproto_tcp);
    ASSERT_EQ(ws::closesocket(first), 0);
    ws::Socket second = make();
    EXPECT_NE(second, first);
    EXPECT_GT(second, first);

    std::uint32_t n = 0;
    int v = 0;
    char c = 0;
    for (ws::Socket bad : {first, ws::Socket{12345}, ws::invalid_socket}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(ws::send(bad, "x", 1, 0), ws::socket_error);
        EXPECT_EQ(ws::last_error(), ws::wsaenotsock);
        EXPECT_EQ(ws::recv(bad, &c, 1, 0), ws::socket_error);
        EXPECT_EQ(ws::ioctlsocket(bad, ws::fionread, n), ws::socket_error);
        EXPECT_EQ(ws::getsockopt(bad, ws::sol_socket, ws::so_sndbuf, v), ws::socket_error);
        EXPECT_EQ(ws::closesocket(bad), ws::socket_error);
        EXPECT_EQ(ws::last_error(), ws::wsaenotsock);
    }
    EXPECT_EQ(ws::startup(0x0001), ws::wsavernotsupported);
}

TEST_F(Sockets, WaitingBytesAreZeroForListeningAndUnconnectedSockets) {
    ws::SockAddrIn where;
    ws::Socket l = listener(where);
    ws::Socket fresh = make();
    for (ws::Socket s : {l, fresh}) {
        std::uint32_t n = 77;
        EXPECT_EQ(ws::ioctlsocket(s, ws::fionread, n), 0);
        EXPECT_EQ(n, 0u);
    }
}

TEST_F(Sockets, BufferSizesReadBackAsSet) {
    ws::Socket s = make();
    ASSERT_EQ(ws::setsockopt(s, ws::sol_socket, ws::so_sndbuf, 32767), 0);
    ASSERT_EQ(ws::setsockopt(s, ws::sol_socket, ws::so_rcvbuf, 20000), 0);
    int snd = 0, rcv = 0;
    EXPECT_EQ(ws::getsockopt(s, ws::sol_socket, ws::so_sndbuf, snd), 0);
    EXPECT_EQ(ws::getsockopt(s, ws::sol_socket, ws::so_rcvbuf, rcv), 0);
    EXPECT_EQ(snd, 32767);
    EXPECT_EQ(rcv, 20000);
}

TEST_F(Sockets, ConnectAcceptAndReadFollowTheRearmingRules) {
    auto [a, c] = pair();
    EXPECT_EQ(find(c, ws::fd_connect)->error, 0);
    EXPECT_TRUE(wait_for(c, ws::fd_write));  // posted on connect

    // One FD_READ until a recv re-arms it, however much more arrives.
    ASSERT_EQ(ws::send(a, "abc", 3, 0), 3);
    ASSERT_TRUE(wait_for(c, ws::fd_read));
    ASSERT_EQ(ws::send(a, "def", 3, 0), 3);
    for (int i = 0; i < 5; ++i) pump();
    EXPECT_EQ(count(c, ws::fd_read), 1);
    EXPECT_EQ(recv_all_waiting(c), "abcdef");

    // Close follows the last read: data sent before the close come first.
    ASSERT_EQ(ws::send(a, "xyz", 3, 0), 3);
    ASSERT_EQ(ws::closesocket(a), 0);
    ASSERT_TRUE(wait_for(c, ws::fd_read, 2));
    for (int i = 0; i < 5; ++i) pump();
    EXPECT_EQ(count(c, ws::fd_close), 0);
    EXPECT_EQ(recv_all_waiting(c), "xyz");
    ASSERT_TRUE(wait_for(c, ws::fd_close));
    EXPECT_EQ(find(c, ws::fd_close)->error, 0);
    for (int i = 0; i < 5; ++i) pump();
    EXPECT_EQ(count(c, ws::fd_close), 1);
    EXPECT_EQ(count(c, ws::fd_connect), 1);
}

TEST_F(Sockets, WriteIsPostedAgainOnlyAfterAWouldBlock) {
    auto [a, c] = pair();
    ASSERT_TRUE(wait_for(c, ws::fd_write));
    ASSERT_EQ(ws::send(c, "small", 5, 0), 5);
    for (int i = 0; i < 5; ++i) pump();
    EXPECT_EQ(count(c, ws::fd_write), 1);

    std::string block(1 << 16, 'w');
    int guard = 0;
    while (ws::send(c, block.data(), static_cast<int>(block.size()), 0) != ws::socket_error && ++guard < 100000) {
    }
    ASSERT_EQ(ws::last_error(), ws::wsaewouldblock);
    // The reading end drains; room comes back and FD_WRITE with it.
    ASSERT_TRUE(pump_until([&] {
        recv_all_waiting(a);
        return count(c, ws::fd_write) >= 2;
    }));
}

// A file's bytes go as a send of them would: from an offset, as much as the
// buffer takes, FD_WRITE again after a would-block; none at the file's end.
TEST_F(Sockets, AFilesBytesGoFromTheFileAsTheirSendWould) {
    auto [a, c] = pair();
    ASSERT_TRUE(wait_for(c, ws::fd_write));
    std::string bytes(8 << 20, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 7919) >> 5);
    const std::string path = ::testing::TempDir() + "sockets_test_file.bin";
    std::ofstream(path, std::ios::binary) << "skipped" << bytes;
    plat::BinFile file;
    file.open_read(path);
    std::uint64_t at = 7;
    std::string got;
    bool blocked = false;
    while (at < 7 + bytes.size()) {
        int n = ws::send_file(c, file, at, static_cast<int>(7 + bytes.size() - at));
        if (n > 0) {
            at += static_cast<std::uint64_t>(n);
            continue;
        }
        ASSERT_EQ(n, ws::socket_error);
        ASSERT_EQ(ws::last_error(), ws::wsaewouldblock);
        blocked = true;
        int writes = count(c, ws::fd_write);
        ASSERT_TRUE(pump_until([&] {
            got += recv_all_waiting(a);
            return count(c, ws::fd_write) > writes;
        }));
    }
    EXPECT_TRUE(blocked) << "the buffer took 8 MiB at once";
    EXPECT_EQ(ws::send_file(c, file, at, 100), 0);
    ASSERT_TRUE(pump_until([&] {
        got += recv_all_waiting(a);
        return got.size() >= bytes.size();
    }));
    EXPECT_TRUE(got == bytes);
    file.close();
    std::remove(path.c_str());
}

// What the system already knows comes with the event that tells of it, in
// the same turn of the loop: a fresh connection is writable (connected, or
// accepted inside the accept notice, as the message layer does), and a peer's
// close that came with its last bytes is told once a read has taken them.
// A turn apart, each costs a small transfer a wake-up of its own.
TEST_F(Sockets, WhatIsKnownAlreadyIsToldInTheSameTurn) {
    {
        SCOPED_TRACE("connect");
        ws::SockAddrIn where;
        listener(where);
        ws::Socket c = make();
        ws::async_select(c, win_, msg_socket, ws::fd_connect | ws::fd_read | ws::fd_write | ws::fd_close);
        EXPECT_EQ(ws::connect(c, where), ws::socket_error);
        ASSERT_TRUE(turns_until([&] { return count(c, ws::fd_connect) == 1; }));
        EXPECT_EQ(count(c, ws::fd_write), 1);
    }
    {
        SCOPED_TRACE("accept");
        notes_.clear();
        ws::SockAddrIn where;
        ws::Socket l = listener(where);
        ws::async_select(l, win_, msg_socket, ws::fd_accept);
        ws::Socket a = ws::invalid_socket;
        on_note = [&](const Note& n) {
            if (n.wparam != l || n.event != ws::fd_accept) return;
            a = ws::accept(l, nullptr);
            made_.push_back(a);
            ws::async_select(a, win_, msg_socket, ws::fd_read | ws::fd_write | ws::fd_close);
        };
        ws::Socket c = make();
        EXPECT_EQ(ws::connect(c, where), ws::socket_error);
        ASSERT_TRUE(turns_until([&] { return a != ws::invalid_socket; }));
        EXPECT_EQ(count(a, ws::fd_write), 1);
        on_note = nullptr;
    }
    {
        SCOPED_TRACE("close after the last bytes");
        auto [a, c] = pair();
        notes_.clear();
        std::string got;
        on_note = [&](const Note& n) {
            if (n.wparam == c && n.event == ws::fd_read) got += recv_all_waiting(c);
        };
        ASSERT_EQ(ws::send(a, "last", 4, 0), 4);
        ASSERT_EQ(ws::closesocket(a), 0);
        ASSERT_TRUE(turns_until([&] { return count(c, ws::fd_read) == 1; }));
        EXPECT_EQ(got, "last");
        EXPECT_EQ(count(c, ws::fd_close), 1);
        on_note = nullptr;
        for (int i = 0; i < 5; ++i) pump();
        EXPECT_EQ(count(c, ws::fd_close), 1);
        EXPECT_EQ(count(c, ws::fd_read), 1);
        EXPECT_EQ(find(c, ws::fd_close)->error, 0);
    }
}

// Counts SIGPIPE while it lives, in place of the default that ends the
// process; the disposition before it is put back afterwards.
struct SigpipeCounter {
    static inline volatile sig_atomic_t count = 0;
    struct sigaction before {};
    SigpipeCounter() {
        count = 0;
        struct sigaction sa {};
        sa.sa_handler = [](int) { count = count + 1; };
        sigemptyset(&sa.sa_mask);
        ::sigaction(SIGPIPE, &sa, &before);
    }
    ~SigpipeCounter() { ::sigaction(SIGPIPE, &before, nullptr); }
};

TEST_F(Sockets, AResetIsOneCloseWithItsErrorWhicheverCallLearnsOfItFirst) {
    SigpipeCounter sigpipe;  // a send without MSG_NOSIGNAL, or a file's send that lets it through, shows here
    const std::string path = ::testing::TempDir() + "sockets_test_send_file.bin";
    std::ofstream(path, std::ios::binary) << "data";
    plat::BinFile file;
    file.open_read(path);
    for (auto [send_first, from_file] : {std::pair{true, false}, {false, false}, {true, true}, {false, true}}) {
        SCOPED_TRACE(std::string(send_first ? "send first" : "read first") + (from_file ? ", from a file" : ""));
        notes_.clear();
        // The peer: a plain socket that resets the connection.
        ws::SockAddrIn where;
        ws::Socket l = listener(where);
        ws::async_select(l, win_, msg_socket, ws::fd_accept);
        int peer = plain_peer(where);
        ASSERT_GE(peer, 0);
        ASSERT_TRUE(wait_for(l, ws::fd_accept));
        ws::Socket a = ws::accept(l, nullptr);
        ASSERT_NE(a, ws::invalid_socket);
        made_.push_back(a);
        ws::async_select(a, win_, msg_socket, ws::fd_read | ws::fd_write | ws::fd_close);
        linger off{1, 0};
        ::setsockopt(peer, SOL_SOCKET, SO_LINGER, &off, sizeof off);
        ::close(peer);

        if (!send_first) {
            ASSERT_TRUE(wait_for(a, ws::fd_close));
        }
        // Every send fails with the reset, and none raises SIGPIPE.
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(from_file ? ws::send_file(a, file, 0, 4) : ws::send(a, "data", 4, 0), ws::socket_error);
            EXPECT_EQ(ws::last_error(), ws::wsaeconnreset);
        }
        ASSERT_TRUE(wait_for(a, ws::fd_close));
        for (int i = 0; i < 5; ++i) pump();
        EXPECT_EQ(count(a, ws::fd_close), 1);
        EXPECT_EQ(find(a, ws::fd_close)->error, ws::wsaeconnreset);
        EXPECT_EQ(sigpipe.count, 0);
    }
    file.close();
    std::remove(path.c_str());
}

// A loop that waits for an answer sleeps until it comes and wakes once for
// it: the readiness and its message are delivered in that one wake-up, for
// a peer that answers at once and for one that takes two milliseconds.
TEST_F(Sockets, AnAnswerWakesAWaitingLoopOnce) {
    ws::SockAddrIn where;
    ws::Socket l = listener(where);
    ws::async_select(l, win_, msg_socket, ws::fd_accept);
    // The peer, a thread of its own: each byte back after `delay_us`.
    std::atomic<int> delay_us{0};
    int peer = plain_peer(where);
    ASSERT_GE(peer, 0);
    std::thread echo([&] {
        char c;
        while (::read(peer, &c, 1) == 1) {
            if (int d = delay_us.load()) std::this_thread::sleep_for(std::chrono::microseconds(d));
            if (::write(peer, &c, 1) != 1) break;
        }
    });
    ASSERT_TRUE(wait_for(l, ws::fd_accept));
    ws::Socket a = ws::accept(l, nullptr);
    ASSERT_NE(a, ws::invalid_socket);
    made_.push_back(a);
    ws::async_select(a, win_, msg_socket, ws::fd_read | ws::fd_close);
    // The bound of the set-up's last wait, which ended early, comes once for
    // nothing: let it come before the wake-ups are counted.
    std::this_thread::sleep_for(std::chrono::milliseconds(15));
    pump();

    for (int delay : {0, 2000}) {
        SCOPED_TRACE(delay);
        delay_us = delay;
        const int asked = 20;
        const long before = plat::loop_wait_sleeps();
        for (int i = 0; i < asked; ++i) {
            int seen = count(a, ws::fd_read);
            ASSERT_EQ(ws::send(a, "q", 1, 0), 1);
            while (count(a, ws::fd_read) == seen) plat::process_pending_wait(plat::no_bound);
            char c;
            ASSERT_EQ(ws::recv(a, &c, 1, 0), 1);
        }
        EXPECT_LE(plat::loop_wait_sleeps() - before, asked);
    }
    ws::closesocket(a);
    made_.pop_back();
    echo.join();
    ::close(peer);
}

// The loop about to sleep waits for the network awake only right after an
// answer that came quickly after its command, and only with a processor
// free for the server: never after a far server's answer, never on a busy
// machine, never with one processor.
TEST(SocketWaits, AwakeOnlyAfterAQuickAnswerAndWithAProcessorFree) {
    struct Case {
        const char* what;
        long answer_us;
        int runnable, processors;
        bool awake;
    };
    const Case cases[] = {
        {"loopback answer, machine at rest", 300, 1, 8, true},
        {"no answer judged yet", -1, 1, 8, true},
        {"just quick enough", 1500, 2, 8, true},
        {"a far server's answer", 40000, 1, 8, false},
        {"a little slower than quick", 1600, 1, 8, false},
        {"every processor busy", 300, 8, 8, false},
        {"more runnable than processors", 300, 20, 8, false},
        {"one processor", 300, 0, 1, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(plat::socket_wait_awake(c.answer_us, c.runnable, c.processors), c.awake) << c.what;
}

// An event already waiting sends the loop on without counting the runnable
// tasks, which reads a file of the system; the turns of a quick exchange
// count them once in a while, not on every turn (each turn waits awake
// for 0.6 ms at most: twenty of them come well within the count's time).
TEST(SocketWaits, TheRunnableTasksAreCountedOnceInAWhileAndNotWithAnEventWaiting) {
    EXPECT_EQ(plat::socket_wait_load_reads(true), 0);
    EXPECT_EQ(plat::socket_wait_load_reads(false), 1);
    EXPECT_LE(plat::socket_wait_load_reads(false, 20), 3);
}

TEST_F(Sockets, RefusedConnectIsReportedByTheConnectEvent) {
    ws::SockAddrIn where;
    ws::Socket l = listener(where);
    ws::closesocket(l);  // nothing listens there now
    ws::Socket c = make();
    ws::async_select(c, win_, msg_socket, ws::fd_connect);
    EXPECT_EQ(ws::connect(c, where), ws::socket_error);
    EXPECT_EQ(ws::last_error(), ws::wsaewouldblock);
    ASSERT_TRUE(wait_for(c, ws::fd_connect));
    EXPECT_EQ(find(c, ws::fd_connect)->error, ws::wsaeconnrefused);
}

TEST_F(Sockets, NameLookUpsAnswerByMessage) {
    struct Case {
        const char* name;
        int error;
    };
    // A name with blanks is refused without asking any name server.
    for (Case k : {Case{"localhost", 0}, Case{"no such host", ws::wsahost_not_found}}) {
        SCOPED_TRACE(k.name);
        notes_.clear();
        ws::AsyncHandle h = ws::async_get_host_by_name(win_, msg_lookup, k.name);
        ASSERT_NE(h, 0u);
        ASSERT_TRUE(pump_until([&] { return !notes_.empty(); }));
        EXPECT_EQ(notes_[0].msg, msg_lookup);
        EXPECT_EQ(notes_[0].wparam, h);
        EXPECT_EQ(notes_[0].error, k.error);
        auto answer = ws::take_host_result(h);
        if (k.error == 0) {
            ASSERT_TRUE(answer);
            ASSERT_FALSE(answer->addrs.empty());
            EXPECT_EQ(ws::inet_ntoa(answer->addrs[0]), "127.0.0.1");
        } else {
            EXPECT_FALSE(answer);
        }
        EXPECT_FALSE(ws::take_host_result(h));  // taken once
    }
}

TEST(SocketConversions, DottedAddressesAndByteOrder) {
    EXPECT_EQ(ws::inet_addr("127.0.0.1"), ws::htonl(0x7F000001));
    EXPECT_EQ(ws::inet_ntoa(ws::inet_addr("10.1.2.3")), "10.1.2.3");
    for (const char* none : {"255.255.255.255", "localhost", "", "1.2.3.x"}) EXPECT_EQ(ws::inet_addr(none), ws::inaddr_none) << none;
    EXPECT_EQ(ws::ntohs(ws::htons(0x1234)), 0x1234);
    EXPECT_EQ(ws::lparam_event(ws::make_lparam(32, 10054)), 32);
    EXPECT_EQ(ws::lparam_error(ws::make_lparam(32, 10054)), 10054);
}

}  // namespace
