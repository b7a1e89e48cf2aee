// Receive modes and the packed frame reader, with chunks cut exactly where
// the test wants them (scripted socket API).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "net/layer_internal.h"
#include "net/net.h"
#include "platform/error.h"
#include "platform/gui.h"
#include "tests/support/net_events.h"
#include "tests/support/net_fake_sockets.h"

namespace {

namespace ws = plat::ws;
using net::Socket;
using net_test::bytes;
using net_test::frame;
using net_test::pump;
using net_test::pump_until;
using Strings = std::vector<std::string>;

using net_test::nul;

// Drives the socket layer through a scripted socket API, so a test decides which bytes each read
// finds. A test opens a socket in one receive mode with open(), feeds it pieces with chunks(), and
// compares the events the recorder kept for that socket. A packed frame, as the cases spell it
// out, is a four-byte length with the high byte first, REYALGSM, the payload and MSGLAYER, so it
// is 20 bytes longer than its payload.
class Receive : public ::testing::Test {
protected:
    void SetUp() override { plat::app_init(); }
    void TearDown() override { net_test::reset_layer(); }

    Socket open(net::rcv_mode mode) {
        Socket s = net::msglay_open_connect({net::msglay_rcv{mode}}, rec.handler(), 21, "127.0.0.1");
        fake.complete_connect(s);
        EXPECT_TRUE(pump_until([&] { return !rec.of(s).empty(); }));
        // The connect's own events must be in before this, or they would turn up among the receive
        // events. It clears every socket's calls, so a test with two sockets checks the first
        // before it opens the second.
        rec.calls.clear();
        return s;
    }
    // Each piece arrives as one chunk.
    void chunks(Socket s, const std::vector<std::string>& pieces) {
        for (const auto& p : pieces) {
            fake.arrive(s, p);
            fake.post(s, ws::fd_read);
            // Lets the layer take this piece before the next one arrives; otherwise two pieces
            // could be read as one chunk.
            pump();
        }
    }

