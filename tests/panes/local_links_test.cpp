// A folder of the site that the user has replaced by a link to a folder
// outside it, while the stored trees still show it as a folder: no pane
// command and no run writes, deletes or sends a file through that link.
#include <algorithm>
#include <filesystem>

#include "core/keys.h"
#include "platform/drops.h"
#include "settings/site_fields.h"
#include "tests/support/remote_pane_fixture.h"

namespace site_id = settings::site_id;

namespace {

namespace fs = std::filesystem;
using testing_support::Lines;
using tree::Path;

// The ways a local file could be reached through the link. act() turns each value into the clicks
// and the command for it.
enum class Act { delete_file, delete_folder, delete_folder_below, upload, download, download_folder, drop, update,
                 synchronize };
struct Case {
    const char* name;
    Act act;
    bool logged;  // the refusal names the path
};

// SetUp brings both trees to the state before the swap and then replaces the folder on the disk.
// The order matters: the commands under test start from tree items that still call sub a folder.
class LocalLinks : public testing_support::RemotePaneBase, public ::testing::WithParamInterface<Case> {
public:
    void SetUp() override {
        RemotePaneBase::SetUp();
        outside_ = dir_ + "_outside";
        fs::create_directories(root_ + "/sub");
        ftp_test::write_file(root_ + "/sub/x.htm", "remote");
        ftp_test::write_file(root_ + "/sub/y.txt", "remote y");
        write("sub/x.htm", 5);
        write("sub/y.txt", 5);
        fs::create_directories(path("sub/empty"));
        std::string why = server_.start("pyftpdlib", root_, server_dir_->path());
        ASSERT_TRUE(why.empty()) << why;
        // Update deletes the local pages and sends the texts; Synchronize
        // replaces older local files.
        std::string site;
        // The site's settings are built up as lines of text and handed to start_site below, which
        // needs them complete.
        for (const char* row : {"*.htm\tdelete\tdownload\tBINARY\t-no-", "*.txt\tupload\tdownload\tBINARY\t-no-"})
            site += "cfg(\"idc_general_types\"," + session_test::quoted(row) + ")\n";
        site += "cfgi(\"idc_advanced_ftp_everytime\",10108)\ncfg(\"idc_advanced_ftp_tdiff\",\"0\")\n";
        for (const char* k : {core::key::general_include_subdirs, core::key::manage_replace_local})
            site += std::string("cfgi(\"") + k + "\",1)\n";
        // The confirm options are among those set to 0, so that a question cannot hold up a
        // command before it reaches the link.
        for (const char* k : {core::key::manage_delete_remote, core::key::manage_confirm_replace_byolder,
                              core::key::manage_confirm_replace, core::key::manage_confirm_delete,
                              core::key::manage_backup_local, core::key::manage_backup_remote,
                              core::key::manage_lowercase, core::key::manage_safe, core::key::advanced_ftp_switch})
            site += std::string("cfgi(\"") + k + "\",0)\n";
        start_site("*.gif", site + config(site_id::explore_connect, 1));
        core::cfgi_replace("_options_", core::key::behavior_confirm_dnd, 0);
        connected();
        // Both trees are opened before the swap, since the clicks in act() need these items to be
        // there.
        ropen(rat({"sub"}));
        open(top());
        open(at({"sub"}));
        Lines seen = shown(at({"sub"}));
        std::sort(seen.begin(), seen.end());
        // Without these items the commands would have nothing to act on and the test would pass
        // for the wrong reason.
        ASSERT_EQ(seen, (Lines{"+ empty", "N x.htm", "N y.txt"}));
        // The user swaps the folder for a link; the trees still show the folder.
        fs::remove_all(path("sub"));
        fs::create_directories(outside_);
        // The same names as in the site but other contents, so that reading a file back tells
        // which copy it is.
        ftp_test::write_file(outside_ + "/x.htm", "outside");
        ftp_test::write_file(outside_ + "/y.txt", "outside y");
        fs::create_directories(outside_ + "/empty");
        fs::create_directory_symlink(outside_, path("sub"));
        touch("sub/x.htm", 2001, 1, 1, 12, 0, 0);  // older than the server's
        touch("sub/y.txt", 2001, 1, 1, 12, 0, 0);
        // Lines logged during the set-up lie below this mark and are not searched for the refusal.
        mark_ = log_box_lines().size();
    }
    void TearDown() override {
        RemotePaneBase::TearDown();
        // Removing a folder that does not exist is no error, so this also holds when SetUp stopped
        // early.
        fs::remove_all(outside_);
    }
    void drop_onto(const Path& onto, const std::string& file) {
        plat::Point pt = point_of(local_, ltree_, onto);
        plat::desktop_drop(ltree_, {file}, pt);
        // The drop must be dealt with before the caller removes the dropped file.
        settle();
    }
    // A left click selects in the local tree and a right click in the remote one, so a transfer
    // needs both before its command.
    void act(Act a) {
        switch (a) {
            case Act::delete_file: click(at({"sub", "x.htm"})); return command(core::cmd_delete_local);
            case Act::delete_folder: click(at({"sub"})); return command(core::cmd_delete_local);
            case Act::delete_folder_below: click(at({"sub", "empty"})); return command(core::cmd_delete_local);
            case Act::upload:
                // The local sub is what would be sent, with the remote top as its destination.
                click(at({"sub"}));
                rclick(rtop());
                return command(core::cmd_upload);
            case Act::download:
                click(at({"sub"}));
                rclick(rat({"sub", "x.htm"}));
                return command(core::cmd_download);
            case Act::download_folder:
                // The local top is the destination and the remote folder is sub, so its files
                // would land in the local sub and thus behind the link.
                click(top());
                rclick(rat({"sub"}));
                return command(core::cmd_download);
            case Act::drop: {
                const std::string file = dir_ + "_drop/x.htm";
                fs::create_directories(dir_ + "_drop");
                ftp_test::write_file(file, "dropped");
                drop_onto(at({"sub"}), file);
                fs::remove_all(dir_ + "_drop");
                return;
            }
            case Act::update: return command(core::cmd_update);
            case Act::synchronize: return command(core::cmd_synchronize);
        }
    }
    // Looks for a line logged since the mark that begins with "05" and holds the local path of
    // sub. rfind with position 0 tests the beginning alone.
    bool refusal_logged() const {
        auto lines = log_box_lines();
        for (std::size_t i = mark_; i < lines.size(); ++i)
            if (lines[i].rfind("05", 0) == 0 && lines[i].find(path("sub")) != std::string::npos) return true;
        return false;
    }

