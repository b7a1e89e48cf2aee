// The listing cache over the FTP layer against real servers on loopback:
// what pyftpdlib and vsftpd list is read into the entries the walks use.
#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include "tests/support/ftp_fixture.h"
#include "transfer/listing.h"

namespace ftp_test {
namespace {

namespace fs = std::filesystem;

// Each test runs once for each server name, with a server of its own started on a fresh tree. The
// connection is open and logged in before the test body begins.
class LiveListing : public FtpTest, public ::testing::WithParamInterface<const char*> {
protected:
    void SetUp() override {
        FtpTest::SetUp();
        root_ = path("root");
        fs::create_directories(root_ + "/sub");
        fs::create_directories(root_ + "/with space");
        write_file(root_ + "/index.html", "hello");
        for (const char* name : {"  lead.html", "trail .html", "Re: notes.txt", "with space/in it.htm"})
            write_file(root_ + "/" + name, "blank");
        std::ofstream(root_ + "/big.bin", std::ios::binary).close();
        // The size is above 4294967295, so a reader that keeps sizes in 32 bits would show a wrong
        // one in the map below.
        fs::resize_file(root_ + "/big.bin", 5000000000ull);  // sparse
        fs::permissions(root_, fs::perms::all);
        std::string why = server_.start(GetParam(), root_, dir());
        // pyftpdlib must start, so its failure fails the test. The check comes before the skip,
        // which lets another server that cannot start be passed over.
        ASSERT_TRUE(why.empty() || std::string(GetParam()) != "pyftpdlib") << why;
        if (!why.empty()) GTEST_SKIP() << why;
        conn_ = open(server_.port);
        ASSERT_NE(conn_, 0u);
        ASSERT_EQ(answer_of([&] { ftp::ftplay_login(conn_, server_.user, server_.password, ""); }), "ok");
    }
    std::string root_;
    AnyServer server_;
    ftp::Conn conn_ = 0;
};

TEST_P(LiveListing, AServersListingBecomesEntries) {
    int lists = 0;
    // Lists by entering the folder, naming nothing to LIST, and going back to the root. The reply
    // to LIST itself is not checked here; a failed one shows as missing entries further down.
    transfer::RemoteListing l(
        // From inside the folder, as the session lists one: a server may
        // take a name given to LIST for patterns.
        [&](const std::string& dir, const std::string& local) {
            ++lists;
            EXPECT_EQ(answer_of([&] { ftp::ftplay_cwd(conn_, dir); }), "ok");
            answer_of([&] { ftp::ftplay_list_folder(conn_, local, "", 1); });
            EXPECT_EQ(answer_of([&] { ftp::ftplay_cwd(conn_, "/"); }), "ok");
            return true;
        },
        path("files.lst"));
    // Every small file holds five bytes. The one inside "with space" must not appear, since a
    // listing covers its own folder and not those below.
    auto files = l.remote_dirfiles({"*.*"}, "/", transfer::entry_file);
    std::map<std::string, std::uint64_t> sizes;
    for (const auto& f : files) sizes[f.entry.name] = f.entry.size;
    EXPECT_EQ(sizes, (std::map<std::string, std::uint64_t>{{"  lead.html", 5},
                                                           {"Re: notes.txt", 5},
                                                           {"big.bin", 5000000000ull},
                                                           {"index.html", 5},
                                                           {"trail .html", 5}}));
    std::set<std::string> folders;
    for (const auto& f : l.remote_dirfiles({"*.*"}, "/", transfer::entry_folder)) folders.insert(f.entry.name);
    EXPECT_EQ(folders, (std::set<std::string>{"sub", "with space"}));
    // A full type row is given here, whose first field is the mask. The server's line for a file
    // just written shows a time and no year, so the year checked next is one the parser worked
    // out.
    auto one = l.remote_dirfile_info({"*.htm*\tupload\tdownload\tASCII\t-no-"}, "/", transfer::entry_file, "index.html");
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0].entry.year, static_cast<unsigned>(plat::now_local().year));
    // Files, folders and the single look-up were answered from one listing. An empty folder still
    // costs a listing of its own, as "/sub" shows.
    EXPECT_EQ(lists, 1);
    EXPECT_TRUE(l.remote_dirfiles({"*.*"}, "/sub", transfer::entry_file).empty());
    EXPECT_EQ(lists, 2);
    auto inner = l.remote_dirfiles({"*.*"}, "/with space", transfer::entry_file);
    ASSERT_EQ(inner.size(), 1u);
    EXPECT_EQ(inner[0].entry.name, "in it.htm");
}

INSTANTIATE_TEST_SUITE_P(Servers, LiveListing, ::testing::ValuesIn(ftp_test::all_servers),
                         [](const auto& info) { return ftp_test::test_name(info.param); });

}  // namespace
}  // namespace ftp_test
