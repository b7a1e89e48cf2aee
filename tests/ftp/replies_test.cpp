// Replies a real server will not give on demand, from a scripted server:
// split and odd replies, every code of the dispatch, failures at each step
// of the login and the rename, over-long replies, refused arguments, junk
// while a command waits.
#include <functional>

#include "tests/support/ftp_fixture.h"
#include "tests/support/net_fake_sockets.h"

namespace ftp_test {
namespace {

// Plays a fixed script against the FTP layer and compares three things: the answers the owner
// gets, the lines the server received, and the reply timers still running. A recv step holds the
// script until the client has sent a line, so the replies keep pace with the commands; hold at the
// end keeps the connection open, so that no close mixes with the answers. Where a time-out is
// wanted, most tests take the timer's number from ftplay_inspect and send its event by hand
// instead of waiting. Tables run many replies through one body, each case with its own server
// where an earlier case could disturb it.
class Scripted : public FtpTest {
protected:
    // Returns once the greeting has been answered, so the script has to begin with one that ends.
    // Tests whose greeting stays open or breaks off call ftplay_open themselves.
    ftp::Conn start(const std::vector<std::string>& script) {
        EXPECT_TRUE(fake_.start(script, dir()));
        return open(fake_.port());
    }
    // What the server received, without its own notes.
    std::vector<std::string> received() const {
        // A received line is logged as "got " and its text, so "got USER u" becomes "USER u";
        // notes such as "end" don't begin that way and are left out.
        std::vector<std::string> r;
        for (const auto& l : fake_.log())
            if (starts(l, "got ")) r.push_back(l.substr(4));
        return r;
    }
    // One server for the whole test. Tests that need a new script for each case make their own
    // FakeServer and give it a TempDir of its own.
    FakeServer fake_;
};

TEST_F(Scripted, RepliesSplitAtEveryByte) {
    ftp::Conn c = start({"bytewise 220-Hello\\r\\n220 Ready\\r\\n", "recv", "bytewise 331 Password please\\r\\n", "recv",
                         "bytewise 230 In\\r\\n", "recv", "bytewise 200 Fine\\r\\n", "hold"});
    ASSERT_NE(c, 0u);
    // The account is empty and the server does not ask for one, so the login is just USER and
    // PASS.
    EXPECT_EQ(answer_of([&] { ftp::ftplay_login(c, "u", "p", ""); }), "ok");
    EXPECT_EQ(answer_of([&] { ftp::ftplay_noop(c); }), "ok");
    EXPECT_EQ(received(), (std::vector<std::string>{"USER u", "PASS p", "NOOP"}));
    std::vector<std::string> got;
    for (const auto& d : debug_)
        if (starts(d, reply_line())) got.push_back(d);
    // Each byte came alone, yet the log has five whole lines: a partial line is kept back until
    // its end has arrived.
    EXPECT_EQ(got, (std::vector<std::string>{reply_line("220-Hello\n"), reply_line("220 Ready\n"), reply_line("331 Password please\n"),
                                             reply_line("230 In\n"), reply_line("200 Fine\n")}));
    EXPECT_TRUE(ftp::ftplay_inspect(c).reply_timers.empty());
}

TEST_F(Scripted, OnlyTheSameCodeAndABlankEndAMultiLineReply) {
    // In the first reply, 211- opens a block that 123-inside, the indented 211, the 500 and 211x
    // all fail to end; only 211 with a blank after it does. In the second, six lines that have no
    // three-digit code in the right place come before the 200 that counts.
    ftp::Conn c = start({"send 220 hi\\r\\n", "recv",
                         "send 211-Status\\r\\n123-inside\\r\\n 211 not the end\\r\\n500 other code\\r\\n211x\\r\\n211 End\\r\\n",
                         "recv", "send hello\\r\\n12\\r\\n-12 x\\r\\n 200 x\\r\\n2000 x\\r\\n20a x\\r\\n200 Real\\r\\n", "recv",
                         "send 200\\r\\n", "hold"});
    ASSERT_NE(c, 0u);
    // The answer has only the closing line of the block, and the 500 inside it did not turn the
    // reply into an error.
    EXPECT_EQ(answer_of([&] { ftp::ftplay_stat(c); }), "ok_str 211 End\n");
    // Text that is no reply line is logged and dropped.
    EXPECT_EQ(answer_of([&] { ftp::ftplay_noop(c); }), "ok");
    EXPECT_TRUE(logged(reply_line("hello\n")));
    EXPECT_TRUE(logged(reply_line(" 200 x\n")));
    // Three digits and the line end are a reply of their own.
    EXPECT_EQ(answer_of([&] { ftp::ftplay_noop(c); }), "ok");
    pump_until([] { return false; }, 100);
    // Four in all: the connect, the STAT and the two NOOPs. The dropped lines added none.
    EXPECT_EQ(owner_->answers.size(), 4u);
}

TEST_F(Scripted, EveryCodeOfTheDispatch) {
    struct Case {
        const char* reply;
        std::vector<std::string> answers;
    };
    // The answer to a code the dispatch does not take. The server's own words are replaced by this
    // text and only the code is kept, so "534 policy" loses its "policy".
    const std::string unknown = "VOVuzevi >> Unrecognized code\n";
    // Each reply is given to a NOOP. After 110 and 120 the command waits on, and the 200 behind
    // them brings the one ok; 125 and 150 bring the ok by themselves. 521 is answered under 550
    // but keeps its own line.
    const std::vector<Case> cases = {
        {"110 restart\\r\\n200 y", {"ok"}},
        {"120 soon\\r\\n200 y", {"ok"}},
        {"202 superfluous", {"error_rep 202 202 superfluous\n"}},
        {"211 a", {"ok_str 211 a\n"}},
        {"212 a", {"ok_str 212 a\n"}},
        {"213 a", {"ok_str 213 a\n"}},
        {"214 a", {"ok_str 214 a\n"}},
        {"215 a", {"ok_str 215 a\n"}},
        {"221 a", {"ok"}},
        {"225 a", {"ok"}},
        {"230 a", {"ok"}},
        {"257 \"/d\"", {"ok_str 257 \"/d\"\n"}},
        {"125 a", {"ok"}},
        {"150 a", {"ok"}},
        {"200 a", {"ok"}},
        {"220 a", {"ok"}},
        {"226 a", {"ok"}},
        {"227 a", {"ok"}},
        {"250 a", {"ok"}},
        {"331 a", {"ok"}},
        {"332 a", {"ok"}},
        {"350 a", {"ok"}},
        {"425 no data", {"error_rep 425 425 no data\n"}},
        {"426 broken", {"error_rep 426 426 broken\n"}},
        {"450 busy", {"error_rep 450 450 busy\n"}},
        {"451 local", {"error_rep 451 451 local\n"}},
        {"452 space", {"error_rep 452 452 space\n"}},
        {"500 syntax", {"error_rep 500 500 syntax\n"}},
        {"501 args", {"error_rep 501 501 args\n"}},
        {"502 not here", {"error_rep 502 502 not here\n"}},
        {"503 order", {"error_rep 503 503 order\n"}},
        {"504 param", {"error_rep 504 504 param\n"}},
        {"530 login", {"error_rep 530 530 login\n"}},
        {"532 acct", {"error_rep 532 532 acct\n"}},
        {"550 none", {"error_rep 550 550 none\n"}},
        {"521 exists", {"error_rep 550 521 exists\n"}},
        {"551 page", {"error_rep 551 551 page\n"}},
        {"552 quota", {"error_rep 552 552 quota\n"}},
        {"553 name", {"error_rep 553 553 name\n"}},
        {"534 policy", {"error_rep 534 " + unknown}},
        {"599 odd", {"error_rep 599 " + unknown}},
        // The server closes the connection after it: the last case.
        {"421 bye", {"error_rep 421 421 bye\n", "close"}},
    };
    std::vector<std::string> script = {"send 220 hi\\r\\n"};
    // Each case adds one recv and one send, so the NOOPs and the replies stay paired in table
    // order. A case that took two commands would shift all the replies after it.
    for (const auto& k : cases) {
        script.push_back("recv");
        script.push_back(std::string("send ") + k.reply + "\\r\\n");
    }
    script.push_back("hold");
    ftp::Conn c = start(script);
    ASSERT_NE(c, 0u);
    for (const auto& k : cases) {
        SCOPED_TRACE(k.reply);
        // Read before the command, because only the 425 case has a change to measure against it.
        auto before = ftp::ftplay_inspect(c).busy_port;
        EXPECT_EQ(answers_of([&] { ftp::ftplay_noop(c); }, k.answers.size()), k.answers);
        if (std::string(k.reply).rfind("425", 0) == 0) {
            ASSERT_TRUE(before);
            // A 425 reports that no data connection could be opened, and the layer moves busy_port
            // on by 100. The value has to exist already, hence the check before it is read.
            EXPECT_EQ(*ftp::ftplay_inspect(c).busy_port, *before + 100);
        }
        // A reply that ends the wait leaves no time-out behind.
        if (std::string(k.reply).rfind("1", 0) != 0) {
            EXPECT_TRUE(ftp::ftplay_inspect(c).reply_timers.empty());
        }
    }
}

TEST_F(Scripted, MkdAnswers) {
    ftp::Conn c = start({"send 220 hi\\r\\n", "recv", "send 200 made it\\r\\n", "recv", "send 250 done\\r\\n", "hold"});
    ASSERT_NE(c, 0u);
    // MKD judges replies by a rule of its own. A 200, which is a plain ok for NOOP, gives ok_str
    // with the line; a 250, a success there too, becomes an error under 550.
    EXPECT_EQ(answer_of([&] { ftp::ftplay_mkd(c, "/a"); }), "ok_str 200 made it\n");
    EXPECT_EQ(answer_of([&] { ftp::ftplay_mkd(c, "/b"); }), "error_rep 550 250 done\n");
}

// The name is more than a label: one that begins with rename runs ftplay_renamefile, any other
// runs ftplay_login. It is also the suffix of the gtest name, so it may hold only letters, digits
// and underscores, and no two cases may share one.
struct StepCase {
    const char* name;
    std::vector<std::string> script;  // after the greeting
    std::vector<std::string> answers;
    std::vector<std::string> sent;
};

class SequenceSteps : public Scripted, public ::testing::WithParamInterface<StepCase> {};

TEST_P(SequenceSteps, AnswersAndLinesSent) {
    const StepCase& k = GetParam();
    std::vector<std::string> script = {"send 220 hi\\r\\n"};
    script.insert(script.end(), k.script.begin(), k.script.end());
    script.push_back("hold");
    ftp::Conn c = start(script);
    ASSERT_NE(c, 0u);
    // Waits for as many answers as the case lists. The account is always given, but ACCT goes out
    // only when the server asks for it with a 332.
    auto got = answers_of(
        [&] {
            if (std::string(k.name).rfind("rename", 0) == 0) ftp::ftplay_renamefile(c, "/old", "/new");
            else ftp::ftplay_login(c, "u", "pw", "acc");
        },
        k.answers.size());
    EXPECT_EQ(got, k.answers);
    // The server may log the last line a little after the answer is in, so the test pumps until
    // the count is reached. The comparison that follows is exact, so a repeated line found in the
    // log fails it too.
    pump_until([&] { return received().size() >= k.sent.size(); }, 2000);
    EXPECT_EQ(received(), k.sent);
}

// The full login goes USER, 331, PASS, 332, ACCT, 230; a 332 straight after USER skips PASS. A
// rename sends RNTO only on the 350 to its RNFR. In rename_after_its_answer the 230 has already
// ended the command with ok, so the late 350 must bring an error and no RNTO.
INSTANTIATE_TEST_SUITE_P(
    LoginAndRename, SequenceSteps,
    ::testing::Values(
        StepCase{"login_user_refused", {"recv", "send 530 no\\r\\n"}, {"error_rep 530 530 no\n"}, {"USER u"}},
        StepCase{"login_pass_refused",
                 {"recv", "send 331 pw\\r\\n", "recv", "send 530 bad\\r\\n"},
                 {"error_rep 530 530 bad\n"},
                 {"USER u", "PASS pw"}},
        StepCase{"login_account_asked",
                 {"recv", "send 331 pw\\r\\n", "recv", "send 332 acct\\r\\n", "recv", "send 230 in\\r\\n"},
                 {"ok"},
                 {"USER u", "PASS pw", "ACCT acc"}},
        StepCase{"login_account_refused",
                 {"recv", "send 331 pw\\r\\n", "recv", "send 332 acct\\r\\n", "recv", "send 532 no\\r\\n"},
                 {"error_rep 532 532 no\n"},
                 {"USER u", "PASS pw", "ACCT acc"}},
        StepCase{"login_account_at_once", {"recv", "send 332 acct\\r\\n", "recv", "send 230 in\\r\\n"}, {"ok"},
                 {"USER u", "ACCT acc"}},
        StepCase{"login_server_leaving",
                 {"recv", "send 421 bye\\r\\n"},
                 {"error_rep 421 421 bye\n", "close"},
                 {"USER u"}},
        // A reply to a later line that only an earlier step takes: no line is sent again.
        StepCase{"login_password_asked_again",
                 {"recv", "send 331 pw\\r\\n", "recv", "send 331 pw\\r\\n"},
                 {"error_rep 331 VOVuzevi >> Unrecognized code\n"},
                 {"USER u", "PASS pw"}},
        StepCase{"login_account_asked_again",
                 {"recv", "send 331 pw\\r\\n", "recv", "send 332 acct\\r\\n", "recv", "send 332 acct\\r\\n"},
                 {"error_rep 332 VOVuzevi >> Unrecognized code\n"},
                 {"USER u", "PASS pw", "ACCT acc"}},
        StepCase{"login_unexpected", {"recv", "send 350 what\\r\\n"},
                 {"error_rep 350 VOVuzevi >> Unrecognized code\n"}, {"USER u"}},
        StepCase{"rename_from_missing", {"recv", "send 550 none\\r\\n"}, {"error_rep 550 550 none\n"}, {"RNFR /old"}},
        StepCase{"rename_busy", {"recv", "send 450 busy\\r\\n"}, {"error_rep 450 450 busy\n"}, {"RNFR /old"}},
        StepCase{"rename_to_refused",
                 {"recv", "send 350 ready\\r\\n", "recv", "send 553 bad name\\r\\n"},
                 {"error_rep 553 553 bad name\n"},
                 {"RNFR /old", "RNTO /new"}},
        StepCase{"rename_after_its_answer",
                 {"recv", "send 230 odd\\r\\n350 late\\r\\n"},
                 {"ok", "error_rep 350 VOVuzevi >> Unrecognized code\n"},
                 {"RNFR /old"}},
        StepCase{"rename_done",
                 {"recv", "send 350 ready\\r\\n", "recv", "send 250 done\\r\\n"},
                 {"ok"},
                 {"RNFR /old", "RNTO /new"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Scripted, AccountIsMaskedInTheLog) {
    ftp::Conn c = start({"send 220 hi\\r\\n", "recv", "send 331 pw\\r\\n", "recv", "send 332 acct\\r\\n", "recv",
                         "send 230 in\\r\\n", "hold"});
    ASSERT_NE(c, 0u);
    EXPECT_EQ(answer_of([&] { ftp::ftplay_login(c, "u", "pw-secret", "acct-secret"); }), "ok");
    // The five stars don't follow the length of the secret: this one has nine characters and the
    // account eleven.
    EXPECT_TRUE(logged(sent_line("PASS *****\n")));
    EXPECT_TRUE(logged(sent_line("ACCT *****\n")));
    std::string log = log_file();
    EXPECT_EQ(log.find("pw-secret"), std::string::npos);
    EXPECT_EQ(log.find("acct-secret"), std::string::npos);
}

TEST_F(Scripted, ServerClosingGivesClose) {
    ftp::Conn c = start({"send 220 hi\\r\\n", "close"});
    ASSERT_NE(c, 0u);
    // The count is a total from the start of the test: the connect first, then the close.
    ASSERT_TRUE(owner_->wait(2));
    EXPECT_EQ(owner_->answers[1].second, "close");
    EXPECT_FALSE(ftp::ftplay_inspect(c).pending);
    EXPECT_FALSE(ftp::ftplay_inspect(c).established);
}

// A 421 closes the control connection: the session ends with it, and what
// the server sends after it answers nothing.
TEST_F(Scripted, A421EndsTheSession) {
    // Both lines leave the server in one send, so the 200 may already lie in the layer's buffer
    // when the 421 is handled. Ending the session has to drop it there.
    ftp::Conn c = start({"send 220 hi\\r\\n", "recv", "send 421 bye\\r\\n200 too late\\r\\n", "hold"});
    ASSERT_NE(c, 0u);
    std::size_t n = owner_->answers.size();
    ftp::ftplay_noop(c);
    // The server sees its connection end.
    EXPECT_TRUE(pump_until([&] { return fake_.log().size() >= 2 && fake_.log().back() == "end"; }));
    // Handles whatever is still queued, so that a stray third answer would be in the list when it
    // is compared.
    plat::process_pending();
    EXPECT_EQ(owner_->since(n), (std::vector<std::string>{"error_rep 421 421 bye\n", "close"}));
    EXPECT_FALSE(ftp::ftplay_inspect(c).established);
    // The line is not even logged: nothing after the 421 is taken as a reply.
    EXPECT_FALSE(logged(reply_line("200 too late\n")));
}

TEST_F(Scripted, ReplyLongerThanTheCapEndsTheSession) {
    // Both floods follow an opening 220-, so what comes after it still belongs to the unfinished
    // greeting and counts towards one reply. Each round has its own server and folder.
    for (const char* flood : {"flood 70000", "floodlines 700"}) {
        SCOPED_TRACE(flood);
        FakeServer fake;
        TempDir d("flood");
        ASSERT_TRUE(fake.start({"send 220-start\\r\\n", std::string(flood), "hold"}, d.path()));
        std::size_t n = owner_->answers.size();
        ftp::ftplay_open("127.0.0.1", fake.port(), owner_->window(), ftp::ftplay_answer_msg);
        // The greeting is not over yet: its time-out runs.
        ASSERT_TRUE(pump_until([&] { return logged(reply_line("220-start\n")); }));
        ASSERT_TRUE(pump_until([&] { return owner_->answers.size() >= n + 2; }));
        // There is no connect answer, because the greeting never ended. The error and the close
        // are all that the owner hears of this session.
        EXPECT_EQ(owner_->since(n), (std::vector<std::string>{"error 50001 Reply too long", "close"}));
        EXPECT_EQ(ftp::ftplay_last_error().first, 50001);
        EXPECT_FALSE(ftp::ftplay_inspect(owner_->answers[n].first).established);
    }
}

TEST_F(Scripted, ArgumentWithALineBreakSendsNothing) {
    ftp::Conn c = start({"send 220 hi\\r\\n", "recv", "send 200 fine\\r\\n", "hold"});
    ASSERT_NE(c, 0u);
    auto before = ftp::ftplay_inspect(c).pending;
    // Sent as it stands, the first text would reach the server as two lines, MKD a and DELE x. The
    // last one needs its length of 3, since a string built from the literal alone stops at the NUL
    // and would be a harmless "a".
    for (const std::string& bad : {std::string("a\r\nDELE x"), std::string("a\nb"), std::string("a\0b", 3)}) {
        EXPECT_EQ(answer_of([&] { ftp::ftplay_mkd(c, bad); }), "error 50002 Command argument holds a line break or NUL");
        EXPECT_EQ(answer_of([&] { ftp::ftplay_login(c, "u", bad, ""); }),
                  "error 50002 Command argument holds a line break or NUL");
        // The bad text belongs to the second line of the rename, as it does to PASS in the login
        // above. Still neither RNFR nor USER goes out: the arguments are checked before the first
        // line is sent, so no command is left half done.
        EXPECT_EQ(answer_of([&] { ftp::ftplay_renamefile(c, "/x", bad); }),
                  "error 50002 Command argument holds a line break or NUL");
    }
    // The refusal leaves the pending command as it was and starts no timer, so the NOOP below runs
    // as if nothing had been asked.
    EXPECT_EQ(ftp::ftplay_inspect(c).pending, before);
    EXPECT_TRUE(ftp::ftplay_inspect(c).reply_timers.empty());
    EXPECT_EQ(answer_of([&] { ftp::ftplay_noop(c); }), "ok");
    EXPECT_EQ(received(), (std::vector<std::string>{"NOOP"}));
    EXPECT_NE(log_file().find("Command refused: an argument holds CR, LF or NUL"), std::string::npos);
}

TEST_F(Scripted, AWaitThatIsNotOverKeepsItsTimeout) {
    // The first NOOP gets a whole preliminary reply, the second only the start of a line. Neither
    // ends its wait.
    ftp::Conn c = start({"send 220 hi\\r\\n", "recv", "send 120 wait a little\\r\\n", "recv", "send 200 part", "hold"});
    ASSERT_NE(c, 0u);
    // The empty text marks the second round, where there is no complete line that could be logged
    // and waited for.
    for (const std::string& seen : {reply_line("120 wait a little\n"), std::string()}) {
        std::size_t n = owner_->answers.size();
        ftp::ftplay_noop(c);
        // Kept from right after the send, to tell later whether the timer was replaced.
        auto sent = ftp::ftplay_inspect(c).reply_timers;
        if (!seen.empty()) {
            ASSERT_TRUE(pump_until([&] { return logged(seen); }));
        } else {
            // A partial line: wait until the server has sent it.
            ASSERT_TRUE(pump_until([&] { return fake_.log().size() >= 2; }));
            // The server's log only tells how far its script has come; the bytes still have to be
            // read here, and no logged line shows when that has happened.
            pump_until([] { return false; }, 200);
        }
        auto timers = ftp::ftplay_inspect(c).reply_timers;
        ASSERT_EQ(timers.size(), 1u);
        // A preliminary reply starts the wait for the final one again; part of a line does not.
        EXPECT_EQ(timers != sent, !seen.empty());
        // Fires the one timer by hand. The time-out must still be able to end the command, whether
        // its timer is the first or a restarted one.
        plat::send(ftp::ftplay_window(), plat::Event::timer(timers[0]));
        ASSERT_TRUE(owner_->wait(n + 1));
        EXPECT_EQ(owner_->answers[n].second, "error 50000 Network timeout");
    }
}

// The real sockets, with one call of the given name on the given socket
// failing once.
class FailingOnce : public net_test::WatchedSockets {
public:
    // The name of the call that is to fail next; empty when no failure is armed.
    std::string call;
    // Stays 0 until the session is open, so the connect and the greeting run undisturbed.
    Socket target = 0;
    // Fails without touching the real socket, so the bytes stay there and a later recv reads them.
    int recv(Socket s, void* buf, int len, int flags) override {
        if (take("recv", s)) return plat::ws::socket_error;
        return WatchedSockets::recv(s, buf, len, flags);
    }
    // Fails before anything is written, so the server never learns of that command and sends no
    // reply to it.
    int send(Socket s, const void* buf, int len, int flags) override {
        if (take("send", s)) return plat::ws::socket_error;
        return WatchedSockets::send(s, buf, len, flags);
    }

private:
    // Uses up the armed failure: clearing the name lets the very next call through. The error code
    // must be set before the return, because the caller asks for it after it sees socket_error.
    bool take(const char* name, Socket s) {
        if (call != name || s != target) return false;
        call.clear();
        set_last_error(10050);
        return true;
    }
};

// A command that a failure of the control connection ends has its one
// answer: no deadline is left to give a second, and its reply, should it
// come, answers no later command.
TEST_F(Scripted, AControlConnectionFailureEndsTheCommandWithOneAnswer) {
    // With send failing, the server misses the first NOOP and "200 first" answers the second. With
    // recv failing, the first NOOP did arrive: "200 first" is then owed to it, and the second NOOP
    // has to wait for "200 second". Either way the second command gets ok.
    for (const char* call : {"send", "recv"}) {
        SCOPED_TRACE(call);
        TempDir d(call);
        FakeServer fake;
        ASSERT_TRUE(fake.start({"send 220 hi\\r\\n", "recv", "send 200 first\\r\\n", "recv", "send 200 second\\r\\n", "hold"},
                               d.path()));
        // Lives for one round and is in place before the open, so that all calls on the session's
        // socket pass through it.
        FailingOnce sockets;
        ftp::Conn c = open(fake.port());
        ASSERT_NE(c, 0u);
        // Armed only now that the greeting is in; the connection's number serves as the socket to
        // match.
        sockets.target = c;
        sockets.call = call;
        std::string failed = answer_of([&] { ftp::ftplay_noop(c); });
        EXPECT_TRUE(starts(failed, "error 10050 ")) << failed;
        // The error was the command's answer. A timer left behind would give it a second one,
        // perhaps while the next command waits.
        EXPECT_TRUE(ftp::ftplay_inspect(c).reply_timers.empty());
        EXPECT_EQ(answer_of([&] { ftp::ftplay_noop(c); }), "ok");
        pump_until([] { return false; }, 100);
        EXPECT_EQ(owner_->answers.back().second, "ok");
    }
}

// Whatever the server sends that is no final reply, the deadline of the
// reply due keeps running: nothing else ends the wait. A code whose first
// digit is none of 1 to 5 makes no reply, and its line says so; "099" was a
// final reply.
TEST_F(Scripted, WhatIsNoReplyLeavesTheDeadlineRunning) {
    // The second text is the code that the refusal in the log must name; it is empty where the
    // junk has no complete reply to refuse, as with the unfinished 211- block.
    const std::pair<const char*, const char*> cases[] = {
        {"\\r\\n", ""},
        {"\\x00", ""},
        {"hello\\r\\n", ""},
        {" 200 ok\\r\\n", ""},
        {"2000 ok\\r\\n", ""},
        {"211-open\\r\\n", ""},
        {"000 zero\\r\\n", "000"},
        {"099 low\\r\\n", "099"},
        {"600 high\\r\\n", "600"},
        {"999 odd\\r\\n", "999"},
        {"099-begun\\r\\n099 ended\\r\\n", "099"},
    };
    for (const auto& [junk, refused] : cases) {
        SCOPED_TRACE(junk);
        // The log file grows over all the cases, so the search begins at this length. Otherwise
        // the 099 of an earlier case would satisfy the last one.
        const std::size_t logged_before = log_file().size();
        TempDir d("junk");
        FakeServer fake;
        ASSERT_TRUE(fake.start({"send 220 hi\\r\\n", "recv", std::string("send ") + junk, "hold"}, d.path()));
        net_test::WatchedSockets sockets;
        ftp::Conn c = open(fake.port());
        ASSERT_NE(c, 0u);
        // The bytes of the greeting are counted out, so that the wait below ends only when some of
        // the junk has been read.
        std::size_t greeting = sockets.received[c], n = owner_->answers.size();
        ftp::ftplay_noop(c);
        auto deadline = ftp::ftplay_inspect(c).reply_timers;
        ASSERT_EQ(deadline.size(), 1u);
        ASSERT_TRUE(pump_until([&] { return sockets.received[c] > greeting; }));
        // Lets the layer finish with what it has read before its timer is compared.
        plat::process_pending();
        // The same deadline: what came neither ended nor restarted it.
        EXPECT_EQ(ftp::ftplay_inspect(c).reply_timers, deadline);
        plat::send(ftp::ftplay_window(), plat::Event::timer(deadline[0]));
        ASSERT_TRUE(owner_->wait(n + 1));
        // Just one answer, so the junk gave none of its own before the time-out.
        EXPECT_EQ(owner_->since(n), (std::vector<std::string>{"error 50000 Network timeout"}));
        const std::string line = std::string("Reply refused: its code is none of 100 to 599: ") + refused;
        // Both outcomes are checked in one comparison. With an empty code the line is only its
        // fixed beginning, so the search then proves that no code at all was refused in this case.
        EXPECT_EQ(log_file().find(line, logged_before) != std::string::npos, *refused != 0) << log_file();
    }
}

// Junk a server sends while a command waits, for each kind of command: it
// neither ends the wait nor, once a first preliminary reply has started the
// wait again, starts it again, so the command ends with its time-out.
struct JunkCase {
    const char* name;
    char command;                     // see issue()
    std::vector<std::string> script;  // after the greeting; "waitfor" holds the server until the mark is seen
    std::string mark;                 // the reply line after which the deadline stays the same ("" none)
    std::string last;                 // the last reply line the command reads
    std::uint64_t data = 0;           // bytes a download has before the mark
};

// gtest finds this by argument type and prints the case's name in its messages, where it would
// otherwise dump the bytes of the struct.
void PrintTo(const JunkCase& k, std::ostream* os) { *os << k.name; }

class JunkWhileWaiting : public Scripted, public ::testing::WithParamInterface<JunkCase> {
protected:
    // Maps the letter of a case to its call, so that a table entry stays plain data. The arguments
    // must suit the script: the upload, for one, goes into a folder so that it has a MKD to wait
    // on.
    void issue(ftp::Conn c, char command) {
        switch (command) {
            case 'L': ftp::ftplay_login(c, "u", "pw", ""); break;
            case 'C': ftp::ftplay_cwd(c, "/d"); break;
            case 'P': ftp::ftplay_pwd(c); break;
            case 'D': ftp::ftplay_dele(c, "/f"); break;
            case 'R': ftp::ftplay_renamefile(c, "/old", "/new"); break;
            case 'I': ftp::ftplay_site(c, "CHMOD 644 /f"); break;
            case 'N': ftp::ftplay_noop(c); break;
            case 'Q': ftp::ftplay_quit(c); break;
            case 'A': ftp::ftplay_abor(c); break;
            case 'T': ftp::ftplay_list_folder(c, path("files.lst"), "/", 1); break;
            case 'G': ftp::ftplay_download(c, path("f.bin"), "/f.bin", 0, 1); break;
            case 'U':
                // The store needs a real local file, so it is written before the call.
                write_file(path("up.txt"), "up");
                ftp::ftplay_upload(c, path("up.txt"), "/a/up.txt", 1);  // MKD /a first
                break;
        }
    }
};

TEST_P(JunkWhileWaiting, EndsWithTheTimeOut) {
    const JunkCase& k = GetParam();
    std::vector<std::string> script = {"send 220 hi\\r\\n"};
    // The bare word waitfor gets the path of a file in this test's folder, which the static table
    // can't know. The server goes no further until that file exists.
    for (const auto& step : k.script) script.push_back(step == "waitfor" ? "waitfor " + path("go") : step);
    script.push_back("hold");
    ftp::Conn c = start(script);
    ASSERT_NE(c, 0u);
    // Answers and final answers are counted apart, since the command is over only when a final one
    // comes.
    std::size_t from = owner_->answers.size(), finals = owner_->finals;
    issue(c, k.command);
    std::vector<int> deadline;
    if (!k.mark.empty()) {
        // The reply line and the data bytes come over two connections in no fixed order, so the
        // test waits for both. The download case needs its 3 bytes, abc, to be in.
        ASSERT_TRUE(pump_until(
            [&] { return logged(reply_line(k.mark + "\n")) && ftp::ftplay_inspect(c).data_in >= k.data; }));
        plat::process_pending();
        deadline = ftp::ftplay_inspect(c).reply_timers;
        // The file lets the server go on, so it must come after the deadline has been noted;
        // written earlier, the junk could already have been at the timers.
        write_file(path("go"), "");
    }
    ASSERT_TRUE(pump_until([&] { return logged(reply_line(k.last + "\n")); }));
    plat::process_pending();
    // All the junk has been read by now, and none of it may have ended the command.
    EXPECT_TRUE(owner_->final_since(from).empty());
    auto timers = ftp::ftplay_inspect(c).reply_timers;
    // Exactly one timer: with none the command would hang for good, and with two it could time out
    // twice.
    ASSERT_EQ(timers.size(), 1u) << "the command waits without a deadline";
    if (!k.mark.empty()) {
        EXPECT_EQ(timers, deadline) << "what came after the mark started the wait again";
    }
    // Shows that the timer found is the live one: firing it has to end the command with the
    // time-out as its one final answer.
    plat::send(ftp::ftplay_window(), plat::Event::timer(timers[0]));
    ASSERT_TRUE(pump_until([&] { return owner_->finals > finals; }));
    EXPECT_EQ(owner_->final_since(from), (std::vector<std::string>{"error 50000 Network timeout"}));
}

// The 110 starts the wait again and serves as the mark; the three preliminary replies behind
// waitfor must then leave the timer alone.
const std::vector<std::string> preliminary_stream = {"send 110 one\\r\\n", "waitfor",
                                                     "send 120 two\\r\\n110 three\\r\\n120 four\\r\\n"};
// Returns the steps with the tail behind them and leaves the caller's lists as they were:
// after({"recv"}, preliminary_stream) has four steps.
std::vector<std::string> after(std::vector<std::string> steps, const std::vector<std::string>& tail) {
    steps.insert(steps.end(), tail.begin(), tail.end());
    return steps;
}
// Answers PASV, then TYPE, and takes one more line without a reply. That line is LIST or RETR in
// the transfers and MKD /a in the store, and each case goes on from there.
const std::vector<std::string> passive_type = {"recv", "pasv 127.0.0.1", "recv", "send 200 type\\r\\n", "recv"};

// Each case first brings its command to the step named, then sends the mark, waits, and sends the
// junk. The pwd case ends inside an open 257- block, so its last line is no reply at all. The
// abort case has no mark, so only its remaining timer is checked and not whether it stayed the
// same.
INSTANTIATE_TEST_SUITE_P(
    EveryCommand, JunkWhileWaiting,
    ::testing::Values(
        JunkCase{"login_after_password", 'L', after({"recv", "send 331 pw\\r\\n", "recv"}, preliminary_stream),
                 "110 one", "120 four"},
        JunkCase{"cwd", 'C', after({"recv"}, preliminary_stream), "110 one", "120 four"},
        // A multi-line reply that never ends after it.
        JunkCase{"pwd", 'P', {"recv", "send 120 wait\\r\\n", "waitfor", "send 120 more\\r\\n257-start\\r\\nno end\\r\\n"},
                 "120 wait", "no end"},
        JunkCase{"dele", 'D', after({"recv"}, preliminary_stream), "110 one", "120 four"},
        JunkCase{"rename_after_rnto", 'R', after({"recv", "send 350 ready\\r\\n", "recv"}, preliminary_stream),
                 "110 one", "120 four"},
        JunkCase{"site", 'I', after({"recv"}, preliminary_stream), "110 one", "120 four"},
        JunkCase{"noop", 'N', after({"recv"}, preliminary_stream), "110 one", "120 four"},
        JunkCase{"quit", 'Q', after({"recv"}, preliminary_stream), "110 one", "120 four"},
        // The transfer's own end is still owed after the aborted one's.
        JunkCase{"abort", 'A', {"recv", "send 426 aborted\\r\\n"}, "", "426 aborted"},
        JunkCase{"listing", 'T',
                 after(passive_type, {"accept", "send 150 here\\r\\n", "waitfor",
                                      "send 150 again\\r\\n125 and again\\r\\n150-more\\r\\n150 more\\r\\n"}),
                 "150 here", "150 more"},
        // In the middle of a download, after some of its bytes.
        JunkCase{"download", 'G',
                 after(passive_type, {"accept", "send 150 here\\r\\n", "data abc", "send 110 wait\\r\\n", "waitfor",
                                      "send 110 more\\r\\n125 more\\r\\n150 more\\r\\n"}),
                 "110 wait", "150 more", 3},
        // A folder of the store's walk.
        JunkCase{"store_walk", 'U', after(passive_type, preliminary_stream), "110 one", "120 four"}),
    [](const auto& info) { return std::string(info.param.name); });

// A reply that only an earlier step of a transfer takes, to a later line or
// once the transfer has its answer, sends no step again: the command ends
// with that reply's answer.
TEST_F(Scripted, AReplyOutOfPlaceSendsNoTransferStepAgain) {
    struct Case {
        const char* name;
        std::function<void(ftp::Conn)> command;
        std::vector<std::string> script;  // after the greeting
        std::vector<std::string> answers, sent;
    };
    // Made once for all the cases; only the store reads it.
    write_file(path("up.txt"), "up");
    const std::string unknown = "VOVuzevi >> Unrecognized code\n";
    // The second 200 arrives when the transfer's own command is already out. Taken for the reply
    // to TYPE, it would send STOR, LIST or RETR a second time.
    const std::vector<std::string> type_again = {"recv", "pasv 127.0.0.1", "recv", "send 200 type\\r\\n", "recv",
                                                 "accept", "send 200 type again\\r\\n"};
    // The first three cases end with an error that names the stray 200. In the last, the 230 to
    // PASV already answers the listing with ok, and the 150 after it gets an error of its own but
    // must not start a transfer.
    const std::vector<Case> cases = {
        {"store", [&](ftp::Conn c) { ftp::ftplay_upload(c, path("up.txt"), "/up.txt", 1); }, type_again,
         {"error_rep 200 " + unknown}, {"PASV", "TYPE I", "STOR /up.txt"}},
        {"listing", [&](ftp::Conn c) { ftp::ftplay_list_folder(c, path("files.lst"), "/", 1); }, type_again,
         {"error_rep 200 " + unknown}, {"PASV", "TYPE I", "LIST /"}},
        {"download", [&](ftp::Conn c) { ftp::ftplay_download(c, path("f.bin"), "/f.bin", 0, 1); }, type_again,
         {"error_rep 200 " + unknown}, {"PASV", "TYPE I", "RETR /f.bin"}},
        // PASV answered by an odd completion, then a reply nothing asked for.
        {"after_its_answer", [&](ftp::Conn c) { ftp::ftplay_list_folder(c, path("files.lst"), "/", 1); },
         {"recv", "send 230 odd\\r\\n150 late\\r\\n"}, {"ok", "error_rep 150 " + unknown}, {"PASV"}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        TempDir d(k.name);
        FakeServer fake;
        // The extra recv takes in a line that should not come. Without it a repeated command would
        // go unread and be missing from the log the test compares.
        ASSERT_TRUE(fake.start(after(after({"send 220 hi\\r\\n"}, k.script), {"recv", "hold"}), d.path()));
        ftp::Conn c = open(fake.port());
        ASSERT_NE(c, 0u);
        EXPECT_EQ(answers_of([&] { k.command(c); }, k.answers.size()), k.answers);
        // Gives such a line time to reach the server before the log is read.
        pump_until([] { return false; }, 200);
        std::vector<std::string> got;
        for (const auto& l : fake.log())
            if (starts(l, "got ")) got.push_back(l.substr(4));
        EXPECT_EQ(got, k.sent);
    }
}

// A command that ended before its reply leaves the reply owed: a late one
// is taken for it and answers no later command; only a 421 still ends the
// session.
TEST_F(Scripted, OwedRepliesAnswerNoLaterCommand) {
    // Records the bytes received per socket, which is how the test learns the session's number
    // while no answer has come.
    net_test::WatchedSockets sockets;
    // The greeting is left open on purpose. Its last line, 220 late, goes out together with the
    // 331 to USER; the 230 answers PASS; the first NOOP gets nothing, and the second gets the 421.
    ASSERT_TRUE(fake_.start({"send 220-wait for it\\r\\n", "recv", "send 220 late\\r\\n331 password\\r\\n", "recv",
                             "send 230 in\\r\\n", "recv", "recv", "send 421 going away\\r\\n", "hold"},
                            dir()));
    ftp::ftplay_open("127.0.0.1", fake_.port(), owner_->window(), ftp::ftplay_answer_msg);
    ASSERT_TRUE(pump_until([&] { return logged(reply_line("220-wait for it\n")); }));
    // With one socket in the map, its key has to be the session.
    ASSERT_EQ(sockets.received.size(), 1u);
    ftp::Conn c = sockets.received.begin()->first;
    // Fires the one reply timer of the session. The ASSERT leaves only this lambda, so a failure
    // here also shows as a missing time-out answer in the caller.
    auto time_out = [&] {
        auto timers = ftp::ftplay_inspect(c).reply_timers;
        ASSERT_EQ(timers.size(), 1u);
        plat::send(ftp::ftplay_window(), plat::Event::timer(timers[0]));
    };
    // The greeting ends with its time-out but its reply stays owed, and the session can still be
    // used for the login.
    EXPECT_EQ(answer_of(time_out), "error 50000 Network timeout");
    // The rest of the greeting comes with the reply to USER.
    EXPECT_EQ(answer_of([&] { ftp::ftplay_login(c, "u", "p", ""); }), "ok");
    // Had 220 late been taken as the reply to USER, the login would not have gone on in step with
    // the server; PASS follows the 331, and each line was sent once.
    EXPECT_EQ(received(), (std::vector<std::string>{"USER u", "PASS p"}));
    EXPECT_NE(log_file().find("Late reply of a command that has ended, ignored: 220 late"), std::string::npos);
    ftp::ftplay_noop(c);
    ASSERT_TRUE(pump_until([&] { return received().size() == 3; }));
    // The NOOP has reached the server, so after this time-out one reply is owed again.
    EXPECT_EQ(answer_of(time_out), "error 50000 Network timeout");
    // By the count of replies the 421 belongs to the NOOP that timed out. It is not dropped as
    // late, because the server is leaving: the waiting command gets it as its error, and the close
    // follows.
    EXPECT_EQ(answers_of([&] { ftp::ftplay_noop(c); }, 2),
              (std::vector<std::string>{"error_rep 421 421 going away\n", "close"}));
}

}  // namespace
}  // namespace ftp_test
