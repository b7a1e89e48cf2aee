// Remote listings: LIST output of real servers read into entries, the name
// checks, the type-row match and the one-folder cache of a session.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "core/globals.h"
#include "ftp/ftp.h"
#include "platform/files.h"
#include "tests/support/fixture.h"
#include "transfer/listing.h"

namespace {

using transfer::entry_file;
using transfer::entry_folder;
using transfer::RemoteEntry;

// The fixed present, three minutes after the 08:17 in the listings below. Lines without a year are
// dated by it, so they read as 2026 whatever day the tests run.
const plat::LocalTime now_dec{2026, 12, 15, 8, 20, 0};

// Builds the entry a test expects. The time comes before the date in the arguments, and hour and
// minute are 0 for a line that shows a year instead of a time.
RemoteEntry entry(int kind, std::string name, std::string perms, unsigned h, unsigned mi, unsigned y, int mo,
                  unsigned d, std::uint64_t size) {
    RemoteEntry e;
    e.kind = kind;
    e.name = std::move(name);
    e.perms = std::move(perms);
    e.hour = h;
    e.minute = mi;
    e.year = y;
    e.month = mo;
    e.day = d;
    e.size = size;
    return e;
}

// LIST output as each server writes it: pyftpdlib and vsftpd captured from
// the servers themselves (a 5 GB sparse file among the entries), proftpd and
// pure-ftpd in their column layouts with the total line and "." and "..".
struct ServerCase {
    const char* server;
    const char* text;
};

// The four texts hold the same eight entries in the same order, so one set of checks serves them
// all. They differ in line ends, column widths, "Jan 02" against "Jan  2", and the total and dot
// lines. The last text also stops without a line end, and its final name must still keep its
// trailing blank.
const ServerCase servers[] = {
    {"pyftpdlib",
     "-rw-r--r--   1 root     root     5000000000 Dec 15 08:17 big.bin\r\n"
     "-rw-r--r--   1 root     root            5 Dec 15 08:17 index.html\r\n"
     "-rw-r--r--   1 root     root            0 Feb 29  2024 old.htm\r\n"
     "drwxr-xr-x   2 root     root         4096 Dec 15 08:17 sub\r\n"
     "drwxr-xr-x   2 root     root         4096 Dec 15 08:17 with space\r\n"
     "-rw-r--r--   1 root     root            3 Dec 15 08:17   lead.html\r\n"
     "-rw-r--r--   1 root     root            3 Dec 15 08:17 12:30 meeting.txt\r\n"
     "-rw-r--r--   1 root     root            3 Jan 02  2025 Re: notes.txt \r\n"},
    {"vsftpd",
     "-rw-r--r--    1 0        0        5000000000 Dec 15 08:17 big.bin\r\n"
     "-rw-r--r--    1 0        0               5 Dec 15 08:17 index.html\r\n"
     "-rw-r--r--    1 0        0               0 Feb 29  2024 old.htm\r\n"
     "drwxr-xr-x    2 0        0            4096 Dec 15 08:17 sub\r\n"
     "drwxr-xr-x    2 0        0            4096 Dec 15 08:17 with space\r\n"
     "-rw-r--r--    1 0        0               3 Dec 15 08:17   lead.html\r\n"
     "-rw-r--r--    1 0        0               3 Dec 15 08:17 12:30 meeting.txt\r\n"
     "-rw-r--r--    1 0        0               3 Jan 02  2025 Re: notes.txt \r\n"},
    {"proftpd",
     "total 4882824\r\n"
     "drwxr-xr-x   3 ftp      ftp          4096 Dec 15 08:17 .\r\n"
     "drwxr-xr-x   9 ftp      ftp          4096 Dec 15 08:17 ..\r\n"
     "-rw-r--r--   1 ftp      ftp      5000000000 Dec 15 08:17 big.bin\r\n"
     "-rw-r--r--   1 ftp      ftp             5 Dec 15 08:17 index.html\r\n"
     "-rw-r--r--   1 ftp      ftp             0 Feb 29  2024 old.htm\r\n"
     "drwxr-xr-x   2 ftp      ftp          4096 Dec 15 08:17 sub\r\n"
     "drwxr-xr-x   2 ftp      ftp          4096 Dec 15 08:17 with space\r\n"
     "-rw-r--r--   1 ftp      ftp             3 Dec 15 08:17   lead.html\r\n"
     "-rw-r--r--   1 ftp      ftp             3 Dec 15 08:17 12:30 meeting.txt\r\n"
     "-rw-r--r--   1 ftp      ftp             3 Jan  2  2025 Re: notes.txt \r\n"},
    {"pure-ftpd",
     "total 4882824\n"
     "drwxr-xr-x    3 1000       1000             4096 Dec 15 08:17 .\n"
     "drwxr-xr-x    9 1000       1000             4096 Dec 15 08:17 ..\n"
     "-rw-r--r--    1 1000       1000       5000000000 Dec 15 08:17 big.bin\n"
     "-rw-r--r--    1 1000       1000                5 Dec 15 08:17 index.html\n"
     "-rw-r--r--    1 1000       1000                0 Feb 29  2024 old.htm\n"
     "drwxr-xr-x    2 1000       1000             4096 Dec 15 08:17 sub\n"
     "drwxr-xr-x    2 1000       1000             4096 Dec 15 08:17 with space\n"
     "-rw-r--r--    1 1000       1000                3 Dec 15 08:17   lead.html\n"
     "-rw-r--r--    1 1000       1000                3 Dec 15 08:17 12:30 meeting.txt\n"
     "-rw-r--r--    1 1000       1000                3 Jan  2  2025 Re: notes.txt "},
};

TEST(ListingParse, ServersListingsGiveTheirFilesAndFolders) {
    for (const auto& c : servers) {
        SCOPED_TRACE(c.server);
        auto got = transfer::parse_list(c.text, now_dec, "/");
        ASSERT_TRUE(got);
        // The total line and the two dot folders that proftpd and pure-ftpd send are not entries,
        // so those longer texts also come to eight.
        ASSERT_EQ(got->size(), 8u);
        EXPECT_EQ((*got)[0], entry(entry_file, "big.bin", "-rw-r--r--", 8, 17, 2026, 12, 15, 5000000000ull));
        EXPECT_EQ((*got)[1].name, "index.html");
        EXPECT_EQ((*got)[1].size, 5u);
        // A line with a year carries no time, which leaves hour and minute at 0. The day is valid
        // because 2024 is a leap year.
        EXPECT_EQ((*got)[2], entry(entry_file, "old.htm", "-rw-r--r--", 0, 0, 2024, 2, 29, 0));
        EXPECT_EQ((*got)[3], entry(entry_folder, "sub", "drwxr-xr-x", 8, 17, 2026, 12, 15, 4096));
        // A name is the rest of the line after the time or year and one blank.
        EXPECT_EQ((*got)[4], entry(entry_folder, "with space", "drwxr-xr-x", 8, 17, 2026, 12, 15, 4096));
        // Three blanks follow the time in the text: one separates, and the other two belong to the
        // name. Trimming the name would make a file that the server does not have.
        EXPECT_EQ((*got)[5], entry(entry_file, "  lead.html", "-rw-r--r--", 8, 17, 2026, 12, 15, 3));
        // This name itself begins like a time. The first time after the day is the entry's, so the
        // hour is 8 and "12:30" stays in the name.
        EXPECT_EQ((*got)[6].name, "12:30 meeting.txt");
        EXPECT_EQ((*got)[6].hour, 8u);
        // The trailing blank belongs to the name, while the carriage return after it, where there
        // is one, belongs to the line end.
        EXPECT_EQ((*got)[7], entry(entry_file, "Re: notes.txt ", "-rw-r--r--", 0, 0, 2025, 1, 2, 3));
    }
}

TEST(ListingParse, LinesAndTheirReadings) {
    struct Case {
        const char* what;
        plat::LocalTime now;
        const char* line;
        // No value means that the line yields no entry while the listing as a whole is still
        // accepted.
        std::optional<RemoteEntry> want;
    };
    // A line without a year takes the latest year, out of the next, the present and the one
    // before, that puts it no more than two days ahead. On 2 January 2027 "Jan 3 10:01" is a day
    // and a minute ahead and stays in 2027, while "Dec 31 23:59" falls back to 2026.
    const plat::LocalTime jan2{2027, 1, 2, 10, 0, 0};
    // 4 July 2027 would be half a year ahead of this moment, far over the two days allowed, so the
    // line is dated 2026.
    const plat::LocalTime jan3{2027, 1, 3, 9, 0, 0};
    // From here 1 January 00:30 is two and a half hours ahead, which is allowed, so the year after
    // the present one has to be tried as well.
    const plat::LocalTime new_years_eve{2026, 12, 31, 22, 0, 0};
    const plat::LocalTime new_years_morning{2027, 1, 1, 0, 10, 0};
    // 2025 has no 29 February, so the search goes on to 2024, which has one.
    const plat::LocalTime mar2025{2025, 3, 1, 12, 0, 0};
    // 29 February 2028 exists but lies more than two days ahead, and 2027 and 2026 have no such
    // day. The search does not go back to 2024, so the line has no date and is dropped.
    const plat::LocalTime dec2027{2027, 12, 20, 12, 0, 0};
    // A leading block count is passed over only when permissions follow it. An owner or group with
    // a blank shifts the columns, and such a line is dropped rather than guessed at. Numbers made
    // of digits but out of range, such as hour 24, year 10000 or a size above 9223372036854775807,
    // also cost just their own line. An arrow drops a link, whose target it introduces, but is an
    // ordinary part of a plain file's name.
    const Case cases[] = {
        {"block count first", now_dec, "12 -rw-r--r-- 1 u g 12 Nov 5 10:00 a.htm",
         entry(entry_file, "a.htm", "-rw-r--r--", 10, 0, 2026, 11, 5, 12)},
        {"a link is a file", now_dec, "lrwxrwxrwx 1 u g 7 Nov 5 10:00 a",
         entry(entry_file, "a", "lrwxrwxrwx", 10, 0, 2026, 11, 5, 7)},
        {"a link with its target", now_dec, "lrwxrwxrwx 1 u g 7 Jan 5 10:00 a -> b", std::nullopt},
        {"a link with blanks and its target", now_dec, "lrwxrwxrwx 1 u g 7 Jan 5 10:00 a b -> c d", std::nullopt},
        {"an arrow in a plain file's name", now_dec, "-rw-r--r-- 1 u g 7 Nov 5 10:00 a -> b",
         entry(entry_file, "a -> b", "-rw-r--r--", 10, 0, 2026, 11, 5, 7)},
        {"blanks inside, around and repeated", now_dec, "-rw-r--r-- 1 u g 7 Nov 5 10:00  a  b c  ",
         entry(entry_file, " a  b c  ", "-rw-r--r--", 10, 0, 2026, 11, 5, 7)},
        {"block count and a name with blanks", now_dec, "12 drwxr-xr-x 1 u g 12 Jan 5 2020 dir with space",
         entry(entry_folder, "dir with space", "drwxr-xr-x", 0, 0, 2020, 1, 5, 12)},
        {"nothing after the time", now_dec, "-rw-r--r-- 1 u g 7 Jan 5 10:00 ", std::nullopt},
        {"month in small letters", now_dec, "-rw-r--r-- 1 u g 7 jan 5 10:00 a", std::nullopt},
        {"Dec 23:59 read on 2 January is of the year before", jan2, "-rw-r--r-- 1 u g 1 Dec 31 23:59 a",
         entry(entry_file, "a", "-rw-r--r--", 23, 59, 2026, 12, 31, 1)},
        {"less than a day ahead stays in this year", jan2, "-rw-r--r-- 1 u g 1 Jan 3 09:00 a",
         entry(entry_file, "a", "-rw-r--r--", 9, 0, 2027, 1, 3, 1)},
        {"a day ahead is still nearest in this year", jan2, "-rw-r--r-- 1 u g 1 Jan 3 10:01 a",
         entry(entry_file, "a", "-rw-r--r--", 10, 1, 2027, 1, 3, 1)},
        {"less than half a year back is of the year before", jan2, "-rw-r--r-- 1 u g 1 Jul 10 10:00 a",
         entry(entry_file, "a", "-rw-r--r--", 10, 0, 2026, 7, 10, 1)},
        {"New Year's Eve: the first of January is of the next year", new_years_eve,
         "-rw-r--r-- 1 u g 1 Jan 1 00:30 a", entry(entry_file, "a", "-rw-r--r--", 0, 30, 2027, 1, 1, 1)},
        {"New Year's morning: the last of December is of the year before", new_years_morning,
         "-rw-r--r-- 1 u g 1 Dec 31 23:50 a", entry(entry_file, "a", "-rw-r--r--", 23, 50, 2026, 12, 31, 1)},
        {"29 February only in a year that has one", mar2025, "-rw-r--r-- 1 u g 1 Feb 29 10:00 a",
         entry(entry_file, "a", "-rw-r--r--", 10, 0, 2024, 2, 29, 1)},
        {"29 February months ahead is of no year near", dec2027, "-rw-r--r-- 1 u g 1 Feb 29 10:00 a", std::nullopt},
        {"half a year ahead is of the year before", jan3, "-rw-r--r-- 1 u g 1 Jul 4 10:00 a",
         entry(entry_file, "a", "-rw-r--r--", 10, 0, 2026, 7, 4, 1)},
        {"two days ahead stays in this year", now_dec, "-rw-r--r-- 1 u g 1 Dec 17 08:20 a",
         entry(entry_file, "a", "-rw-r--r--", 8, 20, 2026, 12, 17, 1)},
        {"more than two days ahead is of the year before", now_dec, "-rw-r--r-- 1 u g 1 Dec 17 08:21 a",
         entry(entry_file, "a", "-rw-r--r--", 8, 21, 2025, 12, 17, 1)},
        {"New Year's Eve: an hour back stays in this year", new_years_eve, "-rw-r--r-- 1 u g 1 Dec 31 21:00 a",
         entry(entry_file, "a", "-rw-r--r--", 21, 0, 2026, 12, 31, 1)},
        {"New Year's Eve: two days on is of the next year", new_years_eve, "-rw-r--r-- 1 u g 1 Jan 2 21:00 a",
         entry(entry_file, "a", "-rw-r--r--", 21, 0, 2027, 1, 2, 1)},
        {"hour 24", now_dec, "-rw-r--r-- 1 u g 1 Dec 1 24:00 a", std::nullopt},
        {"hour 99", now_dec, "-rw-r--r-- 1 u g 1 Dec 16 99:00 _tdiff_", std::nullopt},
        {"an hour past any width", now_dec, "-rw-r--r-- 1 u g 1 Dec 1 99999999999999999999:00 a", std::nullopt},
        {"minute 60", now_dec, "-rw-r--r-- 1 u g 1 Dec 1 10:60 a", std::nullopt},
        {"day 0", now_dec, "-rw-r--r-- 1 u g 1 Dec 0 10:00 a", std::nullopt},
        {"day 99", now_dec, "-rw-r--r-- 1 u g 1 Feb 99 10:00 a", std::nullopt},
        {"31 November", now_dec, "-rw-r--r-- 1 u g 1 Nov 31 10:00 a", std::nullopt},
        {"29 February of a year without one", now_dec, "-rw-r--r-- 1 u g 1 Feb 29 2025 a", std::nullopt},
        {"year 9999", now_dec, "-rw-r--r-- 1 u g 1 Jan 5 9999 a", entry(entry_file, "a", "-rw-r--r--", 0, 0, 9999, 1, 5, 1)},
        {"year 10000", now_dec, "-rw-r--r-- 1 u g 1 Jan 5 10000 a", std::nullopt},
        {"year 0", now_dec, "-rw-r--r-- 1 u g 1 Jan 5 0 a", std::nullopt},
        {"a year past the int range", now_dec, "-rw-r--r-- 1 u g 1 Jan 5 4294967295 a", std::nullopt},
        {"a year past any width", now_dec, "-rw-r--r-- 1 u g 1 Jan 5 99999999999999999999 a", std::nullopt},
        {"the largest size a file can have", now_dec, "-rw-r--r-- 1 u g 9223372036854775807 Jan 5 2020 a",
         entry(entry_file, "a", "-rw-r--r--", 0, 0, 2020, 1, 5, 9223372036854775807u)},
        {"a size past a file offset", now_dec, "-rw-r--r-- 1 u g 9223372036854775808 Jan 5 2020 a", std::nullopt},
        {"the largest 64-bit size", now_dec, "-rw-r--r-- 1 u g 18446744073709551615 Jan 5 2020 a", std::nullopt},
        {"a size past any width", now_dec, "-rw-r--r-- 1 u g 99999999999999999999 Jan 5 2020 a", std::nullopt},
        {"owner and group with a blank", now_dec, "drwxr-xr-x 2 owner Domain Users 4096 Nov 5 10:00 images",
         std::nullopt},
        {"a link of an owner with a blank", now_dec, "lrwxrwxrwx 1 owner Domain Users 7 Nov 5 10:00 a -> b",
         std::nullopt},
        {"a block count needs permissions behind it", now_dec, "12 x 1 u g 12 Nov 5 10:00 a", std::nullopt},
        {"block count and special mode letters", now_dec, "8 -rwsr-xr-t 1 u g 12 Nov 5 10:00 a",
         entry(entry_file, "a", "-rwsr-xr-t", 10, 0, 2026, 11, 5, 12)},
        {"blank line", now_dec, "   ", std::nullopt},
        {"dot", now_dec, "drwxr-xr-x 2 u g 4096 Dec 15 08:17 .", std::nullopt},
        {"dot dot", now_dec, "drwxr-xr-x 2 u g 4096 Dec 15 08:17 ..", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto got = transfer::parse_list(c.line, c.now, "/");
        // Even a line that gives nothing must leave the listing itself accepted; no value here
        // would mean that the whole text was refused.
        ASSERT_TRUE(got);
        if (!c.want) {
            EXPECT_TRUE(got->empty());
            continue;
        }
        ASSERT_EQ(got->size(), 1u);
        // Compares the whole entry, so a case about the year also notices a wrong name, size or
        // permission string.
        EXPECT_EQ((*got)[0], *c.want);
    }
}

// A server that splits the folder's name lists what matched its pieces,
// each under a "path:" header: none of that is the folder's own listing.
TEST(ListingParse, AListingHeadedByAPathIsRefused) {
    // The first header stands behind blank lines, so the search for it cannot stop at the first
    // line of the text. The second is a longer path with blanks in it.
    const char* headed[] = {
        "\r\n\r\n/:\r\n\r\ndrwxr-xr-x 2 u g 4096 Dec 15 08:17  leaddir\r\n",
        "/www/dir with space:\n-rw-r--r-- 1 u g 1 Dec 1 10:00 a\n",
    };
    for (const char* text : headed) {
        SCOPED_TRACE(text);
        // Refusal is told apart from an empty folder: there is no value at all, although both
        // texts hold a line that would read well by itself.
        EXPECT_FALSE(transfer::parse_list(text, now_dec, "/ leaddir"));
    }
    // A file whose name ends in a colon is no header, first or not.
    auto got = transfer::parse_list("-rw-r--r-- 1 u g 1 Dec 1 10:00 notes:\ntotal 2\n", now_dec, "/");
    ASSERT_TRUE(got);
    // The total line gives no entry even when it comes after a file.
    ASSERT_EQ(got->size(), 1u);
    EXPECT_EQ((*got)[0].name, "notes:");
}

// Each bad line has something other than digits where a number belongs, such as "1,234" or
// "1o:00". This is graver than a number out of range, which costs only its line, since the columns
// may not be what they seem.
TEST(ListingParse, ANumberThatIsNoneSpoilsTheWholeListing) {
    for (const char* bad : {"-rw-r--r-- 1 u g 1,234 Jan 5 10:00 a", "-rw-r--r-- 1 u g 1 Jan 5 1o:00 a",
                            "-rw-r--r-- 1 u g 1 Jan 5x 10:00 a", "-rw-r--r-- 1 u g 1e9 Jan 5 2020 a"}) {
        SCOPED_TRACE(bad);
        // A readable line goes first, to show that it is given up along with the bad one.
        std::string text = std::string("-rw-r--r-- 1 u g 1 Jan 5 10:00 good\n") + bad + "\n";
        EXPECT_FALSE(transfer::parse_list(text, now_dec, "/"));
    }
}

// The login folder a PWD reply names: between the first quote and the next
// one alone, a doubled quote read as one; a reply without one names none.
TEST(ListingNames, TheFolderOfAPwdReply) {
    // In the fourth reply three quotes stand together at the end: the first two are one quote of
    // the name and the third closes it. Empty quotes and a quote never closed name no folder.
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"257 \"/\" is your current location\n", "/"},
        {"257 \"/home/u\"\n", "/home/u"},
        {"257 \" lead and trail \" is the current directory\n", " lead and trail "},
        {"257 \"/say \"\"hi\"\"\" here\n", "/say \"hi\""},
        {"257 /no/quotes\n", std::nullopt},
        {"257 \"\"\n", std::nullopt},
        {"257 \"/never closed\n", std::nullopt},
    };
    for (const auto& [reply, want] : cases) EXPECT_EQ(transfer::pwd_reply_folder(reply), want) << reply;
}

