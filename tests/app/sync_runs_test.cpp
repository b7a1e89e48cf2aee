// Synchronize from the main window's command, end to end on loopback: what
// lands in the local folder and where it may not land (links, names from a
// crafted listing), the records and the questions.
#include "core/keys.h"
#include "platform/files_stream.h"
#include "settings/site_fields.h"
#include "tests/support/runs_fixture.h"

namespace site_id = settings::site_id;

namespace runs_test {
namespace {

// Runs each test once per server named in the suite below. A test fills the remote and local
// folders, calls server_owns, starts the site and runs a command. It then reads the files, the
// records and the log lines written since the mark, which each run moves forward. In those lines
// "11" announces a download, "05" a refusal or failure, "06" a command sent and "08" progress.
class Sync : public RunsTest, public ::testing::WithParamInterface<const char*> {
protected:
    // A skip in SetUp keeps the test body from running, so a machine without one of the servers
    // still tests the others.
    void SetUp() override {
        RunsTest::SetUp();
        if (!start_server(GetParam())) GTEST_SKIP() << GetParam() << " cannot run here";
    }
};

TEST_P(Sync, SynchronizeFetchesMissingAndNewerFilesIntoMissingFolders) {
    // 400 days is far more than a time zone or the coarse dates of a listing could blur, so which
    // copy is older is never in doubt.
    const std::time_t now = std::time(nullptr), old = now - 86400 * 400;
    put(remote("a.htm"), "remote a");
    put(remote("sub/deeper/new.htm"), "remote new");
    put(remote("b.htm"), "remote b");
    // The reverse of a.htm: here the server has the old copy and the local file is new, so it has
    // to stay.
    set_mtime(remote("b.htm"), old);
    put(local("a.htm"), "local a");
    set_mtime(local("a.htm"), old);
    put(local("b.htm"), "local b");
    server_owns();
    SiteOptions o;
    // Allows newer server files to replace local ones. Confirmation is not switched off here, so a
    // replacement still asks first.
    o.ints[core::key::manage_replace_local] = 1;
    o.ints[core::key::manage_backup_local] = 1;
    start_site(o);
    // run hands out the given answers to the questions in order and returns the questions it saw.
    // Answer 1 agrees to the replacement.
    auto seen = run(core::cmd_synchronize, {answer(1)});
    // Just a.htm needs a question: new.htm has no local file to lose, and b.htm is older on the
    // server.
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_TRUE(seen[0].contains("\"/www/a.htm\" is newer that its local version. Replace local file by the remote one?"));
    EXPECT_EQ(ftp_test::read_file(local("a.htm")), "remote a");
    // The backup takes the name with its extension changed, and it must hold the text from before
    // the download.
    EXPECT_EQ(ftp_test::read_file(local("a.bak")), "local a");
    EXPECT_EQ(ftp_test::read_file(local("sub/deeper/new.htm")), "remote new");
    EXPECT_EQ(ftp_test::read_file(local("b.htm")), "local b");
    auto recs = records();
    EXPECT_EQ(recs["a.htm"].status, 'D');
    // "remote new" is 10 bytes long, so the record has the size of what arrived.
    EXPECT_EQ(recs["sub/deeper/new.htm"].size, 10u);
    // Nothing was transferred for b.htm, so the run makes no record of it.
    EXPECT_EQ(recs.count("b.htm"), 0u);
    EXPECT_TRUE(logged_since_mark("08Synchronizing finished"));
    // Nothing new on either side: nothing moves.
    run(core::cmd_synchronize);
    EXPECT_FALSE(logged_since_mark("11Receiving /www/sub/deeper/new.htm"));
}

TEST_P(Sync, LinksInTheLocalFolderAreNeverFollowed) {
    const std::string outside = *dir_ / "outside";
    fs::create_directories(outside);
    put(outside + "/secret.htm", "outside");
    fs::create_directory_symlink(outside, local("link"));
    fs::create_symlink(outside + "/secret.htm", local("alias.htm"));
    // The remote folder has the name of the local link. If the run followed that link, evil.htm
    // would be written to the outside folder.
    put(remote("link/evil.htm"), "evil");
    server_owns();
    start_site(SiteOptions{});
    // First the other direction: neither the file behind the folder link nor the linked file
    // itself may be sent.
    run(core::cmd_update);
    EXPECT_TRUE(sent().empty()) << ::testing::PrintToString(sent());
    run(core::cmd_synchronize);
    EXPECT_FALSE(fs::exists(outside + "/evil.htm"));
    EXPECT_EQ(ftp_test::read_file(outside + "/secret.htm"), "outside");
    // The link must also not have been swapped for a real folder to make room for the download.
    EXPECT_TRUE(fs::is_symlink(local("link")));
}

// A local file that is a link to one outside is never replaced, even by a
// newer copy from the server: neither the link nor its target changes.
TEST_P(Sync, ALinkedLocalFileIsNotReplacedByTheServersNewerCopy) {
    const std::string outside = *dir_ / "outside";
    put(outside + "/secret.htm", "outside");
    // Makes the server's copy clearly newer. Otherwise the file would be left alone because of its
    // age, and the refusal of links would not be tested.
    set_mtime(outside + "/secret.htm", std::time(nullptr) - 86400 * 400);
    fs::create_symlink(outside + "/secret.htm", local("alias.htm"));
    put(remote("alias.htm"), "remote");
    server_owns();
    SiteOptions o;
    o.ints[core::key::manage_replace_local] = 1;
    // Without a question in the way, the check for links is all that can stop the replacement. The
    // backup is on so that a stray copy would show as well.
    o.ints[core::key::manage_confirm_replace] = 0;
    o.ints[core::key::manage_backup_local] = 1;
    start_site(o);
    run(core::cmd_synchronize);
    EXPECT_TRUE(logged_since_mark("05Local file name refused: " + local("alias.htm")))
        << ::testing::PrintToString(lines_at({"05"}, mark_));
    EXPECT_TRUE(fs::is_symlink(local("alias.htm")));
    EXPECT_EQ(ftp_test::read_file(outside + "/secret.htm"), "outside");
    EXPECT_EQ(std::distance(fs::directory_iterator(local_), fs::directory_iterator{}), 1) << "no backup, no part file";
    EXPECT_TRUE(records().empty());
}

// What a killed download or copy left goes as the walk meets it; only
// entries of exactly such a name that are plain files.
TEST_P(Sync, LeftoversOfAKilledTransferAreRemoved) {
    const std::string outside = *dir_ / "outside";
    // The file outside has a leftover's name, and a link of the same name points to it from
    // inside. Removing by name alone would take the link, and following it would take the file.
    put(outside + "/.brisklane-part-Qw34Er", "outside");
    // One leftover of each kind, a part file at the top and a copy in a subfolder, so the clean-up
    // has to happen in each folder the walk enters.
    put(local(".brisklane-part-Ab12Cd"), "half a download");
    put(local("sub/.brisklane-copy-XyZ789"), "half a copy");
    // Lacks the program's own prefix, so it belongs to the user, however much the rest of the name
    // looks like a leftover.
    put(local(".part-mine"), "the user's own");
    fs::create_directories(local(".copy-Folder"));
    fs::create_symlink(outside + "/.brisklane-part-Qw34Er", local(".brisklane-part-Qw34Er"));
    put(remote("sub/x.htm"), "x");
    server_owns();
    start_site(SiteOptions{});
    run(core::cmd_synchronize);
    EXPECT_FALSE(fs::exists(local(".brisklane-part-Ab12Cd")));
    EXPECT_FALSE(fs::exists(local("sub/.brisklane-copy-XyZ789")));
    EXPECT_TRUE(fs::exists(local(".part-mine")));
    EXPECT_TRUE(fs::is_directory(local(".copy-Folder")));
    EXPECT_TRUE(fs::is_symlink(local(".brisklane-part-Qw34Er")));
    EXPECT_EQ(ftp_test::read_file(outside + "/.brisklane-part-Qw34Er"), "outside");
    EXPECT_EQ(ftp_test::read_file(local("sub/x.htm")), "x");
}

TEST_P(Sync, FilesSentLowerCasedAreFoundAgainUnderTheirLocalNames) {
    put(local("Page.htm"), "local page");
    put(local("sub/Deep.HTM"), "local deep");
    put(local("MiXed/File.Txt"), "in a folder with capitals");
    // Two days back, so the copies the upload puts on the server look newer than their originals.
    // A run that failed to match the names would want to fetch them.
    for (const char* n : {"Page.htm", "sub/Deep.HTM", "MiXed/File.Txt"})
        set_mtime(local(n), std::time(nullptr) - 2 * 86400);
    server_owns();
    SiteOptions o;
    o.ints[core::key::manage_lowercase] = 1;
    start_site(o);
    run(core::cmd_update);
    // Assertions, because the rest means nothing unless the files really arrived under lower-case
    // names, folders included.
    ASSERT_EQ(ftp_test::read_file(remote("page.htm")), "local page");
    ASSERT_EQ(ftp_test::read_file(remote("sub/deep.htm")), "local deep");
    ASSERT_EQ(ftp_test::read_file(remote("mixed/file.txt")), "in a folder with capitals");
    run(core::cmd_synchronize);
    EXPECT_TRUE(lines_at({"11"}, mark_).empty()) << "nothing is missing locally";
    // Lower-case twins are what a run would create if it took "page.htm" and "Page.htm" for two
    // files. "mixed" is the same check for a folder.
    EXPECT_FALSE(fs::exists(local("page.htm")));
    EXPECT_FALSE(fs::exists(local("sub/deep.htm")));
    EXPECT_FALSE(fs::exists(local("mixed")));

    // Edited on the server: the newer copy replaces the local file of that name.
    put(remote("page.htm"), "edited on the server");
    server_owns();
    // The site is already open, so its options are changed in the running program's data, and the
    // next run works by them.
    core::cfgi_replace("S_config", core::key::manage_replace_local, 1);
    core::cfgi_replace("S_config", core::key::manage_confirm_replace, 0);
    run(core::cmd_synchronize);
    EXPECT_EQ(ftp_test::read_file(local("Page.htm")), "edited on the server");
    EXPECT_FALSE(fs::exists(local("page.htm")));
    // The record is kept under the local spelling, although the server listed "page.htm".
    EXPECT_EQ(records()["Page.htm"].status, 'D');
}

// Named as other programs name their temporary files: ordinary files, fetched
// once and kept. Named as this program's own: refused, with a word.
TEST_P(Sync, ServerFilesNamedLikeLeftoversAreFetchedOnceOrRefused) {
    if (kind_ == "vsftpd") GTEST_SKIP() << "vsftpd lists no names that begin with a dot";
    // The prefix comes from the function that names the program's temporary files, so the test
    // keeps up when that prefix changes. Just the ending is made up.
    const std::string ours = plat::temp_name_start("part") + "Ab12Cd";
    put(remote(".part-abc123"), "notes");
    put(remote(ours), "no file of the user's");
    server_owns();
    start_site(SiteOptions{});
    run(core::cmd_synchronize);
    EXPECT_EQ(ftp_test::read_file(local(".part-abc123")), "notes");
    EXPECT_FALSE(fs::exists(local(ours)));
    // The name is refused once in the run, neither silently nor repeatedly.
    EXPECT_EQ(count("05Remote name refused: \"" + ours + "\""), 1);
    run(core::cmd_synchronize);
    // The first file is now known and the second is refused before any download, so a second run
    // receives nothing.
    EXPECT_TRUE(lines_at({"11"}, mark_).empty());
    EXPECT_EQ(ftp_test::read_file(local(".part-abc123")), "notes");
}

// Names as real sites have them: blanks leading, inside and trailing, a
// folder with blanks, a name that looks like a time or holds a colon.
TEST_P(Sync, NamesWithBlanksGoUpAndComeBackUnderTheirExactNames) {
    // The order is that of the bytes, with blanks before digits, digits before letters and "R"
    // before "a". The list is compared directly with what sent returns, so a new name has to go in
    // at its sorted place.
    const std::vector<std::string> names = {"  lead.html",           "12:30 meeting.txt",     "dir with space/ in.htm",
                                            "dir with space/a b.htm", "dir with space/sub /x.htm", "notes/Re: notes.txt",
                                            "notes/a.txt",           "notes/b.txt",           "trail .html",
                                            "with space.html"};
    // Each file holds its own name, so two files exchanged by mistake would be noticed in the
    // comparison.
    for (const auto& n : names) put(local(n), "local " + n);
    server_owns();
    SiteOptions o;
    o.ints[core::key::manage_replace_local] = 1;
    o.ints[core::key::manage_confirm_replace] = 0;
    start_site(o);

    run(core::cmd_update);
    EXPECT_EQ(sent(), names);
    for (const auto& n : names) EXPECT_EQ(ftp_test::read_file(remote(n)), "local " + n) << n;
    // This is the name that would appear if leading blanks were trimmed on the way up.
    EXPECT_FALSE(fs::exists(remote("lead.html")));
    run(core::cmd_update);
    EXPECT_TRUE(sent().empty()) << ::testing::PrintToString(sent());

    // Edited on the server, older here: each comes down under its own name.
    const std::time_t old = std::time(nullptr) - 86400 * 3;
    for (const auto& n : names) {
        ftp_test::write_file(remote(n), "server " + n);
        // Three days back, so the server copies written just before are newer and each one has to
        // come down.
        set_mtime(local(n), old);
    }
    server_owns();
    run(core::cmd_synchronize);
    for (const auto& n : names) EXPECT_EQ(ftp_test::read_file(local(n)), "server " + n) << n;
    // A name the program could not take would be refused with a "05" line, so none may appear.
    EXPECT_TRUE(lines_at({"05"}, mark_).empty()) << ::testing::PrintToString(lines_at({"05"}, mark_));
    EXPECT_FALSE(fs::exists(local("lead.html")));
    auto recs = records();
    for (const auto& n : names) EXPECT_EQ(recs[n].status, 'D') << n;
    auto trees = core::global_facts().treeobject.first();
    ASSERT_TRUE(trees && trees->remote);
    // Each folder is one element of the path with its blanks kept. "sub " with its trailing blank
    // has to be found exactly so in the remote tree.
    EXPECT_EQ(trees->remote->get_item({"S", "/www", "dir with space", "sub ", "x.htm"}), tree::TreeDom::leaf('F', "x.htm"));
    EXPECT_EQ(trees->remote->get_item({"S", "/www", "  lead.html"}), tree::TreeDom::leaf('F', "  lead.html"));
}

// Folders whose names have blanks at either end or inside are listed as
// themselves, each once, and their files come down.
TEST_P(Sync, FoldersWithBlanksAreListedAsThemselves) {
    const std::vector<std::string> names = {" leaddir/a.htm", "dir with space/b.htm", "dir with space/ in both /c.htm",
                                            "trail /d.htm"};
    for (const auto& n : names) put(remote(n), "server " + n);
    server_owns();
    start_site(SiteOptions{});
    run(core::cmd_synchronize);
    for (const auto& n : names) EXPECT_EQ(ftp_test::read_file(local(n)), "server " + n) << n;
    // One LIST for each folder: /www, " leaddir", "dir with space", " in both " inside it, and
    // "trail ". A sixth would mean that a folder was listed twice or under a wrong name.
    EXPECT_EQ(lines_at({"06LIST"}, mark_).size(), 5u) << ::testing::PrintToString(lines_at({"06"}, mark_));
    EXPECT_TRUE(lines_at({"05"}, mark_).empty()) << ::testing::PrintToString(lines_at({"05"}, mark_));
    EXPECT_TRUE(logged_since_mark("08Synchronizing finished"));
}

// The function gives each server's tests a readable name instead of a number.
INSTANTIATE_TEST_SUITE_P(Servers, Sync, ::testing::ValuesIn(ftp_test::all_servers),
                         [](const auto& info) { return ftp_test::test_name(info.param); });

// A server that reads LIST's argument as blank-separated patterns: a folder
// with a blank in its name lists as empty, or as its parent under a "path:"
// header. It answers a bare LIST inside the folder it was sent to by CWD.
const char* const splitting_server = R"(
import os, socket, sys
root = sys.argv[1]; log = open(sys.argv[2], "a")
def entry(path, name):
    st = os.stat(path)
    kind = "drwxr-xr-x 2" if os.path.isdir(path) else "-rw-r--r-- 1"
    return "%s u g %d Jan 01 2020 %s\r\n" % (kind, st.st_size, name)
def listing(folder):
    return "".join(entry(os.path.join(folder, n), n) for n in sorted(os.listdir(folder)))
def real(cwd, arg):
    return os.path.join(root, os.path.normpath(os.path.join(cwd, arg)).lstrip("/"))
srv = socket.socket(); srv.bind(("127.0.0.1", 0)); srv.listen(5)
print(srv.getsockname()[1], flush=True)
while True:
    c, _ = srv.accept(); f = c.makefile("rb")
    send = lambda t: c.sendall(t.encode("latin-1"))
    send("220 hi\r\n"); cwd = "/"; pasv = None
    for raw in f:
        line = raw.decode("latin-1").rstrip("\r\n")
        log.write("got " + line + "\n"); log.flush()
        verb, _, arg = line.partition(" ")
        if verb == "USER": send("331 pw\r\n")
        elif verb == "PASS": send("230 in\r\n")
        elif verb == "PWD": send('257 "%s"\r\n' % cwd)
        elif verb == "CWD":
            if os.path.isdir(real(cwd, arg)):
                cwd = os.path.normpath(os.path.join(cwd, arg)); send("250 ok\r\n")
            else: send("550 no such folder\r\n")
        elif verb == "TYPE": send("200 ok\r\n")
        elif verb == "PASV":
            pasv = socket.socket(); pasv.bind(("127.0.0.1", 0)); pasv.listen(1)
            p = pasv.getsockname()[1]
            send("227 Entering Passive Mode (127,0,0,1,%d,%d)\r\n" % (p >> 8, p & 255))
        elif verb in ("LIST", "RETR") and pasv:
            if verb == "LIST" and arg.strip():
                words = arg.split()
                out = ""
                for w in words:
                    if os.path.isdir(real(cwd, w)):
                        out += ("\r\n%s:\r\n" % w if len(words) > 1 else "") + listing(real(cwd, w))
            elif verb == "LIST": out = listing(real(cwd, "."))
            else: out = open(real(cwd, arg), encoding="latin-1").read()
            send("150 here\r\n"); d, _ = pasv.accept(); pasv.close(); pasv = None
            d.sendall(out.encode("latin-1")); d.close(); send("226 done\r\n")
        elif verb == "QUIT": send("221 bye\r\n"); break
        else: send("502 no\r\n")
    c.close()
)";

// The server above would split "dir with space" into three patterns, so the files can arrive only
// if the program goes into each folder and sends LIST without a name.
TEST_F(RunsTest, FoldersWithBlanksAreListedAsThemselvesWhereTheServerSplitsListsArgument) {
    // No start_server call comes first here, so the folders are made by hand before files are put
    // into them.
    make_folders();
    const std::vector<std::string> names = {" leaddir/a.htm", "dir with space/b.htm", "dir with space/ in both /c.htm"};
    for (const auto& n : names) put(remote(n), "server " + n);
    const std::string prog = *dir_ / "splitting.py";
    ftp_test::write_file(prog, splitting_server);
    ftp_test::Child server;
    // The script serves its first argument as the root and appends the commands it gets to the
    // file named by the second.
    ASSERT_TRUE(server.start({"/usr/bin/python3", prog, root_, *dir_ / "splitting.log"}));
    // The script binds port 0, lets the system choose a free port and prints it. Reading that line
    // also shows that it is already listening.
    auto port = server.read_line(10000);
    ASSERT_TRUE(port);
    server_.port = static_cast<std::uint16_t>(std::stoi(*port));
    // Any name and password will do, since the script accepts whatever USER and PASS bring.
    server_.user = "u";
    server_.password = "pw";
    start_site(SiteOptions{});
    run(core::cmd_synchronize);
    for (const auto& n : names) EXPECT_EQ(ftp_test::read_file(local(n)), "server " + n) << n;
    // Four folders, so four listings: /www, " leaddir", "dir with space" and " in both " inside
    // it.
    EXPECT_EQ(lines_at({"06LIST"}, mark_).size(), 4u) << ::testing::PrintToString(lines_at({"06"}, mark_));
    EXPECT_TRUE(lines_at({"05"}, mark_).empty()) << ::testing::PrintToString(lines_at({"05"}, mark_));
    EXPECT_TRUE(logged_since_mark("08Synchronizing finished"));
}

// The server's times of files just sent are the times they were sent: newer
// than the local files, and yet nothing to fetch.
TEST_P(Sync, AfterAnUpdateOnlyWhatChangedOnTheServerComesDown) {
    for (const char* n : {"a.htm", "b.htm", "sub/c.htm"}) {
        put(local(n), "local");
        // Two hours back, so the time the server gives an uploaded file is later than that of its
        // local original. By time alone all three would look newer on the server.
        set_mtime(local(n), std::time(nullptr) - 7200);
    }
    server_owns();
    SiteOptions o;
    o.ints[core::key::manage_replace_local] = 1;
    o.ints[core::key::manage_backup_local] = 1;
    o.ints[core::key::advanced_ftp_everytime] = site_id::tdiff_auto;
    start_site(o);
    run(core::cmd_update);
    // The test rests on all three having been sent in this run, hence the assertion.
    ASSERT_EQ(sent(), (std::vector<std::string>{"a.htm", "b.htm", "sub/c.htm"}));
    auto seen = run(core::cmd_synchronize);
    // The later server times belong to the run's own uploads, so they must not be taken for
    // changes made there.
    EXPECT_TRUE(seen.empty()) << "nothing to ask about";
    EXPECT_TRUE(lines_at({"11"}, mark_).empty());
    EXPECT_FALSE(fs::exists(local("a.bak")));

    put(remote("b.htm"), "edited on the server");
    server_owns();
    seen = run(core::cmd_synchronize, {answer(1)});
    // One question shows that the other two files are still recognised as uploaded and unchanged.
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_TRUE(seen[0].contains("\"/www/b.htm\" is newer that its local version. Replace local file by the remote one?"));
    EXPECT_EQ(lines_at({"11"}, mark_), std::vector<std::string>{"11Receiving /www/b.htm"});
    EXPECT_EQ(ftp_test::read_file(local("b.htm")), "edited on the server");
    // The backup holds the text from before the server's edit.
    EXPECT_EQ(ftp_test::read_file(local("b.bak")), "local");
    // Fetched: the server's copy is now the one this program last saw.
    run(core::cmd_synchronize);
    EXPECT_TRUE(lines_at({"11"}, mark_).empty());
    fs::remove(local("b.bak"));  // a new local file of its own
    run(core::cmd_update);
    // The download changed b.htm on disk, but its record changed with it, so the new content is
    // not mistaken for a local edit and sent back.
    EXPECT_TRUE(sent().empty());

    // A data file written before the server's copies were kept: the upload
    // times read as newer, as they always did.
    for (const auto& r : core::data().walk("S_files"))
        if (r.term.is("fls", 8)) core::data().remove(r.ref);
    // Answer 2 declines. Two questions come up, both are turned down, nothing is received and
    // a.htm keeps its text.
    seen = run(core::cmd_synchronize, {answer(2), answer(2)});
    EXPECT_EQ(seen.size(), 2u);
    EXPECT_TRUE(lines_at({"11"}, mark_).empty());
    EXPECT_EQ(ftp_test::read_file(local("a.htm")), "local");
}

// A server file dated ahead of every local change (a day here) comes down
// once; after that only another listing of it is news, and a local edit
// made meanwhile stays.
TEST_P(Sync, AFileDatedAheadComesDownOnceAndNeverOverALocalEdit) {
    const std::time_t ahead = std::time(nullptr) + 86400;
    // Writing the file sets its time to now, so the date ahead is set after each write. Every
    // version served has the same date.
    auto serve = [&](const std::string& bytes) {
        put(remote("future.html"), bytes);
        set_mtime(remote("future.html"), ahead);
        server_owns();
    };
    // A function rather than a stored value, because the mark moves with each run and the lines
    // must be read again after it.
    auto received = [&] { return lines_at({"11"}, mark_); };
    const std::vector<std::string> once{"11Receiving /www/future.html"};
    serve("from the server");
    SiteOptions o;
    o.ints[core::key::manage_replace_local] = 1;
    // No question is asked, so just the record of the last download can keep the file from being
    // fetched again.
    o.ints[core::key::manage_confirm_replace] = 0;
    start_site(o);
    run(core::cmd_synchronize);
    EXPECT_EQ(received(), once);
    run(core::cmd_synchronize);
    EXPECT_TRUE(received().empty()) << "listed as when it was fetched";
    // The edit is dated now, still a day older than the server's copy. Comparing times alone would
    // overwrite it.
    put(local("future.html"), "edited here");
    run(core::cmd_synchronize);
    EXPECT_TRUE(received().empty());
    EXPECT_EQ(ftp_test::read_file(local("future.html")), "edited here");

    // The date is the same as before but the size goes from 15 to 30 bytes, so the listing differs
    // from the one recorded. This time the local edit is replaced.
    serve("from the server, changed there");
    run(core::cmd_synchronize);
    EXPECT_EQ(received(), once);
    EXPECT_EQ(ftp_test::read_file(local("future.html")), "from the server, changed there");

    // A record written before downloads kept their listing: fetched once
    // more, as it always was, and then kept.
    for (const auto& r : core::data().walk("S_files"))
        if (r.term.is("fls", 14))
            core::data().replace(r.ref, plat::Term::Comp("fls", {r.term.args.begin(), r.term.args.begin() + 8}));
    // The shortened record no longer says how the file was listed, so the date ahead counts as
    // newer once. That download writes a full record again, and the next run is quiet.
    run(core::cmd_synchronize);
    EXPECT_EQ(received(), once);
    run(core::cmd_synchronize);
    EXPECT_TRUE(received().empty());
}

TEST_P(Sync, TheRunsOwnProbeIsNeverFetched) {
    put(remote("a.htm"), "remote a");
    server_owns();
    SiteOptions o;
    o.ints[core::key::advanced_ftp_everytime] = site_id::tdiff_auto;
    start_site(o);
    run(core::cmd_synchronize);
    EXPECT_EQ(ftp_test::read_file(local("a.htm")), "remote a");
    // The probe is looked for in the log, in the local folder and on the server, where it must not
    // remain after the run.
    EXPECT_FALSE(logged_since_mark("11Receiving /www/_tdiff_"));
    EXPECT_FALSE(fs::exists(local("_tdiff_")));
    EXPECT_FALSE(fs::exists(remote("_tdiff_")));
}

// A tree deeper than the walk goes: what lies below the limit is left, and said so.
TEST_F(RunsTest, TheRemoteWalkStopsAtItsDepthLimit) {
    // The limit lies in the program's own walk, so one server is enough.
    ASSERT_TRUE(start_server("pyftpdlib"));
    std::string deep;
    // The path grows by one "/a" at each level. Files go in at levels 64 and 65, the last level
    // that is walked and the first that is not. substr(1) drops the leading slash, so the path is
    // relative to the remote folder.
    for (int level = 1; level <= 66; ++level) {
        deep += "/a";
        if (level == 64 || level == 65) put(remote(deep.substr(1) + "/f" + std::to_string(level) + ".htm"), "x");
    }
    start_site(SiteOptions{});
    run(core::cmd_synchronize);
    // 64 times "a/", with the slash at the end, so a file name or one more "a" can be added
    // directly.
    std::string at64;
    for (int level = 1; level <= 64; ++level) at64 += "a/";
    EXPECT_TRUE(fs::exists(local(at64 + "f64.htm")));
    EXPECT_FALSE(fs::exists(local(at64 + "a/f65.htm")));
    // The line names the folder at level 65, the first one left out, so a user can see which
    // branch is missing.
    EXPECT_TRUE(logged_since_mark("05Folder not walked, more than 64 levels down: /www/" + at64 + "a"))
        << ::testing::PrintToString(lines_at({"05"}, mark_));
    // Reaching the limit leaves out one branch and does not end the run.
    EXPECT_TRUE(logged_since_mark("08Synchronizing finished"));
}

// Tests against a fake server that replays a list of steps: "recv" waits for one command, "send"
// answers it, and "data" goes over the data connection. The steps must match the program's
// commands one for one, because a command too many or too few shifts every answer after it. The
// doubled backslashes put the escapes themselves, not line ends, into the step text.
class Crafted : public RunsTest {
protected:
    // The login, then one listing of each text given.
    static std::vector<std::string> script(const std::vector<std::string>& listings) {
        // USER and PASS, each read before it is answered. PWD and CWD have no steps here; a test
        // that scripts them begins with "folders off".
        std::vector<std::string> out = {"send 220 hi\\r\\n", "recv", "send 331 pw\\r\\n", "recv", "send 230 in\\r\\n"};
        for (const auto& l : listings) {
            // Compares addresses and not texts, so TYPE is expected once even when two listings
            // are the same.
            auto more = data_command(l, &l == &listings.front());
            out.insert(out.end(), more.begin(), more.end());
        }
        return out;
    }
    // PASV, TYPE and the command, answered with 150, the data and 226. Only
    // the connection's first transfer sends TYPE: the type is known after it.
    static std::vector<std::string> data_command(const std::string& data, bool first = false) {
        // The first "recv" takes PASV and the last one takes LIST or RETR. 226 follows the closing
        // of the data connection, because the end of the data is how the program knows it has
        // everything.
        std::vector<std::string> out = {"recv", "pasv 127.0.0.1"};
        if (first) out.insert(out.end(), {"recv", "send 200 type\\r\\n"});
        out.insert(out.end(), {"recv", "accept", "send 150 here\\r\\n", "data " + data, "dataclose", "send 226 done\\r\\n"});
        return out;
    }
    // Up to the command of a later transfer, which gets only reply.
    static std::vector<std::string> refused_command(const std::string& reply) {
        // The reply comes where 150 would, so there is no "accept" and no data. Without a TYPE
        // step, it cannot serve for a connection's first transfer.
        return {"recv", "pasv 127.0.0.1", "recv", "send " + reply};
    }
    // The size is just what the listing claims. A test has to send that many bytes, or the
    // download counts as cut short or too long.
    static std::string file_line(const std::string& name, int size) {
        return "-rw-r--r-- 1 u g " + std::to_string(size) + " Jan 01 2020 " + name + "\\r\\n";
    }
    // Lists files and folders of the whole tree by their path inside the local folder. They are
    // sorted because a directory walk has no fixed order.
    std::vector<std::string> local_names() const {
        std::vector<std::string> out;
        for (const auto& e : fs::recursive_directory_iterator(local_)) out.push_back(e.path().lexically_relative(local_));
        std::sort(out.begin(), out.end());
        return out;
    }
};

TEST_F(Crafted, ARefusedOrCutDownloadKeepsTheOldFileAndRecordsNothing) {
    auto steps = script({file_line("a.htm", 5) + file_line("b.htm", 10)});
    // For a.htm the server refuses the command itself, so no data comes at all.
    for (const auto& s : refused_command("550 no such file\\r\\n")) steps.push_back(s);
    // For b.htm five of the ten listed bytes arrive before the 426. The steps are written out
    // because data_command ends in a 226.
    for (const auto& s : {"recv", "pasv 127.0.0.1", "recv", "accept", "send 150 here\\r\\n", "data 12345", "dataclose",
                          "send 426 cut\\r\\n", "hold"})
        steps.push_back(s);
    ASSERT_TRUE(start_fake(steps));
    put(local("a.htm"), "old a");
    set_mtime(local("a.htm"), 946684800);  // 2000: the listed copies are newer
    SiteOptions o;
    o.ints[core::key::manage_replace_local] = 1;
    o.ints[core::key::manage_confirm_replace] = 0;
    start_site(o);
    run(core::cmd_synchronize);
    // Two failed downloads do not stop the run; b.htm is still tried after a.htm.
    EXPECT_TRUE(logged_since_mark("08Synchronizing finished"));
    EXPECT_EQ(lines_at({"11"}, mark_), (std::vector<std::string>{"11Receiving /www/a.htm", "11Receiving /www/b.htm"}));
    EXPECT_EQ(ftp_test::read_file(local("a.htm")), "old a");
    // Neither a part of b.htm nor a temporary file may remain beside the old a.htm.
    EXPECT_EQ(local_names(), std::vector<std::string>{"a.htm"}) << "nothing left behind";
    EXPECT_TRUE(records().empty());
}

// A listing that does not end well (426 after part of it, or the connection
// dropped meanwhile) is no listing: nothing of it is fetched.
class CutListing : public Crafted, public ::testing::WithParamInterface<bool> {};

TEST_P(CutListing, IsNoListing) {
    const bool dropped = GetParam();
    // The login alone, since the listing that follows is meant to end badly and data_command can
    // build only complete ones.
    auto steps = script({});
    // The text has a whole line for a.htm and then breaks off in the middle of the next. The whole
    // line is the trap: a run that used what it had would ask for a.htm.
    for (const auto& s : std::vector<std::string>{"recv", "pasv 127.0.0.1", "recv", "send 200 type\\r\\n", "recv",
                                                  "accept", "send 150 here\\r\\n",
                                                  "data " + file_line("a.htm", 5) + "-rw-r--r-- 1 u g 5 Ja"})
        steps.push_back(s);
    // Either the connection closes in the middle of the transfer, or the data ends and 426 says
    // that it was cut. "hold" keeps the connection open in the second case, so the session can
    // live on.
    for (const auto& s : dropped ? std::vector<std::string>{"close"}
                                 : std::vector<std::string>{"dataclose", "send 426 cut\\r\\n", "hold"})
        steps.push_back(s);
    ASSERT_TRUE(start_fake(steps));
    start_site(SiteOptions{});
    run(core::cmd_synchronize);
    EXPECT_TRUE(logged_since_mark("08Synchronizing finished"));
    EXPECT_TRUE(lines_at({"11"}, mark_).empty());
    EXPECT_TRUE(fs::is_empty(local_));
    EXPECT_TRUE(records().empty());
    if (dropped) {
        EXPECT_FALSE(current()) << "the session went with its connection";
    }
}

INSTANTIATE_TEST_SUITE_P(Ends, CutListing, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "ConnectionDropped" : "Refused426"; });

