// The session against real servers on loopback (pyftpdlib, vsftpd, and
// each through ftp-proxy) and a scripted one: connect and login through
// the main window's Connect, commands, the view flags, retries, a refused
// login, and Disconnect or a close while a command waits.
#include <filesystem>

#include "core/datafile.h"
#include "core/keys.h"
#include "core/temp_folder.h"
#include "platform/testing.h"
#include "tests/support/ftp_servers.h"
#include "tests/support/session_fixture.h"
#include "transfer/listing.h"

namespace session_test {
namespace {

namespace fs = std::filesystem;
using core::LogLevel;
using ftp_test::AnyServer;
using ftp_test::FtpProxy;
using ftp_test::TempDir;
using testing_support::DialogScript;
using testing_support::log_line;
using testing_support::site_chains;

struct Way {
    std::string server;
    bool proxy;
};

class Servers : public SessionTest, public ::testing::WithParamInterface<Way> {
protected:
    // A local file the session reaches by its path: one of the program's
    // own, in "_temp".
    static std::string own(const std::string& name) {
        fs::create_directories(core::temp_folder());
        return core::temp_folder() + "/" + name;
    }
    void SetUp() override {
        SessionTest::SetUp();
        dir_ = std::make_unique<TempDir>("session");
        root_ = *dir_ / "root";
        fs::create_directory(root_);
        fs::permissions(root_, fs::perms::all);
        std::string why = server_.start(GetParam().server, root_, dir_->path());
        ASSERT_TRUE(why.empty() || GetParam().server != "pyftpdlib") << why;
        if (!why.empty()) GTEST_SKIP() << why;
        port_ = server_.port;
        if (GetParam().proxy) {
            why = proxy_.start(server_.port, dir_->path());
            if (!why.empty()) GTEST_SKIP() << "ftp-proxy: " << why;
            port_ = proxy_.port();
        }
    }
    // A site for the server (through the proxy when the way says so) whose
    // password is typed and checked against its verifier.
    std::string site(const std::string& typed_right) const {
        std::map<std::string, std::string> c = {{core::key::ftp_username, server_.user},
                                                {core::key::ftp_password, plat::password_verifier(typed_right)}};
        if (GetParam().proxy) {
            // The proxy's magic login names the server, with its port, after the at sign.
            c[core::key::ftp_host] = "127.0.0.1:" + std::to_string(server_.port);
            c[core::key::ftp_proxy_use] = "1";
            c[core::key::ftp_proxy_host] = "127.0.0.1";
            c[core::key::ftp_proxy_port] = std::to_string(proxy_.port());
        } else {
            c[core::key::ftp_port] = std::to_string(server_.port);
        }
        return site_chains("S", site_config(c));
    }

    std::unique_ptr<TempDir> dir_;
    std::string root_;
    AnyServer server_;
    FtpProxy proxy_;
    std::uint16_t port_ = 0;
};

TEST_P(Servers, ConnectLogsInOrderThenCommandsReachTheServerAndDisconnectEndsIt) {
    start_sites(site(server_.password), "S");
    DialogScript script;
    script.then(type(server_.password));
    std::size_t from = log_box_lines().size();
    command(core::cmd_connect);
    auto steps = lines_at({log_line(LogLevel::info)}, from);
    ASSERT_GE(steps.size(), 4u) << ::testing::PrintToString(log_box_lines());
    EXPECT_EQ(steps[0], log_line(LogLevel::info, "Establishing connection with remote server"));
    EXPECT_EQ(steps[1],
              log_line(LogLevel::info, "127.0.0.1: connection established (port=") + std::to_string(port_) + ")");
    EXPECT_EQ(steps[2], log_line(LogLevel::info, "Logging in"));
    EXPECT_EQ(steps[3], log_line(LogLevel::info, "S: connected and logged-in"))
        << ::testing::PrintToString(log_box_lines());
    EXPECT_FALSE(flagged("connect"));
    auto s = current();
    ASSERT_TRUE(s);
    EXPECT_TRUE(s->logged());
    EXPECT_EQ(log_text().find(server_.password), std::string::npos);

    // One command at a time, each back once its answer came.
    std::string local = own("up.txt");
    ftp_test::write_file(local, ftp_test::pattern(70000));
    ftp_test::AnyServer::own(GetParam().server, root_);
    s->make_remotedir("/d");
    s->upload_file(local, "/d/up.txt");
    EXPECT_EQ(ftp_test::read_file(root_ + "/d/up.txt"), ftp_test::pattern(70000));
    s->rename_remotefile("/d/up.txt", "/d/moved.txt");
    s->download_file(own("down.txt"), "/d/moved.txt");
    EXPECT_EQ(ftp_test::read_file(own("down.txt")), ftp_test::pattern(70000));
    EXPECT_EQ(count(log_line(LogLevel::sending, "Sending ") + local), 1);
    EXPECT_EQ(count(log_line(LogLevel::receiving, "Receiving /d/moved.txt")), 1);
    // A listing into a "_temp" removed meanwhile makes it again, owner-only.
    fs::remove_all(core::temp_folder());
    ASSERT_TRUE(s->list_folder("/d", transfer::listing_file_default()));
    EXPECT_EQ(static_cast<int>(fs::status(core::temp_folder()).permissions() & fs::perms::all), 0700);
    EXPECT_NE(ftp_test::read_file(transfer::listing_file_default()).find("moved.txt"), std::string::npos);
    // A refusal is one line that gives its code once, after the server's words.
    from = log_box_lines().size();
    s->delete_remotefile("/missing");
    EXPECT_FALSE(s->waiting());
    s->download_file(own("gone.txt"), "/missing");
    auto errors = lines_at({log_line(LogLevel::error)}, from);
    ASSERT_EQ(errors.size(), 2u) << ::testing::PrintToString(log_box_lines());
    const std::string tails[] = {" (code=550) - deleting /missing", " (code=550) - receiving /missing into "};
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(errors[i].rfind(log_line(LogLevel::error, "Error: "), 0), 0u) << errors[i];
        EXPECT_NE(errors[i].find(tails[i]), std::string::npos) << errors[i];
        EXPECT_EQ(errors[i].find("550"), errors[i].rfind("550")) << errors[i];
        EXPECT_EQ(errors[i].find_first_of("\r\n"), std::string::npos) << errors[i];
    }

