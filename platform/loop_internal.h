// What the platform's own parts need of the loop.
#pragma once
#include <functional>
#include <vector>

namespace plat {

// Runs `f` each time a loop may be about to sleep with no posted event
// waiting: the place to stop watches that would wake it for nothing.
void on_idle_before_block(std::function<void()> f);

// The period of w's timer id in milliseconds; 0 when w has none with that id.
int timer_interval(Win w, int id);
std::vector<int> timer_ids(Win w);

// The times a process_pending_wait went to sleep with nothing to do, so far.
long wait_sleeps();
long alarm_arms();
// The drain events posted so far, each one more wake-up of the loop.
long drain_posts();
// The layout requests the toolkit delivered to windows so far.
long layout_requests();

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

// While one lives (a top-level window's e_create), nothing posted and no
// timer tick is delivered, even by a loop that runs meanwhile: no handler of
// the program runs in the middle of a window's creation. What waits goes out
// in order once the last one ends.
// Runs `f` from the queue, in order with what is posted and held as it is,
// inside the handler trap. From the program's thread only.
void post_call(std::function<void()> f);
// Calls f once before the next paint of any window, or before the loop
// sleeps, whichever comes first; unlike a post it wakes nothing. While a
// paint is held, f waits for it to go out.
void before_paint(std::function<void()> f);

class HoldDeliveries {
public:
    HoldDeliveries();
    ~HoldDeliveries();
    HoldDeliveries(const HoldDeliveries&) = delete;
    HoldDeliveries& operator=(const HoldDeliveries&) = delete;
};

}  // namespace plat
