// What the platform's own parts need of the loop.
#pragma once
#include <functional>

namespace plat {

// Runs `f` each time a loop may be about to sleep with no posted event
// waiting: the place to stop watches that would wake it for nothing.
void on_idle_before_block(std::function<void()> f);

// For the platform's own callbacks from the loop: what they post while one
// of these lives is delivered when it ends, as the loop would do next,
// without waking the loop for it. For a socket that became ready; not for a
// timer tick, which the toolkit never gives again while its callback runs,
// and whose handler may wait for its next tick.
class DeliverAfter {
public:
    DeliverAfter();
    ~DeliverAfter();
    DeliverAfter(const DeliverAfter&) = delete;
    DeliverAfter& operator=(const DeliverAfter&) = delete;

private:
    bool direct_;
};

}  // namespace plat
