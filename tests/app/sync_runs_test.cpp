// Synchronize from the main window's command, end to end on loopback: what
// lands in the local folder and where it may not land (links, names from a
// crafted listing), the records and the questions.
#include "tests/support/runs_fixture.h"

namespace runs_test {
namespace {

class Sync : public RunsTest, public ::testing::WithParamInterface<const char*> {
protected:
    void SetUp() override {
        RunsTest::SetUp();
        if (!start_server(GetParam())) GTEST_SKIP() << "vsftpd cannot run here";
    }
};

TEST_P(Sync, SynchronizeFetchesMissingAndNewerFilesIntoMissingFolders) {
    const std::time_t now = std::time(nullptr), old = now - 86400 * 400;
    put(remote("a.htm"), "remote a");
    put(remote("sub/deeper/new.htm"), "remote new");
    put(remote("b.htm"), "remote b");
    set_mtime(remote("b.htm"), old);
    put(local("a.htm"), "local a");
    set_mtime(local("a.htm"), old);
    put(local("b.htm"), "local b");
    server_owns();
    SiteOptions o;
    o.ints["idc_manage_replace_local"] = 1;
    o.ints["idc_manage_backup_local"] = 1;
    start_site(o);
    auto seen = run(core::cmd_synchronize, {answer(1)});
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_TRUE(seen[0].contains("\"/www/a.htm\" is newer that its local version. Replace local file by the remote one?"));
    EXPECT_EQ(ftp_test::read_file(local("a.htm")), "remote a");
    EXPECT_EQ(ftp_test::read_file(local("a.bak")), "local a");
    EXPECT_EQ(ftp_test::read_file(local("sub/deeper/new.htm")), "remote new");
    EXPECT_EQ(ftp_test::read_file(local("b.htm")), "local b");
    auto recs = records();
    EXPECT_EQ(recs["a.htm"].status, 'D');
    EXPECT_EQ(recs["sub/deeper/new.htm"].size, 10u);
    EXPECT_EQ(recs.count("b.htm"), 0u);
    EXPECT_TRUE(logged_since_mark("08Synchronizing finished"));
    // Nothing new on either side: nothing moves.
    run(core::cmd_synchronize);
    EXPECT_FALSE(logged_since_mark("11Receiving /www/sub/deeper/new.htm"));
}

TEST_P(Sync, LinksInTheLocalFolderAreNeverFollowed) {
    const std::string outside = *dir_ / "outside";
    fs::create_directories(outside);
    put(outside + "/secret.htm", "outside");
    fs::create_directory_symlink(outside, local("link"));
    fs::create_symlink(outside + "/secret.htm", local("alias.htm"));
    put(remote("link/evil.htm"), "evil");
    server_owns();
    start_site(SiteOptions{});
    run(core::cmd_update);
    EXPECT_TRUE(sent().empty()) << ::testing::PrintToString(sent());
    run(core::cmd_synchronize);
    EXPECT_FALSE(fs::exists(outside + "/evil.htm"));
    EXPECT_EQ(ftp_test::read_file(outside + "/secret.htm"), "outside");
    EXPECT_TRUE(fs::is_symlink(local("link")));
}

INSTANTIATE_TEST_SUITE_P(Servers, Sync, ::testing::Values("pyftpdlib", "vsftpd"),
                         [](const auto& info) { return std::string(info.param); });

class Crafted : public RunsTest {};

TEST_F(Crafted, ListedNamesThatLeaveTheFolderWriteNothingAnywhere) {
    const std::string listing =
        "-rw-r--r-- 1 u g 5 Jan 01 2020 ../x\\r\\n"
        "-rw-r--r-- 1 u g 5 Jan 01 2020 a/b\\r\\n"
        "-rw-r--r-- 1 u g 5 Jan 01 2020 ..\\r\\n"
        "drwxr-xr-x 2 u g 4096 Jan 01 2020 ..\\r\\n"
        "lrwxrwxrwx 1 u g 4 Jan 01 2020 up -> ../..\\r\\n";
    ASSERT_TRUE(start_fake({"send 220 hi\\r\\n", "recv", "send 331 pw\\r\\n", "recv", "send 230 in\\r\\n", "recv",
                            "pasv 127.0.0.1", "recv", "send 200 type\\r\\n", "recv", "accept", "send 150 here\\r\\n",
                            "data " + listing, "dataclose", "send 226 done\\r\\n", "hold"}));
    start_site(SiteOptions{});
    run(core::cmd_synchronize);
    EXPECT_TRUE(logged_since_mark("08Synchronizing finished"));
    EXPECT_TRUE(lines_at({"11"}, mark_).empty());
    EXPECT_TRUE(logged_since_mark("05Remote name refused: \"../x\""));
    EXPECT_TRUE(logged_since_mark("05Remote name refused: \"a/b\""));
    EXPECT_TRUE(fs::is_empty(local_));
    EXPECT_FALSE(fs::exists(*dir_ / "x"));
    EXPECT_TRUE(records().empty());
}

}  // namespace
}  // namespace runs_test
