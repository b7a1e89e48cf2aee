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
#include "tests/support/dialog_fields.h"
#include "tests/support/remote_pane_fixture.h"
#include "tests/support/run_options.h"

namespace {

namespace fs = std::filesystem;
using testing_support::DialogScript;
using testing_support::typed;

enum class Way { upload_command, drop, update };

std::string way_name(const ::testing::TestParamInfo<Way>& info) {
    return info.param == Way::drop ? "Drop" : info.param == Way::update ? "Update" : "UploadCommand";
}

class CutUploadsBase : public testing_support::RemotePaneBase {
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
    // The file goes up by that way, into the server's top folder.
    void send(Way way, const std::string& rel) {
        if (way == Way::update) {
            DialogScript script;
            run(core::cmd_update, script);
            return;
        }
        if (way == Way::upload_command) {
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

class CutUploads : public CutUploadsBase, public ::testing::WithParamInterface<Way> {
protected:
    void send_from_pane(const std::string& rel) { send(GetParam(), rel); }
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

// An earlier life was killed in the middle of a mark's line: the lost part
// may have held any file's mark, so nothing comes down over a local file,
// by Synchronize or by the pane's Download, while a file not here locally
// still comes down.
class TornList : public CutUploadsBase {};

TEST_F(TornList, NothingComesDownOverALocalFileAndANewOneDoes) {
    write_old("a.htm", "local");
    ftp_test::write_file(root_ + "/a.htm", "cut");
    ftp_test::write_file(root_ + "/new.htm", "new");
    start(listed(site_, "b.htm") + "sending(\"" + site_ + "\",\"a.h");

    const std::string refused = "08Not received, the sending list could not be read whole: ";
    DialogScript script;
    run(core::cmd_synchronize, script);
    EXPECT_EQ(ftp_test::read_file(path("a.htm")), "local");
    EXPECT_EQ(ftp_test::read_file(path("new.htm")), "new") << log_text();
    EXPECT_EQ(logged(refused), 1u) << log_text();
    EXPECT_EQ(logged("05Error: the sending list " + list_file() + " could not be read whole"), 1u) << log_text();

    download_from_pane("a.htm");
    EXPECT_EQ(ftp_test::read_file(path("a.htm")), "local");
    EXPECT_EQ(logged(refused), 2u) << log_text();
}

// What the user does to a site or a file between a cut upload and the next
// download or Update: the server's cut copy stays marked under whatever
// names it has now, for this life of the program and the next.
class CutCopies;
struct Between {
    const char* name;
    void (*step)(CutCopies& t);
    const char* cut;  // the server's name of the cut copy afterwards
};

class CutCopies : public CutUploadsBase, public ::testing::WithParamInterface<Between> {
public:
    static void site_renamed(CutCopies& t) { t.rename_site("Renamed"); }
    static void remote_renamed(CutCopies& t) { t.rename_remote("a.htm", "b.htm"); }

protected:
    void rename_site(const std::string& name) {
        command(core::cmd_disconnect);  // a connected site's settings are not changed
        DialogScript script;
        script.then([&](plat::Win d) {
            testing_support::type_over(d, settings::site_id::name, name);
            testing_support::push(d, 1);
        });
        script.then(testing_support::press(1));  // the password stays not remembered
        command(core::cmd_site_edit);
        EXPECT_EQ(script.pending(), 0u);
        site_ = name;
    }
    void rename_remote(const std::string& from, const std::string& to) {
        rclick(rat({from}));
        DialogScript script;
        script.then(typed(to));
        command(core::cmd_rename_remote);
    }
};

TEST_P(CutCopies, StayMarkedUnderTheirNewNames) {
    const Between& c = GetParam();
    write_old("a.htm", "local a");
    write_old("b.htm", "local b");
    ftp_test::write_file(root_ + "/a.htm", "cut");
    start(listed(site_, "a.htm") + "\n");
    c.step(*this);
    ASSERT_TRUE(fs::exists(root_ + "/" + c.cut)) << log_text();
    const std::string local = ftp_test::read_file(path(c.cut));
    const std::string refused = "08Not received, its last upload did not end whole: ";

    DialogScript script;
    run(core::cmd_synchronize, script);
    EXPECT_EQ(ftp_test::read_file(path(c.cut)), local) << "Synchronize kept the local file";
    EXPECT_EQ(logged(refused), 1u) << log_text();
    download_from_pane(c.cut);
    EXPECT_EQ(ftp_test::read_file(path(c.cut)), local) << "Download kept the local file";
    EXPECT_EQ(logged(refused), 2u);
    EXPECT_NE(ftp_test::read_file(list_file()).find(listed(site_, c.cut)), std::string::npos)
        << "the next life of the program knows it";

    script.then(testing_support::press(2));  // No, should the older-file question come
    run(core::cmd_update, script);
    for (const auto& d : script.seen) EXPECT_FALSE(d.contains("is older that remote one"));
    EXPECT_EQ(ftp_test::read_file(root_ + "/" + c.cut), local) << "sent again, whole";
}

INSTANTIATE_TEST_SUITE_P(Steps, CutCopies,
                         ::testing::Values(Between{"SiteRenamed", CutCopies::site_renamed, "a.htm"},
                                           Between{"RemoteFileRenamed", CutCopies::remote_renamed, "b.htm"}),
                         [](const auto& info) { return std::string(info.param.name); });

// The sending list's own file cannot be written: no way of sending lets a
// byte go up without its mark, and the log says why.
class UnwritableList : public CutUploadsBase, public ::testing::WithParamInterface<Way> {};

TEST_P(UnwritableList, NothingGoesUpWithoutItsMark) {
    write_old("a.htm", "local");
    start();
    fs::create_directories(list_file());  // a folder where the file goes
    send(GetParam(), "a.htm");
    EXPECT_FALSE(fs::exists(root_ + "/a.htm")) << log_text();
    EXPECT_EQ(logged("05Not sent, the sending list cannot hold it: " + path("a.htm")), 1u) << log_text();
    EXPECT_NE(log_text().find("writing the sending list " + list_file()), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Ways, UnwritableList, ::testing::Values(Way::update, Way::upload_command, Way::drop),
                         way_name);

INSTANTIATE_TEST_SUITE_P(Ways, CutUploads, ::testing::Values(Way::upload_command, Way::drop), way_name);

}  // namespace
