// Folders listed ahead of a walk on helper threads: the same listings as
// list_dir, handed over once, and no more of them kept than the bounds.
#include "platform/list_ahead.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/support/ftp_servers.h"

namespace fs = std::filesystem;

namespace {

class ListAheadTest : public testing::Test {
protected:
    // Folder k with k % 5 + 1 files of k bytes.
    std::string folder(int k) const {
        const fs::path f = dir_ / ("f" + std::to_string(k));
        fs::create_directory(f);
        for (int i = 0; i <= k % 5; ++i)
            std::ofstream(f / ("x" + std::to_string(i))) << std::string(std::size_t(k), 'a');
        return f.string();
    }
    static void expect_same(const std::optional<std::vector<plat::FileInfo>>& got, const std::string& folder) {
        auto want = plat::list_dir(folder);
        ASSERT_EQ(got.has_value(), want.has_value()) << folder;
        if (!want) return;
        ASSERT_EQ(got->size(), want->size()) << folder;
        for (std::size_t i = 0; i < want->size(); ++i) {
            EXPECT_EQ((*got)[i].name, (*want)[i].name);
            EXPECT_EQ((*got)[i].size, (*want)[i].size);
            EXPECT_EQ((*got)[i].is_dir, (*want)[i].is_dir);
            EXPECT_EQ((*got)[i].mtime, (*want)[i].mtime);
        }
    }
    ftp_test::TempDir tmp_{"ahead"};
    const fs::path dir_{tmp_.path()};
};

TEST_F(ListAheadTest, NamedFoldersAreListedAheadAndHandedOverOnce) {
    const std::vector<std::string> folders = {folder(1), folder(2), folder(3)};
    const std::string missing = (dir_ / "gone").string();
    plat::ListAhead ahead;
    ahead.want({folders[0], missing, folders[1], folders[2]});
    ahead.settle();
    EXPECT_EQ(ahead.ready(), 4u);
    expect_same(ahead.take(folders[0]), folders[0]);
    EXPECT_FALSE(ahead.take(missing));  // a folder that cannot be read reads so ahead too
    expect_same(ahead.take(folders[1]), folders[1]);
    expect_same(ahead.take(folders[2]), folders[2]);
    EXPECT_EQ(ahead.taken_ahead(), 4u);
    EXPECT_EQ(ahead.listed_here(), 0u);
    // Taken once: the next take, and one of a folder never named, list now.
    expect_same(ahead.take(folders[0]), folders[0]);
    expect_same(ahead.take(dir_.string()), dir_.string());
    EXPECT_EQ(ahead.listed_here(), 2u);
    EXPECT_EQ(ahead.ready(), 0u);
}

TEST_F(ListAheadTest, KeepsNoMoreListingsOrEntriesThanItsBoundsAndDropsTheRestOnItsEnd) {
    std::vector<std::string> folders;
    for (int k = 0; k < 100; ++k) folders.push_back(folder(k));
    {
        plat::ListAhead ahead;
        ahead.want(folders);
        ahead.settle();
        EXPECT_EQ(ahead.ready(), 64u);
        // The walk takes them all, those made ahead and those not begun.
        for (const auto& f : folders) expect_same(ahead.take(f), f);
        EXPECT_EQ(ahead.taken_ahead() + ahead.listed_here(), folders.size());
        EXPECT_GE(ahead.taken_ahead(), 64u);
        // A walk that stops half way leaves listings behind: its end drops them.
        ahead.want(folders);
        ahead.settle();
    }
    // Bounded by entries too: folders of big listings are not all held.
    plat::ListAhead ahead(10);
    ahead.want(folders);  // one to five files each
    ahead.settle();
    EXPECT_GE(ahead.ready(), 2u);
    EXPECT_LE(ahead.ready(), 8u);  // the last begun while under ten, at most one a helper beside it
    // Each listing taken makes room again: a walk that keeps taking finds
    // every folder listed ahead.
    for (const auto& f : folders) {
        ahead.settle();
        expect_same(ahead.take(f), f);
    }
    EXPECT_EQ(ahead.taken_ahead(), folders.size());
}

TEST_F(ListAheadTest, TheLatestNamedAreListedFirstAsADeepWalkReadsThem) {
    // Folders named later come before those named earlier and not begun: a
    // walk going deep first reads a folder's subfolders before its siblings.
    std::vector<std::string> siblings, deeper;
    for (int k = 0; k < 70; ++k) {
        siblings.push_back((dir_ / ("s" + std::to_string(k))).string());
        fs::create_directory(siblings.back());
    }
    for (int k = 0; k < 3; ++k) {
        deeper.push_back(siblings[0] + "/d" + std::to_string(k));
        fs::create_directory(deeper.back());
    }
    plat::ListAhead ahead;
    ahead.want(siblings);
    ahead.settle();  // 64 made ahead, six not begun
    ahead.want(deeper);
    // Each listing taken frees a place: the deeper folders take the three.
    for (int k = 0; k < 3; ++k) expect_same(ahead.take(siblings[k]), siblings[k]);
    ahead.settle();
    for (const auto& d : deeper) expect_same(ahead.take(d), d);
    EXPECT_EQ(ahead.taken_ahead(), 6u);
    EXPECT_EQ(ahead.listed_here(), 0u);
    expect_same(ahead.take(siblings[69]), siblings[69]);  // still not begun
    EXPECT_EQ(ahead.listed_here(), 1u);
}

}  // namespace
