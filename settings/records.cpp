// The options record, the history chain and a site's settings record.
#include "settings/records.h"

#include <cctype>
#include <string_view>
#include <variant>

#include "core/datafile.h"
#include "core/globals.h"
#include "core/keys.h"
#include "core/log.h"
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

// Turns chains of keyed items in the data file into option, history and site values and back. A
// site's record is the chain named after it with "_config" added; tables pair each key with a
// struct member and serve both reading and writing, so the two cannot drift apart. Reads for the
// dialogs fill gaps with new-site values, while the read for a connect also checks ranges and
// refuses the site on a bad value. Passwords pass through the password functions, and the record
// gets only the field text they return. Appending functions do not flush: the whole-record writers
// do that once, at the end.
const std::string options_chain = "_options_";
const std::string history_chain = "_history_";
const std::string config_suffix = "_config";

// Turns a failed commit into false. It does not roll back, so the changes are still pending and
// the caller decides what becomes of them.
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
    {core::key::general_localdir, &SiteGeneral::localdir},
    {core::key::general_include_subdirs, &SiteGeneral::include_subdirs},
    {core::key::ftp_remotedir, &SiteGeneral::remotedir},
    {core::key::ftp_host, &SiteGeneral::host},
    {core::key::ftp_username, &SiteGeneral::user},
    {core::key::ftp_password, &SiteGeneral::password},
    {core::key::ftp_password_remember, &SiteGeneral::remember},
    {core::key::ftp_port, &SiteGeneral::port},
    {core::key::ftp_timeout, &SiteGeneral::timeout},
    {core::key::ftp_retries, &SiteGeneral::retries},
    {core::key::ftp_passive, &SiteGeneral::passive},
    {core::key::ftp_proxy_use, &SiteGeneral::proxy_use},
    {core::key::ftp_proxy_host, &SiteGeneral::proxy_host},
    {core::key::ftp_proxy_port, &SiteGeneral::proxy_port},
    {core::key::tab, &SiteGeneral::tab},
};

// The position here is the index into SiteGeneral::management, and management_ids lists the
// dialog's boxes in the same order. Moving a key in one list alone would store one box's state
// under another's name.
const char* const management_keys[9] = {
    core::key::manage_replace_local, core::key::manage_confirm_replace, core::key::manage_backup_local,
    core::key::manage_delete_remote, core::key::manage_confirm_delete,  core::key::manage_confirm_replace_byolder,
    core::key::manage_safe,          core::key::manage_backup_remote,   core::key::manage_lowercase,
};

// noop, attempts and delay are text members: they are written unchanged and turned into numbers
// only by site_connect_read, which checks their ranges.
const Field<SiteConnection> connection_fields[] = {
    {core::key::connection_update_disconnect, &SiteConnection::update_disconnect},
    {core::key::connection_noop, &SiteConnection::noop},
    {core::key::connection_explore_connect, &SiteConnection::explore_connect},
    {core::key::connection_cache, &SiteConnection::cache},
    {core::key::connection_refresh, &SiteConnection::refresh},
    {core::key::connection_dialup, &SiteConnection::dialup},
    {core::key::connection_account, &SiteConnection::account},
    {core::key::connection_attempts, &SiteConnection::attempts},
    {core::key::connection_delay, &SiteConnection::delay},
    {core::key::connection_hangup, &SiteConnection::hangup},
};

// The three scheduled tasks belong to the same group but have numbered keys, so site_advanced_of
// and site_advanced_write handle them in loops of their own.
const Field<SiteAdvanced> advanced_fields[] = {
    {core::key::advanced_ftp_everytime, &SiteAdvanced::everytime},
    {core::key::advanced_ftp_tdiff, &SiteAdvanced::tdiff},
    {core::key::advanced_ftp_switch, &SiteAdvanced::switch_},
};
using core::key::task_key;

