// The panes' Download while the server holds its 150 and a link to a folder
// outside takes the place of the target folder, or of the site's own folder:
// nothing is written outside, and the refusal is logged.
#include <filesystem>

#include "tests/support/remote_pane_fixture.h"

namespace {

namespace fs = std::filesystem;

// Checks that a pane download refuses to write when a folder on its path is swapped for a link
// after the transfer was asked for. A scripted server swaps either the site's folder or its sub
// folder while the client waits for the reply, then sends the file. The test looks for files both
// behind the link and in the folder moved aside, and for the logged reason, which differs between
// the two cases.
class PaneDownloadLink : public testing_support::RemotePaneBase, public ::testing::WithParamInterface<bool> {
protected:
    void TearDown() override {
        RemotePaneBase::TearDown();
        std::error_code ec;
        fs::remove_all(dir_ + ".was", ec);
    }
};

TEST_P(PaneDownloadLink, WritesNothingOutside) {
    const bool site_folder = GetParam();
    const std::string outside = *server_dir_ / "outside";
    fs::create_directories(outside);
    fs::create_directories(path("sub"));
    const std::string swapped = site_folder ? dir_ : path("sub");
    ftp_test::FakeServer fake;
    // The first passive exchange serves the listing, the second the file. The swap comes after the
    // data connection is accepted and before the 150, so a folder check made only when the command
    // began would miss it.
    ASSERT_TRUE(fake.start({"folders /", "send 220 hi\\r\\n", "recv", "send 331 pw\\r\\n", "recv", "send 230 in\\r\\n", "recv",
                            "pasv 127.0.0.1", "recv", "send 200 type\\r\\n", "recv", "accept", "send 150 here\\r\\n",
                            "data -rw-r--r-- 1 u g 5 Jan 01 2020 f.htm\\r\\n", "dataclose", "send 226 done\\r\\n",
                            "recv", "pasv 127.0.0.1", "recv", "accept", "swaplink " + swapped + " " + outside,
                            "send 150 here\\r\\n", "data hello", "dataclose", "send 226 done\\r\\n", "hold"},
                           server_dir_->path()));
    server_.port = fake.port();
    server_.user = "u";
    server_.password = "pw";
    start_remote();
    connected();
    open(top());
    click(at({"sub"}));
    rclick(rat({"f.htm"}));
    command(core::cmd_download);
    const auto got = fake.log();
    // Without this the empty folders below would prove nothing, since a download that stopped
    // earlier also leaves them empty.
    ASSERT_NE(std::find(got.begin(), got.end(), "swapped " + swapped), got.end()) << ::testing::PrintToString(got);
    EXPECT_TRUE(fs::is_empty(outside));
    EXPECT_TRUE(fs::is_empty(site_folder ? dir_ + ".was/sub" : path("sub.was")));
    const std::string why = site_folder ? "its folder was moved or replaced" : "a link or no folder on its way";
    EXPECT_NE(log_text().find("Local path refused, " + why + ": " + path("sub/f.htm")), std::string::npos)
        << log_text();
}

INSTANTIATE_TEST_SUITE_P(InPlaceOf, PaneDownloadLink, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "TheSiteFolder" : "TheTargetFolder"; });

}  // namespace
