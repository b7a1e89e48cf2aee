// The engine's shared lookups: the run's option snapshot and its guarded
// questions, remote paths, file records indexed by path, derived names,
// backups and the lower-casing of uploaded names.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/datafile.h"
#include "core/globals.h"
#include "core/keys.h"
#include "platform/dialogs.h"
#include "platform/testing.h"
#include "tests/support/check_box.h"
#include "tests/support/dialog_script.h"
#include "tests/support/fixture.h"
#include "transfer/decisions_internal.h"
#include "transfer/local_folder_internal.h"
#include "transfer/timediff_internal.h"

namespace {

namespace fs = std::filesystem;
using testing_support::DialogScript;
using transfer::FileRecord;
using transfer::RunConfig;

TEST(EngineNames, ExtensionsAreCutOnTheLastComponentOnly) {
    // A dot counts only after the last slash. A name whose sole dot comes first is all extension,
    // so ".htaccess" is cut to nothing, while "a..b" is left whole.
    struct Case {
        const char* path;
        const char* cut;
    } cases[] = {{"index.html", "index"},     {"archive.tar.gz", "archive.tar"},
                 {"README", "README"},        {".htaccess", ""},
                 {"a..b", "a..b"},            {"/www/docs.old/readme", "/www/docs.old/readme"},
                 {"/site/pages/a.htm", "/site/pages/a"}, {"/site/x.y/.bak", "/site/x.y/"}};
    for (const auto& c : cases) EXPECT_EQ(transfer::name_without_extension(c.path), c.cut) << c.path;
    // The extension is swapped, or added where there is none. Cutting at the last dot of the whole
    // path would turn "/www/docs.old/readme" into "/www/docs.saf", a name in another folder.
    EXPECT_EQ(transfer::safe_upload_name("/www/index.html"), "/www/index.saf");
    EXPECT_EQ(transfer::safe_upload_name("/www/README"), "/www/README.saf");
    EXPECT_EQ(transfer::safe_upload_name("/www/docs.old/readme"), "/www/docs.old/readme.saf");
    EXPECT_EQ(transfer::backup_name("/site/index.html"), "/site/index.bak");
}

// In the root a file's path is the bare name, but a folder's path keeps its slash. Nested joins
// depend on that: "/" and "img" give "/img", and adding "a.gif" gives "/img/a.gif" without a
// doubled slash.
TEST(EngineNames, RemotePathsJoinTheFolderAndTheName) {
    EXPECT_EQ(transfer::remote_file_path("/", "index.htm"), "index.htm");
    EXPECT_EQ(transfer::remote_file_path("", "index.htm"), "index.htm");
    EXPECT_EQ(transfer::remote_file_path("/www", "index.htm"), "/www/index.htm");
    EXPECT_EQ(transfer::remote_subdir_path("/", "img"), "/img");
    EXPECT_EQ(transfer::remote_file_path(transfer::remote_subdir_path("/", "img"), "a.gif"), "/img/a.gif");
    EXPECT_EQ(transfer::remote_subdir_path("/www", "img"), "/www/img");
}

// Texts and numbers under one key are separate kinds: config_value passes over the numbers and
// config_int over the texts. Single lookups stop at the first match, whereas option_is accepts any
// number under the key. Keys are compared with case.
TEST(EngineSnapshot, LookupsTakeTheFirstItemOfTheirKind) {
    RunConfig c;
    c.add_text("k", "one");
    c.add_int("k", 5);
    c.add_text("k", "two");
    c.add_int("k", 0);
    EXPECT_EQ(c.config_value("k"), "one");
    EXPECT_EQ(c.config_int("k"), 5);
    EXPECT_EQ(c.config_values("k"), (std::vector<std::string>{"one", "two"}));
    EXPECT_TRUE(c.option_is("k", 0));  // any item counts
    EXPECT_FALSE(c.option_is("K", 5));
    EXPECT_FALSE(c.config_value("none"));
    // Replacing removes the first number and appends the new one, so 5, 0 becomes 0, 7 and the
    // next lookup gives 0. The new value is what lookups return only when the key held a single
    // number.
    EXPECT_TRUE(c.int_replace("k", 7));
    EXPECT_EQ(c.config_int("k"), 0);  // the first went to the end
    // A key without a number is reported as false; replacing does not add one.
    EXPECT_FALSE(c.int_replace("none", 1));
}

// An empty snapshot behaves as if lower-casing and remote backup were on; it takes an explicit 0
// to turn them off.
TEST(EngineSnapshot, OptionsThatActUnlessTurnedOff) {
    RunConfig none;
    EXPECT_EQ(transfer::remote_name_case(none, "/WWW/Index.HTM"), "/www/index.htm");
    RunConfig off;
    off.add_int(core::key::manage_lowercase, 0);
    off.add_int(core::key::manage_backup_remote, 0);
    EXPECT_EQ(transfer::remote_name_case(off, "/WWW/Index.HTM"), "/WWW/Index.HTM");

    std::vector<transfer::RemoteRename> queued;
    auto queue = [&](const transfer::RemoteRename& r) { queued.push_back(r); };
    // Stands for the server's listing. A name that is not there has no old copy to rename, so no
    // backup is queued for it.
    auto listed = [](const std::string& dir, const std::string& name) { return dir == "/www" && name == "page.php"; };
    transfer::backup_remote_queue(none, "/www", "page.php", listed, queue);
    transfer::backup_remote_queue(none, "/www", "other.php", listed, queue);
    transfer::backup_remote_queue(off, "/www", "page.php", listed, queue);
    // Of the three calls only the first queues a rename: the second asks for an unlisted file and
    // the third has backups turned off.
    EXPECT_EQ(queued, (std::vector<transfer::RemoteRename>{{"/www/page.php", "/www/page.bak"}}));
}

class EngineStore : public testing_support::AppTest {
protected:
    // Gives site "s" two settings and one record that is no setting. The store is used only after
    // start(), and tests add to the s_files chain as they need.
    void SetUp() override {
        AppTest::SetUp();
        start();
        core::data().append("s_config", core::cfg(core::key::general_localdir, "/site"));
        core::data().append("s_config", core::cfgi(core::key::manage_confirm_delete, 1));
        core::data().append("s_config", plat::Term::Atom("other"));
    }
    // Fixes everything but the minute, so two records differ in time just when their minutes
    // differ. FileTime is filled as hour, minute, second, year, month, day.
    static FileRecord rec(char status, const std::string& path, int minute, std::uint64_t size) {
        return FileRecord{status, path, transfer::FileTime{10, minute, 0, 2026, 12, 1}, size};
    }
    // Reads the chain itself instead of asking an index, so a test sees what was really stored and
    // in which order. Terms that are not file records, such as the kept server copies, are passed
    // over.
    static std::vector<FileRecord> records() {
        std::vector<FileRecord> out;
        for (const auto& r : core::data().walk("s_files"))
            if (auto f = transfer::fl_from_term(r.term)) out.push_back(*f);
        return out;
    }
};

TEST_F(EngineStore, TheSnapshotCopiesTheSiteAndNamesItsChains) {
    RunConfig c;
    c.take("s");
    // Two settings and three chain names make five; the atom "other" is not copied.
    ASSERT_EQ(c.items().size(), 5u);
    EXPECT_EQ(c.config_value(core::key::general_localdir), "/site");
    EXPECT_EQ(c.config_int(core::key::manage_confirm_delete), 1);
    EXPECT_EQ(c.config_value("chainc"), "s_config");
    EXPECT_EQ(c.config_value("chainf"), "s_files");
    EXPECT_EQ(c.config_value("chaint"), "s_tree");

    // Settings that name chains of their own never redirect the run's records.
    for (const char* key : {"chainc", "chainf", "chaint"}) core::data().append("s_config", core::cfg(key, "elsewhere"));
    c.take("s");
    // Lookups take the first text of a key, so a "chainc" from the site standing ahead of the
    // derived name would send the run's records to the chain "elsewhere".
    EXPECT_EQ(c.config_value("chainc"), "s_config");
    EXPECT_EQ(c.config_value("chainf"), "s_files");
    EXPECT_EQ(c.config_value("chaint"), "s_tree");
}

TEST_F(EngineStore, AGuardedQuestionAsksUntilToldNotTo) {
    RunConfig c;
    c.take("s");
    DialogScript script;
    // Builds a dialog step from the button to press and whether to tick box 10 first. The tick has
    // to come before the click, as the click answers the dialog.
    auto answer = [](int button, bool tick) {
        return [button, tick](plat::Win d) {
            if (tick) testing_support::click_check_box(plat::child_by_id(d, 10));
            plat::click(plat::child_by_id(d, button));
        };
    };
    // Only two answers are supplied for the three questions that follow, so the third call has to
    // return without opening a dialog.
    script.then(answer(1, false)).then(answer(2, true));
    const std::string q = "\"/www/old.htm\" doesn't exist locally. Delete?";
    EXPECT_TRUE(transfer::confirm_if_option(c, core::key::manage_confirm_delete, q, 30));
    // The tick turns the option off in the snapshot but does not store the No: this call declines,
    // and later calls return true unasked. Ticking therefore means going ahead from then on,
    // whichever button was pressed.
    EXPECT_FALSE(transfer::confirm_if_option(c, core::key::manage_confirm_delete, q, 30));  // No, ticked
    EXPECT_TRUE(transfer::confirm_if_option(c, core::key::manage_confirm_delete, q, 30));   // not asked again
    ASSERT_EQ(script.seen.size(), 2u);
    EXPECT_TRUE(script.seen[0].contains(q));
    EXPECT_EQ(core::cfgi_get("s_config", core::key::manage_confirm_delete), 1);  // the site keeps asking

    // An option the snapshot lacks is asked and then declined, even after Yes.
    script.then(answer(1, false));
    // The fixture sets only the delete option, so this one is absent from the snapshot. The
    // question is still shown, which is why a third dialog is counted.
    EXPECT_FALSE(transfer::confirm_if_option(c, core::key::manage_confirm_replace, "q", 31));
    EXPECT_EQ(script.seen.size(), 3u);
}

TEST_F(EngineStore, FileRecordsAreIndexedByPathAndKeptOnePerPath) {
    auto& d = core::data();
    // "a.htm" and "A.htm" are two paths, each with its own record. The size of big.bin is beyond
    // 4294967295, so it would be damaged if it passed through 32 bits.
    d.append("s_files", transfer::fl_term(rec('U', "a.htm", 1, 10)));
    d.append("s_files", transfer::fl_term(rec('D', "A.htm", 2, 20)));
    d.append("s_files", transfer::fl_term(rec('U', "big.bin", 3, 5000000000ull)));
    transfer::FilesIndex index("s_files");
    // Unchanged means the same path, time and size all at once; the next three lines break one of
    // them at a time. The record built here serves only for its time.
    EXPECT_TRUE(index.unchanged("a.htm", rec('U', "", 1, 0).time, 10));
    EXPECT_FALSE(index.unchanged("a.htm", rec('U', "", 1, 0).time, 11));
    EXPECT_FALSE(index.unchanged("a.htm", rec('U', "", 2, 0).time, 10));
    EXPECT_FALSE(index.unchanged("b.htm", rec('U', "", 1, 0).time, 10));
    EXPECT_EQ(index.find("big.bin")->size, 5000000000ull);

    index.write(rec('U', "a.htm", 9, 99));
    index.write(rec('U', "a.htm", 8, 88));
    // A write removes the path's old record and appends the new one, so a.htm moves from the front
    // to the end and the second write leaves no duplicate.
    EXPECT_EQ(records(), (std::vector<FileRecord>{rec('D', "A.htm", 2, 20), rec('U', "big.bin", 3, 5000000000ull),
                                                  rec('U', "a.htm", 8, 88)}));
    EXPECT_TRUE(index.unchanged("a.htm", rec('U', "", 8, 0).time, 88));
    // Its own changes keep it in step with the chain; another's do not.
    EXPECT_TRUE(index.in_step());
    // Flushing the store does not count as a change to the chain, so the index remains valid.
    d.flush();
    EXPECT_TRUE(index.in_step());
    transfer::files_record_drop("s_files", "a.HTM");  // case counts: nothing
    EXPECT_EQ(records().size(), 3u);
    // This drop goes straight to the chain and not through the index, which still holds the old
    // entry and now reports that it is out of step.
    transfer::files_record_drop("s_files", "A.htm");
    EXPECT_EQ(records().size(), 2u);
    EXPECT_FALSE(index.in_step());
    // Once out of step, the index is not brought back by a write of its own; a new one has to be
    // built.
    index.write(rec('U', "c.htm", 1, 1));
    EXPECT_FALSE(index.in_step());
    index.drop("c.htm");
    // A fresh index reads back what was written.
    transfer::FilesIndex again("s_files");
    EXPECT_EQ(again.find("a.htm"), rec('U', "a.htm", 8, 88));
    EXPECT_FALSE(again.find("A.htm"));

    // What the panes read: the letters of every record of the path that
    // holds the time and size, in chain order.
    d.append("t_files", transfer::fl_term(rec('N', "x.htm", 1, 10)));
    d.append("t_files", transfer::fl_term(rec('D', "x.htm", 2, 10)));
    d.append("t_files", transfer::fl_term(rec('U', "x.htm", 1, 10)));
    transfer::FilesIndex letters("t_files");
    // The N and U records both hold 10:01 and size 10, while D is from 10:02 and is left out. The
    // three were appended directly, so the path has several records, and all of them are looked
    // at.
    EXPECT_EQ(letters.matching("x.htm", rec('U', "", 1, 0).time, 10), (std::vector<char>{'N', 'U'}));
    EXPECT_TRUE(letters.matching("x.htm", rec('U', "", 1, 0).time, 11).empty());
    EXPECT_TRUE(letters.matching("X.htm", rec('U', "", 1, 0).time, 10).empty());
}

TEST_F(EngineStore, TheServersCopyIsKeptBesideTheRecordAndTellsWhatChangedThere) {
    using transfer::FileTime;
    using transfer::ServerCopy;
    const FileTime at{10, 0, 30, 2026, 12, 31};
    transfer::FilesIndex index("s_files");
    index.write(rec('U', "a.htm", 1, 10));
    // Two copies are written for the same path and the second replaces the first, so the chain
    // holds two terms: the file record and one server copy.
    index.write_server_copy(ServerCopy{"a.htm", FileTime{9, 0, 0, 2026, 12, 31}, 10, std::nullopt});
    index.write_server_copy(ServerCopy{"a.htm", at, 10, std::nullopt});  // in place
    EXPECT_EQ(records(), std::vector<FileRecord>{rec('U', "a.htm", 1, 10)}) << "fl records read as before";
    EXPECT_EQ(core::data().walk("s_files").size(), 2u);
    transfer::FilesIndex again("s_files");
    // Read through a new index, so the answer comes from the chain and not from what the writing
    // index remembers.
    EXPECT_EQ(again.server_copy("a.htm"), (ServerCopy{"a.htm", at, 10, std::nullopt}));
    EXPECT_FALSE(again.server_copy("b.htm"));

    // The transfer ended at 10:00:30. A listing of 10:00 or 10:01 is 30 seconds off and passes as
    // the same copy, while 10:02 is 90 seconds off and counts as changed. Size has no such leeway:
    // 11 against 10 is a change.
    struct Case {
        FileTime listed;  // corrected
        std::uint64_t size;
        bool unchanged;
    } cases[] = {{FileTime{10, 0, 0, 2026, 12, 31}, 10, true},  {FileTime{10, 1, 0, 2026, 12, 31}, 10, true},
                 {FileTime{10, 2, 0, 2026, 12, 31}, 10, false}, {FileTime{10, 0, 0, 2026, 12, 31}, 11, false},
                 {FileTime{10, 0, 0, 2027, 1, 1}, 10, false}};
    for (const auto& c : cases)
        EXPECT_EQ(transfer::server_copy_unchanged(ServerCopy{"a.htm", at, 10, std::nullopt}, c.size, c.listed, c.listed), c.unchanged)
            << c.listed.hour << ":" << c.listed.minute << " " << c.size;

    // A download keeps the listing's own time: that listing again is the
    // same copy, however far ahead of the transfer it is dated.
    const FileTime ahead{6, 4, 0, 2027, 1, 14};
    // The fourth field holds the time as the server listed it; the copies above leave it empty and
    // are judged by the end of the transfer instead.
    const ServerCopy fetched{"f.htm", at, 10, ahead};
    index.write_server_copy(fetched);
    EXPECT_EQ(transfer::FilesIndex("s_files").server_copy("f.htm"), fetched);
    // With a listed time on record the raw listing must equal it, and one minute later is already
    // a change. The third row lies within 30 seconds of the transfer's end and still counts as
    // changed, so that leeway no longer applies.
    struct Listed {
        FileTime raw;
        std::uint64_t size;
        bool unchanged;
    } listings[] = {{ahead, 10, true},
                    {FileTime{6, 5, 0, 2027, 1, 14}, 10, false},
                    {FileTime{10, 0, 0, 2026, 12, 31}, 10, false},
                    {ahead, 11, false}};
    for (const auto& c : listings)
        EXPECT_EQ(transfer::server_copy_unchanged(fetched, c.size, c.raw, transfer::remote_time_shift(c.raw, 60)),
                  c.unchanged)
            << c.raw.hour << ":" << c.raw.minute << " " << c.size;
}

TEST_F(EngineStore, FileRecordsWithNumbersOutOfRangeAreRefusedAndLogged) {
    using plat::Term;
    // The fields are 64 bits wide so that a row can hold numbers an int cannot; the check has to
    // happen before they are narrowed.
    struct Case {
        std::int64_t hour, minute, second, year, month, day;
        bool taken;
    };
    const Case cases[] = {
        {10, 0, 0, 2026, 2147483647, 1, false},  // past the month table
        {10, 0, 0, 2026, 4294967297, 1, false},  // month 1 once cut to an int
        {24, 0, 0, 2026, 12, 1, false},          //
        {10, 60, 0, 2026, 12, 1, false},         //
        {10, 0, -1, 2026, 12, 1, false},         //
        {10, 0, 0, 2026, 13, 1, false},          //
        {10, 0, 0, 2026, 12, 0, false},          //
        {10, 0, 0, 2026, 12, 32, false},         //
        {10, 0, 0, 2025, 2, 29, false},          // not a leap year
        {10, 0, 0, 0, 12, 1, false},             //
        {23, 59, 60, 2024, 2, 29, true},         // a leap second, a leap day
        {0, 0, 0, 1970, 1, 1, true},             //
    };
    auto& d = core::data();
    std::vector<std::string> refused;
    for (std::size_t k = 0; k < std::size(cases); ++k) {
        const Case& c = cases[k];
        // The six time fields followed by the size, in the order both kinds of record end with. A
        // file record puts a letter and the path before them, a server copy only the path.
        std::vector<Term> when{Term::Int(c.hour), Term::Int(c.minute), Term::Int(c.second),
                               Term::Int(c.year), Term::Int(c.month),  Term::Int(c.day), Term::Int(10)};
        const std::string path = "f" + std::to_string(k) + ".htm";
        std::vector<Term> fl{Term::Text("U"), Term::Text(path)}, fls{Term::Text(path)};
        fl.insert(fl.end(), when.begin(), when.end());
        fls.insert(fls.end(), when.begin(), when.end());
        // A download's record: a good end of its transfer, the case's time as listed.
        std::vector<Term> fetched{Term::Text("g" + path)};
        for (std::int64_t n : {10, 0, 0, 2026, 12, 1, 10}) fetched.push_back(Term::Int(n));
        // Leaves off the size at the end, as the listed time has none. The first time in this
        // record is good, so a bad row is refused only if the second time is checked too.
        fetched.insert(fetched.end(), when.begin(), when.end() - 1);
        for (const Term& t : {Term::Comp("fl", fl), Term::Comp("fls", fls), Term::Comp("fls", fetched)}) {
            d.append("s_files", t);
            // The log is expected to quote the refused term in full, so the line is built from the
            // term's own text.
            if (!c.taken) refused.push_back("File record refused: " + t.to_text());
        }
    }
    // Built after all the terms are stored, since reading the chain is what refuses and logs the
    // bad ones.
    transfer::FilesIndex index("s_files");
    for (std::size_t k = 0; k < std::size(cases); ++k) {
        const std::string path = "f" + std::to_string(k) + ".htm";
        // Each row is looked up in its three forms, so a refused record must be missing altogether
        // and not be present with a corrected time.
        EXPECT_EQ(index.find(path).has_value(), cases[k].taken) << path;
        EXPECT_EQ(index.server_copy(path).has_value(), cases[k].taken) << path;
        EXPECT_EQ(index.server_copy("g" + path).has_value(), cases[k].taken) << "g" + path;
    }
    const std::string log = log_text();
    for (const auto& line : refused) EXPECT_NE(log.find(line), std::string::npos) << line;
    // Row 10 is the leap second on a leap day, which is taken and so must leave no refusal in the
    // log.
    EXPECT_EQ(log.find("File record refused: fl(\"U\",\"f10.htm\""), std::string::npos);
}

TEST_F(EngineStore, ALocalBackupOverwritesTheLastOneAndNeedsAFile) {
    const std::string site = folder_ + "/site";
    fs::create_directory(site);
    std::ofstream(site + "/index.html") << "one";
    // An empty snapshot leaves local backups on.
    RunConfig c;
    auto folder = plat::DirHandle::open(site);
    ASSERT_TRUE(folder);
    transfer::backup_local(c, *folder, "index.html");
    EXPECT_EQ(testing_support::read_file(site + "/index.bak"), "one");
    // The temporary stream is closed at the end of the statement, so the new text is in the file
    // before the backup reads it.
    std::ofstream(site + "/index.html") << "two";
    transfer::backup_local(c, *folder, "index.html");
    EXPECT_EQ(testing_support::read_file(site + "/index.bak"), "two");
    transfer::backup_local(c, *folder, "new.html");  // no file yet: no backup, no error
    EXPECT_FALSE(fs::exists(site + "/new.bak"));
    c.add_int(core::key::manage_backup_local, 0);
    std::ofstream(site + "/index.html") << "three";
    transfer::backup_local(c, *folder, "index.html");
    // With the option at 0 the earlier backup is neither replaced nor removed: it still reads
    // "two", although the file now holds "three".
    EXPECT_EQ(testing_support::read_file(site + "/index.bak"), "two");
}

TEST_F(EngineStore, ALocalFileIsFoundWithoutCaseWhereUploadsLowerCase) {
    const std::string site = folder_ + "/site";
    fs::create_directory(site);
    std::ofstream(site + "/Index.HTM") << "x";
    // This name and the next differ only in case, so the test needs a file system that keeps both.
    std::ofstream(site + "/Page.htm") << "x";
    std::ofstream(site + "/page.htm") << "x";
    RunConfig lowering, exact;
    exact.add_int(core::key::manage_lowercase, 0);
    const transfer::LocalFolder folder(site);
    // Returns the name as it stands on disk, or "-" for any result other than found, which shows
    // which of two similar files was chosen.
    auto lookup = [&](const RunConfig& c, const std::string& name) {
        auto r = transfer::local_file_lookup(c, folder, name);
        return r.result == plat::NameLookup::found ? r.info.name : std::string("-");
    };
    // Uploading Index.HTM with lower-casing on gives "index.htm", so that remote name leads back
    // to it. "Index.htm" has a capital no such upload would produce, and it matches only a file of
    // exactly that name.
    EXPECT_EQ(lookup(lowering, "index.htm"), "Index.HTM");
    EXPECT_EQ(lookup(lowering, "Index.htm"), "-") << "no upload gives that name";
    EXPECT_EQ(lookup(lowering, "page.htm"), "page.htm") << "the name itself first";
    EXPECT_EQ(lookup(exact, "index.htm"), "-");
    EXPECT_EQ(lookup(exact, "Page.htm"), "Page.htm");
    // A folder that cannot be read gives failed and not a plain miss, so a caller can tell an
    // unknown answer from an absent file.
    EXPECT_EQ(transfer::local_file_lookup(exact, transfer::LocalFolder(site + "/gone"), "x").result,
              plat::NameLookup::failed);
    // Removes the pair so that Index.HTM is the only entry left when the folder is read again.
    for (const char* n : {"/Page.htm", "/page.htm"}) fs::remove(site + n);

    // A folder read once answers from what it read.
    transfer::LocalFolder once(site);
    // The file is deleted after the folder was read, yet it is still found and counted. A caller
    // that needs the present state must build a new LocalFolder.
    fs::remove(site + "/Index.HTM");
    EXPECT_EQ(once.find("index.htm", plat::LookupKind::file, true).result, plat::NameLookup::found);
    EXPECT_EQ(once.entries().size(), 1u);
    transfer::LocalFolder gone(site + "/gone");
    EXPECT_FALSE(gone.readable());
    EXPECT_EQ(gone.find("x", plat::LookupKind::file, false).result, plat::NameLookup::failed);
}

TEST_F(EngineStore, RunTotalsAndTreeLeaves) {
    auto& g = core::global_facts();
    transfer::whole_progress_add(5);  // no fact: nothing
    EXPECT_TRUE(g.whole_progress.empty());
    g.whole_progress.set(core::WholeProgress{1, 10});
    // Adds to the total alone: 10 becomes 5000000010, beyond 32 bits, and the done count stays at
    // 1.
    transfer::whole_progress_add(5000000000ull);
    EXPECT_EQ(g.whole_progress.first()->all, 5000000010ull);
    EXPECT_EQ(g.whole_progress.first()->done, 1u);
    // Three files of the largest listed size: the total stops at the top.
    for (int i = 0; i < 3; ++i) transfer::whole_progress_add(INT64_MAX);
    // The second addition already passes the top of 64 bits. Unsigned sums wrap around silently,
    // so without the stop the total would fall to a small number.
    EXPECT_EQ(g.whole_progress.first()->all, UINT64_MAX);
    transfer::whole_progress_add(1);
    EXPECT_EQ(g.whole_progress.first()->all, UINT64_MAX);

    auto trees = g.treeobject.first();
    ASSERT_TRUE(trees);
    tree::TreeObject* t = trees->local;
    ASSERT_TRUE(t);
    // The empty path gives the root, whose own name must come first in every path used below.
    auto root = t->get_item({});
    ASSERT_TRUE(root);
    const tree::Path folder{root->name};
    ASSERT_TRUE(t->add_items(folder, {tree::TreeDom::leaf('U', "a.htm"), tree::TreeDom::node(' ', "img", false)}));
    EXPECT_EQ(transfer::leaf_status(t, {root->name, "a.htm"}), 'U');
    // No letter comes back for a folder, a missing item or a missing tree, so callers need not
    // check for these beforehand.
    EXPECT_EQ(transfer::leaf_status(t, {root->name, "img"}), std::nullopt);  // a folder has no letter
    EXPECT_EQ(transfer::leaf_status(t, {root->name, "b.htm"}), std::nullopt);
    EXPECT_EQ(transfer::leaf_status(nullptr, {root->name, "a.htm"}), std::nullopt);
    transfer::tree_leaf_drop(t, {root->name, "a.htm"});
    transfer::tree_leaf_drop(t, {root->name, "a.htm"});  // gone already: nothing
    EXPECT_EQ(transfer::leaf_status(t, {root->name, "a.htm"}), std::nullopt);
}

}  // namespace
