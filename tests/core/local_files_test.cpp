// The lister of local files that match a site's file types.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <random>

#include "core/local_files.h"
#include "platform/files.h"

namespace fs = std::filesystem;

namespace {

// Checks how the lister joins rows of file types with the files of one folder, using real files in
// a temporary folder of its own. Each test makes its files, passes rows of tab-separated columns
// and compares the entries that come back. Rows lead and files follow: the result goes row by row,
// so a file can appear more than once and the row decides its transfer fields.
class LocalFilesTest : public testing::Test {
protected:
    void SetUp() override {
        // The random number keeps runs at the same time out of each other's folder.
        dir_ = fs::temp_directory_path() / ("bl_lister_" + std::to_string(std::random_device{}()));
        fs::create_directory(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    void make_file(const std::string& name, const std::string& body = "") {
        // Binary mode keeps the size equal to the body's length, and the temporary stream closes
        // at the end of the statement, so the file is complete before it is listed.
        std::ofstream(dir_ / name, std::ios::binary) << body;
    }
    std::vector<core::LocalFileEntry> list(const std::vector<std::string>& rows) const {
        return core::local_files_list(rows, dir_.string());
    }
    static std::vector<std::string> names(const std::vector<core::LocalFileEntry>& got) {
        std::vector<std::string> out;
        for (const auto& e : got) out.push_back(e.name);
        return out;
    }
    fs::path dir_;
};

// The columns are mask, update, a third that no expected entry reflects, mode and permissions.
const std::string htm_row = "*.htm\tupload\tdownload\tASCII\t644";
const std::string gif_row = "*.gif\tskip\tdelete\tBINARY\t-no-";

TEST_F(LocalFilesTest, FileMatchingTwoRowsComesOncePerRow) {
    make_file("index.htm", "<html>");
    auto when = std::chrono::system_clock::from_time_t(1234567890);
    // Set after the file is written, since writing would change the time again. The file clock may
    // count from another start, hence the conversion.
    fs::last_write_time(dir_ / "index.htm", std::chrono::file_clock::from_sys(when));

    auto got = list({htm_row, "*.*"});
    ASSERT_EQ(got.size(), 2u);
    std::time_t t = 1234567890;
    // Entries carry local time, so the expected fields are worked out in the zone of the machine.
    // In UTC this is 13 February 2009, 23:31:30: tm_year 109 becomes 2009 and tm_mon 1 becomes 2.
    std::tm tm = *std::localtime(&t);
    core::LocalFileEntry want;
    want.name = "index.htm";
    want.hour = tm.tm_hour;
    want.minute = tm.tm_min;
    want.second = tm.tm_sec;
    want.year = tm.tm_year + 1900;
    want.month = tm.tm_mon + 1;
    want.day = tm.tm_mday;
    want.size = 6;
    want.update = "upload";
    want.mode = "ASCII";
    want.permissions = "644";
    EXPECT_EQ(got[0], want);
    // The second entry is the same file through a row without tabs, which fills none of the three
    // transfer fields.
    want.update = want.mode = want.permissions = "";
    EXPECT_EQ(got[1], want);
}

TEST_F(LocalFilesTest, RowsInListOrderFilesOnlyByMask) {
    make_file("a.htm");
    make_file("B.HTM");      // masks ignore letter case
    make_file("c.html");     // not *.htm
    make_file("d.gif");
    fs::create_directory(dir_ / "sub.htm");  // folders never come
    // The gif row is put first to show that the rows' order decides, not the names'.
    auto got = list({gif_row, htm_row});
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].name, "d.gif");
    EXPECT_EQ(got[0].update, "skip");
    EXPECT_EQ(got[0].mode, "BINARY");
    EXPECT_EQ(got[0].permissions, "-no-");
    // Within a row, the folder's own order.
    std::vector<std::string> htm;
    // A folder has no promised order, so the expected one is read from the same platform call
    // instead of being written down.
    auto entries = plat::list_dir(dir_.string());
    ASSERT_TRUE(entries);
    for (const auto& e : *entries)
        if (e.name == "a.htm" || e.name == "B.HTM") htm.push_back(e.name);
    EXPECT_EQ((std::vector<std::string>{got[1].name, got[2].name}), htm);
    EXPECT_EQ(got[1].update, "upload");
}

TEST_F(LocalFilesTest, StarDotStarElementGivesEveryFileWithEmptyFields) {
    make_file("README");
    make_file("x.txt");
    make_file(".hidden");
    fs::create_directory(dir_ / "folder");
    auto got = list({"*.*"});
    auto n = names(got);
    // Sorted for the comparison only. README shows that this mask needs no dot in the name.
    std::sort(n.begin(), n.end());
    EXPECT_EQ(n, (std::vector<std::string>{".hidden", "README", "x.txt"}));
    for (const auto& e : got) {
        EXPECT_EQ(e.update, "");
        EXPECT_EQ(e.mode, "");
        EXPECT_EQ(e.permissions, "");
    }
}

TEST_F(LocalFilesTest, NothingToYield) {
    make_file("a.htm");
    EXPECT_TRUE(list({}).empty());
    EXPECT_TRUE(list({"*.htm"}).empty());                    // no tabs: empty mask
    EXPECT_TRUE(list({"*.htm\tupload\tdownload\tASCII"}).empty());  // three tabs: defaults
    EXPECT_TRUE(list({"", "*.htm "}).empty());
    // A folder that does not exist gives an empty list and no error.
    EXPECT_TRUE(core::local_files_list({"*.*", htm_row}, (dir_ / "missing").string()).empty());
}

TEST_F(LocalFilesTest, SizeBeyondFourGiBInFull) {
    // The cast comes before the shift because 4 << 30 does not fit in a 32-bit int. The sum is
    // 4294967301.
    const std::uint64_t big = (std::uint64_t{4} << 30) + 5;  // low 32 bits would be 5
    make_file("huge.htm");
    fs::resize_file(dir_ / "huge.htm", big);  // sparse
    auto got = list({htm_row});
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].size, big);
}

}  // namespace