    net_test::FakeSockets fake;
    net_test::Recorder rec;
};

TEST_F(Receive, EachModeTurnsChunksIntoItsEvents) {
    struct Case {
        net::rcv_mode mode;
        std::vector<std::string> pieces;
        Strings expected;
    };
    // The until-null mode carries text over: ab NUL c gives ab and keeps c, then d NUL NUL
    // completes cd and gives an empty text. The unpacked text mode loses what follows the first
    // NUL, and a packed text is cut there too.
    const Case cases[] = {
        {net::rcv_mode::unpacked_bin, {"ab", nul("c\0", 2)}, {"bin:ab", "bin:c\\x00"}},
        {net::rcv_mode::unpacked_str, {nul("ab\0c", 4)}, {"str:ab"}},
        {net::rcv_mode::untilnull_str, {nul("ab\0c", 4), nul("d\0\0", 3)}, {"str:ab", "str:cd", "str:"}},
        {net::rcv_mode::untilnull_str, {"no nul yet"}, {}},
        {net::rcv_mode::untilnull_str, {nul("\0", 1)}, {"str:"}},
        {net::rcv_mode::packed_bin, {frame("one") + frame(nul("t\0o", 3))}, {"bin:one", "bin:t\\x00o"}},
        {net::rcv_mode::packed_str, {frame(nul("t\0o", 3)) + frame("")}, {"str:t", "str:"}},
        {net::rcv_mode::packed_bin, {frame("")}, {"bin:"}},
        {net::rcv_mode::packed_bin, {std::string("\0\0\0\x03", 4), "REYALGSMabcMSGLAYER"},
         {"bin:abc"}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.pieces.front());
        Socket s = open(k.mode);
        chunks(s, k.pieces);
        EXPECT_EQ(rec.of(s), k.expected);
        net::msglay_close_now(s);
    }
}

TEST_F(Receive, AFrameCutAtAnyByteGivesOneEventWhenItsLastByteArrives) {
    const std::string two = frame("frame one") + frame(std::string(256, 'x'));
    // The frames take 29 and 276 bytes, so a cut at 28 gives no event yet and a cut at 29 gives
    // the first. The 256-byte payload has the length 00 00 01 00, so the cuts also split a length
    // that needs more than its lowest byte.
    for (std::size_t cut = 1; cut < two.size(); ++cut) {
        Socket s = open(net::rcv_mode::packed_bin);
        chunks(s, {two.substr(0, cut)});
        std::size_t first_end = frame("frame one").size();
        EXPECT_EQ(rec.count(s), cut >= first_end ? 1u : 0u) << cut;
        chunks(s, {two.substr(cut)});
        EXPECT_EQ(rec.of(s), (Strings{"bin:frame one", "bin:" + std::string(256, 'x')})) << cut;
        net::msglay_close_now(s);
        rec.calls.clear();
    }
}

TEST_F(Receive, TextsCutAtAnyByteComeWholeInEveryStatefulMode) {
    struct Case {
        net::rcv_mode mode;
        std::string stream;
        Strings expected;
    };
    const Case cases[] = {
        {net::rcv_mode::untilnull_str, nul("first\0second\0", 13), {"str:first", "str:second"}},
        {net::rcv_mode::packed_str, frame("first") + frame(nul("sec\0ond", 7)), {"str:first", "str:sec"}},
    };
    for (const Case& k : cases) {
        for (std::size_t cut = 1; cut < k.stream.size(); ++cut) {
            Socket s = open(k.mode);
            chunks(s, {k.stream.substr(0, cut), k.stream.substr(cut)});
            EXPECT_EQ(rec.of(s), k.expected) << cut;
            net::msglay_close_now(s);
            rec.calls.clear();
        }
    }
}

TEST_F(Receive, OneByteChunksGiveTheSameFrames) {
    Socket s = open(net::rcv_mode::packed_bin);
    std::string stream = frame("ab") + frame("") + frame("cde");
    for (char c : stream) chunks(s, {std::string(1, c)});
    EXPECT_EQ(rec.of(s), (Strings{"bin:ab", "bin:", "bin:cde"}));
}

TEST_F(Receive, AWrongMarkerRejectsTheChunkAndTheNextChunkStartsAFrame) {
    Socket s = open(net::rcv_mode::packed_bin);
    std::string bad = frame("bad");
    bad[6] = 'X';  // third byte of the begin marker
    std::string chunk = frame("good") + bad;
    chunks(s, {chunk, frame("next")});
    // The good frame is reported before the bad marker is met, so its event stands although its
    // bytes belong to the rejected chunk.
    EXPECT_EQ(rec.of(s), (Strings{"bin:good", "error readpacked", "bin:next"}));
    EXPECT_EQ(net::msglay_take_wrongformat_bin(s), bytes(chunk));  // the whole chunk, good frame included
    EXPECT_FALSE(net::msglay_take_wrongformat_bin(s));
    EXPECT_FALSE(net::msglay_take_wrongformat_str(s));
}

TEST_F(Receive, AWrongEndMarkerDropsThePayloadReadSoFar) {
    Socket s = open(net::rcv_mode::packed_bin);
    std::string f = frame("payload");
    // The end marker's E becomes R. The first piece holds the length and six marker bytes, so the
    // error comes with the second piece, and only those 17 bytes are kept.
    f[f.size() - 2] = 'R';
    // After a rejected chunk the next one is read as a frame from its first
    // byte, even when a marker stands further on.
    std::string shifted = std::string(2, '\0') + frame("lost");
    // The shifted chunk reads as length 0 followed by a zero byte where the begin marker's R is
    // due.
    chunks(s, {f.substr(0, 10), f.substr(10), shifted, frame("fine")});
    EXPECT_EQ(rec.of(s), (Strings{"error readpacked", "error readpacked", "bin:fine"}));
    EXPECT_EQ(net::msglay_take_wrongformat_str(s), f.substr(10));
}

TEST_F(Receive, OnlyAFewRejectedChunksAreKeptAndTheyGoWithTheSocket) {
    // Length 0, then a marker that fails at its sixth byte, where G is due.
    auto garbage = [](int i) { return std::string(4, '\0') + "REYAL" + std::string(64, static_cast<char>('a' + i)); };
    Socket s = open(net::rcv_mode::packed_bin);
    for (int i = 0; i < 6; ++i) chunks(s, {garbage(i)});
    EXPECT_EQ(rec.of(s), Strings(6, "error readpacked"));
    // Kept chunks come back oldest first, and once four are held newer ones are dropped: 0 to 3
    // remain, 4 and 5 are gone.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(net::msglay_take_wrongformat_bin(s), bytes(garbage(i))) << i;
    EXPECT_FALSE(net::msglay_take_wrongformat_bin(s));

    // Kept ones go when the socket is forgotten: closed here, or by its peer.
    Socket peer_closed = open(net::rcv_mode::packed_str);
    chunks(s, {garbage(7)});
    chunks(peer_closed, {garbage(8)});
    fake.post(peer_closed, ws::fd_close);
    pump();
    EXPECT_EQ(rec.of(peer_closed).back(), "close incoming");
    net::msglay_close_all();
    EXPECT_TRUE(net::detail::layer().wrongformat.empty());
    EXPECT_FALSE(net::msglay_take_wrongformat_bin(s));
    EXPECT_FALSE(net::msglay_take_wrongformat_bin(peer_closed));
}

TEST_F(Receive, OverLongMessagesAreRejectedBeforeAnythingIsMade) {
    struct Case {
        net::rcv_mode mode;
        std::string chunk;
    };
    // A packed length is refused as soon as its four bytes are in, as the second case shows with
    // no marker at all. The third reads as 16777217. The until-null text announces no length, so
    // it fails by growing past the limit without a NUL.
    const Case cases[] = {
        {net::rcv_mode::packed_bin, std::string("\xff\xff\xff\xff", 4) + "REYALGSM"},
        {net::rcv_mode::packed_str, std::string("\xff\xff\xff\xff", 4)},
        {net::rcv_mode::packed_bin, std::string("\x01\x00\x00\x01", 4) + "REYALGSM"},  // one past the cap
        {net::rcv_mode::untilnull_str, std::string(net::msglay_max_message + 1, 'n')},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.chunk.size());
        Socket s = open(k.mode);
        chunks(s, {k.chunk});
        EXPECT_EQ(rec.of(s), (Strings{"error readpacked"}));
        // The socket reads on normally.
        bool packed = k.mode != net::rcv_mode::untilnull_str;
        chunks(s, {packed ? frame("ok") : nul("ok\0", 3)});
        EXPECT_EQ(rec.of(s).back(), packed && k.mode == net::rcv_mode::packed_bin ? "bin:ok" : "str:ok");
        net::msglay_close_now(s);
        rec.calls.clear();
    }
}

