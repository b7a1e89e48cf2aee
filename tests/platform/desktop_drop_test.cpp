// Files dropped from the desktop: which window takes the drag, and what the
// drop notice's handle gives its handler.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/drops.h"
#include "platform/gui.h"
#include "platform/testing.h"

namespace {

using plat::Answer;
using plat::Ev;
using plat::Event;
using plat::Win;

struct Drop {
    Win win;
    std::vector<std::string> files;
    plat::Point at;
};

// One handler records for three windows, so Drop::win tells which of them got a notice. inner_
// lies inside taker_, and other_ stands beside it under top_. At the start taker_ alone accepts
// files.
class Drops : public ::testing::Test {
protected:
    void SetUp() override {
        plat::app_init();
        top_ = plat::create_top("drops", plat::Rect{40, 40, 440, 340}, plat::st_none, {}, {},
                                [](Win, const Event&) { return Answer::declined(); });
        // The file names and the point are read before drag_finish, because a finished handle
        // gives nothing. The handle itself is kept so that a test can query it afterwards.
        auto record = [this](Win w, const Event& e) {
            if (e.kind != Ev::native || e.msg != plat::nm_dropfiles) return Answer::declined();
            // A notice without a point is stored as -1, -1, a value that none of the tests
            // expects.
            Drop d{w, {}, plat::drag_query_point(e.wparam).value_or(plat::Point{-1, -1})};
            // The list has no count to ask for: the loop runs until an index yields no file.
            for (std::size_t i = 0; auto f = plat::drag_query_file(e.wparam, i); ++i) d.files.push_back(*f);
            plat::drag_finish(e.wparam);
            handles_.push_back(e.wparam);
            drops_.push_back(d);
            return Answer::done();
        };
        taker_ = plat::create_child(top_, 1, plat::Rect{10, 10, 210, 210}, "", plat::st_none, record);
        inner_ = plat::create_child(taker_, 2, plat::Rect{50, 60, 150, 160}, "", plat::st_none, record);
        other_ = plat::create_child(top_, 3, plat::Rect{220, 10, 390, 210}, "", plat::st_none, record);
        // The handler looks at Ev::native events alone, so the recording windows are switched to
        // native delivery.
        for (Win w : {taker_, inner_, other_}) plat::set_native_delivery(w, true);
        plat::drag_accept_files(taker_, true);
        plat::process_pending();
    }
    void TearDown() override {
        plat::destroy(top_);
        plat::process_pending();
    }
    Win top_ = plat::no_win, taker_ = plat::no_win, inner_ = plat::no_win, other_ = plat::no_win;
    std::vector<Drop> drops_;
    std::vector<plat::DropHandle> handles_;
};

TEST_F(Drops, OnlyAWindowThatAcceptsTakesTheDragAndItsChildrenPassItOn) {
    const std::vector<std::string> one{"/tmp/a.htm"};
    EXPECT_FALSE(plat::desktop_drop(other_, one, {20, 20}));
    EXPECT_TRUE(plat::desktop_drop(taker_, one, {20, 30}));
    EXPECT_TRUE(plat::desktop_drop(inner_, one, {5, 7}));  // the child takes none: its parent does
    EXPECT_TRUE(drops_.empty());                          // posted, not sent
    plat::process_pending();
    ASSERT_EQ(drops_.size(), 2u);
    EXPECT_EQ(drops_[0].win, taker_);
    EXPECT_EQ(drops_[0].files, one);
    EXPECT_EQ(drops_[0].at.x, 20);
    EXPECT_EQ(drops_[0].at.y, 30);
    EXPECT_EQ(drops_[1].win, taker_);
    // inner_ starts at 50, 60 inside taker_, so its point 5, 7 becomes 55, 67.
    EXPECT_EQ(drops_[1].at.x, 55);  // in the taker's client pixels
    EXPECT_EQ(drops_[1].at.y, 67);

    // Only files of this machine: a drag of other addresses is refused, and
    // what is not a local file is left out of a drop.
    EXPECT_FALSE(plat::desktop_drop_urls(taker_, {"http://example.org/a.htm", "file://elsewhere/b.htm"}, {20, 30}));
    // One local file is enough for the drag to be taken. The localhost address becomes the plain
    // path /tmp/c.htm, and the ftp one is dropped from the list.
    EXPECT_TRUE(plat::desktop_drop_urls(taker_, {"ftp://example.org/a.htm", "file://localhost/tmp/c.htm"}, {20, 30}));
    plat::process_pending();
    ASSERT_EQ(drops_.size(), 3u);
    EXPECT_EQ(drops_[2].files, (std::vector<std::string>{"/tmp/c.htm"}));

    // Acceptance can change while the windows live. The refused drop posts nothing, so the count
    // goes from 3 to 4 with the drop on other_ alone.
    plat::drag_accept_files(taker_, false);
    EXPECT_FALSE(plat::desktop_drop(taker_, one, {20, 30}));
    plat::drag_accept_files(other_, true);
    EXPECT_TRUE(plat::desktop_drop(other_, one, {20, 20}));
    plat::process_pending();
    ASSERT_EQ(drops_.size(), 4u);
    EXPECT_EQ(drops_[3].win, other_);
}

TEST_F(Drops, PathsComeWholeInOrderAndTheFinishedHandleGivesNothing) {
    // Each round adds 19 characters to the first 4, so 158 rounds give a folder path of 3006.
    std::string deep = "/tmp";
    while (deep.size() < 3000) deep += "/folder with spaces";
    // The names must arrive byte for byte: %25 is not decoded, # and ? cut nothing off, and the
    // byte ff, which is not valid UTF-8, is kept.
    const std::vector<std::string> files{deep + "/last.htm", "/tmp/ünïcödé €.htm", "/tmp/50%25 #1 ?x.htm",
                                         "/tmp/a\tb", "/tmp/raw\xff.htm"};
    ASSERT_TRUE(plat::desktop_drop(taker_, files, {1, 1}));
    plat::process_pending();
    ASSERT_EQ(drops_.size(), 1u);
    EXPECT_EQ(drops_[0].files, files);
    // The handler has already finished this handle, so neither files nor point can be had from it.
    // A handle of 0 likewise yields no file.
    EXPECT_FALSE(plat::drag_query_file(handles_[0], 0));
    EXPECT_FALSE(plat::drag_query_point(handles_[0]));
    EXPECT_FALSE(plat::drag_query_file(0, 0));
}

}  // namespace
