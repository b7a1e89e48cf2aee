// Uploads from the panes (the Upload command and files dropped on the remote
// tree) share the runs' sending list: one the server cut is never downloaded
// over the whole local file, by Synchronize or by the pane's Download, and
// goes again with the next Update; one it took whole leaves the list.
#include <csignal>
#include <ctime>
#include <filesystem>
#include <functional>

#include "core/keys.h"
#include "platform/files.h"
#include "platform/term.h"
#include "settings/site_fields.h"
#include "tests/support/remote_pane_fixture.h"
#include "tests/support/run_options.h"

namespace {

namespace fs = std::filesystem;
using testing_support::DialogScript;
using testing_support::typed;

enum class Way { upload_command, drop };

class CutUploads : public testing_support::RemotePaneBase, public ::testing::WithParamInterface<Way> {
protected:
    void SetUp() override {
        RemotePaneBase::SetUp();
        std::string why = server_.start("pyftpdlib", root_, server_dir_->path());
        ASSERT_TRUE(why.empty()) << why;
    }
    void TearDown() override {
        server_.signal_pyftpd(SIGCONT);
        RemotePaneBase::TearDown();
    }

    // Every option a run reads; a newer server copy replaces the local file
    // unasked, and an Update asks before it sends over a newer one.
    // `list` is what an earlier life of the program left in the sending list.
    void start(const std::string& list = "") {
        std::string options;
        auto ints = testing_support::run_options(settings::site_id::end_keep);
        ints[core::key::manage_replace_local] = 1;
        ints[core::key::manage_confirm_replace] = 0;
        ints[core::key::manage_confirm_replace_byolder] = 1;
        for (const auto& [k, v] : ints)
            options += "cfgi(" + plat::Term::Text(k).to_text() + "," + std::to_string(v) + ")\n";
        start_site("*.htm", config(settings::site_id::explore_connect, 1) + options +
                                "cfg(\"idc_advanced_ftp_tdiff\",\"0\")\n");
        core::cfgi_replace("_options_", core::key::behavior_confirm_dnd, 0);
        if (!list.empty()) ftp_test::write_file(list_file(), list);
        connected();
        open(top());
    }
    // A local file a month old: whatever the server's clock, its copy there is newer.
    void write_old(const std::string& rel, const std::string& bytes) {
        ftp_test::write_file(path(rel), bytes);
        fs::last_write_time(path(rel), fs::file_time_type::clock::now() - std::chrono::hours(24 * 30));
    }
    // The file goes up from the pane by the test's way, into the server's top folder.
    void send_from_pane(const std::string& rel) {
        if (GetParam() == Way::upload_command) {
            click(at({rel}));
            rclick(rtop());
            command(core::cmd_upload);
            return;
        }
        plat::Point pt = point_of(remote_, rtree_, rtop());
        plat::desktop_drop(rtree_, {path(rel)}, pt);
        settle();
    }
    // The pane's Download of the server's file into the local top folder.
    void download_from_pane(const std::string& name) {
        DialogScript script;
        if (core::global_facts().ftp_session.empty()) script.then(typed(server_.password));
        rclick(rtop());
        command(core::cmd_refresh_remote);
        rclick(rat({name}));
        click(top());
        command(core::cmd_download);
    }
    void run(int cmd, DialogScript& script) {
        if (core::global_facts().ftp_session.empty()) script.then(typed(server_.password));
        command(cmd);
    }
    // The log box's lines that begin so.
    std::size_t logged(const std::string& head) const {
        std::size_t n = 0;
        for (const auto& l : log_box_lines()) n += l.rfind(head, 0) == 0;
        return n;
    }
    static std::string listed(const std::string& site, const std::string& rel) {
        return plat::Term::Comp("sending", {plat::Term::Text(site), plat::Term::Text(rel)}).to_text() + "\n";
    }
    std::string list_file() const { return plat::program_folder() + "/sending.lst"; }
};

// The server freezes inside the upload and its reply time-out runs out: part
// of the file lies on the server under its own name, newer than the local one.
TEST_P(CutUploads, ACutOneNeverComesDownOverTheLocalFileAndGoesAgain) {
    const std::string big = ftp_test::pattern(32u << 20, 7);
    write_old("big.htm", big);
    start();
    bool frozen = false;
    {
        session_test::Driver freeze([&] {
            if (!frozen) {
                std::error_code ec;
                const auto size = fs::file_size(root_ + "/big.htm", ec);
                if (ec || size == 0) return;
                server_.signal_pyftpd(SIGSTOP);
                frozen = true;
            }
            auto f = core::global_facts().ftp_session.first();
            auto s = f ? transfer::session_owner(f->session) : nullptr;
            if (!s || !s->socket()) return;
            auto timers = ftp::ftplay_inspect(*s->socket()).reply_timers;
            if (!timers.empty()) plat::send(ftp::ftplay_window(), plat::Event::timer(timers[0]));
        });
        send_from_pane("big.htm");
    }
    server_.signal_pyftpd(SIGCONT);
    ASSERT_TRUE(frozen);
    ASSERT_LT(fs::file_size(root_ + "/big.htm"), big.size()) << "the server's copy is cut";

    // A run names the file below the site's folder, the pane by its server path.
    const std::string refused = "08Not received, its last upload did not end whole: ";
    DialogScript script;
    run(core::cmd_synchronize, script);
    EXPECT_TRUE(ftp_test::read_file(path("big.htm")) == big) << "Synchronize kept the local file whole";
    EXPECT_EQ(logged(refused), 1u);

    download_from_pane("big.htm");
    EXPECT_TRUE(ftp_test::read_file(path("big.htm")) == big) << "Download kept the local file whole";
    EXPECT_EQ(logged(refused), 2u) << log_text();

    script.then(testing_support::press(2));  // No, should the older-file question come
    run(core::cmd_update, script);
    for (const auto& d : script.seen)
        EXPECT_FALSE(d.contains("Local file \"big.htm\" is older that remote one. Replace anyway?"));
    EXPECT_EQ(logged("09Sending " + path("big.htm")), 2u);
    EXPECT_TRUE(ftp_test::read_file(root_ + "/big.htm") == big) << "sent again, whole";

    // Sent whole and recorded, it comes down again when asked for.
    download_from_pane("big.htm");
    EXPECT_EQ(logged(refused), 2u);
    EXPECT_EQ(logged("11Receiving /big.htm"), 1u);
    EXPECT_TRUE(ftp_test::read_file(path("big.htm")) == big);
}

// A mark left by an earlier life of the program (a killed run) holds for the
// pane's Download; a whole upload from the pane takes it off the list, and
// the marks of other sites stay.
TEST_P(CutUploads, AWholeOneLeavesTheListAndOtherSitesStay) {
    write_old("a.htm", "local");
    ftp_test::write_file(root_ + "/a.htm", "cut");
    start(listed(site_, "a.htm") + listed("Other", "a.htm") + "\n");

    download_from_pane("a.htm");
    EXPECT_EQ(ftp_test::read_file(path("a.htm")), "local");
    EXPECT_EQ(logged("08Not received, its last upload did not end whole: /a.htm"), 1u) << log_text();

    send_from_pane("a.htm");
    ASSERT_EQ(ftp_test::read_file(root_ + "/a.htm"), "local");
    const std::string list = ftp_test::read_file(list_file());
    EXPECT_EQ(list.substr(0, list.find("\n\n") + 2), listed("Other", "a.htm") + "\n");
    download_from_pane("a.htm");
    EXPECT_EQ(logged("11Receiving /a.htm"), 1u);
}

INSTANTIATE_TEST_SUITE_P(Ways, CutUploads, ::testing::Values(Way::upload_command, Way::drop),
                         [](const auto& info) { return info.param == Way::drop ? "Drop" : "UploadCommand"; });

}  // namespace