// A folder is listed from inside it and the session goes back to the login
// folder the server named; a way back the server refuses gives the
// connection up, since every later path would be taken inside the folder.
TEST_F(Crafted, AListingGoesBackToTheLoginFolderOrGivesTheConnectionUp) {
    // The two passes differ in the answer to the second CWD, the one that leads back out of the
    // listed folder.
    for (const bool back : {true, false}) {
        SCOPED_TRACE(back ? "back" : "refused");
        // "folders off" leaves PWD and CWD to the script. The 257 reply names /home/u between
        // quotes with more text behind it, so the program has to pick out the name.
        std::vector<std::string> steps = {"folders off",          "send 220 hi\\r\\n", "recv", "send 331 pw\\r\\n",
                                          "recv",                 "send 230 in\\r\\n", "recv",
                                          "send 257 \"/home/u\" is the current folder\\r\\n",
                                          "recv",                 "send 250 ok\\r\\n"};
        for (const auto& d : data_command(file_line("a.htm", 3), true)) steps.push_back(d);
        // Read after the listing: the CWD to the login folder, granted in one pass and refused in
        // the other.
        steps.insert(steps.end(), {"recv", back ? "send 250 ok\\r\\n" : "send 550 gone\\r\\n"});
        if (back)
            for (const auto& d : data_command("abc")) steps.push_back(d);
        else
            steps.push_back("recv");  // logs a command that should not come
        steps.push_back("hold");
        ASSERT_TRUE(start_fake(steps));
        start_site(SiteOptions{});
        run(core::cmd_synchronize);
        // Keeps the first nine commands. A refused way back has to end after eight, so a ninth
        // would show a command sent from the wrong folder. When the way back succeeds, the ninth
        // is the PASV for the download.
        std::vector<std::string> got;
        for (const auto& l : fake_.log())
            if (l.rfind("got ", 0) == 0 && l != "got " && got.size() < 9) got.push_back(l);
        std::vector<std::string> want = {"got USER u", "got PASS pw", "got PWD",   "got CWD /www",
                                         "got PASV",   "got TYPE I",  "got LIST ", "got CWD /home/u"};
        if (back) want.push_back("got PASV");
        EXPECT_EQ(got, want);
        // The file was listed in both passes, but it can be fetched only while the connection is
        // kept.
        EXPECT_EQ(fs::exists(local("a.htm")), back);
        EXPECT_EQ(logged_since_mark("05Connection given up: the way back from /www failed"), !back)
            << ::testing::PrintToString(lines_at({"05"}, mark_));
        if (back) {
            EXPECT_EQ(ftp_test::read_file(local("a.htm")), "abc");
        }
    }
}