TEST(ListingNames, OnlyPlainNamesCanBeEntries) {
    // The last name is built with its length, so that the zero byte is really inside it; as a
    // plain literal it would end there and be the valid name "a". A backslash is refused like a
    // slash.
    const std::string bads[] = {"", ".", "..", "a/b", "../x", "a\\b", "a\tb", "a\x01", "a\x7f", std::string("a\0b", 3)};
    for (const auto& bad : bads)
        EXPECT_FALSE(transfer::remote_name_valid(bad)) << bad;
    // Only the exact names "." and ".." are special, so "..." and ".htaccess" are plain. Mask
    // characters and bytes above 0x7f are allowed in a name too.
    for (const char* good : {"a", "...", ".htaccess", "a?b*", "\xc3\xa9t\xc3\xa9.txt"})
        EXPECT_TRUE(transfer::remote_name_valid(good)) << good;
}

// A match hands back the whole row, not just its mask, so the caller has the row's other fields at
// hand.
TEST(ListingMatch, RowsAreTriedInOrderAndMasksIgnoreCase) {
    // The mask is the first of five fields parted by tabs, so a full row has four tabs.
    const std::string html = "*.htm*\tupload\tdownload\tASCII\t644";
    const std::string gif = "*.gif\tupload\tdownload\tBINARY\t-no-";
    const std::vector<std::string> rows{html, gif};
    EXPECT_EQ(transfer::file_match(rows, "INDEX.HTML"), html);
    EXPECT_EQ(transfer::file_match(rows, "logo.gif"), gif);
    EXPECT_FALSE(transfer::file_match(rows, "readme"));
    // "*.*" stands for every name, also one without a dot. An entry without tabs is taken as a
    // mask by itself.
    EXPECT_EQ(transfer::file_match({"*.*"}, "README"), "*.*");
    EXPECT_EQ(transfer::file_match({"*.gif"}, "A.GIF"), "*.gif");
    EXPECT_FALSE(transfer::file_match({}, "a.htm"));
    // A row with tabs but fewer than four has no mask and matches nothing,
    // neither as a row nor as a plain mask.
    EXPECT_FALSE(transfer::file_match({"*.*\tupload"}, "a.htm"));
    // A name of 256 characters is matched by nothing, not even by the mask that otherwise takes
    // all.
    EXPECT_FALSE(transfer::file_match({"*.*"}, std::string(256, 'a')));
}