// Reads each field that the chain holds with its kind; the others keep
// what v already has (the new-site value). False when one was missing.
template <class S, std::size_t N>
bool read_fields(const std::string& chain, const Field<S> (&fields)[N], S& v) {
    // A missing key is noted but does not end the loop, so the fields after it are still read.
    bool all = true;
    for (const auto& f : fields) {
        // The member's type picks the kind of item to look up, the same choice append_fields makes
        // when writing.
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

// Items go to the end of the chain in table order, and nothing already there is replaced. The
// group's old items must be gone first, or the chain would hold each key twice.
template <class S, std::size_t N>
void append_fields(const std::string& chain, const Field<S> (&fields)[N], const S& v) {
    for (const auto& f : fields) {
        if (auto* m = std::get_if<int S::*>(&f.member)) data().append(chain, cfgi(f.key, v.*(*m)));
        else data().append(chain, cfg(f.key, v.*std::get<std::string S::*>(f.member)));
    }
}

std::string lower(std::string s) {
    // tolower is undefined for negative values other than EOF, which a plain char above 127 can
    // be; hence the cast.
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
        {core::key::behavior_tray, &Options::tray},
        {core::key::behavior_animation, &Options::animation},
        {core::key::behavior_show, &Options::show},
        {core::key::behavior_select, &Options::select},
        {core::key::behavior_confirm_dnd, &Options::confirm_dnd},
        {core::key::behavior_confirm_selchanged, &Options::confirm_selchanged},
        {core::key::log_clear_logbox, &Options::clear_logbox},
        {core::key::log_clear_logfile, &Options::clear_logfile},
    };
    struct TextKey {
        const char* key;
        std::string Options::*m;
    };
    static const TextKey texts[] = {
        {core::key::defaults_localdir, &Options::localdir},
        {core::key::defaults_remotedir, &Options::remotedir},
        {core::key::log_logbox, &Options::logbox},
        {core::key::log_logfile, &Options::logfile},
    };
    // One missing switch or text makes the whole read fail instead of mixing stored values with
    // defaults. The Options dialog then opens without its sheets' values.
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
    // No type rows at all is a valid record, unlike a missing key above.
    o.rows = cfg_all(options_chain, core::key::defaults_types);
    // Tells the items this struct has a member for from the rest. Only the key is compared with
    // the tables, so a known key counts whether it is a cfg or a cfgi item. The type rows are
    // known too, though they are in neither table.
    auto is_option = [&](const plat::Term& t) {
        if (!t.is("cfg", 2) && !t.is("cfgi", 2)) return false;
        if (!t.args[0].is_text()) return false;
        const std::string& key = t.args[0].s;
        if (key == core::key::defaults_types) return true;
        for (const auto& k : ints)
            if (key == k.key) return true;
        for (const auto& k : texts)
            if (key == k.key) return true;
        return false;
    };
    // Whatever is not known is kept as it stands, in chain order, so that options_write can put it
    // back after the chain was deleted.
    for (const auto& r : data().walk(options_chain))
        if (!is_option(r.term)) o.others.push_back(r.term);
    return o;
}

// Expects an emptied chain, as options_store leaves it; on a filled one the items would be
// doubled. The result reads from logfile, logbox and clear_logfile back to animation and tray,
// then the type rows, then the other items.
bool options_write(const Options& o) {
    auto& d = data();
    for (const auto& row : o.rows) d.append(options_chain, cfg(core::key::defaults_types, row));
    for (const auto& t : o.others) d.append(options_chain, t);
    // Each goes in front of the one before, so the last one written leads the chain.
    d.prepend(options_chain, cfgi(core::key::behavior_tray, o.tray));
    d.prepend(options_chain, cfgi(core::key::behavior_animation, o.animation));
    d.prepend(options_chain, cfgi(core::key::behavior_show, o.show));
    d.prepend(options_chain, cfgi(core::key::behavior_select, o.select));
    d.prepend(options_chain, cfgi(core::key::behavior_confirm_dnd, o.confirm_dnd));
    d.prepend(options_chain, cfgi(core::key::behavior_confirm_selchanged, o.confirm_selchanged));
    d.prepend(options_chain, cfg(core::key::defaults_localdir, o.localdir));
    d.prepend(options_chain, cfg(core::key::defaults_remotedir, o.remotedir));
    d.prepend(options_chain, cfgi(core::key::log_clear_logbox, o.clear_logbox));
    d.prepend(options_chain, cfgi(core::key::log_clear_logfile, o.clear_logfile));
    d.prepend(options_chain, cfg(core::key::log_logbox, o.logbox));
    d.prepend(options_chain, cfg(core::key::log_logfile, o.logfile));
    // False leaves the delete and these items uncommitted; options_store rolls them back.
    return flush_data();
}

// Acts only on a change: 0 to 1 adds the icon, 1 to 0 removes it, and 1 to 1 does nothing. With no
// old value there is nothing to compare, and the icon is left alone.
void options_tray_follow(std::optional<std::int64_t> old, std::int64_t value) {
    if (old && *old != value) core::tray_change(value ? core::TrayChange::add : core::TrayChange::remove);
}

// Takes the old value from the chain, so it has to run before the new one is stored; afterwards
// the two would be equal and nothing would happen.
void options_tray_apply(int value) { options_tray_follow(cfgi_get(options_chain, core::key::behavior_tray), value); }

// ---- the history chain ----

bool history_contains(const std::string& key, const std::string& value) {
    // Case is ignored on both sides: with "ftp.example" in the chain, "FTP.Example" counts as
    // present.
    std::string wanted = lower(value);
    for (const auto& v : cfg_all(history_chain, key))
        if (lower(v) == wanted) return true;
    return false;
}

// A new value goes to the front. One already there, in whatever case, keeps its place and
// spelling. The change is not flushed here.
void history_add(const std::string& key, const std::string& value) {
    if (!history_contains(key, value)) data().prepend(history_chain, cfg(key, value));
}

std::vector<std::string> history_values(const std::string& key) { return cfg_all(history_chain, key); }

// ---- a site's values ----

std::optional<std::string> sitedlg_flag_get(std::string_view name) { return core::flag_value(name); }

// Only the two folders and the type rows come from the options; the other members keep their
// initial values. If either folder is missing there is no result, while an empty type list is
// accepted.
std::optional<SiteGeneral> site_general_defaults() {
    auto local = cfg_get(options_chain, core::key::defaults_localdir);
    auto remote = cfg_get(options_chain, core::key::defaults_remotedir);
    if (!local || !remote) return std::nullopt;
    SiteGeneral v;
    v.localdir = *local;
    v.remotedir = *remote;
    v.types = cfg_all(options_chain, core::key::defaults_types);
    return v;
}

std::optional<SiteGeneral> site_general_of(const std::string& site) {
    const std::string chain = site + config_suffix;
    // Comes before any read of the record, because it may rewrite the password item and flush.
    // Reading a site can therefore change the data file.
    site_password_migrate(site);
    SiteGeneral v;
    // A site without a chain is treated as a new one: it gets the defaults under the given name.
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
    if (!cfg_get(chain, core::key::general_localdir) || !cfg_get(chain, core::key::ftp_remotedir)) {
        // The options are consulted only when a folder is missing, so a complete record can be
        // read even if they have no default folders.
        auto d = site_general_defaults();
        if (!d) return std::nullopt;
        if (!cfg_get(chain, core::key::general_localdir)) v.localdir = d->localdir;
        if (!cfg_get(chain, core::key::ftp_remotedir)) v.remotedir = d->remotedir;
    }
    for (std::size_t i = 0; i < 9; ++i)
        if (auto x = cfgi_get(chain, management_keys[i])) v.management[i] = int(*x);
    // The rows come from the record alone; a site stored with none stays without any and does not
    // get the default ones.
    v.types = cfg_all(chain, core::key::general_types);
    // read_fields has put the record's password item into v.password, which may be a verifier. It
    // is replaced by the remembered password or by empty text, so a verifier is not taken for
    // something typed.
    v.password = v.remember != 0 ? site_password_remembered(site) : std::string();
    return v;
}

// The edit flag names the site being edited; without it the dialog is for a new site and gets the
// defaults.
std::optional<SiteGeneral> site_general_read() {
    auto site = sitedlg_flag_get(core::flag_key::edit);
    return site ? site_general_of(*site) : site_general_defaults();
}

// A missing chain or key is no error here: the members concerned keep their new-site values.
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
        // Tasks are numbered from 1 in the keys and from 0 in the array. The key without a second
        // part holds the enabled state; action and time have keys of their own, and each can be
        // missing separately.
        SchedulerTask& t = v.tasks[n - 1];
        if (auto x = cfgi_get(chain, task_key(n))) t.enabled = int(*x);
        if (auto x = cfgi_get(chain, task_key(n, core::key::task_action))) t.action = int(*x);
        if (auto x = cfg_get(chain, task_key(n, core::key::task_time))) t.time = *x;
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
    // The braces fill the members by position, so this order of folders, host and user has to stay
    // that of SiteHistory.
    return SiteHistory{history_values(core::key::general_localdir), history_values(core::key::ftp_remotedir),
                       history_values(core::key::ftp_host), history_values(core::key::ftp_username)};
}

