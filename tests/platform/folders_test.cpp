// Folders for the folder browser: absolute paths made plain without
// changing the current directory, and the roots from the mount table.
#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <string>

#include <pwd.h>
#include <unistd.h>

#include "platform/error.h"
#include "platform/folders.h"
#include "tests/support/fixture.h"

namespace {

namespace fs = std::filesystem;

// Checks how paths are made absolute, which folders may be entered and which mounts are offered as
// roots. Making a path plain works on its text against the current directory, so the paths in the
// table need not exist. The other tests build real folders, or a mount table of their own that is
// swapped in for one call and then removed, so that the last test reads the system's.
TEST(AbsolutePath, IsMadePlainAgainstTheCurrentDirectoryWhichStays) {
    const std::string cwd = fs::current_path().string();
    struct Case {
        std::string in, out;
    } cases[] = {
        {"", cwd},
        {".", cwd},
        {"sub/x", cwd + "/sub/x"},
        {"/", "/"},
        {"/a/b/", "/a/b"},
        {"/a//b///c", "/a/b/c"},
        {"/a/./b/../c", "/a/c"},
        {"/../..", "/"},
        {"/a/b/../../..", "/"},
        {"//srv/pub/web", "//srv/pub/web"},
        {"//srv/../x", "//srv/x"},
        {"//srv/pub/", "//srv/pub"},
        {"///x//y", "/x/y"},
        {"/-rf/\"q\"", "/-rf/\"q\""},
    };
    // Two leading slashes mark a network path whose first name ".." cannot remove: "//srv/../x"
    // gives "//srv/x". Three collapse to one, and ".." at the root goes nowhere.
    for (const auto& c : cases) EXPECT_EQ(plat::absolute_path(c.in), c.out) << c.in;
    EXPECT_EQ(fs::current_path().string(), cwd);
}

TEST(AbsolutePath, APathTooLongForTheSystemRaisesItsError) {
    // PATH_MAX includes the closing zero byte, so the longest path has PATH_MAX - 1 characters:
    // the slash and PATH_MAX - 2 letters. One more must raise the error.
    const std::string longest = "/" + std::string(PATH_MAX - 2, 'a');
    EXPECT_EQ(plat::absolute_path(longest), longest);
    try {
        plat::absolute_path(longest + "b");
        ADD_FAILURE() << "no error";
    } catch (const plat::RunError& e) {
        EXPECT_EQ(e.code, plat::err_path_too_long);
    }
}

TEST(DirEnterable, OnlyFoldersThatMayBeSearched) {
    const std::string dir = make_program_folder();
    fs::create_directories(dir + "/open");
    fs::create_directories(dir + "/shut");
    fs::create_symlink(dir + "/open", dir + "/link");
    std::ofstream(dir + "/file") << "x";
    // Read permission alone lets a folder be listed but not entered, which takes the execute bit.
    fs::permissions(dir + "/shut", fs::perms::owner_read);
    EXPECT_TRUE(plat::dir_enterable(dir + "/open"));
    EXPECT_TRUE(plat::dir_enterable(dir + "/link"));
    EXPECT_FALSE(plat::dir_enterable(dir + "/file"));
    EXPECT_FALSE(plat::dir_enterable(dir + "/missing"));
    // The superuser passes permission checks, so this refusal can be tested only as another user.
    if (::geteuid() != 0) {
        EXPECT_FALSE(plat::dir_enterable(dir + "/shut"));
    }
    fs::permissions(dir + "/shut", fs::perms::owner_all);
}

TEST(FolderRoots, AreTheRootTheVolumesAndTheNetworkMounts) {
    const std::string dir = make_program_folder();
    const std::string table = dir + "/mounts";
    // Volumes under /run/media sit in a folder named after their user, so the table needs the real
    // name of whoever runs the test.
    const std::string user = ::getpwuid(::getuid())->pw_name;
    // Besides wanted mounts, the table holds repeats, another user's disk, kernel and memory file
    // systems, a disk mounted outside the usual places and a line with too few fields.
    std::ofstream(table) << "/dev/sda1 / ext4 rw 0 0\n"
                         << "/dev/sde1 /run/media/" + user + "/disk ext4 rw 0 0\n"
                         << "/dev/sdf1 /run/media/someone-else/disk ext4 rw 0 0\n"
                         << "/dev/sda1 / ext4 rw 0 0\n"
                            "proc /proc proc rw 0 0\n"
                            "/dev/sdb1 /media/usb\\040stick vfat rw 0 0\n"
                            "/dev/sdc1 /mnt/backup ext4 rw 0 0\n"
                            "/dev/sdc1 /mnt/backup ext4 rw 0 0\n"
                            "//srv/Pub /home/me/pub cifs rw 0 0\n"
                            "host:/export /net/export nfs4 rw 0 0\n"
                            "tmpfs /mnt tmpfs rw 0 0\n"
                            "/dev/sdd1 /srv/data ext4 rw 0 0\n"
                            "broken line\n";
    plat::set_mount_table(table);
    const auto roots = plat::folder_roots();
    // Set back before any check, because the next test counts on the system's table.
    plat::set_mount_table("");
    std::vector<std::string> paths, labels;
    for (const auto& r : roots) paths.push_back(r.path), labels.push_back(r.label);
    // Six roots remain, sorted by path and each listed once, with the escape \040 turned into a
    // space.
    EXPECT_EQ(paths, (std::vector<std::string>{"/", "/home/me/pub", "/media/usb stick", "/mnt/backup", "/net/export",
                                               "/run/media/" + user + "/disk"}));
    // Network mounts show their source in brackets; for local ones the label is just the path.
    EXPECT_EQ(labels, (std::vector<std::string>{"/", "/home/me/pub (//srv/Pub)", "/media/usb stick", "/mnt/backup",
                                                "/net/export (host:/export)", "/run/media/" + user + "/disk"}));
    // After sorting, index 1 is the cifs share and index 2 the USB stick.
    EXPECT_TRUE(roots[1].network);
    EXPECT_FALSE(roots[2].network);
}

TEST(FolderRoots, TheSystemTableAlwaysGivesTheRootFirst) {
    const auto roots = plat::folder_roots();
    // Stops here on an empty list, since the next line reads the first element.
    ASSERT_FALSE(roots.empty());
    EXPECT_EQ(roots[0].path, "/");
}

}  // namespace
