// The control connection against real servers on loopback: connecting,
// logging in, the single commands, closing, and the proxy login.
#include <filesystem>

#include "tests/support/ftp_fixture.h"
#include "tests/support/failing_sockets.h"
#include "tests/support/net_fake_sockets.h"

namespace ftp_test {
namespace {

// Drives the FTP layer as its owner window would: a test issues a command, the window collects the
// answers, and their exact texts are compared, while ftplay_inspect shows the pending command and
// the running timers. RealServer repeats its tests for each name in all_servers and also looks at
// the folder the server works on; Connecting uses a refused port, scripted servers and fake
// sockets to bring failures about. Answers arrive while messages are pumped, so a test notes the
// answer count before a call and then waits for it to grow.
struct Server {
    std::string name;
    std::string user, password;
};

class RealServer : public FtpTest, public ::testing::WithParamInterface<std::string> {
protected:
    void SetUp() override {
        FtpTest::SetUp();
        root_ = path("root");
        std::filesystem::create_directory(root_);
        std::filesystem::permissions(root_, std::filesystem::perms::all);
        std::string why = server_.start(GetParam(), root_, dir());
        // An empty text from start() means that the server runs. A pyftpdlib that does not start
        // fails the test, while another server only skips it, so a machine without the others
        // still has to run the suite against one real server.
        ASSERT_TRUE(why.empty() || GetParam() != "pyftpdlib") << why;
        if (!why.empty()) GTEST_SKIP() << GetParam() << ": " << why;
        port_ = server_.port;
        user_ = server_.user;
        password_ = server_.password;
    }
    // Opens a session on the server SetUp started and logs in with its credentials. The checks are
    // EXPECT because ASSERT leaves with a bare return, which does not compile in a function that
    // returns a value; a failed login therefore still hands back the handle.
    ftp::Conn login() {
        ftp::Conn c = open(port_);
        EXPECT_NE(c, 0u);
        EXPECT_EQ(answer_of([&] { ftp::ftplay_login(c, user_, password_, ""); }), "ok");
        return c;
    }