// The cache of one session, over a server stand-in that writes the listing
// file as the FTP layer would and counts what it was asked.
class ListingCache : public testing_support::AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        start();
        // The cache dates its lines by the platform's clock. Fixing it keeps the "Dec 1 10:00"
        // lines below from depending on the day the tests run.
        plat::set_clock([] { return now_dec; });
        file_ = folder_ + "/files.lst";
    }
    void TearDown() override {
        // Gives the platform its own clock back, so that later tests do not read this fixed date.
        plat::set_clock(nullptr);
        AppTest::TearDown();
    }
    // Each call gives a fresh listing with nothing remembered. Its callback uses the fixture's
    // members, so a test can change the server, the connection or the file's size between calls,
    // but the listing must not outlive the fixture.
    transfer::RemoteListing listing() {
        return transfer::RemoteListing(
            [this](const std::string& dir, const std::string& local) {
                // Noted before the connection is looked at, so an attempt that fails counts as
                // asked too.
                asked.push_back(dir);
                EXPECT_FALSE(std::filesystem::exists(local));  // the old listing is gone first
                // False says that there was no connection. A refusal by the server is different:
                // the callback returns true and leaves no file.
                if (!connected) return false;
                auto it = server.find(dir);
                if (it != server.end()) std::ofstream(local, std::ios::binary) << it->second;
                // Lengthens the file without writing the bytes, so a listing over the cap costs no
                // real space.
                if (it != server.end() && grow_to) std::filesystem::resize_file(local, grow_to);
                return true;
            },
            file_);
    }
    std::vector<std::string> errors_logged() const {
        std::vector<std::string> out;
        // Keeps the log lines that begin with "05", the prefix that the messages about skipped
        // lines and dropped listings carry.
        for (const auto& line : log_box_lines())
            if (line.rfind("05", 0) == 0) out.push_back(line);
        return out;
    }
    // Keeps the order of the matches, so the comparisons also check that entries come out as the
    // server listed them.
    static std::vector<std::string> names(const std::vector<transfer::RemoteMatch>& m) {
        std::vector<std::string> out;
        for (const auto& x : m) out.push_back(x.entry.name);
        return out;
    }

    std::map<std::string, std::string> server;  // folder -> LIST output; missing: refused
    // Holds the folders in the order they were fetched. An answer from the cache adds nothing,
    // which is how the tests tell it from a new listing.
    std::vector<std::string> asked;
    bool connected = true;
    std::uintmax_t grow_to = 0;  // the listing file's size after the fetch (a sparse tail)
    std::string file_;
};

