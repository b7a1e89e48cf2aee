// Copies of items share what lies below them: selecting a site's root, or
// handing an item on, copies no item of all it holds, and a change of the
// tree after the copy leaves the copy as it was. Every allocation is counted
// while a selection is made.
#include <functional>
#include <string>
#include <vector>

#include "tests/support/counted_new.h"
#include "tests/support/tree_fixture.h"

namespace {

using testing_support::folder;
using testing_support::leaf;
using testing_support::TreeTest;
using tree::Path;
using tree::TreeDom;
using tree::tree_event;

// 40 closed folders of 50 files each, names long enough to be made on the heap.
TreeDom big_site() {
    std::vector<TreeDom> folders;
    for (int f = 0; f < 40; ++f) {
        std::vector<TreeDom> files;
        for (int i = 0; i < 50; ++i) files.push_back(leaf('U', "a-rather-long-page-name-" + std::to_string(i) + ".htm"));
        folders.push_back(folder("folder-with-a-long-name-" + std::to_string(f), false, std::move(files)));
    }
    return folder("Site", true, std::move(folders));
}

std::size_t counted(const std::function<void()>& f) { return testing_support::allocations_in(f); }

class SharedItems : public TreeTest {};

TEST_F(SharedItems, SelectingARootCopiesNoItemBelowIt) {
    auto& t = make(big_site());
    const std::size_t whole_copy = counted([&] { TreeDom copy = t.root(); });
    // The root's own name and the list it shares: a handful, not 2,000 files.
    EXPECT_LT(whole_copy, 10u);
    std::size_t picks = counted([&] { ASSERT_TRUE(t.tree_setsel({"Site"})); });
    EXPECT_LT(picks, 60u) << "a copy of the 2,040 items would make thousands";
    ASSERT_TRUE(t.tree_getsel());
    EXPECT_EQ(t.tree_getsel()->item, t.root());
    // Again, from one folder to the root: the owner is told each time.
    ASSERT_TRUE(t.tree_setsel({"Site", "folder-with-a-long-name-3"}));
    picks = counted([&] { ASSERT_TRUE(t.tree_setsel({"Site"})); });
    EXPECT_LT(picks, 60u);
    ASSERT_GE(calls.size(), 3u);
    EXPECT_EQ(calls.back().event, tree_event::selchange);
    EXPECT_EQ(calls.back().item, "Site");
}

// Each change of the tree below a copy: the tree has it, the copy does not.
TEST_F(SharedItems, AChangeAfterACopyLeavesTheCopyAsItWas) {
    const Path f3 = {"Site", "folder-with-a-long-name-3"};
    const std::string page = "a-rather-long-page-name-7.htm";
    struct Case {
        const char* what;
        std::function<bool(tree::TreeObject&)> change;
    };
    const std::vector<Case> cases = {
        {"add", [&](tree::TreeObject& t) { return t.add_items(f3, {leaf('N', "added.htm")}); }},
        {"add below a new folder",
         [&](tree::TreeObject& t) { return t.add_items({"Site", "new", "deeper"}, {leaf('N', "added.htm")}); }},
        {"replace",
         [&](tree::TreeObject& t) { return t.replace_item(f3, leaf('U', page), leaf('N', "renamed.htm")); }},
        {"delete", [&](tree::TreeObject& t) { return t.delete_item(tree::list_append(f3, {page})); }},
        {"letter", [&](tree::TreeObject& t) {
             t.leaf_changebox(f3, leaf('U', page), 'D');
             return t.find_item(tree::list_append(f3, {page}))->box == 'D';
         }},
        {"letters below", [&](tree::TreeObject& t) { return t.node_changechildrensbox(1, {"Site"}, 'X'); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto& t = make(big_site());
        const TreeDom before = big_site();
        ASSERT_TRUE(t.tree_setsel({"Site"}));
        const TreeDom copy = t.root();
        const auto item = t.get_item(f3);
        ASSERT_TRUE(item);
        const TreeDom item_before = *item;
        ASSERT_TRUE(c.change(t));
        EXPECT_NE(t.root(), before) << "the tree has the change";
        EXPECT_EQ(copy, before);
        EXPECT_EQ(*item, item_before);
        // The selection holds the item as it was when selected, until the
        // owner has it found again.
        EXPECT_EQ(t.tree_getsel()->item, before);
        t.correct_selection();
        EXPECT_EQ(t.tree_getsel()->item, t.root());
        EXPECT_EQ(copy, before);
        tree_.reset();
        plat::destroy(top_);
        top_ = plat::no_win;
    }
}

// A folder opened and closed by a click on its box: the copy taken before
// keeps its state, and the owner's callback may select another item while
// it reads the one it was given.
TEST_F(SharedItems, TheOwnerReadsItsItemWhileItSelectsAnother) {
    auto& t = make(big_site());
    const TreeDom copy = t.root();
    std::string read;
    on_event = [&](tree::TreeObject& tr, tree_event ev, const TreeDom& item, const Path&) {
        if (ev != tree_event::before_open) return;
        tr.tree_setsel({"Site"});
        read = item.name + ":" + std::to_string(item.children.size());
    };
    auto hit = t.get_selectionbypath({"Site", "folder-with-a-long-name-0"});
    ASSERT_TRUE(hit);
    plat::mouse_user(win_, plat::Ev::mousedown, hit->rect.l - 30, hit->rect.t + 10, plat::btn_left);
    plat::mouse_user(win_, plat::Ev::mouseup, hit->rect.l - 30, hit->rect.t + 10, plat::btn_left);
    EXPECT_EQ(read, "folder-with-a-long-name-0:50");
    EXPECT_TRUE(t.find_item({"Site", "folder-with-a-long-name-0"})->open);
    EXPECT_FALSE(copy.children.front().open);
}

}  // namespace
