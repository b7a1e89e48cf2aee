// The tree window's events: the keys that move the selection, clicks and
// double clicks on rows, the scroll bars' requests, size changes, and a tree
// of 100,000 rows scrolled to its end.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/testing.h"
#include "platform/paint.h"
#include "platform/scrollbars.h"
#include "tests/support/tree_fixture.h"
#include "tree/tree.h"

namespace {

using plat::Bar;
using plat::Event;
using testing_support::folder;
using testing_support::leaf;
using testing_support::TreeCall;
using testing_support::TreeTest;
using tree::Path;
using tree::TreeDom;
using tree::tree_event;

constexpr int up = 38, down = 40, pgup = 33, pgdn = 34, home = 36, end = 35, space = 32;

// Visible order: S, a, a/x, a/y (open, holds z), a/y/z, e (open, empty), f; g is closed.
TreeDom nested() {
    return folder("S", true,
                  {folder("a", true, {leaf('N', "x"), folder("y", true, {leaf('N', "z")})}), folder("e", true),
                   folder("g", false, {leaf('N', "hidden")}), leaf('N', "f")});
}

TreeDom many(int n, bool open = true) {
    std::vector<TreeDom> files;
    files.reserve(n);
    for (int i = 0; i < n; ++i) files.push_back(leaf('N', "f" + std::to_string(i)));
    return folder("S", open, std::move(files));
}

class Keys : public TreeTest {
protected:
    plat::Answer press(int key, int mods = plat::mod_none) {
        Event e = Event::of(plat::Ev::key_down);
        e.data = key;
        e.mods = mods;
        return plat::send(win_, e);
    }
    std::string selected() const {
        auto s = tree_->tree_getsel();
        if (!s) return "(none)";
        std::string r;
        for (const auto& n : s->folder) r += n + "/";
        return r + s->item.name;
    }
};

TEST_F(Keys, UpAndDownFollowTheVisibleItems) {
    make(nested());
    ASSERT_TRUE(tree_->tree_setsel({"S"}));
    std::vector<std::string> seen;
    for (int i = 0; i < 7; ++i) {
        press(down);
        seen.push_back(selected());
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"S/a", "S/a/x", "S/a/y", "S/a/y/z", "S/e", "S/g", "S/f"}));
    calls.clear();
    EXPECT_FALSE(press(down).handled);  // the last visible item: nothing at all
    EXPECT_TRUE(calls.empty());
    seen.clear();
    for (int i = 0; i < 7; ++i) {
        press(up);
        seen.push_back(selected());
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"S/g", "S/e", "S/a/y/z", "S/a/y", "S/a/x", "S/a", "S"}));
    EXPECT_EQ(calls.size(), 7u);
    EXPECT_EQ(calls.back(), (TreeCall{tree_event::selchange, "S", {}}));
    EXPECT_FALSE(press(up).handled);
    // Left, Right and Enter are the platform's.
    EXPECT_FALSE(press(37).handled);
    EXPECT_FALSE(press(39).handled);
    EXPECT_FALSE(press(plat::key_return).handled);
}

TEST_F(Keys, HomeEndAndPagesAlwaysEndOnAnItem) {
    make(folder("R", false, {leaf('N', "hidden")}));
    ASSERT_TRUE(tree_->tree_setsel({"R"}));
    EXPECT_FALSE(press(up).handled);
    EXPECT_FALSE(press(down).handled);
    calls.clear();
    for (auto [k, m] : {std::pair{pgup, 0}, {pgdn, 0}, {home, int(plat::mod_ctrl)}, {end, int(plat::mod_ctrl)},
                        {home, 0}, {end, 0}})
        EXPECT_TRUE(press(k, m).handled) << k;
    EXPECT_EQ(calls, std::vector<TreeCall>(6, TreeCall{tree_event::selchange, "R", {}}));
    EXPECT_EQ(selected(), "R");

    tree_.reset();
    plat::destroy(top_);
    make(nested());
    ASSERT_TRUE(tree_->tree_setsel({"S", "a", "x"}));
    press(end);
    EXPECT_EQ(selected(), "S/f");
    press(home);
    EXPECT_EQ(selected(), "S");
}

TEST_F(Keys, PageDownInA200PixelWindowMovesEightItems) {
    make(many(30), 200, 200);
    settle();
    ASSERT_EQ(plat::client_rect(win_).height(), 200);  // no horizontal bar: the names fit
    const int rows_per_page = 8;
    ASSERT_TRUE(tree_->tree_setsel({"S", "f0"}));
    press(pgdn);
    EXPECT_EQ(selected(), "S/f" + std::to_string(rows_per_page));
    press(pgup);
    EXPECT_EQ(selected(), "S/f0");
    press(pgup);  // fewer steps at the top
    EXPECT_EQ(selected(), "S");
    ASSERT_TRUE(tree_->tree_setsel({"S", "f25"}));
    press(pgdn);
    EXPECT_EQ(selected(), "S/f29");
}