// Two of the names differ only in their first letter's case, so that a look-up by name can be seen
// to keep them apart.
const std::string www =
    "total 3\n"
    "-rw-r--r-- 1 u g 10 Dec 1 10:00 index.htm\n"
    "-rw-r--r-- 1 u g 20 Dec 1 10:00 Index.htm\n"
    "drwxr-xr-x 2 u g 4096 Dec 1 10:00 img\n"
    "drwxr-xr-x 2 u g 4096 Dec 1 10:00 css\n";

TEST_F(ListingCache, OneListServesFilesFoldersAndLookUps) {
    server["/www"] = www;
    auto l = listing();
    EXPECT_EQ(names(l.remote_dirfiles({"*.*"}, "/www", entry_file)), (std::vector<std::string>{"index.htm", "Index.htm"}));
    EXPECT_EQ(names(l.remote_dirfiles({"*.*"}, "/www", entry_folder)), (std::vector<std::string>{"img", "css"}));
    // A name is looked up with its case, unlike a mask: "Index.htm" finds the file of 20 bytes and
    // "INDEX.htm" finds none.
    auto one = l.remote_dirfile_info({"*.*"}, "/www", entry_file, "Index.htm");
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0].entry.size, 20u);
    EXPECT_EQ(one[0].type_match, "*.*");
    EXPECT_TRUE(l.remote_dirfile_info({"*.*"}, "/www", entry_file, "INDEX.htm").empty());
    // Five calls have been made so far, and one listing served them all.
    EXPECT_EQ(asked, (std::vector<std::string>{"/www"}));
    EXPECT_TRUE(std::filesystem::exists(file_));  // left for whoever looks

    // The folder's text is compared as it stands, so a slash at the end makes it a different
    // folder to the cache and costs another fetch.
    l.remote_dirfiles({"*.*"}, "/www/", entry_file);  // another key
    l.remote_dirfiles_resetinternalcache();
    l.remote_dirfiles({"*.*"}, "/www", entry_file);
    EXPECT_EQ(asked, (std::vector<std::string>{"/www", "/www/", "/www"}));
}