// A server that names no login folder has each folder named to LIST.
TEST_F(Crafted, WithoutALoginFolderLISTNamesTheFolder) {
    // PWD is answered with 502, so there is no folder to return to. The program then sends no CWD,
    // and the script goes straight on to the listing.
    std::vector<std::string> steps = {"folders off", "send 220 hi\\r\\n", "recv", "send 331 pw\\r\\n", "recv",
                                      "send 230 in\\r\\n", "recv", "send 502 no such command\\r\\n"};
    for (const auto& d : data_command(file_line("a.htm", 3), true)) steps.push_back(d);
    for (const auto& d : data_command("abc")) steps.push_back(d);
    steps.push_back("hold");
    ASSERT_TRUE(start_fake(steps));
    start_site(SiteOptions{});
    run(core::cmd_synchronize);
    auto got = fake_.log();
    // The folder has to stand in the command itself, since the session never leaves the place
    // where the login put it.
    EXPECT_NE(std::find(got.begin(), got.end(), "got LIST /www"), got.end()) << ::testing::PrintToString(got);
    EXPECT_EQ(ftp_test::read_file(local("a.htm")), "abc");
    EXPECT_TRUE(logged_since_mark("08The server names no current folder: LIST names each folder"));
}

TEST_F(Crafted, AFolderListedTwiceIsWalkedOnce) {
    const std::string folder = "drwxr-xr-x 2 u g 4096 Jan 01 2020 a\\r\\n";
    // The listing of /www names "a" twice, but the script has one listing for it. A second walk
    // would send a LIST where the script is ready for the download.
    auto steps = script({folder + folder, file_line("x.htm", 3)});
    for (const auto& s : data_command("abc")) steps.push_back(s);
    steps.push_back("hold");
    ASSERT_TRUE(start_fake(steps));
    start_site(SiteOptions{});
    run(core::cmd_synchronize);
    EXPECT_EQ(lines_at({"11"}, mark_), std::vector<std::string>{"11Receiving /www/a/x.htm"});
    EXPECT_TRUE(logged_since_mark("05Folder listed twice, walked once: /www/a"));
    EXPECT_EQ(ftp_test::read_file(local("a/x.htm")), "abc");
}