TEST_F(Receive, TextsUpToTheCapAreKept) {
    Socket s = open(net::rcv_mode::untilnull_str);
    std::string big(net::msglay_max_message, 'k');
    // The closing NUL does not count towards the cap, so a text of exactly that many bytes passes.
    chunks(s, {big.substr(0, 1000), big.substr(1000) + std::string(1, '\0')});
    ASSERT_EQ(rec.count(s), 1u);
    EXPECT_EQ(rec.of(s)[0].size(), 4 + big.size());
}

TEST_F(Receive, ANewReceiveModeStartsReadingAfresh) {
    Socket s = open(net::rcv_mode::packed_bin);
    std::string f = frame("ab");
    chunks(s, {f.substr(0, 3)});  // half a length field
    // Setting the same mode again still discards the three bytes. Had they stayed, the next
    // frame's first zero would complete a length of 0 and its second zero would fail as a marker.
    net::msglay_set_options(s, {net::msglay_rcv{net::rcv_mode::packed_bin}});
    chunks(s, {frame("cd")});
    EXPECT_EQ(rec.of(s), (Strings{"bin:cd"}));
}

TEST_F(Receive, PeerCloseAfterAHalfFrameClosesTheSocket) {
    Socket s = open(net::rcv_mode::packed_bin);
    // The length and five marker bytes: the unfinished frame gives no error event when the peer
    // closes.
    chunks(s, {frame("abc").substr(0, 9)});
    fake.post(s, ws::fd_close);
    pump();
    EXPECT_EQ(rec.of(s), (Strings{"close incoming"}));
    EXPECT_FALSE(fake.sock(s).open);
}

}  // namespace
