// The site transfer engine: sessions, update and synchronize runs.
#pragma once

#include <string>

namespace transfer {

class FtpSession;

// The open session and its site; connects on demand. Fails while the
// session is confused or when no connection can be made.
bool ftp_session_get(FtpSession*& session, std::string& site);
void update_run();
void synchronize_run();
void transfer_stop();
bool dialup_hangup(int flag);
void close_connection(FtpSession* s);
void ftp_session_destroy(FtpSession* s);

}  // namespace transfer