TEST_F(Crafted, ListedNamesThatLeaveTheFolderWriteNothingAnywhere) {
    // Each line tries another way out: a parent path, a path through a subfolder, ".." as a file
    // and as a folder, and a link that points upward. The last name, 5004 characters long, is far
    // longer than a file system takes.
    const std::string listing =
        "-rw-r--r-- 1 u g 5 Jan 01 2020 ../x\\r\\n"
        "-rw-r--r-- 1 u g 5 Jan 01 2020 a/b\\r\\n"
        "-rw-r--r-- 1 u g 5 Jan 01 2020 ..\\r\\n"
        "drwxr-xr-x 2 u g 4096 Jan 01 2020 ..\\r\\n"
        "lrwxrwxrwx 1 u g 4 Jan 01 2020 up -> ../..\\r\\n"
        "-rw-r--r-- 1 u g 5 Jan 01 2020 " +
        std::string(5004, 'n') + "\\r\\n";
    // The script ends after the one listing, so there is no answer ready for a download of any of
    // these names.
    ASSERT_TRUE(start_fake({"send 220 hi\\r\\n", "recv", "send 331 pw\\r\\n", "recv", "send 230 in\\r\\n", "recv",
                            "pasv 127.0.0.1", "recv", "send 200 type\\r\\n", "recv", "accept", "send 150 here\\r\\n",
                            "data " + listing, "dataclose", "send 226 done\\r\\n", "hold"}));
    start_site(SiteOptions{});
    run(core::cmd_synchronize);
    EXPECT_TRUE(logged_since_mark("08Synchronizing finished"));
    EXPECT_TRUE(lines_at({"11"}, mark_).empty());
    EXPECT_TRUE(logged_since_mark("05Remote name refused: \"../x\""));
    EXPECT_TRUE(logged_since_mark("05Remote name refused: \"a/b\""));
    // The log gives the long name in full and once, without cutting it short.
    EXPECT_EQ(count("05Remote name refused: \"" + std::string(5004, 'n') + "\""), 1);
    EXPECT_TRUE(fs::is_empty(local_));
    EXPECT_FALSE(fs::exists(*dir_ / "x"));
    EXPECT_TRUE(records().empty());
}

