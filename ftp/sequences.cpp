// Multi-step exchanges (login, transfers, rename) and the rules that act on
// a reply by the pending command.
#include <algorithm>
#include <initializer_list>

#include "core/local_places.h"
#include "ftp/layer_internal.h"

namespace ftp {

namespace detail {

namespace {

bool has_pasv(Conn c) {
    Session* s = session(c);
    return s && s->pasv_answer;
}

void seq_answer(Conn c, int code, const char* what) {
    ftplay_report(c, ans::seq{static_cast<std::uint32_t>(code),
                              std::string("VOVuzevi >> command ") + what + " successful, sequence must be continued"});
}

// The transfer was announced: flag it, guard the data connection, start.
// An active listener takes the server's connection from now on.
void announced(Conn c, DataRole role) {
    session(c)->transfer.data_open = true;
    if (auto s = data_socket(c, role)) {
        ftplay_arm_accept_timer(*s);
        net::msglay_accept_held(*s);  // nothing for a socket that was not held
    }
    bool upload = role == DataRole::sending;
    if (upload) ftplay_upload_start(c);
    else ftplay_download_start(c);
}

// The reply to TYPE of a transfer: connect to a passive address when one
// waits, then the transfer command.
bool type_done(Conn c, const ftp_command& p) {
    switch (p.kind) {
        case cmd::stor:
            if (has_pasv(c) && !use_pasv_answer(c, DataRole::sending)) return false;
            if (p.second == "*stou") ftplay_stou(c, p.first);
            else ftplay_folder_walk(c, p.first, p.second, "", p.second, "stor");
            return true;
        case cmd::appendfile:
            if (has_pasv(c) && !use_pasv_answer(c, DataRole::sending)) return false;
            ftplay_folder_walk(c, p.first, p.second, "", p.second, "appe");
            return true;
        case cmd::listfile:
            if (has_pasv(c) && !use_pasv_answer(c, DataRole::receiving)) return false;
            ftplay_list(c, p.first, p.second);
            return true;
        case cmd::retr: {
            const auto& rf = session(c)->transfer.data_recvfile;
            if (!rf || rf->local_file != p.first) return false;
            std::uint32_t count = rf->count;
            if (has_pasv(c) && !use_pasv_answer(c, DataRole::receiving)) return false;
            ftplay_retr(c, p.first, p.second, count);
            return true;
        }
        default:
            return false;
    }
}

// The end of a transfer never announced, or a reply no transfer has (a
// 220): nothing can finish the transfer any more, so it ends with its data
// connection, and the reply is answered as one the layer does not know.
bool transfer_unfinished(Conn c) {
    ftplay_close_data(c);
    return false;
}

bool is_transfer(cmd k) { return k == cmd::stor || k == cmd::retr || k == cmd::listfile || k == cmd::appendfile; }

// A step of a sequence goes on only from the reply to the line that asks
// for it: the same reply to a later line is out of place, and taking it
// would send that step's line again, as often as the server repeats it.
bool replies_to(Conn c, std::initializer_list<const char*> verbs) {
    const Session* s = session(c);
    return s && std::find(verbs.begin(), verbs.end(), s->line_verb) != verbs.end();
}

// The reply 200 to a transfer's TYPE I: the type is known from now on.
void type_taken(Conn c) {
    Session* s = session(c);
    if (!s || !s->type_asked) return;
    s->type_asked = false;
    s->type_image = true;
}

// Whether the reply rule of TYPE would carry the transfer on: a passive
// address that parses (or none waiting), and for a download its record.
bool goes_on_without_type(Conn c, const ftp_command& p) {
    const Session& s = *session(c);
    bool parses = !s.pasv_answer || ftplay_pasv_parse(s.pasv_answer->inner).has_value();
    switch (p.kind) {
        case cmd::stor:
        case cmd::appendfile:
        case cmd::listfile:
            return parses;
        case cmd::retr:
            return parses && s.transfer.data_recvfile && s.transfer.data_recvfile->local_file == p.first;
        default:
            return false;
    }
}

// Lines after which the transfer type is still what it was.
bool keeps_type(const std::string& line) {
    static const char* const verbs[] = {"PASV", "PORT", "STOR", "APPE", "STOU", "RETR", "LIST", "NLST",
                                        "MKD",  "RMD",  "CWD",  "CDUP", "PWD",  "DELE", "RNFR", "RNTO",
                                        "NOOP", "SYST", "STAT", "HELP", "ABOR", "ALLO", "REST"};
    std::string verb = line.substr(0, line.find_first_of(" \n"));
    for (const char* v : verbs)
        if (verb == v) return true;
    return false;
}

}  // namespace

void ftplay_type_line(Conn c, const std::string& line) {
    Session* s = session(c);
    if (!s) return;
    s->type_asked = false;
    if (line == "TYPE I\n" && is_transfer(s->pending.kind)) {
        s->type_asked = true;
        return;
    }
    if (!keeps_type(line)) s->type_image = false;
}

bool ftplay_pending_reply(Conn c, const ftp_command& p, int code) {
    const bool type_reply = code == 200 && is_transfer(p.kind) && replies_to(c, {"TYPE"});
    if (type_reply) type_taken(c);
    switch (p.kind) {
        case cmd::stor:
            if (type_reply) return type_done(c, p);
            if (code == 150 || code == 125) {
                announced(c, DataRole::sending);
                return true;
            }
            // Some servers end a transfer with 250.
            if ((code == 226 || code == 250) && session(c)->transfer.data_open) {
                session(c)->transfer.data_close = true;
                ftplay_upload_finish(c);
                return true;
            }
            return transfer_unfinished(c);
        case cmd::retr:
            if (type_reply) return type_done(c, p);
            if (code == 150 || code == 125) {
                announced(c, DataRole::receiving);
                return true;
            }
            if ((code == 226 || code == 250) && session(c)->transfer.data_open) {
                session(c)->transfer.data_close = true;
                ftplay_download_finish(c);
                return true;
            }
            return transfer_unfinished(c);
        case cmd::listfile:
        case cmd::appendfile:
            return type_reply && type_done(c, p);
        case cmd::ini:
            ftplay_report(c, ans::connect{p.first, p.port});
            return true;
        case cmd::user: seq_answer(c, code, "USER"); return true;
        case cmd::pass: seq_answer(c, code, "PASS"); return true;
        case cmd::rnfr: seq_answer(c, code, "RNFR"); return true;
        case cmd::rest: seq_answer(c, code, "REST"); return true;
        case cmd::pasv: {
            if (code != 227) return false;
            auto& r = session(c)->pasv_answer;
            std::string reply = r ? r->reply : std::string();
            r.reset();
            ftplay_report(c, ans::ok_str{reply});
            return true;
        }
        case cmd::cdup:
        case cmd::cwd:
        case cmd::type:
        case cmd::port:
        case cmd::mode:
        case cmd::stru:
        case cmd::rein:
        case cmd::smnt:
        case cmd::noop:
        case cmd::site:
        case cmd::rnto:
        case cmd::dele:
        case cmd::rmd:
        case cmd::allo:
            ftplay_report(c, ans::ok{});
            return true;
        case cmd::abor:
            ftplay_close_data(c);
            ftplay_report(c, ans::ok{});
            return true;
        case cmd::renamefile:
            if (!replies_to(c, {"RNFR"})) return false;
            ftplay_rnto(c, p.first);
            return true;
        case cmd::login: {
            if (code == 331 && replies_to(c, {"USER"})) {
                ftplay_send_line(c, "PASS " + p.first + "\n", "PASS *****\n");
                return true;
            }
            if (code == 332 && replies_to(c, {"USER", "PASS"})) {
                ftplay_send_line(c, "ACCT " + p.second + "\n", "ACCT *****\n");
                return true;
            }
            return false;
        }
        case cmd::prep_file_trans: {
            if (!replies_to(c, {"PASV", "PORT"})) return false;
            // The transfer is pending before TYPE leaves: its reply may be
            // handled inside the send.
            ftp_command next = command_of(p.transfer, p.first, p.second);
            set_pending(c, next);
            // A connection known to be in image type already goes on as
            // after the reply to TYPE I, one round trip sooner.
            if (session(c)->type_image && goes_on_without_type(c, next)) return type_done(c, next);
            ftplay_send_line(c, "TYPE I\n", "TYPE I\n");
            return true;
        }
        default:
            return false;
    }
}

}  // namespace detail

using namespace detail;

void ftplay_login(Conn c, const std::string& user, const std::string& password, const std::string& account) {
    if (!session(c)) return;
    for (const std::string* a : {&user, &password, &account})
        if (!argument_ok(c, *a)) return;
    set_pending(c, command_of(cmd::login, password, account));
    ftplay_send_line(c, "USER " + user + "\n", "USER " + user + "\n");
}

namespace {

// A download with no folder held for it writes only the program's own
// "_temp" files; any other is refused before anything goes to the server.
bool own_target(Conn c, const std::string& local_file, const std::optional<ftplay_local_base>& base) {
    if (base || core::local_own_temp_file(local_file)) return true;
    ftplay_report_error(c, session(c)->owner, ftplay_err_local_path);
    return false;
}

// The pending command is recorded before PORT or PASV leaves: a quick
// server's reply is handled inside the send.
void transfer(Conn c, int passive, DataRole role, cmd what, const std::string& local_file, const std::string& remote,
              std::optional<ftplay_local_base> base = std::nullopt) {
    if (!session(c) || !argument_ok(c, remote)) return;
    if (role == DataRole::receiving && !own_target(c, local_file, base)) return;
    if (role == DataRole::sending) {
        // The source is opened before anything goes to the server: a file
        // that cannot be read must not leave an emptied file there.
        auto& f = session(c)->f_read;
        f.reset();
        try {
            f = ftplay_open_source(c, local_file, std::move(base));
        } catch (const plat::RunError& e) {
            ftplay_report_error(c, session(c)->owner, e.code, std::string("Local file not readable: ") + e.what());
            return;
        }
    }
    ftp_command p = command_of(cmd::prep_file_trans, local_file, remote);
    p.transfer = what;
    ftplay_open_data(passive, c, role, [&] { set_pending(c, p); });
}

}  // namespace

void ftplay_upload(Conn c, const std::string& local_file, const std::string& remote_file, int passive,
                   std::optional<ftplay_local_base> base) {
    transfer(c, passive, DataRole::sending, cmd::stor, local_file, remote_file, std::move(base));
}

void ftplay_download(Conn c, const std::string& local_file, const std::string& remote_file, std::uint32_t start_count,
                     int passive, std::optional<std::uint64_t> listed_size, std::optional<ftplay_local_base> base) {
    Session* r = session(c);
    if (!r || !argument_ok(c, remote_file) || !own_target(c, local_file, base)) return;
    ftp_command p = command_of(cmd::prep_file_trans, local_file, remote_file);
    p.transfer = cmd::retr;
    r->listed_size.reset();
    if (listed_size) r->listed_size = ListedSize{local_file, *listed_size};
    r->local_base.reset();
    if (base) r->local_base = LocalBase{local_file, std::move(*base)};
    ftplay_open_data(passive, c, DataRole::receiving, [&] {
        if (Session* s = session(c)) s->transfer.data_recvfile = DataRecvfile{local_file, start_count};
        set_pending(c, p);
    });
}

void ftplay_list_folder(Conn c, const std::string& local_file, const std::string& remote_dir, int passive) {
    transfer(c, passive, DataRole::receiving, cmd::listfile, local_file, remote_dir);
}

void ftplay_append(Conn c, const std::string& local_file, const std::string& remote_file, int passive) {
    transfer(c, passive, DataRole::sending, cmd::appendfile, local_file, remote_file);
}

void ftplay_store_unique(Conn c, const std::string& local_file, int passive) {
    transfer(c, passive, DataRole::sending, cmd::stor, local_file, "*stou");
}

void ftplay_renamefile(Conn c, const std::string& old_name, const std::string& new_name) {
    if (!session(c) || !argument_ok(c, old_name) || !argument_ok(c, new_name)) return;
    set_pending(c, command_of(cmd::renamefile, new_name));
    ftplay_send_line(c, "RNFR " + old_name + "\n", "RNFR " + old_name + "\n");
}

void ftplay_logout(Conn c) { ftplay_quit(c); }

}  // namespace ftp
