// Status, Make and Make all: the letters they set in the local tree and the
// file records Make takes away.
#include <algorithm>

#include "tests/support/pane_fixture.h"

namespace {

using testing_support::PaneTest;
using Lines = std::vector<std::string>;

// Checks how Status and Make change the letters in the local tree and which upload records they
// leave. Tests write files, start the site, add records and then open folders, so the leaves get
// their letters from the records. A command sent to the selected item is followed by a look at
// both stores: the tree through shown() and letter(), the records through record_paths(). The two
// can differ, since Status changes a letter and keeps the record.
class StatusMake : public PaneTest {
protected:
    // img with a.gif and icons/b.gif, and img2.gif and img2/c.gif beside it,
    // each with an upload record; every folder opened.
    void start_with_records() {
        for (const char* f : {"img/a.gif", "img/icons/b.gif", "img2.gif", "img2/c.gif"}) write(f);
        start_site();
        for (const char* f : {"img/a.gif", "img/icons/b.gif", "img2.gif", "img2/c.gif"}) add_record(record_of('U', f));
        // Opening comes after the records are in: a leaf gets its letter when its folder is
        // listed, and without a record it would show N instead of U.
        open(top());
        open(at({"img"}));
        open(at({"img", "icons"}));
        open(at({"img2"}));
    }
    // Sorted so that the expected lists don't depend on the order of the records. By character
    // value "img/a.gif" comes before "img2.gif", and that before "img2/c.gif".
    Lines remaining() const {
        Lines r = record_paths();
        std::sort(r.begin(), r.end());
        return r;
    }
};

TEST_F(StatusMake, StatusSetsTheSelectedFilesLetterAndKeepsItsRecord) {
    write("a.htm");
    start_site();
    add_record(record_of('U', "a.htm"));
    open(top());
    click(at({"a.htm"}));
    ASSERT_EQ(letter(at({"a.htm"})), 'U');
    command(core::cmd_status_new);
    EXPECT_EQ(letter(at({"a.htm"})), 'N');
    ASSERT_TRUE(local_->selection());
    // The selection must carry the new letter too, not only the item in the tree.
    EXPECT_EQ(local_->selection()->item, tree::TreeDom::leaf('N', "a.htm"));
    EXPECT_EQ(record_paths(), Lines{"a.htm"});
    command(core::cmd_status_held);
    EXPECT_EQ(letter(at({"a.htm"})), 'A');
    // The File menu heard of it: Held is checked now.
    EXPECT_TRUE(plat::menu_find(main_, core::cmd_status_held)->checked);
    // Uploaded and Downloaded are no commands.
    for (int id : {core::cmd_status_uploaded, core::cmd_status_downloaded}) {
        EXPECT_FALSE(plat::send(lpane_, plat::Event::menu(id)).handled);
        EXPECT_EQ(letter(at({"a.htm"})), 'A');
    }
}

TEST_F(StatusMake, StatusOnAFolderChangesNothing) {
    write("img/a.gif");
    start_site();
    open(top());
    click(at({"img"}));
    // A copy of the whole tree from the root, so a change to any item at any depth shows in the
    // comparison.
    tree::TreeDom before = *local_->get_item({});
    // The command counts as handled even though a folder has no letter to set.
    EXPECT_TRUE(plat::send(lpane_, plat::Event::menu(core::cmd_status_held)).handled);
    EXPECT_EQ(*local_->get_item({}), before);
}

// One Make command on one folder, with the records that must survive in sorted order and the items
// three folders show afterwards.
struct MakeCase {
    int command;
    tree::Path folder;  // below the local folder
    Lines records_left;
    Lines img, icons, img2;  // the folders' items afterwards
};

class MakeCases : public StatusMake, public ::testing::WithParamInterface<MakeCase> {};

// A folder Make reaches only files directly in the folder: on "img" it drops "img/a.gif" and keeps
// "img/icons/b.gif". Make all goes below as well. The neighbours "img2.gif" and "img2/c.gif" share
// the first letters but not the folder, so a plain prefix comparison would wrongly take them.
TEST_P(MakeCases, DropTheFoldersRecordsAndSetItsLeaves) {
    const MakeCase& c = GetParam();
    start_with_records();
    click(at(c.folder));
    command(c.command);
    EXPECT_EQ(remaining(), c.records_left);
    EXPECT_EQ(shown(at({"img"})), c.img);
    EXPECT_EQ(shown(at({"img", "icons"})), c.icons);
    EXPECT_EQ(shown(at({"img2"})), c.img2);
}

// An empty folder path stands for the local folder itself. Make held there drops just "img2.gif",
// the one file directly in it, while Make all new drops all four records.
INSTANTIATE_TEST_SUITE_P(
    StatusMake, MakeCases,
    ::testing::Values(
        MakeCase{core::cmd_make_folder_new, {"img"}, {"img/icons/b.gif", "img2.gif", "img2/c.gif"},
                 {"+ icons", "N a.gif"}, {"U b.gif"}, {"U c.gif"}},
        MakeCase{core::cmd_make_all_held, {"img"}, {"img2.gif", "img2/c.gif"}, {"+ icons", "A a.gif"}, {"A b.gif"},
                 {"U c.gif"}},
        MakeCase{core::cmd_make_folder_held, {}, {"img/a.gif", "img/icons/b.gif", "img2/c.gif"},
                 {"+ icons", "U a.gif"}, {"U b.gif"}, {"U c.gif"}},
        MakeCase{core::cmd_make_all_new, {}, {}, {"+ icons", "N a.gif"}, {"N b.gif"}, {"N c.gif"}}));

TEST_F(StatusMake, MakeOnTheRootDropsNoRecordAndMakeAllMarksEveryLeaf) {
    start_with_records();
    // This selects the site's item, one level above the local folder. No file is directly in it,
    // so the folder Make changes nothing, and Make all sets every leaf but still keeps the four
    // records.
    click({site_});
    command(core::cmd_make_folder_held);
    EXPECT_EQ(remaining().size(), 4u);
    EXPECT_EQ(shown(at({"img"})), (Lines{"+ icons", "U a.gif"}));
    command(core::cmd_make_all_held);
    EXPECT_EQ(remaining().size(), 4u);
    EXPECT_EQ(shown(top()), (Lines{"+ img", "+ img2", "A img2.gif"}));
    EXPECT_EQ(shown(at({"img", "icons"})), (Lines{"A b.gif"}));
}

TEST_F(StatusMake, MakeComparesPathsWithCaseAndDoesNothingOnAFile) {
    write("img/a.gif");
    start_site();
    add_record(record_of('U', "img/a.gif"));
    transfer::FileRecord other = record_of('U', "img/a.gif");
    // The path is changed after the record is built, giving a second record that differs from the
    // first in case only.
    other.rel_path = "IMG/a.gif";
    add_record(other);
    open(top());
    open(at({"img"}));
    click(at({"img", "a.gif"}));
    EXPECT_FALSE(plat::send(lpane_, plat::Event::menu(core::cmd_make_all_new)).handled);
    EXPECT_EQ(record_paths().size(), 2u);
    click(at({"img"}));
    command(core::cmd_make_all_new);
    EXPECT_EQ(record_paths(), Lines{"IMG/a.gif"});
}

TEST_F(StatusMake, AFileMadeNewInAnUnlistedFolderShowsNewWhenOpened) {
    write("img/sub/a.gif");
    start_site();
    add_record(record_of('U', "img/sub/a.gif"));
    open(top());
    open(at({"img"}));
    click(at({"img"}));
    // "sub" has not been opened, so its file has no leaf to mark as held; only the record goes.
    // The later opening finds no record and shows N, not A.
    command(core::cmd_make_all_held);
    EXPECT_EQ(record_paths(), Lines{});
    open(at({"img", "sub"}));
    EXPECT_EQ(shown(at({"img", "sub"})), Lines{"N a.gif"});
}

}  // namespace