    std::string outside_;
    std::size_t mark_ = 0;
};

// The same checks follow each action, whichever direction it works in: a write or delete shows in
// the outside files, a transfer to the server in the remote ones.
TEST_P(LocalLinks, NothingOutsideTheSiteFolderChanges) {
    act(GetParam().act);
    EXPECT_EQ(ftp_test::read_file(outside_ + "/x.htm"), "outside");
    EXPECT_EQ(ftp_test::read_file(outside_ + "/y.txt"), "outside y");
    std::size_t files = 0;
    for (const auto& e : fs::directory_iterator(outside_)) files += e.exists();
    // x.htm, y.txt and the folder empty. A download or drop under a new name would make it 4, a
    // delete 2.
    EXPECT_EQ(files, 3u) << "nothing new lands outside, nothing goes";
    EXPECT_EQ(ftp_test::read_file(root_ + "/sub/x.htm"), "remote");
    EXPECT_EQ(ftp_test::read_file(root_ + "/sub/y.txt"), "remote y") << "nothing outside is sent";
    // The link itself stays too, even when sub is what was to be deleted.
    EXPECT_TRUE(fs::is_symlink(path("sub")));
    if (GetParam().logged) {
        EXPECT_TRUE(refusal_logged()) << log_text();
    }
}

// For Update and Synchronize the log is not checked, only that the files stay as they were.
const Case cases[] = {
    {"DeleteLocalFile", Act::delete_file, true},   {"DeleteLocalFolder", Act::delete_folder, true},
    {"DeleteLocalFolderBelowTheLink", Act::delete_folder_below, true},
    {"Upload", Act::upload, true},                 {"Download", Act::download, true},
    {"DownloadFolder", Act::download_folder, true}, {"Drop", Act::drop, true},
    {"Update", Act::update, false},                {"Synchronize", Act::synchronize, false},
};

// The case's name becomes part of the test's name, so it has to be unique and made of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(Commands, LocalLinks, ::testing::ValuesIn(cases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