TEST_F(Keys, AWindowUnderThreeRowsHighPagesByOneRowTheWayTheKeySays) {
    for (int h : {30, 50}) {
        SCOPED_TRACE(h);
        tree_.reset();
        if (top_) plat::destroy(top_);
        make(many(10), 200, h);
        ASSERT_LT(plat::client_rect(win_).height(), 60);
        ASSERT_TRUE(tree_->tree_setsel({"S", "f3"}));
        press(pgdn);
        EXPECT_EQ(selected(), "S/f4");
        press(pgup);
        EXPECT_EQ(selected(), "S/f3");
    }
}

// Without a selection no key moves anything; a key move erases the old mark,
// so the window then shows what a fresh paint shows.
TEST_F(Keys, KeysWithoutASelectionDoNothingAndAMoveLeavesOneMark) {
    make(nested());
    for (int k : {up, down, pgup, pgdn, space}) EXPECT_FALSE(press(k).handled) << k;
    EXPECT_TRUE(calls.empty());
    EXPECT_FALSE(tree_->tree_getsel());
    ASSERT_TRUE(tree_->tree_setsel({"S", "a"}));
    settle();
    for (int k : {down, down, up, end, home}) {
        SCOPED_TRACE(k);
        press(k);
        plat::Picture moved = shot();
        plat::invalidate(win_);
        EXPECT_TRUE(shot().same_pixels(moved));
    }
}

TEST_F(Keys, KeysOfTheKeyboardReachTheTreeThroughItsFocus) {
    make(nested());
    ASSERT_TRUE(tree_->tree_setsel({"S"}));
    plat::set_focus(win_);
    plat::key_press(win_, down);
    EXPECT_EQ(selected(), "S/a");
    EXPECT_EQ(plat::focused(), win_);
}

TEST_F(Keys, SpaceClicksTheSelectedItemsPictureAndNeverOpensAFolder) {
    make(nested());
    ASSERT_TRUE(tree_->tree_setsel({"S", "a"}));
    calls.clear();
    EXPECT_TRUE(press(space).handled);
    EXPECT_EQ(calls, (std::vector<TreeCall>{{tree_event::selchange, "a", {"S"}}}));
    EXPECT_TRUE(tree_->get_item({"S", "a"})->open);
}

TEST_F(Keys, ClicksSelectARowAndDoubleClicksOpenOrCloseAFolder) {
    auto& t = make(nested());
    // A press far right of a name still hits its row.
    plat::mouse_user(win_, plat::Ev::mousedown, 250, 45, plat::btn_left);
    plat::mouse_user(win_, plat::Ev::mouseup, 250, 45, plat::btn_left);
    EXPECT_EQ(selected(), "S/a/x");
    calls.clear();
    Event dbl = Event::of(plat::Ev::mousedbl);
    dbl.x = 200;
    dbl.y = 25;
    dbl.button = plat::btn_right;
    plat::send(win_, dbl);  // on a folder's row: closes it, no rightclick
    EXPECT_FALSE(t.get_item({"S", "a"})->open);
    EXPECT_EQ(calls, (std::vector<TreeCall>{{tree_event::before_close, "a", {"S"}}}));
    calls.clear();
    dbl.y = 85;  // f is now the fifth row: selected again, with the right button's rightclick
    plat::send(win_, dbl);
    EXPECT_EQ(calls, (std::vector<TreeCall>{{tree_event::selchange, "f", {"S"}}, {tree_event::rightclick, "f", {"S"}}}));
    calls.clear();
    Event below = Event::of(plat::Ev::mousedown);
    below.y = 150;
    below.button = plat::btn_left;
    EXPECT_FALSE(plat::send(win_, below).handled);
    EXPECT_EQ(selected(), "S/f");
    EXPECT_TRUE(calls.empty());
}

TEST_F(Keys, ScrollBarRequestsStepClampAndTrack) {
    make(many(40), 200, 150);
    const int max = plat::win_scroll_max(win_, Bar::vert), page = plat::win_scroll_page(win_, Bar::vert);
    plat::win_scroll_set_pos(win_, Bar::vert, 5);
    plat::win_scroll_user(win_, Bar::vert, plat::Note::line_up);
    EXPECT_EQ(vpos(), 0);
    plat::win_scroll_set_pos(win_, Bar::vert, max - page - 7);
    plat::win_scroll_user(win_, Bar::vert, plat::Note::line_down);
    EXPECT_EQ(vpos(), max - page);
    plat::win_scroll_user(win_, Bar::vert, plat::Note::thumb_track, 33);
    EXPECT_EQ(vpos(), 33);
    plat::win_scroll_user(win_, Bar::vert, plat::Note::thumb_position, 90);  // the release changes nothing
    EXPECT_EQ(vpos(), 33);
    // The page area moves the selection by a page, as PgDn does.
    ASSERT_TRUE(tree_->tree_setsel({"S", "f0"}));
    plat::win_scroll_user(win_, Bar::vert, plat::Note::page_down);
    EXPECT_EQ(tree_->tree_getsel()->item.name, "f" + std::to_string(plat::client_rect(win_).height() / 20 - 2));
    // Horizontal lines and pages both move 20 px.
    ASSERT_TRUE(plat::win_scroll_shown(win_, Bar::horz) || plat::win_scroll_max(win_, Bar::horz) > 0);
    plat::win_scroll_set_range(win_, Bar::horz, 0, 400);
    plat::win_scroll_user(win_, Bar::horz, plat::Note::line_down);
    EXPECT_EQ(hpos(), 20);
    plat::win_scroll_user(win_, Bar::horz, plat::Note::page_down);
    EXPECT_EQ(hpos(), 40);
    plat::win_scroll_user(win_, Bar::horz, plat::Note::page_up);
    EXPECT_EQ(hpos(), 20);
}

