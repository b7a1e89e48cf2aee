// The real main window showing one site whose remote folder is the root of
// a real server on loopback (pyftpdlib or vsftpd by the test's parameter),
// and the user's clicks on the remote pane.
#pragma once

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/datafile.h"
#include "core/keys.h"
#include "platform/pointer.h"
#include "platform/secrets.h"
#include "platform/shell.h"
#include "settings/site_fields.h"
#include "tests/support/dialog_script.h"
#include "tests/support/ftp_servers.h"
#include "tests/support/pane_fixture.h"
#include "tests/support/session_fixture.h"

namespace testing_support {

using tree::Path;
using Lines = std::vector<std::string>;

// The text is copied into the step, which runs later, once the dialog is open and its window d is
// known.
inline DialogScript::Step typed(const std::string& text) {
    return [text](plat::Win d) {
        plat::set_text(plat::child_by_id(d, 11001), text);
        plat::click(plat::child_by_id(d, 1));
    };
}
// The "Connect to refresh directory?" question: a button, the box or not.
inline DialogScript::Step answer(int button, bool dont_ask) {
    // The box is set before the button is clicked, because the click is what answers the question.
    return [button, dont_ask](plat::Win d) {
        if (dont_ask) plat::set_value(plat::child_by_id(d, 10), 1);
        plat::click(plat::child_by_id(d, button));
    };
}

// The remote pane's helpers; server_ names the server the site logs in to.
class RemotePaneBase : public PaneTest {
protected:
    // The base comes first; the server itself is left to the derived fixture, so root_ stays empty
    // here.
    void SetUp() override {
        PaneTest::SetUp();
        server_dir_ = std::make_unique<ftp_test::TempDir>("panes");
        root_ = *server_dir_ / "root";
        std::filesystem::create_directories(root_);
        // Opened to every account, so that a server working under another user than the test's can
        // still write here.
        std::filesystem::permissions(root_, std::filesystem::perms::all);
    }
    // The hook goes before the window is torn down, so nothing the test captured in it can be
    // called during the teardown.
    void TearDown() override {
        plat::set_shell_hook(nullptr);
        PaneTest::TearDown();
    }
    // Reads server_, so the server must have been started before this is called. The password goes
    // in as its verifier, not as text; the login gets the real one from the step that connected()
    // queues.
    std::string config(int explore, int refresh) const {
        return session_test::site_config({{core::key::ftp_port, std::to_string(server_.port)},
                                          {core::key::ftp_username, server_.user},
                                          {core::key::ftp_password, plat::password_verifier(server_.password)}}) +
               "cfgi(\"idc_connection_explore_connect\"," + std::to_string(explore) + ")\n" +
               "cfgi(\"idc_connection_refresh\"," + std::to_string(refresh) + ")\n";
    }
    void start_remote(int explore = settings::site_id::explore_connect, int refresh = 1,
                      const std::string& types = "*.htm,*.gif,*.txt") {
        start_site(types, config(explore, refresh));
        core::cfgi_replace("_options_", core::key::behavior_show, 0);
        plat::Win list = core::global_facts().site_list;
        for (int i = 0; i < plat::list_count(list); ++i)
            if (plat::list_item(list, i) == site_) plat::list_select(list, i);
        settle();
        // Fetched again after the selection has settled, so the helpers work on the tree objects
        // that are current now.
        local_ = core::global_facts().treeobject.first()->local;
        remote_ = core::global_facts().treeobject.first()->remote;
    }
    // The root is one path element of its own, "/", below the site's name; rat({"img", "deep"})
    // gives {"Site", "/", "img", "deep"}.
    Path rtop() const { return {site_, "/"}; }
    Path rat(const Lines& below) const {
        Path p = rtop();
        p.insert(p.end(), below.begin(), below.end());
        return p;
    }
    // The item must already be in the remote tree, since point_of looks it up there and records a
    // failure when it is missing.
    void rclick(const Path& p, int dx = 5) {
        plat::Point pt = point_of(remote_, rtree_, p, dx);
        plat::mouse_user(rtree_, plat::Ev::mousedown, pt.x, pt.y, plat::btn_left);
        plat::mouse_user(rtree_, plat::Ev::mouseup, pt.x, pt.y, plat::btn_left);
        settle();
    }
    void ropen(const Path& p) { rclick(p, -30); }
    Lines rshown(const Path& folder) const {
        Lines out;
        for (const auto& c : remote_->get_item_nondeterm(folder))
            out.push_back(c.is_node ? "+ " + c.name : std::string(1, c.box) + " " + c.name);
        // Sorted so that tests don't depend on the order of the tree. Whole strings are compared,
        // so "+ img" comes before an entry that begins with a letter.
        std::sort(out.begin(), out.end());
        return out;
    }
    // The user's drag of the item at `from` in one tree, dropped over the
    // item at `onto` in the other.
    void drag(tree::TreeObject* src, plat::Win src_win, const Path& from, tree::TreeObject* dst, plat::Win dst_win,
              const Path& onto) {
        plat::Point p = point_of(src, src_win, from);
        // All the mouse events go to the source window, so the drop point is converted through the
        // screen into its pixels. It may be negative: with the source at screen x 400 and the
        // target at 0, a target x of 20 becomes -380.
        plat::Point q = plat::screen_to_client(src_win, plat::client_to_screen(dst_win, point_of(dst, dst_win, onto)));
        plat::mouse_user(src_win, plat::Ev::mousedown, p.x, p.y, plat::btn_left);
        plat::mouse_user(src_win, plat::Ev::mousemove, p.x, p.y, plat::btn_left);
        plat::mouse_user(src_win, plat::Ev::mousemove, q.x, q.y, plat::btn_left);
        plat::mouse_user(src_win, plat::Ev::mouseup, q.x, q.y, plat::btn_left);
        settle();
    }
    // Connected, the top folder opened and read.
    void connected() {
        DialogScript script;
        // Queued before the command, because the password question opens while the command is
        // still running.
        script.then(typed(server_.password));
        command(core::cmd_connect);
        // A failure here leaves only this helper; the calling test goes on.
        ASSERT_FALSE(core::global_facts().ftp_session.empty());
        ropen(rtop());
    }

    // Declared before server_, so it is destroyed after it and the folder object outlives the
    // server that uses it.
    std::unique_ptr<ftp_test::TempDir> server_dir_;
    std::string root_;
    ftp_test::AnyServer server_;
};

// A real server by the test's parameter (one of ftp_test::all_servers), serving a
// small site.
class RemotePaneTest : public RemotePaneBase, public ::testing::WithParamInterface<const char*> {
protected:
    void SetUp() override {
        RemotePaneBase::SetUp();
        std::filesystem::create_directories(root_ + "/img/deep");
        ftp_test::write_file(root_ + "/index.htm", "home");
        // Matches none of the default types *.htm, *.gif and *.txt.
        ftp_test::write_file(root_ + "/skip.zip", "zip");
        ftp_test::write_file(root_ + "/img/a.gif", "gif1");
        ftp_test::write_file(root_ + "/img/deep/b.gif", "gif22");
        // An empty string means the server started; otherwise it holds the reason. For pyftpdlib a
        // reason fails the test, while for another server it skips it.
        std::string why = server_.start(GetParam(), root_, server_dir_->path());
        ASSERT_TRUE(why.empty() || std::string(GetParam()) != "pyftpdlib") << why;
        if (!why.empty()) GTEST_SKIP() << why;
        // Comes after the files are written, so that they are there when the ownership is set.
        ftp_test::AnyServer::own(GetParam(), root_);
    }
};

}  // namespace testing_support
