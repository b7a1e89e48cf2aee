// Looking one name up in a folder, copying over a target, and files that
// must be new.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>

#include "platform/error.h"
#include "platform/files_lookup.h"
#include "tests/support/fixture.h"

namespace {

namespace fs = std::filesystem;

// Checks name lookup, copying, creation of new files and private folders against a real folder on
// disk, then looks at the outcome through std::filesystem and by reading bytes back. SetUp puts
// the same few entries in dir_ for each test: a file with mixed case, a name with a question mark,
// a folder, and links to a folder and to a file. Tests add their own files with put. Some compare
// counts or lists of entries before and after a call, so nothing else may be written to dir_ in
// between.
class FilesLookup : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = testing_support::new_program_folder("", false);
        put("Index.HTM", "a");
        put("a?b", "q");
        fs::create_directory(dir_ + "/Sub");
        // Leads out of the test folder to a folder that exists, so refusing it has to be because
        // it is a link.
        fs::create_directory_symlink("/tmp", dir_ + "/out");
        fs::create_symlink(dir_ + "/Index.HTM", dir_ + "/link.htm");
    }
    void put(const std::string& name, const std::string& bytes) {
        // The stream is a temporary, so the file is closed and its bytes written by the end of
        // this statement. An existing file is replaced.
        std::ofstream(dir_ + "/" + name, std::ios::binary) << bytes;
    }
    // Has no slash at its end; the paths below add one.
    std::string dir_;
};

TEST_F(FilesLookup, NamesAreLiteralAndCaseOnlyWhereAsked) {
    using plat::LookupKind;
    using plat::NameLookup;
    struct Case {
        const char* name;
        LookupKind kind;
        bool ignore_case;
        NameLookup::Result want;
        // The spelling on disk, not the one asked for: "index.htm" without regard to case must
        // give "Index.HTM".
        const char* found;
    } cases[] = {
        {"Index.HTM", LookupKind::file, false, NameLookup::found, "Index.HTM"},
        {"index.htm", LookupKind::file, false, NameLookup::missing, ""},
        {"index.htm", LookupKind::file, true, NameLookup::found, "Index.HTM"},
        {"a?b", LookupKind::file, false, NameLookup::found, "a?b"},
        {"axb", LookupKind::file, false, NameLookup::missing, ""},  // no wildcards
        {"*", LookupKind::file, true, NameLookup::missing, ""},
        {"Sub", LookupKind::file, false, NameLookup::missing, ""},
        {"sub", LookupKind::folder, true, NameLookup::found, "Sub"},
        {"out", LookupKind::folder, false, NameLookup::missing, ""},  // a link is no folder of ours
        {"link.htm", LookupKind::file, false, NameLookup::found, "link.htm"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto r = plat::find_name(dir_, c.name, c.kind, c.ignore_case);
        EXPECT_EQ(r.result, c.want);
        if (c.want == NameLookup::found) {
            EXPECT_EQ(r.info.name, c.found);
        }
    }
    // A folder that can't be read is failed, not missing, so callers can tell an error from a name
    // that is not there.
    EXPECT_EQ(plat::find_name(dir_ + "/none", "a", LookupKind::file, false).result, NameLookup::failed);
}

TEST_F(FilesLookup, ACopyReplacesItsTargetAndNeverWritesThroughALink) {
    put("new.htm", "fresh");
    put("victim", "keep");
    // The target is a link to victim; simply opening it for writing would put "fresh" into victim.
    fs::create_symlink(dir_ + "/victim", dir_ + "/new.bak");
    plat::copy_file_over(dir_ + "/new.htm", dir_ + "/new.bak");
    EXPECT_FALSE(fs::is_symlink(dir_ + "/new.bak"));
    EXPECT_EQ(testing_support::read_file(dir_ + "/new.bak"), "fresh");
    EXPECT_EQ(testing_support::read_file(dir_ + "/victim"), "keep");
    put("new.htm", "again");
    // This time the target is a plain file, left by the first copy, and is replaced as well.
    plat::copy_file_over(dir_ + "/new.htm", dir_ + "/new.bak");
    EXPECT_EQ(testing_support::read_file(dir_ + "/new.bak"), "again");

    // A missing source throws and leaves no stray copy behind.
    auto before = std::distance(fs::directory_iterator(dir_), fs::directory_iterator());
    EXPECT_THROW(plat::copy_file_over(dir_ + "/none", dir_ + "/none.bak"), plat::RunError);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), before);
}

TEST_F(FilesLookup, ACopyKeepsTheModeOfTheFileItReplacesOrTakesTheOriginalsLessTheUmask) {
    // Keeps only the nine permission bits, so the results compare directly with octal numbers.
    auto mode = [](const std::string& p) { return static_cast<unsigned>(fs::status(p).permissions()) & 0777u; };
    put("script.cgi", "new");
    fs::permissions(dir_ + "/script.cgi", fs::perms(0775));
    put("old.cgi", "old");
    fs::permissions(dir_ + "/old.cgi", fs::perms(0700));
    // The umask belongs to the whole process, so it is fixed for the two copies and put back
    // straight after. For the new file, 0775 less 022 gives 0755; the existing 0700 is kept as it
    // is.
    const mode_t before = ::umask(022);
    plat::copy_file_over(dir_ + "/script.cgi", dir_ + "/fresh.cgi");
    plat::copy_file_over(dir_ + "/script.cgi", dir_ + "/old.cgi");
    ::umask(before);
    EXPECT_EQ(mode(dir_ + "/fresh.cgi"), 0755u);
    EXPECT_EQ(mode(dir_ + "/old.cgi"), 0700u);
    EXPECT_EQ(testing_support::read_file(dir_ + "/old.cgi"), "new");
}

