// The runs' end-to-end fixture: the real main window with one site "S"
// whose local folder and server folder the test fills, a real server on
// loopback, and helpers that run a command with its dialogs answered.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/datafile.h"
#include "core/globals.h"
#include "core/ids.h"
#include "core/keys.h"
#include "settings/site_fields.h"
#include "tests/support/check_box.h"
#include "tests/support/ftp_servers.h"
#include "tests/support/run_options.h"
#include "tests/support/session_fixture.h"
#include "transfer/decisions_internal.h"
#include "tree/tree.h"

namespace runs_test {

namespace fs = std::filesystem;
using testing_support::DialogScript;

inline void set_mtime(const std::string& path, std::time_t t) {
    struct timespec ts[2] = {{t, 0}, {t, 0}};
    ::utimensat(AT_FDCWD, path.c_str(), ts, AT_SYMLINK_NOFOLLOW);
}

inline void put(const std::string& path, const std::string& bytes) {
    fs::create_directories(fs::path(path).parent_path());
    ftp_test::write_file(path, bytes);
}

// What a site holds beyond its connection: every option the runs read.
struct SiteOptions {
    std::map<std::string, int> ints = testing_support::run_options(settings::site_id::end_keep);
    std::vector<std::string> types = {testing_support::every_name_binary};
    std::string tdiff = "0";
    std::string remote_dir = "/www";
    std::vector<tree::TreeDom> local_leaves;  // in the local folder's node
};

class RunsTest : public session_test::SessionTest {
protected:
    // Both servers list times in UTC: the local clock runs in the zone tz_.
    void SetUp() override {
        if (const char* tz = std::getenv("TZ")) old_tz_ = tz;
        ::setenv("TZ", tz_.c_str(), 1);
        ::tzset();
        SessionTest::SetUp();
    }
    void TearDown() override {
        SessionTest::TearDown();
        if (old_tz_) ::setenv("TZ", old_tz_->c_str(), 1);
        else ::unsetenv("TZ");
        ::tzset();
    }

    // Starts the server of that kind; false (the test skipped) when one that needs root cannot run.
    bool start_server(const std::string& kind) {
        make_folders();
        kind_ = kind;
        std::string why = server_.start(kind, root_, dir_->path());
        EXPECT_TRUE(why.empty() || kind != "pyftpdlib") << why;
        return why.empty();
    }
    // A scripted server in place of a real one; its login is "u", "pw". A
    // script that names the folders comes after make_folders and keeps them.
    // The server answers PWD and the listings' CWDs itself, its login folder
    // "/", unless the script begins with "folders off".
    bool start_fake(const std::vector<std::string>& script, bool fresh_folders = true) {
        if (fresh_folders) make_folders();
        std::vector<std::string> steps = {"folders /"};
        steps.insert(steps.end(), script.begin(), script.end());
        if (!fake_.start(steps, dir_->path())) return false;
        server_.port = fake_.port();
        server_.user = "u";
        server_.password = "pw";
        return true;
    }
    void make_folders() {
        dir_ = std::make_unique<ftp_test::TempDir>("runs");
        root_ = *dir_ / "root";
        local_ = *dir_ / "local";
        fs::create_directories(root_);
        fs::create_directories(local_);
        fs::permissions(root_, fs::perms::all);
    }
    // The servers but pyftpdlib write as the test user.
    void server_owns() { ftp_test::AnyServer::own(kind_, root_); }

