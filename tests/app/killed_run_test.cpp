// A run killed outright (SIGKILL) in the middle of an upload and of a
// download: the program runs as a child process (this test program started
// again on the one test that plays the program), and the next start finds a
// data file that opens, records only of files that arrived whole, and no
// local file cut short.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <thread>

#include "core/keys.h"
#include "platform/files.h"
#include "platform/files_stream.h"
#include "tests/support/runs_fixture.h"

extern char** environ;

namespace runs_test {
namespace {

constexpr std::size_t big = 12u << 20;

const std::string& big_bytes() {
    static const std::string bytes = ftp_test::pattern(big, 3);
    return bytes;
}

// The program's clock stands still but for a minute's step at each SIGUSR1.
std::atomic<std::uint64_t> child_ticks{1000000};
void child_ticks_forward(int) { child_ticks += 60000; }

// The program's side: started with the folder, the command and the password.
class KilledChild : public testing_support::AppTest {};

TEST_F(KilledChild, Run) {
    const char* folder = std::getenv("BL_KILL_FOLDER");
    if (!folder) GTEST_SKIP() << "only as the child of KilledRun";
    plat::set_tick_source([] { return child_ticks.load(); });
    std::signal(SIGUSR1, child_ticks_forward);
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
    bool run_killed(const SiteOptions& o, int cmd, const std::function<bool()>& midway,
                    std::map<std::string, std::string> connection = {}) {
        std::string source = testing_support::shipped_source();
        source.replace(source.find("cfgi(\"idc_behavior_show\",1)"), 27, "cfgi(\"idc_behavior_show\",0)");
        program_ = testing_support::new_program_folder(source + site(o, std::move(connection)));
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
        child_ = pid;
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
    pid_t child_ = -1;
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
    o.ints[core::key::manage_confirm_replace_byolder] = 1;
    o.ints[core::key::manage_replace_local] = 1;
    o.ints[core::key::manage_confirm_replace] = 0;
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

// Small files go up, then the server freezes inside a long upload and the
// program is killed there. Whatever the kill finds of their records, the
// next run asks nothing about them: with a record committed meanwhile (the
// commit does not wait for the long upload) they stay as they are, and
// without one they are sent again.
class KilledAfterSmallFiles : public KilledRun, public ::testing::WithParamInterface<bool> {};

TEST_P(KilledAfterSmallFiles, AreRecordedOrSentAgainWithoutAQuestion) {
    const bool committed = GetParam();
    const std::vector<std::string> small = {"a1.htm", "a2.htm", "a3.htm"};
    const std::string large = ftp_test::pattern(24u << 20, 5);
    for (const auto& n : small) put(local(n), "small " + n);
    put(local("sub/z.bin"), large);  // the folder's files go first
    for (const auto& n : small) set_mtime(local(n), std::time(nullptr) - 7200);
    SiteOptions o;
    o.ints[core::key::manage_confirm_replace_byolder] = 1;
    const std::string only_large =
        plat::Term::Comp("sending", {plat::Term::Text("S"), plat::Term::Text("sub/z.bin")}).to_text() + "\n\n";
    bool frozen = false;
    const bool killed = run_killed(o, core::cmd_update, [&] {
        if (!frozen) {
            std::error_code ec;
            auto size = fs::file_size(remote("sub/z.bin"), ec);
            if (ec || size == 0) return false;
            server_.signal_pyftpd(SIGSTOP);
            frozen = true;
            if (!committed) return true;
            ::kill(child_, SIGUSR1);  // the time for a commit passes
        }
        return ftp_test::read_file(program_ + "/sending.lst").rfind(only_large, 0) == 0;
    }, {{core::key::ftp_timeout, "600"}});  // the run does not end while the server is frozen
    server_.signal_pyftpd(SIGCONT);
    ASSERT_TRUE(killed) << "the run ended first, or the records waited behind the upload";
    for (const auto& n : small) ASSERT_EQ(ftp_test::read_file(remote(n)), "small " + n);

    start(program_);
    plat::list_select(core::global_facts().site_list, 0);
    DialogScript script;
    script.then(session_test::type(server_.password));
    for (int i = 0; i < 4; ++i) script.then(answer(2));  // No to any file that is asked about
    mark_ = log_box_lines().size();
    command(core::cmd_update);
    for (const auto& d : script.seen)
        for (const auto& n : small)
            EXPECT_FALSE(d.contains("Local file \"" + n + "\" is older that remote one. Replace anyway?"));
    std::vector<std::string> again = {"sub/z.bin"};
    if (!committed) again.insert(again.begin(), small.begin(), small.end());
    EXPECT_EQ(sent(), again);
    EXPECT_TRUE(ftp_test::read_file(remote("sub/z.bin")) == large) << "whole on the server";
    EXPECT_EQ(records().size(), 4u);
}

INSTANTIATE_TEST_SUITE_P(Commit, KilledAfterSmallFiles, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Committed" : "NotYetCommitted"; });

TEST_F(KilledRun, InTheMiddleOfADownload) {
    const std::string old = "the old local copy";
    for (const char* n : {"a.bin", "b.bin", "c.bin"}) put(remote(n), big_bytes());
    put(local("b.bin"), old);
    set_mtime(local("b.bin"), std::time(nullptr) - 86400 * 400);
    SiteOptions o;
    o.ints[core::key::manage_replace_local] = 1;
    o.ints[core::key::manage_confirm_replace] = 0;
    ASSERT_TRUE(run_killed(o, core::cmd_synchronize, [&] { return partial(local_, plat::temp_name_start("part"), ""); }))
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
