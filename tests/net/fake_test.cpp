// The message layer against a scripted socket API: partial sends, would-block,
// injected errors, closes before data, nested flushes and nested reads.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "net/layer_internal.h"
#include "net/net.h"
#include "platform/error.h"
#include "platform/files.h"
#include "platform/files_stream.h"
#include "platform/gui.h"
#include "tests/support/net_events.h"
#include "tests/support/net_fake_sockets.h"

namespace {

namespace ws = plat::ws;
using net::Socket;
using net_test::bytes;
using net_test::pump;
using net_test::pump_until;
using Strings = std::vector<std::string>;

class FakeLayer : public ::testing::Test {
protected:
    void SetUp() override { plat::app_init(); }
    void TearDown() override {
        net_test::reset_layer();
        // A sink set by a test may capture a local string by reference, which is gone by now; it
        // must not stay installed for the next test.
        plat::set_output_sink(nullptr);
    }

    // A connected socket of the layer, ready to send unless told otherwise.
    Socket connected(const net::msglay_options& opts = {}, bool ready = true) {
        // A literal address needs no name look-up, so the connection can be completed straight
        // away. With ready false no write notification is posted, and the first send then stays in
        // the queue.
        Socket s = net::msglay_open_connect(opts, rec.handler(), 21, "127.0.0.1");
        fake.complete_connect(s);
        // EXPECT rather than ASSERT, because ASSERT can only be used in a function that returns
        // void.
        EXPECT_TRUE(pump_until([&] { return rec.has(s, "connect " + std::to_string(s)); }));
        if (ready) {
            fake.post(s, ws::fd_write);
            pump();
        }
        return s;
    }
    void arrive(Socket s, const std::string& data) {
        fake.arrive(s, data);
        fake.post(s, ws::fd_read);
        pump();
    }
    // Drops the leading connect event, if there is one, so that a test compares just what happened
    // after connecting.
    Strings events(Socket s) const {
        Strings r = rec.of(s);
        if (!r.empty() && r.front().rfind("connect", 0) == 0) r.erase(r.begin());
        return r;
    }
    // The layer's one-second tick, sent at once.
    static void tick() { plat::send(net::msglay_window(), plat::Event::timer(0)); }

