// Tree item operations: look-ups by path, adding with the sort order of a
// level, replacing, deleting, status letters in bulk, finding the selection
// again, and the stored form of a tree.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/term.h"
#include "tests/support/tree_fixture.h"
#include "tree/tree.h"

namespace {

using testing_support::TreeCall;
using testing_support::folder;
using testing_support::leaf;
using testing_support::TreeTest;
using tree::Path;
using tree::TreeDom;
using tree::tree_event;

// Writes one level as short texts: a plus sign for a folder, then the Box, then the name. A
// folder's Box is a blank, so img reads "+ img" and a leaf reads "Na.htm".
std::vector<std::string> names(const std::vector<TreeDom>& items) {
    std::vector<std::string> r;
    for (const auto& i : items) r.push_back(std::string(i.is_node ? "+" : "") + i.box + i.name);
    return r;
}

// S / www holds the site's files; img is a listed subfolder.
TreeDom site() {
    // The second argument of folder says whether it is open. img and deep are closed, which
    // matters to the selection tests but not to look-ups by path.
    return folder("S", true,
                  {folder("www", true,
                          {folder("img", false, {leaf('N', "logo.gif"), folder("deep", false, {leaf('N', "x.png")})}),
                           leaf('N', "a.htm"), leaf('U', "b.htm")})});
}

class Items : public TreeTest {};

TEST_F(Items, LookUpsFollowNamesExactlyAndFindTheFirstOfTwo) {
    auto& t = make(folder("S", true, {folder("f", false), leaf('N', "a.txt"), leaf('U', "a.txt"), leaf('N', "A.TXT")}));
    // The empty path and the path with only the root's name both lead to the root.
    EXPECT_EQ(t.get_item({})->name, "S");
    EXPECT_EQ(t.get_item({"S"})->name, "S");
    EXPECT_FALSE(t.get_item({"T"}));
    // Two items are called a.txt; the first in the level, with Box N, hides the one with U.
    EXPECT_EQ(t.get_item({"S", "a.txt"})->box, 'N');
    EXPECT_EQ(t.get_item({"S", "A.TXT"})->box, 'N');
    EXPECT_FALSE(t.get_item({"S", "a.TXT"}));
    EXPECT_FALSE(t.get_item({"S", "a.txt", "x"}));  // through a file

    // This look-up gives all items of a level, equal names included. The empty path gives the root
    // as its only item, and a path to a folder gives its children.
    EXPECT_EQ(names(t.get_item_nondeterm({})), (std::vector<std::string>{"+ S"}));
    EXPECT_EQ(names(t.get_item_nondeterm({"S"})), (std::vector<std::string>{"+ f", "Na.txt", "Ua.txt", "NA.TXT"}));
    EXPECT_TRUE(t.get_item_nondeterm({"S", "f"}).empty());      // an empty folder
    EXPECT_TRUE(t.get_item_nondeterm({"S", "a.txt"}).empty());  // not a folder
}

TEST_F(Items, LookUpsInOneFolderAfterAnotherSeeEveryChangeBetweenThem) {
    auto& t = make(site());
    const tree::Path www = {"S", "www"};
    // Repeated look-ups in one folder must answer from the level as it is now, so each change
    // below is followed by a look-up in the same folder.
    EXPECT_EQ(t.find_item(tree::list_append(www, {"a.htm"}))->box, 'N');
    EXPECT_EQ(t.find_item(tree::list_append(www, {"b.htm"}))->box, 'U');
    // The folder's level grows (and moves) and loses items between look-ups.
    std::vector<TreeDom> many;
    // A hundred new items make the level outgrow its storage, so a reference kept from an earlier
    // look-up would no longer point at it.
    for (int i = 0; i < 100; ++i) many.push_back(leaf('F', "n" + std::to_string(i) + ".htm"));
    ASSERT_TRUE(t.add_items(www, many));
    EXPECT_EQ(t.find_item(tree::list_append(www, {"n99.htm"}))->box, 'F');
    ASSERT_TRUE(t.delete_item(tree::list_append(www, {"b.htm"})));
    EXPECT_FALSE(t.find_item(tree::list_append(www, {"b.htm"})));
    t.leaf_changebox(www, leaf('N', "a.htm"), 'D');
    EXPECT_EQ(t.find_item(tree::list_append(www, {"a.htm"}))->box, 'D');
    // Another folder, then the first again, then the whole tree replaced.
    EXPECT_EQ(t.find_item({"S", "www", "img", "logo.gif"})->box, 'N');
    EXPECT_EQ(t.find_item(tree::list_append(www, {"n0.htm"}))->box, 'F');
    // The root is replaced through the empty path, and the old item passed must be equal to the
    // present root.
    ASSERT_TRUE(t.replace_item({}, t.root(), folder("S", true, {folder("www", true, {leaf('H', "a.htm")})})));
    // H exists only in the new tree; the old a.htm had D by now, so a stale answer would show.
    EXPECT_EQ(t.find_item(tree::list_append(www, {"a.htm"}))->box, 'H');
    EXPECT_FALSE(t.find_item(tree::list_append(www, {"n0.htm"})));
}

TEST_F(Items, LevelsSortFoldersFirstThenByNameWithoutCase) {
    std::vector<TreeDom> level = {leaf('N', "zeta"), leaf('N', "Alpha"), folder("zz", false), leaf('N', "_x"),
                                  leaf('N', "beta"), leaf('N', "abcd"), leaf('N', "abc"), folder("AA", false)};
    tree::sort_level(level);
    // The underscore sorts before a but after A, so its place in front shows that names are
    // compared in lower case. abc comes before abcd because it is the beginning of it, and both
    // precede Alpha since b is before l.
    EXPECT_EQ(names(level), (std::vector<std::string>{"+ AA", "+ zz", "N_x", "Nabc", "Nabcd", "NAlpha", "Nbeta",
                                                      "Nzeta"}));
    // Bytes above 127 compare unsigned, after every ASCII letter.
    std::vector<TreeDom> utf = {leaf('N', "\xC3\xA9t\xC3\xA9"), leaf('N', "Zoo")};
    // The first byte of the accented name is 195 unsigned but -61 signed; compared signed it would
    // come before the Z.
    tree::sort_level(utf);
    EXPECT_EQ(utf.front().name, "Zoo");
}

TEST_F(Items, AddingNeverMergesAndKeepsEqualNamesInOrder) {
    // The added items go into a folder f that already holds the existing ones, and want is the
    // whole level afterwards as names() writes it.
    struct Case {
        const char* what;
        std::vector<TreeDom> existing, added;
        std::vector<std::string> want;
    };
    // Among equal sort keys the side depends on the kind: an added file goes behind the old ones,
    // an added folder in front. b, B and b have one key, so the files keep the order in which they
    // came.
    const std::vector<Case> cases = {
        {"a second leaf of one name goes behind the first", {leaf('N', "b.txt")}, {leaf('U', "b.txt")},
         {"Nb.txt", "Ub.txt"}},
        {"files of an equal sort key go behind the old one", {leaf('N', "b")}, {leaf('N', "B"), leaf('U', "b")},
         {"Nb", "NB", "Ub"}},
        {"a folder goes in front of an equal one", {folder("d", false), leaf('N', "a")}, {folder("D", false)},
         {"+ D", "+ d", "Na"}},
        {"the receiving level is sorted whole", {leaf('N', "z"), leaf('N', "a")}, {leaf('N', "m")},
         {"Na", "Nm", "Nz"}},
        {"nothing added still sorts the level", {leaf('N', "z"), folder("k", false)}, {}, {"+ k", "Nz"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case needs a tree of its own, so the one from the round before goes first, and then
        // its top window if there is one.
        tree_.reset();
        if (top_) plat::destroy(top_);
        auto& t = make(folder("S", true, {folder("f", true, c.existing)}));
        ASSERT_TRUE(t.add_items({"S", "f"}, c.added));
        EXPECT_EQ(names(t.get_item({"S", "f"})->children), c.want);
    }
}

TEST_F(Items, AddingCreatesMissingFoldersClosedAndSortsOnlyTheLevelsThatGrow) {
    // S's own level is out of order and receives nothing new: it stays so.
    auto& t = make(folder("S", true, {folder("zz", false), folder("f", true, {leaf('N', "q"), folder("zzz", false)}),
                                      folder("aa", false)}));
    // Neither new nor sub exists yet. Both are made on the way, closed, and the two leaves end up
    // in sub sorted as x, y.
    ASSERT_TRUE(t.add_items({"S", "f", "new", "sub"}, {leaf('N', "y"), leaf('N', "x")}));
    TreeDom want_new = folder("new", false, {folder("sub", false, {leaf('N', "x"), leaf('N', "y")})});
    // f was already there, so the level of S gains no item and keeps its unsorted order.
    EXPECT_EQ(names(t.get_item({"S"})->children), (std::vector<std::string>{"+ zz", "+ f", "+ aa"}));
    // The level of f gained the folder new and is sorted as a whole, which also moves the old leaf
    // q behind zzz.
    EXPECT_EQ(t.get_item({"S", "f"})->children,
              (std::vector<TreeDom>{want_new, folder("zzz", false), leaf('N', "q")}));
}

TEST_F(Items, FailedChangesLeaveTheTreeAsItWas) {
    auto& t = make(site());
    // A copy of the whole tree, compared once after all the refused calls, so that even a partial
    // change by one of them shows.
    const TreeDom before = t.tree_get();
    EXPECT_FALSE(t.add_items({}, {leaf('N', "a")}));
    EXPECT_FALSE(t.add_items({"T", "www"}, {leaf('N', "a")}));
    EXPECT_FALSE(t.add_items({"S", "www", "a.htm", "x"}, {leaf('N', "a")}));  // a file of that name comes first
    // The old item has to match in its Box as well as its name; the tree holds a.htm with N, not
    // U.
    EXPECT_FALSE(t.replace_item({"S", "www"}, leaf('U', "a.htm"), leaf('D', "a.htm")));  // another Box
    EXPECT_FALSE(t.replace_item({"S", "nope"}, leaf('N', "a.htm"), leaf('D', "a.htm")));
    EXPECT_FALSE(t.delete_item({"S"}));  // the root cannot go
    EXPECT_FALSE(t.delete_item({}));
    EXPECT_FALSE(t.delete_item({"S", "www", "nope"}));
    EXPECT_FALSE(t.delete_item({"S", "www", "a.htm", "x"}));
    // Neither the empty path nor a path to a file names a folder whose children could change.
    EXPECT_FALSE(t.node_changechildrensbox(0, {}, 'A'));
    EXPECT_FALSE(t.node_changechildrensbox(0, {"S", "www", "a.htm"}, 'A'));
    EXPECT_EQ(t.tree_get(), before);
}

TEST_F(Items, ReplacingKeepsThePlaceAndTheRootCanBeSwapped) {
    auto& t = make(site());
    ASSERT_TRUE(t.replace_item({"S", "www"}, leaf('N', "a.htm"), leaf('D', "zz.htm")));
    // The new leaf stays in the slot of the old one. Sorted, zz.htm would stand behind b.htm, so
    // replacing does not sort the level.
    EXPECT_EQ(names(t.get_item({"S", "www"})->children), (std::vector<std::string>{"+ img", "Dzz.htm", "Ub.htm"}));

    TreeDom stored = folder("Other", true, {folder("/", false)});
    ASSERT_TRUE(t.replace_item({}, *t.get_item({}), stored));
    EXPECT_EQ(t.tree_get(), stored);
    // The old item passed is equal to the former root, but the root is now the stored one, so
    // nothing matches.
    EXPECT_FALSE(t.replace_item({}, site(), stored));  // no longer the root
}

TEST_F(Items, DeletingAFolderTakesItsContents) {
    auto& t = make(site());
    ASSERT_TRUE(t.delete_item({"S", "www", "img"}));
    EXPECT_EQ(names(t.get_item({"S", "www"})->children), (std::vector<std::string>{"Na.htm", "Ub.htm"}));
    // The items below the folder go with it and can no longer be reached by their paths.
    EXPECT_FALSE(t.get_item({"S", "www", "img", "logo.gif"}));
}

TEST_F(Items, StatusLettersChangeForAFolderOrItsWholeListedTree) {
    auto& t = make(site());
    // With 0 only the leaves directly in the folder change; logo.gif one level down keeps its N.
    ASSERT_TRUE(t.node_changechildrensbox(0, {"S", "www"}, 'A'));
    EXPECT_EQ(names(t.get_item({"S", "www"})->children), (std::vector<std::string>{"+ img", "Aa.htm", "Ab.htm"}));
    EXPECT_EQ(t.get_item({"S", "www", "img", "logo.gif"})->box, 'N');
    // The first name stands for the root whatever it says.
    ASSERT_TRUE(t.node_changechildrensbox(1, {"anything", "www"}, 'U'));
    // With 1 the change goes down through every level, closed folders included. The folders
    // themselves keep their blank Box.
    EXPECT_EQ(t.get_item({"S", "www", "img", "logo.gif"})->box, 'U');
    EXPECT_EQ(t.get_item({"S", "www", "img", "deep", "x.png"})->box, 'U');
    EXPECT_EQ(t.get_item({"S", "www", "img"})->box, ' ');
}

TEST_F(Items, LeafBoxChangeReselectsTheSelectedItemOfThatFolder) {
    auto& t = make(site());
    ASSERT_TRUE(t.tree_setsel({"S", "www", "b.htm"}));
    // Selecting an item reports calls of its own; clearing them leaves only those caused by the
    // change of the Box.
    calls.clear();
    t.leaf_changebox({"S", "www"}, leaf('N', "a.htm"), 'U');
    EXPECT_EQ(t.get_item({"S", "www", "a.htm"})->box, 'U');
    // The changed leaf is a.htm, yet the event names b.htm: the selected item of that folder is
    // selected again and the owner is told.
    EXPECT_EQ(calls, (std::vector<TreeCall>{{tree_event::selchange, "b.htm", {"S", "www"}}}));
    ASSERT_TRUE(t.tree_getsel());
    EXPECT_EQ(t.tree_getsel()->item.name, "b.htm");

    calls.clear();
    t.leaf_changebox({"S", "www"}, leaf('N', "a.htm"), 'D');  // an old Box: nothing happens
    EXPECT_EQ(t.get_item({"S", "www", "a.htm"})->box, 'U');
    EXPECT_TRUE(calls.empty());
    t.leaf_changebox({"S"}, folder("www", true), 'D');  // folders are left alone
    EXPECT_TRUE(calls.empty());
}

TEST_F(Items, CorrectSelectionFindsTheItemAgainByItsPath) {
    auto& t = make(site());
    ASSERT_TRUE(t.tree_setsel({"S", "www", "img", "logo.gif"}));  // img is closed: the folder is selected
    EXPECT_EQ(t.tree_getsel()->item.name, "img");
    // The selection keeps the path of the containing folder apart from the item, so img itself is
    // not part of it.
    EXPECT_EQ(t.tree_getsel()->folder, (Path{"S", "www"}));

    ASSERT_TRUE(t.tree_setsel({"S", "www", "b.htm"}));
    calls.clear();
    // A new Box on the same path: the record follows, no event.
    ASSERT_TRUE(t.replace_item({"S", "www"}, leaf('U', "b.htm"), leaf('D', "b.htm")));
    // After each change in this test, invalidate is the step after which the selection is compared
    // with the tree.
    t.invalidate();
    EXPECT_EQ(t.tree_getsel()->item.box, 'D');
    EXPECT_TRUE(calls.empty());

    // The folder closes: the selection moves to it and the owner hears of it.
    TreeDom www = *t.get_item({"S", "www"});
    // replace_item finds the item by its whole content, so the old folder is copied out first and
    // the new one differs from it only in being closed.
    TreeDom closed = www;
    closed.open = false;
    ASSERT_TRUE(t.replace_item({"S"}, www, closed));
    t.invalidate();
    EXPECT_EQ(calls, (std::vector<TreeCall>{{tree_event::selchange, "www", {"S"}}}));
    EXPECT_EQ(t.tree_getsel()->item.name, "www");

    // The selected item goes: nothing is selected and nothing is sent.
    calls.clear();
    ASSERT_TRUE(t.delete_item({"S", "www"}));
    t.invalidate();
    // With www gone, the path of the selection leads nowhere, and the selection is dropped without
    // an event.
    EXPECT_FALSE(t.tree_getsel());
    EXPECT_TRUE(calls.empty());
}

TEST_F(Items, AStoredTreeReadChangedAndWrittenBackIsByteExact) {
    const std::string stored =
        "node(\" \",\"S\",open,[node(\" \",\"/home/www\",open,[node(\" \",\"img\",close,[]),"
        "leaf(\"N\",\"a \\\"q\\\".htm\"),leaf(\"U\",\"b&c.htm\")]),node(\" \",\"empty\",close,[])])";
    auto term = plat::Term::parse(stored);
    ASSERT_TRUE(term);
    auto root = TreeDom::from_term(*term);
    ASSERT_TRUE(root);
    // The text must come back unchanged before any edit, or the comparison at the end would mix up
    // reading errors with the effect of the changes.
    EXPECT_EQ(root->to_term().to_text(), stored);

    auto& t = make(*root);
    // The name is given with plain quotes; the backslashes exist only in the stored text.
    t.leaf_changebox({"S", "/home/www"}, leaf('N', "a \"q\".htm"), 'U');
    ASSERT_TRUE(t.add_items({"S", "/home/www", "img"}, {leaf('F', "p.gif")}));
    std::string want = stored;
    // Both searches hit the first match, and both patterns are 8 characters long. The first N leaf
    // is the one with quotes in its name, and the first empty closed folder is img, not the later
    // one called empty.
    want.replace(want.find("leaf(\"N\""), 8, "leaf(\"U\"");
    want.replace(want.find("close,[]"), 8, "close,[leaf(\"F\",\"p.gif\")]");
    EXPECT_EQ(t.tree_get().to_term().to_text(), want);
    EXPECT_FALSE(TreeDom::from_term(*plat::Term::parse("node(\"xy\",\"S\",open,[])")));
    EXPECT_FALSE(TreeDom::from_term(*plat::Term::parse("node(\" \",\"S\",ajar,[])")));
}

TEST(TreeText, ReadingTheTextGivesWhatReadingItsTermGives) {
    const char* texts[] = {
        "node(\" \",\"S\",open,[node(\" \",\"/w\",close,[leaf(\"N\",\"a \\\"q\\\".htm\"),leaf(\"U\",\"b\")]),"
        "node(\" \",\"e\",close,[])])",
        " node ( \" \" , \"S\" , close , [ leaf ( \"U\" , \"x\\ty\" ) ] ) ",  // blanks and escapes
        "leaf(\"N\",\"alone\")",
        "node(\"xy\",\"S\",open,[])",           // a box of two letters
        "node(\" \",\"S\",ajar,[])",            // neither open nor closed
        "node(\" \",\"S\",open)",               // no children
        "node(\" \",\"S\",open,[],[])",         // one argument too many
        "node(\" \",\"S\",open,[leaf(\"N\")])",  // a leaf without a name
        "node(\" \",\"S\",open,[\"x\"])",        // a child that is no item
        "node(\" \",\"S\",open,[[leaf(\"N\",\"a\")]])",
        "node(\" \",1,open,[])",
        "node(\" \",\"S\",\"open\",[])",
        "leaf(\"N\",\"a\",open)",
        "leaf(\"N\",leaf(\"N\",\"a\"))",
        "tree(\" \",\"S\",open,[])",
        "node",
        "[leaf(\"N\",\"a\")]",
        "node(\" \",\"S\",open,[]",  // no term at all
        "",
        // As the program writes them, but for one thing.
        "leaf(\"N\",\"a\")x",
        "leaf(\"N\",\"a\") ",
        "leaf(\"\",\"a\")",
        "leaf(\"N\",\"a\x7f\")",
        "leaf(\"N\",\"a\\x41\")",
        "leaf(\"\\\\\",\"a\")",
        "node(\" \",\"S\",open,[leaf(\"N\",\"a\"),])",
        "node(\" \",\"S\",open,[leaf(\"N\",\"a\")]",
        "node(\" \",\"S\",opened,[])",
        "node(\" \",\"S\xc3\xa9\",close,[leaf(\"N\",\"\xe2\x82\xac.htm\")])",
    };
    // The counter keeps counting and is not reset here, so the test compares how much it grew.
    const std::uint64_t in_full = tree::tree_texts_read_in_full();
    for (const char* text : texts) {
        auto term = plat::Term::parse(text);
        // Parsing the term and then converting it is the reference. If either step fails,
        // from_text must give nothing as well.
        std::optional<TreeDom> want = term ? TreeDom::from_term(*term) : std::nullopt;
        EXPECT_EQ(TreeDom::from_text(text), want) << text;
    }
    // Only those not as the program writes them went to the full reader.
    EXPECT_EQ(tree::tree_texts_read_in_full() - in_full, std::size(texts) - 2);

    // Nested as deep as a term may be, and one deeper: the limit is the full reader's.
    for (int depth : {249, 250}) {
        // Each round wraps the text in one more folder. A leaf inside 249 folders still parses as
        // a term, and inside 250 it does not.
        std::string text = "leaf(\"N\",\"a\")";
        for (int i = 0; i < depth; ++i) text = "node(\" \",\"f\",open,[" + text + "])";
        auto term = plat::Term::parse(text);
        EXPECT_EQ(term.has_value(), depth == 249);
        std::optional<TreeDom> want = term ? TreeDom::from_term(*term) : std::nullopt;
        EXPECT_EQ(TreeDom::from_text(text), want) << depth;
    }

    // A tree as the program stores it reads back whole, and without the full reader.
    TreeDom site = TreeDom::node(' ', "S", true);
    // Three folders d0 to d2, of which only d1 is open, each with a quoted name such as p "0".htm,
    // so that both states and the escapes occur in the stored text.
    for (int f = 0; f < 3; ++f) {
        std::vector<TreeDom> files = {TreeDom::leaf('U', "p \"" + std::to_string(f) + "\".htm"),
                                      TreeDom::leaf('N', "x")};
        site.children.mut().push_back(TreeDom::node(' ', "d" + std::to_string(f), f == 1, std::move(files)));
    }
    site.children.mut().push_back(TreeDom::node(' ', "empty", false));
    const std::string stored = site.to_term().to_text();
    const std::uint64_t before = tree::tree_texts_read_in_full();
    EXPECT_EQ(TreeDom::from_text(stored), site);
    // Three names hold quotes, but the count rises by one: it counts texts handed to the full
    // reader, not names.
    EXPECT_EQ(tree::tree_texts_read_in_full(), before + 1) << "a quote in a name is written escaped";
    // Takes the quotes out of all three names; a single one left would send the text to the full
    // reader again.
    site.children.mut()[0].children.mut()[0].name = "plain.htm";
    site.children.mut()[1].children.mut()[0].name = "plain.htm";
    site.children.mut()[2].children.mut()[0].name = "plain.htm";
    EXPECT_EQ(TreeDom::from_text(site.to_term().to_text()), site);
    // The count has not moved since the first reading, so the second text was read without the
    // full reader.
    EXPECT_EQ(tree::tree_texts_read_in_full(), before + 1);
}

TEST_F(Items, ViewChangesDropTheSelectionAndDestroyEndsTheWindow) {
    auto& t = make(site());
    ASSERT_TRUE(t.tree_setsel({"S", "www"}));
    EXPECT_FALSE(t.tree_folder_up());  // only the big icon view goes up
    ASSERT_TRUE(t.tree_setview(tree::tree_view::bigicons));
    // The selection made in the former view does not carry over to the new one.
    EXPECT_FALSE(t.tree_getsel());
    EXPECT_FALSE(t.tree_folder_up());  // the view's folder path is []
    // The window is noted before the tree is destroyed, so that it can be checked and sent an
    // event afterwards.
    plat::Win w = t.window();
    ASSERT_TRUE(t.tree_destroy());
    EXPECT_FALSE(plat::alive(w));
    EXPECT_FALSE(t.tree_destroy());
    // An event for a window whose tree is gone is reported as not handled.
    EXPECT_FALSE(tree::window_eh(w, plat::Event::of(plat::Ev::update)).handled);
}

}  // namespace
