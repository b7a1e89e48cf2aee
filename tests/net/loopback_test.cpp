// The message layer over real loopback connections: its own listen and
// connect, and an outside peer (a small Python program) that sends and
// receives every kind of message, cut at every byte, closes and resets.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

// An optimised build makes the system's byte-order calls macros, which would
// hide the socket layer's own.
#undef htons
#undef ntohs
#undef htonl
#undef ntohl

#include "net/layer_internal.h"
#include "net/net.h"
#include "platform/error.h"
#include "platform/gui.h"
#include "platform/sockets.h"
#include "tests/support/net_events.h"
#include "tests/support/net_fake_sockets.h"
#include "tests/support/net_peer.h"

namespace {

namespace ws = plat::ws;
using net::Socket;
using net_test::bytes;
using net_test::frame;
using net_test::pump_until;
using Strings = std::vector<std::string>;

using net_test::nul;
// The text the recorder holds for a connect event. The number is the socket's own on a connecting
// socket, but that of the accepted socket on a listener, so a listener's record is compared with
// connect_of(server).
std::string connect_of(Socket s) { return "connect " + std::to_string(s); }
// The options the layer keeps, without the two buffer sizes of the socket.
net::msglay_options stored(net::msglay_options o) {
    // Options are variants, so both sizes are dropped by kind, whatever their values: the sizes of
    // two sockets may differ while the rest of their options must match.
    std::erase_if(o, [](const net::msglay_option& x) {
        return std::holds_alternative<net::msglay_sndbuf>(x) || std::holds_alternative<net::msglay_rcvbuf>(x);
    });
    return o;
}

// Fixture for these tests. Both ends of a connection that belong to the layer report to the one
// recorder, which files events by socket number. Events arrive while messages are pumped, so a
// test acts, pumps until a condition holds, and then compares the record.
class Layer : public ::testing::Test {
protected:
    void SetUp() override { plat::app_init(); }
    void TearDown() override { net_test::reset_layer(); }

    // A connection from the layer to the peer, which listens.
    Socket to_peer(net_test::NetPeer& peer, const net::msglay_options& opts = {}) {
        // The peer has to listen first, since its port is what the layer connects to.
        std::uint16_t port = peer.listen();
        Socket s = net::msglay_open_connect(opts, rec.handler(), port, "127.0.0.1");
        peer.accept();
        // EXPECT and not ASSERT, because ASSERT needs a function that returns void. On return the
        // connect entry is already in the record; events() takes it off again.
        EXPECT_TRUE(pump_until([&] { return rec.has(s, connect_of(s)); }));
        return s;
    }
    // A connection from the peer to a listener of the layer; gives the accepted socket.
    Socket from_peer(net_test::NetPeer& peer, const net::msglay_options& opts = {}) {
        Socket listener = 0, accepted = 0;
        // The hook goes in before the listener exists, so that no connect event can be missed. It
        // refers to the two locals here and sees the listener's number once listen_free_port has
        // filled it in.
        accept_into(listener, accepted, opts);
        std::uint16_t port = net_test::listen_free_port(rec.handler(), listener);
        peer.connect(port);
        EXPECT_TRUE(pump_until([&] { return accepted != 0; }));
        // The hook holds references to this function's locals, so it is removed before they go out
        // of scope.
        rec.also = nullptr;
        // Closing the listener leaves the accepted connection open; the tests go on using it.
        net::msglay_close_now(listener);
        return accepted;
    }
    // Gives the connection accepted on `listener` the recorder as its handler.
    void accept_into(const Socket& listener, Socket& accepted, const net::msglay_options& opts = {}) {
        // The sockets are captured by reference because both get their values later. The options
        // are copied, since the default argument is a temporary that is gone by the time the hook
        // runs.
        rec.also = [this, &listener, &accepted, opts](Socket s, const net::msglay_event& ev) {
            // A connecting socket may share this recorder and reports its own connect event. The
            // comparison with the listener keeps that one from being taken for an accepted
            // connection.
            if (const auto* c = std::get_if<net::e_connect>(&ev); c && s == listener) {
                accepted = c->socket;
                net::msglay_set_handler(accepted, rec.handler(), opts);
            }
        };
    }
    // The events of a socket without a leading connect entry of its own. An accepted socket has no
    // such entry, its connect being filed under the listener, and its list comes back unchanged.
    Strings events(Socket s) const {
        Strings r = rec.of(s);
        if (!r.empty() && r.front() == connect_of(s)) r.erase(r.begin());
        return r;
    }

