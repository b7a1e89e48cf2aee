// Delete local through the real main window: everything below the
// selection goes, files first, then folders deepest first, and the parent
// is selected; a link is removed, never followed.
#include <filesystem>

#include "tests/support/ftp_servers.h"
#include "platform/shell.h"
#include "tests/support/pane_fixture.h"

namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

class LocalDelete : public testing_support::PaneTest {};

// The link inside del leads to a folder beside the site's own. If the delete went through it,
// precious.htm would be lost, so the test reads that file back afterwards.
TEST_F(LocalDelete, AFolderGoesWithEverythingBelowItAndItsParentIsSelected) {
    write("del/a.htm");
    write("del/deep/b.htm");
    write("del/deep/deeper/c.gif");
    write("del/deep/deeper/skip.zip");  // no file type of the site matches it: deleted all the same
    write("keep.htm");
    const std::string outside = dir_ + "_outside";
    fs::create_directories(outside);
    ftp_test::write_file(outside + "/precious.htm", "p");
    fs::create_directory_symlink(outside, path("del/deep/link"));
    start_site();
    open(top());
    open(at({"del"}));
    open(at({"del", "deep"}));
    click(at({"del"}));
    command(core::cmd_delete_local);
    EXPECT_FALSE(fs::exists(path("del")));
    EXPECT_EQ(ftp_test::read_file(outside + "/precious.htm"), "p");
    // The tree is checked as well as the disk, since both have to lose the folder.
    EXPECT_EQ(shown(top()), (Lines{"N keep.htm"}));
    ASSERT_TRUE(local_->tree_getsel());
    EXPECT_EQ(local_->tree_getsel()->item.name, dir_);

    click(at({"keep.htm"}));
    command(core::cmd_delete_local);
    EXPECT_FALSE(fs::exists(path("keep.htm")));
    EXPECT_TRUE(shown(top()).empty());
    // This folder lies next to dir_, not in it, so the test removes it itself.
    fs::remove_all(outside);
}

// The names are a\b.htm and c\d.htm. If the backslash were taken for a separator, the delete would
// look for b.htm in a folder a, and the leaf or the file would stay.
TEST_F(LocalDelete, ABackslashIsPartOfTheNameAndItsLeafGoesWithTheFile) {
    write("a\\b.htm");
    write("sub/c\\d.htm");
    start_site();
    open(top());
    open(at({"sub"}));
    ASSERT_EQ(shown(at({"sub"})), (Lines{"N c\\d.htm"}));
    click(top());
    command(core::cmd_delete_local);
    EXPECT_FALSE(fs::exists(path("a\\b.htm")));
    EXPECT_FALSE(fs::exists(path("sub")));
    EXPECT_TRUE(shown(top()).empty());
}

class LocalExecute : public testing_support::PaneTest {
protected:
    void TearDown() override {
        // The hook refers to a local variable of the test that is gone by now, so it is taken out
        // before the fixture closes down.
        plat::set_shell_hook(nullptr);
        PaneTest::TearDown();
    }
};

TEST_F(LocalExecute, AProgramOrScriptIsNotOpened) {
    ftp_test::write_file(path("run.sh"), "#!/bin/sh\necho hi\n");
    write("page.htm");
    // The row for *.sh puts run.sh into the tree; without it there would be no item to click and
    // the refusal would go untested.
    start_site("*.htm,*.sh");
    std::vector<std::string> opened;
    // Keeps the last argument of each launch, which for page.htm is its full path.
    plat::set_shell_hook([&](const std::string&, const std::vector<std::string>& args) {
        opened.push_back(args.back());
        return true;
    });
    open(top());
    click(at({"run.sh"}));
    command(core::cmd_execute_local);
    EXPECT_TRUE(opened.empty());
    EXPECT_NE(log_text().find("run.sh is a program or a script: it is not opened"), std::string::npos) << log_text();
    click(at({"page.htm"}));
    command(core::cmd_execute_local);
    // Comparing the whole list also shows that page.htm was opened just once and run.sh not at
    // all.
    EXPECT_EQ(opened, std::vector<std::string>{path("page.htm")});
}

}  // namespace
