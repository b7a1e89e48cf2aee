// The Info command: a file's name, folder, size and date, a folder's counts
// of files and of new files, both dialogs centred on the main window with
// the focus on OK.
#include <unistd.h>

#include "core/keys.h"
#include "platform/input.h"
#include "tests/support/dialog_script.h"
#include "tests/support/pane_fixture.h"

namespace {

using testing_support::DialogScript;
using testing_support::PaneTest;

// 2^32, one more than a 32-bit unsigned number can hold. A size of four_gib + 5 would come out as
// 5 if any step between the disk and the dialog cut it to 32 bits.
constexpr std::uint64_t four_gib = 4294967296ull;

// Each test selects an item in the local tree, sends the Info command and reads the dialog through
// a scripted step.
class Info : public PaneTest {
protected:
    // The texts of the dialog's controls by id, and where it stands.
    struct Seen {
        std::string title;
        std::map<int, std::string> text;
        // edits_read_only starts as true and is and-ed with each result, so one edit that accepts
        // a key makes it false for good, and a test that passes no edits learns nothing from it.
        bool centred = false, focus_on_ok = false, edits_read_only = true;
    };
    // Builds the step that the script runs with the dialog's window. The ids are copied but `s` is
    // held by reference, so the Seen must outlive the command that opens the dialog.
    DialogScript::Step look(Seen& s, std::vector<int> edits) {
        return [this, &s, edits](plat::Win d) {
            s.title = plat::text(d);
            for (plat::Win c : plat::children(d)) s.text[plat::id_of(c)] = plat::text(c);
            plat::Rect m = plat::rect_now(main_), c = plat::client_rect(d);
            // The halves are rounded down one by one, and the comparison below is exact. With a
            // main window 800 wide and a dialog 301 wide, x is 400 - 150 = 250 from the left edge,
            // while halving the difference once would give 249.
            int x = m.l + (m.r - m.l) / 2 - c.width() / 2, y = m.t + (m.b - m.t) / 2 - c.height() / 2;
            s.centred = plat::rect_of(d) == plat::Rect{x, y, x + c.width(), y + c.height()};
            // The focus must be read before the loop below, which moves it into the edits.
            s.focus_on_ok = plat::focus_in(d) == plat::child_by_id(d, 1);
            for (int id : edits) {
                plat::Win e = plat::child_by_id(d, id);
                std::string before = plat::text(e);
                plat::set_focus(e);
                // A real key press is tried instead of asking for a style: the edit counts as
                // read-only when its text is the same afterwards.
                plat::key_press(e, 'Q');
                s.edits_read_only = s.edits_read_only && plat::text(e) == before;
            }
        };
    }
    // Makes a file of the given length without writing its bytes: truncate moves the end of an
    // empty file, so a size above 4 GiB costs next to no time.
    void sparse(const std::string& rel, std::uint64_t size) {
        write(rel, 0);
        // A failed ASSERT leaves this helper but not the test that called it, which then goes on
        // with the wrong size.
        ASSERT_EQ(::truncate(path(rel).c_str(), static_cast<off_t>(size)), 0);
    }
};

TEST_F(Info, AFileShowsItsNameFolderSizeAndDateUnderItsOwnCaption) {
    write("index.htm", 1234);
    // Single-digit parts on purpose: the expected text "5-3-2001, 9:7:2" puts the day first and
    // has no leading zeros.
    touch("index.htm", 2001, 3, 5, 9, 7, 2);
    sparse("big.gif", four_gib + 5);
    start_site();
    open(top());
    struct Case {
        const char* name;
        const char* size;
        const char* date;  // empty: not compared
    };
    // The size of big.gif is 4294967296 + 5 = 4294967301. Its time is not set by the test, so
    // there is no fixed date to compare.
    for (const Case& c : {Case{"index.htm", "1234", "5-3-2001, 9:7:2"}, Case{"big.gif", "4294967301", ""}}) {
        SCOPED_TRACE(c.name);
        click(at({c.name}));
        // A fresh Seen for each file, so that no text of the previous dialog can satisfy a check.
        // An id the dialog lacks reads as an empty string from the map and fails against the
        // expected text.
        Seen s;
        DialogScript script;
        script.then(look(s, {10061, 10060, 10050}));
        command(core::cmd_information);
        ASSERT_EQ(script.seen.size(), 1u);
        EXPECT_EQ(s.title, c.name);
        EXPECT_EQ(s.text[10061], c.name);
        EXPECT_EQ(s.text[10060], dir_ + "/");
        EXPECT_EQ(s.text[10058], c.size);
        if (*c.date) {
            EXPECT_EQ(s.text[10059], c.date);
        }
        EXPECT_EQ(s.text[10048], site_);
        EXPECT_EQ(s.text[10049], "ftp.example.org");
        EXPECT_EQ(s.text[10050], dir_);
        EXPECT_EQ(s.text[10055], "File size:");
        EXPECT_EQ(s.text[10057], "File info");
        EXPECT_TRUE(s.centred);
        EXPECT_TRUE(s.focus_on_ok);
        EXPECT_TRUE(s.edits_read_only);
    }
}

TEST_F(Info, AFolderShowsItsFilesAndNewFilesBelowItWith64BitTotals) {
    write("img/a.gif", 10);
    write("img/b.gif", 20);
    write("img/notes.doc", 40);  // of no type of the site
    write("img/sub/c.gif", 30);
    sparse("img/sub/big.gif", four_gib + 5);
    start_site();
    // The record with letter U takes a.gif out of the new files but leaves it in the count of
    // files.
    add_record(record_of('U', "img/a.gif"));
    open(top());
    click(at({"img"}));
    Seen s;
    DialogScript script;
    script.then(look(s, {10050, 10039}));
    command(core::cmd_information);
    ASSERT_EQ(script.seen.size(), 1u);
    EXPECT_EQ(s.title, "Folder info");
    EXPECT_EQ(s.text[10039], "img");
    // a.gif, b.gif, c.gif and big.gif: 10 + 20 + 30 + 5 = 65 bytes above 4 GiB, with notes.doc
    // left out. The new files lack a.gif, hence 3 files and 55 bytes above 4 GiB.
    EXPECT_EQ(s.text[10041], "4 (4294967361 bytes)");
    EXPECT_EQ(s.text[10043], "3 (4294967351 bytes)");
    EXPECT_EQ(s.text[10048], site_);
    EXPECT_EQ(s.text[10049], "ftp.example.org");
    EXPECT_TRUE(s.centred);
    EXPECT_TRUE(s.focus_on_ok);
    EXPECT_TRUE(s.edits_read_only);
    // The totals can still be read after the dialog has closed, and must agree with its texts.
    EXPECT_EQ(panes::files_size_get(), (panes::SizeCount{4, four_gib + 65}));
    EXPECT_EQ(panes::newfiles_size_get(), (panes::SizeCount{3, four_gib + 55}));
    EXPECT_EQ(plat::cursor_resource(main_), plat::cur_arrow);
}

TEST_F(Info, TheSitesRecordsAreReadOnceWhileNothingElseChangesThem) {
    write("img/a.gif", 10);
    write("img/b.gif", 20);
    start_site();
    add_record(record_of('U', "img/a.gif"));
    open(top());
    click(at({"img"}));
    const std::string chain = site_ + "_files";
    // Runs Info once, checks the text for new files and returns how many records of the chain were
    // read meanwhile. The counter only grows in use, so the difference is what matters.
    auto count = [&](const char* fresh) {
        const std::uint64_t before = core::data().records_read(chain);
        Seen s;
        DialogScript script;
        script.then(look(s, {}));
        command(core::cmd_information);
        EXPECT_EQ(s.text[10043], fresh);
        return core::data().records_read(chain) - before;
    };
    // img/a.gif has the one record, so b.gif with its 20 bytes is new. The second run gives the
    // same answer without reading a record.
    EXPECT_EQ(count("1 (20 bytes)"), 1u);
    EXPECT_EQ(count("1 (20 bytes)"), 0u);
    // Opening a folder reads them from what the count read.
    const std::uint64_t before = core::data().records_read(chain);
    open(at({"img"}));
    EXPECT_EQ(core::data().records_read(chain), before);
    EXPECT_EQ(letter(at({"img", "a.gif"})), 'U');
    // A record made elsewhere is read with the others at the next count.
    add_record(record_of('U', "img/b.gif"));
    // The added record makes what was kept out of date, so both records are read again. Now a.gif
    // and b.gif each have one and no new file is left.
    EXPECT_EQ(count("0 (0 bytes)"), 2u);
}

TEST_F(Info, TheTopFolderIsNamedByTheWholeLocalFolderAndAMissingFolderCountsEmpty) {
    write("a.htm", 5);
    write("gone/b.htm", 5);
    start_site();
    add_record(record_of('U', "a.htm"));
    open(top());
    click(top());
    Seen s;
    DialogScript script;
    script.then(look(s, {}));
    command(core::cmd_information);
    EXPECT_EQ(s.text[10039], dir_);
    // a.htm and gone/b.htm have 5 bytes each. Only a.htm has a record, which leaves b.htm as the
    // one new file.
    EXPECT_EQ(s.text[10041], "2 (10 bytes)");
    EXPECT_EQ(s.text[10043], "1 (5 bytes)");

    // The tree still shows the folder, so it can be selected. The count must then end in zeros and
    // the dialog must still open.
    std::filesystem::remove_all(path("gone"));
    click(at({"gone"}));
    Seen g;
    script.then(look(g, {}));
    command(core::cmd_information);
    EXPECT_EQ(g.text[10041], "0 (0 bytes)");
    EXPECT_EQ(g.text[10043], "0 (0 bytes)");
}

TEST_F(Info, NoDialogForTheRootAFileGoneFromTheDiskOrASiteWithoutItsHost) {
    write("a.htm");
    start_site();
    open(top());
    int dialogs = 0;
    plat::set_dialog_hook([&](plat::Win) { ++dialogs; });
    click({site_});
    // send is used in place of command because its result tells whether the pane took the event.
    // In each case here it must not, and the hook must see no dialog.
    EXPECT_FALSE(plat::send(lpane_, plat::Event::menu(core::cmd_information)).handled);
    click(at({"a.htm"}));
    std::filesystem::remove(path("a.htm"));
    EXPECT_FALSE(plat::send(lpane_, plat::Event::menu(core::cmd_information)).handled);
    // The file is put back so that the next refusal can come only from the missing host.
    write("a.htm");
    for (const auto& rec : core::data().walk(site_ + "_config"))
        if (core::is_cfg(rec.term, core::key::ftp_host)) core::data().remove(rec.ref);
    EXPECT_FALSE(plat::send(lpane_, plat::Event::menu(core::cmd_information)).handled);
    click(top());
    EXPECT_FALSE(plat::send(lpane_, plat::Event::menu(core::cmd_information)).handled);
    EXPECT_EQ(dialogs, 0);
}

TEST_F(Info, AFileIsLookedUpByItsExactNameWildcardsIncluded) {
    write("a?.htm", 3);
    write("bx.htm", 4);
    start_site();
    open(top());
    // The leaf is put into the tree by hand, since no file of that name is on the disk. Taken as a
    // pattern, "b*.htm" would find bx.htm and wrongly open a dialog.
    ASSERT_TRUE(local_->add_items(top(), {tree::TreeDom::leaf('N', "b*.htm")}));
    local_->invalidate();
    settle();
    Seen s;
    DialogScript script;
    script.then(look(s, {}));
    click(at({"a?.htm"}));
    command(core::cmd_information);
    EXPECT_EQ(s.text[10058], "3");
    click(at({"b*.htm"}));
    EXPECT_FALSE(plat::send(lpane_, plat::Event::menu(core::cmd_information)).handled);
    // Still the one dialog of a?.htm, whose size of 3 was that of the exact name.
    EXPECT_EQ(script.seen.size(), 1u);
}

TEST_F(Info, ASecondInfoDuringALongCountIsIgnored) {
    write("img/sub/a.gif", 10);
    start_site();
    open(top());
    click(at({"img"}));
    int dialogs = 0;
    plat::set_dialog_hook([&](plat::Win) { ++dialogs; });
    // Delivered while the count waits on the way into img/sub.
    plat::post(lpane_, plat::Event::menu(core::cmd_information));
    // The event posted above is already queued when this one starts the count. Were it not
    // delivered during the count, settle would run it afterwards and a second dialog would open.
    EXPECT_TRUE(plat::send(lpane_, plat::Event::menu(core::cmd_information)).handled);
    settle();
    EXPECT_EQ(dialogs, 1);
    EXPECT_EQ(panes::files_size_get(), (panes::SizeCount{1, 10}));
}

}  // namespace
