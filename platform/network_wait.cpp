// The wait awake for the network. A server on this machine or next door
// answers within a fraction of a millisecond, and a processor that went to
// sleep takes a good part of that to wake up again: a small file's transfer
// waits three times or more. So right after an answer that came that
// quickly after its command, the loop about to sleep waits for the next one
// awake, for a short time. How quick counts from the send, not from the
// loop's last sleep, which a connect completing at once, or any other
// event, would make look recent. A wait that runs out sends the loop
// straight to sleep until an answer is quick again. Never while the
// processors are all busy (one of them only, too): a spin that takes the
// processor the server needs costs more than it saves. The count of busy
// processors is read from the system at most once in a while: on a busy
// machine most turns of a quick exchange ask, and reading it cost them
// five calls to the system each.
#include "platform/network_wait_internal.h"

#include <poll.h>
#include <sched.h>

#include <cstdio>

namespace plat::ws {

namespace {

int processors() {
    cpu_set_t set;
    return ::sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 1;
}

// The tasks the system can run now, this thread among them; a large number
// when it cannot tell.
int runnable() {
    FILE* f = std::fopen("/proc/loadavg", "r");
    if (!f) return 1 << 20;
    double a, b, c;
    int running = 0, total = 0;
    const bool read = std::fscanf(f, "%lf %lf %lf %d/%d", &a, &b, &c, &running, &total) == 5;
    std::fclose(f);
    return read ? running : 1 << 20;
}

}  // namespace

bool NetworkWait::awake(std::optional<Clock::duration> answer_took, int runnable, int processors) {
    if (answer_took && *answer_took > quick_answer) return false;
    return processors > 1 && runnable < processors;
}

void NetworkWait::answered() {
    if (!sent_at_) return;
    answer_took_ = Clock::now() - *sent_at_;
    sent_at_.reset();
}

void NetworkWait::before_sleep(int epoll_fd) {
    // A slow answer is told before the processors are counted, and so is an
    // event that came already: most turns of a quick exchange find the next
    // answer there, and the count reads a file of the system.
    if (epoll_fd < 0 || (answer_took_ && *answer_took_ > quick_answer)) return;
    pollfd p{epoll_fd, POLLIN, 0};
    if (::poll(&p, 1, 0) == 1) return;
    const Clock::time_point since = Clock::now();
    if (!load_at_ || since - *load_at_ >= load_kept) {
        ++load_reads_;
        runnable_ = runnable();
        processors_ = processors();
        load_at_ = since;
    }
    if (!awake(answer_took_, runnable_, processors_)) return;
    do {
        if (::poll(&p, 1, 0) == 1) return;
    } while (Clock::now() - since < awake_budget);
    // Ran out: asleep until an answer is quick again.
    answer_took_ = awake_budget + quick_answer;
}

}  // namespace plat::ws