// The server holds its 150 after the RETR while a link to a folder outside
// takes the place of the file's folder (missing until then, or a real one):
// the file is written nowhere, and its refusal is logged.
class LinkWhileHeld : public Crafted {
protected:
    // PASV and the command, answered by the steps between, 150, the data and 226.
    static std::vector<std::string> untyped(const std::vector<std::string>& before_150, const std::string& data) {
        // The extra steps come after the command was read and before the 150. By then the program
        // has already looked at the local path and asked for the data, so a change made here falls
        // between the check and the writing.
        std::vector<std::string> out = {"recv", "pasv 127.0.0.1", "recv", "accept"};
        out.insert(out.end(), before_150.begin(), before_150.end());
        append(out, {"send 150 here\\r\\n", "data " + data, "dataclose", "send 226 done\\r\\n"});
        return out;
    }
    // The two lists must be different objects, because inserting a vector's own range into itself
    // is not allowed.
    static void append(std::vector<std::string>& to, const std::vector<std::string>& more) {
        to.insert(to.end(), more.begin(), more.end());
    }
    // Gives just the path. Each test creates the folder itself and later checks that it is still
    // empty.
    std::string outside() const { return *dir_ / "outside"; }
};

// The parameter says whether "sub" exists as a real folder before the link takes its place.
class LinkForFolder : public LinkWhileHeld, public ::testing::WithParamInterface<bool> {};