// A wheel notch is three line steps of the vertical bar, through the tree's
// own scroll handling; a window made smaller shows its bars at once.
TEST_F(Keys, TheWheelScrollsThreeRowsANotchAndASmallerWindowShowsItsBarsAtOnce) {
    make(many(40), 200, 150);
    const int page_max = plat::win_scroll_max(win_, Bar::vert) - plat::win_scroll_page(win_, Bar::vert);
    plat::wheel_user(win_, -1);
    EXPECT_EQ(vpos(), 60);
    plat::wheel_user(win_, -2);
    EXPECT_EQ(vpos(), 180);
    plat::wheel_user(win_, 1);
    EXPECT_EQ(vpos(), 120);
    plat::wheel_user(win_, -100);
    EXPECT_EQ(vpos(), page_max);
    plat::wheel_user(win_, 100);
    EXPECT_EQ(vpos(), 0);
    plat::Picture scrolled = shot();
    plat::invalidate(win_);
    EXPECT_TRUE(shot().same_pixels(scrolled));

    tree_.reset();
    plat::destroy(top_);
    make(many(5), 200, 300);  // fits: no bar
    ASSERT_FALSE(plat::win_scroll_shown(win_, Bar::vert));
    plat::move(win_, plat::Rect{0, 0, 200, 80});
    EXPECT_TRUE(plat::win_scroll_shown(win_, Bar::vert));  // before anything is painted
    EXPECT_EQ(plat::win_scroll_page(win_, Bar::vert), plat::client_rect(win_).height());
}

TEST_F(Keys, SizeChangesBringThePositionsBackIntoRange) {
    struct Case {
        const char* what;
        int files;        // rows of the tree
        int h, v;         // positions before the change
        int new_w, new_h; // the new client size given to e_size
        int want_h, want_v;
    };
    const std::vector<Case> cases = {
        {"a tree the new size holds whole goes back to the top and the left", 40, 30, 300, 200, 1000, 0, 0},
        {"positions past the new maximum are clamped", 40, 0, 700, 200, 150, 0, -1},
        {"positions in range stay", 40, 0, 100, 200, 150, 0, 100},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        tree_.reset();
        if (top_) plat::destroy(top_);
        make(many(c.files), 200, 150);
        plat::win_scroll_set_range(win_, Bar::horz, 0, 400);
        plat::win_scroll_set_page(win_, Bar::horz, 100);
        plat::win_scroll_set_pos(win_, Bar::horz, c.h);
        plat::win_scroll_set_pos(win_, Bar::vert, c.v);
        const int vmax = plat::win_scroll_max(win_, Bar::vert);
        plat::send(win_, Event::size(c.new_w, c.new_h));
        EXPECT_EQ(hpos(), c.want_h);
        EXPECT_EQ(vpos(), c.want_v < 0 ? std::min(c.v, vmax - c.new_h) : c.want_v);
    }
}

TEST_F(Keys, AHundredThousandRowsScrollToTheirLastRow) {
    make(many(100000), 200, 150);
    ASSERT_TRUE(tree_->tree_setsel({"S"}));
    press(end);
    EXPECT_EQ(selected(), "S/f99999");
    const int hc = plat::client_rect(win_).height();
    const int end_pos = plat::win_scroll_max(win_, Bar::vert) - plat::win_scroll_page(win_, Bar::vert);
    EXPECT_EQ(plat::win_scroll_max(win_, Bar::vert), 2 + 20 * 100001);
    EXPECT_EQ(vpos(), end_pos);  // as far as the clamp lets the last row go up
    auto hit = tree_->get_itembycoord(vpos() + hc - 15);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->item.name, "f99999");
    press(home);
    EXPECT_EQ(vpos(), 0);
    plat::win_scroll_user(win_, Bar::vert, plat::Note::thumb_track, end_pos);
    EXPECT_EQ(vpos(), end_pos);
    hit = tree_->get_itembycoord(vpos() + hc - 5);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->item.name, "f99999");
}

}  // namespace
