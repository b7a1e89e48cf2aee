// "Set New Directory": the rows of a path, the remainder of a path whose
// tail is missing, entering folders by Enter, Space and double click, the
// folder roots, and a server's shares listed by smbclient (a fake one on
// PATH) with its wait dialog.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <signal.h>
#include <string>
#include <thread>
#include <vector>

#include "controls/dirdlg.h"
#include "platform/error.h"
#include "platform/folders.h"
#include "platform/testing.h"
#include "tests/support/controls_fixture.h"

namespace {

namespace fs = std::filesystem;
using plat::Rect;
using plat::Win;
using Rows = std::vector<std::string>;

constexpr int id_ok = 1, id_cancel = 2, id_dirs = 511, id_path = 512, id_drives = 514;
// The dialog hook tells the wait dialog from the folder dialog by this text, so it has to match
// the title letter for letter.
const char* const wait_title = "Wait for retrieving network pathes";

// The rows expected for a folder: the root, then one row for each step down. "/tmp/web" gives "/",
// "tmp", "web". The root that fs::path yields itself is skipped, as is the empty part after a
// closing slash.
Rows components(const std::string& path) {
    Rows r{"/"};
    for (const auto& part : fs::path(path)) {
        const std::string s = part.string();
        if (!s.empty() && s != "/") r.push_back(s);
    }
    return r;
}

Rows items(Win list) {
    Rows r;
    for (int i = 0; i < plat::list_count(list); ++i) r.push_back(plat::list_item(list, i));
    return r;
}

// The first list is taken by value, so the caller's rows stay as they were.
Rows cat(Rows a, const Rows& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The dialogs are modal, so a test hands run a script and the dialog hook plays it while the
// dialog is open. The helpers from item to press look at dlg_, which the hook sets, so they belong
// inside a script; what a test needs later it copies out into its own variables.
class DirDlg : public ::testing::Test {
protected:
    void SetUp() override {
        testing_support::controls_begin();
        // Links in the folder's path are resolved first, because the tests compare paths as text.
        root_ = fs::canonical(make_program_folder()).string();
        // The mixed case is deliberate: plain byte order would put Zeta before alpha and old,
        // while the rows are expected as alpha, old, Zeta.
        for (const char* d : {"web/old", "web/Zeta", "web/alpha/deep", "other"}) fs::create_directories(root_ + "/" + d);
        // A plain file beside the folders; it must not turn up as a row.
        std::ofstream(root_ + "/web/file.txt") << "x";
        parent_ = plat::create_modeless(plat::desktop(), "", Rect{40, 40, 500, 400}, 0,
                                        [](Win, const plat::Event&) { return plat::Answer::declined(); });
        plat::set_font(parent_, plat::Font{"MS Sans Serif", 8, plat::fs_none});
        plat::show(parent_, true);
        old_hook_ = plat::set_dialog_hook([this](Win d) {
            // The wait dialog opens while the folder dialog may be up, so this branch leaves dlg_
            // and script_ alone.
            if (plat::text(d) == wait_title) {
                waits_++;
                if (on_wait_) on_wait_(d);
                // The listing's end closes the wait; bounded.
                for (int i = 0; i < 500 && plat::alive(d); ++i) plat::process_pending_wait(20);
                return;
            }
            dlg_ = d;
            shown_ = true;
            if (script_) script_();
        });
        // getenv gives null for an unset variable, and a string cannot be made from null.
        old_path_ = std::getenv("PATH") ? std::getenv("PATH") : "";
    }
    void TearDown() override {
        // The hook, PATH and the mount table belong to the whole process and would carry over into
        // the next test.
        plat::set_dialog_hook(old_hook_);
        ::setenv("PATH", old_path_.c_str(), 1);
        plat::set_mount_table("");
        testing_support::controls_end(parent_);
    }

    // Gives the path OK returned, or nullopt when the dialog was left without one. A path the
    // dialog refuses comes out as an exception before the script runs.
    std::optional<std::string> run(const std::string& initial, std::function<void()> script) {
        script_ = std::move(script);
        return controls::dirdlg_run(parent_, initial);
    }
    Win item(int id) const { return plat::child_by_id(dlg_, id); }
    Win list() const { return item(id_dirs); }
    std::string path_field() const { return plat::text(item(id_path)); }
    // Compares the text as shown and gives -1 when no row has it. A name the list cannot show as
    // it is on disk has to be found by its position instead.
    int row_of(const std::string& name) const {
        for (int i = 0; i < plat::list_count(list()); ++i)
            if (plat::list_item(list(), i) == name) return i;
        return -1;
    }
    // A click on a button, which takes the focus as a click does.
    void press(int id) const {
        plat::set_focus(item(id));
        plat::click(item(id));
    }

    // A fake smbclient on PATH: records its arguments, then runs `body`.
    std::string fake_smbclient(const std::string& body) {
        // The script writes its arguments one to a line and overwrites the file each time, so the
        // file tells of the last call, and its absence tells that there was none. The folder goes
        // in front of the old PATH: the fake is found first, and tools such as mv and sleep are
        // still found.
        const std::string bin = root_ + "/bin";
        fs::create_directories(bin);
        const std::string script = bin + "/smbclient";
        std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" << root_ << "/smb_args'\n" << body << "\n";
        // The script has to be executable to be run from PATH.
        fs::permissions(script, fs::perms::owner_all);
        ::setenv("PATH", (bin + ":" + old_path_).c_str(), 1);
        return root_ + "/smb_args";
    }

    std::string root_;
    Win parent_ = plat::no_win, dlg_ = plat::no_win;
    bool shown_ = false;
    int waits_ = 0;
    std::function<void()> script_;
    std::function<void(Win)> on_wait_;
    plat::DialogHook old_hook_;
    std::string old_path_;
};

TEST_F(DirDlg, AMissingTailIsKeptAsTheRemainderAfterEveryPickedFolder) {
    const std::string web = root_ + "/web";
    Rows rows;
    int selected = -1;
    std::string field, after_enter, enter_rows_last;
    // "web" exists and "new" does not, so the list opens on web and "new/site" is the remainder.
    // Entering old puts the remainder behind it: web/old/new/site.
    auto got = run(web + "/new/site", [&] {
        rows = items(list());
        selected = plat::list_selected(list());
        field = path_field();
        plat::list_user_select(list(), row_of("old"));
        plat::key_press(list(), plat::key_return);  // enters the folder, the dialog stays
        after_enter = path_field();
        enter_rows_last = items(list()).back();
        press(id_ok);
    });
    EXPECT_EQ(rows, cat(components(web), {"alpha", "old", "Zeta"}));
    // The current folder is the last row of the path itself, just before its subfolders.
    EXPECT_EQ(selected, static_cast<int>(components(web).size()) - 1);
    EXPECT_EQ(field, web + "/new/site");
    EXPECT_EQ(after_enter, web + "/old/new/site");
    // old has no subfolders, so once it is entered its own row is the last.
    EXPECT_EQ(enter_rows_last, "old");
    EXPECT_EQ(got, web + "/old/new/site");
}

TEST_F(DirDlg, ASingleClickChangesOnlyThePathFieldAndOkReturnsIt) {
    const std::string web = root_ + "/web";
    Rows before, after;
    auto got = run(web, [&] {
        before = items(list());
        plat::list_user_select(list(), row_of("alpha"));
        // The rows are read again after the click: selecting must not list the folder's contents.
        after = items(list());
        EXPECT_EQ(path_field(), web + "/alpha");
        press(id_ok);
    });
    EXPECT_EQ(before, after);
    EXPECT_EQ(got, web + "/alpha");
}

TEST_F(DirDlg, EnterSpaceAndADoubleClickOpenTheSelectedRow) {
    const std::string web = root_ + "/web";
    auto got = run(web, [&] {
        plat::list_user_select(list(), row_of("alpha"));
        plat::key_press(list(), ' ');
        EXPECT_EQ(path_field(), web + "/alpha");
        EXPECT_EQ(items(list()), cat(components(web + "/alpha"), {"deep"}));
        const int deep = row_of("deep");
        // A row is the text height plus 2, and the click goes to its middle. With a text height of
        // 13, row 4 is hit at 4 * 15 + 7 = 67. This counts from row 0 at the top, so it holds
        // while the list is not scrolled.
        const int h = plat::text_extent(plat::font_of(parent_), "Yy").h + 2;
        const int y = deep * h + h / 2;
        plat::mouse_user(list(), plat::Ev::mousedown, 30, y, plat::btn_left);
        plat::mouse_user(list(), plat::Ev::mouseup, 30, y, plat::btn_left);
        // In a double click the second press arrives as mousedbl in place of a mousedown, with a
        // release of its own.
        plat::mouse_user(list(), plat::Ev::mousedbl, 30, y, plat::btn_left);
        plat::mouse_user(list(), plat::Ev::mouseup, 30, y, plat::btn_left);
        EXPECT_EQ(path_field(), web + "/alpha/deep");
        EXPECT_EQ(items(list()), components(web + "/alpha/deep"));
        // Activating the current folder's own row lists the same rows again.
        plat::key_press(list(), plat::key_return);
        EXPECT_EQ(items(list()), components(web + "/alpha/deep"));
        EXPECT_TRUE(plat::alive(dlg_));
        press(id_ok);
    });
    EXPECT_EQ(got, web + "/alpha/deep");
}

TEST_F(DirDlg, TheFirstRowIsTheRootAndOpeningItShowsTheRootAlone) {
    auto got = run(root_ + "/web", [&] {
        plat::list_user_select(list(), 0);
        plat::key_press(list(), plat::key_return);
        // web exists in full, so there is no remainder to carry over and the field is just the
        // root.
        EXPECT_EQ(path_field(), "/");
        EXPECT_EQ(plat::list_item(list(), 0), "/");
        EXPECT_EQ(plat::list_selected(list()), 0);
        press(id_ok);
    });
    EXPECT_EQ(got, "/");
}

TEST_F(DirDlg, RowsStepInToTheCurrentFolderAndItsSubFoldersStandOneStepFurther) {
    const plat::Colour yellow = plat::rgb(255, 255, 0), black = plat::rgb(0, 0, 0);
    run(root_ + "/web", [&] {
        // The list must have been painted before its pixels are read.
        testing_support::settle();
        const plat::Picture p = plat::grab(list());
        const int h = plat::text_extent(plat::font_of(parent_), "Yy").h + 2;
        const int current = plat::list_selected(list());
        for (int row = 0; row < plat::list_count(list()); ++row) {
            // Rows of the path step in by 5 pixels each and the subfolders share one further step.
            // With the current folder in row 3, row 2 starts at 2 * 5 + 3 = 13, row 3 at 18, and
            // rows from 4 on at 23.
            const int indent = (row <= current ? row : current + 1) * 5 + 3;
            const int mid = (row + 1) * h - 6;  // clear of the folders' light and dark edges
            EXPECT_EQ(p.pixel(indent + 7, mid), yellow) << row;  // the folder
            EXPECT_NE(p.pixel(indent - 2, mid), yellow) << row;  // left of it
            // The point lies right of the folder picture and near the top of the row. The two
            // sides are compared, so an unselected row must also not be black.
            EXPECT_EQ(p.pixel(indent + 30, row * h + 1) == black, row == current) << row;  // the selected row is black
        }
        press(id_cancel);
    });
}

TEST_F(DirDlg, CancelAndTheCloseBoxGiveNothing) {
    EXPECT_EQ(run(root_, [&] { press(id_cancel); }), std::nullopt);
    EXPECT_EQ(run(root_, [&] { plat::request_close(dlg_); }), std::nullopt);
    // A script that does nothing leaves the dialog unanswered, and that counts as no choice too.
    EXPECT_EQ(run(root_, [] {}), std::nullopt);
}

TEST_F(DirDlg, AnEmptyPathOpensOnTheCurrentDirectoryWhichNeverChanges) {
    const std::string cwd = fs::current_path().string();
    std::string field;
    run("", [&] {
        field = path_field();
        // Opening the root is a real change of folder inside the dialog, so a dialog that moved
        // the process along would be caught by the last check.
        plat::list_user_select(list(), 0);
        plat::key_press(list(), plat::key_return);
        press(id_cancel);
    });
    EXPECT_EQ(field, cwd);
    EXPECT_EQ(fs::current_path().string(), cwd);
}

TEST_F(DirDlg, APathTooLongRaisesItsErrorBeforeTheDialogOpens) {
    try {
        // 5001 bytes, more than the 4096 Linux allows for a path.
        run("/" + std::string(5000, 'a'), [] {});
        ADD_FAILURE() << "no error";
    } catch (const plat::RunError& e) {
        EXPECT_EQ(e.code, plat::err_path_too_long);
    }
    // The hook sets shown_ when the folder dialog opens, so false shows that the error came first.
    EXPECT_FALSE(shown_);
}

TEST_F(DirDlg, TheDriveListHoldsTheRootsAndPickingOneShowsIt) {
    const std::string table = root_ + "/mounts";
    // One mount to a line: device, mount point, type, options and two numbers. The three stand for
    // a local root, a mounted share and a mount point that does not exist.
    std::ofstream(table) << "/dev/sda1 / ext4 rw 0 0\n//srv/pub " << root_ << "/web cifs rw 0 0\n"
                         << "/dev/none /mnt/brisklane-missing ext4 rw 0 0\n";
    plat::set_mount_table(table);
    Rows labels;
    int first_sel = -1;
    auto got = run(root_ + "/other/gone", [&] {
        Win drives = item(id_drives);
        labels = items(drives);
        first_sel = plat::list_selected(drives);
        // The remainder "gone" from the opening path moves along to the picked root, as it does
        // with a folder row.
        plat::list_user_select(drives, 2);
        EXPECT_EQ(path_field(), root_ + "/web/gone");
        EXPECT_EQ(items(list()), cat(components(root_ + "/web"), {"alpha", "old", "Zeta"}));
        const Rows rows = items(list());
        plat::list_user_select(drives, 1);  // cannot be entered: nothing changes
        EXPECT_EQ(items(list()), rows);
        press(id_ok);
    });
    // The unreachable root is last in the table but second here, so the rows do not follow the
    // table's order. A share is shown as its mount point with the share name behind it.
    EXPECT_EQ(labels, (Rows{"/", "/mnt/brisklane-missing", root_ + "/web (//srv/pub)"}));
    // The opening path lies in root_/other, which is not below the mount at root_/web, so "/" is
    // its root.
    EXPECT_EQ(first_sel, 0);
    EXPECT_EQ(got, root_ + "/web/gone");
}

TEST_F(DirDlg, AServerRowListsItsDiskSharesFromSmbclient) {
    // Of these seven lines three are disks, and "a/b" is dropped because a share name cannot hold
    // a slash. That leaves Alpha Docs and pub, sorted without regard to case.
    const std::string args = fake_smbclient(
        "printf 'Server|SRV|Samba\\nDisk|pub|Public\\nIPC|IPC$|IPC Service\\nDisk|Alpha Docs|x\\nPrinter|lp|p\\n"
        "Disk|a/b|bad\\nWorkgroup|WG|SRV\\n'");
    const std::string table = root_ + "/mounts";
    // \040 is how a mount table writes a blank, as an octal number. The server is in capitals here
    // and in small letters in the opened path, so the match must ignore case.
    std::ofstream(table) << "//SRV/Alpha\\040Docs " << root_ << "/other cifs rw 0 0\n//srv/pub " << root_
                         << "/web cifs rw 0 0\n";
    plat::set_mount_table(table);
    Rows rows;
    int sel = -1, drive = -1;
    std::string field;
    // The dialog opens on the server's row; the rest of the path, "pub/web", stays in the field as
    // typed.
    run("//srv/pub/web", [&] {
        rows = items(list());
        sel = plat::list_selected(list());
        drive = plat::list_selected(item(id_drives));
        field = path_field();
        plat::key_press(list(), plat::key_return);  // the server's own row lists its shares again
        EXPECT_EQ(items(list()), rows);
        press(id_cancel);
    });
    EXPECT_EQ(rows, (Rows{"//srv", "Alpha Docs", "pub"}));  // both mounted
    EXPECT_EQ(sel, 0);
    EXPECT_EQ(drive, 0);
    EXPECT_EQ(field, "//srv/pub/web");
    // One wait for opening the dialog and one for Enter on the server's row: the shares are asked
    // for again and not kept.
    EXPECT_EQ(waits_, 2);
    // The server goes over as a bare name without its slashes, as an argument of its own.
    EXPECT_EQ(testing_support::read_file(args), "-L\nsrv\n-N\n-g\n");
}

// "//srv/pub" is read on this system as the local /srv/pub: a share is
// offered only where it is mounted and leads to its mount point; a server
// or share path is never what OK gives.
TEST_F(DirDlg, AShareRowLeadsToItsMountPointAndIsNotOfferedOtherwise) {
    // Both are disk shares, but the table written next mounts pub alone, so "gone" must not become
    // a row.
    fake_smbclient("printf 'Disk|pub|x\\nDisk|gone|y\\n'");
    const std::string table = root_ + "/mounts";
    std::ofstream(table) << "//srv/pub " << root_ << "/web cifs rw 0 0\n";
    plat::set_mount_table(table);
    Rows rows, entered;
    std::string selected_field;
    bool open_after_ok = false;
    auto got = run("//srv", [&] {
        rows = items(list());
        // OK is pressed while the path is still the server's, which must leave the dialog open for
        // the steps that follow.
        press(id_ok);  // on the server's row: nothing to return
        open_after_ok = plat::alive(dlg_);
        plat::list_user_select(list(), row_of("pub"));
        selected_field = path_field();
        // Pressing OK took the focus away from the list, so it goes back before Enter is pressed
        // there.
        plat::set_focus(list());
        plat::key_press(list(), plat::key_return);
        entered = items(list());
        press(id_ok);
    });
    EXPECT_EQ(rows, (Rows{"//srv", "pub"}));
    EXPECT_TRUE(open_after_ok);
    EXPECT_EQ(selected_field, root_ + "/web");
    EXPECT_EQ(entered, cat(components(root_ + "/web"), {"alpha", "old", "Zeta"}));
    // The path handed back is the mount point, which the program can open, and not the share's
    // name.
    EXPECT_EQ(got, root_ + "/web");
}

// Names are kept as the bytes on disk, whatever the list and the field can show.
TEST_F(DirDlg, FolderNamesThatAreNoUtf8ComeBackAsTheyAreOnDisk) {
    // A lone E9 byte is not valid UTF-8, yet it is a legal file name on Linux.
    const std::string cafe = root_ + "/web/caf\xE9";
    fs::create_directories(cafe + "/in");
    const struct {
        const char* what;
        std::string opening;
        bool enter;
        std::string want;
    } cases[] = {
        {"a selected row", root_ + "/web", false, cafe},
        {"an opened row", root_ + "/web", true, cafe},
        {"a missing tail", cafe + "/gon\xE9", false, cafe + "/gon\xE9"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto got = run(c.opening, [&] {
            if (c.opening == root_ + "/web") {
                // The path's rows fill 0 to size - 1, alpha is at size, and this folder follows
                // it. The position is used because the shown text may differ from the name on
                // disk.
                const int row = static_cast<int>(components(root_ + "/web").size()) + 1;  // after alpha
                plat::list_user_select(list(), row);
                if (c.enter) plat::key_press(list(), plat::key_return);
            }
            press(id_ok);
        });
        EXPECT_EQ(got, c.want);
    }
    // The name handed back has to lead to the folder that was made at the start.
    EXPECT_TRUE(fs::is_directory(cafe));
}

TEST_F(DirDlg, ALinkToAFolderIsASubFolderALinkToAFileIsNot) {
    // The link to the folder sorts among the real ones by its own name, and the path of its target
    // does not appear.
    fs::create_directory_symlink(root_ + "/other", root_ + "/web/linked");
    fs::create_symlink(root_ + "/web/file.txt", root_ + "/web/file-link");
    Rows rows;
    run(root_ + "/web", [&] {
        rows = items(list());
        press(id_cancel);
    });
    EXPECT_EQ(rows, cat(components(root_ + "/web"), {"alpha", "linked", "old", "Zeta"}));
}

// "//tmp/x" names a share of the server tmp, whatever /tmp/x holds here.
TEST_F(DirDlg, NothingBelowAServerIsEntered) {
    // The test puts a slash before root_, which makes "tmp" the server's name. It means something
    // only if /tmp also exists here and holds the folders; otherwise finding no rows would prove
    // nothing.
    ASSERT_EQ(root_.rfind("/tmp/", 0), 0u);
    const std::string empty_bin = root_ + "/empty";
    fs::create_directories(empty_bin);
    ::setenv("PATH", empty_bin.c_str(), 1);  // no smbclient: no shares
    Rows rows;
    std::string field;
    // root_ begins with a slash already, so one more turns "/tmp/x" into "//tmp/x".
    run("/" + root_ + "/web", [&] {
        rows = items(list());
        field = path_field();
        press(id_cancel);
    });
    EXPECT_EQ(rows, (Rows{"//tmp"}));
    EXPECT_EQ(field, "/" + root_ + "/web");
}

TEST_F(DirDlg, ServerNamesThatAreNoHostNamesAreNeverHandedToSmbclient) {
    const std::string args = fake_smbclient("printf 'Disk|pub|x\\n'");
    // Among them are names that would read as an option, names with shell characters or a blank,
    // an empty name, and two that do not begin with "//".
    for (const char* bad : {"//-oevil", "//--help", "//a b", "//a;b", "//$(id)", "//\"q\"", "//a`b`", "//", "/srv", "srv"}) {
        EXPECT_TRUE(controls::dirdlg_list_shares(bad, parent_).empty()) << bad;
        // The fake writes this file as soon as it runs, so its absence shows that no process was
        // started for the name.
        EXPECT_FALSE(fs::exists(args)) << bad;
    }
    // A refused name does not open the wait dialog either.
    EXPECT_EQ(waits_, 0);
    const struct {
        const char* name;
        bool ok;
    } names[] = {{"srv", true}, {"file-server.example.com", true}, {"host_1", true}, {"127.0.0.2", true},
                 {"-x", false},  {"", false},                        {"a b", false},  {"a\nb", false}};
    for (const auto& n : names) EXPECT_EQ(controls::dirdlg_server_name_ok(n.name), n.ok) << n.name;
    // A good name comes last to show that the fake does answer, so the empty lists above are due
    // to the names. pub is not mounted here: this call gives what the server lists, and the dialog
    // picks out the mounted shares.
    EXPECT_EQ(controls::dirdlg_list_shares("//srv", parent_), (Rows{"pub"}));
}

TEST_F(DirDlg, CancelEndsTheListingAndKillsSmbclient) {
    const std::string pid_file = root_ + "/smb_pid";
    // Written whole under another name first: the file must not be seen before its number.
    fake_smbclient("echo $$ > '" + pid_file + ".new' && mv '" + pid_file + ".new' '" + pid_file + "'\nexec sleep 30");
    on_wait_ = [&](Win d) {
        // Cancel waits until the process has surely started, for at most 250 * 20 ms = 5 seconds.
        // Cancelling earlier could end the listing with nothing to kill.
        for (int i = 0; i < 250 && !fs::exists(pid_file); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        plat::send(d, plat::Event::control(id_cancel, plat::child_by_id(d, id_cancel), plat::Note::clicked));
    };
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(controls::dirdlg_list_shares("//srv", parent_).empty());
    // The limit lies below the 30 seconds of the sleep, so a listing that waited for the process
    // to end by itself would fail here.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    const int pid = std::stoi(testing_support::read_file(pid_file));
    // Signal 0 sends nothing and just asks whether the process exists. One that has ended but was
    // not waited for still counts as existing, so ESRCH shows that it was both killed and
    // collected.
    EXPECT_EQ(::kill(pid, 0), -1);
    EXPECT_EQ(errno, ESRCH);
}

TEST_F(DirDlg, WithoutSmbclientAServerHasNoShares) {
    const std::string empty_bin = root_ + "/empty";
    fs::create_directories(empty_bin);
    ::setenv("PATH", empty_bin.c_str(), 1);
    EXPECT_TRUE(controls::dirdlg_list_shares("//srv", parent_).empty());
    // With no program to start there is nothing to wait for, so no wait dialog may flash up.
    EXPECT_EQ(waits_, 0);
}

TEST(DirDlgNames, SharesAreTheDiskLinesOfTheListing) {
    // A line is type, name and remark, split by "|". A carriage return at the end is dropped, and
    // a last line with neither remark nor line end still counts. "disk" in small letters, an empty
    // name, "." and "..", and a name with a backslash are left out.
    const struct {
        std::string out;
        Rows shares;
    } cases[] = {
        {"", {}},
        {"Disk|pub|Public\r\nDisk|web|\r\n", {"pub", "web"}},
        {"Disk|last", {"last"}},
        {"IPC|IPC$|x\nPrinter|lp|y\nServer|S|z\n", {}},
        {"disk|lower|x\nDisk||empty\nDisk|..|up\nDisk|.|here\nDisk|a\\b|x\n", {}},
        {"session setup failed: NT_STATUS_ACCESS_DENIED\n", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(controls::dirdlg_parse_shares(c.out), c.shares) << c.out;
}

TEST(DirDlgNames, SortedByLowerCaseBytesWithExactRepeatsDropped) {
    // Names that differ in case alone keep the order they came in: web, Web, web, WEB gives web,
    // Web, WEB, and the second web is dropped although Web stood between. The last row needs bytes
    // compared as unsigned: C3 is above "z", but as a negative char it would come first.
    const struct {
        Rows in, out;
    } cases[] = {
        {{}, {}},
        {{"b", "a", "C"}, {"a", "b", "C"}},
        {{"web", "Web", "web", "WEB"}, {"web", "Web", "WEB"}},
        {{"Z", "a", "_x"}, {"_x", "a", "Z"}},  // "_" lies before the lower-case letters
        {{"\xc3\xa9t\xc3\xa9", "z"}, {"z", "\xc3\xa9t\xc3\xa9"}},
    };
    for (const auto& c : cases) EXPECT_EQ(controls::dirdlg_sort_names(c.in), c.out);
}

}  // namespace