std::vector<std::string> dialup_accounts() { return plat::dialup_accounts(); }

// An unknown name gives 0, the same as the first item, and so does an empty list. A caller that
// indexes with the result must know the list is not empty.
int list_index_or_zero(const std::vector<std::string>& items, const std::string& name) {
    for (std::size_t i = 0; i < items.size(); ++i)
        if (items[i] == name) return int(i);
    return 0;
}

// Topics do not follow the page numbers: page 6 has topic 7, between page 2 with 6 and page 3 with
// 8. Page 5 has none.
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
    // Checked before the first append, so a refused value leaves the chain untouched.
    if (v.management.size() != 9) return false;
    // Works on a copy whose password is replaced by the field text, so the password in v does not
    // reach the data file.
    SiteGeneral stored = v;
    stored.password = password_field;
    append_fields(chain, general_fields, stored);
    for (std::size_t i = 0; i < 9; ++i) data().append(chain, cfgi(management_keys[i], v.management[i]));
    for (const auto& row : v.types) data().append(chain, cfg(core::key::general_types, row));
    return true;
}

void site_connection_write(const std::string& chain, const SiteConnection& v) {
    append_fields(chain, connection_fields, v);
}

// Writes the same keys site_advanced_of reads, task by task, with enabled and action as cfgi items
// and the time as a cfg item.
void site_advanced_write(const std::string& chain, const SiteAdvanced& v) {
    append_fields(chain, advanced_fields, v);
    for (int n = 1; n <= 3; ++n) {
        const SchedulerTask& t = v.tasks[n - 1];
        data().append(chain, cfgi(task_key(n), t.enabled));
        data().append(chain, cfgi(task_key(n, core::key::task_action), t.action));
        data().append(chain, cfg(task_key(n, core::key::task_time), t.time));
    }
}