TEST_P(LinkForFolder, WritesNothingThere) {
    const bool real_folder = GetParam();
    make_folders();
    fs::create_directories(outside());
    if (real_folder) put(local("sub/old.htm"), "old");
    auto steps = script({"drwxr-xr-x 2 u g 4096 Jan 01 2020 sub\\r\\n"});
    // Two transfers follow the first listing, so neither has a TYPE step. The listing of "sub"
    // passes undisturbed, and the swap waits for the download of f.html.
    append(steps, untyped({}, file_line("f.html", 5)));
    append(steps, untyped({"swaplink " + local("sub") + " " + outside()}, "hello"));
    steps.push_back("hold");
    ASSERT_TRUE(start_fake(steps, false));
    start_site(SiteOptions{});
    run(core::cmd_synchronize);
    // The download was announced and asked for, so the refusal in the next check comes from the
    // later look at the path, when the file is to be written.
    EXPECT_TRUE(logged_since_mark("11Receiving /www/sub/f.html"));
    EXPECT_TRUE(logged_since_mark("05Local path refused, a link or no folder on its way: " + local("sub/f.html")))
        << ::testing::PrintToString(lines_at({"05"}, mark_));
    EXPECT_TRUE(fs::is_empty(outside()));
    EXPECT_TRUE(fs::is_symlink(local("sub")));
    if (real_folder) {
        // The swap moves the real folder to "sub.was". Its old content must be whole, and the
        // single entry counted below shows that no part of f.html was left in it.
        EXPECT_EQ(ftp_test::read_file(local("sub.was/old.htm")), "old");
        EXPECT_EQ(std::distance(fs::directory_iterator(local("sub.was")), fs::directory_iterator{}), 1);
    }
    EXPECT_TRUE(records().empty());
    EXPECT_TRUE(logged_since_mark("08Synchronizing finished"));
}

