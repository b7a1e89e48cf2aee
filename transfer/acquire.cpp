// The current site's session, connected on demand, and the tree-path helpers.
#include "core/datafile.h"
#include "core/keys.h"
#include "core/log.h"
#include "platform/msgbox.h"
#include "settings/passwords.h"
#include "settings/records.h"
#include "transfer/session_facts_internal.h"
#include "transfer/transfer.h"

namespace transfer {

namespace {

// The bytes are read as unsigned char because a plain char may be signed, and then every byte from
// 0x80 up would be negative and pass for a control character. UTF-8 names are therefore accepted.
bool has_control(const std::string& s) {
    for (unsigned char c : s)
        if (c < 0x20 || c == 0x7f) return true;
    return false;
}

// A session nothing names any more goes with its window; a call of it that
// still waits keeps the object until it returns.
void release(FtpSession* s) {
    auto& owned = class_facts().owned;
    auto it = owned.find(s);
    if (it == owned.end()) return;
    // This copy holds the object through ftp_session_destroy(), since the erase drops the map's
    // reference. With the entry gone first, a nested release of the same pointer finds nothing to
    // do.
    SessionPtr keep = it->second;
    owned.erase(it);
    keep->ftp_session_destroy();
}

// The pointers are gathered first because release() erases from the map being walked. Without a
// session fact, every owned session counts as an orphan.
void release_orphans() {
    auto fact = core::global_facts().ftp_session.first();
    std::vector<FtpSession*> orphans;
    for (const auto& [raw, s] : class_facts().owned)
        if (!fact || fact->session != raw) orphans.push_back(raw);
    for (FtpSession* raw : orphans) release(raw);
}

std::optional<std::string> selected_site() {
    plat::Win list = core::global_facts().site_list;
    int i = plat::list_selected(list);
    if (i < 0) return std::nullopt;
    return plat::list_item(list, i);
}

// The flag makes later ftp_session_get calls fail at once for as long as it stays set, instead of
// asking or dialling again. The result is false so that a failing step can return this call
// directly.
bool confused_failure() {
    core::global_facts().ftp_session_confused = true;
    core::global_facts().ftp_session.clear();
    return false;
}

}  // namespace

PaneLink& pane_link() { return core::module_facts<PaneLink>(); }

// The pointer serves only as a map key and is not dereferenced, so a session already released
// simply gives null.
SessionPtr session_owner(FtpSession* s) {
    auto& owned = class_facts().owned;
    auto it = owned.find(s);
    return it == owned.end() ? nullptr : it->second;
}

// A session on record is handed out as it is, even while its connect is still under way. Otherwise
// the selected site's password and settings are read and checked before a session is made. On
// false, both output arguments are left as they were.
bool ftp_session_get(FtpSession*& session, std::string& site) {
    auto& g = core::global_facts();
    if (g.ftp_session_confused) return false;
    if (auto f = g.ftp_session.first()) {
        session = f->session;
        site = f->site;
        return true;
    }
    release_orphans();
    auto name = selected_site();
    if (!name) return confused_failure();
    // A remembered password comes from the secret service; a typed one is
    // checked against the stored verifier, or left to the server.
    settings::ConnectPassword pw = settings::site_password_for_connect(*name);
    if (pw.result == settings::ConnectPassword::cancelled) return confused_failure();
    if (pw.result == settings::ConnectPassword::wrong) {
        plat::message_box(core::global_facts().main, "Wrong password", "Error", plat::Icon::stop, plat::Buttons::ok);
        return confused_failure();
    }
    auto cs = settings::site_connect_read(*name);
    if (!cs) return confused_failure();
    std::string remote_dir = core::cfg_get(*name + "_config", core::key::ftp_remotedir).value_or("");
    // FTP commands are text lines, so a line break inside one of these values would end a command
    // early and begin another.
    if (has_control(cs->host) || has_control(cs->user) || has_control(cs->proxy_host) || has_control(remote_dir)) {
        core::log_at(core::LogLevel::error, *name + ": the host, user or remote folder holds a control character");
        return confused_failure();
    }
    auto s = std::make_shared<FtpSession>();
    s->ftp_session_init(ftp_session_callback);
    // Owner and fact are recorded before dialling, because the dial-up delay processes window
    // events: a nested ftp_session_get then finds this session instead of starting a second one.
    class_facts().owned[s.get()] = s;
    core::global_facts().ftp_session.set(core::FtpSessionFact{s.get(), *name});
    ConnectArgs a;
    a.host = cs->host;
    a.port = std::uint16_t(cs->port);
    a.proxy_use = cs->proxy_use;
    a.proxy_host = cs->proxy_host;
    a.proxy_port = std::uint16_t(cs->proxy_port);
    a.retries = cs->retries;
    a.timeout = cs->timeout;
    a.passive = cs->passive;
    a.user = cs->user;
    a.password = std::move(pw.password);
    // The login is tried only once dial_up succeeded. After a failure the session leaves the
    // owners, then its fact is cleared.
    if (!s->dial_up(cs->dialup, cs->account, cs->attempts, cs->delay) || !s->connect_login(a)) {
        release(s.get());
        return confused_failure();
    }
    if (auto& keep_alive = pane_link().noop_timer_start) keep_alive(cs->noop);
    core::menu_states_refresh();
    session = s.get();
    site = *name;
    return true;
}

// Never connects. The session's site goes before the selection, which may have moved to another
// site since.
std::optional<std::string> ftp_session_site() {
    if (auto f = core::global_facts().ftp_session.first()) return f->site;
    return selected_site();
}

void close_connection(FtpSession* s) {
    if (SessionPtr keep = session_owner(s)) keep->close_connection();
}

void ftp_session_destroy(FtpSession* s) { release(s); }

// Empty components are dropped, so "/a//b/" gives "a" and "b", and "/" gives an empty list.
std::vector<std::string> path_split(const std::string& path) {
    // "\" is a character of a local name like any other.
    std::vector<std::string> out;
    for (std::size_t from = 0; from <= path.size();) {
        std::size_t cut = path.find('/', from);
        if (cut == std::string::npos) cut = path.size();
        if (cut > from) out.push_back(path.substr(from, cut - from));
        from = cut + 1;
    }
    return out;
}

// {"a", "b", "c"} gives {"a", "b"} and "c"; a single component gives an empty front.
std::optional<std::pair<std::vector<std::string>, std::string>> list_split_last(const std::vector<std::string>& list) {
    if (list.empty()) return std::nullopt;
    std::vector<std::string> front(list.begin(), list.end() - 1);
    return std::make_pair(std::move(front), list.back());
}

}  // namespace transfer
