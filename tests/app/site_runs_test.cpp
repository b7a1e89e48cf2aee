// Update and Synchronize from the main window's commands, end to end
// against pyftpdlib and vsftpd on loopback: what goes over the wire, what
// lands on either side, the file records and leaves, the questions, and
// the ways a run ends.
#include "tests/support/runs_fixture.h"

namespace runs_test {
namespace {

using tree::TreeDom;

class Runs : public RunsTest, public ::testing::WithParamInterface<const char*> {
protected:
    void SetUp() override {
        RunsTest::SetUp();
        if (!start_server(GetParam())) GTEST_SKIP() << "vsftpd cannot run here";
    }
};

TEST_P(Runs, UpdateSendsNewFilesAndFoldersThenNothingThenOnlyWhatChanged) {
    put(local("index.htm"), "<html>");
    put(local("img/logo.gif"), ftp_test::pattern(70000));
    put(local("img/deep/x.css"), "body{}");
    put(local("held.htm"), "not yet");
    server_owns();
    SiteOptions o;
    o.local_leaves = {TreeDom::leaf('A', "held.htm"), TreeDom::leaf('U', "index.htm")};
    start_site(o);

    run(core::cmd_update);
    EXPECT_EQ(sent(), (std::vector<std::string>{"img/deep/x.css", "img/logo.gif", "index.htm"}));
    EXPECT_TRUE(logged_since_mark("08Updating finished"));
    EXPECT_EQ(ftp_test::read_file(remote("img/logo.gif")), ftp_test::pattern(70000));
    EXPECT_EQ(ftp_test::read_file(remote("img/deep/x.css")), "body{}");
    EXPECT_FALSE(fs::exists(remote("held.htm")));
    auto recs = records();
    ASSERT_EQ(recs.size(), 3u);
    EXPECT_EQ(recs["img/logo.gif"].status, 'U');
    EXPECT_EQ(recs["img/logo.gif"].size, 70000u);
    EXPECT_EQ(local_leaf("index.htm"), TreeDom::leaf('U', "index.htm"));
    EXPECT_EQ(local_leaf("held.htm"), TreeDom::leaf('A', "held.htm"));
    EXPECT_TRUE(current()) << "10012 keeps the connection";

    run(core::cmd_update);
    EXPECT_TRUE(sent().empty());

    put(local("img/logo.gif"), ftp_test::pattern(70001, 2));
    run(core::cmd_update);
    EXPECT_EQ(sent(), std::vector<std::string>{"img/logo.gif"});
    EXPECT_EQ(ftp_test::read_file(remote("img/logo.gif")), ftp_test::pattern(70001, 2));
    EXPECT_EQ(records()["img/logo.gif"].size, 70001u);
    EXPECT_EQ(core::data().walk("S_files").size(), 3u) << "one record per file";
}

TEST_P(Runs, SafeUploadStoresUnderTheSafeNameThenReplacesTheFile) {
    put(local("x.htm"), "new");
    put(remote("x.htm"), "old");
    server_owns();
    SiteOptions o;
    o.ints["idc_manage_safe"] = 1;
    start_site(o);
    run(core::cmd_update);
    EXPECT_EQ(ftp_test::read_file(remote("x.htm")), "new");
    EXPECT_FALSE(fs::exists(remote("x.saf")));
    std::vector<std::string> wire;
    for (const auto& l : lines_at({"06STOR", "06DELE", "06RNFR", "06RNTO"}, mark_)) wire.push_back(l);
    EXPECT_EQ(wire, (std::vector<std::string>{"06STOR /www/x.saf", "06DELE /www/x.htm", "06RNFR /www/x.saf",
                                              "06RNTO /www/x.htm"}));
    EXPECT_EQ(records().count("x.htm"), 1u);
}

TEST_P(Runs, DeletingRemoteFilesMissingLocallyAsksForEachAndKeepsLowerCasedUploads) {
    put(local("Page.htm"), "p");
    put(remote("old.htm"), "o");
    put(remote("gone.htm"), "g");
    put(remote("page.htm"), "sent lower-cased before");
    server_owns();
    SiteOptions o;
    o.ints["idc_manage_delete_remote"] = 1;
    o.ints["idc_manage_lowercase"] = 1;
    // The probe of the time difference is the run's own: never offered.
    o.ints["idc_manage_confirm_replace_byolder"] = 1;
    o.ints["idc_advanced_ftp_everytime"] = 10107;
    start_site(o);
    auto seen = run(core::cmd_update, {answer(1), answer(2)});
    ASSERT_EQ(seen.size(), 2u);
    std::vector<std::string> asked;
    for (const auto& d : seen)
        for (const auto& t : d.texts)
            if (t.find("doesn't exist locally") != std::string::npos) asked.push_back(t);
    std::sort(asked.begin(), asked.end());
    EXPECT_EQ(asked, (std::vector<std::string>{"\"/www/gone.htm\" doesn't exist locally. Delete?",
                                               "\"/www/old.htm\" doesn't exist locally. Delete?"}));
    // The first question got Yes, the second No.
    std::string first = seen[0].contains("\"/www/old.htm\" doesn't exist locally. Delete?") ? "old.htm" : "gone.htm";
    std::string second = first == "old.htm" ? "gone.htm" : "old.htm";
    EXPECT_FALSE(fs::exists(remote(first)));
    EXPECT_TRUE(fs::exists(remote(second)));
    EXPECT_EQ(ftp_test::read_file(remote("page.htm")), "p");
    EXPECT_FALSE(fs::exists(remote("_tdiff_")));
}

TEST_P(Runs, SynchronizeFetchesMissingAndNewerFilesIntoMissingFolders) {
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

TEST_P(Runs, AsciiTypesGoWithoutCarriageReturnsAndGetTheirPermissions) {
    put(local("t.txt"), "one\r\ntwo\r\nthree");
    put(local("b.bin"), "x\r\ny");
    server_owns();
    SiteOptions o;
    o.types = {"*.txt\tupload\tdownload\tASCII\t644", "*.bin\tupload\tdownload\tBINARY\t-no-"};
    start_site(o);
    run(core::cmd_update);
    EXPECT_EQ(ftp_test::read_file(remote("t.txt")), "one\ntwo\nthree");
    EXPECT_EQ(ftp_test::read_file(remote("b.bin")), "x\r\ny");
    EXPECT_EQ(records()["t.txt"].size, 15u) << "the record holds the local file's own size";
    EXPECT_EQ(lines_at({"06SITE"}, mark_), std::vector<std::string>{"06SITE CHMOD 644 /www/t.txt"});
    EXPECT_EQ(fs::status(remote("t.txt")).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
    for (const auto& e : fs::directory_iterator(folder_ + "/_temp"))
        ADD_FAILURE() << "left in _temp: " << e.path();
    EXPECT_FALSE(fs::exists(local("t.txt.asc")));
}

TEST_P(Runs, LinksInTheLocalFolderAreNeverFollowed) {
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

INSTANTIATE_TEST_SUITE_P(Servers, Runs, ::testing::Values("pyftpdlib", "vsftpd"),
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
