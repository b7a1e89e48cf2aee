// Update from the main window's command, end to end against pyftpdlib and
// vsftpd on loopback: what goes over the wire, what lands on the server,
// the file records and leaves, and the questions.
#include "core/keys.h"
#include "platform/files_stream.h"
#include "platform/testing.h"
#include "settings/site_fields.h"
#include "tests/support/runs_fixture.h"

namespace site_id = settings::site_id;

namespace runs_test {
namespace {

using tree::TreeDom;

// Drives whole Update and Synchronize commands through the main window and judges them by what is
// left on both sides, not by return values. A test typically lays files under local() and
// remote(), calls server_owns() once they are there, sets options through start_site(), then calls
// run(), perhaps several times with changes in between. Checks then read the server's folder, the
// records of site S and the log lines from mark_ on, where 06 lines carry the FTP commands, 05
// lines the refusals and 08 lines the progress. One scripted server stands in where the real ones
// would not give the wanted reply.
class Runs : public RunsTest, public ::testing::WithParamInterface<const char*> {
protected:
    // The base fixture goes first because start_server() builds on it. A server that cannot run on
    // this machine makes the test count as skipped, not failed.
    void SetUp() override {
        RunsTest::SetUp();
        if (!start_server(GetParam())) GTEST_SKIP() << GetParam() << " cannot run here";
    }
};

// Three runs on one site: the first sends what is new, the second finds the records matching and
// sends nothing, the third sends the one file that changed.
TEST_P(Runs, UpdateSendsNewFilesAndFoldersThenNothingThenOnlyWhatChanged) {
    put(local("index.htm"), "<html>");
    put(local("img/logo.gif"), ftp_test::pattern(70000));
    put(local("img/deep/x.css"), "body{}");
    put(local("held.htm"), "not yet");
    server_owns();
    SiteOptions o;
    // The leaf letter decides: 'A' holds held.htm back from the run, while 'U' lets index.htm go.
    // Both letters must still be there afterwards, so a run may not reset what the user set.
    o.local_leaves = {TreeDom::leaf('A', "held.htm"), TreeDom::leaf('U', "index.htm")};
    // Without effect in the first run, where the server has no older copy to keep; it shows in the
    // third, when logo.gif is replaced.
    o.ints[core::key::manage_backup_remote] = 1;
    start_site(o);

    run(core::cmd_update);
    EXPECT_EQ(sent(), (std::vector<std::string>{"img/deep/x.css", "img/logo.gif", "index.htm"}));
    EXPECT_TRUE(logged_since_mark("08Updating finished"));
    EXPECT_EQ(ftp_test::read_file(remote("img/logo.gif")), ftp_test::pattern(70000));
    EXPECT_EQ(ftp_test::read_file(remote("img/deep/x.css")), "body{}");
    EXPECT_FALSE(fs::exists(remote("held.htm")));
    auto recs = records();
    // Four files were laid out but three records are expected: held.htm was not sent, so it may
    // not be recorded as if it had been.
    ASSERT_EQ(recs.size(), 3u);
    EXPECT_EQ(recs["img/logo.gif"].status, 'U');
    EXPECT_EQ(recs["img/logo.gif"].size, 70000u);
    EXPECT_EQ(local_leaf("index.htm"), TreeDom::leaf('U', "index.htm"));
    EXPECT_EQ(local_leaf("held.htm"), TreeDom::leaf('A', "held.htm"));
    // Files in folders the trees did not hold yet: the folders are made.
    auto trees = core::global_facts().treeobject.first();
    ASSERT_TRUE(trees && trees->local && trees->remote);
    // A tree path starts with the site's name, then the site's folder on that side as one element,
    // then one element per subfolder. The same upload shows as 'U' in the local tree and as 'F' in
    // the remote one.
    EXPECT_EQ(trees->local->get_item({"S", local_, "img", "deep", "x.css"}), TreeDom::leaf('U', "x.css"));
    EXPECT_EQ(trees->remote->get_item({"S", "/www", "img", "logo.gif"}), TreeDom::leaf('F', "logo.gif"));
    EXPECT_TRUE(current()) << "10012 keeps the connection";

    run(core::cmd_update);
    EXPECT_TRUE(sent().empty());

    // One byte longer than before, so the size in the record goes from 70000 to 70001 and the new
    // copy can be told from the one kept as logo.bak.
    put(local("img/logo.gif"), ftp_test::pattern(70001, 2));
    run(core::cmd_update);
    EXPECT_EQ(sent(), std::vector<std::string>{"img/logo.gif"});
    EXPECT_EQ(ftp_test::read_file(remote("img/logo.gif")), ftp_test::pattern(70001, 2));
    EXPECT_EQ(ftp_test::read_file(remote("img/logo.bak")), ftp_test::pattern(70000)) << "the server's copy kept";
    EXPECT_EQ(records()["img/logo.gif"].size, 70001u);
    std::size_t fl = 0, fls = 0;
    // The chain mixes two kinds of record, so each term is tried as both and a parse that succeeds
    // adds 1. With three files sent, one of them twice, 3 and 3 prove that the second upload
    // replaced its records; appending would give 4.
    for (const auto& r : core::data().walk("S_files")) {
        fl += transfer::fl_from_term(r.term).has_value();
        fls += transfer::fls_from_term(r.term).has_value();
    }
    EXPECT_EQ(fl, 3u) << "one record per file";
    EXPECT_EQ(fls, 3u) << "and one of its copy on the server";
}

// With safe upload on, the data goes to a .saf name first and takes the real name by a rename, so
// a cut transfer does not leave half a file under the real name.
TEST_P(Runs, SafeUploadStoresUnderTheSafeNameThenReplacesTheFile) {
    put(local("x.htm"), "new");
    put(remote("x.htm"), "old");
    // New files, beside it and in a new folder: nothing to delete first.
    put(local("n.htm"), "new file");
    // The folder does not exist on the server yet, so the run has to make it and can know that no
    // older m.htm is in the way.
    put(local("fresh/m.htm"), "in a new folder");
    server_owns();
    SiteOptions o;
    o.ints[core::key::manage_safe] = 1;
    start_site(o);
    run(core::cmd_update);
    EXPECT_EQ(ftp_test::read_file(remote("x.htm")), "new");
    EXPECT_EQ(ftp_test::read_file(remote("n.htm")), "new file");
    EXPECT_EQ(ftp_test::read_file(remote("fresh/m.htm")), "in a new folder");
    EXPECT_FALSE(fs::exists(remote("x.saf")));
    std::vector<std::string> wire;
    for (const auto& l : lines_at({"06STOR", "06DELE", "06RNFR", "06RNTO"}, mark_)) wire.push_back(l);
    const std::vector<std::string> replaced = {"06STOR /www/x.saf", "06DELE /www/x.htm", "06RNFR /www/x.saf",
                                               "06RNTO /www/x.htm"};
    // The four commands must follow one another without a gap, but may stand anywhere in the list,
    // since the order in which the three files are taken is left open.
    EXPECT_NE(std::search(wire.begin(), wire.end(), replaced.begin(), replaced.end()), wire.end())
        << ::testing::PrintToString(wire);
    // Three files with STOR, RNFR and RNTO make 9, and the single DELE for x.htm makes 10. A
    // needless delete for n.htm or m.htm would raise the count.
    EXPECT_EQ(wire.size(), 10u) << ::testing::PrintToString(wire);
    EXPECT_EQ(lines_at({"06DELE"}, mark_), std::vector<std::string>{"06DELE /www/x.htm"});
    EXPECT_TRUE(lines_at({"05"}, mark_).empty()) << ::testing::PrintToString(lines_at({"05"}, mark_));
    EXPECT_EQ(records().size(), 3u);

    // The copy on the server goes to its backup first: nothing is left to delete.
    put(local("x.htm"), "newer");
    // Changed in the running program's data, without a restart, so the second run must read the
    // option afresh. The backup then holds "new", the text the first run stored.
    core::cfgi_replace("S_config", core::key::manage_backup_remote, 1);
    run(core::cmd_update);
    EXPECT_EQ(ftp_test::read_file(remote("x.htm")), "newer");
    EXPECT_EQ(ftp_test::read_file(remote("x.bak")), "new");
    EXPECT_TRUE(lines_at({"06DELE"}, mark_).empty());
    EXPECT_TRUE(lines_at({"05"}, mark_).empty()) << ::testing::PrintToString(lines_at({"05"}, mark_));
}

// A folder the server will not list may hold the file: it is deleted first.
TEST_F(RunsTest, ASafeUploadIntoAFolderThatCannotBeListedDeletesBeforeTheRename) {
    // The script answers strictly in turn, one reply per received command, so a change in the
    // order of commands breaks the test. The fifth command, the listing, gets "550 not now", which
    // leaves the run not knowing whether x.htm exists; the last three replies serve the delete and
    // the two halves of the rename.
    ASSERT_TRUE(start_fake({"send 220 hi\\r\\n", "recv", "send 331 pw\\r\\n", "recv", "send 230 in\\r\\n", "recv",
                            "pasv 127.0.0.1", "recv", "send 200 type\\r\\n", "recv", "send 550 not now\\r\\n", "recv",
                            "pasv 127.0.0.1", "recv", "send 550 exists\\r\\n", "recv", "accept",
                            "send 150 here\\r\\n", "datadrain",
                            "send 226 done\\r\\n", "recv", "send 250 deleted\\r\\n", "recv", "send 350 go on\\r\\n",
                            "recv", "send 250 renamed\\r\\n", "hold"}));
    put(local("x.htm"), "new");
    SiteOptions o;
    o.ints[core::key::manage_safe] = 1;
    start_site(o);
    run(core::cmd_update);
    EXPECT_EQ(lines_at({"06STOR", "06DELE", "06RNFR", "06RNTO"}, mark_),
              (std::vector<std::string>{"06STOR /www/x.saf", "06DELE /www/x.htm", "06RNFR /www/x.saf",
                                        "06RNTO /www/x.htm"}))
        << log_text();
    EXPECT_EQ(records().count("x.htm"), 1u);
}

// A record means the file is on the server under its real name. If the upload were recorded once
// the .saf file was stored, the next run would take x.htm as done and not send it again.
TEST_P(Runs, ASafeUploadWhoseRenameFailsIsNotRecordedAndGoesAgain) {
    put(local("x.htm"), "new");
    fs::create_directories(remote("x.htm"));  // a folder where the file should go: RNTO fails
    // Here the temporary and the final name are the same. Deleting the old file before the rename,
    // as for other names, would delete the data just stored.
    put(local("y.saf"), "a file whose own name is its safe name");
    put(remote("y.saf"), "old");
    server_owns();
    SiteOptions o;
    o.ints[core::key::manage_safe] = 1;
    start_site(o);
    run(core::cmd_update);
    EXPECT_EQ(records().count("x.htm"), 0u);
    EXPECT_TRUE(fs::is_directory(remote("x.htm")));
    EXPECT_EQ(ftp_test::read_file(remote("y.saf")), "a file whose own name is its safe name");
    EXPECT_EQ(records().count("y.saf"), 1u);

    // With the obstacle gone, the missing record alone makes x.htm due again, while y.saf has its
    // record and stays out of the second run.
    fs::remove(remote("x.htm"));
    run(core::cmd_update);
    EXPECT_EQ(sent(), std::vector<std::string>{"x.htm"});
    EXPECT_EQ(ftp_test::read_file(remote("x.htm")), "new");
    EXPECT_EQ(records().count("x.htm"), 1u);
}

TEST_P(Runs, LocalNamesTheServerCannotTakeAreLeftAloneWithOneLineEach) {
    put(local("ok.htm"), "ok");
    // The literal is split because a hex escape takes as many hex digits as follow: written in one
    // piece, the b of "b.htm" would become part of the escape.
    put(local("a\x01" "b.htm"), "control byte");
    put(local("tab\tname.htm"), "tab");
    put(local("back\\slash.htm"), "backslash");
    put(local("odd\x7f/in.htm"), "in a folder so named");
    server_owns();
    start_site(SiteOptions{});
    run(core::cmd_update);
    EXPECT_EQ(sent(), std::vector<std::string>{"ok.htm"});
    EXPECT_FALSE(fs::exists(remote("a\x01" "b.htm")));
    // The log shows a control byte as \x and two hex digits, so it cannot break the line, and a
    // backslash as itself. For the odd folder the line names the folder, not the file in it, and a
    // count of exactly 1 catches a name reported twice.
    for (const char* shown : {"a\\x01b.htm", "tab\\x09name.htm", "back\\slash.htm", "odd\\x7f"})
        EXPECT_EQ(count("05Local name refused: \"" + local(shown) + "\""), 1) << shown;
}

TEST_P(Runs, PermissionsAreSetOnlyFromOneToFourOctalDigits) {
    for (const char* n : {"a.txt", "b.txt", "c.txt", "d.txt", "e.txt"}) put(local(n), "x");
    server_owns();
    SiteOptions o;
    // Tab-separated fields: name pattern, action for local files, action for remote files,
    // transfer mode, permissions. 0640 and 6 pass; 64x has a letter, "644 /etc" has text after the
    // digits and 12345 has five digits.
    o.types = {"a.txt\tupload\tdownload\tBINARY\t0640", "b.txt\tupload\tdownload\tBINARY\t64x",
               "c.txt\tupload\tdownload\tBINARY\t644 /etc", "d.txt\tupload\tdownload\tBINARY\t12345",
               "e.txt\tupload\tdownload\tBINARY\t6"};
    start_site(o);
    run(core::cmd_update);
    EXPECT_EQ(sent(), (std::vector<std::string>{"a.txt", "b.txt", "c.txt", "d.txt", "e.txt"}));
    // The digits go out as they were written: 0640 keeps its zero and 6 is not padded. Text after
    // the digits must not reach the server, as it would become part of the command line.
    EXPECT_EQ(lines_at({"06SITE"}, mark_),
              (std::vector<std::string>{"06SITE CHMOD 0640 /www/a.txt", "06SITE CHMOD 6 /www/e.txt"}));
    EXPECT_TRUE(logged_since_mark("05Permissions \"64x\" are not 1 to 4 octal digits: not set on /www/b.txt"));
    EXPECT_TRUE(logged_since_mark("05Permissions \"644 /etc\" are not 1 to 4 octal digits: not set on /www/c.txt"));
}

// A bad permission field costs the file its CHMOD, not its upload; here the question is which
// remote files count as missing, and page.htm must not, because Page.htm is sent under that name.
TEST_P(Runs, DeletingRemoteFilesMissingLocallyAsksForEachAndKeepsLowerCasedUploads) {
    put(local("Page.htm"), "p");
    put(remote("old.htm"), "o");
    put(remote("gone.htm"), "g");
    put(remote("page.htm"), "sent lower-cased before");
    server_owns();
    SiteOptions o;
    o.ints[core::key::manage_delete_remote] = 1;
    o.ints[core::key::manage_lowercase] = 1;
    // The probe of the time difference is the run's own: never offered.
    o.ints[core::key::manage_confirm_replace_byolder] = 1;
    o.ints[core::key::advanced_ftp_everytime] = site_id::tdiff_auto;
    start_site(o);
    // Two answers for the two files that exist on the server alone: 1 is Yes, 2 is No. A third
    // question, about page.htm or the probe file, would make the count of seen dialogs wrong.
    auto seen = run(core::cmd_update, {answer(1), answer(2)});
    ASSERT_EQ(seen.size(), 2u);
    std::vector<std::string> asked;
    for (const auto& d : seen)
        for (const auto& t : d.texts)
            if (t.find("doesn't exist locally") != std::string::npos) asked.push_back(t);
    // The order of the questions follows the server's listing and is not fixed, so the texts are
    // sorted here and the file asked about first is worked out below.
    std::sort(asked.begin(), asked.end());
    EXPECT_EQ(asked, (std::vector<std::string>{"\"/www/gone.htm\" doesn't exist locally. Delete?",
                                               "\"/www/old.htm\" doesn't exist locally. Delete?"}));
    // The first question got Yes, the second No.
    std::string first = seen[0].contains("\"/www/old.htm\" doesn't exist locally. Delete?") ? "old.htm" : "gone.htm";
    std::string second = first == "old.htm" ? "gone.htm" : "old.htm";
    EXPECT_FALSE(fs::exists(remote(first)));
    EXPECT_TRUE(fs::exists(remote(second)));
    EXPECT_EQ(ftp_test::read_file(remote("page.htm")), "p");
    EXPECT_FALSE(fs::exists(remote("_tdiff_")));
}

TEST_P(Runs, AsciiTypesGoWithoutCarriageReturnsAndGetTheirPermissions) {
    put(local("t.txt"), "one\r\ntwo\r\nthree");
    put(local("b.bin"), "x\r\ny");
    server_owns();
    SiteOptions o;
    o.types = {"*.txt\tupload\tdownload\tASCII\t644", "*.bin\tupload\tdownload\tBINARY\t-no-"};
    start_site(o);
    run(core::cmd_update);
    EXPECT_EQ(ftp_test::read_file(remote("t.txt")), "one\ntwo\nthree");
    EXPECT_EQ(ftp_test::read_file(remote("b.bin")), "x\r\ny");
    // The local text has 3+2+3+2+5 = 15 bytes and the server's copy 13, without its two carriage
    // returns. Recording 13 would make the file look changed at the next run.
    EXPECT_EQ(records()["t.txt"].size, 15u) << "the record holds the local file's own size";
    EXPECT_EQ(lines_at({"06SITE"}, mark_), std::vector<std::string>{"06SITE CHMOD 644 /www/t.txt"});
    EXPECT_EQ(fs::status(remote("t.txt")).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
    // The converted copy must be gone after the run, both from _temp and from beside the local
    // file, where a later run would take it for a new file to send.
    for (const auto& e : fs::directory_iterator(folder_ + "/_temp"))
        ADD_FAILURE() << "left in _temp: " << e.path();
    EXPECT_FALSE(fs::exists(local("t.txt.asc")));
}

TEST_P(Runs, AnOlderLocalFileIsAskedAboutAndATickedBoxAsksNoMore) {
    const std::time_t earlier = std::time(nullptr) - 7200;
    for (const char* n : {"o1.htm", "o2.htm"}) {
        put(local(n), "local");
        // Must follow put(), since writing the file sets its time to now. Two hours back makes the
        // local file clearly older than the remote one written next.
        set_mtime(local(n), earlier);
        put(remote(n), "remote, edited on the server since");
    }
    server_owns();
    SiteOptions o;
    o.ints[core::key::manage_confirm_replace_byolder] = 1;
    start_site(o);
    // No together with the ticked box: No holds for the file asked about, while the tick lets the
    // other one go without a question. Which file comes first is open, so the checks below follow
    // from the text of the dialog.
    auto seen = run(core::cmd_update, {answer(2, true)});
    ASSERT_EQ(seen.size(), 1u);
    const std::string asked = seen[0].contains("Local file \"o1.htm\" is older that remote one. Replace anyway?") ? "o1.htm" : "o2.htm";
    EXPECT_TRUE(seen[0].contains("Local file \"" + asked + "\" is older that remote one. Replace anyway?"));
    EXPECT_EQ(sent(), std::vector<std::string>{asked == "o1.htm" ? "o2.htm" : "o1.htm"});
    EXPECT_EQ(ftp_test::read_file(remote(asked)), "remote, edited on the server since");
    EXPECT_EQ(core::cfgi_get("S_config", core::key::manage_confirm_replace_byolder), 1) << "the site's setting stays";
}

TEST_P(Runs, TypeActionsSkipDeleteLocallyOrDeleteOnTheServer) {
    put(local("a.tmp"), "scratch");
    put(local("b.skp"), "kept here");
    put(local("c.htm"), "page");
    put(remote("d.htm"), "old page");
    server_owns();
    SiteOptions o;
    // The first action rules local files during Update, the second remote files during
    // Synchronize. So *.tmp is deleted locally, *.skp is left alone on both sides, and *.htm is
    // first uploaded and then deleted on the server.
    o.types = {"*.tmp\tdelete\tskip\tBINARY\t-no-", "*.skp\tskip\tskip\tBINARY\t-no-",
               "*.htm\tupload\tdelete\tBINARY\t-no-"};
    start_site(o);
    run(core::cmd_update);
    EXPECT_EQ(sent(), std::vector<std::string>{"c.htm"});
    EXPECT_FALSE(fs::exists(local("a.tmp")));
    EXPECT_TRUE(logged_since_mark("08Removed by its file type's Update action: " + local("a.tmp")));
    EXPECT_TRUE(fs::exists(local("b.skp")));
    EXPECT_FALSE(fs::exists(remote("b.skp")));
    // Even c.htm, uploaded a moment ago, falls under the remote action, and no dialog asks about
    // it; the local file stays.
    auto seen = run(core::cmd_synchronize);
    EXPECT_TRUE(seen.empty());
    EXPECT_FALSE(fs::exists(remote("d.htm")));
    EXPECT_FALSE(fs::exists(remote("c.htm")));
    EXPECT_TRUE(fs::exists(local("c.htm")));
}

// The comparison has to use the lower-cased name, or old.htm would be overwritten without a
// question. The dialog still names the file as it is called locally.
TEST_P(Runs, AnOlderLocalFileIsFoundByTheNameItsUploadGets) {
    put(local("Old.htm"), "local");
    set_mtime(local("Old.htm"), std::time(nullptr) - 7200);
    put(remote("old.htm"), "remote, edited on the server since");
    server_owns();
    SiteOptions o;
    o.ints[core::key::manage_confirm_replace_byolder] = 1;
    o.ints[core::key::manage_lowercase] = 1;
    start_site(o);
    auto seen = run(core::cmd_update, {answer(2)});
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_TRUE(seen[0].contains("Local file \"Old.htm\" is older that remote one. Replace anyway?"));
    EXPECT_TRUE(sent().empty());
    EXPECT_EQ(ftp_test::read_file(remote("old.htm")), "remote, edited on the server since");
}

TEST_P(Runs, AMissingLocalFolderEndsTheRunBeforeAnythingIsSentOrDeleted) {
    put(remote("a.htm"), "keep me");
    server_owns();
    SiteOptions o;
    o.ints[core::key::manage_delete_remote] = 1;
    // The most dangerous setting: a missing local folder read as an empty one would make every
    // remote file look deleted locally, and they would go without a question.
    o.ints[core::key::manage_confirm_delete] = 0;
    start_site(o);
    {
        // Connecting beforehand keeps the login's lines out of the checks, so a 06, 09 or 11 line
        // after the mark must come from the run itself. The block ends the script before the runs
        // start.
        DialogScript script;
        script.then(session_test::type(server_.password));
        command(core::cmd_connect);
    }
    ASSERT_TRUE(current());
    fs::rename(local_, local_ + ".away");
    for (int cmd : {core::cmd_update, core::cmd_synchronize}) {
        // Set by hand because command() is used here in place of run(), so that each command is
        // judged by its own lines.
        mark_ = log_box_lines().size();
        command(cmd);
        EXPECT_TRUE(logged_since_mark("05The local folder does not exist or cannot be read: " + local_)) << log_text();
        EXPECT_FALSE(logged_since_mark("08Updating finished"));
        EXPECT_TRUE(lines_at({"06", "09", "11"}, mark_).empty()) << "nothing goes to the server";
    }
    EXPECT_EQ(ftp_test::read_file(remote("a.htm")), "keep me");
    EXPECT_FALSE(fs::exists(local_));
}

TEST_P(Runs, ARecordTheDataFileRefusesIsLoggedAndTheNextFilesAreStillSent) {
    for (const char* n : {"a.htm", "b.htm", "c.htm"}) put(local(n), n);
    server_owns();
    start_site(SiteOptions{});
    // Every record is due for a commit at once, and no commit can be made.
    std::uint64_t now = 0;
    // Each reading of the clock is 5000 ticks after the last, so a wait measured by it is over at
    // the next look.
    plat::set_tick_source([&now] { return now += 5000; });
    {
        // Blocks writes for this run alone; the scope ends the block before the checks and the
        // teardown.
        plat::StoreWriteBlock block(folder_ + "/brisklane.dat");
        run(core::cmd_update);
    }
    // The tick source refers to the local variable now, so it has to be dropped before the test
    // returns.
    plat::set_tick_source(nullptr);
    for (const char* n : {"a.htm", "b.htm", "c.htm"}) EXPECT_EQ(ftp_test::read_file(remote(n)), n);
    EXPECT_GE(count_prefix("05Error: data file", mark_), 1) << log_text();
    EXPECT_TRUE(logged_since_mark("08Updating finished"));
}

TEST_P(Runs, OnlyTheProgramsOwnLeftoversAreRemovedEachWithItsLine) {
    // Takes the beginning from the program's own function, so the test follows if that changes;
    // the six characters stand for the part that differs from file to file.
    const std::string part = plat::temp_name_start("part") + "Ab12Cd";
    const std::string copy = "sub/" + plat::temp_name_start("copy") + "XyZ789";
    put(local("keep.htm"), "k");
    put(local(part), "half a download");
    put(local(copy), "half a copy");
    // Named as other programs name theirs: the user's own files and folder.
    put(local(".part-abc123"), "the user's notes");
    put(local(".copy-XyZ789/in.htm"), "in a folder so named");
    server_owns();
    start_site(SiteOptions{});
    run(core::cmd_update);
    EXPECT_EQ(sent(), (std::vector<std::string>{".copy-XyZ789/in.htm", ".part-abc123", "keep.htm"}));
    EXPECT_FALSE(fs::exists(local(part)));
    EXPECT_FALSE(fs::exists(local(copy)));
    EXPECT_FALSE(fs::exists(remote(part)));
    EXPECT_TRUE(logged_since_mark("08Left by a cut transfer, removed: " + local(part)));
    EXPECT_TRUE(logged_since_mark("08Left by a cut transfer, removed: " + local(copy)));
    EXPECT_EQ(ftp_test::read_file(local(".part-abc123")), "the user's notes");
    EXPECT_EQ(ftp_test::read_file(remote(".part-abc123")), "the user's notes");
    // Once more with .part-abc123 already recorded: being known to the program must not turn the
    // user's file into a leftover either.
    run(core::cmd_update);
    EXPECT_TRUE(fs::exists(local(".part-abc123")));
    EXPECT_FALSE(logged_since_mark("08Left by a cut transfer, removed: " + local(".part-abc123")));
}

// Repeats each TEST_P for each server name. The function supplies the suffix of the test's name,
// in which gtest takes letters, digits and underscores alone.
INSTANTIATE_TEST_SUITE_P(Servers, Runs, ::testing::ValuesIn(ftp_test::all_servers),
                         [](const auto& info) { return ftp_test::test_name(info.param); });

}  // namespace
}  // namespace runs_test
