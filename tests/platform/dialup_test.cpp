// The dial-up stand-in: accounts from a peers folder, the connected state
// from a routing table, and pon and poff started with argument lists.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/dialup.h"
#include "settings/records.h"
#include "tests/support/fixture.h"

namespace {

namespace fs = std::filesystem;
using Argv = std::vector<std::string>;

// Each test puts either a fake or a set of sources behind the dial-up calls: a folder of accounts,
// a route table file, or a function that starts programs. These settings are made through free
// functions and outlive the test object, so they are reset after each test.
class Dialup : public ::testing::Test {
protected:
    void SetUp() override { dir_ = make_program_folder(); }
    void TearDown() override {
        // The fake and whatever a run function captured are locals of the test body and are gone
        // by now. Left in place, they would dangle into the next test.
        plat::dialup_set_fake(nullptr);
        plat::dialup_set_sources({});
    }
    // The stream is a temporary that closes at the end of its statement, so the text is on disk
    // before the path is returned. A second write to the same name replaces the first.
    std::string write(const std::string& name, const std::string& text) {
        std::string path = dir_ + "/" + name;
        std::ofstream(path) << text;
        return path;
    }
    std::string dir_;
};

TEST_F(Dialup, TheFakeAnswersAndRecordsEveryCommand) {
    plat::DialupFake fake;
    fake.connected = true;
    fake.accounts = {"work", "home"};
    plat::dialup_set_fake(&fake);
    EXPECT_TRUE(plat::internet_connected());
    // The settings code gets its accounts by way of the same fake, in the order given here and not
    // sorted.
    EXPECT_EQ(settings::dialup_accounts(), (Argv{"work", "home"}));
    EXPECT_TRUE(plat::dialup_dial("work"));
    EXPECT_TRUE(plat::dialup_hangup("work"));
    // A non-zero exit status turns the answer to false, but the command is still recorded.
    fake.exit_status = 1;
    EXPECT_FALSE(plat::dialup_dial("home"));
    EXPECT_EQ(fake.commands, (std::vector<Argv>{{"pon", "work"}, {"poff", "work"}, {"pon", "home"}}));
}

TEST_F(Dialup, AccountsAreThePlainFileNamesOfThePeersFolder) {
    plat::DialupSources s;
    s.peers_folder = dir_ + "/peers";
    plat::dialup_set_sources(s);
    EXPECT_TRUE(plat::dialup_accounts().empty());  // no folder: the normal case
    fs::create_directories(s.peers_folder + "/sub");
    // Of these names the hidden one and the one with a leading dash are left out, as is the folder
    // sub. The rest come back sorted, not in the order of their making.
    for (const char* name : {"provider", "my dsl", ".hidden", "-opt", "a;b"})
        std::ofstream(s.peers_folder + "/" + name) << "noauth\n";
    EXPECT_EQ(plat::dialup_accounts(), (Argv{"a;b", "my dsl", "provider"}));
}

// On line by modem: a ppp link is up. A network card's default route is not
// a modem's, so a site that dials still dials.
TEST_F(Dialup, ConnectedByModemMeansAPppLinkIsUp) {
    const std::string head = "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n";
    const std::string net = "eth0\t0000A8C0\t00000000\t0001\t0\t0\t0\t00FFFFFF\t0\t0\t0\n";
    struct Case {
        const char* name;
        std::string table;
        bool connected;
    } cases[] = {
        {"default route on eth0", head + net + "eth0\t00000000\t0100A8C0\t0003\t0\t0\t100\t00000000\t0\t0\t0\n", false},
        {"default route on ppp0", head + net + "ppp0\t00000000\t00000000\t0001\t0\t0\t0\t00000000\t0\t0\t0\n", true},
        {"only the peer's route on ppp1", head + "ppp1\t0100000A\t00000000\t0005\t0\t0\t0\tFFFFFFFF\t0\t0\t0\n", true},
        {"only a local network", head + net, false},
        {"default route on the loopback", head + "lo\t00000000\t00000000\t0001\t0\t0\t0\t00000000\t0\t0\t0\n", false},
        {"a ppp route that is down", head + "ppp0\t00000000\t00000000\t0000\t0\t0\t0\t00000000\t0\t0\t0\n", false},
        {"an interface named like one", head + "pppoe-x\t00000000\t00000000\t0001\t0\t0\t0\t00000000\t0\t0\t0\n", false},
        {"no table", "", false},
    };
    // The interface name and the Flags column decide. The down case has 0000 in Flags, and pppoe-x
    // shows that beginning with ppp is not enough.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        plat::DialupSources s;
        // An empty table stands for a file that does not exist. The other cases rewrite the same
        // route file.
        s.route_table = c.table.empty() ? dir_ + "/missing" : write("route", c.table);
        plat::dialup_set_sources(s);
        EXPECT_EQ(plat::internet_connected(), c.connected);
    }
}

