// Files, wildcard masks, the log-style text file and the injectable clocks.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <random>

#include "platform/files.h"

namespace fs = std::filesystem;

namespace {

// Checks the file, wildcard, clock and output helpers, with a fresh temporary folder for the tests
// that touch the disk. Those tests create files with the standard library and read them back
// through plat, or the reverse, so that neither side vouches for itself. The functions used here
// report failure by false, -1 or an empty optional instead of throwing. The clock, tick source,
// output sink and program folder are settings shared by the whole process, so a test that replaces
// one puts it back before it ends.
class FilesTest : public testing::Test {
protected:
    void SetUp() override {
        // The random number keeps runs at the same time, and leftovers of a broken run, out of
        // each other's folders.
        dir_ = fs::temp_directory_path() / ("bl_files_" + std::to_string(std::random_device{}()));
        fs::create_directory(dir_);
    }
    // Runs even after a failed ASSERT, so the folder goes either way.
    void TearDown() override { fs::remove_all(dir_); }
    std::string path(const std::string& name) const { return (dir_ / name).string(); }
    // Reads the raw bytes, so that carriage returns can be compared. A file that cannot be opened
    // gives an empty string.
    static std::string slurp(const std::string& p) {
        std::ifstream in(p, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    fs::path dir_;
};

struct WildCase {
    const char* mask;
    const char* name;
    bool match;
};

TEST(WildcardMatch, Table) {
    const WildCase cases[] = {
        {"*.*", "index.htm", true},
        {"*.*", "README", true},          // no dot at all
        {"*.*", ".hidden", true},
        {"*.htm", "index.htm", true},
        {"*.htm", "INDEX.HTM", true},     // letter case ignored on both sides
        {"*.HTM", "index.htm", true},
        {"*.htm", "a.html", false},       // the whole name must match
        {"*.html", "a.htm", false},
        {"*.htm", "htm", false},
        {"*.htm", ".htm", true},
        {"index.*", "index.htm", true},
        {"index.*", "index", false},
        {"?.txt", "a.txt", true},
        {"?.txt", "ab.txt", false},
        {"?.txt", ".txt", false},
        {"a?c", "abc", true},
        {"a?c", "ac", false},
        {"??", "\xc3\xa9x", true},        // '?' takes one character, not one byte
        {"\xc3\x89", "\xc3\xa9", false},  // only ASCII letters fold
        {"*", "", true},
        {"", "", true},
        {"", "a", false},
        {"a*b*c", "aXXbYYc", true},
        {"a*b*c", "aXXcYYb", false},
        {"*a*a*a*a*a*b", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", false},
        {"*.tar.gz", "x.tar.gz", true},
        {"*.tar.gz", "x.tar.gz.bak", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(plat::wildcard_match(c.mask, c.name), c.match) << c.mask << " vs " << c.name;
}

TEST(WildcardMatch, LongNamesStayCheap) {
    // Many stars against a long near-miss would take ages with naive backtracking.
    std::string name(20000, 'a');
    // The name holds no 'b', so every way of placing the stars fails; the second mask ends in a
    // star, which takes whatever remains.
    EXPECT_FALSE(plat::wildcard_match("*a*a*a*a*a*a*a*a*a*a*b", name));
    EXPECT_TRUE(plat::wildcard_match("*a*a*a*a*a*a*a*a*a*a*", name));
}

TEST(PathJoin, UsesSlash) {
    EXPECT_EQ(plat::path_join("/srv/site", "a.htm"), "/srv/site/a.htm");
    // The root already ends in a slash, which must not be doubled.
    EXPECT_EQ(plat::path_join("/", "a.htm"), "/a.htm");
}

TEST(ProgramFolder, ExecutableFolderUnlessSet) {
    // The link /proc/self/exe leads to the running binary, so the expected folder is found without
    // plat.
    fs::path exe = fs::read_symlink("/proc/self/exe");
    EXPECT_EQ(plat::program_folder(), exe.parent_path().string());
    plat::set_program_folder("/tmp/elsewhere");
    EXPECT_EQ(plat::program_folder(), "/tmp/elsewhere");
    // Puts the executable's folder back, since the setting outlives this test.
    plat::set_program_folder(exe.parent_path().string());
}

TEST(Clock, InjectedAndRestored) {
    plat::LocalTime fixed{2001, 2, 3, 4, 5, 6};
    // The lambda refers to a local variable, so it has to be taken out again before the test
    // returns.
    plat::set_clock([&] { return fixed; });
    EXPECT_EQ(plat::now_local(), fixed);
    plat::set_clock({});
    plat::LocalTime now = plat::now_local();
    EXPECT_NE(now, fixed);
    EXPECT_GE(now.month, 1);
    EXPECT_LE(now.month, 12);

    // Counting up before returning gives 42, then 43, which shows that each tick_count() asks the
    // source exactly once.
    std::uint64_t t = 41;
    plat::set_tick_source([&] { return ++t; });
    EXPECT_EQ(plat::tick_count(), 42u);
    EXPECT_EQ(plat::tick_count(), 43u);
    plat::set_tick_source({});
    std::uint64_t a = plat::tick_count();
    // Two readings may fall within the same tick, so equal values are allowed.
    EXPECT_LE(a, plat::tick_count());
}

TEST(OutputSink, GoesWhereTheSinkSends) {
    std::string got;
    plat::set_output_sink([&](std::string_view s) { got += s; });
    plat::output_write("one ");
    plat::output_write("two");
    // The sink appends to a local string, so it is removed before that string goes away.
    plat::set_output_sink({});
    EXPECT_EQ(got, "one two");
}

TEST_F(FilesTest, TextFileWritesCrLfWithOwnerOnlyMode) {
    plat::TextFile f;
    ASSERT_TRUE(f.open_append(path("log.txt")));
    EXPECT_TRUE(f.write("first\nsecond\n\n"));
    EXPECT_TRUE(f.flush());
    EXPECT_EQ(slurp(path("log.txt")), "first\r\nsecond\r\n\r\n");
    // The size counts bytes in the file, added carriage returns included: 5 + 2 for "first", 6 + 2
    // for "second" and 2 for the empty line make 17.
    EXPECT_EQ(f.size(), 17);
    EXPECT_EQ(fs::status(path("log.txt")).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);

    // Reopening appends; truncating empties and later writes start at zero.
    ASSERT_TRUE(f.close());
    ASSERT_TRUE(f.open_append(path("log.txt")));
    EXPECT_TRUE(f.write("x"));
    // Read while the file is still open and without flush(), so a write must have reached the file
    // when it returns.
    EXPECT_EQ(slurp(path("log.txt")), "first\r\nsecond\r\n\r\nx");
    EXPECT_TRUE(f.truncate());
    EXPECT_EQ(f.size(), 0);
    EXPECT_TRUE(f.write("y\n"));
    EXPECT_EQ(slurp(path("log.txt")), "y\r\n");
    EXPECT_TRUE(f.close());
    EXPECT_FALSE(f.is_open());
    // On a closed file a write reports failure, and size() gives -1, which cannot be mistaken for
    // an empty file's 0.
    EXPECT_FALSE(f.write("z"));
    EXPECT_EQ(f.size(), -1);
}

TEST_F(FilesTest, TextFileWritesLargeTextFully) {
    plat::TextFile f;
    ASSERT_TRUE(f.open_append(path("big.txt")));
    std::string line(999, 'q');
    line += '\n';
    std::string text;
    for (int i = 0; i < 3000; ++i) text += line;
    ASSERT_TRUE(f.write(text));
    // Each line is 999 letters plus CR and LF, 1001 bytes. A write cut short part way through
    // these 3 MB would show in the total.
    EXPECT_EQ(f.size(), 3000 * 1001);
}

TEST_F(FilesTest, TextFileOpenFailsInMissingFolder) {
    plat::TextFile f;
    // Opening creates the file but not the folders above it.
    EXPECT_FALSE(f.open_append(path("no/such/log.txt")));
    EXPECT_FALSE(f.is_open());
}

TEST_F(FilesTest, ListDirTellsFilesFromFolders) {
    // The temporary stream closes at the end of the statement, so the five bytes are in the file
    // before it is listed.
    std::ofstream(path("a.htm")) << "12345";
    fs::create_directory(path("sub"));
    // A known change time, read back as local time.
    auto when = std::chrono::system_clock::from_time_t(1000000000);  // 2001-09-09 UTC
    fs::last_write_time(path("a.htm"), std::chrono::file_clock::from_sys(when));

    auto entries = plat::list_dir(dir_.string());
    ASSERT_TRUE(entries);
    ASSERT_EQ(entries->size(), 2u);
    // Entries are looked up by name because the order of the listing is not taken for granted.
    auto file = std::find_if(entries->begin(), entries->end(), [](auto& e) { return e.name == "a.htm"; });
    auto sub = std::find_if(entries->begin(), entries->end(), [](auto& e) { return e.name == "sub"; });
    ASSERT_NE(file, entries->end());
    ASSERT_NE(sub, entries->end());
    EXPECT_FALSE(file->is_dir);
    EXPECT_EQ(file->size, 5u);
    EXPECT_TRUE(sub->is_dir);

    std::time_t t = 1000000000;
    std::tm tm = *std::localtime(&t);
    // Going through localtime keeps the test valid in any time zone. tm_year counts from 1900 and
    // tm_mon from 0, hence the additions.
    plat::LocalTime expected{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
    EXPECT_EQ(file->mtime, expected);
    auto info = plat::file_info(path("a.htm"));
    ASSERT_TRUE(info);
    EXPECT_EQ(info->name, "a.htm");
    EXPECT_EQ(info->mtime, expected);

    // Each check asks for the kind as well as the presence: a folder is no file, and a file is no
    // folder.
    EXPECT_TRUE(plat::file_exists(path("a.htm")));
    EXPECT_FALSE(plat::file_exists(path("sub")));
    EXPECT_TRUE(plat::dir_exists(path("sub")));
    EXPECT_FALSE(plat::dir_exists(path("a.htm")));
    // A folder that cannot be read gives no list at all, which differs from the empty list of an
    // empty folder.
    EXPECT_FALSE(plat::list_dir(path("missing")));
    EXPECT_FALSE(plat::file_info(path("missing")));
}

TEST_F(FilesTest, SizesBeyondFourGiB) {
    // 5 GiB + 7 is 5,368,709,127; a size squeezed into 32 bits would come back as 1,073,741,831.
    const std::uint64_t big = (std::uint64_t{5} << 30) + 7;
    std::ofstream(path("huge.bin")).close();
    fs::resize_file(path("huge.bin"), big);  // sparse: costs no disk
    auto info = plat::file_info(path("huge.bin"));
    ASSERT_TRUE(info);
    EXPECT_EQ(info->size, big);
}

TEST_F(FilesTest, MakeAndRemove) {
    EXPECT_TRUE(plat::make_dir(path("d"), 0700));
    EXPECT_FALSE(plat::make_dir(path("d"), 0700));  // exists already
    EXPECT_EQ(fs::status(path("d")).permissions() & fs::perms::all, fs::perms::owner_all);
    std::ofstream(path("d/f")) << "x";
    // remove_dir does not delete contents, so the file has to go before the folder can.
    EXPECT_FALSE(plat::remove_dir(path("d")));  // not empty
    EXPECT_TRUE(plat::remove_file(path("d/f")));
    EXPECT_FALSE(plat::remove_file(path("d/f")));
    EXPECT_TRUE(plat::remove_dir(path("d")));
    EXPECT_FALSE(plat::dir_exists(path("d")));
}

}  // namespace
