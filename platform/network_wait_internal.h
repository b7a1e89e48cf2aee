// How the loop waits for the network: right after an answer that came
// quickly after its command, and with a processor free for the server, the
// loop about to sleep waits for the next answer awake for a moment.
#pragma once

#include <chrono>
#include <optional>

namespace plat::ws {

class NetworkWait {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::microseconds awake_budget{600};   // the longest wait awake
    static constexpr std::chrono::microseconds quick_answer{1500};  // an answer as quick as that
    static constexpr std::chrono::milliseconds load_kept{50};       // a count of the runnable tasks serves so long

    // Bytes went out (a command, or data).
    void sent() { sent_at_ = Clock::now(); }
    // Bytes came in: an answer, judged from the send before it.
    void answered();
    // The loop is about to sleep on the watch set `epoll_fd`.
    void before_sleep(int epoll_fd);

    // Whether a loop about to sleep waits awake: after an answer that took
    // `answer_took` (none judged yet: as if quick), while fewer than
    // `processors` tasks are runnable, this loop's own thread among them.
    static bool awake(std::optional<Clock::duration> answer_took, int runnable, int processors);
    // Times the runnable tasks were counted.
    long load_reads() const { return load_reads_; }

private:
    std::optional<Clock::time_point> sent_at_;    // the last send, until bytes come in
    std::optional<Clock::duration> answer_took_;  // how long the last answer took after its send
    std::optional<Clock::time_point> load_at_;    // when the tasks were last counted
    int runnable_ = 0, processors_ = 1;
    long load_reads_ = 0;
};

}  // namespace plat::ws