    net_test::FakeSockets fake;
    // It records an event before it runs the hook "also", so an event whose hook throws or pumps
    // more messages still stands ahead of what the hook causes.
    net_test::Recorder rec;
};

// ---- send path ----

TEST_F(FakeLayer, PartialSendKeepsTheTailAtTheHead) {
    // With sndnotify on, the handler hears how many bytes each successful send took; the tests
    // read the split of the data from these counts.
    Socket s = connected({net::msglay_sndnotify{1}});
    // One entry is used up per send call: a positive number is how many bytes are taken, a
    // negative one is an error number. Once the script is empty a send takes all it is offered,
    // here the remaining 500 bytes.
    fake.sock(s).send_script = {1000};
    std::string data(1500, 'p');
    // Marks the first byte of the tail, so a tail that starts one byte early or late shows in the
    // comparison.
    data[1000] = 'T';
    net::msglay_send(s, bytes(data));
    EXPECT_EQ(events(s), (Strings{"notify 1000", "notify 500"}));
    EXPECT_EQ(fake.sock(s).sent, data);
    // The queue is empty and the socket ready: the next binary goes at once.
    net::msglay_send(s, bytes("next"));
    EXPECT_EQ(fake.sock(s).sent, data + "next");
}

TEST_F(FakeLayer, WouldBlockQueuesUntilTheWriteNotification) {
    Socket s = connected({net::msglay_sndnotify{1}});
    // The script has a single refusal. Were "def" tried as well, it would be taken and overtake
    // "abc"; that nothing is sent shows that the layer waits once a send would block.
    fake.sock(s).send_script = {-ws::wsaewouldblock};
    net::msglay_send(s, bytes("abc"));
    net::msglay_send(s, bytes("def"));
    EXPECT_TRUE(events(s).empty());
    EXPECT_EQ(fake.sock(s).sent, "");
    int calls = fake.sock(s).send_calls;
    fake.post(s, ws::fd_write);
    pump();
    EXPECT_EQ(fake.sock(s).sent, "abcdef");
    EXPECT_EQ(fake.sock(s).send_calls, calls + 1);  // queued blocks go out together
    EXPECT_EQ(events(s), (Strings{"notify 6"}));
}

TEST_F(FakeLayer, QueuedBlocksGoOutManyToASendAndSmallOnesAreJoined) {
    Socket s = connected({net::msglay_sndnotify{1}});
    // The first send would block; the next takes a block and a half.
    fake.sock(s).send_script = {-ws::wsaewouldblock, 96 * 1024};
    // Grows to 20 blocks of 65536 bytes and 300 small ones of 100, that is 1310720 + 30000 =
    // 1340720 bytes.
    std::string data;
    for (int i = 0; i < 20; ++i) {
        std::string block(64 * 1024, static_cast<char>('a' + i));
        net::msglay_send(s, bytes(block));
        data += block;
    }
    // Small blocks after them are joined into one piece.
    for (int i = 0; i < 300; ++i) {
        std::string small(100, static_cast<char>('A' + i % 26));
        net::msglay_send(s, bytes(small));
        data += small;
    }
    int calls = fake.sock(s).send_calls;
    fake.post(s, ws::fd_write);
    pump();
    EXPECT_EQ(fake.sock(s).sent, data);
    // The block and a half, then the rest: the half block left at the head,
    // 18 whole blocks of 64 KiB, each handed over as it was, and the small
    // ones in one piece.
    EXPECT_EQ(fake.sock(s).send_calls, calls + 2);
    // Pieces of the last send: 1 for the half block, 18 whole blocks and 1 for the joined small
    // ones.
    EXPECT_EQ(fake.sock(s).last_pieces, 20);
    // The first send takes 98304 bytes, the second the other 1242416, each with a notification of
    // its own.
    EXPECT_EQ(events(s), (Strings{"notify 98304", "notify " + std::to_string(data.size() - 96 * 1024)}));
}

TEST_F(FakeLayer, FirstBinaryOfANewConnectionWaitsForItsFirstFlush) {
    Socket s = connected({}, false);
    net::msglay_send(s, bytes("early"));
    EXPECT_EQ(fake.sock(s).sent, "");
    // No write notification has come, so it is the tick that makes the socket ready and flushes
    // the queue.
    tick();
    EXPECT_EQ(fake.sock(s).sent, "early");
}

TEST_F(FakeLayer, HandingOverNothingCompletesAtOnce) {
    Socket s = connected({net::msglay_sndnotify{1}});
    int calls = fake.sock(s).send_calls;
    net::msglay_send(s, {});
    net::msglay_send_str(s, "");
    EXPECT_EQ(fake.sock(s).send_calls, calls);
    // With null termination an empty string is no longer nothing: its terminator is one byte to
    // send, so this time there is a send and a notification.
    net::msglay_set_options(s, {net::msglay_sndstr{net::str_framing::nullterminated}});
    net::msglay_send_str(s, "");
    // Built with a length, since comparing with a plain "\0" literal would compare with an empty
    // string.
    EXPECT_EQ(fake.sock(s).sent, std::string(1, '\0'));
    EXPECT_EQ(events(s), (Strings{"notify 1"}));
}

TEST_F(FakeLayer, ANestedFlushNeverSendsTheSameBytesTwice) {
    Socket s = connected({net::msglay_sndnotify{1}});
    // Three sends of 1000 for 3000 bytes: two of them leave a tail, and it is during the handling
    // of their notifications that a nested flush could go wrong.
    fake.sock(s).send_script = {1000, 1000, 1000};
    // A handler that lets pending messages run while it handles e_notify,
    // with a write notification and a timer tick waiting.
    rec.also = [&](Socket, const net::msglay_event& ev) {
        // The pump runs inside the handler, while the send that raised the event is still on the
        // stack. The queue must already be without the bytes sent at that point, or the nested
        // flush would send them again. The nesting ends when no bytes are left to notify.
        if (std::holds_alternative<net::e_notify>(ev)) {
            fake.post(s, ws::fd_write);
            plat::post(net::msglay_window(), plat::Event::timer(0));
            pump();
        }
    };
    std::string data;
    // The alphabet pattern makes a repeated or skipped part visible: 1000 is not a multiple of 26,
    // so text moved by 1000 bytes reads differently.
    for (int i = 0; i < 3000; ++i) data += static_cast<char>('a' + i % 26);
    net::msglay_send(s, bytes(data));
    pump();
    EXPECT_EQ(fake.sock(s).sent, data);
    EXPECT_EQ(events(s), (Strings{"notify 1000", "notify 1000", "notify 1000"}));
}

TEST_F(FakeLayer, AHandlerThatClosesItsSocketInItsSendNotificationEndsTheSending) {
    struct Case {
        const char* path;
        std::vector<int> script;
    };
    // Handed over at once, or queued and flushed on the write notification.
    for (const Case& k : {Case{"at once", {1000, 1000}}, Case{"flush", {-ws::wsaewouldblock, 1000, 1000}}}) {
        SCOPED_TRACE(k.path);
        Socket s = connected({net::msglay_sndnotify{1}});
        // The last 1000 must stay unused: it would let a further send succeed, and the extra bytes
        // would show below.
        fake.sock(s).send_script.assign(k.script.begin(), k.script.end());
        rec.also = [](Socket x, const net::msglay_event& ev) {
            // The socket goes away in the middle of its own send, with 2000 bytes of the first
            // block unsent; the layer has to notice this when the handler returns.
            if (std::holds_alternative<net::e_notify>(ev)) net::msglay_close_now(x);
        };
        net::msglay_send(s, bytes(std::string(3000, 'a')));
        // On the "at once" path the socket is already closed here, and the block is dropped
        // without an error. On the "flush" path it is queued behind the first block and goes down
        // with the socket.
        net::msglay_send(s, bytes(std::string(3000, 'b')));
        fake.post(s, ws::fd_write);
        pump();
        tick();
        EXPECT_EQ(events(s), (Strings{"notify 1000", "close self"}));
        EXPECT_EQ(fake.sock(s).sent, std::string(1000, 'a'));
        EXPECT_FALSE(fake.sock(s).open);
        rec.also = nullptr;
    }
}

TEST_F(FakeLayer, SendErrorsAreRaisedOrReported) {
    Socket s = connected();
    fake.sock(s).send_script = {-ws::wsaeconnreset};
    try {
        net::msglay_send(s, bytes("x"));
        FAIL() << "no error";
    } catch (const plat::RunError& e) {
        // The exception carries the layer's own number, while the last error keeps the socket
        // API's number for the cause.
        EXPECT_EQ(e.code, net::msglay_err_send);
    }
    EXPECT_EQ(net::msglay_last_error(), ws::wsaeconnreset);

    // Queued data that fail on the write notification: e_error, and the raised
    // number as the last error; the head stays and fails again on every flush.
    fake.sock(s).send_script = {-ws::wsaewouldblock, -ws::wsaeconnreset, -ws::wsaeconnreset};
    tick();  // the failed hand-over left the socket not ready; the tick makes it ready again
    net::msglay_send(s, bytes("y"));
    fake.post(s, ws::fd_write);
    pump();
    EXPECT_EQ(events(s), (Strings{"error write"}));
    EXPECT_EQ(net::msglay_last_error(), net::msglay_err_send);
    tick();
    EXPECT_EQ(events(s), (Strings{"error write", "error write"}));
}

TEST_F(FakeLayer, SoftCloseSendsEverythingFirst) {
    Socket s = connected({net::msglay_sndnotify{1}});
    fake.sock(s).send_script = {-ws::wsaewouldblock};
    net::msglay_send(s, bytes("one"));
    net::msglay_send(s, bytes("two"));
    // With data queued this is just a request: the socket stays open until the queue has been
    // flushed.
    net::msglay_close(s);
    net::msglay_send(s, bytes("three"));  // after the close request, still before the close
    EXPECT_TRUE(fake.sock(s).open);
    fake.post(s, ws::fd_write);
    pump();
    EXPECT_EQ(fake.sock(s).sent, "onetwothree");
    EXPECT_FALSE(fake.sock(s).open);
    // One flush takes all three blocks, 3 + 3 + 5 = 11 bytes, and the close follows its
    // notification.
    EXPECT_EQ(events(s), (Strings{"notify 11", "close self"}));
}

// ---- a file's bytes ----
// The stand-in will not send from a file, as a system may refuse to: the
// layer then reads the bytes itself, piece by piece.

std::shared_ptr<plat::BinFile> file_of(const std::string& path, const std::string& bytes = {}) {
    // Empty bytes leave the path as it is, which lets a caller open a folder or a file written
    // earlier. The temporary stream is closed at the end of the statement, so the content is on
    // disk before the file is opened.
    if (!bytes.empty()) std::ofstream(path, std::ios::binary) << bytes;
    auto f = std::make_shared<plat::BinFile>();
    f->open_read(path);
    return f;
}

TEST_F(FakeLayer, AFilesBytesGoInTheQueuesOrderAndTheLayerHoldsTheFileMeanwhile) {
    Socket s = connected({net::msglay_sndnotify{1}});
    std::string content(2 * 1024 * 1024 + 600 * 1024, '\0');
    // The first term alone would repeat every 256 bytes; the second changes from one 4 KiB stretch
    // to the next, so bytes read from a nearby wrong offset do not match.
    for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i * 131 + (i >> 12));
    auto file = file_of(::testing::TempDir() + "net_fake_file.bin", content);
    fake.sock(s).send_script = {-ws::wsaewouldblock};
    net::msglay_send(s, bytes("head"));
    // The two ranges meet: the first covers 1 MiB from offset 3, the second starts where it ends
    // and stops 2 bytes before the end of the file. Together they are the content without its
    // first 3 and last 2 bytes.
    net::msglay_send_file(s, file, 3, 1024 * 1024);
    net::msglay_send_file(s, file, 3 + 1024 * 1024, content.size() - 5 - 1024 * 1024);
    net::msglay_send(s, bytes("tail"));
    // The test gives up its reference before a byte is sent, so the file stays open only if the
    // queued entries hold it.
    file.reset();
    EXPECT_EQ(fake.sock(s).sent, "");
    fake.post(s, ws::fd_write);
    pump();
    const std::string expected = "head" + content.substr(3, content.size() - 5) + "tail";
    // Compared inside EXPECT_TRUE so that a mismatch prints two lengths and not megabytes of
    // content.
    EXPECT_TRUE(fake.sock(s).sent == expected) << fake.sock(s).sent.size() << " bytes sent of " << expected.size();
    long notified = 0;
    // Takes the number after the space in "notify N". The sum is what counts, as the test does not
    // fix how the bytes are split into sends.
    for (const auto& e : events(s)) notified += std::stol(e.substr(e.find(' ') + 1));
    EXPECT_EQ(notified, static_cast<long>(expected.size()));
}