    // The view flags: sent lines hidden, replies shown; the keep-alive hidden.
    ASSERT_TRUE(core::cfgi_replace("_view_", "commands", 0));
    ASSERT_TRUE(core::cfgi_replace("_view_", "noop", 0));
    from = log_box_lines().size();
    s->send_noop();
    EXPECT_EQ(count_prefix(log_line(LogLevel::sent), from) + count_prefix(log_line(LogLevel::received), from), 0);
    s->delete_remotefile("/d/moved.txt");
    EXPECT_EQ(count_prefix(log_line(LogLevel::sent), from), 0);
    EXPECT_GE(count_prefix(log_line(LogLevel::received), from), 1);
    EXPECT_FALSE(fs::exists(root_ + "/d/moved.txt"));
    ASSERT_TRUE(core::cfgi_replace("_view_", "responses", 0));
    from = log_box_lines().size();
    s->remove_remotedir("/d");
    EXPECT_EQ(count_prefix(log_line(LogLevel::sent), from) + count_prefix(log_line(LogLevel::received), from), 0);
    EXPECT_FALSE(fs::exists(root_ + "/d"));

    command(core::cmd_disconnect);
    EXPECT_TRUE(core::global_facts().ftp_session.empty());
    EXPECT_EQ(count(log_line(LogLevel::info, "Closing FTP layer")), 1);
    EXPECT_TRUE(s->closed());
    from = log_box_lines().size();
    s->upload_file(local, "/again.txt");  // closed: nothing logged, nothing sent, no wait
    EXPECT_EQ(log_box_lines().size(), from);
    EXPECT_FALSE(fs::exists(root_ + "/again.txt"));
}

TEST_P(Servers, ARefusedLoginSaysIncorrectPasswordAndLeavesNoSessionOrFlag) {
    // The typed password passes the site's own check; the server refuses it.
    start_sites(site("not the password"), "S");
    DialogScript script;
    script.then(type("not the password"));
    command(core::cmd_connect);
    EXPECT_EQ(count(log_line(LogLevel::error, "Can't login: incorrect password")), 1);
    EXPECT_EQ(count(log_line(LogLevel::info, "Logging in")), 1);
    EXPECT_FALSE(flagged("connect"));
    EXPECT_TRUE(core::global_facts().ftp_session.empty());
    EXPECT_TRUE(core::global_facts().ftp_session_confused);
    EXPECT_EQ(log_text().find("not the password"), std::string::npos);
}

TEST_P(Servers, CloseDuringALargeUploadReturnsTheCall) {
    start_sites(site(server_.password), "S");
    DialogScript script;
    script.then(type(server_.password));
    command(core::cmd_connect);
    auto s = current();
    ASSERT_TRUE(s);
    std::string local = own("big.bin");
    ftp_test::write_file(local, std::string(32 << 20, 'x'));
    bool closed = false;
    Driver d([&] {
        if (!closed && s->waiting()) {
            closed = true;
            transfer::close_connection(s.get());
        }
    });
    s->upload_file(local, "/big.bin");
    EXPECT_TRUE(closed);
    EXPECT_FALSE(s->waiting());
    EXPECT_EQ(count(log_line(LogLevel::info, "Closing FTP layer")), 1);
}

// Every server, straight and through the proxy.
std::vector<Way> all_ways() {
    std::vector<Way> out;
    for (bool proxy : {false, true})
        for (const char* server : ftp_test::all_servers) out.push_back(Way{server, proxy});
    return out;
}

INSTANTIATE_TEST_SUITE_P(Ways, Servers, ::testing::ValuesIn(all_ways()), [](const auto& info) {
    return ftp_test::test_name(info.param.server) + (info.param.proxy ? "_proxy" : "");
});

TEST_F(SessionTest, RetriesAgainstAClosedPortThenTheLastTryAndOneClose) {
    ftp_test::ClosedPort closed;
    ASSERT_NE(closed.port(), 0);
    std::uint16_t port = closed.port();
    start_sites(
        site_chains("S", site_config({{core::key::ftp_port, std::to_string(port)}, {core::key::ftp_retries, "2"}})),
        "S");
    DialogScript script;
    script.then(type(""));
    std::size_t from = log_box_lines().size();
    command(core::cmd_connect);
    // Each attempt's line says where it went and why it failed.
    const std::string error = log_line(LogLevel::error,
                                       "Error: Not able to connect to a target server (fd_connect error) (code=10061)"
                                       " - connecting to 127.0.0.1 port ") +
                              std::to_string(port) + ": Connection refused";
    EXPECT_EQ(lines_at({log_line(LogLevel::retry), log_line(LogLevel::error)}, from),
              (std::vector<std::string>{error, log_line(LogLevel::retry, "Retrying (2)"), error,
                                        log_line(LogLevel::retry, "Retrying (1)"), error,
                                        log_line(LogLevel::retry, "Last try out")}));
    EXPECT_EQ(count(log_line(LogLevel::info, "Closing FTP layer")), 1);
    EXPECT_EQ(count(log_line(LogLevel::info, "Logging in")), 0);
    EXPECT_FALSE(flagged("connect"));
    EXPECT_TRUE(core::global_facts().ftp_session.empty());
}

// A scripted server that takes the login and then plays `after`, and the
// site S connected to it through the main window's Connect.
class Scripted : public SessionTest {
protected:
    transfer::SessionPtr connect_then(std::vector<std::string> after) {
        std::vector<std::string> script = {"send 220 hello\\r\\n", "recv", "send 331 password\\r\\n", "recv",
                                           "send 230 in\\r\\n"};
        script.insert(script.end(), after.begin(), after.end());
        dir_ = std::make_unique<TempDir>("session");
        if (!server_.start(script, dir_->path())) return nullptr;
        start_sites(site_chains("S", site_config({{core::key::ftp_port, std::to_string(server_.port())}})), "S");
        DialogScript typed;
        typed.then(type(""));
        command(core::cmd_connect);
        return current();
    }

