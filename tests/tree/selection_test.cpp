// Selecting items: by path, scrolling the selection into view, clicks on a
// folder's box and on items, and the item under a point.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/paint.h"
#include "platform/scrollbars.h"
#include "tests/support/tree_fixture.h"
#include "tree/tree.h"

namespace {

using plat::Bar;
using plat::Rect;
using testing_support::TreeCall;
using testing_support::folder;
using testing_support::leaf;
using testing_support::TreeTest;
using tree::Path;
using tree::TreeDom;
using tree::tree_event;

// Rows: S 2, www 22, sub (closed) 42, a.htm 62, a.htm again 82, b.htm 102, z (closed) 122.
TreeDom site() {
    return folder("S", true,
                  {folder("www", true, {folder("sub", false, {leaf('N', "deep.htm")}), leaf('N', "a.htm"),
                                        leaf('U', "a.htm"), leaf('N', "b.htm")}),
                   folder("z", false)});
}

// Many rows, for scrolling: S holding f0 .. f{n-1}.
TreeDom long_list(int n) {
    std::vector<TreeDom> files;
    for (int i = 0; i < n; ++i) files.push_back(leaf('N', "f" + std::to_string(i)));
    return folder("S", true, files);
}

class Selection : public TreeTest {};

TEST_F(Selection, ByPathGivesTheItemItsFolderAndTheRectangleOfItsName) {
    auto& t = make(site());
    EXPECT_FALSE(t.tree_getsel());  // nothing right after tree_init
    auto root = t.get_selectionbypath({"S"});
    ASSERT_TRUE(root);
    EXPECT_TRUE(root->folder.empty());
    EXPECT_EQ(root->rect, (Rect{40, 2, 44 + width_of("S"), 22}));

    auto second = t.get_selectionbypath({"S", "www", "a.htm"});  // the first of two
    ASSERT_TRUE(second);
    EXPECT_EQ(second->item.box, 'N');
    EXPECT_EQ(second->rect, (Rect{80, 62, 84 + width_of("a.htm"), 82}));
    EXPECT_EQ(second->folder, (Path{"S", "www"}));

    auto closed = t.get_selectionbypath({"S", "www", "sub", "deep.htm"});  // stops at the closed folder
    ASSERT_TRUE(closed);
    EXPECT_EQ(closed->item.name, "sub");
    EXPECT_EQ(closed->folder, (Path{"S", "www"}));
    EXPECT_EQ(closed->rect.t, 42);

    EXPECT_EQ(t.get_selectionbypath({"S", "z"})->rect.t, 142 - 20);
    EXPECT_FALSE(t.get_selectionbypath({"S", "www", "b.htm", "x"}));  // through a file
    EXPECT_FALSE(t.get_selectionbypath({"S", "nope"}));
    EXPECT_FALSE(t.get_selectionbypath({}));
}

TEST_F(Selection, SetselMarksReportsAndFailsWithNothingSelected) {
    auto& t = make(site());
    ASSERT_TRUE(t.tree_setsel({"S", "www", "b.htm"}));
    EXPECT_EQ(calls, (std::vector<TreeCall>{{tree_event::selchange, "b.htm", {"S", "www"}}}));
    calls.clear();
    EXPECT_FALSE(t.tree_setsel({"S", "missing"}));
    EXPECT_FALSE(t.tree_getsel());
    EXPECT_TRUE(calls.empty());

    ASSERT_TRUE(t.tree_setsel({"S"}));
    plat::Picture marked = shot();
    calls.clear();
    ASSERT_TRUE(t.tree_setsel({}));  // removes the selection and its mark, no event
    EXPECT_FALSE(t.tree_getsel());
    EXPECT_TRUE(calls.empty());
    plat::Picture cleared = shot();
    EXPECT_FALSE(cleared.same_pixels(marked));
    plat::invalidate(win_);
    EXPECT_TRUE(shot().same_pixels(cleared));  // what a repaint without a selection shows
}

TEST_F(Selection, ScrollingIntoViewKeepsTenPixelsToTheEdge) {
    auto& t = make(long_list(40), 200, 150);
    const int hc = plat::client_rect(win_).height();
    const int page_max = plat::win_scroll_max(win_, Bar::vert) - plat::win_scroll_page(win_, Bar::vert);
    ASSERT_GT(page_max, 200);
    struct Case {
        const char* what;
        int from;      // the view's position
        int file;      // the file selected, -1 the root
        int expected;  // the view's position afterwards
    };
    auto bottom_of = [](int file) { return 2 + 20 * (file + 1) + 20; };
    auto top_of = [](int file) { return 2 + 20 * (file + 1); };
    // With hc the client height, a row whose bottom is 5 px below the window moves the view by 15.
    const int five_below = [&] {
        for (int f = 0; f < 40; ++f)
            if ((bottom_of(f) - hc) > 0) return f;
        return 0;
    }();
    const int from_five = bottom_of(five_below) - hc - 5;
    const std::vector<Case> cases = {
        {"a row 5 px below moves the view down by 15", from_five, five_below, from_five + 15},
        {"a row above ends 10 px below the top", top_of(20) + 5, 20, top_of(20) - 10},
        {"as far as position 0", 15, -1, 0},
        {"a row seen whole does not move the view", 100, 6, 100},
        {"the clamp stops at the range maximum minus the page", page_max - 40, 39, page_max},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(t.tree_setsel({}));
        plat::win_scroll_set_pos(win_, Bar::vert, c.from);
        ASSERT_EQ(vpos(), c.from);
        ASSERT_TRUE(t.tree_setsel(c.file < 0 ? Path{"S"} : Path{"S", "f" + std::to_string(c.file)}));
        EXPECT_EQ(vpos(), c.expected);
        EXPECT_EQ(hpos(), 0);
    }
}

TEST_F(Selection, ClicksInAFoldersBoxOpenOrCloseItElsewhereTheySelect) {
    auto& t = make(site());
    auto sub = t.get_itembycoord(45);
    ASSERT_TRUE(sub);
    ASSERT_EQ(sub->item.name, "sub");
    const Rect r = sub->rect;  // left = 42 + 38
    // The box zone is strictly between left - 40 and left - 20.
    for (int x : {r.l - 40, r.l - 20, r.l + 3}) {
        SCOPED_TRACE(x);
        calls.clear();
        t.process_click(sub->folder, sub->item, plat::Point{x, 45}, r, 0);
        EXPECT_EQ(calls, (std::vector<TreeCall>{{tree_event::selchange, "sub", {"S", "www"}}}));
        EXPECT_FALSE(t.get_item({"S", "www", "sub"})->open);
    }
    // A right click in a closed folder's box opens it: before_open, no rightclick.
    calls.clear();
    on_event = [](tree::TreeObject& tr, tree_event ev, const TreeDom&, const Path& where) {
        if (ev == tree_event::before_open) tr.add_items(tree::list_append(where, {"sub"}), {leaf('F', "added.htm")});
    };
    t.process_click(sub->folder, sub->item, plat::Point{r.l - 30, 45}, r, 1);
    EXPECT_EQ(calls, (std::vector<TreeCall>{{tree_event::before_open, "sub", {"S", "www"}}}));
    TreeDom opened = *t.get_item({"S", "www", "sub"});
    EXPECT_TRUE(opened.open);
    EXPECT_EQ(opened.children.size(), 2u);  // what the owner added is kept
    EXPECT_EQ(t.tree_getsel()->item.name, "sub");
    settle();
    EXPECT_EQ(plat::win_scroll_max(win_, Bar::vert), 182);  // two rows more once painted
    auto below = t.get_itembycoord(65);
    ASSERT_TRUE(below);
    EXPECT_EQ(below->item.name, "added.htm");  // shown once the folder opened

    // Closing it through the box: before_close, and the window is painted at once.
    on_event = nullptr;
    calls.clear();
    auto now = t.get_itembycoord(45);
    t.process_click(now->folder, now->item, plat::Point{r.l - 21, 45}, now->rect, 0);
    EXPECT_EQ(calls, (std::vector<TreeCall>{{tree_event::before_close, "sub", {"S", "www"}}}));
    EXPECT_FALSE(t.get_item({"S", "www", "sub"})->open);
    EXPECT_EQ(plat::win_scroll_max(win_, Bar::vert), 142);  // the paint set the new range before the return
}

TEST_F(Selection, RightClicksOnItemsReportSelchangeThenRightclick) {
    auto& t = make(site());
    auto file = t.get_itembycoord(102);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->item.name, "b.htm");
    t.process_click(file->folder, file->item, plat::Point{file->rect.l + 2, 102}, file->rect, 1);
    t.process_click(file->folder, file->item, plat::Point{file->rect.l + 2, 102}, file->rect, 0);  // again
    EXPECT_EQ(calls, (std::vector<TreeCall>{{tree_event::selchange, "b.htm", {"S", "www"}},
                                            {tree_event::rightclick, "b.htm", {"S", "www"}},
                                            {tree_event::selchange, "b.htm", {"S", "www"}}}));
    // Clicking the selected item again leaves one mark, as a fresh paint draws it.
    plat::Picture now = shot();
    plat::invalidate(win_);
    EXPECT_TRUE(shot().same_pixels(now));
    // Opening a folder whose owner adds nothing leaves it open and empty.
    auto z = t.get_itembycoord(122);
    ASSERT_TRUE(z);
    t.process_click(z->folder, z->item, plat::Point{z->rect.l - 30, 122}, z->rect, 0);
    EXPECT_TRUE(t.get_item({"S", "z"})->open);
    EXPECT_TRUE(t.get_item({"S", "z"})->children.empty());
}

