// A run killed outright (SIGKILL) in the middle of an upload and of a
// download: the program runs as a child process (this test program started
// again on the one test that plays the program), and the next start finds a
// data file that opens, records only of files that arrived whole, and no
// local file cut short.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "tests/support/runs_fixture.h"

extern char** environ;

namespace runs_test {
namespace {

constexpr std::size_t big = 12u << 20;

const std::string& big_bytes() {
    static const std::string bytes = ftp_test::pattern(big, 3);
    return bytes;
}

// The program's side: started with the folder, the command and the password.
class KilledChild : public testing_support::AppTest {};

TEST_F(KilledChild, Run) {
    const char* folder = std::getenv("BL_KILL_FOLDER");
    if (!folder) GTEST_SKIP() << "only as the child of KilledRun";
    start(folder);
    plat::Win list = core::global_facts().site_list;
    plat::list_select(list, 0);
    DialogScript script;
    script.then(session_test::type(std::getenv("BL_KILL_PASSWORD")));
    plat::send(main_, plat::Event::menu(std::atoi(std::getenv("BL_KILL_COMMAND"))));
}

class KilledRun : public RunsTest {
protected:
    void SetUp() override {
        RunsTest::SetUp();
        ASSERT_TRUE(start_server("pyftpdlib"));
    }
    // Runs the command in a child program on a folder holding the site, and
    // kills it once `midway` holds. False when the run ended first.
    bool run_killed(const SiteOptions& o, int cmd, const std::function<bool()>& midway) {
        std::string source = testing_support::shipped_source();
        source.replace(source.find("cfgi(\"idc_behavior_show\",1)"), 27, "cfgi(\"idc_behavior_show\",0)");
        program_ = testing_support::new_program_folder(source + site(o));
        char exe[4096];
        ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
        if (n <= 0) return false;
        exe[n] = 0;
        std::vector<std::string> env = {"BL_KILL_FOLDER=" + program_, "BL_KILL_COMMAND=" + std::to_string(cmd),
                                        "BL_KILL_PASSWORD=" + server_.password, "QT_QPA_PLATFORM=offscreen",
                                        "ASAN_OPTIONS=detect_leaks=0"};
        for (char** e = environ; *e; ++e)
            if (std::string(*e).rfind("BL_KILL_", 0) != 0) env.push_back(*e);
        std::vector<char*> envp, argv;
        for (auto& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        std::string filter = "--gtest_filter=KilledChild.Run";
        argv = {exe, filter.data(), nullptr};
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
        pid_t pid = -1;
        int rc = posix_spawn(&pid, exe, &fa, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&fa);
        if (rc != 0) return false;
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        bool killed = false;
        while (std::chrono::steady_clock::now() < until) {
            if (::waitpid(pid, nullptr, WNOHANG) == pid) return false;
            if (midway()) {
                ::kill(pid, SIGKILL);
                killed = true;
                break;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(300));
        }
        if (!killed) ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        return killed;
    }
    // A big file whose name starts or ends so that exists but is not whole yet.
    static bool partial(const std::string& folder, const std::string& prefix, const std::string& suffix) {
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(folder, ec)) {
            const std::string name = e.path().filename().string();
            if (name.rfind(prefix, 0) != 0 || name.size() < suffix.size() ||
                name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0 || !e.is_regular_file(ec))
                continue;
            auto size = e.file_size(ec);
            if (!ec && size > 0 && size < big) return true;
        }
        return false;
    }
    // The next start: the data file opens and its records are true.
    void next_start_checks() {
        start(program_);
        EXPECT_TRUE(boxes_.empty()) << boxes_.front().text;
        ASSERT_FALSE(core::site_names().empty());
        for (const auto& [rel, r] : records())
            EXPECT_EQ(ftp_test::read_file(local(rel)), ftp_test::read_file(remote(rel))) << rel << " recorded";
    }
    std::string program_;
};

TEST_F(KilledRun, InTheMiddleOfAnUpload) {
    put(local("small.htm"), "small");
    for (const char* n : {"a.bin", "b.bin", "c.bin"}) put(local(n), big_bytes());
    ASSERT_TRUE(run_killed(SiteOptions{}, core::cmd_update, [&] { return partial(root_ + "/www", "", ".bin"); }))
        << "the run ended before it could be killed";
    next_start_checks();
    EXPECT_LT(records().size(), 4u);
}

// With safe upload off the file in flight lies cut on the server under its
// own name, and newer than the local file: the next run sends it again, whole,
// and asks nothing about it, even when a record of an earlier whole upload
// matches the local file (the user had it sent again).
TEST_F(KilledRun, TheFileCutByTheKillIsSentAgainWithoutAQuestion) {
    const std::string large = ftp_test::pattern(48u << 20, 5);
    put(local("small.htm"), "small");
    put(local("large.bin"), large);
    for (const char* n : {"small.htm", "large.bin"}) set_mtime(local(n), std::time(nullptr) - 7200);
    SiteOptions o;
    o.ints["idc_manage_confirm_replace_byolder"] = 1;
    o.ints["idc_manage_replace_local"] = 1;
    o.ints["idc_manage_confirm_replace"] = 0;
    ASSERT_TRUE(run_killed(o, core::cmd_update, [&] {
        std::error_code ec;
        auto size = fs::file_size(remote("large.bin"), ec);
        return !ec && size > 0 && size < large.size();
    })) << "the run ended before it could be killed";
    ASSERT_LT(fs::file_size(remote("large.bin")), large.size());
    // What the program was sending is its user's business alone.
    EXPECT_EQ(fs::status(program_ + "/sending.lst").permissions(), fs::perms::owner_read | fs::perms::owner_write);

    start(program_);
    auto info = plat::file_info(local("large.bin"));
    ASSERT_TRUE(info);
    const auto& t = info->mtime;
    core::data().append("S_files", transfer::fl_term({'U', "large.bin", {t.hour, t.minute, t.second, t.year, t.month, t.day},
                                                      info->size}));
    plat::list_select(core::global_facts().site_list, 0);
    DialogScript script;
    script.then(session_test::type(server_.password));
    // A Synchronize first: the cut copy on the server is newer, yet it never
    // comes down over the whole local file.
    command(core::cmd_synchronize);
    EXPECT_TRUE(ftp_test::read_file(local("large.bin")) == large) << "the local file kept whole";
    script.then(answer(2)).then(answer(2));  // No to any file that is asked about
    mark_ = log_box_lines().size();
    command(core::cmd_update);
    for (const auto& d : script.seen)
        EXPECT_FALSE(d.contains("Local file \"large.bin\" is older that remote one. Replace anyway?"));
    auto was_sent = sent();
    EXPECT_NE(std::find(was_sent.begin(), was_sent.end(), "large.bin"), was_sent.end());
    EXPECT_TRUE(ftp_test::read_file(remote("large.bin")) == large) << "whole on the server";
    EXPECT_EQ(records().count("large.bin"), 1u);

    // Sent whole, it is no longer owed: the next run leaves it alone.
    script.then(answer(2));
    mark_ = log_box_lines().size();
    command(core::cmd_update);
    was_sent = sent();
    EXPECT_EQ(std::find(was_sent.begin(), was_sent.end(), "large.bin"), was_sent.end());
}

TEST_F(KilledRun, InTheMiddleOfADownload) {
    const std::string old = "the old local copy";
    for (const char* n : {"a.bin", "b.bin", "c.bin"}) put(remote(n), big_bytes());
    put(local("b.bin"), old);
    set_mtime(local("b.bin"), std::time(nullptr) - 86400 * 400);
    SiteOptions o;
    o.ints["idc_manage_replace_local"] = 1;
    o.ints["idc_manage_confirm_replace"] = 0;
    ASSERT_TRUE(run_killed(o, core::cmd_synchronize, [&] { return partial(local_, ".part", ""); }))
        << "the run ended before it could be killed";
    next_start_checks();
    for (const char* n : {"a.bin", "b.bin", "c.bin"}) {
        if (!fs::exists(local(n))) continue;
        std::string got = ftp_test::read_file(local(n));
        EXPECT_TRUE(got == big_bytes() || (std::string(n) == "b.bin" && got == old)) << n << " cut short";
    }
}

}  // namespace
}  // namespace runs_test
