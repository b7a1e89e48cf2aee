// The one line sender and a builder for each single command.
#include <initializer_list>

#include "core/log.h"
#include "ftp/layer_internal.h"

namespace ftp {

namespace detail {

bool argument_ok(Conn c, const std::string& arg) {
    // The length 3 is given because the literal would otherwise end at its NUL, and NUL would pass
    // the check.
    if (arg.find_first_of(std::string("\r\n\0", 3)) == std::string::npos) return true;
    // A line break would end the command early and start another one.
    core::log_at(core::LogLevel::error, "Command refused: an argument holds CR, LF or NUL");
    // The refusal is logged in either case, but only a live session has an owner to report it to.
    if (Session* s = session(c)) ftplay_report_error(c, s->owner, ftplay_err_argument);
    return false;
}

// Expects a line ending in a bare LF and adds the CR itself. log_text is what the sent entry in
// the log shows, so a caller can mask a secret there. Returns false only when the send itself
// throws.
bool ftplay_send_line(Conn c, const std::string& line, const std::string& log_text) {
    net::Binary data;
    data.reserve(line.size() + 4);
    // "NOOP\n" goes out as the six bytes "NOOP\r\n".
    for (char ch : line) {
        if (ch == '\n') data.push_back('\r');
        data.push_back(static_cast<std::uint8_t>(ch));
    }
    // The line's deadline replaces any before it, and runs before the send:
    // the send lets events through, and a quick reply may be handled inside it.
    Session* s = session(c);
    // Remembers whether an earlier line still awaits its reply, since the flag is overwritten
    // below and a failed send has to put it back.
    const bool was_due = s && s->reply_due;
    if (s) {
        s->reply_due = true;
        // The verb ends at the first blank or line end: "CWD /pub\n" gives "CWD", and "PASV\n"
        // gives "PASV".
        s->line_verb = line.substr(0, line.find_first_of(" \n"));
        s->answer_owed = true;
        s->preliminary_taken = false;
        s->late_taken = false;
    }
    if (s) s->reply_timer.stop();
    start_reply_timer_now(c);
    ftplay_type_line(c, line);
    // Logged before the send for the same reason: a reply handled inside it
    // would otherwise be logged before its command.
    ftplay_debug(core::log_level_prefix(core::LogLevel::sent) + log_text);
    try {
        net::msglay_send(c, std::move(data));
    } catch (const plat::RunError& e) {
        // Nothing of this line awaits a reply.
        if ((s = session(c))) {
            // The session was looked up anew because events handled inside the send may have ended
            // it. An earlier line's claim to a reply survives the failure; without one, nothing is
            // due.
            s->reply_due = was_due;
            s->reply_timer.stop();
        }
        // Answered first: the deadline is then the earlier line's alone.
        ftplay_session_error(c, e.code, 0);
        keep_deadline(c);
        return false;
    }
    return true;
}

namespace {

// Records the pending command, then sends the line. Nothing happens without
// a session or with an argument that would break the line.
void build(Conn c, const ftp_command& pending, const std::string& line,
           std::initializer_list<const std::string*> args = {}, const std::string* log_text = nullptr) {
    // Checked before the arguments, so a call without a session stays silent instead of logging a
    // refusal.
    if (!session(c)) return;
    for (const std::string* a : args)
        if (!argument_ok(c, *a)) return;
    // The pending command is in place before the send, because a reply handled inside the send has
    // to find the command it belongs to.
    set_pending(c, pending);
    ftplay_send_line(c, line, log_text ? *log_text : line);
}

void set_recvfile(Conn c, const std::string& local_file, std::uint32_t count) {
    if (Session* s = session(c)) s->transfer.data_recvfile = DataRecvfile{local_file, count};
}

// Shared by LIST and NLST. The listing is pending as a retr, so it arrives in local_file the way a
// download does; the remote name stays empty, unlike in ftplay_retr. A refused folder name returns
// before the receive file or the pending command is touched.
void list_like(Conn c, const char* verb, const std::string& local_file, const std::string& remote_dir) {
    if (!session(c) || !argument_ok(c, remote_dir)) return;
    set_recvfile(c, local_file, 0);
    set_pending(c, command_of(cmd::retr, local_file, ""));
    ftplay_send_line(c, std::string(verb) + " " + remote_dir + "\n", std::string(verb) + " " + remote_dir + "\n");
}

}  // namespace

}  // namespace detail

using namespace detail;

// The name is built into the line and also handed over by pointer, because build checks only the
// texts in that list.
void ftplay_user(Conn c, const std::string& name) { build(c, command_of(cmd::user), "USER " + name + "\n", {&name}); }
void ftplay_pass(Conn c, const std::string& password) {
    static const std::string masked = "PASS *****\n";
    // The real line goes to the server, while the stars replace it as the log text.
    build(c, command_of(cmd::pass), "PASS " + password + "\n", {&password}, &masked);
}
void ftplay_acct(Conn c, const std::string& account) {
    static const std::string masked = "ACCT *****\n";
    build(c, command_of(cmd::acct), "ACCT " + account + "\n", {&account}, &masked);
}
void ftplay_cdup(Conn c) { build(c, command_of(cmd::cdup), "CDUP\n"); }
void ftplay_cwd(Conn c, const std::string& dir) { build(c, command_of(cmd::cwd), "CWD " + dir + "\n", {&dir}); }
void ftplay_smnt(Conn c, const std::string& path) { build(c, command_of(cmd::smnt), "SMNT " + path + "\n", {&path}); }
void ftplay_quit(Conn c) { build(c, command_of(cmd::quit), "QUIT\n"); }
void ftplay_rein(Conn c) { build(c, command_of(cmd::rein), "REIN\n"); }
void ftplay_type(Conn c, const std::string& type) { build(c, command_of(cmd::type), "TYPE " + type + "\n", {&type}); }
// The letter becomes a one-character text so that it passes the same check as longer arguments; a
// line feed given as the mode is refused.
void ftplay_mode(Conn c, char mode) {
    std::string m(1, mode);
    build(c, command_of(cmd::mode), "MODE " + m + "\n", {&m});
}
void ftplay_stru(Conn c, char structure) {
    std::string s(1, structure);
    build(c, command_of(cmd::stru), "STRU " + s + "\n", {&s});
}
void ftplay_pasv(Conn c) { build(c, command_of(cmd::pasv), "PASV\n"); }
void ftplay_stor(Conn c, const std::string& local_file, const std::string& remote_file) {
    // Only the remote name is checked, as the local one never enters the line; it travels in the
    // pending command instead.
    build(c, command_of(cmd::stor, local_file, ""), "STOR " + remote_file + "\n", {&remote_file});
}
void ftplay_appe(Conn c, const std::string& local_file, const std::string& remote_file) {
    // Pending as a stor, though the verb differs: ftplay_send_data_event handles sent bytes only
    // while a stor is pending, so an append needs the same kind.
    build(c, command_of(cmd::stor, local_file, ""), "APPE " + remote_file + "\n", {&remote_file});
}
void ftplay_retr(Conn c, const std::string& local_file, const std::string& remote_file, std::uint32_t count) {
    if (!session(c) || !argument_ok(c, remote_file)) return;
    set_pending(c, command_of(cmd::retr, local_file, remote_file));
    // Stored before the send, since events let through by it may already need the target file and
    // the count. Listings pass 0 as the count.
    set_recvfile(c, local_file, count);
    ftplay_send_line(c, "RETR " + remote_file + "\n", "RETR " + remote_file + "\n");
}
// STOU carries no name, as the server picks one. The "*stou" in the second field, which
// ftplay_stor and ftplay_appe leave empty, tells this upload apart.
void ftplay_stou(Conn c, const std::string& local_file) { build(c, command_of(cmd::stor, local_file, "*stou"), "STOU\n"); }
// First half of a rename. Nothing here ties the halves together: the caller sends ftplay_rnto once
// the server has accepted this name.
void ftplay_rnfr(Conn c, const std::string& old_name) {
    build(c, command_of(cmd::rnfr), "RNFR " + old_name + "\n", {&old_name});
}
void ftplay_rnto(Conn c, const std::string& new_name) {
    build(c, command_of(cmd::rnto), "RNTO " + new_name + "\n", {&new_name});
}
void ftplay_dele(Conn c, const std::string& remote_path) {
    build(c, command_of(cmd::dele), "DELE " + remote_path + "\n", {&remote_path});
}
void ftplay_list(Conn c, const std::string& local_file, const std::string& remote_dir) {
    list_like(c, "LIST", local_file, remote_dir);
}
void ftplay_nlst(Conn c, const std::string& local_file, const std::string& remote_dir) {
    list_like(c, "NLST", local_file, remote_dir);
}
void ftplay_rest(Conn c, const std::string& marker) { build(c, command_of(cmd::rest), "REST " + marker + "\n", {&marker}); }
// No argument list is needed, because a number written in decimal cannot hold a line break.
void ftplay_allo(Conn c, std::int32_t size) { build(c, command_of(cmd::allo), "ALLO " + std::to_string(size) + "\n"); }
void ftplay_allo_record(Conn c, std::int32_t size, std::int32_t record_size) {
    // A size of 1000 with records of 80 gives "ALLO 1000 R 80".
    build(c, command_of(cmd::allo), "ALLO " + std::to_string(size) + " R " + std::to_string(record_size) + "\n");
}
void ftplay_abor(Conn c) { build(c, command_of(cmd::abor), "ABOR\n"); }
void ftplay_rmd(Conn c, const std::string& remote_dir) {
    build(c, command_of(cmd::rmd), "RMD " + remote_dir + "\n", {&remote_dir});
}
namespace detail {

namespace {

// Both kinds of MKD come through here; walk_step is passed on to set_pending to keep a folder
// walk's own step apart from a single command.
void send_mkd(Conn c, const std::string& remote_dir, bool walk_step) {
    if (!session(c) || !argument_ok(c, remote_dir)) return;
    // Noted before the send, because the reply may be handled inside it. The name is kept as
    // given, without the slash that may be added to the line.
    session(c)->created_dirs.push_back(remote_dir);
    set_pending(c, command_of(cmd::mkd), walk_step);
    // A server may turn a blank that ends the argument into another letter
    // (pure-ftpd makes it "_"); a slash after it names the same folder.
    const std::string line = "MKD " + remote_dir + (remote_dir.ends_with(' ') ? "/" : "") + "\n";
    ftplay_send_line(c, line, line);
}

}  // namespace

void ftplay_walk_mkd(Conn c, const std::string& folder) { send_mkd(c, folder, true); }

}  // namespace detail

void ftplay_mkd(Conn c, const std::string& remote_dir) { send_mkd(c, remote_dir, false); }
void ftplay_pwd(Conn c) { build(c, command_of(cmd::pwd), "PWD\n"); }
void ftplay_syst(Conn c) { build(c, command_of(cmd::syst), "SYST\n"); }
void ftplay_stat(Conn c) { build(c, command_of(cmd::stat), "STAT\n"); }
// An empty path is not the same as the overload without one: it still sends the blank after the
// verb.
void ftplay_stat(Conn c, const std::string& path) { build(c, command_of(cmd::stat), "STAT " + path + "\n", {&path}); }
void ftplay_help(Conn c) { build(c, command_of(cmd::help), "HELP\n"); }
void ftplay_help(Conn c, const std::string& topic) { build(c, command_of(cmd::help), "HELP " + topic + "\n", {&topic}); }
void ftplay_noop(Conn c) { build(c, command_of(cmd::noop), "NOOP\n"); }
// The text goes out whole, so it may hold several words: "CHMOD 755 a.txt" becomes "SITE CHMOD 755
// a.txt". Only CR, LF and NUL are refused.
void ftplay_site(Conn c, const std::string& text) { build(c, command_of(cmd::site), "SITE " + text + "\n", {&text}); }

}  // namespace ftp
