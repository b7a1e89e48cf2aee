// Files dropped from the desktop onto the panes of the real main window:
// copied into the selected local folder, uploaded into the selected remote
// folder (pyftpdlib and vsftpd on loopback), each asked for when the option
// says so.
#include <sys/stat.h>

#include <filesystem>

#include "core/keys.h"
#include "platform/drops.h"
#include "tests/support/remote_pane_fixture.h"

namespace {

namespace fs = std::filesystem;
using testing_support::DialogScript;
using testing_support::Lines;
using tree::Path;

// The drop question: its answer button, and the "don't ask anymore" box.
DialogScript::Step answer(int button, bool dont_ask = false) { return testing_support::answer(button, dont_ask); }

class LocalDrops : public testing_support::PaneTest {
protected:
    void SetUp() override {
        PaneTest::SetUp();
        out_ = dir_ + "_out";
        fs::create_directories(out_ + "/dir");
        ftp_test::write_file(out_ + "/a.htm", "A");
        ftp_test::write_file(out_ + "/b.htm", "B");
        ftp_test::write_file(out_ + "/c.htm", "C");
        write("sub/old.htm", 3);
        write("top.htm", 4);
        start_site();
        core::cfgi_replace("_options_", core::key::behavior_show, 0);  // no tip of the day among the questions
        open(top());
        open(at({"sub"}));
    }
    void TearDown() override {
        PaneTest::TearDown();
        fs::remove_all(out_);
    }
    bool drop(const Path& onto, const Lines& files) {
        plat::Point pt = point_of(local_, ltree_, onto);
        bool taken = plat::desktop_drop(ltree_, files, pt);
        settle();
        return taken;
    }
    std::string out(const std::string& name) const { return out_ + "/" + name; }
    void confirm(int on) { core::cfgi_replace("_options_", core::key::behavior_confirm_dnd, on); }
    std::string out_;
};

TEST_F(LocalDrops, FilesAreCopiedIntoTheFolderUnderTheDropAndFoldersAreIgnored) {
    confirm(0);
    ASSERT_TRUE(plat::drag_accepts_files(lpane_));
    ASSERT_TRUE(plat::drag_accepts_files(rpane_));
    // A path far longer than any fixed buffer comes through whole.
    std::string deep = out_;
    while (deep.size() < 700) deep += "/a rather long folder name";
    fs::create_directories(deep);
    ftp_test::write_file(deep + "/long.htm", "L");

    ASSERT_TRUE(drop(at({"sub"}), {out("a.htm"), out("dir"), deep + "/long.htm", out("none.htm")}));
    EXPECT_EQ(ftp_test::read_file(path("sub/a.htm")), "A");
    EXPECT_EQ(ftp_test::read_file(path("sub/long.htm")), "L");
    EXPECT_FALSE(fs::exists(path("sub/dir")));
    EXPECT_EQ(letter(at({"sub", "a.htm"})), 'N');
    EXPECT_EQ(letter(at({"sub", "long.htm"})), 'N');
    ASSERT_TRUE(local_->tree_getsel());
    EXPECT_EQ(local_->tree_getsel()->item.name, "long.htm");

    // Onto a file: into its folder, the file of that name replaced and new again.
    local_->leaf_changebox(at({"sub"}), *local_->get_item(at({"sub", "old.htm"})), 'U');
    ftp_test::write_file(out("old.htm"), "fresh");
    drop(at({"sub", "a.htm"}), {out("old.htm")});
    EXPECT_EQ(ftp_test::read_file(path("sub/old.htm")), "fresh");
    EXPECT_EQ(letter(at({"sub", "old.htm"})), 'N');

    // A file dropped onto its own folder stays as it is.
    struct stat before{}, after{};
    ASSERT_EQ(::stat(path("top.htm").c_str(), &before), 0);
    drop(top(), {path("top.htm"), out("b.htm")});
    ASSERT_EQ(::stat(path("top.htm").c_str(), &after), 0);
    EXPECT_EQ(ftp_test::read_file(path("top.htm")), std::string(4, 'x'));
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(ftp_test::read_file(path("b.htm")), "B");

    // The site's root takes nothing.
    drop({site_}, {out("c.htm")});
    EXPECT_FALSE(fs::exists(path("c.htm")));
    EXPECT_FALSE(fs::exists(path("sub/c.htm")));
}

TEST_F(LocalDrops, EachFileIsAskedForUntilDontAskAnymore) {
    confirm(1);
    {
        DialogScript script;
        script.then(answer(1)).then(answer(2)).then(answer(1));
        drop(at({"sub"}), {out("a.htm"), out("b.htm"), out("c.htm")});
        ASSERT_EQ(script.seen.size(), 3u);
        EXPECT_TRUE(script.seen[0].contains("Copy \"" + out("a.htm") + "\" to \"" + path("sub/a.htm") + "\"?"));
        EXPECT_TRUE(script.seen[0].contains("Copy"));
        EXPECT_TRUE(script.seen[0].contains("Skip"));
    }
    EXPECT_TRUE(fs::exists(path("sub/a.htm")));
    EXPECT_FALSE(fs::exists(path("sub/b.htm")));
    EXPECT_TRUE(fs::exists(path("sub/c.htm")));
    EXPECT_EQ(core::cfgi_get("_options_", core::key::behavior_confirm_dnd), 1);

    // Closed without an answer: skipped, the option kept.
    {
        DialogScript script;
        script.then([](plat::Win d) { plat::request_close(d); });
        drop(top(), {out("a.htm")});
        EXPECT_EQ(script.seen.size(), 1u);
    }
    EXPECT_FALSE(fs::exists(path("a.htm")));
    EXPECT_EQ(core::cfgi_get("_options_", core::key::behavior_confirm_dnd), 1);

    // "Skip" with the box checked: that file skipped, the rest without a question.
    {
        DialogScript script;
        script.then(answer(2, true));
        drop(top(), {out("a.htm"), out("b.htm"), out("c.htm")});
        EXPECT_EQ(script.seen.size(), 1u);
    }
    EXPECT_FALSE(fs::exists(path("a.htm")));
    EXPECT_TRUE(fs::exists(path("b.htm")));
    EXPECT_TRUE(fs::exists(path("c.htm")));
    EXPECT_EQ(core::cfgi_get("_options_", core::key::behavior_confirm_dnd), 0);
}

TEST_F(LocalDrops, AFailedCopyEndsTheDrop) {
    confirm(1);
    fs::remove_all(path("sub"));  // still shown in the tree
    DialogScript script;
    script.then(answer(1));
    drop(at({"sub"}), {out("a.htm"), out("b.htm")});
    EXPECT_EQ(script.seen.size(), 1u);
    EXPECT_FALSE(fs::exists(path("sub")));
    EXPECT_EQ(ftp_test::read_file(out("a.htm")), "A");
}

// The dropped file's own name is one only the copy sees: it becomes a name
// in the site's folder only as a plain name, and each other one is refused
// with a line before it is asked for, the drop going on with the next file.
TEST_F(LocalDrops, ADroppedNameThatIsNoPlainNameIsRefusedWithALine) {
    const struct {
        const char* name;
        const char* shown;
    } cases[] = {
        {"back\\slash.htm", "back\\slash.htm"},
        {"tab\tname.htm", "tab\\x09name.htm"},
        {"esc\x1b.htm", "esc\\x1b.htm"},
        {"del\x7f.htm", "del\\x7f.htm"},
        {"line\nbreak.htm", "line\\x0abreak.htm"},
    };
    confirm(1);
    for (const auto& c : cases) {
        ftp_test::write_file(out(c.name), "odd");
        DialogScript script;
        script.then(answer(1));
        drop(at({"sub"}), {out(c.name), out("a.htm")});
        EXPECT_EQ(script.seen.size(), 1u) << c.shown << ": asked for a.htm only";
        EXPECT_FALSE(fs::exists(path(std::string("sub/") + c.name))) << c.shown;
        EXPECT_EQ(ftp_test::read_file(path("sub/a.htm")), "A") << c.shown;
        EXPECT_NE(log_text().find("Local path refused, not plain names below the site's folder: " +
                                  path(std::string("sub/") + c.shown)),
                  std::string::npos)
            << c.shown << "\n"
            << log_text();
        fs::remove(path("sub/a.htm"));
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(path("sub")), fs::directory_iterator()), 1) << "old.htm only";
}

