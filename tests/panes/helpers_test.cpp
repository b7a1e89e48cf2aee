// The pane helpers that need no window: path strings, item kinds, status
// letters of menu commands, and the accessors of the flags.
#include <gtest/gtest.h>

#include "core/globals.h"
#include "core/ids.h"
#include "panes/panes_internal.h"

namespace {

using tree::TreeDom;

// Feeds fixed inputs to the pane functions and compares the results: tree paths become strings,
// tree items yield a folder part and an attribute, and menu commands yield a status letter. The
// flag test goes through the program's global state, so it resets that before its first check and
// after its last.
TEST(PaneHelpers, PathStringsFromTreePaths) {
    struct Case {
        tree::Path names;
        std::string sep, joined;
    };
    // Each name is followed by the separator, the last one too, so a root named / gives //img/
    // with a doubled slash at the front.
    for (const auto& c : {Case{{}, "/", ""}, Case{{"www"}, "/", "www/"}, Case{{"www", "a"}, "/", "www/a/"},
                          Case{{"/", "img"}, "/", "//img/"}, Case{{"C:", "x"}, "\\", "C:\\x\\"}})
        EXPECT_EQ(panes::tree_path_join(c.names, c.sep), c.joined);

    struct Fix {
        std::string in, out;
    };
    // One slash goes only when two lead, which would turn the //img/ above into /img/; ///a still
    // keeps two, and a double slash further in stays.
    for (const auto& c : {Fix{"//a", "/a"}, Fix{"/", "/"}, Fix{"", ""}, Fix{"/a//b", "/a//b"}, Fix{"///a", "//a"},
                          Fix{"a", "a"}})
        EXPECT_EQ(panes::remote_path_fix(c.in), c.out) << c.in;
    // At most one slash is cut, so img// keeps one and / becomes empty.
    for (const auto& c : {Fix{"img//", "img/"}, Fix{"/", ""}, Fix{"img", "img"}, Fix{"", ""}, Fix{"a/b/", "a/b"}})
        EXPECT_EQ(panes::trailing_backslash_cut(c.in), c.out) << c.in;
}

TEST(PaneHelpers, ItemsTellFilesFromFolders) {
    const TreeDom file = TreeDom::leaf('U', "a.htm"), folder = TreeDom::node(' ', "img", false);
    for (const char* sep : {"/", "\\"}) {
        EXPECT_EQ(panes::item_folder_part(file, sep), "");
        EXPECT_EQ(panes::item_folder_part(folder, sep), std::string("img") + sep);
    }
    EXPECT_EQ(panes::item_folder_names(file), tree::Path{});
    EXPECT_EQ(panes::item_folder_names(folder), tree::Path{"img"});
    EXPECT_EQ(panes::tree_item_attr(file), 0x40);
    EXPECT_EQ(panes::tree_item_attr(folder), 0x10);
}

TEST(PaneHelpers, StatusCommandsGiveTheirLetters) {
    using namespace core;
    const std::pair<int, char> table[] = {{cmd_status_new, 'N'},      {cmd_status_held, 'A'},
                                          {cmd_status_uploaded, 'U'}, {cmd_status_downloaded, 'D'},
                                          {cmd_make_folder_new, 'N'}, {cmd_make_folder_held, 'A'},
                                          {cmd_make_all_new, 'N'},    {cmd_make_all_held, 'A'}};
    for (auto [id, letter] : table) EXPECT_EQ(panes::menu_id_status(id), letter) << id;
    // Other commands, and the status menu itself, give a zero character.
    for (int id : {cmd_upload, menu_status, cmd_refresh_local}) EXPECT_FALSE(panes::menu_id_status(id)) << id;
}

TEST(PaneHelpers, FlagsAreFoundByExactNameInOrderAndHandedOutAsCopies) {
    core::globals_reset();
    EXPECT_TRUE(panes::flag_get("start").empty());
    EXPECT_TRUE(panes::flag_enum().empty());
    EXPECT_FALSE(panes::tree_objects_get());
    core::flag_add("start", "update");
    core::flag_add("connect", "x");
    core::flag_add("start", "synchronize");
    EXPECT_EQ(panes::flag_get("start"), (std::vector<std::string>{"update", "synchronize"}));
    EXPECT_TRUE(panes::flag_get("START").empty());
    auto values = panes::flag_get("connect");
    core::flag_remove("connect", "x");
    EXPECT_EQ(values, std::vector<std::string>{"x"});
    // Flags are removed by name and value, and entries of the same name count separately: the two
    // start entries are left.
    EXPECT_EQ(panes::flag_enum().size(), 2u);
    core::globals_reset();
}

}  // namespace
