// The sending list's file: a file marked is written once, not the whole
// list again, and what a later life of the program reads back is the list.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/globals.h"
#include "platform/files.h"
#include "platform/term.h"
#include "tests/support/ftp_servers.h"
#include "transfer/transfer.h"

namespace {

using transfer::SiteFile;

class SendingList : public ::testing::Test {
protected:
    void SetUp() override {
        plat::set_program_folder(dir_.path());
        core::globals_reset();
    }
    void TearDown() override { core::globals_reset(); }

    // The program starts again: the list is read from its file at first use.
    static void next_life() { core::globals_reset(); }

    static std::string line(const SiteFile& f) {
        return plat::Term::Comp("sending", {plat::Term::Text(f.first), plat::Term::Text(f.second)}).to_text() + "\n";
    }
    std::string file_text() const { return ftp_test::read_file(dir_ / "sending.lst"); }

    ftp_test::TempDir dir_{"sendinglist"};
};

std::vector<SiteFile> files(int n, const std::string& site = "S") {
    std::vector<SiteFile> out;
    for (int i = 0; i < n; ++i) out.emplace_back(site, "d" + std::to_string(i % 7) + "/page" + std::to_string(i) + ".htm");
    return out;
}

TEST_F(SendingList, AFileMarkedIsWrittenOnceAndTheListReadsBack) {
    const auto marked = files(400);
    std::string all;
    for (const auto& f : marked) all += line(f);
    const auto before = transfer::sending_list_bytes_written();
    for (const auto& f : marked) transfer::sending_mark(f);
    transfer::sending_mark(marked[10]);  // listed already
    // Each file's line and a closing empty line; the whole list each time
    // would be 200 times that.
    EXPECT_LE(transfer::sending_list_bytes_written() - before, all.size() + 2 * marked.size());
    EXPECT_EQ(file_text(), all + "\n");

    next_life();
    for (const auto& f : marked) EXPECT_TRUE(transfer::sending_cut(f)) << f.second;
    EXPECT_FALSE(transfer::sending_cut({"S", "d0/other.htm"}));
    EXPECT_FALSE(transfer::sending_cut({"T", marked[0].second}));
}

TEST_F(SendingList, WhatIsClearedLeavesTheFileAndWhatIsMarkedAfterFollowsTheRest) {
    // An earlier life left a longer list: its tail past the closing empty
    // line means nothing.
    const auto old = files(6, "Old");
    std::string left;
    for (const auto& f : old) left += line(f);
    ftp_test::write_file(dir_ / "sending.lst", line(old[0]) + line(old[1]) + "\n" + left);
    EXPECT_TRUE(transfer::sending_cut(old[1]));
    EXPECT_FALSE(transfer::sending_cut(old[2]));

    const auto marked = files(30);
    for (const auto& f : marked) transfer::sending_mark(f);
    std::vector<SiteFile> whole(marked.begin(), marked.begin() + 20);
    whole.push_back(old[0]);
    whole.emplace_back("S", "never/listed.htm");
    transfer::sending_clear(whole);
    const SiteFile later{"S", "after/clear.htm"};
    transfer::sending_mark(later);

    std::string rest = line(old[1]);
    for (std::size_t i = 20; i < marked.size(); ++i) rest += line(marked[i]);
    rest += line(later);
    EXPECT_EQ(file_text().substr(0, rest.size() + 1), rest + "\n");

    next_life();
    EXPECT_FALSE(transfer::sending_cut(old[0]));
    EXPECT_TRUE(transfer::sending_cut(old[1]));
    EXPECT_FALSE(transfer::sending_cut(marked[0]));
    EXPECT_TRUE(transfer::sending_cut(marked[25]));
    EXPECT_TRUE(transfer::sending_cut(later));
    EXPECT_FALSE(transfer::sending_cut(old[3]));
}

TEST_F(SendingList, ARenamedSiteTakesItsMarksAlongForThisLifeAndTheNext) {
    ftp_test::write_file(dir_ / "sending.lst",
                         line({"Old", "a.htm"}) + line({"Old", "b.htm"}) + line({"New", "a.htm"}) +
                             line({"Other", "a.htm"}) + "\n");
    ASSERT_TRUE(transfer::sending_mark({"Old", "c.htm"}));
    transfer::sending_site_renamed("Old", "New");
    for (int life = 0; life < 2; ++life) {
        SCOPED_TRACE(life);
        for (const char* rel : {"a.htm", "b.htm", "c.htm"}) {
            EXPECT_TRUE(transfer::sending_cut({"New", rel})) << rel;
            EXPECT_FALSE(transfer::sending_cut({"Old", rel})) << rel;
        }
        EXPECT_TRUE(transfer::sending_cut({"Other", "a.htm"}));
        next_life();
    }
    const std::string text = file_text();
    EXPECT_EQ(text.substr(0, text.find("\n\n") + 2),
              line({"New", "a.htm"}) + line({"New", "b.htm"}) + line({"Other", "a.htm"}) + line({"New", "c.htm"}) +
                  "\n");
}

TEST_F(SendingList, AMarkItsFileCannotHoldIsRefusedAndLeavesNothingBehind) {
    const SiteFile f{"S", "a.htm"};
    std::filesystem::create_directories(dir_ / "sending.lst");
    EXPECT_FALSE(transfer::sending_mark(f));
    EXPECT_FALSE(transfer::sending_cut(f)) << "nothing was sent";
    std::filesystem::remove(dir_ / "sending.lst");
    EXPECT_TRUE(transfer::sending_mark(f));
    next_life();
    EXPECT_TRUE(transfer::sending_cut(f));
}

}  // namespace
