// Getting the current site's session: the password question, the confused
// mark that keeps one command from asking or connecting twice, the
// settings that refuse a connect, dial-up with the fake, and the path helpers.
#include "core/keys.h"
#include "platform/dialup.h"
#include "tests/support/ftp_servers.h"
#include "tests/support/session_fixture.h"

namespace session_test {
namespace {

using testing_support::DialogScript;
using testing_support::press;
using testing_support::site_chains;

// Throws away the session and site it receives, so a test using it judges the attempt by the
// returned flag and by what is left in the global facts, the log and the message boxes.
bool get() {
    transfer::FtpSession* s = nullptr;
    std::string site;
    return transfer::ftp_session_get(s, site);
}

TEST_F(SessionTest, CancelOrAWrongPasswordLeavesTheSessionConfusedWithoutASecondQuestion) {
    struct Case {
        std::string name;
        DialogScript::Step answer;
        bool wrong_box;
    };
    // The stored verifier is for "right", so "guess" must fail the check. Only that row expects an
    // error box; a cancel ends quietly.
    std::vector<Case> cases = {{"cancel", press(2), false}, {"wrong", type("guess"), true}};
    start_sites(site_chains("S", site_config({{core::key::ftp_password, plat::password_verifier("right")},
                                              {core::key::ftp_port, std::to_string(ftp_test::free_port())}})),
                "S");
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The mark outlives a failed attempt. Left set by the first case, it would make the second
        // case's first get() give up without asking, and the script's answer would go unused.
        core::global_facts().ftp_session_confused = false;
        boxes_.clear();
        DialogScript script;
        script.then(c.answer);
        EXPECT_FALSE(get());
        EXPECT_FALSE(get());  // no second question: the dialog script would fail
        EXPECT_EQ(script.seen.size(), 1u);
        EXPECT_TRUE(core::global_facts().ftp_session_confused);
        EXPECT_TRUE(core::global_facts().ftp_session.empty());
        EXPECT_EQ(count("08Establishing connection with remote server"), 0);
        ASSERT_EQ(boxes_.size(), c.wrong_box ? 1u : 0u);
        if (c.wrong_box) {
            EXPECT_EQ(boxes_[0].text, "Wrong password");
            EXPECT_EQ(boxes_[0].title, "Error");
        }
    }
    // A rejected password must not be repeated in the log either.
    EXPECT_EQ(log_text().find("guess"), std::string::npos);
}

TEST_F(SessionTest, SettingsThatCannotBeUsedRefuseTheConnectBeforeAnythingIsMade) {
    struct Case {
        std::string key, value;
        bool connects;
    };
    // With no server on this port even an accepted setting ends in a failed connect, so get() is
    // false in every row and only the log tells a refusal from a real try.
    std::uint16_t closed = ftp_test::free_port();
    // A trailing space after the port is tolerated, while 65536 is one past the largest 16-bit
    // port. FTP ends a command at a line break, so a host, user name or folder holding one could
    // not be sent as a single argument; a tab is refused as well.
    std::vector<Case> cases = {
        {core::key::ftp_port, std::to_string(closed) + " ", true},
        {core::key::ftp_port, "2x1", false},
        {core::key::ftp_port, "0", false},
        {core::key::ftp_port, "65536", false},
        {core::key::ftp_host, "127.0.0.1\r\nX", false},
        {core::key::ftp_username, "a\nb", false},
        {core::key::ftp_remotedir, "/a\tb", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key + "=" + c.value);
        // The row's own key replaces the default, so in the host, user and folder rows the port
        // stays valid and the refusal can only come from the value under test.
        std::map<std::string, std::string> over = {{core::key::ftp_port, std::to_string(closed)}};
        over[c.key] = c.value;
        start_sites(site_chains("S", site_config(over)), "S");
        DialogScript script;
        script.then(type(""));
        EXPECT_FALSE(get());
        EXPECT_TRUE(core::global_facts().ftp_session_confused);
        EXPECT_EQ(count("08Establishing connection with remote server"), c.connects ? 1 : 0);
        EXPECT_EQ(count("01Last try out"), c.connects ? 1 : 0);
        // The first row logs a connect and the later ones expect a count of 0, so every row has to
        // begin with a fresh log and a cleared mark.
        close();
        core::globals_reset();
    }
}

TEST_F(SessionTest, AnOpenSessionIsGivenWhateverSiteIsSelectedAndNoSiteMeansNoSession) {
    start_sites(site_chains("A", site_config({})) + site_chains("B", site_config({})), "");
    EXPECT_FALSE(get());
    EXPECT_TRUE(core::global_facts().ftp_session_confused);
    // The failed attempt without a site set the mark, which has to go before the next request can
    // be judged on the open session alone.
    core::global_facts().ftp_session_confused = false;
    testing_support::FakeEngine stand_in;  // a session recorded as the engine records one
    stand_in.connect("A");
    // The selection moves after the connect to A, yet the answer must still name A and return the
    // same session pointer: an open session wins over the list.
    plat::list_select(core::global_facts().site_list, 1);
    transfer::FtpSession* s = nullptr;
    std::string site;
    EXPECT_TRUE(transfer::ftp_session_get(s, site));
    EXPECT_EQ(site, "A");
    EXPECT_EQ(s, stand_in.session());
    core::global_facts().ftp_session.clear();
}

// Fires the dial-up delay's timer as soon as it runs; on the delay numbered
// stop_at presses Stop instead.
class Dialup : public SessionTest {
protected:
    void SetUp() override {
        SessionTest::SetUp();
        plat::dialup_set_fake(&fake_);
    }
    // The platform was given the address of a member, so the fake is taken back before the fixture
    // object goes.
    void TearDown() override {
        plat::dialup_set_fake(nullptr);
        SessionTest::TearDown();
    }
    // Delays are numbered from 1, so the default 0 matches none and all of them are run out at
    // once. A waiting window counts as a new delay only when it differs from the last one handled,
    // since the callback can see the same window repeatedly.
    void drive(int stop_at = 0) {
        driver_ = std::make_unique<Driver>([this, stop_at] {
            auto w = transfer::dialup_waiting();
            if (!w || w->window == last_) return;
            // Noted before the command or timer is sent, so a nested run of this callback would
            // not act on the same window twice.
            last_ = w->window;
            ++delays_;
            if (delays_ == stop_at) command(core::cmd_stop);
            else plat::send(w->window, plat::Event::timer(w->timer));
        });
    }
    std::string dialup_site(const std::string& attempts) {
        return site_chains("S", site_config({{core::key::connection_dialup, "1"},
                                             {core::key::connection_account, "isp"},
                                             {core::key::connection_attempts, attempts},
                                             {core::key::connection_delay, "600"},
                                             {core::key::ftp_port, std::to_string(ftp_test::free_port())}}));
    }
    // Takes the 01 and 08 lines from the given position and keeps those about dialling. The
    // fragment "ial-up" matches both "Dial-up" and "dial-up".
    std::vector<std::string> dial_lines(std::size_t from) const {
        std::vector<std::string> out;
        for (const auto& l : lines_at({"01", "08"}, from))
            if (l.find("ial-up") != std::string::npos || l.find("Waiting") != std::string::npos ||
                l.find("Retrying") != std::string::npos || l.find("Last try") != std::string::npos ||
                l.find("Canceled") != std::string::npos)
                out.push_back(l);
        return out;
    }

