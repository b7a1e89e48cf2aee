// Host-name look-ups of the socket stand-in: each runs on a thread of its
// own, and its end comes back to the GUI thread as a posted message.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

#include "platform/sockets.h"

namespace plat::ws {

class HostLookups {
public:
    HostLookups();

    // Starts a look-up of `name`; its end is posted to `w` as (msg, handle,
    // make_lparam(0, error)). 0 and the error when it cannot start.
    AsyncHandle start(Win w, std::uint32_t msg, const std::string& name, int& error);
    // The answer of an ended look-up, taken once; nullopt and the error
    // when there is none (yet) or the look-up failed.
    std::optional<HostEnt> take(AsyncHandle h, int& error);
    // Forgets a look-up: its end is posted to nobody. False for an unknown handle.
    bool cancel(AsyncHandle h);
    // The blocking reverse look-up; nullopt when the address has no name.
    static std::optional<std::string> name_of(std::uint32_t addr);

    // A look-up ended (GUI thread): keep the answer and tell the window.
    void done(AsyncHandle h, HostEnt result, int error);

    struct Bridge;

private:
    struct Req {
        Win w = no_win;
        std::uint32_t msg = 0;
        bool done = false;
        HostEnt result;
        int error = 0;
    };
    std::unordered_map<AsyncHandle, Req> reqs_;
    AsyncHandle next_ = 1;
    std::shared_ptr<Bridge> bridge_;
};

}  // namespace plat::ws