    std::string root_;
    AnyServer server_;
    std::uint16_t port_ = 0;
    std::string user_, password_;
};

TEST_P(RealServer, GreetingGivesConnectWithTheHostInLowerCase) {
    // The count taken before the call makes answers[n] the first answer this open gives, whatever
    // came earlier.
    std::size_t n = owner_->answers.size();
    ftp::ftplay_open("LocalHost", port_, owner_->window(), ftp::ftplay_answer_msg);
    ASSERT_TRUE(owner_->wait(n + 1));
    EXPECT_EQ(owner_->answers[n].second, "connect localhost " + std::to_string(port_));
    auto v = ftp::ftplay_inspect(owner_->answers[n].first);
    ASSERT_TRUE(v.pending);
    EXPECT_EQ(v.pending->kind, ftp::cmd::ini);
    EXPECT_TRUE(v.established);
    // The greeting ends the attempt, and its connect timer has to go with it; one left running
    // could report a time-out on a live session.
    EXPECT_TRUE(v.connect_timers.empty());
}

TEST_P(RealServer, LoginWithAWrongThenTheRightPassword) {
    ftp::Conn c = open(port_);
    ASSERT_NE(c, 0u);
    std::string bad = answer_of([&] { ftp::ftplay_login(c, user_, "wrong-password", ""); });
    // The first 530 is the layer's own code and the second begins the server's line. The two can
    // differ: a 521 from the server is answered under 550.
    EXPECT_TRUE(starts(bad, "error_rep 530 530 ")) << bad;
    // The server may close after a failed login; a fresh session logs in.
    c = open(port_);
    ASSERT_NE(c, 0u);
    EXPECT_EQ(answer_of([&] { ftp::ftplay_login(c, user_, password_, ""); }), "ok");
    EXPECT_TRUE(logged(sent_line("USER ") + user_ + "\n"));
    // The line still shows that PASS went out, with stars where the password stood.
    EXPECT_TRUE(logged(sent_line("PASS *****\n")));
    // The password reaches neither the debug log nor the log file.
    for (const auto& d : debug_) EXPECT_EQ(d.find(password_), std::string::npos) << d;
    EXPECT_EQ(log_file().find(password_), std::string::npos);
    EXPECT_EQ(log_file().find("wrong-password"), std::string::npos);
    bool greeting = false, logged_in = false;
    for (const auto& d : debug_) {
        // The code is matched without a blank after it, so the first line of a multi-line
        // greeting, 220-, counts too. The 230 below is matched with its blank, which only a final
        // line has.
        greeting |= starts(d, reply_line("220"));
        logged_in |= starts(d, reply_line("230 "));
    }
    EXPECT_TRUE(greeting);
    EXPECT_TRUE(logged_in);
}

TEST_P(RealServer, FolderAndFileCommandsInOrder) {
    ftp::Conn c = login();
    write_file(root_ + "/a.txt", "alpha");
    write_file(root_ + "/b.txt", "beta");
    std::filesystem::permissions(root_ + "/a.txt", std::filesystem::perms::all);
    std::filesystem::permissions(root_ + "/b.txt", std::filesystem::perms::all);
    AnyServer::own(GetParam(), root_);

    EXPECT_EQ(answer_of([&] { ftp::ftplay_noop(c); }), "ok");
    std::string mkd = answer_of([&] { ftp::ftplay_mkd(c, "/sub"); });
    EXPECT_TRUE(starts(mkd, "ok_str 257 ")) << mkd;
    EXPECT_TRUE(std::filesystem::is_directory(root_ + "/sub"));
    // The folder from the first MKD still exists, so the server has to refuse this one; the RMD
    // after it then removes the folder that the first one made.
    std::string again = answer_of([&] { ftp::ftplay_mkd(c, "/sub"); });
    EXPECT_TRUE(starts(again, "error_rep 550 550 ")) << again;
    EXPECT_EQ(answer_of([&] { ftp::ftplay_rmd(c, "/sub"); }), "ok");
    EXPECT_FALSE(std::filesystem::exists(root_ + "/sub"));

    EXPECT_EQ(answer_of([&] { ftp::ftplay_renamefile(c, "/a.txt", "/c.txt"); }), "ok");
    EXPECT_TRUE(std::filesystem::exists(root_ + "/c.txt"));
    EXPECT_FALSE(std::filesystem::exists(root_ + "/a.txt"));
    std::string missing = answer_of([&] { ftp::ftplay_renamefile(c, "/nothing.txt", "/d.txt"); });
    EXPECT_TRUE(starts(missing, "error_rep 550 550 ")) << missing;
    // The rename is two lines, and a refused RNFR ends it. The debug log holds each line sent, so
    // an RNTO that went out in spite of the 550 would show here.
    bool rnto_sent = false;
    for (const auto& d : debug_) rnto_sent |= d == sent_line("RNTO /d.txt\n");
    EXPECT_FALSE(rnto_sent);

    EXPECT_EQ(answer_of([&] { ftp::ftplay_site(c, "CHMOD 600 /b.txt"); }), "ok");
    auto perms = std::filesystem::status(root_ + "/b.txt").permissions();
    // The mask drops bits such as set-user-ID, which status() reports as well; 600 leaves read and
    // write for the owner alone.
    EXPECT_EQ(perms & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    EXPECT_EQ(answer_of([&] { ftp::ftplay_dele(c, "/b.txt"); }), "ok");
    EXPECT_FALSE(std::filesystem::exists(root_ + "/b.txt"));
    std::string gone = answer_of([&] { ftp::ftplay_dele(c, "/b.txt"); });
    EXPECT_TRUE(starts(gone, "error_rep 550 550 ")) << gone;
}

TEST_P(RealServer, QuitThenTheServerCloses) {
    ftp::Conn c = login();
    // Two answers are due: ok for the reply to QUIT, then close when the server drops the
    // connection.
    EXPECT_EQ(answers_of([&] { ftp::ftplay_logout(c); }, 2), (std::vector<std::string>{"ok", "close"}));
    EXPECT_FALSE(ftp::ftplay_inspect(c).pending);
    // Commands on a closed session send nothing and answer nothing.
    std::size_t n = debug_.size();
    ftp::ftplay_noop(c);
    // A sent line would have made the debug log longer, so an equal size shows that the NOOP went
    // nowhere.
    EXPECT_EQ(debug_.size(), n);
}

TEST_P(RealServer, ProxyLoginThroughTheMagicUser) {
    FtpProxy proxy;
    std::string why = proxy.start(port_, dir());
    if (!why.empty()) GTEST_SKIP() << "ftp-proxy: " << why;
    ftp::Conn c = open(proxy.port());
    ASSERT_NE(c, 0u);
    // The layer connects to the proxy's port only. The real server's address travels in the user
    // name after the @, and the proxy takes its target from there.
    EXPECT_EQ(answer_of([&] { ftp::ftplay_login(c, user_ + "@127.0.0.1:" + std::to_string(port_), password_, ""); }), "ok");
    EXPECT_EQ(answer_of([&] { ftp::ftplay_noop(c); }), "ok");
    std::string mkd = answer_of([&] { ftp::ftplay_mkd(c, "/viaproxy"); });
    EXPECT_TRUE(starts(mkd, "ok_str 257 ")) << mkd;
    // The folder appears under the real server's root, so the command passed through the proxy and
    // was not answered by it.
    EXPECT_TRUE(std::filesystem::is_directory(root_ + "/viaproxy"));
}

// Makes one instance of each RealServer test per name in all_servers. The name goes through
// test_name first because gtest takes only letters, digits and underscores in a test's suffix.
INSTANTIATE_TEST_SUITE_P(Servers, RealServer, ::testing::ValuesIn(std::vector<std::string>(std::begin(all_servers), std::end(all_servers))),
                         [](const auto& info) { return ftp_test::test_name(info.param); });

class Connecting : public FtpTest {};

TEST_F(Connecting, RefusedPortGivesErrConnectAndTheLastError) {
    // Put in place before the open, so that it sees the whole life of the attempt's socket, the
    // close included.
    net_test::FailingSockets sockets;
    std::uint16_t port = free_port();
    std::size_t n = owner_->answers.size();
    ftp::ftplay_open("127.0.0.1", port, owner_->window(), ftp::ftplay_answer_msg);
    ASSERT_TRUE(owner_->wait(n + 1));
    EXPECT_EQ(owner_->answers[n].second, "err_connect Not able to connect to a target server (fd_connect error) "
                                         "127.0.0.1 " + std::to_string(port));
    // 10061 is the Winsock code for a refused connection. The text beside it stays empty; the
    // wording goes to the owner in the answer instead.
    EXPECT_EQ(ftp::ftplay_last_error(), (std::pair<int, std::string>{10061, ""}));
    EXPECT_TRUE(ftp::ftplay_inspect(owner_->answers[n].first).connect_timers.empty());
    // The attempt's socket goes with it.
    EXPECT_EQ(sockets.closed.count(owner_->answers[n].first), 1u);
}

TEST_F(Connecting, LastErrorBeforeAnyError) {
    EXPECT_EQ(ftp::ftplay_last_error(), (std::pair<int, std::string>{0, "There is no errors"}));
}

TEST_F(Connecting, SilentServerRunsIntoTheReplyTimeout) {
    FakeServer fake;
    ASSERT_TRUE(fake.start({"hold"}, dir()));
    // The 1 shortens the time-out, so that the server's silence is noticed within the wait below.
    // The nullptr leaves the callback given earlier in place.
    ftp::ftplay_setup(nullptr, 1);
    std::size_t n = owner_->answers.size();
    ftp::ftplay_open("127.0.0.1", fake.port(), owner_->window(), ftp::ftplay_answer_msg);
    ASSERT_TRUE(owner_->wait(n + 1));
    EXPECT_EQ(owner_->since(n), (std::vector<std::string>{"error 50000 Network timeout"}));
    EXPECT_EQ(ftp::ftplay_last_error().first, 50000);
    // The session stays; the owner decides what follows.
    EXPECT_TRUE(ftp::ftplay_inspect(owner_->answers[n].first).established);
}

TEST_F(Connecting, AResetWhileACommandWaitsIsAnErrorAndThenAClose) {
    net_test::FailingSockets sockets;
    FakeServer fake;
    // The doubled backslashes hand the escapes on as text, and the scripted server turns them into
    // a real line end. The recv step holds the reset back until the NOOP has arrived, so the reset
    // meets a waiting command.
    ASSERT_TRUE(fake.start({"send 220 hi\\r\\n", "recv", "reset"}, dir()));
    std::size_t n = owner_->answers.size();
    ftp::ftplay_open("127.0.0.1", fake.port(), owner_->window(), ftp::ftplay_answer_msg);
    ASSERT_TRUE(owner_->wait(n + 1));
    ftp::Conn c = owner_->answers[n].first;
    ftp::ftplay_noop(c);
    // Three answers are counted from n: the connect, the error that ends the NOOP, and the close.
    ASSERT_TRUE(owner_->wait(n + 3));
    auto after = owner_->since(n + 1);
    ASSERT_EQ(after.size(), 2u);
    EXPECT_EQ(after[0].rfind("error ", 0), 0u) << after[0];
    EXPECT_EQ(after[1], "close");
    // Nothing further goes down the dead connection, and its socket goes.
    EXPECT_FALSE(ftp::ftplay_inspect(c).established);
    EXPECT_EQ(sockets.closed.count(c), 1u);
}

TEST_F(Connecting, ConnectTimeoutGivesUpTheAttempt) {
    FakeServer fake;
    ASSERT_TRUE(fake.start({"send 220 late\\r\\n", "hold"}, dir()));
    std::size_t n = owner_->answers.size();
    ftp::ftplay_open("127.0.0.1", fake.port(), owner_->window(), ftp::ftplay_answer_msg);
    // The time-out fires before the connect is handled.
    auto timers = ftp::ftplay_inspect(0).connect_timers;
    // The attempt has given no answer yet from which its number could be learned, so the timers
    // are asked for with 0.
    ASSERT_EQ(timers.size(), 1u);
    // Sending the timer event by hand settles the order without a real wait: the test has pumped
    // no messages since the open, so the connect has not been handled yet.
    plat::send(ftp::ftplay_window(), plat::Event::timer(timers[0]));
    ASSERT_TRUE(owner_->wait(n + 1));
    EXPECT_EQ(owner_->answers[n].second, "error 50000 Network timeout");
    // The late greeting of the given-up attempt reaches no one.
    pump_until([] { return false; }, 300);
    // An answer for the given-up attempt would come on top of the time-out it already had, and the
    // owner would take a dead session for a live one.
    EXPECT_EQ(owner_->answers.size(), n + 1);
    EXPECT_TRUE(ftp::ftplay_inspect(0).connect_timers.empty());
}

TEST_F(Connecting, RequestRefusedAtOnce) {
    net_test::FakeSockets fake;
    // Makes the next connect call fail at once with this code, so the failure comes up inside
    // ftplay_open and not later as an event.
    fake.fail_next["connect"] = 10051;
    std::size_t n = owner_->answers.size();
    // -1 means that nothing was thrown, so the check for 0 below proves both that ftplay_open
    // threw a RunError and that the error's code is 0.
    int code = -1;
    try {
        ftp::ftplay_open("127.0.0.1", 21, owner_->window(), ftp::ftplay_answer_msg);
    } catch (const plat::RunError& e) {
        code = e.code;
    }
    EXPECT_EQ(code, 0);
    ASSERT_TRUE(owner_->wait(n + 1));
    pump_until([] { return false; }, 100);
    ASSERT_EQ(owner_->since(n), (std::vector<std::string>{"error 8933 Unable to connect to server"}));
    ftp::Conn id = owner_->answers[n].first;
    EXPECT_FALSE(ftp::ftplay_inspect(id).pending);
    EXPECT_TRUE(ftp::ftplay_inspect(id).connect_timers.empty());
    // The last error is the layer's own 8933, not the 10051 that the socket call gave.
    EXPECT_EQ(ftp::ftplay_last_error().first, 8933);
}

TEST_F(Connecting, OpeningAgainClosesTheEstablishedSession) {
    FakeServer first, second;
    TempDir d2("second");
    // The first server answers one NOOP with two replies, so there is more to answer than the one
    // command asked for.
    ASSERT_TRUE(first.start({"send 220 one\\r\\n", "recv", "send 200 a\\r\\n200 b\\r\\n", "hold"}, dir()));
    ASSERT_TRUE(second.start({"send 220 two\\r\\n", "hold"}, d2.path()));
    ftp::Conn c1 = open(first.port());
    ASSERT_NE(c1, 0u);
    // Answers are waiting for the first session when the second opens: the
    // owner takes none meanwhile.
    plat::set_native_delivery(owner_->window(), false);
    // With delivery switched off the answers stay in the session's queue. The wait is for the log
    // line of the second reply, which shows that both have been read.
    ftp::ftplay_noop(c1);
    ASSERT_TRUE(pump_until([&] { return logged(reply_line("200 b\n")); }));
    EXPECT_GE(ftp::ftplay_inspect(c1).queued_answers, 1u);
    // Delivery must be back on before the second open, because open() waits for the owner to
    // receive the connect answer.
    plat::set_native_delivery(owner_->window(), true);
    ftp::Conn c2 = open(second.port());
    ASSERT_NE(c2, 0u);
    EXPECT_NE(c1, c2);
    EXPECT_FALSE(ftp::ftplay_inspect(c1).pending);
    // The queue is emptied with the session, so the owner can't later take an answer that belongs
    // to a closed connection.
    EXPECT_EQ(ftp::ftplay_inspect(c1).queued_answers, 0u);
    EXPECT_FALSE(ftp::ftplay_next_answer(c1));
    ASSERT_TRUE(pump_until([&] { return first.log().size() >= 2; }));  // the server saw its session end
    EXPECT_EQ(first.log().back(), "end");
}

TEST_F(Connecting, ShutdownTwiceAndSetUpAgain) {
    plat::Win before = ftp::ftplay_window();
    ASSERT_NE(before, plat::no_win);
    ftp::ftplay_shutdown();
    // The second call finds nothing left to take down and must pass without an error.
    ftp::ftplay_shutdown();
    EXPECT_EQ(ftp::ftplay_window(), plat::no_win);
    EXPECT_EQ(ftp::ftplay_last_error(), (std::pair<int, std::string>{0, "There is no errors"}));
    // A callback given once stays when a later set-up gives none.
    std::vector<std::string> seen;
    ftp::ftplay_setup([&](const std::string& t) { seen.push_back(t); }, 10);
    ftp::ftplay_setup(nullptr, 10);
    EXPECT_NE(ftp::ftplay_window(), plat::no_win);
    FakeServer fake;
    ASSERT_TRUE(fake.start({"send 220 hi\\r\\n", "hold"}, dir()));
    ASSERT_NE(open(fake.port()), 0u);
    // The text was collected by the callback of the first set-up, so the nullptr of the second did
    // not remove it.
    EXPECT_EQ(seen, (std::vector<std::string>{reply_line("220 hi\n")}));
}

// Time-outs running at shutdown go with the layer: none is left to meet a
// session of the next set-up.
TEST_F(Connecting, ShutdownLeavesNoTimeOutBehind) {
    FakeServer fake;
    ASSERT_TRUE(fake.start({"send 220 hi\\r\\n", "recv", "hold"}, dir()));
    ftp::Conn c = open(fake.port());
    ASSERT_NE(c, 0u);
    ftp::ftplay_noop(c);
    // Checks the test's own ground: the server reads the NOOP and stays silent, so its timer must
    // be running here. Otherwise the empty list after the shutdown would prove nothing.
    ASSERT_FALSE(ftp::ftplay_inspect(c).reply_timers.empty());
    ftp::ftplay_shutdown();
    ftp::ftplay_setup(nullptr, 10);
    EXPECT_TRUE(ftp::ftplay_inspect(c).reply_timers.empty());
    // An attempt still connecting.
    ftp::ftplay_open("127.0.0.1", fake.port(), owner_->window(), ftp::ftplay_answer_msg);
    // ftplay_open starts the connect timer itself, before any message is pumped, so there is one
    // to lose in the shutdown.
    ASSERT_FALSE(ftp::ftplay_inspect(0).connect_timers.empty());
    ftp::ftplay_shutdown();
    ftp::ftplay_setup(nullptr, 10);
    EXPECT_TRUE(ftp::ftplay_inspect(0).connect_timers.empty());
}

}  // namespace
}  // namespace ftp_test
