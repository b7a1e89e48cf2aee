// Folders held open: reaching a folder below one level by level without
// following a link, and the writes made relative to a held folder.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "platform/dir_handle.h"
#include "platform/error.h"
#include "platform/files_stream.h"
#include "tests/support/fixture.h"

namespace {

namespace fs = std::filesystem;

// Every test starts from the same tree: site holds the folders a and a/b, the file a/file and two
// links. The link out leads to a folder beside the site, and inside leads to the site's own a.
// Tests check that outside stays empty to show that no write went through a link.
class DirHandle : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = testing_support::new_program_folder("", false);
        site_ = dir_ + "/site";
        fs::create_directories(site_ + "/a/b");
        fs::create_directories(dir_ + "/outside");
        fs::create_directory_symlink(dir_ + "/outside", site_ + "/out");
        fs::create_directory_symlink(site_ + "/a", site_ + "/inside");
        put("a/file", "f");
    }
    void put(const std::string& rel, const std::string& bytes) {
        std::ofstream(site_ + "/" + rel, std::ios::binary) << bytes;
    }
    // A file that cannot be opened reads as an empty string, so the tests compare with texts that
    // are not empty.
    std::string read(const std::string& rel) const {
        std::ifstream in(site_ + "/" + rel, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    std::string dir_, site_;
};

TEST_F(DirHandle, AReachStopsAtALinkOrFileAndMakesOnlyWhatIsMissing) {
    auto site = plat::DirHandle::open(site_);
    ASSERT_TRUE(site);
    using R = plat::FolderReach;
    // The result and the presence of a folder are checked for every case, the stopping place just
    // where at is given.
    struct Case {
        std::vector<std::string> names;
        bool make;
        R::Result result;
        std::string at;  // below site_
    } cases[] = {
        {{}, false, R::opened, ""},
        {{"a", "b"}, false, R::opened, ""},
        {{"out"}, true, R::link, "out"},
        {{"out", "x"}, true, R::link, "out"},
        {{"inside", "b"}, true, R::link, "inside"},  // a link, even to a folder of the site
        {{"a", "file", "x"}, true, R::not_folder, "a/file"},
        {{"a", "new", "deeper"}, false, R::missing, "a/new"},
    };
    for (const auto& c : cases) {
        // The walk ends at the first level it cannot enter, and r.at names that level: a, new,
        // deeper without make stops at a/new, not at the last name.
        auto r = plat::reach_folder(*site, c.names, c.make);
        EXPECT_EQ(r.result, c.result) << ::testing::PrintToString(c.names);
        EXPECT_EQ(r.dir.has_value(), c.result == R::opened);
        if (!c.at.empty()) {
            EXPECT_EQ(r.at, site_ + "/" + c.at);
        }
    }
    // The link cases ran with make set, so a walk that followed out would have left the folder x
    // here.
    EXPECT_TRUE(fs::is_empty(dir_ + "/outside"));
    EXPECT_FALSE(fs::exists(site_ + "/a/new"));
    // The same names that were missing above now succeed, with both absent levels made and the
    // last one held.
    auto made = plat::reach_folder(*site, {"a", "new", "deeper"}, true);
    ASSERT_TRUE(made.dir);
    EXPECT_TRUE(fs::is_directory(site_ + "/a/new/deeper"));
    EXPECT_EQ(made.dir->path(), site_ + "/a/new/deeper");
    // A name of 256 bytes is over the usual limit of 255 for one file name. Such a failure is
    // thrown, not returned as a result.
    EXPECT_THROW(plat::reach_folder(*site, {std::string(256, 'n')}, true), plat::RunError);
}

TEST_F(DirHandle, AFolderReplacedAfterItsOpeningStillGetsTheWritesAndIsSeenMoved) {
    auto site = plat::DirHandle::open(site_);
    ASSERT_TRUE(site);
    auto a = plat::reach_folder(*site, {"a"}, false);
    ASSERT_TRUE(a.dir);
    // The held handle stays with the folder under its new name, while the old path now leads
    // outside. A write that went by path would land in outside.
    fs::rename(site_ + "/a", site_ + "/a.was");
    fs::create_directory_symlink(dir_ + "/outside", site_ + "/a");
    plat::BinFile f;
    // The temporary file is made in the held folder and known by its name there, which
    // rename_within then takes.
    const std::string temp = f.open_temp(*a.dir, "part");
    f.close();
    a.dir->rename_within(temp, "new");
    EXPECT_TRUE(fs::exists(site_ + "/a.was/new"));
    EXPECT_TRUE(fs::is_empty(dir_ + "/outside"));
    EXPECT_TRUE(site->still_at_path());
    // The path of a now leads to another folder than the held one, while the site's own path is
    // unchanged.
    EXPECT_FALSE(a.dir->still_at_path());
    // The folder b is still inside the held folder, yet the reach is refused because its starting
    // point is no longer at its path.
    EXPECT_EQ(plat::reach_folder(*a.dir, {"b"}, false).result, plat::FolderReach::moved);
}

TEST_F(DirHandle, WritesInAHeldFolderTreatLinksAsThemselves) {
    auto site = plat::DirHandle::open(site_);
    ASSERT_TRUE(site);
    fs::create_symlink(dir_ + "/outside/target", site_ + "/alias");
    std::ofstream(dir_ + "/outside/target") << "outside";
    // A copy from a link is refused; a copy or rename over one replaces the link.
    EXPECT_THROW(site->copy_within("alias", "copy"), plat::RunError);
    put("page", "page");
    ::chmod((site_ + "/page").c_str(), 0640);
    // The copy takes the place of the link and brings the contents and the permission bits, 0640,
    // with it. The file the link pointed to keeps its text.
    site->copy_within("page", "alias");
    EXPECT_FALSE(fs::is_symlink(site_ + "/alias"));
    EXPECT_EQ(read("alias"), "page");
    EXPECT_EQ(fs::status(site_ + "/alias").permissions() & fs::perms::all, fs::perms(0640));
    std::ifstream in(dir_ + "/outside/target");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "outside");
    // A replaced file keeps its bits; a new one gets the fresh ones less the umask.
    ::chmod((site_ + "/page").c_str(), 0604);
    // An existing file answers with its own bits, 0604, and the 0666 passed in is not used.
    EXPECT_EQ(site->file_mode("page", 0666), 0604u);
    // The umask belongs to the process, so it is set for these two checks and put back after them.
    // 0666 less 027 is 0640.
    const mode_t mask = ::umask(027);
    EXPECT_EQ(site->file_mode("none", 0666), 0640u);
    EXPECT_EQ(site->file_mode("out", 0666), 0640u) << "a link's bits are not the file's";
    ::umask(mask);
    // Removal takes the link, never what it points to.
    site->remove("alias", false);
    // The alias removed just above was the plain file left by the copy. It is made a link again
    // here so that removing a link is tried as well.
    fs::create_symlink(dir_ + "/outside/target", site_ + "/alias");
    site->remove("alias", false);
    EXPECT_TRUE(fs::exists(dir_ + "/outside/target"));
    // The second argument says whether a missing entry is accepted: with true nothing happens,
    // with false it is an error.
    EXPECT_NO_THROW(site->remove("alias", true));
    EXPECT_THROW(site->remove("alias", false), plat::RunError);
    // The stat describes the link itself and not the folder behind it.
    auto info = site->stat("out");
    ASSERT_TRUE(info);
    EXPECT_TRUE(info->is_link);
}

}  // namespace