TEST_F(ListingCache, AHandedOutSequenceOutlivesTheNextListing) {
    server["/"] = www;
    server["/img"] = "-rw-r--r-- 1 u g 1 Dec 1 10:00 a.gif\n";
    server["/css"] = "";
    auto l = listing();
    std::vector<std::string> walked;
    // The loop walks the result of the first call while its body lists other folders, which
    // replaces what the cache holds. The result must therefore stand on its own; a view into the
    // cache would dangle after the first step.
    for (const auto& sub : l.remote_dirfiles({"*.*"}, "/", entry_folder)) {
        walked.push_back(sub.entry.name);
        l.remote_dirfiles({"*.*"}, "/" + sub.entry.name, entry_file);
    }
    EXPECT_EQ(walked, (std::vector<std::string>{"img", "css"}));
}

TEST_F(ListingCache, EmptyRefusedAndSpoiltListings) {
    server["/empty"] = "total 0\n";
    server["/bad"] = "-rw-r--r-- 1 u g x Dec 1 10:00 a\n";
    auto l = listing();
    // An empty folder is a real answer and is kept like one, so the second round does not ask
    // again.
    for (int i = 0; i < 2; ++i) EXPECT_TRUE(l.remote_dirfiles({"*.*"}, "/empty", entry_file).empty());
    // Refused once, remembered for the run, also after another folder was listed.
    for (int i = 0; i < 2; ++i) EXPECT_TRUE(l.remote_dirfiles({"*.*"}, "/refused", entry_file).empty());
    // "/empty" is fetched a second time because the cache holds one folder and "/refused" came in
    // between. Refusals are remembered separately, so "/refused" is not asked for again.
    EXPECT_TRUE(l.remote_dirfiles({"*.*"}, "/empty", entry_file).empty());
    EXPECT_TRUE(l.remote_dirfiles({"*.*"}, "/refused", entry_file).empty());
    EXPECT_EQ(asked, (std::vector<std::string>{"/empty", "/refused", "/empty"}));
    // A spoilt listing is never kept: the next call asks again.
    l.remote_dirfiles({"*.*"}, "/bad", entry_file);
    l.remote_dirfiles({"*.*"}, "/bad", entry_file);
    // Three fetches came before, and each of the two calls for "/bad" adds one.
    EXPECT_EQ(asked.size(), 5u);
    // A new run asks again for what was refused.
    l.remote_dirfiles_resetinternalcache();
    l.remote_dirfiles({"*.*"}, "/refused", entry_file);
    EXPECT_EQ(asked.back(), "/refused");
    EXPECT_EQ(asked.size(), 6u);
    // Without a connection nothing is had and nothing is kept.
    connected = false;
    server["/later"] = www;
    // The result is empty, as for an empty folder, but the failure must not be remembered as a
    // refusal. Once connected, the same call fetches the folder and gives its two files.
    EXPECT_TRUE(l.remote_dirfiles({"*.*"}, "/later", entry_file).empty());
    connected = true;
    EXPECT_EQ(l.remote_dirfiles({"*.*"}, "/later", entry_file).size(), 2u);
}