// The value false stands for a folder missing until the link appears, true for a real one that is
// moved away.
INSTANTIATE_TEST_SUITE_P(Before, LinkForFolder, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "RealFolder" : "NoFolder"; });

// The link comes while the server holds the folder's listing: the run asks
// for none of the folder's files.
TEST_F(LinkWhileHeld, DuringAListingAsksForNothingOfThatFolder) {
    make_folders();
    fs::create_directories(outside());
    put(local("sub/old.htm"), "old");
    auto steps = script({"drwxr-xr-x 2 u g 4096 Jan 01 2020 sub\\r\\n"});
    // The swap happens one transfer earlier than in the test before, while "sub" is being listed.
    // The script has no steps for a download after it.
    append(steps, untyped({"swaplink " + local("sub") + " " + outside()}, file_line("f.html", 5)));
    steps.push_back("hold");
    ASSERT_TRUE(start_fake(steps, false));
    start_site(SiteOptions{});
    run(core::cmd_synchronize);
    // "Local file name refused" comes from the check made before a download. The refusal at
    // writing time is worded differently, so this line shows which check took effect.
    EXPECT_TRUE(logged_since_mark("05Local file name refused: " + local("sub/f.html")))
        << ::testing::PrintToString(lines_at({"05"}, mark_));
    const auto got = fake_.log();
    EXPECT_EQ(std::count(got.begin(), got.end(), "got RETR /www/sub/f.html"), 0) << ::testing::PrintToString(got);
    EXPECT_TRUE(fs::is_empty(outside()));
    EXPECT_TRUE(records().empty());
    EXPECT_TRUE(logged_since_mark("08Synchronizing finished"));
}

