// How the loop waits for the network: while a server answers quickly, the
// loop about to sleep waits for its answer awake for a moment.
#pragma once

#include <chrono>
#include <optional>

namespace plat::ws {

class NetworkWait {
public:
    // The watch set reported.
    void woken();
    // The loop is about to sleep on the watch set `epoll_fd` (-1: none yet).
    void before_sleep(int epoll_fd);

    long caught() const { return caught_; }
    long missed() const { return missed_; }

private:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::microseconds awake_budget{600};   // the longest wait awake
    static constexpr std::chrono::microseconds quick_answer{1500};  // an answer as quick as that
    bool quick_ = true;                              // the last answer was quick
    std::optional<Clock::time_point> asleep_since_;  // the loop went to sleep waiting
    long caught_ = 0, missed_ = 0;                   // answers caught awake, waits that ran out
};

}  // namespace plat::ws
