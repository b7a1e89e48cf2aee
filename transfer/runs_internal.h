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
// The open session alone: once a run has its session, its walks and its
// queue never connect again (a dropped or ended connection stays ended).
std::optional<SiteSession> session_current();

// The server dropped the connection: the running run ends after the current
// item with this end-of-run choice. Outside a run only the status text goes.
void update_disconnect_override(int value);
// A file transfer of the session from its command to its end. Stop gives
// up one that has moved nothing for two seconds (file_standing_still takes
// its session) rather than wait for its time-out.
void file_moving_begin(FtpSession& s);
void file_moving_end();
SessionPtr file_standing_still();

// The snapshot, queue, records and run total of a run, forgotten.
void run_config_clear();

// The walks fill the queue of the running run from the two top folders.
void update_walk(const std::string& local_dir, const std::string& remote_dir);
void synchronize_walk(const std::string& local_dir, const std::string& remote_dir);

}  // namespace transfer
