// The FTP protocol layer: one control connection per session over the
// message layer, one builder per command, replies assembled and dispatched by
// code and by the pending command, data connections (PORT and PASV), and
// every outcome handed to the owner as an answer with a posted notice.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "platform/dir_handle.h"
#include "platform/gui.h"

namespace ftp {

// A session's id: the message-layer handle of its control connection.
using Conn = std::uint32_t;

// Who gets the notices: e_native(msg_id, Conn, 0) is posted to window.
struct ftplay_win {
    plat::Win window = plat::no_win;
    std::uint32_t msg_id = 0;
    bool operator==(const ftplay_win&) const = default;
};

constexpr std::uint32_t ftplay_answer_msg = 0x500;   // the notice the session asks for
constexpr std::uint32_t ftplay_event_msg = 0xC500;   // the layer window's own socket notice

// ---- answers ----
namespace ans {
struct connect {
    std::string host;
    std::uint16_t port = 0;
    bool operator==(const connect&) const = default;
};
struct err_connect {
    std::string text, host;
    std::uint16_t port = 0;
    bool operator==(const err_connect&) const = default;
};
struct ok {
    bool operator==(const ok&) const = default;
};
struct ok_str {
    std::string text;
    bool operator==(const ok_str&) const = default;
};
struct error {
    std::int32_t code = 0;
    std::string text;
    bool operator==(const error&) const = default;
};
struct error_rep {
    std::uint32_t reply_code = 0;
    std::string reply_text;
    bool operator==(const error_rep&) const = default;
};
struct seq {
    std::uint32_t reply_code = 0;
    std::string text;
    bool operator==(const seq&) const = default;
};
struct close {
    bool operator==(const close&) const = default;
};
struct progress {
    std::uint32_t direction = 0;  // 0 sending, 1 receiving
    std::string local_file;
    std::int32_t count = 0;       // bytes of this step
    bool operator==(const progress&) const = default;
};
}  // namespace ans

using ftp_answer = std::variant<ans::connect, ans::err_connect, ans::ok, ans::ok_str, ans::error, ans::error_rep,
                                ans::seq, ans::close, ans::progress>;

// "connect host 21", "ok", "ok_str 257 ...", "error 50000 Network timeout", ...
std::string describe(const ftp_answer& a);

// ---- pending command ----
enum class cmd {
    ini, login, prep_file_trans, listfile, appendfile, renamefile,
    user, pass, acct, cdup, cwd, smnt, quit, rein, type, port, mode, stru, pasv,
    stor, retr, stou, rnfr, rnto, dele, abor, rest, allo, rmd, pwd, mkd, syst, stat, help, noop, site,
};

// The command whose reply a session awaits. `first` and `second` hold the
// arguments of the kinds that have them (Host/Password/LocalFile/NewName and
// Account/RemoteFile/RemoteDir); prep_file_trans names its transfer in
// `transfer` with that transfer's arguments in first and second.
struct ftp_command {
    cmd kind = cmd::noop;
    std::string first, second;
    std::uint16_t port = 0;
    cmd transfer = cmd::stor;
    bool operator==(const ftp_command&) const = default;
};

// The layer's own error numbers, beside the message layer's and the system's.
enum ftplay_codes : int {
    ftplay_err_timeout = 50000,     // "Network timeout"
    ftplay_err_reply_long = 50001,  // a reply over the assembly cap
    ftplay_err_argument = 50002,    // a command argument with CR, LF or NUL
    ftplay_err_local_path = 50003,  // a local path that leaves its folder
    ftplay_err_peer = 50004,        // the control connection's addresses are unreadable
    ftplay_err_size = 50005,        // a download of another length than its listing gave
    ftplay_err_data_early = 50006,  // too much data before the transfer was announced
    ftplay_err_listing_long = 50007,  // a folder listing over the size cap
};
// The most a folder listing may hold; a longer one ends with ftplay_err_listing_long.
inline constexpr std::uint64_t ftplay_listing_cap = 64u * 1024 * 1024;

// The debug callback: gets "`06" + each line sent, "`07" + each line received.
using ftplay_debug_callback = std::function<void(const std::string&)>;

// ---- the owner's operations ----
void ftplay_setup(ftplay_debug_callback debug, std::uint32_t timeout_seconds);
// Throws plat::RunError with code 0 after queuing the error answer of a
// request the message layer refused at once.
void ftplay_open(const std::string& host, std::uint16_t port, plat::Win window, std::uint32_t msg_id);
std::optional<ftp_answer> ftplay_next_answer(Conn c);
std::pair<int, std::string> ftplay_last_error();
void ftplay_shutdown();

// ---- sequences ----
void ftplay_login(Conn c, const std::string& user, const std::string& password, const std::string& account);
// Where a download may write, or an upload reads: below a folder held open,
// by the plain names in below (the folders on the way, then the file's own),
// each level opened from the one above and never through a link. Every write
// of the download (the folders made, its temporary file, the rename) is
// relative to them, and so is every open of the upload's file.
struct ftplay_local_base {
    std::shared_ptr<const plat::DirHandle> folder;
    std::vector<std::string> below;
};
// With base, the file is read from there (local_file names it in answers and
// lines), and only a plain file: a link or no folder on its way, a link in
// the file's place, or base's folder no longer at its path, refuses it
// (ftplay_err_local_path) before anything goes to the server. Without,
// local_file is a path taken as it stands, and only a file of the program's
// own "_temp": any other is refused the same way, logged.
void ftplay_upload(Conn c, const std::string& local_file, const std::string& remote_file, int passive,
                   std::optional<ftplay_local_base> base = std::nullopt);
// The local file opened for reading as an upload reads it: from base when
// there is one, else by its path (a "_temp" file only). Throws
// plat::RunError, ftplay_err_local_path (logged) for a refusal.
std::shared_ptr<plat::BinFile> ftplay_open_local(const std::string& local_file,
                                                 const std::optional<ftplay_local_base>& base);
// With listed_size, a download that brings another number of bytes fails
// (ftplay_err_size) and leaves the local file as it was; the first byte past
// it ends the download at once. With base, the file
// is written there (local_file names it in answers and lines); a link or no
// folder on its way, or base's folder no longer at its path, refuses it
// (ftplay_err_local_path). Without, local_file is a path taken as it stands,
// and only a file of the program's own "_temp": any other is refused the
// same way, logged, and nothing is written.
void ftplay_download(Conn c, const std::string& local_file, const std::string& remote_file, std::uint32_t start_count,
                     int passive, std::optional<std::uint64_t> listed_size = std::nullopt,
                     std::optional<ftplay_local_base> base = std::nullopt);
void ftplay_list_folder(Conn c, const std::string& local_file, const std::string& remote_dir, int passive);
void ftplay_append(Conn c, const std::string& local_file, const std::string& remote_file, int passive);
void ftplay_store_unique(Conn c, const std::string& local_file, int passive);
void ftplay_renamefile(Conn c, const std::string& old_name, const std::string& new_name);
void ftplay_logout(Conn c);

// ---- single commands ----
void ftplay_user(Conn c, const std::string& name);
void ftplay_pass(Conn c, const std::string& password);
void ftplay_acct(Conn c, const std::string& account);
void ftplay_cdup(Conn c);
void ftplay_cwd(Conn c, const std::string& dir);
void ftplay_smnt(Conn c, const std::string& path);
void ftplay_quit(Conn c);
void ftplay_rein(Conn c);
void ftplay_type(Conn c, const std::string& type);
void ftplay_mode(Conn c, char mode);
void ftplay_stru(Conn c, char structure);
void ftplay_pasv(Conn c);
void ftplay_stor(Conn c, const std::string& local_file, const std::string& remote_file);
void ftplay_appe(Conn c, const std::string& local_file, const std::string& remote_file);
void ftplay_retr(Conn c, const std::string& local_file, const std::string& remote_file, std::uint32_t count);
void ftplay_stou(Conn c, const std::string& local_file);
void ftplay_rnfr(Conn c, const std::string& old_name);
void ftplay_rnto(Conn c, const std::string& new_name);
void ftplay_dele(Conn c, const std::string& remote_path);
void ftplay_list(Conn c, const std::string& local_file, const std::string& remote_dir);
void ftplay_nlst(Conn c, const std::string& local_file, const std::string& remote_dir);
void ftplay_rest(Conn c, const std::string& marker);
void ftplay_allo(Conn c, std::int32_t size);
void ftplay_allo_record(Conn c, std::int32_t size, std::int32_t record_size);
void ftplay_abor(Conn c);
void ftplay_rmd(Conn c, const std::string& remote_dir);
void ftplay_mkd(Conn c, const std::string& remote_dir);
void ftplay_pwd(Conn c);
void ftplay_syst(Conn c);
void ftplay_stat(Conn c);
void ftplay_stat(Conn c, const std::string& path);
void ftplay_help(Conn c);
void ftplay_help(Conn c, const std::string& topic);
void ftplay_noop(Conn c);
void ftplay_site(Conn c, const std::string& text);

// ---- for tests: what the layer holds ----
struct ftplay_view {
    std::optional<ftp_command> pending;  // of the session
    std::vector<int> reply_timers;       // timer ids, oldest first
    std::vector<int> connect_timers;     // of every attempt
    std::vector<int> data_timers;        // accept and connection time-outs
    std::size_t queued_answers = 0;
    bool established = false;
    std::optional<std::uint16_t> busy_port;
    bool answer_held = false;  // a broken data connection's answer awaits the final reply
    bool data_up = false;       // the data connection is in service
    std::uint64_t data_in = 0;  // bytes a download's data connection brought, early ones too
    bool data_ended = false;    // the server closed that connection
};
ftplay_view ftplay_inspect(Conn c);
plat::Win ftplay_window();

}  // namespace ftp
