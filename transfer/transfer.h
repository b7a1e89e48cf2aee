// The site transfer engine: the FTP session of the current site, its
// acquisition, dial-up, and the update and synchronize runs.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/globals.h"
#include "core/log.h"
#include "ftp/ftp.h"
#include "platform/gui.h"
#include "transfer/listing.h"

namespace transfer {

// What connect_login is given, straight from the site's settings.
struct ConnectArgs {
    std::string host;
    std::uint16_t port = 21;
    int proxy_use = 0;
    std::string proxy_host;
    std::uint16_t proxy_port = 0;
    int retries = 5;
    int timeout = 60;
    int passive = 0;
    std::string user, password;
};

// One control connection of the FTP layer for one site. Every operation
// keeps the object alive for its whole length (a Disconnect from inside a
// wait only marks it closed), and every operation on a closed session
// returns at once.
class FtpSession : public std::enable_shared_from_this<FtpSession> {
public:
    using Callback = std::function<void(const ftp::ftp_answer&, FtpSession&)>;

    FtpSession();
    ~FtpSession() = default;
    FtpSession(const FtpSession&) = delete;
    FtpSession& operator=(const FtpSession&) = delete;

    void ftp_session_init(Callback callback);
    void ftp_session_destroy();
    void close_connection();
    bool connect_login(const ConnectArgs& a);
    // With base, the file is read below base's folder only.
    void upload_file(const std::string& local, const std::string& remote,
                     std::optional<ftp::ftplay_local_base> base = std::nullopt);
    // With listed_size, a download of another length fails and the local
    // file stays as it was; with base, it is written below base's folder only.
    void download_file(const std::string& local, const std::string& remote,
                       std::optional<std::uint64_t> listed_size = std::nullopt,
                       std::optional<ftp::ftplay_local_base> base = std::nullopt);
    void delete_remotefile(const std::string& remote);
    void rename_remotefile(const std::string& from, const std::string& to);
    void make_remotedir(const std::string& dir);
    void remove_remotedir(const std::string& dir);
    void chmod_remotefile(const std::string& remote, const std::string& bits);
    void send_noop();
    bool dial_up(int use_dialup, const std::string& account, int attempts, int delay);
    // Has the server list dir into local_file; false when it could not be
    // asked (not connected, another command pending). The listing is made
    // inside dir (CWD, LIST, CWD back to the login folder), so that no server
    // reads the folder's name as a pattern; a way back that fails gives the
    // connection up, as commands after it would land in dir.
    bool list_folder(const std::string& dir, const std::string& local_file);

    // The one-folder listing cache of this session.
    std::vector<RemoteMatch> remote_dirfiles(const std::vector<std::string>& masks, const std::string& dir, int kind) {
        return listing_.remote_dirfiles(masks, dir, kind);
    }
    std::vector<RemoteMatch> remote_dirfile_info(const std::vector<std::string>& masks, const std::string& dir,
                                                 int kind, const std::string& name) {
        return listing_.remote_dirfile_info(masks, dir, kind, name);
    }
    void remote_dirfiles_resetinternalcache() { listing_.remote_dirfiles_resetinternalcache(); }
    RemoteListing& listing() { return listing_; }

    // Stop on a transfer that moves nothing: the connection is given up as
    // when its time-out runs out.
    void give_up() { connection_lost(); }

    // The answer handling of the hidden window; true when a rule applied.
    bool ftp_process_answer(const ftp::ftp_answer& a, ftp::Conn c);

    // What the session holds, for the engine and for tests.
    std::optional<ftp::Conn> socket() const { return socket_; }
    bool logged() const { return logged_; }
    bool waiting() const { return wait_; }
    bool closed() const { return closed_; }
    // The last command the session sent ended with the server's success.
    bool last_ok() const { return last_ok_; }
    // The text of that success when the answer carried one (an ok_str: PWD's
    // folder, a SIZE or MDTM value); empty after a plain ok. The callback is
    // handed a plain ok either way, so a command that needs the text reads it
    // here after its wait.
    const std::string& last_text() const { return last_text_; }
    plat::Win window() const { return window_; }

private:
    struct Retries {
        int remaining;
        std::string host;
        std::uint16_t port;
    };
    // Marks a command's wait as begun; false, marking nothing, while another
    // one is under way.
    bool begin_wait();
    void repeat_wait();
    // Every command: nothing when closed or another command still waits; else
    // call (the layer's operation) runs and its answer is awaited, which ends
    // the wait. doing says in words what it does, for its error line.
    void command(const std::string& doing, const std::function<void(ftp::Conn)>& call);
    // A file transfer: logged at level, shown and pictured before the command.
    void transfer_command(core::LogLevel level, const std::string& text, const std::string& doing,
                          const std::function<void(ftp::Conn)>& call);
    void answer_to_callback(const ftp::ftp_answer& a);
    void report_error(std::int64_t code, const std::string& text);
    bool reconnect();
    // The connection is of no more use: no command waits, and the callback
    // hears of its close.
    void connection_lost();
    // The folder the login of this connection started in, asked once with
    // PWD; empty when the server names none.
    std::optional<std::string> login_folder();

