// SIGTERM to a running program: the close request runs the whole shutdown.
#include <filesystem>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "app/app.h"
#include "core/ids.h"
#include "platform/files.h"
#include "platform/signals.h"
#include "platform/testing.h"
#include "tests/support/fixture.h"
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

TEST(Signals, SigtermRunsTheShutdownInFull) {
    std::string folder = new_program_folder(shipped_source());
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::close(fds[0]);
        run_program(folder, fds[1]);
    }
    ::close(fds[1]);
    pollfd p{fds[0], POLLIN, 0};
    char b = 0;
    bool ready = ::poll(&p, 1, 30000) == 1 && ::read(fds[0], &b, 1) == 1;
    ::close(fds[0]);
    if (!ready) ::kill(pid, SIGKILL);
    ASSERT_TRUE(ready) << "the program did not start";
    ASSERT_EQ(::kill(pid, SIGTERM), 0);

    int status = 0;
    pid_t got = 0;
    for (int i = 0; i < 3000 && got == 0; ++i) {
        got = ::waitpid(pid, &status, WNOHANG);
        if (got == 0) ::usleep(10000);
    }
    if (got == 0) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        FAIL() << "the program did not end within 30 s of SIGTERM";
    }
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

}  // namespace