// A file that cannot be read, or ends before the bytes asked for, fails the
// send with its own number: raised when the send happens at once, as the
// file's error event when it happens on a notification.
TEST_F(FakeLayer, AFileThatCannotBeReadFailsItsSend) {
    const std::string folder = ::testing::TempDir() + "net_fake_folder";
    std::filesystem::create_directories(folder);
    struct Case {
        const char* what;
        std::shared_ptr<plat::BinFile> file;
        int code;
    };
    // Both files open without complaint and fail when read: the folder with the system's EISDIR on
    // top of the base for system errors, the 5-byte file because 10 bytes are asked of it.
    for (const Case& c : {Case{"a folder", file_of(folder), plat::err_sys_base + EISDIR},
                          Case{"a file shorter than asked", file_of(folder + "/short.bin", "12345"), plat::err_short_read}}) {
        SCOPED_TRACE(c.what);
        Socket s = connected();
        try {
            net::msglay_send_file(s, c.file, 0, 10);
            ADD_FAILURE() << "no error";
        } catch (const plat::RunError& e) {
            EXPECT_EQ(e.code, c.code);
        }
        // Unlike a failed socket send, a failed file read leaves the same number in the exception
        // and in the last error.
        EXPECT_EQ(net::msglay_last_error(), c.code);

        Socket q = connected();
        // The refusal queues "x", so the file waits behind it and is first read on the write
        // notification. No caller is there to catch an exception then, hence the event.
        fake.sock(q).send_script = {-ws::wsaewouldblock};
        net::msglay_send(q, bytes("x"));
        net::msglay_send_file(q, c.file, 0, 10);
        fake.post(q, ws::fd_write);
        pump();
        EXPECT_EQ(fake.sock(q).sent, "x");
        EXPECT_EQ(events(q), (Strings{"error file"}));
        EXPECT_EQ(net::msglay_last_error(), c.code);
    }
    // A packed socket frames what it sends: it takes no file.
    Socket p = connected({net::msglay_sndbin{net::bin_framing::packed}});
    try {
        // The file has exactly these 5 bytes, so the range is not what makes the call fail.
        net::msglay_send_file(p, file_of(folder + "/short.bin"), 0, 5);
        ADD_FAILURE() << "no error";
    } catch (const plat::RunError& e) {
        EXPECT_EQ(e.code, net::msglay_err_option);
    }
}