    std::unique_ptr<TempDir> dir_;
    ftp_test::FakeServer server_;
};

TEST_F(Scripted, DisconnectFromInsideAWaitingCommandEndsItAndFreesNothingInUse) {
    // The server never answers the command after the login.
    ASSERT_TRUE(connect_then({"recv", "hold"}));
    transfer::FtpSession* raw = core::global_facts().ftp_session.first()->session;
    bool pressed = false;
    std::size_t noop_from = 0;
    Driver d([&] {
        if (!pressed && transfer::session_owner(raw) && transfer::session_owner(raw)->waiting()) {
            pressed = true;
            // The keep-alive finds the command waiting and sends nothing.
            noop_from = log_box_lines().size();
            transfer::session_owner(raw)->send_noop();
            EXPECT_EQ(count_prefix(log_line(LogLevel::sent, "NOOP"), noop_from), 0);
            command(core::cmd_disconnect);
        }
    });
    std::weak_ptr<transfer::FtpSession> seen;
    {
        // The caller's share, as a run holds it; the Disconnect drops the program's.
        transfer::SessionPtr s = transfer::session_owner(raw);
        seen = s;
        s->delete_remotefile("/never-answered");
        EXPECT_TRUE(pressed);
        EXPECT_TRUE(s->closed());
        EXPECT_FALSE(transfer::session_owner(raw));
        s->delete_remotefile("/after");  // returns at once
    }
    EXPECT_TRUE(seen.expired());
    EXPECT_TRUE(core::global_facts().ftp_session.empty());
    EXPECT_EQ(count(log_line(LogLevel::info, "S: disconnected")), 1);
}

TEST_F(SessionTest, StopWhileTheServerHasNotGreetedEndsTheConnectAndItsSession) {
    TempDir dir("session");
    ftp_test::FakeServer server;
    ASSERT_TRUE(server.start({"hold"}, dir.path()));
    start_sites(site_chains("S", site_config({{core::key::ftp_port, std::to_string(server.port())}})), "S");
    DialogScript script;
    script.then(type(""));
    bool pressed = false;
    Driver d([&] {
        if (!pressed && flagged("connect")) {
            pressed = true;
            command(core::cmd_stop);
        }
    });
    transfer::FtpSession* s = nullptr;
    std::string site;
    EXPECT_FALSE(transfer::ftp_session_get(s, site));
    EXPECT_TRUE(pressed);
    EXPECT_EQ(count(log_line(LogLevel::info, "Canceled by user")), 1);
    EXPECT_EQ(count(log_line(LogLevel::info, "Logging in")), 0);
    EXPECT_FALSE(flagged("connect"));
    EXPECT_TRUE(core::global_facts().ftp_session.empty());
    EXPECT_TRUE(core::global_facts().ftp_session_confused);
}

// A record written before the program knew of most keys: only what a
// connect cannot do without. It connects; the rest take a new site's values.
TEST_F(SessionTest, ARecordWithoutItsNewerKeysConnectsWithANewSitesValues) {
    TempDir dir("session");
    ftp_test::Pyftpd server;
    ASSERT_TRUE(server.start(dir.path()));
    auto text = [](const char* key, const std::string& value) {
        return "cfg(" + quoted(key) + "," + quoted(value) + ")\n";
    };
    const std::string record = text(core::key::ftp_host, "127.0.0.1") +
                               text(core::key::ftp_port, std::to_string(server.port())) +
                               text(core::key::ftp_username, "user") +
                               text(core::key::ftp_password, plat::password_verifier("secret")) +
                               "cfgi(" + quoted(core::key::ftp_password_remember) + ",0)\n" +
                               text(core::key::ftp_remotedir, "/");
    start_sites(site_chains("S", record), "S");
    DialogScript script;
    script.then(type("secret"));
    command(core::cmd_connect);
    ASSERT_TRUE(current()) << ::testing::PrintToString(log_box_lines());
    EXPECT_TRUE(current()->logged());
    EXPECT_EQ(count("08Logging in"), 1);
    command(core::cmd_disconnect);
}

TEST_F(Scripted, RefusalsAreLoggedWithTheirCodeButStrayCompletionsAreNot) {
    auto s = connect_then({"recv", "send 226 odd\\r\\n", "recv", "send 550 no such file\\r\\n", "hold"});
    ASSERT_TRUE(s);
    std::size_t from = log_box_lines().size();
    s->make_remotedir("/x");
    EXPECT_FALSE(s->waiting());
    EXPECT_EQ(count_prefix(log_line(LogLevel::error), from), 0);
    s->delete_remotefile("/y");
    auto errors = lines_at({log_line(LogLevel::error)}, from);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], log_line(LogLevel::error, "Error: no such file (code=550) - deleting /y"));
    EXPECT_TRUE(core::global_facts().ftp_session.first());
}