// The site's folder itself replaced so: the file in flight goes nowhere, and
// the run asks for no later one.
TEST_F(LinkWhileHeld, ForTheSiteFolderWritesNothingThereAndAsksForNothingMore) {
    make_folders();
    fs::create_directories(outside());
    // Two files, one for the transfer during which the site's folder is replaced and one that
    // would come after it.
    auto steps = script({file_line("a.htm", 5) + file_line("b.htm", 5)});
    // The local root itself is moved away here, so there is no link below it to find. The program
    // has to notice that the folder is no longer the one it started with.
    append(steps, untyped({"swaplink " + local_ + " " + outside()}, "hello"));
    steps.push_back("hold");
    ASSERT_TRUE(start_fake(steps, false));
    start_site(SiteOptions{});
    run(core::cmd_synchronize);
    EXPECT_TRUE(logged_since_mark("05Local path refused, its folder was moved or replaced: " + local("a.htm")))
        << ::testing::PrintToString(lines_at({"05"}, mark_));
    // b.htm is refused for the same reason without being asked for; the server's log below has no
    // RETR for it.
    EXPECT_TRUE(logged_since_mark("05Local path refused, its folder was moved or replaced: " + local("b.htm")));
    EXPECT_TRUE(fs::is_empty(outside()));
    // The original folder, now under its new name, must be empty too: no part file of a.htm
    // remains in it.
    EXPECT_TRUE(fs::is_empty(local_ + ".was"));
    const auto got = fake_.log();
    EXPECT_EQ(std::count(got.begin(), got.end(), "got RETR /www/b.htm"), 0) << ::testing::PrintToString(got);
    EXPECT_TRUE(records().empty());
}

// A server that lists one size and sends another, then says 226: what came
// is no copy of the file, and the good local file stays.
class ShortDownload : public RunsTest, public ::testing::WithParamInterface<std::pair<std::uint64_t, std::size_t>> {};

TEST_P(ShortDownload, ReplacesNothingAndRecordsNothing) {
    // The listed size is kept in 64 bits, because one pair lies above what 32 bits can hold.
    const auto [listed, sent] = GetParam();
    const std::string listing = "-rw-r--r-- 1 u g " + std::to_string(listed) + " Jan 01 2020 big.bin\\r\\n";
    // Both transfers end with a proper 226, so the server reports success. Only counting the bytes
    // against the listing shows that something is wrong.
    ASSERT_TRUE(start_fake({"send 220 hi\\r\\n", "recv", "send 331 pw\\r\\n", "recv", "send 230 in\\r\\n", "recv",
                            "pasv 127.0.0.1", "recv", "send 200 type\\r\\n", "recv", "accept", "send 150 here\\r\\n",
                            "data " + listing, "dataclose", "send 226 done\\r\\n", "recv", "pasv 127.0.0.1", "recv",
                            "accept", "send 150 here\\r\\n", "data " + std::string(sent, 'x'), "dataclose",
                            "send 226 done\\r\\n", "hold"}));
    put(local("big.bin"), "the good local copy");
    // Ten years back, to be older than the January 2020 date in the listing, so the server's copy
    // is seen as newer and is asked for.
    set_mtime(local("big.bin"), std::time(nullptr) - 86400 * 365 * 10);
    SiteOptions o;
    o.ints[core::key::manage_replace_local] = 1;
    o.ints[core::key::manage_confirm_replace] = 0;
    start_site(o);
    run(core::cmd_synchronize);
    EXPECT_TRUE(logged_since_mark("11Receiving /www/big.bin"));
    EXPECT_EQ(ftp_test::read_file(local("big.bin")), "the good local copy");
    EXPECT_TRUE(records().empty());
    auto errors = lines_at({"05"}, mark_);
    // An assertion, since errors[0] is read below. One line also means that the failure is
    // reported once.
    ASSERT_EQ(errors.size(), 1u) << ::testing::PrintToString(errors);
    // More than listed ends the download at its first byte too many.
    const std::string said = sent < listed
                                 ? std::to_string(sent) + " bytes received, " + std::to_string(listed) + " listed"
                                 : "more bytes received than the " + std::to_string(listed) + " listed";
    // For 5000 listed and 2000 sent the line has "2000 bytes received, 5000 listed". For 10 listed
    // and 20 sent it has "more bytes received than the 10 listed", without a total, because the
    // download stops early.
    EXPECT_NE(errors[0].find(said), std::string::npos) << errors[0];
    EXPECT_EQ(std::distance(fs::directory_iterator(local_), fs::directory_iterator{}), 1) << "a part file was left";
    EXPECT_TRUE(logged_since_mark("08Synchronizing finished"));
}

// A short file, a short file whose listed size is 5 GiB, and one that is too long. Cut to 32 bits,
// 5368709120 would become 1073741824, and the message would name the wrong size.
INSTANTIATE_TEST_SUITE_P(Sizes, ShortDownload,
                         ::testing::Values(std::pair<std::uint64_t, std::size_t>{5000, 2000},
                                           std::pair<std::uint64_t, std::size_t>{5368709120ull, 1000},
                                           std::pair<std::uint64_t, std::size_t>{10, 20}));

}  // namespace
}  // namespace runs_test