TEST_F(FakeLayer, AutomaticPumpRunsAfterASendUnlessItsTailWouldBlock) {
    struct Case {
        std::vector<int> script;
        bool pumped;
    };
    // For "abcd": taken whole, the messages run; refused whole, they run too; with "ab" taken and
    // the tail "cd" refused, they do not.
    for (const Case& k : {Case{{}, true}, Case{{-ws::wsaewouldblock}, true},
                          Case{{2, -ws::wsaewouldblock}, false}}) {
        Socket s = connected({net::msglay_processevents{net::pump::automatic}});
        fake.sock(s).send_script.assign(k.script.begin(), k.script.end());
        bool ran = false;
        // An invisible window serves as a probe: its user event can arrive during the send only if
        // the layer runs the pending messages there.
        plat::Win other = plat::create_modeless(plat::desktop(), "", plat::Rect{}, plat::st_invisible,
                                                [&](plat::Win, const plat::Event& e) {
                                                    if (e.kind == plat::Ev::user) ran = true;
                                                    return plat::Answer::done();
                                                });
        plat::post(other, plat::Event::user(1, 0));
        net::msglay_send(s, bytes("abcd"));
        // Has to come before the pump below, which would deliver the event in any case.
        EXPECT_EQ(ran, k.pumped) << k.script.size();
        // Delivers an event still waiting while the window and the flag its handler refers to
        // exist.
        pump();
        plat::destroy(other);
        net::msglay_close_now(s);
    }
}

// ---- receive side and peer close ----

TEST_F(FakeLayer, CloseBeforeDataWaitsForTheLastRead) {
    Socket s = connected();
    // Starts as true, so the check at the end also fails if no close event comes.
    bool open_at_close = true;
    rec.also = [&](Socket x, const net::msglay_event& ev) {
        if (std::holds_alternative<net::e_close>(ev)) open_at_close = fake.sock(x).open;
    };
    fake.arrive(s, std::string(100, 'd'));
    // The peer's close is announced while 100 bytes are unread. Reporting it now would lose them,
    // so the layer holds it back until they have been read.
    fake.post(s, ws::fd_close);
    pump();
    EXPECT_TRUE(events(s).empty());
    fake.post(s, ws::fd_read);
    pump();
    EXPECT_EQ(events(s), (Strings{"bin:" + std::string(100, 'd'), "close incoming"}));
    EXPECT_FALSE(open_at_close);  // closed before the handler hears of it

    // With nothing left to read, the close is reported without waiting for a read notification.
    Socket idle = connected();
    fake.post(idle, ws::fd_close);
    pump();
    EXPECT_EQ(events(idle), (Strings{"close incoming"}));
}

