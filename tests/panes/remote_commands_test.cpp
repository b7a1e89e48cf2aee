// The remote pane against real servers on loopback: folders read as they
// open, and Upload, Download, Delete, Rename, new folder and Execute
// through the real main window.
#include <sys/stat.h>

#include <filesystem>

#include "core/keys.h"
#include "core/temp_folder.h"
#include "platform/files_stream.h"
#include "settings/site_fields.h"
#include "tests/support/remote_pane_fixture.h"

namespace site_id = settings::site_id;

namespace {

namespace fs = std::filesystem;
using testing_support::answer;
using testing_support::DialogScript;
using testing_support::Lines;
using testing_support::typed;
using tree::Path;

// Runs the remote pane's commands once for each server in the list and checks the outcome on both
// sides. A test prepares files on disk, starts the site and mostly connects first. It then selects
// items in the trees, sends a command to the main window and compares the server's folder under
// root_, the local folder, the trees and the log. Dialogs are answered by a DialogScript, which
// must exist before the command that raises them.
class RemotePane : public testing_support::RemotePaneTest {};

TEST_P(RemotePane, OpeningReadsTheServerAsTheSiteSays) {
    start_remote(site_id::explore_connect);
    DialogScript script;
    script.then(typed(server_.password));
    ropen(rtop());  // connects on demand
    EXPECT_EQ(rshown(rtop()), (Lines{"+ img", "F index.htm"}));
    // The raw listing is a scratch file of "_temp", never of the program folder.
    EXPECT_TRUE(fs::exists(core::temp_folder() + "/files.lst"));
    EXPECT_FALSE(fs::exists(plat::program_folder() + "/files.lst"));
    // The script held a single password, already used by the first open: this folder is read over
    // the same session.
    ropen(rat({"img"}));
    EXPECT_EQ(rshown(rat({"img"})), (Lines{"+ deep", "F a.gif"}));

    // What the server no longer holds goes; what stays keeps its state.
    fs::remove(root_ + "/index.htm");
    // One file goes and another comes behind the program's back, so only a fresh listing can show
    // the change. The refresh is made on the parent, yet "img" must keep the children read
    // earlier.
    ftp_test::write_file(root_ + "/new.htm", "n");
    rclick(rtop());
    command(core::cmd_refresh_remote);
    EXPECT_EQ(rshown(rtop()), (Lines{"+ img", "F new.htm"}));
    EXPECT_EQ(rshown(rat({"img"})), (Lines{"+ deep", "F a.gif"}));

    // A listing not obtained (the session gone) keeps the cached children.
    command(core::cmd_disconnect);
    core::cfgi_replace(site_ + "_config", core::key::connection_explore_connect, site_id::explore_connect);
    core::global_facts().ftp_session_confused = true;
    rclick(rtop());
    command(core::cmd_refresh_remote);
    EXPECT_EQ(rshown(rtop()), (Lines{"+ img", "F new.htm"}));
    EXPECT_EQ(core::cfgi_get(site_ + "_config", core::key::connection_refresh), 1);
}

TEST_P(RemotePane, OfflineTheCacheOrTheQuestionDecides) {
    start_remote(site_id::explore_cache, 1);
    ropen(rtop());
    // With the cache setting, opening a folder that was never read shows it empty and makes no
    // session.
    EXPECT_TRUE(core::global_facts().ftp_session.empty());
    EXPECT_TRUE(rshown(rtop()).empty());
    ropen(rtop());  // closes it again

    core::cfgi_replace(site_ + "_config", core::key::connection_explore_connect, site_id::explore_ask);
    {
        DialogScript script;
        // This answer leaves the setting at explore_ask, so the question comes again at the next
        // opening. The later answer(1, true) changes the setting to explore_connect.
        script.then(answer(2, false));
        ropen(rtop());
        EXPECT_EQ(script.seen.size(), 1u);
    }
    EXPECT_EQ(core::cfgi_get(site_ + "_config", core::key::connection_explore_connect), site_id::explore_ask);
    // Closes the folder once more, as above, so that the next call opens it and raises the
    // question.
    ropen(rtop());
    {
        DialogScript script;
        // The order matters: the question comes first, and the password is asked only once the
        // answer has led to a connect.
        script.then(answer(1, true)).then(typed(server_.password));
        ropen(rtop());
    }
    EXPECT_EQ(core::cfgi_get(site_ + "_config", core::key::connection_explore_connect), site_id::explore_connect);
    EXPECT_EQ(rshown(rtop()), (Lines{"+ img", "F index.htm"}));
}

TEST_P(RemotePane, UploadAndDownloadLandAtTheirPaths) {
    write("up.htm", 7);
    write("site/inner/x.txt", 3);
    start_remote();
    connected();
    open(top());
    // The click in the local tree picks what is sent; the right click in the remote tree picks the
    // folder that receives it.
    click(at({"up.htm"}));
    rclick(rtop());
    command(core::cmd_upload);
    EXPECT_EQ(ftp_test::read_file(root_ + "/up.htm"), std::string(7, 'x'));
    EXPECT_EQ(rshown(rtop()), (Lines{"+ img", "F index.htm", "F up.htm"}));

    fs::create_directories(root_ + "/site/inner");
    // The folders were just made directly on disk, after the server's start, so own() is applied
    // to the root again before the upload writes into them.
    ftp_test::AnyServer::own(GetParam(), root_);
    click(at({"site"}));
    command(core::cmd_upload);
    EXPECT_EQ(ftp_test::read_file(root_ + "/site/inner/x.txt"), std::string(3, 'x'));

    fs::create_directories(path("img/deep"));
    open(top());
    click(top());
    // For a download the roles turn round: the remote item is the source and the selected local
    // folder the target. "img" arrives as a folder of that name, with its subfolder's file below
    // it.
    rclick(rat({"img"}));
    command(core::cmd_download);
    EXPECT_EQ(ftp_test::read_file(path("img/a.gif")), "gif1");
    EXPECT_EQ(ftp_test::read_file(path("img/deep/b.gif")), "gif22");
    EXPECT_EQ(letter(at({"img", "deep", "b.gif"})), 'N');
}

TEST_P(RemotePane, UploadKeepsABackslashInTheNameAndSendsNoLeftover) {
    write("up/ok.htm", 2);
    write("up/a\\b.htm", 3);
    // Builds a name with the start the program gives its own temporary files, followed by six
    // characters, so the upload can recognise it as a leftover.
    const std::string cut = "up/" + plat::temp_name_start("part") + "Ab12Cd";
    write(cut, 4);  // a download cut short
    write("up/line\nbreak.htm", 5);
    start_remote(site_id::explore_connect, 1, "*.*");
    connected();
    open(top());
    click(at({"up"}));
    rclick(rtop());
    command(core::cmd_upload);
    EXPECT_TRUE(fs::exists(root_ + "/up/ok.htm"));
    EXPECT_FALSE(fs::exists(root_ + "/up/a")) << "no folder made of the name's first part";
    EXPECT_FALSE(fs::exists(root_ + "/" + cut));
    EXPECT_NE(log_text().find("A name the server cannot hold is not sent: " + path("up/a\\b.htm")), std::string::npos)
        << log_text();
    // The line break is logged as "?", which keeps the message on one line.
    EXPECT_NE(log_text().find("A name with a line break cannot go to the server: up/line?break.htm"), std::string::npos);
}

TEST_P(RemotePane, ACommandWhileAnotherWaitsIsRefusedWithALineAndAsksForNothing) {
    start_remote();
    connected();
    rclick(rat({"index.htm"}));
    auto session = transfer::session_owner(core::global_facts().ftp_session.first()->session);
    ASSERT_TRUE(session);
    DialogScript script;
    // The answer is ready in case the rename does open its dialog; an empty script.seen then shows
    // that it never asked.
    script.then(typed("renamed.htm"));
    // Both come in while the keep-alive NOOP waits for its reply.
    plat::post(main_, plat::Event::menu(core::cmd_rename_remote));
    plat::post(main_, plat::Event::menu(core::cmd_delete_remote));
    // The two commands are only queued so far. They must be posted before this call, because they
    // are to be delivered during its wait for the reply.
    session->send_noop();
    settle();
    EXPECT_TRUE(script.seen.empty()) << "a name typed now would be lost";
    EXPECT_TRUE(fs::exists(root_ + "/index.htm"));
    std::size_t refused = 0;
    // Whole lines are compared and counted, so each of the two commands must have logged its own
    // refusal.
    for (const auto& l : log_box_lines())
        refused += l == "05The server has not answered the last command yet: this one is not started";
    EXPECT_EQ(refused, 2u) << log_text();
}

TEST_P(RemotePane, DeleteRenameAndNewFolderChangeServerAndTree) {
    start_remote();
    connected();
    // Opened first, so the delete has to take away an item whose children are already in the tree.
    ropen(rat({"img"}));
    rclick(rat({"img"}));
    command(core::cmd_delete_remote);
    EXPECT_FALSE(fs::exists(root_ + "/img"));
    EXPECT_EQ(rshown(rtop()), (Lines{"F index.htm"}));
    // The selected item is gone with the folder; the selection must have moved to its parent, the
    // server's root.
    ASSERT_TRUE(remote_->tree_getsel());
    EXPECT_EQ(remote_->tree_getsel()->item.name, "/");

    rclick(rat({"index.htm"}));
    {
        DialogScript script;
        script.then(typed("main.htm"));
        command(core::cmd_rename_remote);
    }
    EXPECT_TRUE(fs::exists(root_ + "/main.htm"));
    EXPECT_EQ(rshown(rtop()), (Lines{"F main.htm"}));
    // A parent reference, a name with a separator and an empty name must each make nothing. The
    // listing after the valid name shows it: "made" is the only folder there.
    for (const char* bad : {"..", "a/b", ""}) {
        DialogScript script;
        script.then(typed(bad));
        command(core::cmd_create_remote_dir);
    }
    {
        DialogScript script;
        script.then(typed("made"));
        command(core::cmd_create_remote_dir);
    }
    EXPECT_TRUE(fs::is_directory(root_ + "/made"));
    EXPECT_EQ(rshown(rtop()), (Lines{"+ made", "F main.htm"}));
    EXPECT_FALSE(fs::exists(root_ + "/a"));  // "a/b" made nothing
}

TEST_P(RemotePane, ExecuteRemoteOpensAPrivateWholeCopy) {
    ftp_test::write_file(root_ + "/run.sh", "#!/bin/sh\necho hi\n");
    start_remote();
    connected();
    std::vector<std::vector<std::string>> opened;
    // The hook takes the place of a real program start and keeps the arguments. Returning true
    // reports the start as done, and the size of opened tells how often one was tried.
    plat::set_shell_hook([&](const std::string&, const std::vector<std::string>& args) {
        opened.push_back(args);
        return true;
    });
    rclick(rat({"index.htm"}));
    command(core::cmd_execute_remote);
    ASSERT_EQ(opened.size(), 1u);
    const std::string copy = opened[0].back();
    EXPECT_EQ(ftp_test::read_file(copy), "home");
    struct stat st{};
    ASSERT_EQ(::stat(copy.c_str(), &st), 0);
    // The mask drops the file type bits. What remains must be read and write for the owner alone.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_NE(copy.find("_temp/index.htm"), std::string::npos);

    // A script is refused; a file gone from the server opens no old copy.
    remote_->add_items(rtop(), {tree::TreeDom::leaf('F', "run.sh")});
    rclick(rat({"run.sh"}));
    command(core::cmd_execute_remote);
    EXPECT_EQ(opened.size(), 1u);
    // The copy of the first run is still in the temporary folder here. The failed fetch must
    // neither open it nor leave it behind, which the last check confirms.
    fs::remove(root_ + "/index.htm");
    rclick(rat({"index.htm"}));
    command(core::cmd_execute_remote);
    EXPECT_EQ(opened.size(), 1u);
    EXPECT_FALSE(fs::exists(copy));
}

TEST_P(RemotePane, DraggingBetweenTheTreesUploadsAndDownloads) {
    write("drag.htm", 8);
    start_remote();
    connected();
    ropen(rat({"img"}));
    open(top());
    // The arguments are the source tree with its item, then the target tree with its item. Dropped
    // on a folder, the file lands inside it.
    drag(local_, ltree_, at({"drag.htm"}), remote_, rtree_, rat({"img"}));
    EXPECT_EQ(ftp_test::read_file(root_ + "/img/drag.htm"), std::string(8, 'x'));
    EXPECT_EQ(rshown(rat({"img"})), (Lines{"+ deep", "F a.gif", "F drag.htm"}));

    // Here the target is a file, so the download lands beside it: "index.htm" goes to the site's
    // top folder.
    drag(remote_, rtree_, rat({"index.htm"}), local_, ltree_, at({"drag.htm"}));
    EXPECT_EQ(ftp_test::read_file(path("index.htm")), "home");
    EXPECT_EQ(letter(at({"index.htm"})), 'N');
}

TEST_P(RemotePane, DisconnectDuringAFolderUploadEndsItWithoutConnectingAgain) {
    // Several files are needed so that some are still unsent when the disconnect is handled.
    for (int i = 1; i <= 5; ++i) write("many/f" + std::to_string(i) + ".htm", 2000);
    fs::create_directories(root_ + "/many");
    ftp_test::AnyServer::own(GetParam(), root_);
    start_remote();
    connected();
    open(top());
    click(at({"many"}));
    rclick(rtop());
    DialogScript none;  // a password question would mean a new connect
    // Posted before the upload starts, so it is already waiting when the upload first lets
    // messages through.
    plat::post(main_, plat::Event::menu(core::cmd_disconnect));
    command(core::cmd_upload);
    EXPECT_TRUE(core::global_facts().ftp_session.empty());
    EXPECT_FALSE(panes::pane_busy());
    EXPECT_TRUE(none.seen.empty());
    std::size_t sent = 0;
    // Counts whatever reached the server, a partly sent file included. The exact limit of one
    // started file is checked through the log below.
    for (const auto& e : fs::directory_iterator(root_ + "/many")) sent += e.is_regular_file();
    EXPECT_LT(sent, 5u);
    // The walk ends with the file in hand.
    const std::string log = log_text();
    const auto first = log.find("Sending ");
    ASSERT_NE(first, std::string::npos);
    EXPECT_EQ(log.find("Sending ", first + 1), std::string::npos) << log;
    EXPECT_NE(log.find("Site: disconnected"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Servers, RemotePane, ::testing::ValuesIn(ftp_test::all_servers),
                         [](const auto& info) { return ftp_test::test_name(info.param); });

}  // namespace
