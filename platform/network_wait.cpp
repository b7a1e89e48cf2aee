// The wait awake for the network.
#include "platform/network_wait_internal.h"

#include <poll.h>
#include <sched.h>

namespace plat::ws {

namespace {

bool several_processors() {
    cpu_set_t set;
    return ::sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 1;
}

}  // namespace

void NetworkWait::woken() {
    if (!asleep_since_) return;
    quick_ = Clock::now() - *asleep_since_ <= quick_answer;
    asleep_since_.reset();
}

// A server on this machine or next door answers within a fraction of a
// millisecond, and a processor that went to sleep takes a good part of
// that to wake up again: a small file's transfer waits three times or
// more. While the answers come that quickly, the loop about to sleep
// waits for the next one awake, for a short time. A wait that runs out,
// or an answer that was slower still, sends the loop straight to sleep
// until an answer is quick again: a far server, or a program at rest,
// costs no more than one such wait. An answer that just missed the wait
// still counts as quick: a server that connects back for a transfer takes
// a little longer with that one, and answers the next at once. Never with
// a single processor to run on, where waiting awake would keep the server
// itself from answering.
void NetworkWait::before_sleep(int epoll_fd) {
    if (epoll_fd < 0) return;
    const Clock::time_point since = Clock::now();
    if (quick_ && several_processors()) {
        pollfd p{epoll_fd, POLLIN, 0};
        do {
            if (::poll(&p, 1, 0) == 1) {
                ++caught_;
                return;
            }
        } while (Clock::now() - since < awake_budget);
        ++missed_;
        quick_ = false;
    }
    // How quick the answer is counts from the start of the wait.
    asleep_since_ = since;
}

}  // namespace plat::ws