// A command sleeps until its answer comes, however late: it wakes for the
// answer, not in slices of its own. Besides, the message layer's second
// tick may come, and a log line's paint held for a moment.
TEST_F(Scripted, ALateAnswerWakesTheWaitingCommandOnce) {
    auto s = connect_then({"recv", "sleep 0.3", "send 250 deleted\\r\\n", "hold"});
    ASSERT_TRUE(s);
    plat::process_pending();  // what the login left to paint goes out
    const long before = plat::loop_wait_sleeps();
    s->delete_remotefile("/y");
    EXPECT_TRUE(s->last_ok());
    EXPECT_LE(plat::loop_wait_sleeps() - before, 3);
}

TEST_F(Scripted, AServerThatClosesEndsTheSessionAndLaterCommandsReturnAtOnce) {
    auto s = connect_then({"recv", "send 421 bye\\r\\n", "close"});
    ASSERT_TRUE(s);
    s->make_remotedir("/x");
    EXPECT_EQ(count(log_line(LogLevel::error, "Socked closed")), 1);
    EXPECT_TRUE(core::global_facts().ftp_session.empty());
    s->make_remotedir("/y");  // nothing can answer any more: no wait
    EXPECT_FALSE(s->waiting());
}

}  // namespace
}  // namespace session_test
