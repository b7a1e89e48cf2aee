// Delete local through the real main window: everything below the
// selection goes, files first, then folders deepest first, and the parent
// is selected; a link is removed, never followed.
#include <filesystem>

#include "tests/support/ftp_servers.h"
#include "tests/support/pane_fixture.h"

namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

class LocalDelete : public testing_support::PaneTest {};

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
    EXPECT_EQ(shown(top()), (Lines{"N keep.htm"}));
    ASSERT_TRUE(local_->tree_getsel());
    EXPECT_EQ(local_->tree_getsel()->item.name, dir_);

    click(at({"keep.htm"}));
    command(core::cmd_delete_local);
    EXPECT_FALSE(fs::exists(path("keep.htm")));
    EXPECT_TRUE(shown(top()).empty());
    fs::remove_all(outside);
}

}  // namespace
