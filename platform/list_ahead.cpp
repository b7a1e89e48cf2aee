/*
 * Lists folders on helper threads ahead of a caller that collects the listings later. want() gives
 * each name not yet known a slot and a place in the queue; a helper takes the front name, lists it
 * with the mutex released and stores the result in the slot. take() hands that over and removes
 * the slot, or lists the folder itself if no helper had begun it. One mutex guards the queue, the
 * slots and the counters. Listings not yet taken hold back new ones, so a caller that stops taking
 * also stops the helpers.
 */
#include "platform/list_ahead.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>
#include <unordered_map>

namespace plat {

namespace {

// Listings made and not taken yet: a walk that stops half way, or a site of
// many thousand folders, keeps no more than these in memory, nor listings
// of more entries than that (a site may hold folders of 100,000 files).
constexpr std::size_t most_ready = 64;

int helpers() {
    const unsigned n = std::thread::hardware_concurrency();
    // One processor is left to the walk: 4 give 3 helpers, 3 give 2, and 8 still give 3. The count
    // is 0 when unknown, which gives 1.
    return n <= 2 ? 1 : static_cast<int>(std::min(n - 1, 3u));
}

}  // namespace

struct ListAhead::Shared {
    enum class State { queued, listing, ready };
    struct Slot {
        State state = State::queued;
        std::optional<std::vector<FileInfo>> listing;
    };
    std::mutex m;
    std::condition_variable work, done;
    std::deque<std::string> queue;  // named and not begun, the next first
    std::unordered_map<std::string, Slot> slots;
    std::size_t most_entries;
    std::size_t ready = 0, listing_now = 0, ready_entries = 0;
    bool closing = false;
    std::size_t taken_ahead = 0, listed_here = 0;
    std::vector<std::thread> threads;

    void run() {
        std::unique_lock lock(m);
        for (;;) {
            work.wait(lock, [&] { return closing || (!queue.empty() && room()); });
            if (closing) return;
            std::string folder = std::move(queue.front());
            queue.pop_front();
            slots.at(folder).state = State::listing;
            ++listing_now;
            // list_dir can be slow, so the lock is released for it and others can queue, take and
            // list meanwhile.
            lock.unlock();
            auto listing = list_dir(folder);
            lock.lock();
            --listing_now;
            // A take waits for a listing under way: its slot is still there.
            Slot& slot = slots.at(folder);
            slot.listing = std::move(listing);
            slot.state = State::ready;
            ++ready;
            ready_entries += entries(slot);
            // take() and settle() wait on the same condition for different things, so all waiters
            // must look again.
            done.notify_all();
        }
    }
    static std::size_t entries(const Slot& slot) { return slot.listing ? slot.listing->size() : 0; }
    // Tested before a listing begins, when its size is unknown, so the entries can exceed the
    // limit: with 49,999 of 50,000 ready, a folder of 100,000 may still begin.
    bool room() const { return ready + listing_now < most_ready && ready_entries < most_entries; }
    // Names may remain in the queue when there is no room; helpers cannot begin them until
    // something is taken.
    bool idle() const { return listing_now == 0 && (queue.empty() || !room()); }
};

ListAhead::ListAhead(std::size_t most_entries) : shared_(std::make_unique<Shared>()) {
    shared_->most_entries = most_entries;
}

ListAhead::~ListAhead() {
    {
        std::lock_guard lock(shared_->m);
        // Set under the lock, so a helper about to sleep cannot miss it. The joins must end before
        // Shared goes, since the threads use it.
        shared_->closing = true;
    }
    shared_->work.notify_all();
    for (auto& t : shared_->threads) t.join();
}

void ListAhead::want(const std::vector<std::string>& folders) {
    if (folders.empty()) return;
    Shared& s = *shared_;
    {
        std::lock_guard lock(s.m);
        std::vector<std::string> fresh;
        for (const auto& f : folders)
            if (s.slots.emplace(f, Shared::Slot{}).second) fresh.push_back(f);
        // The new names go in front in their own order: a queue of c, d and a call with a, b give
        // a, b, c, d.
        s.queue.insert(s.queue.begin(), fresh.begin(), fresh.end());
        // Without helpers (none could be made) every folder is listed when taken.
        if (s.threads.empty()) {
            try {
                for (int i = 0; i < helpers(); ++i) s.threads.emplace_back([&s] { s.run(); });
            } catch (const std::system_error&) {
            }
        }
    }
    s.work.notify_all();
}

std::optional<std::vector<FileInfo>> ListAhead::take(const std::string& folder) {
    Shared& s = *shared_;
    {
        std::unique_lock lock(s.m);
        auto it = s.slots.find(folder);
        if (it != s.slots.end() && it->second.state != Shared::State::queued) {
            Shared::Slot& slot = it->second;  // stays where it is while others are added
            s.done.wait(lock, [&] { return slot.state == Shared::State::ready; });
            s.ready_entries -= Shared::entries(slot);
            --s.ready;
            std::optional<std::vector<FileInfo>> listing;
            listing.swap(slot.listing);
            s.slots.erase(folder);
            ++s.taken_ahead;
            s.work.notify_one();
            return listing;
        }
        if (it != s.slots.end()) {
            // A queued slot has its name in the queue, and both go together; otherwise a helper
            // would later look for a slot that is gone.
            s.queue.erase(std::find(s.queue.begin(), s.queue.end(), folder));
            s.slots.erase(it);
        }
        ++s.listed_here;
    }
    return list_dir(folder);
}

void ListAhead::settle() {
    std::unique_lock lock(shared_->m);
    shared_->done.wait(lock, [&] { return shared_->idle(); });
}

std::size_t ListAhead::ready() const {
    std::lock_guard lock(shared_->m);
    return shared_->ready;
}

std::size_t ListAhead::taken_ahead() const {
    std::lock_guard lock(shared_->m);
    return shared_->taken_ahead;
}

std::size_t ListAhead::listed_here() const {
    std::lock_guard lock(shared_->m);
    return shared_->listed_here;
}

}  // namespace plat