TEST_F(FakeLayer, DataQueuedBeforeAPeerCloseComeBeforeTheClose) {
    // In this mode the stream is cut into strings at each null byte, and what follows the last
    // null waits for more data.
    Socket s = connected({net::msglay_rcv{net::rcv_mode::untilnull_str}});
    bool once = false;
    rec.also = [&](Socket, const net::msglay_event& ev) {
        // The second string would otherwise bring more data and a second close.
        if (once || !std::holds_alternative<net::e_readstr>(ev)) return;
        once = true;
        // While the first chunk is still being split, more data and the
        // peer's close arrive and are handled.
        fake.arrive(s, std::string("b\0", 2));
        fake.post(s, ws::fd_read);
        fake.post(s, ws::fd_close);
        pump();
    };
    arrive(s, std::string("a\0rest", 6));
    pump();
    // The nested "b\0" has to wait until the first chunk is split. The rest of that chunk, "rest",
    // is then completed by it to "restb", and the close comes after both.
    EXPECT_EQ(events(s), (Strings{"str:a", "str:restb", "close incoming"}));
}

TEST_F(FakeLayer, TheReceiveGuardHoldsOnlyItsOwnSocket) {
    Socket a = connected({net::msglay_rcv{net::rcv_mode::untilnull_str}});
    Socket b = connected();
    rec.also = [&](Socket x, const net::msglay_event& ev) {
        // The type is tested before std::get, which throws when the event holds another type.
        if (x != a || !std::holds_alternative<net::e_readstr>(ev) || std::get<net::e_readstr>(ev).text != "1") return;
        fake.arrive(b, "zz");
        fake.post(b, ws::fd_read);
        pump();
    };
    // The escape \000 takes three octal digits, so the 2 after it is a character of its own; the
    // length is given because the text contains nulls.
    arrive(a, std::string("1\0002\0", 4));
    Strings order;
    for (const auto& c : rec.calls)
        if (c.event.rfind("connect", 0) != 0) order.push_back(c.event);
    // While a is held in the middle of its chunk, b's data are delivered at once, and a's second
    // string follows when its handler has returned.
    EXPECT_EQ(order, (Strings{"str:1", "bin:zz", "str:2"}));
}

TEST_F(FakeLayer, ChunksWaitingForAHandlerAreDeliveredBySetHandler) {
    Socket l = net::msglay_open_listen(rec.handler(), 2121, "127.0.0.1");
    Socket n = fake.incoming(l);
    fake.post(l, ws::fd_accept);
    pump();
    // The listener's connect event names the new socket; nothing else tells the program its
    // handle.
    ASSERT_TRUE(rec.has(l, "connect " + std::to_string(n)));
    // No handler yet: the events of the new socket are dropped.
    arrive(n, "lost");
    EXPECT_TRUE(rec.of(n).empty());
    // Chunks still in the read queue go to the new handler.
    net::detail::state(n)->read_que.push_back(bytes("kept"));
    // The queued chunk is handed over inside this call, with no pump needed.
    net::msglay_set_handler(n, rec.handler());
    EXPECT_EQ(rec.of(n), (Strings{"bin:kept"}));
    net::msglay_close_now(n);
}

TEST_F(FakeLayer, AcceptedSocketTakesTheListenersOptions) {
    Socket l = net::msglay_open_listen(rec.handler(), 2121, "127.0.0.1");
    net::msglay_set_options(l, {net::msglay_rcv{net::rcv_mode::packed_bin}, net::msglay_sndnotify{1},
                                net::msglay_sndbuf{4096}});
    Socket n = fake.incoming(l);
    rec.also = [&](Socket x, const net::msglay_event& ev) {
        // Set during the connect event, so that no data can arrive while the socket has no handler
        // and be dropped.
        if (x == l && std::holds_alternative<net::e_connect>(ev)) net::msglay_set_handler(n, rec.handler());
    };
    fake.post(l, ws::fd_accept);
    pump();
    EXPECT_EQ(net::msglay_get_options(n), net::msglay_get_options(l));
    // The buffer size must reach the new socket itself and not just the list of its options.
    EXPECT_EQ(fake.sock(n).sndbuf, 4096);
    // The accepted socket needs the events of a connection, not the accept notice its listener
    // asks for.
    EXPECT_EQ(fake.sock(n).mask, net::detail::connected_events);
    arrive(n, net_test::frame("pk"));
    EXPECT_EQ(rec.of(n), (Strings{"bin:pk"}));
}

TEST_F(FakeLayer, ATimerTickReadsWhatANotificationMissed) {
    Socket s = connected();
    fake.arrive(s, "missed");
    tick();
    EXPECT_EQ(events(s), (Strings{"bin:missed"}));
    // The layer's own timer does the same, within a bounded wait.
    fake.arrive(s, "again");
    EXPECT_TRUE(pump_until([&] { return rec.has(s, "bin:again"); }));
}