    std::string site(const SiteOptions& o, std::map<std::string, std::string> connection = {}) const {
        auto q = session_test::quoted;
        connection.emplace(core::key::ftp_username, server_.user);
        connection.emplace(core::key::ftp_password, plat::password_verifier(server_.password));
        connection.emplace(core::key::ftp_port, std::to_string(server_.port));
        connection[core::key::ftp_remotedir] = o.remote_dir;
        std::string out = "chain \"S_config\"\n" + session_test::site_config(connection);
        out += "cfg(\"idc_general_localdir\"," + q(local_) + ")\n";
        out += "cfg(\"idc_advanced_ftp_tdiff\"," + q(o.tdiff) + ")\n";
        for (const auto& t : o.types) out += "cfg(\"idc_general_types\"," + q(t) + ")\n";
        for (const auto& [k, v] : o.ints) out += "cfgi(" + q(k) + "," + std::to_string(v) + ")\n";
        using tree::TreeDom;
        TreeDom l = TreeDom::node(' ', "S", true, {TreeDom::node(' ', local_, false, o.local_leaves)});
        TreeDom r = TreeDom::node(' ', "S", true, {TreeDom::node(' ', o.remote_dir, false)});
        out += "chain \"S_tree\"\n" + l.to_term().to_text() + "\nchain \"S_tree2\"\n" + r.to_term().to_text() + "\n";
        return out;
    }
    void start_site(const SiteOptions& o, std::map<std::string, std::string> connection = {}) {
        start_sites(site(o, std::move(connection)), "S");
    }

    // Runs the command; the password is typed when no session is open, and
    // the steps answer the dialogs that follow. Gives what the dialogs showed.
    std::vector<testing_support::DialogSeen> run(int cmd, std::vector<DialogScript::Step> steps = {}) {
        DialogScript script;
        if (!current()) script.then(session_test::type(server_.password));
        for (auto& s : steps) script.then(std::move(s));
        mark_ = log_box_lines().size();
        command(cmd);
        EXPECT_EQ(script.pending(), 0u) << "dialogs left unanswered";
        auto seen = script.seen;
        if (!seen.empty() && seen.front().title == "?") seen.erase(seen.begin());  // the password
        return seen;
    }

    // The files sent by the last command, by their local names below the folder.
    std::vector<std::string> sent() const {
        std::vector<std::string> out;
        const std::string prefix = "09Sending " + local_ + "/";
        auto lines = log_box_lines();
        for (std::size_t i = mark_; i < lines.size(); ++i)
            if (lines[i].rfind(prefix, 0) == 0) out.push_back(lines[i].substr(prefix.size()));
        std::sort(out.begin(), out.end());
        return out;
    }
    bool logged_since_mark(const std::string& line) const {
        auto lines = log_box_lines();
        return std::find(lines.begin() + static_cast<long>(std::min(mark_, lines.size())), lines.end(), line) !=
               lines.end();
    }
    std::map<std::string, transfer::FileRecord> records() const {
        std::map<std::string, transfer::FileRecord> out;
        for (const auto& r : core::data().walk("S_files"))
            if (auto f = transfer::fl_from_term(r.term)) out[f->rel_path] = *f;
        return out;
    }
    std::optional<tree::TreeDom> local_leaf(const std::string& name) const {
        auto t = core::global_facts().treeobject.first();
        if (!t || !t->local) return std::nullopt;
        return t->local->get_item({"S", local_, name});
    }
    std::string remote(const std::string& rel) const { return root_ + "/www/" + rel; }
    std::string local(const std::string& rel) const { return local_ + "/" + rel; }
    std::int64_t end_setting() const {
        return core::cfgi_get("S_config", core::key::connection_update_disconnect).value_or(-1);
    }

    std::string tz_ = "UTC0";
    std::optional<std::string> old_tz_;
    std::unique_ptr<ftp_test::TempDir> dir_;
    std::string root_, local_, kind_;
    ftp_test::AnyServer server_;
    ftp_test::FakeServer fake_;
    std::size_t mark_ = 0;
};

// Answers the question with that button, ticking "don't ask anymore" first
// when tick says so.
inline DialogScript::Step answer(int button, bool tick = false) {
    return [button, tick](plat::Win d) {
        if (tick) testing_support::click_check_box(plat::child_by_id(d, 10));
        plat::click(plat::child_by_id(d, button));
    };
}

}  // namespace runs_test