    plat::DialupFake fake_;
    std::unique_ptr<Driver> driver_;
    plat::Win last_ = plat::no_win;
    int delays_ = 0;
};

// Two attempts mean two retries after the first dial: three dials in all, with the countdown going
// 2, 1, "Last try out". Even the last failure is followed by its delay, hence three delays too.
TEST_F(Dialup, EveryFailedDialIsFollowedByADelayThenARetryUntilTheLastTry) {
    fake_.exit_status = 1;
    start_sites(dialup_site("2"), "S");
    drive();
    DialogScript script;
    script.then(type(""));
    std::size_t from = log_box_lines().size();
    EXPECT_FALSE(get());
    EXPECT_EQ(dial_lines(from),
              (std::vector<std::string>{"08Establishing dial-up connection", "08Waiting 600 seconds", "01Retrying (2)",
                                        "08Establishing dial-up connection", "08Waiting 600 seconds", "01Retrying (1)",
                                        "08Establishing dial-up connection", "08Waiting 600 seconds",
                                        "01Last try out"}));
    EXPECT_EQ(fake_.commands.size(), 3u);
    EXPECT_EQ(fake_.commands[0], (std::vector<std::string>{"pon", "isp"}));
    EXPECT_EQ(delays_, 3);
    EXPECT_FALSE(flagged("dialup"));
    EXPECT_EQ(count("08Establishing connection with remote server"), 0);
}

// The first delay runs out and leads to "Retrying (5)" and a second dial. Stop then comes in the
// second delay, so "Retrying (4)" is never logged and the count of dials stays at two.
TEST_F(Dialup, StopDuringTheSecondDelayEndsTheDialUpAtOnce) {
    fake_.exit_status = 1;
    start_sites(dialup_site("5"), "S");
    drive(2);
    DialogScript script;
    script.then(type(""));
    std::size_t from = log_box_lines().size();
    EXPECT_FALSE(get());
    auto lines = dial_lines(from);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "08Canceled by user");
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "01Retrying (5)"), 1);
    EXPECT_EQ(count_prefix("01Retrying (4)", from) + count_prefix("01Last try out", from), 0);
    EXPECT_EQ(fake_.commands.size(), 2u);
    EXPECT_FALSE(flagged("dialup"));
    EXPECT_TRUE(core::global_facts().ftp_session.empty());

    // A stale stop mark does not end the next dial-up at its first delay.
    core::global_facts().ftp_session_confused = false;
    // This run goes to its end: five attempts give one dial and five retries, which is the six
    // commands expected below.
    delays_ = 0;
    drive();
    fake_.commands.clear();
    script.then(type(""));
    EXPECT_FALSE(get());
    EXPECT_EQ(fake_.commands.size(), 6u);
}