// The layer ends a longer listing; one left bigger anyway is not read.
TEST_F(ListingCache, AListingFileOverTheCapIsNotReadAndGoes) {
    server["/www"] = www;
    // One byte over the cap is enough. The start of the file is still a good listing, so an empty
    // result shows that the size was checked before reading.
    grow_to = ftp::ftplay_listing_cap + 1;
    auto l = listing();
    EXPECT_TRUE(l.remote_dirfiles({"*.*"}, "/www", entry_file).empty());
    // The oversized file is removed at once, unlike an ordinary listing file, which stays after it
    // has been read.
    EXPECT_FALSE(std::filesystem::exists(file_));
    // Asking for folders instead of files makes no difference: the refusal belongs to the folder's
    // listing and not to the kind of entry wanted.
    EXPECT_TRUE(l.remote_dirfiles({"*.*"}, "/www", entry_folder).empty());
    EXPECT_EQ(asked, (std::vector<std::string>{"/www"})) << "refused for the run";
}

TEST_F(ListingCache, CraftedNamesAreRefusedAndLogged) {
    // In the fourth line only the last carriage return belongs to the line end. The one inside
    // stays in the name as a control character, which makes the name invalid.
    server["/"] =
        "-rw-r--r-- 1 u g 1 Dec 1 10:00 ../x\n"
        "-rw-r--r-- 1 u g 1 Dec 1 10:00 a/b\n"
        "-rw-r--r-- 1 u g 1 Dec 1 10:00 a\\b\n"
        "-rw-r--r-- 1 u g 1 Dec 1 10:00 cr\rname.htm\r\n"
        "drwxr-xr-x 2 u g 1 Dec 1 10:00 ..\n"
        "-rw-r--r-- 1 u g 1 Dec 1 10:00 ok.htm\n";
    auto l = listing();
    EXPECT_EQ(names(l.remote_dirfiles({"*.*"}, "/", entry_file)), (std::vector<std::string>{"ok.htm"}));
    EXPECT_TRUE(l.remote_dirfiles({"*.*"}, "/", entry_folder).empty());
    std::string log = log_text();
    EXPECT_NE(log.find("Remote name refused: \"../x\""), std::string::npos) << log;
    EXPECT_NE(log.find("Remote name refused: \"a/b\""), std::string::npos);
    EXPECT_NE(log.find("Remote name refused: \"a\\b\""), std::string::npos);
    // ".." is left out silently, because servers list it as a matter of course and a message for
    // each folder would bury the others.
    EXPECT_EQ(log.find("Remote name refused: \"..\""), std::string::npos);
}

