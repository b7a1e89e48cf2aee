// Opening and refreshing a local folder: its subfolders and files with the
// letters the site's file records give them, vanished items dropped, held
// files and unreadable folders left as they were.
#include <sys/stat.h>

#include "tests/support/pane_fixture.h"

namespace {

using testing_support::PaneTest;
using Lines = std::vector<std::string>;

class LocalListing : public PaneTest {};

TEST_F(LocalListing, OpeningAFolderListsItsFoldersAndMatchingFilesWithTheirRecordsLetters) {
    write("a.htm");
    write("b.gif", 20);
    write("c.htm");
    write("d.htm");
    write(".hidden.txt");
    write("notes.doc");  // no type row matches it
    write("img/x.gif");
    std::filesystem::create_directory(path("Sub"));
    ::mkfifo(path("pipe.htm").c_str(), 0600);
    std::filesystem::create_directory_symlink(path("img"), path("link"));
    start_site();
    add_record(record_of('U', "a.htm"));
    add_record(record_of('D', "b.gif"));
    transfer::FileRecord changed = record_of('U', "d.htm");
    changed.size += 1;  // the file changed since its upload
    add_record(changed);

    open(top());
    EXPECT_TRUE(local_->get_item(top())->open);
    // Folders first, each group by name without case; a link to a folder
    // and a FIFO are neither folders nor files.
    EXPECT_EQ(shown(top()), (Lines{"+ img", "+ Sub", "N .hidden.txt", "U a.htm", "D b.gif", "N c.htm", "N d.htm"}));
    // The new folder is closed and was not read.
    EXPECT_EQ(shown(at({"img"})), Lines{});
    open(at({"img"}));
    EXPECT_EQ(shown(at({"img"})), Lines{"N x.gif"});
    EXPECT_TRUE(panes::temp_enum().empty());
    EXPECT_TRUE(panes::temp2_enum().empty());
}

TEST_F(LocalListing, OpeningAFolderOfABigSiteReadsTheRecordsOfItsOwnFilesOnly) {
    write("top.htm");
    write("d1/a.htm");
    write("d1/b.htm");
    write("d1x/c.htm");       // a folder whose name begins with the other's
    write("d1/sub/deep.htm");  // below the folder
    write("w*[?]/e.htm");      // the store's pattern signs in a folder name
    write("wx[?]/f.htm");
    start_site();
    for (const char* rel : {"top.htm", "d1/a.htm", "d1x/c.htm", "d1/sub/deep.htm", "w*[?]/e.htm", "wx[?]/f.htm"})
        add_record(record_of('U', rel));
    // The rest of a site of 10,000 files, none of them in these folders.
    for (int i = 0; i < 10000; ++i) {
        transfer::FileRecord r = record_of('U', "top.htm");
        r.rel_path = "big" + std::to_string(i % 100) + "/p" + std::to_string(i) + ".htm";
        add_record(r);
    }
    struct Case {
        std::vector<std::string> folder;
        std::uint64_t records;  // of the folder's own files
        Lines shown;
    };
    const Case cases[] = {
        {{}, 1, {"+ d1", "+ d1x", "+ w*[?]", "+ wx[?]", "U top.htm"}},
        {{"d1"}, 1, {"+ sub", "U a.htm", "N b.htm"}},
        {{"d1", "sub"}, 1, {"U deep.htm"}},
        {{"w*[?]"}, 1, {"U e.htm"}},
    };
    for (const auto& c : cases) {
        const std::uint64_t before = core::data().records_read(site_ + "_files");
        open(at(c.folder));
        EXPECT_EQ(core::data().records_read(site_ + "_files") - before, c.records) << c.folder.size();
        EXPECT_EQ(shown(at(c.folder)), c.shown) << c.folder.size();
    }
}

TEST_F(LocalListing, AFileMatchedByTwoTypeRowsShowsOnce) {
    write("a.htm");
    write("img/b.gif");
    start_site("*.htm,*.*,a.*");
    open(top());
    EXPECT_EQ(shown(top()), (Lines{"+ img", "N a.htm"}));
}

TEST_F(LocalListing, WithoutTypeRowsAFolderShowsItsFoldersOnly) {
    write("a.htm");
    write("img/b.gif");
    start_site("");
    open(top());
    EXPECT_EQ(shown(top()), (Lines{"+ img"}));
}

TEST_F(LocalListing, RefreshDropsWhatVanishedAddsWhatIsNewAndKeepsTheFoldersOwnLevels) {
    write("a.htm");
    write("b.htm");
    write("img/x.gif");
    start_site();
    open(top());
    open(at({"img"}));
    std::filesystem::remove(path("b.htm"));
    write("c.htm");
    write("img/y.gif");  // below the refreshed level: not read
    click(top());
    command(core::cmd_refresh_local);
    EXPECT_EQ(shown(top()), (Lines{"+ img", "N a.htm", "N c.htm"}));
    EXPECT_EQ(shown(at({"img"})), Lines{"N x.gif"});
    EXPECT_TRUE(local_->get_item(at({"img"}))->open);
    ASSERT_TRUE(local_->selection());
    EXPECT_EQ(local_->selection()->item.name, dir_);

    // A file replaced by a folder of its name, and the other way round.
    std::filesystem::remove(path("a.htm"));
    std::filesystem::create_directory(path("a.htm"));
    std::filesystem::remove_all(path("img"));
    write("img");
    command(core::cmd_refresh_local);
    EXPECT_EQ(shown(top()), (Lines{"+ a.htm", "N c.htm"}));
}

TEST_F(LocalListing, RefreshTakesEachLeafsLetterFromItsRecordsUnlessHeldOrMarkedNew) {
    struct Case {
        const char* name;
        char shown;        // the leaf before the refresh
        char record;       // the file's record, 0 for none
        bool unchanged;    // the record still matches the file
        char after;
    };
    const Case cases[] = {
        {"held_changed.htm", 'A', 'U', false, 'A'},
        {"held_unchanged.htm", 'A', 'U', true, 'A'},
        {"up_unchanged.htm", 'U', 'U', true, 'U'},
        {"up_changed.htm", 'U', 'U', false, 'N'},
        {"down_no_record.htm", 'D', 0, false, 'N'},
        {"new_with_record.htm", 'N', 'U', true, 'N'},
        {"down_record_up.htm", 'D', 'U', true, 'U'},
        {"new_no_record.htm", 'N', 0, false, 'N'},
    };
    for (const auto& c : cases) write(c.name);
    start_site();
    std::vector<tree::TreeDom> leaves;
    for (const auto& c : cases) {
        leaves.push_back(tree::TreeDom::leaf(c.shown, c.name));
        if (!c.record) continue;
        transfer::FileRecord r = record_of(c.record, c.name);
        if (!c.unchanged) r.size += 7;
        add_record(r);
    }
    ASSERT_TRUE(local_->add_items(top(), leaves));
    click(top());
    command(core::cmd_refresh_local);
    for (const auto& c : cases) EXPECT_EQ(letter(at({c.name})), c.after) << c.name;
    // Never a second item of one name.
    EXPECT_EQ(shown(top()).size(), std::size(cases));
}

TEST_F(LocalListing, AFolderThatCannotBeListedKeepsItsChildrenAndTheirHeldMarks) {
    write("img/a.gif");
    write("img/b.gif");
    start_site();
    open(top());
    open(at({"img"}));
    click(at({"img", "a.gif"}));
    command(core::cmd_status_held);
    ASSERT_EQ(letter(at({"img", "a.gif"})), 'A');
    // The folder is gone from under the tree (as an unmounted disk would be).
    std::filesystem::rename(path("img"), path("img.away"));
    click(at({"img"}));
    command(core::cmd_refresh_local);
    EXPECT_EQ(shown(at({"img"})), (Lines{"A a.gif", "N b.gif"}));
    // Back again, it is listed as before and the mark stays.
    std::filesystem::rename(path("img.away"), path("img"));
    command(core::cmd_refresh_local);
    EXPECT_EQ(shown(at({"img"})), (Lines{"A a.gif", "N b.gif"}));
}

TEST_F(LocalListing, OpeningARootOrAFileListsNothing) {
    write("a.htm");
    start_site();
    click({site_});
    command(core::cmd_refresh_local);
    EXPECT_EQ(shown({site_}), (Lines{"+ " + dir_}));
    open(top());
    click(at({"a.htm"}));
    std::filesystem::remove(path("a.htm"));
    command(core::cmd_refresh_local);
    EXPECT_EQ(shown(top()), (Lines{"N a.htm"}));
}

}  // namespace
