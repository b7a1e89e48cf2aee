// Signals over a self-pipe: the handler only writes a byte, and the event
// loop turns it into the close request, as it does socket readiness.
#include "platform/signals.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include "platform/loop.h"
#include "platform/signals_internal.h"

namespace plat {

namespace {

// Turns SIGINT, SIGTERM and SIGHUP into a close request for the window last given to
// close_on_signals. The shared facts join the two halves: the handler uses the pipe's write end,
// while the notifier drains the read end on the loop. Pipe and notifier are made once and reused
// by later calls.
struct SignalFacts {
    int pipe_rd = -1;
    int pipe_wr = -1;
    QSocketNotifier* notifier = nullptr;
    Win main = no_win;
};

SignalFacts& facts() {
    static SignalFacts f;
    return f;
}

// Only async-signal-safe calls here.
void on_signal(int sig) {
    int saved = errno;
    unsigned char b = static_cast<unsigned char>(sig);
    if (facts().pipe_wr >= 0) (void)!::write(facts().pipe_wr, &b, 1);
    errno = saved;
}

void drain_and_close() {
    auto& f = facts();
    unsigned char buf[64];
    // Emptying the pipe first merges signals that came together into one request and ends the
    // descriptor's readability.
    while (::read(f.pipe_rd, buf, sizeof buf) > 0) {
    }
    if (alive(f.main)) request_close(f.main);
}

bool make_pipe() {
    auto& f = facts();
    if (f.pipe_rd >= 0) return true;
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return false;
    f.pipe_rd = fds[0];
    f.pipe_wr = fds[1];
    return true;
}

}  // namespace

void close_on_signals(Win main) {
    app_init();
    auto& f = facts();
    f.main = main;
    if (!make_pipe()) return;
    if (!f.notifier) {
        f.notifier = new QSocketNotifier(f.pipe_rd, QSocketNotifier::Read);
        QObject::connect(f.notifier, &QSocketNotifier::activated, f.notifier, [] { drain_and_close(); });
    }
    // Installed last, so the handler finds the pipe made and facts() already constructed.
    struct sigaction sa {};
    sa.sa_handler = on_signal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) ::sigaction(sig, &sa, nullptr);
}

int close_signal_fd() { return facts().pipe_rd; }

void core_files_off() {
    // The hard limit drops too, so an unprivileged process cannot raise it again.
    rlimit none{0, 0};
    ::setrlimit(RLIMIT_CORE, &none);
}

}  // namespace plat