TEST_F(ListingCache, LinesAndListingsThatAreDroppedAreLoggedWithTheirFolder) {
    // The total, the blank line and the dot folder are expected and pass without a message. Seven
    // further lines give no entry and are each logged, while the two good files around them are
    // kept.
    server["/www/dir with space"] =
        "total 12\r\n"
        "\r\n"
        "drwxr-xr-x 2 u g 4096 Dec 1 10:00 .\r\n"
        "-rw-r--r-- 1 u g 1 Dec 1 10:00 Re: notes.txt\r\n"
        "-rw-r--r-- 1 u g 1 Dec 1 10:00\r\n"
        "odd \x1b[1mline\r\n"
        "lrwxrwxrwx 1 u g 1 Dec 1 10:00 up -> ..\r\n"
        "drwxr-xr-x 2 owner Domain Users 4096 Nov 5 10:00 images\r\n"
        "-rw-r--r-- 1 u g 1 Dec 16 99:00 _tdiff_\r\n"
        "-rw-r--r-- 1 u g 18446744073709551615 Dec 1 10:00 huge1\r\n"
        "-rw-r--r-- 1 u g 18446744073709551615 Dec 1 10:00 huge2\r\n"
        "-rw-r--r-- 1 u g 1 Dec 1 10:00 a.txt\r\n";
    server["/headed"] = "\n/:\n-rw-r--r-- 1 u g 1 Dec 1 10:00 a\n";
    server["/bad"] = "-rw-r--r-- 1 u g 1 Dec 1 10:00 a\n-rw-r--r-- 1 u g 1,5 Dec 1 10:00 b\t\n";
    auto l = listing();
    EXPECT_EQ(names(l.remote_dirfiles({"*.*"}, "/www/dir with space", entry_file)),
              (std::vector<std::string>{"Re: notes.txt", "a.txt"}));
    // The messages follow the order of the lines and name the folder. The escape byte appears as
    // \x1b, so a server's text cannot put control characters into the log, and the two oversized
    // files are reported one by one.
    EXPECT_EQ(errors_logged(), (std::vector<std::string>{
                                    "05Listing line of /www/dir with space skipped: \"-rw-r--r-- 1 u g 1 Dec 1 10:00\"",
                                    "05Listing line of /www/dir with space skipped: \"odd \\x1b[1mline\"",
                                    "05Listing line of /www/dir with space skipped: \"lrwxrwxrwx 1 u g 1 Dec 1 10:00 up -> ..\"",
                                    "05Listing line of /www/dir with space skipped: \"drwxr-xr-x 2 owner Domain Users 4096 Nov 5 10:00 images\"",
                                    "05Listing line of /www/dir with space skipped: \"-rw-r--r-- 1 u g 1 Dec 16 99:00 _tdiff_\"",
                                    "05Listing line of /www/dir with space skipped: \"-rw-r--r-- 1 u g 18446744073709551615 Dec 1 10:00 huge1\"",
                                    "05Listing line of /www/dir with space skipped: \"-rw-r--r-- 1 u g 18446744073709551615 Dec 1 10:00 huge2\"",
                                }));
    EXPECT_TRUE(l.remote_dirfiles({"*.*"}, "/bad", entry_file).empty());
    auto after = errors_logged();
    // Seven messages came from the first folder and one from this one. Its first line was
    // readable, yet the listing is dropped as a whole with a single message that quotes the line
    // at fault, the tab shown as \x09.
    ASSERT_EQ(after.size(), 8u);
    EXPECT_EQ(after[7], "05Listing of /bad dropped: a number cannot be read in \"-rw-r--r-- 1 u g 1,5 Dec 1 10:00 b\\x09\"");
    EXPECT_TRUE(l.remote_dirfiles({"*.*"}, "/headed", entry_file).empty());
    // The message quotes the header found, which tells a refused listing from one dropped for a
    // bad number.
    EXPECT_EQ(errors_logged().back(), "05Listing of /headed refused: it is headed \"/:\"");
}

TEST_F(ListingCache, ADroppedEntryIsNoLongerHandedOut) {
    server["/"] = "-rw-r--r-- 1 u g 2 Dec 1 10:00 _tdiff_\n-rw-r--r-- 1 u g 1 Dec 1 10:00 a\n";
    auto l = listing();
    ASSERT_EQ(l.remote_dirfiles({"*.*"}, "/", entry_file).size(), 2u);
    // Takes one entry out of the folder held in the cache, for both the walk and the look-up by
    // name. Nothing is fetched again, as the single request counted at the end shows, and the
    // other entry stays.
    l.forget_entry("/", "_tdiff_");
    EXPECT_EQ(names(l.remote_dirfiles({"*.*"}, "/", entry_file)), (std::vector<std::string>{"a"}));
    EXPECT_TRUE(l.remote_dirfile_info({"*.*"}, "/", entry_file, "_tdiff_").empty());
    EXPECT_EQ(l.remote_dirfile_info({"*.*"}, "/", entry_file, "a").size(), 1u);
    EXPECT_EQ(asked.size(), 1u);
}

}  // namespace
