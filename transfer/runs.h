// Inside the engine: the runs' shared steps, the walks and the way a run
// is cut short.
#pragma once

#include <optional>
#include <string>

#include "transfer/transfer.h"

namespace transfer {

// The current session with its site, connected on demand (ftp_session_get),
// held for as long as the caller keeps it.
struct SiteSession {
    SessionPtr session;
    std::string site;
};
std::optional<SiteSession> session_taken();

// The server dropped the connection: the running run ends after the current
// item with this end-of-run choice. Outside a run only the status text goes.
void update_disconnect_override(int value);
// The snapshot, queue, records and run total of a run, forgotten.
void run_config_clear();

// The walks fill the queue of the running run from the two top folders.
void update_walk(const std::string& local_dir, const std::string& remote_dir);
void synchronize_walk(const std::string& local_dir, const std::string& remote_dir);

}  // namespace transfer