TEST_F(FilesLookup, ACopyOntoItselfWritesNothing) {
    put("page.htm", "own bytes");
    fs::create_hard_link(dir_ + "/page.htm", dir_ + "/hard.htm");
    fs::create_directory_symlink(dir_, dir_ + "/again");
    fs::create_symlink(dir_ + "/page.htm", dir_ + "/soft.htm");
    // Two names share these bytes. Putting a new file in place of either would drop the count to 1
    // even if the content looked the same.
    const auto links = fs::hard_link_count(dir_ + "/page.htm");
    // One file reached by its own name, a hard link, a linked folder, a soft link and a path with
    // "..", so comparing path strings would not be enough.
    for (const char* to : {"/page.htm", "/hard.htm", "/again/page.htm", "/soft.htm", "/Sub/../page.htm"}) {
        EXPECT_EQ(plat::copy_file_over(dir_ + "/page.htm", dir_ + to), plat::CopyResult::same_file) << to;
        EXPECT_EQ(testing_support::read_file(dir_ + "/page.htm"), "own bytes") << to;
    }
    EXPECT_TRUE(fs::is_symlink(dir_ + "/soft.htm"));
    EXPECT_EQ(fs::hard_link_count(dir_ + "/page.htm"), links);
    // Same name and bytes but another folder, which shows that a real copy is not mistaken for the
    // file itself.
    EXPECT_EQ(plat::copy_file_over(dir_ + "/page.htm", dir_ + "/Sub/page.htm"), plat::CopyResult::copied);
    EXPECT_EQ(testing_support::read_file(dir_ + "/Sub/page.htm"), "own bytes");
}

TEST_F(FilesLookup, AFailedCopyKeepsTheOldTargetAndLeavesNoTemporary) {
    // Far larger than the 4096-byte limit set below, so the copy breaks off after it has begun.
    put("big.htm", std::string(64 * 1024, 'b'));
    put("old.htm", "old");
    fs::create_directory(dir_ + "/full");
    // Makes the folder non-empty, so it can't be replaced by a rename.
    put("full/x", "x");
    // Sorted because the order of directory entries is not fixed, and recursive so a leftover
    // inside a subfolder is found too.
    auto entries = [this] {
        std::vector<std::string> out;
        for (const auto& e : fs::recursive_directory_iterator(dir_)) out.push_back(e.path().string());
        std::sort(out.begin(), out.end());
        return out;
    };
    const auto before = entries();
    // Unreadable after the open, cut off by the file-size limit, a folder in the way.
    EXPECT_THROW(plat::copy_file_over("/proc/self/mem", dir_ + "/old.htm"), plat::RunError);
    {
        struct rlimit old{}, small{};
        ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
        small = old;
        // Only the soft limit is lowered; the hard one stays, so the old value can be set again.
        small.rlim_cur = 4096;
        // The signal's default action would end the test program; when it is ignored, the write
        // fails with an error that the copy can report.
        auto sig = ::signal(SIGXFSZ, SIG_IGN);
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
        EXPECT_THROW(plat::copy_file_over(dir_ + "/big.htm", dir_ + "/old.htm"), plat::RunError);
        ::setrlimit(RLIMIT_FSIZE, &old);
        ::signal(SIGXFSZ, sig);
    }
    EXPECT_THROW(plat::copy_file_over(dir_ + "/big.htm", dir_ + "/full"), plat::RunError);
    EXPECT_EQ(testing_support::read_file(dir_ + "/old.htm"), "old");
    // The three failures together must leave exactly the entries that were there before, with no
    // partial file under another name.
    EXPECT_EQ(entries(), before);
}

TEST_F(FilesLookup, ANewFileIsNeverOneThatIsThere) {
    plat::write_new_file(dir_ + "/probe", "td");
    EXPECT_EQ(testing_support::read_file(dir_ + "/probe"), "td");
    // Read and write for the owner and nothing else: mode 0600.
    EXPECT_EQ(fs::status(dir_ + "/probe").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_THROW(plat::write_new_file(dir_ + "/probe", "x"), plat::RunError);
    // The link points to nothing, so a test for existence through it would call the name free, and
    // a plain create would make the file elsewhere.
    fs::create_symlink(dir_ + "/elsewhere", dir_ + "/planted");
    EXPECT_THROW(plat::write_new_file(dir_ + "/planted", "x"), plat::RunError);
    EXPECT_FALSE(fs::exists(dir_ + "/elsewhere"));
}

TEST_F(FilesLookup, APrivateFolderIsTheOwnersAlone) {
    const auto owner_only = fs::perms::owner_all;
    EXPECT_TRUE(plat::make_private_dir(dir_ + "/_temp"));
    EXPECT_EQ(fs::status(dir_ + "/_temp").permissions() & fs::perms::all, owner_only);
    // Opened to everyone, so the next call has something to correct in a folder that is already
    // there.
    fs::permissions(dir_ + "/_temp", fs::perms::all);
    EXPECT_TRUE(plat::make_private_dir(dir_ + "/_temp"));  // kept, and closed again
    EXPECT_EQ(fs::status(dir_ + "/_temp").permissions() & fs::perms::all, owner_only);
    EXPECT_FALSE(plat::make_private_dir(dir_ + "/out"));        // a link to a folder
    EXPECT_FALSE(plat::make_private_dir(dir_ + "/Index.HTM"));  // a file
    // The parent does not exist, and is not created along the way.
    EXPECT_FALSE(plat::make_private_dir(dir_ + "/none/_temp"));
}

}  // namespace