    Callback callback_;
    std::optional<ftp::Conn> socket_;
    int passive_ = 0;
    std::optional<Retries> retries_;
    bool logging_ = false, logged_ = false, wait_ = false;
    bool closed_ = false;  // close_connection ran: nothing more reaches the server
    bool last_ok_ = false;
    std::string last_text_;  // the reply text of the last command that ended with one
    // The login folder of a connection, once asked (empty: the server named none).
    std::optional<std::pair<ftp::Conn, std::optional<std::string>>> login_folder_;
    std::string doing_;  // what the pending command does ("deleting /www/x")
    RemoteListing listing_;
    plat::Win window_ = plat::no_win;
};

using SessionPtr = std::shared_ptr<FtpSession>;

// The owning handle of a session the global fact names; empty when the
// session is no longer owned (destroyed meanwhile).
SessionPtr session_owner(FtpSession* s);

// The open session and its site; connects the selected site on demand.
// Fails while the session is confused or when no connection can be made.
bool ftp_session_get(FtpSession*& session, std::string& site);

// The site of the session ftp_session_get gives now: the open session's,
// else the selected one, which it would connect.
std::optional<std::string> ftp_session_site();

// The answer callback the program gives its sessions: a closed connection
// ends the session.
void ftp_session_callback(const ftp::ftp_answer& a, FtpSession& s);

// Hangs up the oldest dial-up connection made by a session; hangup 0 does
// nothing and succeeds.
bool dialup_hangup(int hangup);
// The delay between two dial attempts, while it runs: its window and timer.
struct DialupWait {
    plat::Win window;
    int timer;
};
std::optional<DialupWait> dialup_waiting();

// The main window's Disconnect and Stop: close_connection, and the end of
// the object (it lives on while a call of it still waits).
void close_connection(FtpSession* s);
void ftp_session_destroy(FtpSession* s);

// Relative paths as tree paths: names split at "/" only, never an empty name.
std::vector<std::string> path_split(const std::string& path);
std::optional<std::pair<std::vector<std::string>, std::string>> list_split_last(const std::vector<std::string>& list);

// The sending list: an upload this program did not see end whole (cut by a
// time-out, a drop, a refusal, a Stop or the program's death) may have left
// a cut copy on the server. Such a file, as (site, path below the site's
// folder), is listed from before its first byte until the server took it
// whole (in a run, until its record is committed), in "sending.lst" beside
// the data file, for this program's life and the next. A listed file is
// never downloaded over its local file, and goes again with the next Update.
// Nothing goes up unless its file holds the mark: sending_mark is false,
// with the line that names the list, when it could not be written, and the
// _or_refuse form adds the line that local is not sent.
using SiteFile = std::pair<std::string, std::string>;
bool sending_mark(const SiteFile& file);
bool sending_mark_or_refuse(const SiteFile& file, const std::string& local);
void sending_clear(const std::vector<SiteFile>& whole);
// The marks of a site go with it when it is renamed.
void sending_site_renamed(const std::string& old, const std::string& name);
// The server may hold this file cut short: it goes again, whatever its
// record says, and without the older-file question.
bool sending_cut(const SiteFile& file);
// Asked before a download over the file's local copy: true, with the line
// that names remote, when the server's copy may be cut, or when the list's
// file could not be read whole (the lost part may have held its mark).
bool sending_refuses_download(const SiteFile& file, const std::string& remote);
// The bytes written to the sending list's file so far, for the tests.
std::uint64_t sending_list_bytes_written();
// An upload outside a run, listed while the server has not confirmed it
// whole; gives last_ok. With base, the file is read below its folder only.
bool upload_listed(FtpSession& session, const SiteFile& file, const std::string& local, const std::string& remote,
                   std::optional<ftp::ftplay_local_base> base = std::nullopt);

// What the engine needs of the panes above it; the panes install it when
// they start. Until then a connect starts no keep-alive timer.
struct PaneLink {
    std::function<void(int seconds)> noop_timer_start;
};
PaneLink& pane_link();

// The runs of "Update" and "Synchronize" on the site of the current
// session; each returns when the run has ended, whatever happened.
void update_run();
void synchronize_run();
// The synchronize half of "Synchronize and update": it keeps the connection
// at its end, whatever the site's end-of-run setting says.
void synchronize_run_keeping_connection();
// The user's Stop: the running run ends after the item in progress; a
// walk ends after the command it waits on.
void transfer_stop();

}  // namespace transfer