bool site_record_write(const std::string& site, const SiteGeneral& g, const SiteConnection& c,
                       const SiteAdvanced& a) {
    // site_general_append makes the same check, but by then the secret service would have been
    // changed and the old record deleted.
    if (g.management.size() != 9) return false;
    const std::string chain = site + config_suffix;
    // Has to come before the delete. Storing the password may create the data file's id and flush,
    // and a flush after the delete would commit the site without its record.
    std::string field = site_password_store(site, g.password, g.remember);
    data().delete_chain(chain);
    site_general_append(chain, g, field);
    site_connection_write(chain, c);
    site_advanced_write(chain, a);
    // The new record is committed in one flush. When it fails, nothing is rolled back here.
    return flush_data();
}

// ---- numbers ----

std::optional<long long> decimal_read(const std::string& text, long long min, long long max) {
    // Blanks at both ends and one leading minus are accepted: " -12 " gives -12. A plus sign, an
    // inner blank, a lone "-" or empty text gives no number.
    std::string_view s = text;
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    bool negative = !s.empty() && s.front() == '-';
    if (negative) s.remove_prefix(1);
    if (s.empty()) return std::nullopt;
    long long v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return std::nullopt;
        // v is at most 1,000,000,000,000 before each step, so this product cannot overflow,
        // however many digits follow.
        v = v * 10 + (c - '0');
        if (v > 1'000'000'000'000LL) return std::nullopt;  // far past any setting's range
    }
    if (negative) v = -v;
    if (v < min || v > max) return std::nullopt;
    return v;
}