// A machine already connected counts as success without running a command. Successful dials are
// remembered in order, and each hang-up takes the oldest one left.
TEST_F(Dialup, AMachineOnLineDialsNothingAndHangUpsGoOldestFirst) {
    start_sites(site_chains("S", site_config({})), "S");
    fake_.connected = true;
    auto on_line = std::make_shared<transfer::FtpSession>();
    EXPECT_TRUE(on_line->dial_up(1, "isp", 3, 1));
    EXPECT_TRUE(fake_.commands.empty());
    EXPECT_TRUE(on_line->dial_up(0, "isp", 3, 1));

    fake_.connected = false;
    auto s = std::make_shared<transfer::FtpSession>();
    EXPECT_TRUE(s->dial_up(1, "first", 3, 1));
    EXPECT_TRUE(s->dial_up(1, "second", 3, 1));
    EXPECT_EQ(count("08Dial-up connection with first established"), 1);
    fake_.commands.clear();
    // A first argument of 0 succeeds but runs nothing and forgets nothing: the next two calls
    // still find both connections, and the third fails because none is left.
    EXPECT_TRUE(transfer::dialup_hangup(0));
    EXPECT_TRUE(fake_.commands.empty());
    EXPECT_TRUE(transfer::dialup_hangup(1));
    EXPECT_TRUE(transfer::dialup_hangup(1));
    EXPECT_FALSE(transfer::dialup_hangup(1));
    EXPECT_EQ(fake_.commands, (std::vector<std::vector<std::string>>{{"poff", "first"}, {"poff", "second"}}));
    EXPECT_EQ(count("08Hanging up..."), 2);
    EXPECT_FALSE(flagged("dialup"));
}

TEST(PathHelpers, SplitAtSlashesOnlyWithoutEmptyNames) {
    using V = std::vector<std::string>;
    struct Case {
        std::string path;
        V names;
    };
    // Empty pieces vanish, so "a//b/" gives a and b, and "//" gives nothing. A backslash is an
    // ordinary character of a name and does not split it.
    std::vector<Case> cases = {{"", {}},           {"//", {}},              {"/x/y", {"x", "y"}},
                               {"a//b/", {"a", "b"}}, {"a/b\\c", {"a", "b\\c"}}, {"a\\b.htm", {"a\\b.htm"}},
                               {"\\", {"\\"}},        {"name", {"name"}}};
    for (const auto& c : cases) EXPECT_EQ(transfer::path_split(c.path), c.names) << c.path;
    // An empty list has no last name and gives no result, so the result must be tested before use;
    // a single name gives an empty front part.
    EXPECT_FALSE(transfer::list_split_last({}));
    auto one = transfer::list_split_last({"a"});
    ASSERT_TRUE(one);
    EXPECT_TRUE(one->first.empty());
    EXPECT_EQ(one->second, "a");
    auto more = transfer::list_split_last({"a", "b", "c"});
    ASSERT_TRUE(more);
    EXPECT_EQ(more->first, (V{"a", "b"}));
    EXPECT_EQ(more->second, "c");
}

}  // namespace
}  // namespace session_test
