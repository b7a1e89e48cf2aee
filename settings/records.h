// The settings records of the data file: the options record "_options_",
// a site's record N + "_config", the history chain "_history_", and the
// readers that give a site's values without its dialog.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/term.h"
#include "settings/site_fields.h"

namespace settings {

// ---- the options record ----

struct Options {
    int tray = 0, animation = 0, show = 0, select = 0, confirm_dnd = 0, confirm_selchanged = 0;
    std::string localdir, remotedir;
    std::vector<std::string> rows;  // the "idc_defaults_types" rows, in chain order
    int clear_logbox = 0;
    std::string logbox;
    int clear_logfile = 0;
    std::string logfile;
    // Items of "_options_" that are no option (the data file's id): written
    // back as they were, after the rows.
    std::vector<plat::Term> others;
    bool operator==(const Options&) const = default;
};

// Each single key by its first item of its own kind; empty when one is missing.
std::optional<Options> options_read();
// Into an emptied "_options_" (the caller deletes it first): the rows at
// the end, the twelve single keys in front of them. False when the flush fails.
bool options_write(const Options& o);
// Shows or removes the tray icon when value differs from the old one
// (nothing when there was none); apply compares with the stored one.
void options_tray_follow(std::optional<std::int64_t> old, std::int64_t value);
void options_tray_apply(int value);

// ---- the history chain ----

// Inserts cfg(key, value) at the front unless the key already holds the
// value in any letter case.
void history_add(const std::string& key, const std::string& value);
bool history_contains(const std::string& key, const std::string& value);
// The key's values from the front of the chain.
std::vector<std::string> history_values(const std::string& key);

// ---- a site's values ----

struct SiteGeneral {
    std::string name, localdir;
    int include_subdirs = 1;
    std::vector<std::string> types;
    std::string remotedir, host, user;
    // In the clear only here: read from the secret service when remembered
    // and available, else empty (a password that is not remembered has only
    // its verifier).
    std::string password;
    int remember = 1;
    std::string port = "21", timeout = "60", retries = "5";
    int passive = 0;
    std::vector<int> management{1, 0, 0, 0, 0, 1, 0, 0, 0};
    int proxy_use = 0;
    std::string proxy_host, proxy_port = "0";
    int tab = 1;
    bool operator==(const SiteGeneral&) const = default;
};

struct SiteConnection {
    int update_disconnect = site_id::end_ask;
    std::string noop = "90";
    int explore_connect = site_id::explore_ask, cache = 1, refresh = 1, dialup = 0;
    std::string account, attempts = "99", delay = "10";
    int hangup = 0;
    bool operator==(const SiteConnection&) const = default;
};

struct SchedulerTask {
    int enabled = 0, action = 0;
    std::string time = " 0:00";
    bool operator==(const SchedulerTask&) const = default;
};

struct SiteAdvanced {
    int everytime = site_id::tdiff_auto;
    std::string tdiff;
    int switch_ = 1;
    SchedulerTask tasks[3];
    bool operator==(const SiteAdvanced&) const = default;
};

struct SiteHistory {
    std::vector<std::string> localdirs, remotedirs, hosts, users;
};

// The value of the first flag named name; sitedlg_flag_get("edit") is the
// site being edited, empty for a new site.
std::optional<std::string> sitedlg_flag_get(std::string_view name);

// In edit mode the stored values key by key, a missing key (or one of the
// other kind) taking its new-site value; the name is the edited site's.
// A new site gets site_general_defaults(). Empty only when a value it needs
// from "_options_" is missing there.
std::optional<SiteGeneral> site_general_read();
// A new site: both folders and every type row from "_options_", the rest
// constants. Empty when "_options_" lacks either folder.
std::optional<SiteGeneral> site_general_defaults();
SiteConnection site_connection_read();
SiteAdvanced site_advanced_read();
SiteHistory site_history_read();
// The same readers for a named site, without the "edit" flag.
std::optional<SiteGeneral> site_general_of(const std::string& site);
SiteConnection site_connection_of(const std::string& site);
SiteAdvanced site_advanced_of(const std::string& site);

// The machine's dial-up accounts, possibly none.
std::vector<std::string> dialup_accounts();
// Position of the first item equal to name, 0 when none is.
int list_index_or_zero(const std::vector<std::string>& items, const std::string& name);
// Help context of a site dialog page: 1→5, 2→6, 6→7, 3→8, 4→9.
std::optional<int> site_help_topic(int page);

// ---- writing a site's record, in the order of the record's table ----

// Appends the general items, the management flags and the type rows at the
// end of chain. password_field is what "idc_ftp_password" holds (see
// site_password_store), never the password. False when the management list
// does not have nine flags.
bool site_general_append(const std::string& chain, const SiteGeneral& v, const std::string& password_field);
void site_connection_write(const std::string& chain, const SiteConnection& v);
void site_advanced_write(const std::string& chain, const SiteAdvanced& v);
// The whole record of site, written anew: the chain deleted, the password
// stored (site_password_store), the three groups appended, then a flush.
// False when the flush fails or the flags are not nine.
bool site_record_write(const std::string& site, const SiteGeneral& g, const SiteConnection& c,
                       const SiteAdvanced& a);

// ---- numbers as the readers take them ----

// A decimal integer with blanks around it and an optional minus sign,
// within [min, max]; letters or a value outside count as invalid.
std::optional<long long> decimal_read(const std::string& text, long long min, long long max);
// A task time as the time field writes it, the hour padded with a blank
// (" 7:05"): the hour from the first two characters, the minute from the
// fourth on, whatever the third is. Empty when either is no number or out
// of range.
struct TaskTime {
    int hour, minute;
    bool operator==(const TaskTime&) const = default;
};
std::optional<TaskTime> task_time_read(const std::string& text);

// What connecting needs of a site, checked: ports 1 to 65535 (the proxy
// port only when the proxy is used), retries, time-out and redial attempts
// 1 to 32767, redial delay 0 to 32767, NOOP period 5 to 32768 seconds.
// A key the record lacks takes a new site's value (SiteGeneral,
// SiteConnection), so a record written before a key was added still
// connects. Empty when the site has no record, the record has no host or
// user name, or a number is invalid. The password is not here: see
// site_password_for_connect.
//
// The engine reads a site's settings in two ways. These are read from the
// data file each time a connection is made, and the engine keeps nothing of
// them but the connection. Everything a run reads while it goes (folders,
// types, the management flags, the time difference, the end of the run)
// comes from the run's snapshot instead (transfer's run_config(), taken when
// the run starts), so a run goes by one version of the site's settings from
// its start to its end, and a question it turns off stays off for the run.
struct ConnectSettings {
    std::string host;
    int port = 0;
    int proxy_use = 0;
    std::string proxy_host;
    int proxy_port = 0;
    int retries = 0, timeout = 0;
    std::string user;
    int passive = 0;
    int noop = 0;
    int dialup = 0;
    std::string account;
    int attempts = 0, delay = 0;
    bool operator==(const ConnectSettings&) const = default;
};
// Empty without a host or user, or when a stored number lies outside its
// field's range: that one is logged with its key and the site connects not.
std::optional<ConnectSettings> site_connect_read(const std::string& site);

}  // namespace settings