TEST_F(Dialup, DialAndHangUpPassTheNameAsOneArgumentAndRefuseOthers) {
    std::vector<Argv> seen;
    plat::DialupSources s;
    // Records the argument list in place of starting a program, and reports success with 0.
    s.run = [&](const Argv& argv) {
        seen.push_back(argv);
        return 0;
    };
    plat::dialup_set_sources(s);
    EXPECT_TRUE(plat::dialup_dial("my dsl"));
    EXPECT_TRUE(plat::dialup_hangup("x; rm -rf ~"));
    // Refused are an empty name, a leading dash or dot, a slash and a line break. They are refused
    // before run is called, since seen ends up with the two good calls alone.
    for (const char* bad : {"", "-d", "../etc/passwd", "a/b", ".x", "a\nb"}) {
        EXPECT_FALSE(plat::dialup_dial(bad)) << bad;
        EXPECT_FALSE(plat::dialup_hangup(bad)) << bad;
    }
    EXPECT_EQ(seen, (std::vector<Argv>{{"pon", "my dsl"}, {"poff", "x; rm -rf ~"}}));
}

// The real starter, with pon and poff of our own first on PATH.
TEST_F(Dialup, TheRealStarterRunsTheProgramWithoutAShell) {
    fs::create_directories(dir_ + "/bin");
    const std::string out = dir_ + "/args";
    for (const char* program : {"pon", "poff"}) {
        std::string path = dir_ + "/bin/" + program;
        // The script appends its own path and each argument, every one ended by a bar, so a name
        // split at its space would show as two. It exits with FAIL if that is set, else with 0.
        std::ofstream(path) << "#!/bin/sh\nprintf '%s|' \"$0\" \"$@\" >> '" << out << "'\nexit ${FAIL:-0}\n";
        fs::permissions(path, fs::perms::owner_all);
    }
    // PATH belongs to the whole process, so the old value is kept and put back. The checks in
    // between are EXPECT, not ASSERT, so that a failure does not skip the restoring.
    std::string old_path = std::getenv("PATH") ? std::getenv("PATH") : "";
    setenv("PATH", (dir_ + "/bin:" + old_path).c_str(), 1);
    EXPECT_TRUE(plat::dialup_dial("a b;c"));
    EXPECT_TRUE(plat::dialup_hangup("$(id)"));
    // The started script inherits this variable and exits with 3, which must make the dial fail.
    setenv("FAIL", "3", 1);
    EXPECT_FALSE(plat::dialup_dial("x"));
    unsetenv("FAIL");
    setenv("PATH", old_path.c_str(), 1);
    std::string args = testing_support::read_file(out);
    // A shell would have expanded $(id) and cut the first name at its semicolon; here both arrive
    // as typed. The failed call to pon is logged too, as the script writes before it exits.
    EXPECT_EQ(args, dir_ + "/bin/pon|a b;c|" + dir_ + "/bin/poff|$(id)|" + dir_ + "/bin/pon|x|");
}

}  // namespace
