// The options record, the history chain and a site's settings record.
#include "settings/records.h"

#include <cctype>
#include <string_view>
#include <variant>

#include "core/datafile.h"
#include "core/globals.h"
#include "platform/dialup.h"
#include "settings/passwords.h"

namespace settings {

using core::cfg;
using core::cfg_all;
using core::cfg_get;
using core::cfgi;
using core::cfgi_get;
using core::data;

namespace {

const std::string options_chain = "_options_";
const std::string history_chain = "_history_";
const std::string config_suffix = "_config";

bool flush_data() {
    try {
        data().flush();
        return true;
    } catch (const plat::RunError&) {
        return false;
    }
}

// One key of a group: its name and the member that holds its value; an
// int member is a cfgi item, a text member a cfg item.
template <class S>
struct Field {
    const char* key;
    std::variant<int S::*, std::string S::*> member;
};

// Rows 1 to 15 of a site's record, in writing order. The password's member
// is only a place: what the record holds there is the password field.
const Field<SiteGeneral> general_fields[] = {
    {"idc_general_localdir", &SiteGeneral::localdir},
    {"idc_general_include_subdirs", &SiteGeneral::include_subdirs},
    {"idc_ftp_remotedir", &SiteGeneral::remotedir},
    {"idc_ftp_host", &SiteGeneral::host},
    {"idc_ftp_username", &SiteGeneral::user},
    {"idc_ftp_password", &SiteGeneral::password},
    {"idc_ftp_password_remember", &SiteGeneral::remember},
    {"idc_ftp_port", &SiteGeneral::port},
    {"idc_ftp_timeout", &SiteGeneral::timeout},
    {"idc_ftp_retries", &SiteGeneral::retries},
    {"idc_ftp_passive", &SiteGeneral::passive},
    {"idc_ftp_proxy_use", &SiteGeneral::proxy_use},
    {"idc_ftp_proxy_host", &SiteGeneral::proxy_host},
    {"idc_ftp_proxy_port", &SiteGeneral::proxy_port},
    {"idc_tab", &SiteGeneral::tab},
};
const char* const password_key = "idc_ftp_password";
const char* const types_key = "idc_general_types";

const char* const management_keys[9] = {
    "idc_manage_replace_local",          "idc_manage_confirm_replace", "idc_manage_backup_local",
    "idc_manage_delete_remote",          "idc_manage_confirm_delete",  "idc_manage_confirm_replace_byolder",
    "idc_manage_safe",                   "idc_manage_backup_remote",   "idc_manage_lowercase",
};

const Field<SiteConnection> connection_fields[] = {
    {"idc_connection_update_disconnect", &SiteConnection::update_disconnect},
    {"idc_connection_noop", &SiteConnection::noop},
    {"idc_connection_explore_connect", &SiteConnection::explore_connect},
    {"idc_connection_cache", &SiteConnection::cache},
    {"idc_connection_refresh", &SiteConnection::refresh},
    {"idc_connection_dialup", &SiteConnection::dialup},
    {"idc_connection_account", &SiteConnection::account},
    {"idc_connection_attempts", &SiteConnection::attempts},
    {"idc_connection_delay", &SiteConnection::delay},
    {"idc_connection_hangup", &SiteConnection::hangup},
};

const Field<SiteAdvanced> advanced_fields[] = {
    {"idc_advanced_ftp_everytime", &SiteAdvanced::everytime},
    {"idc_advanced_ftp_tdiff", &SiteAdvanced::tdiff},
    {"idc_advanced_ftp_switch", &SiteAdvanced::switch_},
};
// Task n (1 to 3): "idc_advanced_scheduler" n, then its "_action" and "_time".
std::string task_key(int n, const char* part) { return "idc_advanced_scheduler" + std::to_string(n) + part; }

// Reads each field that the chain holds with its kind; the others keep
// what v already has (the new-site value). False when one was missing.
template <class S, std::size_t N>
bool read_fields(const std::string& chain, const Field<S> (&fields)[N], S& v) {
    bool all = true;
    for (const auto& f : fields) {
        if (auto* m = std::get_if<int S::*>(&f.member)) {
            if (auto x = cfgi_get(chain, f.key)) v.*(*m) = int(*x);
            else all = false;
        } else {
            auto s = std::get<std::string S::*>(f.member);
            if (auto x = cfg_get(chain, f.key)) v.*s = *x;
            else all = false;
        }
    }
    return all;
}

template <class S, std::size_t N>
void append_fields(const std::string& chain, const Field<S> (&fields)[N], const S& v) {
    for (const auto& f : fields) {
        if (auto* m = std::get_if<int S::*>(&f.member)) data().append(chain, cfgi(f.key, v.*(*m)));
        else data().append(chain, cfg(f.key, v.*std::get<std::string S::*>(f.member)));
    }
}

std::string lower(std::string s) {
    for (auto& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

bool blank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

// ---- the options record ----

std::optional<Options> options_read() {
    Options o;
    struct IntKey {
        const char* key;
        int Options::*m;
    };
    static const IntKey ints[] = {
        {"idc_behavior_tray", &Options::tray},
        {"idc_behavior_animation", &Options::animation},
        {"idc_behavior_show", &Options::show},
        {"idc_behavior_select", &Options::select},
        {"idc_behavior_confirm_dnd", &Options::confirm_dnd},
        {"idc_behavior_confirm_selchanged", &Options::confirm_selchanged},
        {"idc_log_clear_logbox", &Options::clear_logbox},
        {"idc_log_clear_logfile", &Options::clear_logfile},
    };
    struct TextKey {
        const char* key;
        std::string Options::*m;
    };
    static const TextKey texts[] = {
        {"idc_defaults_localdir", &Options::localdir},
        {"idc_defaults_remotedir", &Options::remotedir},
        {"idc_log_logbox", &Options::logbox},
        {"idc_log_logfile", &Options::logfile},
    };
    for (const auto& k : ints) {
        auto v = cfgi_get(options_chain, k.key);
        if (!v) return std::nullopt;
        o.*k.m = int(*v);
    }
    for (const auto& k : texts) {
        auto v = cfg_get(options_chain, k.key);
        if (!v) return std::nullopt;
        o.*k.m = *v;
    }
    o.rows = cfg_all(options_chain, "idc_defaults_types");
    auto is_option = [&](const plat::Term& t) {
        if (!t.is("cfg", 2) && !t.is("cfgi", 2)) return false;
        if (!t.args[0].is_text()) return false;
        const std::string& key = t.args[0].s;
        if (key == "idc_defaults_types") return true;
        for (const auto& k : ints)
            if (key == k.key) return true;
        for (const auto& k : texts)
            if (key == k.key) return true;
        return false;
    };
    for (const auto& r : data().walk(options_chain))
        if (!is_option(r.term)) o.others.push_back(r.term);
    return o;
}

bool options_write(const Options& o) {
    auto& d = data();
    for (const auto& row : o.rows) d.append(options_chain, cfg("idc_defaults_types", row));
    for (const auto& t : o.others) d.append(options_chain, t);
    // Each goes in front of the one before, so the last one written leads the chain.
    d.prepend(options_chain, cfgi("idc_behavior_tray", o.tray));
    d.prepend(options_chain, cfgi("idc_behavior_animation", o.animation));
    d.prepend(options_chain, cfgi("idc_behavior_show", o.show));
    d.prepend(options_chain, cfgi("idc_behavior_select", o.select));
    d.prepend(options_chain, cfgi("idc_behavior_confirm_dnd", o.confirm_dnd));
    d.prepend(options_chain, cfgi("idc_behavior_confirm_selchanged", o.confirm_selchanged));
    d.prepend(options_chain, cfg("idc_defaults_localdir", o.localdir));
    d.prepend(options_chain, cfg("idc_defaults_remotedir", o.remotedir));
    d.prepend(options_chain, cfgi("idc_log_clear_logbox", o.clear_logbox));
    d.prepend(options_chain, cfgi("idc_log_clear_logfile", o.clear_logfile));
    d.prepend(options_chain, cfg("idc_log_logbox", o.logbox));
    d.prepend(options_chain, cfg("idc_log_logfile", o.logfile));
    return flush_data();
}

void options_tray_follow(std::optional<std::int64_t> old, std::int64_t value) {
    if (old && *old != value) core::tray_change(value ? core::TrayChange::add : core::TrayChange::remove);
}

void options_tray_apply(int value) { options_tray_follow(cfgi_get(options_chain, "idc_behavior_tray"), value); }

// ---- the history chain ----

bool history_contains(const std::string& key, const std::string& value) {
    std::string wanted = lower(value);
    for (const auto& v : cfg_all(history_chain, key))
        if (lower(v) == wanted) return true;
    return false;
}

void history_add(const std::string& key, const std::string& value) {
    if (!history_contains(key, value)) data().prepend(history_chain, cfg(key, value));
}

std::vector<std::string> history_values(const std::string& key) { return cfg_all(history_chain, key); }

// ---- a site's values ----

std::optional<std::string> sitedlg_flag_get(std::string_view name) { return core::flag_value(name); }

std::optional<SiteGeneral> site_general_defaults() {
    auto local = cfg_get(options_chain, "idc_defaults_localdir");
    auto remote = cfg_get(options_chain, "idc_defaults_remotedir");
    if (!local || !remote) return std::nullopt;
    SiteGeneral v;
    v.localdir = *local;
    v.remotedir = *remote;
    v.types = cfg_all(options_chain, "idc_defaults_types");
    return v;
}

std::optional<SiteGeneral> site_general_of(const std::string& site) {
    const std::string chain = site + config_suffix;
    site_password_migrate(site);
    SiteGeneral v;
    bool stored = data().chain_exists(chain);
    if (!stored) {
        auto d = site_general_defaults();
        if (!d) return std::nullopt;
        v = *d;
    }
    v.name = site;
    if (!stored) return v;
    read_fields(chain, general_fields, v);
    // The folders of a new site only where the record has none.
    if (!cfg_get(chain, "idc_general_localdir") || !cfg_get(chain, "idc_ftp_remotedir")) {
        auto d = site_general_defaults();
        if (!d) return std::nullopt;
        if (!cfg_get(chain, "idc_general_localdir")) v.localdir = d->localdir;
        if (!cfg_get(chain, "idc_ftp_remotedir")) v.remotedir = d->remotedir;
    }
    for (std::size_t i = 0; i < 9; ++i)
        if (auto x = cfgi_get(chain, management_keys[i])) v.management[i] = int(*x);
    v.types = cfg_all(chain, types_key);
    v.password = v.remember != 0 ? site_password_remembered(site) : std::string();
    return v;
}

std::optional<SiteGeneral> site_general_read() {
    auto site = sitedlg_flag_get(core::flag_key::edit);
    return site ? site_general_of(*site) : site_general_defaults();
}

SiteConnection site_connection_of(const std::string& site) {
    SiteConnection v;
    read_fields(site + config_suffix, connection_fields, v);
    return v;
}

SiteAdvanced site_advanced_of(const std::string& site) {
    const std::string chain = site + config_suffix;
    SiteAdvanced v;
    read_fields(chain, advanced_fields, v);
    for (int n = 1; n <= 3; ++n) {
        SchedulerTask& t = v.tasks[n - 1];
        if (auto x = cfgi_get(chain, task_key(n, ""))) t.enabled = int(*x);
        if (auto x = cfgi_get(chain, task_key(n, "_action"))) t.action = int(*x);
        if (auto x = cfg_get(chain, task_key(n, "_time"))) t.time = *x;
    }
    return v;
}

SiteConnection site_connection_read() {
    auto site = sitedlg_flag_get(core::flag_key::edit);
    return site ? site_connection_of(*site) : SiteConnection{};
}

SiteAdvanced site_advanced_read() {
    auto site = sitedlg_flag_get(core::flag_key::edit);
    return site ? site_advanced_of(*site) : SiteAdvanced{};
}

SiteHistory site_history_read() {
    return SiteHistory{history_values("idc_general_localdir"), history_values("idc_ftp_remotedir"),
                       history_values("idc_ftp_host"), history_values("idc_ftp_username")};
}

std::vector<std::string> dialup_accounts() { return plat::dialup_accounts(); }

int list_index_or_zero(const std::vector<std::string>& items, const std::string& name) {
    for (std::size_t i = 0; i < items.size(); ++i)
        if (items[i] == name) return int(i);
    return 0;
}

std::optional<int> site_help_topic(int page) {
    switch (page) {
        case 1: return 5;
        case 2: return 6;
        case 6: return 7;
        case 3: return 8;
        case 4: return 9;
        default: return std::nullopt;
    }
}

// ---- writing ----

bool site_general_append(const std::string& chain, const SiteGeneral& v, const std::string& password_field) {
    if (v.management.size() != 9) return false;
    SiteGeneral stored = v;
    stored.password = password_field;
    append_fields(chain, general_fields, stored);
    for (std::size_t i = 0; i < 9; ++i) data().append(chain, cfgi(management_keys[i], v.management[i]));
    for (const auto& row : v.types) data().append(chain, cfg(types_key, row));
    return true;
}

void site_connection_write(const std::string& chain, const SiteConnection& v) {
    append_fields(chain, connection_fields, v);
}

void site_advanced_write(const std::string& chain, const SiteAdvanced& v) {
    append_fields(chain, advanced_fields, v);
    for (int n = 1; n <= 3; ++n) {
        const SchedulerTask& t = v.tasks[n - 1];
        data().append(chain, cfgi(task_key(n, ""), t.enabled));
        data().append(chain, cfgi(task_key(n, "_action"), t.action));
        data().append(chain, cfg(task_key(n, "_time"), t.time));
    }
}

bool site_record_write(const std::string& site, const SiteGeneral& g, const SiteConnection& c,
                       const SiteAdvanced& a) {
    if (g.management.size() != 9) return false;
    const std::string chain = site + config_suffix;
    std::string field = site_password_store(site, g.password, g.remember);
    data().delete_chain(chain);
    site_general_append(chain, g, field);
    site_connection_write(chain, c);
    site_advanced_write(chain, a);
    return flush_data();
}

// ---- numbers ----

std::optional<long long> decimal_read(const std::string& text, long long min, long long max) {
    std::string_view s = text;
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    bool negative = !s.empty() && s.front() == '-';
    if (negative) s.remove_prefix(1);
    if (s.empty()) return std::nullopt;
    long long v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return std::nullopt;
        v = v * 10 + (c - '0');
        if (v > 1'000'000'000'000LL) return std::nullopt;  // far past any setting's range
    }
    if (negative) v = -v;
    if (v < min || v > max) return std::nullopt;
    return v;
}

std::optional<TaskTime> task_time_read(const std::string& text) {
    if (text.size() < 4) return std::nullopt;  // whatever stands between them
    auto h = decimal_read(text.substr(0, 2), 0, 23);
    auto m = decimal_read(text.substr(3), 0, 59);
    if (!h || !m) return std::nullopt;
    return TaskTime{int(*h), int(*m)};
}

std::optional<ConnectSettings> site_connect_read(const std::string& site) {
    const std::string chain = site + config_suffix;
    ConnectSettings s;
    auto text = [&](const char* key, std::string& out) {
        auto v = cfg_get(chain, key);
        if (v) out = *v;
        return v.has_value();
    };
    auto flag = [&](const char* key, int& out) {
        auto v = cfgi_get(chain, key);
        if (v) out = int(*v);
        return v.has_value();
    };
    auto number = [&](const char* key, long long min, long long max, int& out) {
        auto v = cfg_get(chain, key);
        auto n = v ? decimal_read(*v, min, max) : std::nullopt;
        if (n) out = int(*n);
        return n.has_value();
    };
    if (!text("idc_ftp_host", s.host) || !number("idc_ftp_port", 1, 65535, s.port) ||
        !flag("idc_ftp_proxy_use", s.proxy_use) || !text("idc_ftp_proxy_host", s.proxy_host) ||
        // A proxy port that is not used may be the "0" of a new site.
        !number("idc_ftp_proxy_port", s.proxy_use ? 1 : 0, 65535, s.proxy_port) ||
        !number("idc_ftp_retries", 1, 32767, s.retries) || !number("idc_ftp_timeout", 1, 32767, s.timeout) ||
        !text("idc_ftp_username", s.user) || !flag("idc_ftp_passive", s.passive) ||
        !number("idc_connection_noop", 5, 32768, s.noop) || !flag("idc_connection_dialup", s.dialup) ||
        !text("idc_connection_account", s.account) || !number("idc_connection_attempts", 1, 32767, s.attempts) ||
        !number("idc_connection_delay", 0, 32767, s.delay))
        return std::nullopt;
    return s;
}

}  // namespace settings
