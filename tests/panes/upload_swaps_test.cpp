// A folder of the site, the site's own folder or the file itself swapped for
// a link to the same place outside the site after an upload has collected
// its file and before it reads it, while the program asks its question: the
// read is refused and logged, the outside bytes never reach the server, and
// the file is not taken as sent.
#include <algorithm>
#include <chrono>
#include <filesystem>

#include "core/keys.h"
#include "platform/term.h"
#include "settings/site_fields.h"
#include "tests/support/remote_pane_fixture.h"
#include "tests/support/run_options.h"
#include "transfer/transfer.h"

namespace {

namespace fs = std::filesystem;
using testing_support::DialogScript;
using testing_support::typed;

// A run's Update, asked whether to send a file older than the server's copy;
// the pane's Upload, asked for the password of its connect; or the site's
// file dropped on the remote tree, asked whether to upload it.
enum class Act { update, upload, drop };
enum class Swap { folder, site, file };
struct Case {
    const char* name;
    Act act;
    Swap swap;
    const char* mode = "BINARY";
};

class UploadSwaps : public testing_support::RemotePaneBase, public ::testing::WithParamInterface<Case> {
public:
    void SetUp() override {
        RemotePaneBase::SetUp();
        // The outside folder looks like the site: what a read through the
        // link would reach.
        outside_ = dir_ + "_outside";
        fs::create_directories(outside_ + "/sub");
        ftp_test::write_file(outside_ + "/sub/x.htm", "outside");
        // A month old: the server's copy is newer, and Update asks.
        fs::create_directories(path("sub"));
        ftp_test::write_file(path("sub/x.htm"), "local");
        fs::last_write_time(path("sub/x.htm"), fs::file_time_type::clock::now() - std::chrono::hours(24 * 30));
        fs::create_directories(root_ + "/sub");
        ftp_test::write_file(root_ + "/sub/x.htm", "remote");
        std::string why = server_.start("pyftpdlib", root_, server_dir_->path());
        ASSERT_TRUE(why.empty()) << why;
        auto ints = testing_support::run_options(settings::site_id::end_keep);
        ints[core::key::manage_confirm_replace_byolder] = 1;
        std::string site = "cfg(\"idc_general_types\"," +
                           session_test::quoted(std::string("*.htm\tupload\tdownload\t") + GetParam().mode + "\t-no-") +
                           ")\ncfg(\"idc_advanced_ftp_tdiff\",\"0\")\n";
        for (const auto& [k, v] : ints) site += "cfgi(" + plat::Term::Text(k).to_text() + "," + std::to_string(v) + ")\n";
        start_site("*.gif", site + config(settings::site_id::explore_connect, 1));
        mark_ = log_box_lines().size();
    }
    void TearDown() override {
        RemotePaneBase::TearDown();
        std::error_code ec;
        for (const char* end : {"_outside", ".was"}) fs::remove_all(dir_ + end, ec);
    }

    // The user's swap: the real entry moved aside, a link to its outside
    // twin in its place.
    void swap(Swap s) {
        const std::string real = s == Swap::site ? dir_ : s == Swap::folder ? path("sub") : path("sub/x.htm");
        const std::string twin = s == Swap::site ? outside_ : s == Swap::folder ? outside_ + "/sub" : outside_ + "/sub/x.htm";
        fs::rename(real, real + ".was");
        if (s == Swap::file) fs::create_symlink(twin, real);
        else fs::create_directory_symlink(twin, real);
    }
    // The act, its question answered after the swap.
    void act(const Case& c) {
        DialogScript script;
        if (c.act == Act::update) {
            // Connected first: the older-file question is the one between the walk and the send.
            script.then(typed(server_.password));
            script.then([&](plat::Win d) {
                swap(c.swap);
                plat::click(plat::child_by_id(d, 1));
            });
            command(core::cmd_update);
        } else if (c.act == Act::drop) {
            core::cfgi_replace("_options_", core::key::behavior_confirm_dnd, 1);
            script.then([&](plat::Win d) {
                swap(c.swap);
                plat::click(plat::child_by_id(d, 1));
            });
            script.then(typed(server_.password));
            plat::desktop_drop(rtree_, {path("sub/x.htm")}, point_of(remote_, rtree_, rtop()));
            settle();
        } else {
            // The file is collected before the session is got: its password is asked then.
            open(top());
            click(at({"sub"}));
            rclick(rtop());
            script.then([&](plat::Win d) {
                swap(c.swap);
                typed(server_.password)(d);
            });
            command(core::cmd_upload);
        }
        ASSERT_EQ(script.pending(), 0u) << "a question was not asked; seen: " << ::testing::PrintToString(script.seen);
    }
    bool logged(const std::string& line) const {
        auto lines = log_box_lines();
        for (std::size_t i = mark_; i < lines.size(); ++i)
            if (lines[i].find(line) != std::string::npos) return true;
        return false;
    }
    // Whether any file the server holds has the outside bytes.
    bool outside_on_server() const {
        for (const auto& e : fs::recursive_directory_iterator(root_))
            if (e.is_regular_file() && ftp_test::read_file(e.path()) == "outside") return true;
        return false;
    }

    std::string outside_;
    std::size_t mark_ = 0;
};

TEST_P(UploadSwaps, TheReadIsRefusedAndNothingOutsideIsSent) {
    const Case& c = GetParam();
    act(c);
    EXPECT_FALSE(outside_on_server());
    EXPECT_EQ(ftp_test::read_file(root_ + "/sub/x.htm"), "remote");
    const std::string why = c.swap == Swap::site ? "its folder was moved or replaced" : "a link or no folder on its way";
    EXPECT_TRUE(logged("Local path refused, " + why + ": " + path("sub/x.htm"))) << log_text();
    // Not taken as sent: no record of it, and a pane's upload stays owed.
    const auto records = record_paths();
    EXPECT_EQ(std::find(records.begin(), records.end(), "sub/x.htm"), records.end());
    if (c.act == Act::upload) {
        EXPECT_TRUE(transfer::sending_cut({site_, "sub/x.htm"}));
    }
    if (c.act == Act::drop) {
        EXPECT_TRUE(transfer::sending_cut({site_, "x.htm"}));
    }
}

const Case cases[] = {
    {"UpdateAFolderSwapped", Act::update, Swap::folder},
    {"UpdateTheSiteFolderSwapped", Act::update, Swap::site},
    {"UpdateTheFileSwapped", Act::update, Swap::file},
    {"UpdateAsciiCopyAFolderSwapped", Act::update, Swap::folder, "ASCII"},
    {"UploadAFolderSwapped", Act::upload, Swap::folder},
    {"UploadTheSiteFolderSwapped", Act::upload, Swap::site},
    {"UploadTheFileSwapped", Act::upload, Swap::file},
    {"DropAFolderSwapped", Act::drop, Swap::folder},
    {"DropTheSiteFolderSwapped", Act::drop, Swap::site},
    {"DropTheFileSwapped", Act::drop, Swap::file},
};

INSTANTIATE_TEST_SUITE_P(AfterTheQuestion, UploadSwaps, ::testing::ValuesIn(cases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
