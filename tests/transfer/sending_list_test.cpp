// The sending list's file: a file marked is written once, not the whole
// list again, and what a later life of the program reads back is the list.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <utility>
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
        next_life();
    }
    void TearDown() override { core::globals_reset(); }

    // The program starts again: the list is read from its file at first use.
    void next_life() {
        core::globals_reset();
        core::global_facts().link.log_box_add = [this](const std::string& l) { logged_.push_back(l); };
    }
    // The log lines since the last call.
    std::vector<std::string> take_log() { return std::exchange(logged_, {}); }

    static std::string line(const SiteFile& f) {
        return plat::Term::Comp("sending", {plat::Term::Text(f.first), plat::Term::Text(f.second)}).to_text() + "\n";
    }
    std::string file_text() const { return ftp_test::read_file(dir_ / "sending.lst"); }

    ftp_test::TempDir dir_{"sendinglist"};
    std::vector<std::string> logged_;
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

// A list that cannot be read whole keeps every mark it could read, says
// why, and while it is so no download comes over a local file: the mark of
// a cut copy may be the part that was lost. So it stays in the lives after,
// until its file is mended.
TEST_F(SendingList, AListNotReadWholeKeepsWhatItCouldAndRefusesDownloadsOverLocalFiles) {
    const SiteFile a{"S", "a.htm"}, b{"S", "d/b.htm"}, later{"S", "later.htm"}, other{"S", "other.htm"};
    struct Case {
        const char* name;
        std::string text;  // of the list's file; none when empty and !present
        bool present;
        const char* why;  // in the log line; none when the list is whole
        bool kept;        // a and b are read back
        std::string damaged;  // the line it could not read, kept in the file
    };
    const std::string ab = line(a) + line(b);
    const Case cases[] = {
        {"whole", ab + "\n", true, nullptr, true, ""},
        {"missing", "", false, nullptr, false, ""},
        {"a folder in its place", "", true, "(code=", false, ""},
        {"a line that is no mark", line(a) + "sending(\"S\",\n" + line(b) + "\n", true, "a line holds no mark", true,
         "\nsending(\"S\",\n"},
        {"a torn last line", ab + "sending(\"S\",\"c.h", true, "its last line is cut short", true,
         "\nsending(\"S\",\"c.h\n"},
        {"no closing empty line", ab, true, "it ends before its closing empty line", true, ""},
        {"empty", "", true, "it ends before its closing empty line", false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(dir_ / "sending.lst");
        if (std::string(c.name) == "a folder in its place")
            std::filesystem::create_directories(dir_ / "sending.lst");
        else if (c.present)
            ftp_test::write_file(dir_ / "sending.lst", c.text);
        next_life();
        EXPECT_EQ(transfer::sending_cut(a), c.kept);
        EXPECT_EQ(transfer::sending_cut(b), c.kept);
        auto log = take_log();
        if (!c.why) {
            EXPECT_TRUE(log.empty()) << ::testing::PrintToString(log);
            EXPECT_FALSE(transfer::sending_refuses_download(other, "/other.htm"));
            EXPECT_TRUE(take_log().empty());
            continue;
        }
        ASSERT_EQ(log.size(), 1u) << ::testing::PrintToString(log);
        EXPECT_EQ(log[0].rfind("05Error: the sending list " + (dir_ / "sending.lst") + " could not be read whole", 0), 0u)
            << log[0];
        EXPECT_NE(log[0].find(c.why), std::string::npos) << log[0];
        EXPECT_TRUE(transfer::sending_refuses_download(other, "/other.htm"));
        EXPECT_EQ(take_log(), std::vector<std::string>{"08Not received, the sending list could not be read whole: /other.htm"});
        if (std::string(c.name) == "a folder in its place") {
            EXPECT_FALSE(transfer::sending_mark(later)) << "nothing goes up without its mark";
            EXPECT_EQ(take_log().size(), 1u);
            continue;
        }
        // Marked and cleared in this life, the file is written again: what
        // it could not read stays, so the next life reads it not whole too.
        ASSERT_TRUE(transfer::sending_mark(later));
        transfer::sending_clear({b});
        next_life();
        EXPECT_EQ(transfer::sending_cut(a), c.kept);
        EXPECT_FALSE(transfer::sending_cut(b));
        EXPECT_TRUE(transfer::sending_cut(later));
        EXPECT_TRUE(transfer::sending_refuses_download(other, "/other.htm"));
        if (!c.damaged.empty()) {
            EXPECT_NE(file_text().find(c.damaged), std::string::npos) << file_text();
        }
        log = take_log();
        ASSERT_EQ(log.size(), 2u) << ::testing::PrintToString(log);
        EXPECT_NE(log[0].find("a line holds no mark"), std::string::npos) << log[0];
    }
}

// The whole list is written again when a mark is cleared: a write that
// fails half way (here at the file size limit) must leave the last list
// as it was, not a list cut short that the next life takes as the list.
TEST_F(SendingList, AWholeListWriteThatFailsHalfWayLeavesTheLastList) {
    const auto marked = files(400);
    for (const auto& f : marked) ASSERT_TRUE(transfer::sending_mark(f));
    ASSERT_GT(file_text().size(), 8192u);
    next_life();
    {
        struct rlimit old{}, small{};
        ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
        small = old;
        small.rlim_cur = 4096;
        auto sig = std::signal(SIGXFSZ, SIG_IGN);
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
        transfer::sending_clear({marked[0]});
        ::setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, sig);
    }
    auto log = take_log();
    ASSERT_EQ(log.size(), 1u) << ::testing::PrintToString(log);
    EXPECT_NE(log[0].find("writing the sending list"), std::string::npos) << log[0];
    EXPECT_FALSE(transfer::sending_cut(marked[0]));
    next_life();
    for (std::size_t i = 1; i < marked.size(); ++i) EXPECT_TRUE(transfer::sending_cut(marked[i])) << marked[i].second;
    EXPECT_FALSE(transfer::sending_refuses_download({"S", "other.htm"}, "/other.htm"));
    EXPECT_TRUE(take_log().empty());
    std::vector<std::string> left;
    for (const auto& e : std::filesystem::directory_iterator(dir_.path())) left.push_back(e.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"sending.lst"}) << "no temporary file is left";
}

}  // namespace
