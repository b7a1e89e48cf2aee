// A folder of the site (or the site's own folder) swapped for a link to a
// folder outside it after a command has collected its file and before it
// writes it, while the program asks its question: the write is refused and
// logged, and nothing outside the site folder changes.
#include <filesystem>

#include "core/keys.h"
#include "platform/drops.h"
#include "settings/site_fields.h"
#include "tests/support/remote_pane_fixture.h"

namespace site_id = settings::site_id;

namespace {

namespace fs = std::filesystem;
using testing_support::DialogScript;
using tree::Path;

enum class Act { update_delete, drop };
enum class Swap { folder, site };
struct Case {
    const char* name;
    Act act;
    Swap swap;
    const char* file;  // the file written or deleted, below the site folder
};

class LocalSwaps : public testing_support::RemotePaneBase, public ::testing::WithParamInterface<Case> {
public:
    void SetUp() override {
        RemotePaneBase::SetUp();
        // The outside folder looks like the site: what a write through the
        // link would reach.
        outside_ = dir_ + "_outside";
        fs::create_directories(outside_ + "/sub");
        ftp_test::write_file(outside_ + "/sub/x.htm", "outside");
        write("sub/x.htm", 5);
        // A page only the server holds: Update asks whether to delete it
        // after it read the local folder and before it deletes its pages.
        fs::create_directories(root_ + "/sub");
        ftp_test::write_file(root_ + "/sub/z.htm", "remote");
        std::string why = server_.start("pyftpdlib", root_, server_dir_->path());
        ASSERT_TRUE(why.empty()) << why;
        std::string site = "cfg(\"idc_general_types\"," + session_test::quoted("*.htm\tdelete\tdownload\tBINARY\t-no-") +
                           ")\ncfgi(\"idc_advanced_ftp_everytime\",10108)\ncfg(\"idc_advanced_ftp_tdiff\",\"0\")\n";
        for (const char* k : {core::key::general_include_subdirs, core::key::manage_delete_remote,
                              core::key::manage_confirm_delete})
            site += std::string("cfgi(\"") + k + "\",1)\n";
        for (const char* k : {core::key::manage_confirm_replace_byolder, core::key::manage_backup_local,
                              core::key::manage_backup_remote, core::key::manage_lowercase, core::key::manage_safe,
                              core::key::advanced_ftp_switch})
            site += std::string("cfgi(\"") + k + "\",0)\n";
        start_site("*.gif", site + config(site_id::explore_connect, 1));
        core::cfgi_replace("_options_", core::key::behavior_confirm_dnd, 1);
        connected();
        open(top());
        open(at({"sub"}));
        drop_ = dir_ + "_drop/new.htm";
        fs::create_directories(dir_ + "_drop");
        ftp_test::write_file(drop_, "dropped");
        mark_ = log_box_lines().size();
    }
    void TearDown() override {
        RemotePaneBase::TearDown();
        std::error_code ec;
        for (const char* end : {"_outside", "_drop", ".was"}) fs::remove_all(dir_ + end, ec);
    }
    // The user's swap: the real folder moved aside, a link in its place.
    void swap(Swap s) {
        const std::string real = s == Swap::site ? dir_ : path("sub");
        fs::rename(real, real + ".was");
        fs::create_directory_symlink(s == Swap::site ? outside_ : outside_ + "/sub", real);
    }
    void act(Act a) {
        if (a == Act::update_delete) return command(core::cmd_update);
        plat::Point pt = point_of(local_, ltree_, at({"sub"}));
        plat::desktop_drop(ltree_, {drop_}, pt);
        settle();
    }
    std::size_t outside_entries() const {
        std::size_t n = 0;
        for (const auto& e : fs::recursive_directory_iterator(outside_)) n += e.exists();
        return n;
    }
    bool logged(const std::string& line) const {
        auto lines = log_box_lines();
        for (std::size_t i = mark_; i < lines.size(); ++i)
            if (lines[i].find(line) != std::string::npos) return true;
        return false;
    }

    std::string outside_, drop_;
    std::size_t mark_ = 0;
};

TEST_P(LocalSwaps, TheWriteIsRefusedAndNothingOutsideChanges) {
    const Case& c = GetParam();
    {
        DialogScript script;
        // The question comes after the file was collected: the swap happens
        // while it is open, and the answer lets the command go on.
        script.then([&](plat::Win d) {
            swap(c.swap);
            plat::click(plat::child_by_id(d, c.act == Act::drop ? 1 : 2));
        });
        act(c.act);
        ASSERT_EQ(script.pending(), 0u) << "the question was not asked";
    }
    EXPECT_EQ(ftp_test::read_file(outside_ + "/sub/x.htm"), "outside");
    EXPECT_EQ(outside_entries(), 2u) << "nothing new lands outside, nothing goes";
    const std::string moved = c.swap == Swap::site ? dir_ + ".was/sub" : path("sub.was");
    EXPECT_EQ(ftp_test::read_file(moved + "/x.htm"), "xxxxx") << "the moved folder is no longer the path's";
    EXPECT_FALSE(fs::exists(moved + "/new.htm"));
    const std::string why = c.swap == Swap::site ? "its folder was moved or replaced" : "a link or no folder on its way";
    EXPECT_TRUE(logged("Local path refused, " + why + ": " + path(c.file))) << log_text();
}

const Case cases[] = {
    {"UpdateDeleteInAFolderSwapped", Act::update_delete, Swap::folder, "sub/x.htm"},
    {"UpdateDeleteInTheSiteFolderSwapped", Act::update_delete, Swap::site, "sub/x.htm"},
    {"DropCopyIntoAFolderSwapped", Act::drop, Swap::folder, "sub/new.htm"},
    {"DropCopyIntoTheSiteFolderSwapped", Act::drop, Swap::site, "sub/new.htm"},
};

INSTANTIATE_TEST_SUITE_P(AfterTheQuestion, LocalSwaps, ::testing::ValuesIn(cases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
