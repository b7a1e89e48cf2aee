// SIGTERM to a running program: the close request runs the whole shutdown.
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "app/app.h"
#include "core/ids.h"
#include "core/globals.h"
#include "core/keys.h"
#include "platform/files.h"
#include "platform/secrets.h"
#include "platform/signals.h"
#include "platform/testing.h"
#include "tests/support/fake_engine.h"
#include "tests/support/fixture.h"
#include "tests/support/session_fixture.h"
#include "tests/support/silent_keyring.h"
#include "tools/datafile.h"

namespace {

namespace fs = std::filesystem;
using testing_support::new_program_folder;
using testing_support::read_file;
using testing_support::shipped_source;

// The program as main() runs it, with one change made just before the
// signal; says on `ready` when it waits in its message loop.
[[noreturn]] void run_program(const std::string& folder, int ready) {
    plat::set_program_folder(folder);
    plat::set_message_box_hook([](const plat::MessageBoxInfo&) { return plat::ans_ok; });
    plat::set_dialog_hook([](plat::Win) {});
    plat::Win w = app::main_window_create();
    if (!plat::alive(w)) ::_exit(3);
    plat::process_pending();
    plat::send(w, plat::Event::menu(core::cmd_view_logbox));  // "_view_" logbox 1 -> 0, not flushed
    plat::close_on_signals(w);
    char b = 1;
    if (::write(ready, &b, 1) != 1) ::_exit(4);
    plat::message_loop(w);
    ::_exit(plat::alive(w) ? 5 : 0);
}

// Forks a child that runs `child` with the write end of a pipe, and waits
// until the child writes to it; the child's pid, or -1 when it never did.
pid_t start_child(const std::function<void(int)>& child) {
    int fds[2];
    if (::pipe(fds) != 0) return -1;
    pid_t pid = ::fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        ::close(fds[0]);
        child(fds[1]);
        ::_exit(7);
    }
    ::close(fds[1]);
    pollfd p{fds[0], POLLIN, 0};
    char b = 0;
    bool ready = ::poll(&p, 1, 30000) == 1 && ::read(fds[0], &b, 1) == 1;
    ::close(fds[0]);
    if (ready) return pid;
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    return -1;
}

// The child's wait status once it has ended, at most within_ms later; the
// child is killed when it has not.
std::optional<int> ended_within(pid_t pid, int within_ms) {
    int status = 0;
    pid_t got = 0;
    for (int i = 0; i < within_ms / 10 && got == 0; ++i) {
        got = ::waitpid(pid, &status, WNOHANG);
        if (got == 0) ::usleep(10000);
    }
    if (got != 0) return status;
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    return std::nullopt;
}

TEST(Signals, SigtermRunsTheShutdownInFull) {
    std::string folder = new_program_folder(shipped_source());
    pid_t pid = start_child([&](int ready) { run_program(folder, ready); });
    ASSERT_GT(pid, 0) << "the program did not start";
    ASSERT_EQ(::kill(pid, SIGTERM), 0);
    auto ended = ended_within(pid, 30000);
    ASSERT_TRUE(ended) << "the program did not end within 30 s of SIGTERM";
    int status = *ended;
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WEXITSTATUS(status), 0);

    std::string log = read_file(folder + "/brisklane.log");
    ASSERT_GE(log.size(), 4u);
    EXPECT_EQ(log.substr(log.size() - 4), "\r\n\r\n") << "the log lacks its closing line";
    EXPECT_FALSE(fs::exists(folder + "/_temp"));
    EXPECT_FALSE(fs::exists(folder + "/brisklane.dat-journal"));
    std::string d = dump_data_file(folder + "/brisklane.dat");
    EXPECT_NE(d.find("cfgi(\"logbox\",0)"), std::string::npos) << d;
}

// The program with a secret service that never answers and requests that
// wait a minute for it; SIGTERM comes while the start-up's moves are out,
// or while a connect waits for the site's remembered password.
[[noreturn]] void run_with_silent_keyring(const std::string& folder, int ready, bool in_connect) {
    if (!testing_support::silent_secret_service()) ::_exit(6);
    plat::set_program_folder(folder);
    plat::set_message_box_hook([](const plat::MessageBoxInfo&) { return plat::ans_ok; });
    plat::set_dialog_hook([](plat::Win) {});
    plat::secret_set_timeout_ms(60000);
    plat::Win w = app::main_window_create();
    if (!plat::alive(w)) ::_exit(3);
    plat::close_on_signals(w);
    auto terminate = [ready] {
        char b = 1;
        if (::write(ready, &b, 1) != 1) ::_exit(4);
        ::raise(SIGTERM);
    };
    if (in_connect) {
        plat::set_secret_handed_hook(terminate);  // the connect's request
        plat::list_select(core::global_facts().site_list, app::site_list_index("S"));
        plat::post(w, plat::Event::menu(core::cmd_connect));
    } else {
        terminate();
    }
    plat::message_loop(w);
    ::_exit(plat::alive(w) ? 5 : 0);
}

TEST(Signals, SigtermEndsTheProgramAtOnceWhileTheKeyringDoesNotAnswer) {
    std::string source = shipped_source();
    auto tip = source.find("cfgi(\"idc_behavior_show\",1)");  // no tip of the day
    ASSERT_NE(tip, std::string::npos);
    source[tip + 25] = '0';
    source += testing_support::site_chains("S", session_test::site_config({{core::key::ftp_password_remember, "1"}}));
    for (bool in_connect : {false, true}) {
        SCOPED_TRACE(in_connect ? "a connect waits" : "the start-up's moves are out");
        std::string folder = new_program_folder(source);
        pid_t pid = start_child([&](int ready) { run_with_silent_keyring(folder, ready, in_connect); });
        ASSERT_GT(pid, 0) << "the program did not start";
        auto from = std::chrono::steady_clock::now();
        auto ended = ended_within(pid, 30000);
        auto took = std::chrono::steady_clock::now() - from;
        ASSERT_TRUE(ended) << "the program did not end within 30 s of SIGTERM";
        ASSERT_TRUE(WIFEXITED(*ended)) << "ended by signal " << (WIFSIGNALED(*ended) ? WTERMSIG(*ended) : 0);
        EXPECT_EQ(WEXITSTATUS(*ended), 0);
        // Far below the minute the request would wait, and the bus's own 25 s.
        EXPECT_LT(took, std::chrono::seconds(5));
        std::string log = read_file(folder + "/brisklane.log");
        ASSERT_GE(log.size(), 4u);
        EXPECT_EQ(log.substr(log.size() - 4), "\r\n\r\n") << "the log lacks its closing line";
    }
}

}  // namespace