TEST_F(Selection, ThePointsRowDecidesTheItemBottomRowsBelongToTheNext) {
    auto& t = make(site());
    struct Case {
        int y;
        const char* name;
    };
    for (Case c : {Case{0, "S"}, Case{19, "S"}, Case{20, "www"}, Case{21, "www"}, Case{39, "www"}, Case{40, "sub"},
                   Case{41, "sub"}, Case{60, "a.htm"}, Case{121, "z"}, Case{139, "z"}}) {
        SCOPED_TRACE(c.y);
        auto hit = t.get_itembycoord(c.y);
        ASSERT_TRUE(hit);
        EXPECT_EQ(hit->item.name, c.name);
    }
    auto dup = t.get_itembycoord(85);
    EXPECT_EQ(dup->item.box, 'U');  // the second a.htm, by its row
    EXPECT_EQ(dup->folder, (Path{"S", "www"}));
    EXPECT_EQ(dup->rect, (Rect{80, 82, 84 + width_of("a.htm"), 102}));
    EXPECT_FALSE(t.get_itembycoord(140));  // below the last row
}

// What the pane shows after the tree shrank under a scrolled view is what a
// fresh paint at the bar's position shows, so a press hits the row it is on.
TEST_F(Selection, AfterTheTreeShrankWhileScrolledThePaneShowsTheRowsAClickSelects) {
    std::vector<TreeDom> files;
    for (int i = 0; i < 20; ++i) files.push_back(leaf('N', "f" + std::to_string(i)));
    // Rows: S 2, d1 22, big 42, its files 62 .. 442, d2 .. d8 462 .. 582. Without
    // big's files the tree is 202 px high: the bar stays and pulls back to 3.
    std::vector<TreeDom> top = {folder("d1", false), folder("big", true, files)};
    for (int i = 2; i <= 8; ++i) top.push_back(folder("d" + std::to_string(i), false));
    const TreeDom root = folder("S", true, top);
    const struct {
        const char* what;
        bool by_box;
    } cases[] = {{"big closed through its box", true}, {"big's files deleted", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        tree_.reset();
        if (top_) plat::destroy(top_);
        auto& t = make(root, 300, 200);
        plat::win_scroll_user(win_, Bar::vert, plat::Note::thumb_track, 40);  // big is the top row
        settle();
        ASSERT_EQ(vpos(), 40);
        if (c.by_box) {
            plat::mouse_user(win_, plat::Ev::mousedown, 30, 12, plat::btn_left);
            plat::mouse_user(win_, plat::Ev::mouseup, 30, 12, plat::btn_left);
            ASSERT_FALSE(t.get_item({"S", "big"})->open);
        } else {
            for (int i = 0; i < 20; ++i) ASSERT_TRUE(t.delete_item({"S", "big", "f" + std::to_string(i)}));
            t.invalidate();
        }
        plat::Picture after = shot();
        plat::invalidate(win_);
        ASSERT_TRUE(plat::win_scroll_shown(win_, Bar::vert));
        EXPECT_TRUE(shot().same_pixels(after)) << "vpos " << vpos();
        // The row that shows big (at the bar's position) selects big.
        const int big_y = 42 - vpos() + 10;
        plat::mouse_user(win_, plat::Ev::mousedown, 120, big_y, plat::btn_left);
        plat::mouse_user(win_, plat::Ev::mouseup, 120, big_y, plat::btn_left);
        ASSERT_TRUE(t.tree_getsel());
        EXPECT_EQ(t.tree_getsel()->item.name, "big");
    }
}

// The copy of the selected item is refreshed from the tree only while the
// item still stands at its path: a parent closed meanwhile leaves the copy.
TEST_F(Selection, TheRefreshedSelectionNeverNamesAnItemThatIsNotAtItsPath) {
    auto& t = make(site());
    ASSERT_TRUE(t.tree_setsel({"S", "www", "b.htm"}));
    t.invalidate();  // the copy is to be refreshed at the next read
    ASSERT_TRUE(t.replace_item({"S"}, *t.get_item({"S", "www"}), [&] {
        TreeDom closed = *t.get_item({"S", "www"});
        closed.open = false;
        return closed;
    }()));
    auto sel = t.tree_getsel();
    ASSERT_TRUE(sel);
    EXPECT_EQ(sel->item.name, "b.htm");
    EXPECT_EQ(sel->folder, (Path{"S", "www"}));
    EXPECT_FALSE(sel->item.is_node);
}

TEST_F(Selection, TheStepClampTakesZeroAndMaxFirst) {
    struct Case {
        int pos, step, max, new_pos, delta;
    };
    for (Case c : {Case{5, -20, 100, 0, 5}, Case{20, -20, 100, 0, 20}, Case{90, 20, 100, 100, -10},
                   Case{80, 20, 100, 100, -20}, Case{40, 20, 100, 60, -20}, Case{40, -20, 100, 20, 20}}) {
        auto m = tree::validate_newscrollpos(c.pos, c.step, c.max);
        EXPECT_EQ(m.new_pos, c.new_pos) << c.pos << " " << c.step;
        EXPECT_EQ(m.delta, c.delta) << c.pos << " " << c.step;
    }
}

}  // namespace
