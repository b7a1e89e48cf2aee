// The FTP session: its commands, one at a time, each waiting for its answer
// while window events keep flowing; the answers, reconnection and the
// command log.
#include <algorithm>
#include <map>
#include <variant>

#include "core/datafile.h"
#include "core/flags.h"
#include "core/log.h"
#include "core/statusline.h"
#include "core/temp_folder.h"
#include "core/work.h"
#include "platform/error.h"
#include "platform/files.h"
#include "platform/files_stream.h"
#include "platform/scope_guard.h"
#include "transfer/queue_internal.h"
#include "transfer/runs_internal.h"
#include "transfer/session_facts_internal.h"
#include "transfer/transfer.h"

namespace transfer {

namespace {

constexpr std::uint32_t answer_msg = ftp::ftplay_answer_msg;

void show_and_log(const std::string& text) {
    core::status_text_set(text);
    core::log_at(core::LogLevel::info, text);
}

bool view_hidden(const char* key) { return core::cfgi_get("_view_", key) == std::int64_t(0); }

bool starts(const std::string& s, const std::string& prefix) { return s.rfind(prefix, 0) == 0; }

// The debug callback of the layer: the sent commands and the replies, as
// the view flags let them through; a keep-alive NOOP and its reply may be hidden.
void ftp_debug(const std::string& text) {
    const std::string sent_prefix = core::log_level_prefix(core::LogLevel::sent);
    const bool sent = starts(text, sent_prefix),
               received = starts(text, core::log_level_prefix(core::LogLevel::received));
    if (sent && view_hidden("commands")) return;
    if (received && view_hidden("responses")) return;
    if (starts(text, sent_prefix + "NOOP") && view_hidden("noop")) return;
    auto& f = class_facts();
    if (f.noop_sent) {
        f.noop_sent = false;
        if (received && view_hidden("noop")) return;
    }
    std::string line = text;
    if (!line.empty() && line.back() == '\n') line.pop_back();
    core::log_message(line);
}

// The hidden window: one answer per notice.
plat::Answer session_window_eh(plat::Win w, const plat::Event& e) {
    if (e.kind != plat::Ev::native || e.msg != answer_msg) return plat::Answer::declined();
    auto& f = class_facts();
    auto it = f.object_window.find(w);
    if (it == f.object_window.end()) return plat::Answer::declined();
    SessionPtr s = it->second.lock();
    if (!s) return plat::Answer::declined();
    auto c = static_cast<ftp::Conn>(e.wparam);
    auto a = ftp::ftplay_next_answer(c);
    if (!a) return plat::Answer::declined();
    core::status_text_set(" ");
    return s->ftp_process_answer(*a, c) ? plat::Answer::done(0) : plat::Answer::declined();
}

}  // namespace

ClassFacts& class_facts() { return core::module_facts<ClassFacts>(); }

plat::ScopeGuard step_flag(std::string_view name, bool refresh_at_end) {
    core::flag_add(name, "");
    core::menu_states_refresh();
    std::string n(name);
    return plat::ScopeGuard([n, refresh_at_end] {
        core::flags_remove(n);
        if (refresh_at_end) core::menu_states_refresh();
    });
}

FtpSession::FtpSession()
    : listing_([this](const std::string& dir, const std::string& local) { return list_folder(dir, local); },
               listing_file_default()) {}

void FtpSession::ftp_session_init(Callback callback) { callback_ = std::move(callback); }

bool FtpSession::begin_wait() {
    if (wait_) return false;
    wait_ = true;
    return true;
}

void FtpSession::repeat_wait() {
    core::WorkMarker busy;
    SessionPtr keep = shared_from_this();
    // The command is on its way: the last file's bookkeeping meanwhile.
    if (wait_ && !closed_) run_after_send();
    // Asleep until something comes: the answer, Stop, the layer's deadline,
    // or the time the records written so far are due for their commit.
    int until_flush = run_files_flush_old();
    while (wait_ && !closed_) {
        plat::process_pending_wait(until_flush);
        until_flush = run_files_flush_old();
    }
}

void FtpSession::command(const std::string& doing, const std::function<void(ftp::Conn)>& call) {
    last_ok_ = false;
    if (closed_ || !socket_ || !begin_wait()) return;
    doing_ = doing;
    try {
        call(*socket_);
    } catch (const plat::RunError&) {
        return;  // the layer queued an error answer, which ends `wait`
    }
    repeat_wait();
}

void FtpSession::transfer_command(core::LogLevel level, const std::string& text, const std::string& doing,
                                  const std::function<void(ftp::Conn)>& call) {
    last_ok_ = false;
    if (closed_ || !socket_) return;
    core::log_at(level, text);
    core::status_text_set(text);
    core::status_icon_set(core::log_level_code(level));
    file_moving_begin(*this);
    plat::ScopeGuard moved([] { file_moving_end(); });
    command(doing, call);
}

void FtpSession::upload_file(const std::string& local, const std::string& remote,
                             std::optional<ftp::ftplay_local_base> base) {
    int passive = passive_;
    transfer_command(core::LogLevel::sending, "Sending " + local, "sending " + local + " to " + remote,
                     [&](ftp::Conn c) { ftp::ftplay_upload(c, local, remote, passive, base); });
}

void FtpSession::download_file(const std::string& local, const std::string& remote,
                               std::optional<std::uint64_t> listed_size,
                               std::optional<ftp::ftplay_local_base> base) {
    int passive = passive_;
    transfer_command(core::LogLevel::receiving, "Receiving " + remote, "receiving " + remote + " into " + local,
                     [&](ftp::Conn c) { ftp::ftplay_download(c, local, remote, 0, passive, listed_size, base); });
}

void FtpSession::delete_remotefile(const std::string& remote) {
    command("deleting " + remote, [&](ftp::Conn c) { ftp::ftplay_dele(c, remote); });
}

void FtpSession::rename_remotefile(const std::string& from, const std::string& to) {
    command("renaming " + from + " to " + to, [&](ftp::Conn c) { ftp::ftplay_renamefile(c, from, to); });
}

void FtpSession::make_remotedir(const std::string& dir) {
    command("making folder " + dir, [&](ftp::Conn c) { ftp::ftplay_mkd(c, dir); });
}

void FtpSession::remove_remotedir(const std::string& dir) {
    command("removing folder " + dir, [&](ftp::Conn c) { ftp::ftplay_rmd(c, dir); });
}

void FtpSession::chmod_remotefile(const std::string& remote, const std::string& bits) {
    std::string text = "CHMOD " + bits + " " + remote;
    command("changing the rights of " + remote + " to " + bits, [&](ftp::Conn c) { ftp::ftplay_site(c, text); });
}

bool FtpSession::list_folder(const std::string& dir, const std::string& local_file) {
    if (closed_ || !socket_ || wait_) return false;
    // "_temp" gone meanwhile is made again private, not by the download.
    if (plat::folder_of(local_file) == core::temp_folder() && !plat::dir_exists(core::temp_folder()))
        core::temp_folder_create();
    int passive = passive_;
    const std::string doing = "listing " + dir;
    // A server may split LIST's argument at its blanks or take it as a
    // pattern, and list another folder: the folder is entered and listed
    // from inside. Without a login folder to come back to, LIST names it.
    const std::optional<std::string> home = dir.empty() ? std::nullopt : login_folder();
    const bool enter = home && dir != *home;
    bool inside = false;
    if (enter) {
        command(doing, [&](ftp::Conn c) { ftp::ftplay_cwd(c, dir); });
        inside = last_ok_;
    }
    bool listed = false;
    if (!enter || inside) {
        const std::string named = home ? std::string() : dir;
        command(doing, [&](ftp::Conn c) { ftp::ftplay_list_folder(c, local_file, named, passive); });
        listed = last_ok_;
    }
    if (inside) {
        command("returning to " + *home + " after " + doing, [&](ftp::Conn c) { ftp::ftplay_cwd(c, *home); });
        // Every later path would be taken inside the listed folder.
        if (!last_ok_ && socket_ && !closed_) {
            core::log_at(core::LogLevel::error, "Connection given up: the way back from " + dir + " failed");
            connection_lost();
        }
    }
    // A listing cut short is no listing: its missing lines would read as
    // files that are gone.
    if (!listed) plat::remove_file(local_file);
    return true;
}

std::optional<std::string> FtpSession::login_folder() {
    if (!socket_) return std::nullopt;
    if (!login_folder_ || login_folder_->first != *socket_) {
        command("asking for the current folder", [](ftp::Conn c) { ftp::ftplay_pwd(c); });
        if (!socket_) return std::nullopt;
        std::optional<std::string> at = last_ok_ ? pwd_reply_folder(last_text_) : std::nullopt;
        if (!at) core::log_at(core::LogLevel::info, "The server names no current folder: LIST names each folder");
        login_folder_ = {*socket_, at};
    }
    return login_folder_->second;
}

void FtpSession::send_noop() {
    if (wait_ || closed_ || !socket_) return;
    class_facts().noop_sent = true;
    command("keeping the connection alive", [](ftp::Conn c) { ftp::ftplay_noop(c); });
}

bool FtpSession::connect_login(const ConnectArgs& a) {
    if (closed_) return false;
    SessionPtr keep = shared_from_this();
    auto& f = class_facts();
    f.stop = false;
    plat::ScopeGuard end = step_flag(core::flag_key::connect, true);
    if (window_ == plat::no_win) {
        plat::Win parent = core::global_facts().main;
        if (!plat::alive(parent)) parent = plat::desktop();
        window_ = plat::create_modeless(parent, "", plat::Rect{0, 0, 0, 0}, plat::st_invisible | plat::st_disabled,
                                        session_window_eh);
        plat::set_native_delivery(window_, true);
        f.object_window[window_] = weak_from_this();
    }
    passive_ = a.passive;
    // The proxy changes only where the control connection goes and the login name.
    std::optional<Retries> target;
    std::string login;
    if (a.proxy_use == 1) {
        target = Retries{a.retries, a.proxy_host, a.proxy_port};
        login = a.user + "@" + a.host;
    } else if (a.proxy_use == 0) {
        target = Retries{a.retries, a.host, a.port};
        login = a.user;
    }
    retries_ = target;
    ftp::ftplay_setup(ftp_debug, std::uint32_t(a.timeout));
    show_and_log("Establishing connection with remote server");
    if (target) doing_ = "connecting to " + target->host + " port " + std::to_string(target->port);
    if (target && begin_wait()) {
        try {
            ftp::ftplay_open(target->host, target->port, window_, answer_msg);
            repeat_wait();
        } catch (const plat::RunError&) {
        }
    }
    if (socket_ && !closed_) {
        show_and_log("Logging in");
        logging_ = true;
        doing_ = "logging in";
        if (begin_wait()) {
            try {
                ftp::ftplay_login(*socket_, login, a.password, "");
                repeat_wait();
            } catch (const plat::RunError&) {
            }
        }
    }
    end.run();
    return socket_ && logged_ && !closed_;
}

void FtpSession::close_connection() {
    auto& f = class_facts();
    f.stop = true;
    wait_ = false;
    f.static_wait = false;
    if (closed_) return;
    closed_ = true;
    core::log_at(core::LogLevel::info, "Closing FTP layer");
    ftp::ftplay_shutdown();
}

void FtpSession::ftp_session_destroy() {
    if (window_ == plat::no_win) return;
    auto& f = class_facts();
    f.object_window.erase(window_);
    f.static_wait = false;
    f.stop = false;
    ftp::ftplay_shutdown();
    if (plat::alive(window_)) plat::destroy(window_);
    window_ = plat::no_win;
    closed_ = true;
    wait_ = false;
}

void FtpSession::answer_to_callback(const ftp::ftp_answer& a) {
    if (callback_) callback_(a, *this);
}

namespace {

// A reply's text is its line as received: the code before it and its line
// end would stand twice or break the log line. A text that is only the
// number leaves the words to the system's reason.
std::string error_words(const std::string& number, std::string text) {
    for (char& ch : text)
        if (ch == '\r' || ch == '\n') ch = ' ';
    while (!text.empty() && text.back() == ' ') text.pop_back();
    if (text.rfind(number, 0) == 0 && (text.size() == number.size() || text[number.size()] == ' '))
        text.erase(0, std::min(text.size(), number.size() + 1));
    return text;
}

}  // namespace

void FtpSession::report_error(std::int64_t code, const std::string& given) {
    const std::string number = std::to_string(code);
    std::string text = error_words(number, given);
    // What failed and the system's reason, so that the line tells it alone;
    // an answer that comes when nothing waits belongs to no command.
    const std::string what = wait_ ? doing_ : std::string();
    std::string reason = code >= 0 && code <= INT32_MAX ? plat::error_reason(static_cast<int>(code)) : std::string();
    if (text.empty()) std::swap(text, reason);
    if (!reason.empty() && text.find(reason) != std::string::npos) reason.clear();
    std::string line = "Error: " + text + (text.empty() ? "" : " ") + "(code=" + number + ")";
    if (!what.empty() || !reason.empty())
        line += " - " + what + (what.empty() || reason.empty() ? "" : ": ") + reason;
    core::log_at(core::LogLevel::error, line);
    core::status_icon_set("05");
}

bool FtpSession::ftp_process_answer(const ftp::ftp_answer& a, ftp::Conn c) {
    SessionPtr keep = shared_from_this();
    // Removes the one pending mark; without one the rule stops there.
    auto end_wait = [this] {
        if (!wait_) return false;
        wait_ = false;
        return true;
    };
    if (auto* x = std::get_if<ftp::ans::connect>(&a)) {
        socket_ = c;
        core::log_at(core::LogLevel::info, x->host + ": connection established (port=" + std::to_string(x->port) + ")");
        return end_wait();
    }
    if (logging_) {
        logging_ = false;
        if (!std::holds_alternative<ftp::ans::ok>(a)) {
            // Only the server's refusal says the password is wrong: a
            // time-out or a broken connection is told as what it is.
            if (auto* x = std::get_if<ftp::ans::error>(&a)) report_error(x->code, x->text);
            else core::log_at(core::LogLevel::error, "Can't login: incorrect password");
            core::status_icon_set("05");
            wait_ = false;
            answer_to_callback(ftp::ans::close{});
            return true;
        }
        logged_ = true;
    }
    if (std::holds_alternative<ftp::ans::ok>(a) || std::holds_alternative<ftp::ans::ok_str>(a)) {
        if (!end_wait()) return false;
        last_ok_ = true;
        auto* with_text = std::get_if<ftp::ans::ok_str>(&a);
        last_text_ = with_text ? with_text->text : std::string();
        answer_to_callback(ftp::ans::ok{});
        return true;
    }
    std::optional<std::pair<std::int64_t, std::string>> err;
    if (auto* x = std::get_if<ftp::ans::error>(&a)) err = {{x->code, x->text}};
    if (auto* x = std::get_if<ftp::ans::error_rep>(&a)) err = {{x->reply_code, x->reply_text}};
    if (err) {
        // Codes 200 to 300 are completions the layer could not place: no error to show.
        if (err->first < 200 || err->first > 300) report_error(err->first, err->second);
        // A server that lets a command's time-out run out is taken as gone:
        // the files left would each wait out their own time-out.
        if (std::holds_alternative<ftp::ans::error>(a) && err->first == ftp::ftplay_err_timeout && socket_ &&
            *socket_ == c) {
            connection_lost();
            return true;
        }
        return end_wait();
    }
    if (auto* x = std::get_if<ftp::ans::err_connect>(&a)) {
        auto [code, ignored] = ftp::ftplay_last_error();
        report_error(code, x->text);
        return reconnect();
    }
    if (std::holds_alternative<ftp::ans::close>(a)) {
        core::log_at(core::LogLevel::error, "Socked closed");
        core::status_icon_set("05");
        connection_lost();
        return true;
    }
    answer_to_callback(a);
    return true;
}

void FtpSession::connection_lost() {
    wait_ = false;
    // The connection is gone: a later command must not wait for an answer.
    socket_.reset();
    answer_to_callback(ftp::ans::close{});
}

bool FtpSession::reconnect() {
    std::optional<Retries> r = std::move(retries_);
    retries_.reset();
    if (r && r->remaining > 0 && !closed_) {
        retries_ = Retries{r->remaining - 1, r->host, r->port};
        core::log_at(core::LogLevel::retry, "Retrying (" + std::to_string(r->remaining) + ")");
        try {
            ftp::ftplay_open(r->host, r->port, window_, answer_msg);
        } catch (const plat::RunError&) {
            return false;
        }
        return true;
    }
    core::log_at(core::LogLevel::retry, "Last try out");
    wait_ = false;
    answer_to_callback(ftp::ans::close{});
    return true;
}

}  // namespace transfer