// The first two characters are the hour, the third is skipped unread and the rest is the minute:
// "07:30" gives 7 and 30, "07:5" gives 7 and 5. "7:05" is refused because its first two characters
// are "7:", and "24:00" because the hour ends at 23.
std::optional<TaskTime> task_time_read(const std::string& text) {
    if (text.size() < 4) return std::nullopt;  // whatever stands between them
    auto h = decimal_read(text.substr(0, 2), 0, 23);
    auto m = decimal_read(text.substr(3), 0, 59);
    if (!h || !m) return std::nullopt;
    return TaskTime{int(*h), int(*m)};
}

// Reads everything a connect needs except the password, which site_password_for_connect supplies.
// A refused flag or number is logged with its key; a missing record, host or user gives no result
// without a message.
std::optional<ConnectSettings> site_connect_read(const std::string& site) {
    const std::string chain = site + config_suffix;
    if (!data().chain_exists(chain)) return std::nullopt;
    // A key the record lacks (one added after the record was written) takes
    // a new site's value; the host and the user name have none.
    const SiteGeneral g;
    const SiteConnection c;
    ConnectSettings s;
    auto text = [&](const char* key, const std::string& fallback, std::string& out) {
        out = cfg_get(chain, key).value_or(fallback);
    };
    // A check box's 0 or 1: anything else would leave the connect or its
    // transfers with no way to take.
    auto flag = [&](const char* key, int fallback, int& out) {
        // Compared at full width before narrowing: 4294967296 would turn into 0 as an int and
        // pass.
        const std::int64_t stored = cfgi_get(chain, key).value_or(fallback);
        if (stored != 0 && stored != 1) {
            core::log_at(core::LogLevel::error,
                         site + ": the stored " + key + " " + std::to_string(stored) + " is refused: not 0 or 1");
            return false;
        }
        out = int(stored);
        return true;
    };
    auto number = [&](const char* key, const std::string& fallback, long long min, long long max, int& out) {
        // The fallback goes through the same range check as a stored text.
        const std::string stored = cfg_get(chain, key).value_or(fallback);
        auto n = decimal_read(stored, min, max);
        if (!n) {
            core::log_at(core::LogLevel::error, site + ": the stored " + key + " \"" + stored + "\" is refused: not a number from " +
                                                    std::to_string(min) + " to " + std::to_string(max));
            return false;
        }
        out = int(*n);
        return true;
    };
    auto host = cfg_get(chain, core::key::ftp_host);
    auto user = cfg_get(chain, core::key::ftp_username);
    if (!host || !user) return std::nullopt;
    s.host = *host;
    s.user = *user;
    text(core::key::ftp_proxy_host, g.proxy_host, s.proxy_host);
    text(core::key::connection_account, c.account, s.account);
    // The order matters: proxy_use must be read before the proxy port, whose lowest value depends
    // on it. With proxy_use 0 a port of "0" passes, with 1 it is refused. The first refusal ends
    // the chain, so only that one is logged.
    if (!flag(core::key::ftp_proxy_use, g.proxy_use, s.proxy_use) || !flag(core::key::ftp_passive, g.passive, s.passive) ||
        !flag(core::key::connection_dialup, c.dialup, s.dialup) ||
        !number(core::key::ftp_port, g.port, 1, 65535, s.port) ||
        // A proxy port that is not used may be the "0" of a new site.
        !number(core::key::ftp_proxy_port, g.proxy_port, s.proxy_use ? 1 : 0, 65535, s.proxy_port) ||
        !number(core::key::ftp_retries, g.retries, 1, 32767, s.retries) ||
        !number(core::key::ftp_timeout, g.timeout, 1, 32767, s.timeout) ||
        !number(core::key::connection_noop, c.noop, 5, 32768, s.noop) ||
        !number(core::key::connection_attempts, c.attempts, 1, 32767, s.attempts) ||
        !number(core::key::connection_delay, c.delay, 0, 32767, s.delay))
        return std::nullopt;
    return s;
}

}  // namespace settings