// ---- errors of network events ----

TEST_F(FakeLayer, FailedNetworkWorkIsReportedToTheHandler) {
    struct Case {
        const char* call;  // injected failure, or none
        long event;
        int error;  // error carried by the notification
        const char* expected;
        // Does two jobs: a positive number is injected and then expected as the last error, 0
        // injects a would-block, and -1 goes with the rows that inject nothing. For 0 and -1 the
        // last error must stay as it was.
        int last_error;
    };
    // In the "close error" texts the first number is the event, 32 for fd_close and 1 for fd_read,
    // and the second the error. An fd_close that carries an error is reported although a byte is
    // still unread, where a close without error would wait for it.
    const Case cases[] = {
        {"recv", ws::fd_read, 0, "error read", ws::wsaenetdown},
        {"recv", ws::fd_read, 0, "", 0},  // would-block is no error
        {"", ws::fd_close, ws::wsaeconnreset, "close error 32 10054", -1},
        {"", ws::fd_read, ws::wsaenetdown, "close error 1 10050", -1},
        {"select", ws::fd_connect, 0, "error evconnect", ws::wsaenetdown},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.call) + " " + k.expected);
        Socket s = connected();
        int before = net::msglay_last_error();
        if (*k.call) fake.fail_next[k.call] = k.last_error ? k.last_error : ws::wsaewouldblock;
        fake.arrive(s, "x");
        fake.post(s, k.event, k.error);
        pump();
        // A failed read leaves its byte in the inbox, and a later tick would read it.
        fake.sock(s).inbox.clear();
        Strings want;
        if (*k.expected) want.push_back(k.expected);
        EXPECT_EQ(events(s), want);
        EXPECT_EQ(net::msglay_last_error(), k.last_error > 0 ? k.last_error : before);
        net::msglay_close_now(s);
        rec.calls.clear();
    }
}

// A read that fills the first buffer takes the rest that waits too, into
// one chunk; a failing size question still leaves the first part delivered.
TEST_F(FakeLayer, BigArrivalIsReadWhole) {
    for (const char* fail : {"", "ioctl"}) {
        SCOPED_TRACE(fail);
        Socket s = connected();
        // Makes the question how much more is waiting fail, so the layer knows of no more than its
        // first buffer.
        if (*fail) fake.fail_next[fail] = ws::wsaenetdown;
        const std::string big(40000, 'y');
        fake.arrive(s, big);
        fake.post(s, ws::fd_read, 0);
        pump();
        if (*fail) {
            // The rest comes with the next notice.
            fake.post(s, ws::fd_read, 0);
            pump();
            // The first buffer holds 16384 bytes; the other 23616 of the 40000 come as a second
            // chunk.
            EXPECT_EQ(events(s), (Strings{"bin:" + big.substr(0, 16384), "bin:" + big.substr(16384)}));
        } else {
            EXPECT_EQ(events(s), (Strings{"bin:" + big}));
        }
        net::msglay_close_now(s);
        rec.calls.clear();
    }
}

TEST_F(FakeLayer, ConnectOutcomes) {
    Socket refused = net::msglay_open_connect({}, rec.handler(), 21, "127.0.0.1");
    fake.complete_connect(refused, ws::wsaeconnrefused);
    Socket pending = net::msglay_open_connect({}, rec.handler(), 21, "127.0.0.1");
    fake.complete_connect(pending, ws::wsaewouldblock);  // changes nothing
    pump();
    // An error carried by the connect notification is "eventconnect" with its number. A failed
    // look-up or a failed call of the layer itself is reported as "evconnect".
    EXPECT_EQ(rec.of(refused), (Strings{"error eventconnect 10061"}));
    EXPECT_EQ(net::msglay_last_error(), ws::wsaeconnrefused);
    EXPECT_TRUE(rec.of(pending).empty());
    EXPECT_EQ(fake.connects.back(), "127.0.0.1:21");
}

TEST_F(FakeLayer, AcceptFailureGoesToTheListenerAndRunningOutBacksOff) {
    struct Case {
        int error;
        bool backs_off;  // no accept notice until the next tick
    };
    // Running out of sockets or buffers concerns all further connections, so the listener stops
    // asking for accept notices until a tick. An aborted connection concerns itself alone, and the
    // mask stays.
    for (Case k : {Case{ws::wsaemfile, true}, Case{ws::wsaenobufs, true}, Case{ws::wsaeconnaborted, false}}) {
        SCOPED_TRACE(k.error);
        Socket l = net::msglay_open_listen(rec.handler(), 2121, "127.0.0.1");
        fake.fail_next["accept"] = k.error;
        fake.post(l, ws::fd_accept);
        pump();
        EXPECT_EQ(rec.of(l), (Strings{"error accept"}));
        EXPECT_EQ(net::msglay_last_error(), k.error);
        EXPECT_EQ(fake.sock(l).mask, k.backs_off ? 0L : long{ws::fd_accept});
        tick();
        EXPECT_EQ(fake.sock(l).mask, long{ws::fd_accept});
        // Accepting again works as before.
        Socket n = fake.incoming(l);
        fake.post(l, ws::fd_accept);
        pump();
        EXPECT_EQ(rec.of(l), (Strings{"error accept", "connect " + std::to_string(n)}));
        net::msglay_close_now(l);
        rec.calls.clear();
    }
}

