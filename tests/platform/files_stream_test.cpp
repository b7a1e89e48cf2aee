// Binary file streams and the file operations of transfers.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

#include "platform/files.h"
#include "platform/files_stream.h"
#include "tests/support/ftp_servers.h"

namespace {

namespace fs = std::filesystem;
using ftp_test::read_file;
using ftp_test::write_file;

// Exercises binary streams and the path helpers around them on real files in a temporary folder
// held by the fixture. A test builds its paths with path(), runs an operation and often checks the
// outcome by another route, such as read_file or std::filesystem. Failures arrive as
// plat::RunError, and code_of turns them into numbers to compare: 7000 plus errno for the system's
// refusals, named constants for the stream's own rules. The last test needs no folder and checks
// the words given for such numbers.
class Streams : public ::testing::Test {
protected:
    ftp_test::TempDir dir_{"streams"};
    std::string path(const std::string& n) const { return dir_ / n; }
};

// Gives the code of the RunError that f throws, or 0 when f returns normally, so one comparison
// covers success and failure. An exception of another type passes through and fails the test.
int code_of(const std::function<void()>& f) {
    try {
        f();
    } catch (const plat::RunError& e) {
        return e.code;
    }
    return 0;
}

TEST_F(Streams, BytesGoInAndOutUnchanged) {
    // The explicit length of 8 keeps the zero byte and the 'd' after it; without it the literal
    // would end after "a\nb\r\nc", 6 bytes.
    const std::string bytes = std::string("a\nb\r\nc\0d", 8) + ftp_test::pattern(70000, 5);
    plat::BinFile f;
    f.open_write(path("f.bin"));
    // The split at 10 falls two bytes into the pattern, so the append has to continue exactly
    // where the first write ended.
    f.write(reinterpret_cast<const std::uint8_t*>(bytes.data()), 10);
    f.close();
    f.open_append(path("f.bin"));
    f.write(reinterpret_cast<const std::uint8_t*>(bytes.data()) + 10, bytes.size() - 10);
    f.close();
    EXPECT_TRUE(read_file(path("f.bin")) == bytes);
    // Masking with perms::all leaves just the nine access bits to compare, which must be 0600
    // whatever the umask would have allowed to others.
    EXPECT_EQ(fs::status(path("f.bin")).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);

    f.open_read(path("f.bin"));
    EXPECT_EQ(f.size(), bytes.size());
    auto head = f.read(4);
    // The cut falls between '\r' and '\n', so a stream that translated line ends would show it
    // here.
    EXPECT_EQ(std::string(head.begin(), head.end()), "a\nb\r");
    EXPECT_EQ(f.position(), 4u);
    f.seek_end();
    // Standing at the end is enough for eof(); no read has to fail first, unlike feof in C.
    EXPECT_TRUE(f.eof());
    f.seek(bytes.size() - 3);
    // read_some gives what is left, 3 bytes of the 100 asked for, then nothing. read insists on
    // the full count, so 4 bytes with 3 left is an error.
    EXPECT_EQ(f.read_some(100).size(), 3u);
    EXPECT_TRUE(f.read_some(100).empty());
    f.seek(bytes.size() - 3);
    EXPECT_EQ(code_of([&] { f.read(4); }), plat::err_short_read);
    // The short read left the stream open, and an open stream refuses a second open until close()
    // is called.
    EXPECT_EQ(code_of([&] { f.open_read(path("f.bin")); }), plat::err_stream_open);
    f.close();
    f.close();  // closing a closed stream does nothing
    // Opening for writing empties.
    f.open_write(path("f.bin"));
    // Nothing is written before this close, so the empty file comes from the opening alone.
    f.close();
    EXPECT_EQ(read_file(path("f.bin")), "");
}

TEST_F(Streams, ErrorsCarryTheSystemNumber) {
    plat::BinFile f;
    EXPECT_EQ(code_of([&] { f.open_read(path("missing")); }), 7000 + ENOENT);
    EXPECT_EQ(code_of([&] { f.open_write(path("no/such/folder/f")); }), 7000 + ENOENT);
    EXPECT_EQ(code_of([&] { plat::rename_over(path("missing"), path("x")); }), 7000 + ENOENT);
    // The second argument decides about a path that is not there: false reports it, true counts it
    // as done.
    EXPECT_EQ(code_of([&] { plat::remove_path(path("missing"), false); }), 7000 + ENOENT);
    EXPECT_EQ(code_of([&] { plat::remove_path(path("missing"), true); }), 0);
    EXPECT_EQ(code_of([&] { plat::read_whole(path("missing")); }), 7000 + ENOENT);
}

TEST_F(Streams, RenameOverReplacesTheTarget) {
    write_file(path("new"), "new");
    write_file(path("old"), "old");
    plat::rename_over(path("new"), path("old"));
    EXPECT_EQ(read_file(path("old")), "new");
    EXPECT_FALSE(fs::exists(path("new")));
}

TEST_F(Streams, MakeDirsCreatesEveryFolder) {
    plat::make_dirs(path("a/b/c"));
    EXPECT_TRUE(fs::is_directory(path("a/b/c")));
    plat::make_dirs(path("a/b/c"));  // existing folders are fine
    write_file(path("file"), "x");
    // "file" is a regular file, so no folder can be made below it.
    EXPECT_EQ(code_of([&] { plat::make_dirs(path("file/sub")); }), 7000 + ENOTDIR);
    // A name of 256 bytes is one over the usual Linux limit of 255, and it has a code of its own
    // instead of 7000 plus errno.
    EXPECT_EQ(code_of([&] { plat::make_dirs(path(std::string(256, 'n'))); }), plat::err_name_too_long);
}

TEST_F(Streams, SmallFilesWholeAndByLines) {
    write_file(path("t"), "one\r\ntwo\nthree");
    EXPECT_EQ(plat::read_whole(path("t")), "one\r\ntwo\nthree");
    // Both kinds of line end are cut off, and the last line counts although nothing ends it;
    // read_whole above keeps every byte.
    EXPECT_EQ(plat::read_lines(path("t")), (std::vector<std::string>{"one", "two", "three"}));
}

TEST_F(Streams, UniqueTemporaryNames) {
    std::string a = plat::unique_temp_name(dir_.path(), "part");
    std::string b = plat::unique_temp_name(dir_.path(), "part");
    EXPECT_NE(a, b);
    EXPECT_EQ(plat::folder_of(a), dir_.path());
    // The call also creates the file, which reserves the name: the second call could not give it
    // again.
    EXPECT_TRUE(fs::exists(a));
    EXPECT_EQ(fs::status(a).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    // Such names are known again as what a killed transfer leaves; near ones,
    // and the names other programs give theirs, are not.
    EXPECT_EQ(fs::path(a).filename().string().rfind(plat::temp_name_start("part"), 0), 0u) << a;
    EXPECT_TRUE(plat::leftover_name(fs::path(a).filename().string()));
    EXPECT_TRUE(plat::leftover_name(fs::path(plat::unique_temp_name(dir_.path(), "copy")).filename().string()));
    const std::string part = plat::temp_name_start("part");
    // Near misses in turn: five and seven characters after the start where six are due, a dot
    // among the six, the first character missing, an unaccepted kind, an added extension, and two
    // names without the program's own start.
    for (const std::string& other :
         {part + "Ab12C", part + "Ab12Cde", part + "Ab1.Cd", part.substr(1) + "Ab12Cd", plat::temp_name_start("asc") + "Ab12Cd",
          plat::temp_name_start("copy") + "Ab12Cd.htm", std::string(".part-Ab12Cd"), std::string(".copy-Ab12Cd")})
        EXPECT_FALSE(plat::leftover_name(other)) << other;

    // A stream can take a temporary name and stay open on it for writing.
    plat::BinFile f;
    std::string t = f.open_temp(dir_.path(), "part");
    EXPECT_TRUE(f.is_open());
    EXPECT_NE(t, a);
    EXPECT_EQ(fs::status(t).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    f.write(std::vector<std::uint8_t>{'o', 'k'});
    // The refusal does not disturb the open file: "ok" is still there after the close.
    EXPECT_EQ(code_of([&] { f.open_temp(dir_.path(), "part"); }), plat::err_stream_open);
    f.close();
    EXPECT_EQ(read_file(t), "ok");
    EXPECT_EQ(code_of([&] { f.open_temp(path("missing"), "part"); }), 7000 + ENOENT);
    EXPECT_FALSE(f.is_open());
    // A bare name has no folder part, while a file directly under the root keeps the slash.
    EXPECT_EQ(plat::folder_of("name"), "");
    EXPECT_EQ(plat::folder_of("/name"), "/");
}

TEST_F(Streams, FolderListingReportsLinksAsLinks) {
    fs::create_directory(path("real"));
    write_file(path("real/inside"), "x");
    fs::create_directory_symlink(path("real"), path("link"));
    fs::create_symlink(path("nowhere"), path("dangling"));
    auto entries = plat::list_dir(dir_.path());
    ASSERT_TRUE(entries);
    // Counts the two links, because the checks inside the loop would pass unnoticed if the listing
    // left them out.
    int seen = 0;
    for (const auto& e : *entries) {
        if (e.name == "link" || e.name == "dangling") {
            ++seen;
            EXPECT_TRUE(e.is_link);
            // The link to "real" points at a folder and still must not read as one, or a recursive
            // walk would follow it out of its tree.
            EXPECT_FALSE(e.is_dir);
        }
        if (e.name == "real") {
            EXPECT_TRUE(e.is_dir && !e.is_link);
        }
    }
    EXPECT_EQ(seen, 2);
}

// The words an error line gives for a number: the file operations' 7000 +
// the system's number, the socket numbers (several system numbers share
// one), the host look-up numbers, and none for the program's own numbers
// or a server's reply code.
TEST(ErrorReason, NumbersReadAsTheSystemsWords) {
    // ENOSPC is 28 on Linux, so 7028 gives its words. 7999 lies in the same range, but 999 is no
    // system error and gives no words.
    const std::pair<int, const char*> cases[] = {
        {7000 + ENOSPC, "No space left on device"},
        {7000 + EFBIG, "File too large"},
        {10061, "Connection refused"},
        {10054, "Connection reset by peer"},
        {10013, "Permission denied"},
        {10038, "Socket operation on non-socket"},
        {11001, "Name or service not known"},
        {plat::err_unknown, ""},
        {550, ""},
        {0, ""},
        {7999, ""},
    };
    for (const auto& [code, words] : cases) EXPECT_EQ(plat::error_reason(code), words) << code;
}

}  // namespace