    net_test::Recorder rec;
};

TEST_F(Layer, OwnListenerAndConnectionTalkBothWaysAndClose) {
    Socket listener = 0, server = 0;
    accept_into(listener, server);
    std::uint16_t port = net_test::listen_free_port(rec.handler(), listener);
    // Set before the client connects, so that the accepted socket takes these options over.
    // accept_into passes an empty list here, which leaves them as they are.
    net::msglay_set_options(listener, {net::msglay_rcv{net::rcv_mode::packed_bin}, net::msglay_sndnotify{1}});
    // The client must send packed frames because the listener's options make the server read them;
    // the other direction stays unframed.
    Socket client = net::msglay_open_connect({net::msglay_sndbin{net::bin_framing::packed}}, rec.handler(), port,
                                             "127.0.0.1");
    ASSERT_TRUE(pump_until([&] { return server != 0 && rec.has(client, connect_of(client)); }));
    EXPECT_EQ(stored(net::msglay_get_options(server)), stored(net::msglay_get_options(listener)));  // taken over

    net::msglay_send(client, bytes(nul("hello\0", 6)));
    net::msglay_send_str(server, "world");
    // Two entries at each end: the server gets the message and the notification for its own send,
    // the client its connect and the message.
    ASSERT_TRUE(pump_until([&] { return rec.count(server) >= 2 && rec.count(client) >= 2; }));
    EXPECT_TRUE(rec.has(server, "bin:hello\\x00"));
    // "world" goes out without framing, so 5 bytes are notified. The client did not ask for
    // notifications and has none in its list.
    EXPECT_TRUE(rec.has(server, "notify 5"));
    EXPECT_EQ(events(client), (Strings{"bin:world"}));

    net::msglay_close(client);
    // No pumping is needed here: the server has already received the client's message, so nothing
    // is queued and the soft close reports at once.
    EXPECT_EQ(events(client).back(), "close self");
    ASSERT_TRUE(pump_until([&] { return rec.has(server, "close incoming"); }));
    EXPECT_EQ(rec.of(server).back(), "close incoming");
    EXPECT_EQ(rec.of(listener), (Strings{connect_of(server)}));
}

TEST_F(Layer, AnAcceptedSocketHasTheBuffersOfAConnectedOne) {
    // Sizes given to the socket are fixed: the system no longer grows them
    // with the traffic, and a fast connection waits on every acknowledgement.
    // So an accepted socket has the sizes of a connected one, unless its
    // listener was given sizes: those it takes over.
    struct Case {
        const char* name;
        net::msglay_options listener_sizes;
    };
    const std::vector<Case> cases = {
        {"system_sizes", {}},
        {"sizes_given", {net::msglay_sndbuf{50000}, net::msglay_rcvbuf{60000}}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        Socket listener = 0, server = 0;
        accept_into(listener, server);
        std::uint16_t port = net_test::listen_free_port(rec.handler(), listener);
        net::msglay_set_options(listener, k.listener_sizes);
        // A second call with another option must leave the sizes of the first call in force; the
        // comparison below depends on it.
        net::msglay_set_options(listener, {net::msglay_sndnotify{1}});
        Socket client = net::msglay_open_connect({}, rec.handler(), port, "127.0.0.1");
        ASSERT_TRUE(pump_until([&] { return server != 0 && rec.has(client, connect_of(client)); }));
        auto got = net::msglay_get_options(server);
        ASSERT_EQ(got.size(), 7u);
        // The list starts with the send size and then the receive size, the same order as in the
        // case table, so the two lists compare directly.
        net::msglay_options sizes(got.begin(), got.begin() + 2);
        auto client_options = net::msglay_get_options(client);
        // With no sizes given, the client's own sizes are the measure, so the test does not depend
        // on what the system chooses.
        net::msglay_options expected = k.listener_sizes.empty()
                                           ? net::msglay_options(client_options.begin(), client_options.begin() + 2)
                                           : k.listener_sizes;
        EXPECT_EQ(sizes, expected);
        EXPECT_EQ(stored(got), stored(net::msglay_get_options(listener)));
        for (Socket s : {listener, server, client}) net::msglay_close_now(s);
        // Should a socket number come up again in the next case, an old connect entry would end
        // its wait too early.
        rec.calls.clear();
    }
}

TEST_F(Layer, PeerReceivesEveryFraming) {
    struct Case {
        net::msglay_option framing;
        bool text;
        std::string expected;
    };
    // The binary data has a zero byte in the middle, so a send that stopped there would show. Of
    // the text framings, nullterminated turns the three bytes of "txt" into four.
    const Case cases[] = {
        {net::msglay_sndbin{net::bin_framing::unpacked}, false, nul("raw\0bytes", 9)},
        {net::msglay_sndbin{net::bin_framing::packed}, false, frame(nul("raw\0bytes", 9))},
        {net::msglay_sndstr{net::str_framing::unpacked}, true, "txt"},
        {net::msglay_sndstr{net::str_framing::nullterminated}, true, nul("txt\0", 4)},
        {net::msglay_sndstr{net::str_framing::packed}, true, frame("txt")},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.expected);
        net_test::NetPeer peer;
        ASSERT_TRUE(peer.running());
        Socket s = to_peer(peer, {k.framing});
        if (k.text)
            net::msglay_send_str(s, "txt");
        else
            net::msglay_send(s, bytes(nul("raw\0bytes", 9)));
        // The connection is still open, so the peer asks for a number of bytes instead of waiting
        // for the end of the stream.
        EXPECT_EQ(peer.recv(k.expected.size()), k.expected);
        net::msglay_close_now(s);
    }
}

TEST_F(Layer, PeerMessagesCutAtEveryByte) {
    struct Case {
        net::rcv_mode mode;
        std::string stream;
        Strings expected;  // empty: the raw bytes, in any number of chunks
    };
    // In packed_str the frame's length still finds the next message, but the text ends at its
    // first zero: "c\0d" arrives as "c", where packed_bin gives all three bytes.
    const Case cases[] = {
        {net::rcv_mode::unpacked_bin, nul("raw\0data", 8), {}},
        {net::rcv_mode::unpacked_str, "text", {}},
        {net::rcv_mode::untilnull_str, nul("ab\0cd\0", 6), {"str:ab", "str:cd"}},
        {net::rcv_mode::packed_bin, frame("ab") + frame(nul("c\0d", 3)), {"bin:ab", "bin:c\\x00d"}},
        {net::rcv_mode::packed_str, frame("ab") + frame(nul("c\0d", 3)), {"str:ab", "str:c"}},
    };
    net_test::WatchedSockets watched;
    net_test::NetPeer peer;
    ASSERT_TRUE(peer.running());
    for (const Case& k : cases) {
        Socket s = from_peer(peer, {net::msglay_rcv{k.mode}});
        // Bytes sent in earlier rounds on this connection. The watched count keeps growing from
        // cut to cut, so it is compared with this running total.
        std::size_t got = 0;
        // Both parts hold at least one byte: "text" is cut at 1, 2 and 3. One connection serves
        // all the cuts of a case, so anything left over from one round would spoil the next.
        for (std::size_t cut = 1; cut < k.stream.size(); ++cut) {
            SCOPED_TRACE(k.stream + " cut at " + std::to_string(cut));
            rec.calls.clear();
            rec.bins.clear();
            rec.bin_sockets.clear();
            // The first part is read as a chunk of its own before the rest is sent.
            peer.send(k.stream.substr(0, cut));
            // Without this wait the system could join the two parts into one read, and the cut
            // would not be tested.
            ASSERT_TRUE(pump_until([&] { return watched.received[s] == got + cut; }));
            peer.send(k.stream.substr(cut));
            got += k.stream.size();
            ASSERT_TRUE(pump_until([&] { return watched.received[s] == got; }));
            if (k.expected.empty()) {
                // Unframed modes pass on what each read brings, so two reads give two events.
                ASSERT_TRUE(pump_until([&] { return rec.count(s) == 2; }));
                if (k.mode == net::rcv_mode::unpacked_bin) {
                    EXPECT_EQ(rec.received(s), k.stream);
                } else {
                    EXPECT_EQ(rec.of(s), (Strings{"str:" + k.stream.substr(0, cut), "str:" + k.stream.substr(cut)}));
                }
            } else {
                ASSERT_TRUE(pump_until([&] { return rec.count(s) >= k.expected.size(); }));
                // A message that spans the cut must be held until its rest arrives. With
                // "ab\0cd\0" cut at 4, the first read completes "ab" and leaves "c", which becomes
                // "cd" with the second.
                EXPECT_EQ(rec.of(s), k.expected);
            }
        }
        // The same peer object serves the next case, so this connection is ended first.
        peer.close();
        ASSERT_TRUE(pump_until([&] { return rec.has(s, "close incoming"); }));
    }
}

TEST_F(Layer, PeerCloseComesAfterItsDataAndResetIsAnErrorClose) {
    {
        net_test::NetPeer peer;
        ASSERT_TRUE(peer.running());
        Socket s = from_peer(peer);
        peer.send("last words");
        peer.close();
        // By the time the close is seen, the data sent before it must already be in the record.
        ASSERT_TRUE(pump_until([&] { return rec.has(s, "close incoming"); }));
        EXPECT_EQ(rec.received(s), "last words");
        EXPECT_EQ(rec.of(s).back(), "close incoming");
        EXPECT_TRUE(net::msglay_get_options(s).empty());  // closed and cleaned up
    }
    {
        net_test::NetPeer peer;
        ASSERT_TRUE(peer.running());
        Socket s = from_peer(peer);
        peer.reset();
        ASSERT_TRUE(pump_until([&] { return rec.count(s) >= 1; }));
        EXPECT_EQ(rec.of(s), (Strings{"close error 32 10054"}));
        // The socket stays open and registered until its handler closes it.
        EXPECT_FALSE(net::msglay_get_options(s).empty());
        net::msglay_close_now(s);
        EXPECT_EQ(rec.of(s).back(), "close self");
    }
}

TEST_F(Layer, AnUploadResetByThePeerIsAnErrorCloseAndKeepsTheQueue) {
    // The layer learns of the reset from its flush (a tick right after it)
    // or from its read side (events first); either way it is the same close.
    for (bool flush_first : {true, false}) {
        SCOPED_TRACE(flush_first ? "flush first" : "read first");
        Socket listener = 0, s = 0;
        // The small send buffer makes the layer queue most of the 2 MB sent below, as the peer
        // does not read.
        accept_into(listener, s, {net::msglay_sndbuf{4096}, net::msglay_sndnotify{1}});
        std::uint16_t port = net_test::listen_free_port(rec.handler(), listener);
        // A plain system socket in this process, so that the test decides the exact moment of the
        // reset.
        int peer = ::socket(AF_INET, SOCK_STREAM, 0);
        ASSERT_GE(peer, 0);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_port = ws::htons(port);
        sa.sin_addr.s_addr = ws::inet_addr("127.0.0.1");
        ASSERT_EQ(::connect(peer, reinterpret_cast<sockaddr*>(&sa), sizeof sa), 0);
        // Waits until the layer knows the socket can be written.
        ASSERT_TRUE(pump_until([&] { return s != 0 && net::detail::state(s)->write_ready; }));
        net::msglay_close_now(listener);
        std::string block(1024, 'u');
        for (int i = 0; i < 2048; ++i) net::msglay_send(s, bytes(block));
        // Lingering switched on with a time of zero makes close() reset the connection instead of
        // ending it in order.
        linger off{1, 0};
        ::setsockopt(peer, SOL_SOCKET, SO_LINGER, &off, sizeof off);
        ::close(peer);
        // Sent before anything is pumped, so the tick's flush meets the reset ahead of the read
        // events.
        if (flush_first) plat::send(net::msglay_window(), plat::Event::timer(0));
        ASSERT_TRUE(pump_until([&] { return rec.has(s, "close error 32 10054"); }));
        EXPECT_FALSE(rec.has(s, "close incoming"));
        // Still open, with what it could not send: the handler decides.
        ASSERT_NE(net::detail::state(s), nullptr);
        EXPECT_FALSE(net::detail::state(s)->write_que.empty());
        net::msglay_close_now(s);
        EXPECT_EQ(rec.of(s).back(), "close self");
        rec.calls.clear();
    }
}

TEST_F(Layer, SoftCloseDeliversAQueuedFileFirst) {
    net_test::NetPeer peer;
    ASSERT_TRUE(peer.running());
    Socket s = to_peer(peer, {net::msglay_sndbuf{4096}});
    net::msglay_set_handler(s, rec.handler(), {net::msglay_sndnotify{1}});
    std::string file;
    // The pattern repeats after 251 bytes, which does not divide 1024, so neighbouring blocks
    // differ and a lost or swapped one shows up in the comparison.
    for (int i = 0; i < 1 << 20; ++i) file += static_cast<char>(i * 7 % 251);
    // Handed over as an upload is: 1024-byte blocks, one after the other.
    for (std::size_t at = 0; at < file.size(); at += 1024) net::msglay_send(s, bytes(file.substr(at, 1024)));
    net::msglay_close(s);
    // The queue still holds data, so the soft close is put off and not yet reported.
    EXPECT_FALSE(rec.has(s, "close self"));
    EXPECT_EQ(peer.recv_all(), file);
    ASSERT_TRUE(pump_until([&] { return rec.has(s, "close self"); }));
    long long notified = 0;
    for (const auto& e : events(s))
        if (e.rfind("notify ", 0) == 0) notified += std::stoll(e.substr(7));
    // How the bytes are split over notifications is left open; their sum must be the file's
    // 1048576 bytes, each counted once.
    EXPECT_EQ(notified, static_cast<long long>(file.size()));
    EXPECT_EQ(events(s).back(), "close self");
}

TEST_F(Layer, ConnectOutcomes) {
    // A port where nothing listens any more.
    Socket gone = 0;
    // Listening and closing again gives a port number that was free a moment ago and now has no
    // listener.
    std::uint16_t port = net_test::listen_free_port(rec.handler(), gone);
    net::msglay_close_now(gone);
    Socket refused = net::msglay_open_connect({}, rec.handler(), port, "127.0.0.1");
    ASSERT_TRUE(pump_until([&] { return rec.count(refused) > 0; }));
    EXPECT_EQ(rec.of(refused), (Strings{"error eventconnect 10061"}));
    EXPECT_EQ(net::msglay_last_error(), ws::wsaeconnrefused);

    Socket listener = 0;
    port = net_test::listen_free_port(rec.handler(), listener);
    Socket by_name = net::msglay_open_connect({}, rec.handler(), port, "localhost");
    ASSERT_TRUE(pump_until([&] { return rec.count(by_name) > 0; }));
    EXPECT_EQ(rec.of(by_name), (Strings{connect_of(by_name)}));
    auto peer = net::msglay_peer_address(by_name);
    EXPECT_EQ(peer.port, port);
    EXPECT_FALSE(peer.host.empty());

    // A name with blanks is refused without asking any name server.
    Socket missing = net::msglay_open_connect({}, rec.handler(), port, "no such host");
    ASSERT_TRUE(pump_until([&] { return rec.count(missing) > 0; }));
    // A failed lookup reports "evconnect", while the refused connection above reports
    // "eventconnect"; the two texts differ and are compared exactly.
    EXPECT_EQ(rec.of(missing), (Strings{"error evconnect"}));
    EXPECT_EQ(net::msglay_last_error(), ws::wsahost_not_found);
}

TEST_F(Layer, NumericAddressesOfBothEnds) {
    // On "another host" address, so neither end can be a default.
    Socket listener = 0, server = 0;
    accept_into(listener, server);
    std::uint16_t port = 0;
    // Opening a listener throws when it fails, for instance on a port in use, and the next number
    // is tried. The loop ends at the first success because port is then no longer 0.
    for (std::uint16_t p = 47000; p < 47500 && !port; ++p) {
        try {
            listener = net::msglay_open_listen(rec.handler(), p, "127.0.0.2");
            port = p;
        } catch (const plat::RunError&) {
        }
    }
    ASSERT_NE(port, 0);
    Socket client = net::msglay_open_connect({}, rec.handler(), port, "127.0.0.2");
    ASSERT_TRUE(pump_until([&] { return server != 0 && rec.has(client, connect_of(client)); }));

    auto peer = net::msglay_peer_address_numeric(client);
    EXPECT_EQ(peer.host, "127.0.0.2");
    EXPECT_EQ(peer.port, port);
    auto local = net::msglay_local_address_numeric(server);
    EXPECT_EQ(local.host, "127.0.0.2");
    EXPECT_EQ(local.port, port);
    // The client's port is picked by the system, so it is checked by comparing what the two ends
    // say about it.
    auto mine = net::msglay_local_address_numeric(client);
    auto theirs = net::msglay_peer_address_numeric(server);
    EXPECT_EQ(mine.host, theirs.host);
    EXPECT_EQ(mine.port, theirs.port);
    EXPECT_NE(mine.port, 0);

    // A closed connection has no addresses: 8939, with the system's reason.
    net::msglay_close_now(client);
    // Both functions have the same signature, so one loop covers them; reaching the line after the
    // call means that nothing was thrown.
    for (auto call : {net::msglay_peer_address_numeric, net::msglay_local_address_numeric}) {
        try {
            call(client);
            ADD_FAILURE() << "no error";
        } catch (const plat::RunError& e) {
            EXPECT_EQ(e.code, net::msglay_err_peer);
        }
        EXPECT_EQ(net::msglay_last_error(), ws::wsaenotsock);
    }
}

TEST_F(Layer, TeardownAndReopen) {
    Socket first = 0;
    net_test::listen_free_port(rec.handler(), first);
    plat::Win w = net::msglay_window();
    ASSERT_NE(w, plat::no_win);
    Socket second = 0;
    net_test::listen_free_port(rec.handler(), second);
    // The second listener must find the existing window and not make another.
    EXPECT_EQ(net::msglay_window(), w);  // one window for every socket
    net::msglay_teardown();
    EXPECT_EQ(net::msglay_window(), plat::no_win);
    Socket third = 0;
    net_test::listen_free_port(rec.handler(), third);
    // Opening a socket after the teardown makes a window again, with no other call needed in
    // between.
    EXPECT_NE(net::msglay_window(), plat::no_win);
    EXPECT_FALSE(net::msglay_get_options(first).empty());  // sockets outlive a teardown
}

}  // namespace