TEST_F(FakeLayer, NameLookUps) {
    Socket ok = net::msglay_open_connect({}, rec.handler(), 2100, "ftp.example");
    Socket bad = net::msglay_open_connect({}, rec.handler(), 2100, "nowhere.example");
    Socket gone = net::msglay_open_connect({}, rec.handler(), 2100, "gone.example");
    // The requests stand in the order of the opens: ok, bad, gone.
    auto reqs = fake.pending_lookups();
    ASSERT_EQ(reqs.size(), 3u);
    EXPECT_TRUE(fake.connects.empty());
    // A closed socket takes its pending look-up with it.
    net::msglay_close_now(gone);
    EXPECT_EQ(fake.pending_lookups().size(), 2u);

    fake.finish_lookup(reqs[0], {ws::inet_addr("127.0.0.7"), ws::inet_addr("127.0.0.8")});
    fake.finish_lookup(reqs[1], {}, ws::wsahost_not_found);
    pump();
    EXPECT_EQ(fake.connects, (Strings{"127.0.0.7:2100"}));  // only the first address
    // The connection has been started but not completed, so there is no connect event yet.
    EXPECT_TRUE(rec.of(ok).empty());
    EXPECT_EQ(rec.of(bad), (Strings{"error evconnect"}));
    EXPECT_EQ(net::msglay_last_error(), ws::wsahost_not_found);
    EXPECT_EQ(rec.of(gone), (Strings{"close self"}));
}

TEST_F(FakeLayer, AFailedOpenLeavesNoSocketBehind) {
    struct Case {
        const char* call;
        bool listen;
        const char* host;
        int exit_code;
    };
    // Each row makes one step of opening fail. The exception's code tells what was being opened,
    // except when the socket itself could not be made.
    const Case cases[] = {
        {"setsockopt", true, "", net::msglay_err_listen}, {"select", true, "", net::msglay_err_listen},
        {"bind", true, "", net::msglay_err_listen},       {"listen", true, "", net::msglay_err_listen},
        {"select", false, "127.0.0.1", net::msglay_err_connect},
        {"connect", false, "127.0.0.1", net::msglay_err_connect},
        {"lookup", false, "ftp.example", net::msglay_err_connect},
        {"socket", false, "127.0.0.1", net::msglay_err_socket},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.call);
        auto before = fake.socks.size();
        fake.fail_next[k.call] = ws::wsaeaddrinuse;
        try {
            if (k.listen)
                net::msglay_open_listen(rec.handler(), 2121);
            else
                net::msglay_open_connect({}, rec.handler(), 21, k.host);
            ADD_FAILURE() << "no error";
        } catch (const plat::RunError& e) {
            EXPECT_EQ(e.code, k.exit_code);
        }
        EXPECT_EQ(net::msglay_last_error(), ws::wsaeaddrinuse);
        for (const auto& [h, sock] : fake.socks) EXPECT_FALSE(sock.open) << h;
        EXPECT_LE(fake.socks.size(), before + 1);
        // A handle the layer still had on record would be closed a second time here, and that
        // raises.
        EXPECT_NO_THROW(net::msglay_close_all());
        // The caller learns of the failure from the exception; the handler gets no event for it.
        EXPECT_TRUE(rec.calls.empty());
    }
}

// ---- closing ----

TEST_F(FakeLayer, CloseNowDeliversEverythingQueuedThenTheClose) {
    Socket s = connected();
    net::msglay_close_now(s);
    EXPECT_EQ(events(s), (Strings{"close self"}));
    net::msglay_send(s, bytes("ignored"));  // a closed socket takes nothing, quietly
    EXPECT_EQ(fake.sock(s).sent, "");
    try {
        // A second close is an error, unlike a send to a closed socket, and it gives no second
        // close event.
        net::msglay_close_now(s);
        FAIL() << "no error";
    } catch (const plat::RunError& e) {
        EXPECT_EQ(e.code, net::msglay_err_close);
    }
    EXPECT_EQ(net::msglay_last_error(), ws::wsaenotsock);
    EXPECT_EQ(events(s), (Strings{"close self"}));
}

TEST_F(FakeLayer, RefusedCloseKeepsTheHandlerAndGivesNoClose) {
    Socket s = connected();
    fake.fail_next["close"] = ws::wsaeintr;
    // The failure goes to the caller as an exception. The handler hears nothing, as a close event
    // would report a close that did not happen.
    EXPECT_THROW(net::msglay_close_now(s), plat::RunError);
    EXPECT_EQ(net::msglay_last_error(), ws::wsaeintr);
    EXPECT_TRUE(events(s).empty());
    EXPECT_TRUE(net::msglay_get_options(s).empty());  // its records are gone
}

