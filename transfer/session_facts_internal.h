// Inside the engine: the facts every session object shares.
#pragma once

#include <deque>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "platform/scope_guard.h"
#include "transfer/transfer.h"

namespace transfer {

struct ClassFacts {
    // The hidden window of each session that has started to connect.
    std::map<plat::Win, std::weak_ptr<FtpSession>> object_window;
    // The sessions the program holds; a call or a wait holds its own share.
    std::map<FtpSession*, SessionPtr> owned;
    // Dial-up accounts dialled by a session, oldest first, for the hang-up.
    std::deque<std::string> connection_to_hangup;
    bool static_wait = false;
    bool stop = false;
    bool noop_sent = false;
    std::optional<DialupWait> waiting;
};
ClassFacts& class_facts();

// Marks a connection step ("connect", "dialup") with its flag and refreshes
// the states; the guard removes every flag of that name, refreshing again
// when refresh_at_end says so.
plat::ScopeGuard step_flag(std::string_view name, bool refresh_at_end);

}  // namespace transfer