namespace {

// An entry is reached by a full path or by a list of names. Either way the result is the held
// folder that contains it plus its last name, and nothing is opened unless every name on the way
// is plain.
TEST_F(DirHandle, AnEntryIsReachedByPlainNamesBelowTheHeldFolderOnly) {
    auto site = plat::DirHandle::open(site_);
    ASSERT_TRUE(site);
    using R = plat::FolderReach;
    struct Case {
        std::string path;
        R::Result result;
        std::string folder, name;  // where it was reached, below site_
    } cases[] = {
        {site_ + "/a/file", R::opened, "a", "file"},
        {site_ + "/top", R::opened, "", "top"},
        {site_ + "/out/file", R::link, "", ""},
        {site_ + "/a/../a/file", R::not_below, "", ""},
        {site_ + "/../outside/x", R::not_below, "", ""},
        {site_ + "/a/./file", R::not_below, "", ""},
        {site_ + "/a//file", R::not_below, "", ""},
        {site_ + "/a/", R::not_below, "", ""},
        {site_, R::not_below, "", ""},
        {site_ + "2/file", R::not_below, "", ""},
        {dir_ + "/outside/file", R::not_below, "", ""},
    };
    for (const auto& c : cases) {
        // The entry itself need not exist: top is not in the tree, yet its folder is reached. The
        // path must continue the held one at a slash, so site2/file is not below site, and dots or
        // doubled slashes are refused, not tidied up.
        auto r = plat::reach_entry(*site, c.path, plat::ReachFor::existing);
        EXPECT_EQ(r.folder.result, c.result) << c.path;
        if (c.result != R::opened) {
            EXPECT_FALSE(r.folder.dir) << c.path;
            continue;
        }
        ASSERT_TRUE(r.folder.dir) << c.path;
        EXPECT_EQ(r.folder.dir->path(), c.folder.empty() ? site_ : site_ + "/" + c.folder);
        EXPECT_EQ(r.name, c.name);
    }
    // By names as well: none may climb out or be more than one level.
    using F = plat::ReachFor;
    // The length 3 keeps the zero byte inside the last name; without it the string would end after
    // the a and be a good name.
    for (const std::vector<std::string>& names :
         {std::vector<std::string>{}, {".."}, {"..", "outside"}, {"a", "."}, {"a/b"}, {std::string("a\0b", 3)}})
        EXPECT_EQ(plat::reach_entry(*site, names, F::fresh_made).folder.result, R::not_below)
            << ::testing::PrintToString(names);
    // A name the write gives, on the way or at its end, is a plain name as
    // well; one of an entry already there need only be one level.
    for (const std::vector<std::string>& names :
         {std::vector<std::string>{"back\\slash"}, {"tab\tname", "file"}, {"a", "cr\r"}, {"a", "lf\nx"}, {"esc\x1b"},
          {"a", "del\x7f"}, {"\x01", "file"}}) {
        // Both ways of making a new entry refuse a backslash or a control byte, whether it stands
        // in the last name or in a folder on the way.
        for (F reach : {F::fresh, F::fresh_made})
            EXPECT_EQ(plat::reach_entry(*site, names, reach).folder.result, R::not_below)
                << ::testing::PrintToString(names);
        // For the three lists below the existing folder a, the same last name is accepted when the
        // entry is looked up as one already there.
        if (names.size() == 2 && names[0] == "a") {
            EXPECT_EQ(plat::reach_entry(*site, names, F::existing).folder.result, R::opened)
                << ::testing::PrintToString(names);
        }
    }
    EXPECT_TRUE(fs::is_empty(dir_ + "/outside"));
    auto count = [](const std::string& folder) {
        return std::distance(fs::directory_iterator(folder), fs::directory_iterator());
    };
    // Several refused lists were tried with fresh_made, so a name check that came after the making
    // would have left a folder behind.
    EXPECT_EQ(count(site_), 3) << "a, out and inside only: no folder made";
    // Any other byte is a plain name's.
    const std::vector<std::string> odd{"a", "new", " sp\xc3\xa9 ~!$*?.x "};
    EXPECT_EQ(plat::reach_entry(*site, odd, F::fresh_made).folder.result, R::opened);
    EXPECT_TRUE(fs::is_directory(site_ + "/a/new"));
}

TEST_F(DirHandle, AFolderIsRemovedAndAFileCopiedInByTheHeldFolder) {
    auto site = plat::DirHandle::open(site_);
    ASSERT_TRUE(site);
    // Only an empty real folder goes; a link is not one.
    EXPECT_THROW(site->remove_folder("a"), plat::RunError);
    // The first refusal is because a still holds entries, this one because out is a link; the link
    // must survive the attempt.
    EXPECT_THROW(site->remove_folder("out"), plat::RunError);
    EXPECT_TRUE(fs::is_symlink(site_ + "/out"));
    fs::create_directories(site_ + "/empty");
    site->remove_folder("empty");
    EXPECT_FALSE(fs::exists(site_ + "/empty"));
    // A file from anywhere comes in; onto itself it is already there.
    std::ofstream(dir_ + "/dropped") << "dropped";
    EXPECT_EQ(site->copy_in(dir_ + "/dropped", "in"), plat::CopyResult::copied);
    EXPECT_EQ(read("in"), "dropped");
    // Source and target are one file here. Opening the target for writing first would empty the
    // source, so the case is reported apart and the text must still be there.
    EXPECT_EQ(site->copy_in(site_ + "/in", "in"), plat::CopyResult::same_file);
    EXPECT_EQ(read("in"), "dropped");
}

}  // namespace
