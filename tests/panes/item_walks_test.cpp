// The item walks: which files and folders a selected item stands for, and
// in which order they come.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "panes/panes_internal.h"
#include "panes/walks_internal.h"
#include "platform/error.h"
#include "tests/support/ftp_servers.h"

namespace {

namespace fs = std::filesystem;
using panes::WalkResult;

// Runs a walk to its end, which next() marks with an empty result. An error thrown on the way
// passes through to the caller.
std::vector<WalkResult> all(panes::ItemWalk w) {
    std::vector<WalkResult> out;
    while (auto r = w.next()) out.push_back(*r);
    return out;
}
std::vector<std::string> paths(const std::vector<WalkResult>& rs) {
    std::vector<std::string> out;
    for (const auto& r : rs) out.push_back(r.path);
    return out;
}

const std::string htm = "*.htm\tupload\tdownload\tASCII\t-no-";
// This pattern also matches names ending in .htm, so together with the row above it gives two rows
// for one file.
const std::string html = "*.htm*\tupload\tdownload\tASCII\t-no-";

// A small tree with a file at two depths, an empty folder and a link. a/link leads to a/b, so a
// walk that followed it would yield deep.htm a second time under another path.
class LocalWalk : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(root("a/b/c"));
        fs::create_directories(root("empty"));
        ftp_test::write_file(root("a/b/c/deep.htm"), "123");
        ftp_test::write_file(root("a/top.htm"), "12");
        ftp_test::write_file(root("a/note.txt"), "1");
        fs::create_directory_symlink(root("a/b"), root("a/link"));
    }
    std::string root(const std::string& rel = "") const { return rel.empty() ? dir_.path() : dir_ / rel; }
    ftp_test::TempDir dir_{"walks"};
};

TEST_F(LocalWalk, FolderWalksYieldDeepestFirstAndNeverFollowLinks) {
    struct Case {
        std::vector<std::string> types;
        int wanted;
        std::vector<std::string> rel;
    };
    // 0x40 asks for files and 0x10 for folders. A file comes once for each row that matches it, so
    // two rows give deep.htm and top.htm twice, and no rows give nothing. The link is yielded as
    // an item among the files under "*.*" but not among the folders, and the selected folder a is
    // not part of its own result.
    const Case cases[] = {
        {{"*.*"}, 0x40, {"a/b/c/deep.htm", "a/link", "a/note.txt", "a/top.htm"}},
        {{htm}, 0x40, {"a/b/c/deep.htm", "a/top.htm"}},
        {{htm, html}, 0x40, {"a/b/c/deep.htm", "a/b/c/deep.htm", "a/top.htm", "a/top.htm"}},
        {{}, 0x40, {}},
        {{"*.*"}, 0x10, {"a/b", "a/b/c"}},
    };
    for (const auto& c : cases) {
        auto got = all(panes::local_item_walk(root(), c.types, 0x10, root("a"), c.wanted));
        std::vector<std::string> rel;
        // Cuts the root and the slash after it, leaving paths relative to the root.
        for (auto& p : paths(got)) rel.push_back(p.substr(root().size() + 1));
        std::sort(rel.begin(), rel.end());  // the disk's own order within a folder
        EXPECT_EQ(rel, c.rel) << c.wanted << " " << c.types.size();
        // Post-order: the deepest folder's results come first.
        if (!got.empty()) {
            // Checked on the unsorted results, since the sorting above has lost the walk's own
            // order.
            EXPECT_NE(got.front().path.find("/c"), std::string::npos);
        }
    }
    EXPECT_TRUE(all(panes::local_item_walk(root(), {"*.*"}, 0x10, root("empty"), 0x40)).empty());
}

// The type rows are empty in these calls, so they cannot be what lets note.txt through; the 1 is
// its size in bytes. A missing file in an existing folder ends the walk quietly, as does asking a
// file for folders or passing an item kind of 0x20.
TEST_F(LocalWalk, ASelectedFileIsTakenWhateverItsType) {
    EXPECT_EQ(all(panes::local_item_walk(root(), {}, 0x40, root("a/note.txt"), 0x40)),
              (std::vector<WalkResult>{{root("a/note.txt"), 1}}));
    EXPECT_TRUE(all(panes::local_item_walk(root(), {}, 0x40, root("a/gone.htm"), 0x40)).empty());
    EXPECT_TRUE(all(panes::local_item_walk(root(), {}, 0x40, root("a/note.txt"), 0x10)).empty());
    EXPECT_TRUE(all(panes::local_item_walk(root(), {}, 0x20, root("a"), 0x40)).empty());
}