class RemoteDrops : public testing_support::RemotePaneTest {
protected:
    bool drop(const Path& onto, const Lines& files) {
        plat::Point pt = point_of(remote_, rtree_, onto);
        bool taken = plat::desktop_drop(rtree_, files, pt);
        settle();
        return taken;
    }
};

TEST_P(RemoteDrops, FilesAreUploadedIntoTheFolderUnderTheDrop) {
    write("drop/a.htm", 5);
    write("drop/b.htm", 6);
    fs::create_directories(path("drop/dir"));
    start_remote();
    core::cfgi_replace("_options_", core::key::behavior_confirm_dnd, 1);
    {
        // The password question cancelled: no session, the drop ends there.
        DialogScript script;
        script.then(answer(1)).then(testing_support::press(2));
        drop(rtop(), {path("drop/a.htm"), path("drop/b.htm")});
        EXPECT_EQ(script.seen.size(), 2u);
    }
    EXPECT_FALSE(fs::exists(root_ + "/a.htm"));
    EXPECT_TRUE(core::global_facts().ftp_session.empty());
    core::global_facts().ftp_session_confused = false;  // as a connect or a run clears it
    {
        // Asked first, then connected on demand; the folder asks nothing.
        DialogScript script;
        script.then(answer(1)).then(testing_support::typed(server_.password));
        drop(rtop(), {path("drop/a.htm"), path("drop/dir")});
        ASSERT_EQ(script.seen.size(), 2u);
        EXPECT_TRUE(script.seen[0].contains("Upload \"" + path("drop/a.htm") + "\" to \"/a.htm\""));
        EXPECT_TRUE(script.seen[0].contains("Upload"));
    }
    EXPECT_EQ(ftp_test::read_file(root_ + "/a.htm"), std::string(5, 'x'));
    EXPECT_FALSE(fs::exists(root_ + "/dir"));
    EXPECT_EQ(rshown(rtop()), (Lines{"F a.htm"}));

    ropen(rtop());
    ropen(rat({"img"}));
    {
        DialogScript script;
        script.then(answer(1, true));
        drop(rat({"img", "a.gif"}), {path("drop/b.htm"), path("drop/a.htm")});
        EXPECT_EQ(script.seen.size(), 1u);
    }
    EXPECT_EQ(ftp_test::read_file(root_ + "/img/b.htm"), std::string(6, 'x'));
    EXPECT_EQ(ftp_test::read_file(root_ + "/img/a.htm"), std::string(5, 'x'));
    EXPECT_EQ(rshown(rat({"img"})), (Lines{"+ deep", "F a.gif", "F a.htm", "F b.htm"}));
    EXPECT_EQ(core::cfgi_get("_options_", core::key::behavior_confirm_dnd), 0);
    EXPECT_EQ(remote_->tree_getsel()->item.name, "a.htm");

    // A name with a line break never goes to the server.
    write("drop/cr\rname.htm", 1);
    drop(rtop(), {path("drop/cr\rname.htm")});
    EXPECT_NE(log_text().find("A name with a line break cannot go to the server: /cr?name.htm"), std::string::npos);
    EXPECT_EQ(rshown(rtop()), (Lines{"+ img", "F a.htm", "F index.htm"}));

    // A file from outside the site's folder is read below its own folder.
    ftp_test::TempDir elsewhere("elsewhere");
    ftp_test::write_file(elsewhere / "far.htm", "far");
    drop(rtop(), {elsewhere / "far.htm"});
    EXPECT_EQ(ftp_test::read_file(root_ + "/far.htm"), "far") << log_text();
}

INSTANTIATE_TEST_SUITE_P(Servers, RemoteDrops, ::testing::ValuesIn(ftp_test::all_servers),
                         [](const auto& info) { return ftp_test::test_name(info.param); });

}  // namespace