TEST_F(FakeLayer, CloseAllGoesInTheOrderHandlersWereSet) {
    Socket a = connected();
    Socket b = connected();
    Socket c = connected();
    net::msglay_set_handler(a, rec.handler());  // set again: now last
    // Removes the connect events, so the indices below count closes.
    rec.calls.clear();
    net::msglay_close_all();
    ASSERT_EQ(rec.calls.size(), 3u);
    EXPECT_EQ(rec.calls[0].socket, b);
    EXPECT_EQ(rec.calls[1].socket, c);
    EXPECT_EQ(rec.calls[2].socket, a);
    for (const auto& call : rec.calls) EXPECT_EQ(call.event, "close self");
}

TEST_F(FakeLayer, AFailingHandlerIsLoggedAndDeliveryGoesOn) {
    std::string out;
    plat::set_output_sink([&](std::string_view t) { out += t; });
    Socket s = connected({net::msglay_rcv{net::rcv_mode::untilnull_str}});
    rec.also = [](Socket, const net::msglay_event& ev) {
        // Fails on the first of three strings, so two more wait in the same chunk when the
        // exception leaves the handler.
        if (std::get_if<net::e_readstr>(&ev) && std::get<net::e_readstr>(ev).text == "1")
            throw plat::RunError(4242, "handler failed");
    };
    arrive(s, std::string("1\0002\0003\0", 6));
    EXPECT_EQ(events(s), (Strings{"str:1", "str:2", "str:3"}));
    // The log line has the error's number but not its text, and it appears once, for the one
    // failure.
    EXPECT_EQ(out, "ERROR: callHandler(4242)\n");
}

// ---- options ----

TEST_F(FakeLayer, OptionsOfANewSocketAndTheirChanges) {
    Socket s = connected();
    // The options come back in this fixed order whatever order they were set in; the tests below
    // pick them by index, 0 for sndbuf up to 6 for sndnotify.
    net::msglay_options defaults{net::msglay_sndbuf{8192},
                                 net::msglay_rcvbuf{8192},
                                 net::msglay_processevents{net::pump::manual},
                                 net::msglay_sndstr{net::str_framing::unpacked},
                                 net::msglay_sndbin{net::bin_framing::unpacked},
                                 net::msglay_rcv{net::rcv_mode::unpacked_bin},
                                 net::msglay_sndnotify{0}};
    EXPECT_EQ(net::msglay_get_options(s), defaults);
    EXPECT_TRUE(net::msglay_get_options(0x7777).empty());

    net::msglay_set_options(s, {});
    EXPECT_EQ(net::msglay_get_options(s), defaults);
    // An option given twice is applied twice in order, so the last value, 0, stands.
    net::msglay_set_options(s, {net::msglay_sndbuf{32767}, net::msglay_sndnotify{1}, net::msglay_sndnotify{0}});
    auto now = net::msglay_get_options(s);
    EXPECT_EQ(now[0], net::msglay_option{net::msglay_sndbuf{32767}});
    EXPECT_EQ(now[6], net::msglay_option{net::msglay_sndnotify{0}});
    net::msglay_send(s, bytes("quiet"));
    EXPECT_TRUE(events(s).empty());
}

TEST_F(FakeLayer, ReceiveModeCannotChangeWhileAPayloadIsHalfReceived) {
    Socket s = connected({net::msglay_rcv{net::rcv_mode::packed_bin}});
    std::string f = net_test::frame("payload");
    // Cuts the frame before its end, which leaves the socket in the middle of a payload.
    arrive(s, f.substr(0, 15));
    int last = net::msglay_last_error();
    try {
        // The options are applied one by one, and the refused one in the middle ends the work
        // without undoing the one before it.
        net::msglay_set_options(s, {net::msglay_sndnotify{1}, net::msglay_rcv{net::rcv_mode::unpacked_bin},
                                    net::msglay_sndbin{net::bin_framing::packed}});
        FAIL() << "no error";
    } catch (const plat::RunError& e) {
        EXPECT_EQ(e.code, net::msglay_err_option);
    }
    auto opts = net::msglay_get_options(s);
    EXPECT_EQ(opts[5], net::msglay_option{net::msglay_rcv{net::rcv_mode::packed_bin}});
    EXPECT_EQ(opts[6], net::msglay_option{net::msglay_sndnotify{1}});   // before it: applied
    EXPECT_EQ(opts[4], net::msglay_option{net::msglay_sndbin{net::bin_framing::unpacked}});  // after: not
    // A refused option is not a socket error, so the last error does not change.
    EXPECT_EQ(net::msglay_last_error(), last);
    // The other part still completes the payload: the refused change has left the half-received
    // frame intact.
    arrive(s, f.substr(15));
    EXPECT_EQ(events(s), (Strings{"bin:payload"}));
}

}  // namespace