TEST_F(LocalWalk, AFolderThatCannotBeReadNamesTheSystemsReason) {
    // Gives the code of the error a walk throws, or 0 if it ends normally. The walk has to be run,
    // because the results are fetched by next().
    auto code_of = [](panes::ItemWalk walk) {
        try {
            all(std::move(walk));
        } catch (const plat::RunError& e) {
            return e.code;
        }
        return 0;
    };
    // The folder is missing here, not just the file. That is an error, while a missing file in a
    // readable folder gave an empty result above.
    EXPECT_EQ(code_of(panes::local_item_walk(root(), {}, 0x40, root("nowhere/x.htm"), 0x40)), 7002);  // no such folder
    EXPECT_EQ(code_of(panes::local_item_walk(root(), {"*.*"}, 0x10, root("nowhere"), 0x40)), 7002);
    EXPECT_EQ(code_of(panes::local_item_walk(root(), {"*.*"}, 0x10, root("a/note.txt"), 0x40)), 7020);  // not a folder
}

// A server stand-in: folders by path, each with subfolders and sized files.
struct Listing {
    std::map<std::string, std::vector<std::string>> folders;
    std::map<std::string, std::vector<std::pair<std::string, std::uint64_t>>> files;
    // The folders whose subfolders were asked for, in that order; it shows how far a walk has got.
    std::vector<std::string> listed;
};

// The callbacks refer to the Listing, so it must outlive the walk, and a change to it between two
// calls of next() is seen by later listings.
panes::ItemWalk fake_walk(Listing& l, int kind, const std::string& item, int wanted) {
    panes::WalkSource src;
    // For the root this joins "/" and "s1" to "//s1"; the fix must bring it back to "/s1", or the
    // lookups in the maps would find nothing.
    src.join = [](const std::string& f, const std::string& n) { return panes::remote_path_fix(f + "/" + n); };
    src.folders = [&l](const std::string& f) {
        l.listed.push_back(f);
        // Returns a copy of the list. A path that is not in the map gets an empty list, so folders
        // without children need no entry.
        return l.folders[f];
    };
    src.files = [&l, join = src.join](const std::string& f) {
        std::vector<WalkResult> out;
        for (auto& [n, s] : l.files[f]) out.push_back({join(f, n), s});
        return out;
    };
    src.single = [](const std::string& f) { return std::optional<WalkResult>(WalkResult{f, 7}); };
    return panes::ItemWalk(src, kind, item, wanted);
}

TEST(RemoteWalkOrder, RootGivesSingleSlashesAndFoldersComeAfterTheirChildren) {
    Listing l;
    l.folders = {{"/", {"s1", "s2"}}, {"/s1", {"t"}}};
    l.files = {{"/", {{"r.htm", 1}}}, {"/s1", {{"x.htm", 2}}}, {"/s1/t", {{"y.htm", 3}}}, {"/s2", {{"z.htm", 4}}}};
    // The walk goes down / to /s1 to /s1/t, yields y.htm there, then x.htm on the way back, then
    // z.htm of /s2, and r.htm of the root last. Asked for folders it keeps the same order and
    // leaves out "/" itself.
    EXPECT_EQ(all(fake_walk(l, 0x10, "/", 0x40)),
              (std::vector<WalkResult>{{"/s1/t/y.htm", 3}, {"/s1/x.htm", 2}, {"/s2/z.htm", 4}, {"/r.htm", 1}}));
    EXPECT_EQ(paths(all(fake_walk(l, 0x10, "/", 0x10))), (std::vector<std::string>{"/s1/t", "/s1", "/s2"}));
}

TEST(RemoteWalkOrder, ResultsComeOneAtATimeAsTheWalkGoesOn) {
    Listing l;
    l.folders = {{"/w", {"a", "b"}}};
    l.files = {{"/w/a", {{"1", 1}}}, {"/w/b", {{"2", 2}}}};
    auto w = fake_walk(l, 0x10, "/w", 0x40);
    ASSERT_EQ(w.next()->path, "/w/a/1");
    EXPECT_EQ(l.listed, (std::vector<std::string>{"/w", "/w/a"}));  // b not read yet
    // The names a and b were taken when /w was listed, so the walk still goes on to b.
    l.folders["/w"] = {};  // a change now does not disturb the parent's enumeration
    EXPECT_EQ(w.next()->path, "/w/b/2");
    EXPECT_FALSE(w.next());
}

TEST(RemoteWalkOrder, TheFolderOfARemoteFileIsListedAsTheTreeListsIt) {
    // A file directly below the root keeps "/" as its folder, while a bare name has an empty one.
    // Relative paths stay relative.
    const std::pair<std::string, std::string> table[] = {
        {"/a.htm", "/"}, {"/www/a.htm", "/www"}, {"www/sub/a.htm", "www/sub"}, {"a.htm", ""}};
    for (const auto& [file, folder] : table) EXPECT_EQ(panes::remote_parent(file), folder) << file;
}

}  // namespace
