// The time difference with the server and the comparison of remote times.
#include "transfer/timediff_internal.h"

#include <climits>
#include <map>
#include <tuple>

#include "core/datafile.h"
#include "core/globals.h"
#include "core/keys.h"
#include "core/log.h"
#include "core/temp_folder.h"
#include "platform/error.h"
#include "platform/files_lookup.h"
#include "settings/records.h"
#include "settings/site_fields.h"
#include "transfer/calendar_internal.h"
#include "transfer/decisions_internal.h"

namespace transfer {

namespace {

namespace site_id = settings::site_id;
constexpr long max_zone_apart = 26 * 60;

struct TimeDiffFacts {
    std::map<std::string, int> by_site;
};

TimeDiffFacts& facts() { return core::module_facts<TimeDiffFacts>(); }

// Clocks lie at most 26 hours apart (UTC-12 to UTC+14): a difference beyond
// that would shift every later run's times, so it is refused with a line.
bool zones_can_differ(long long minutes, const std::string& what) {
    if (minutes >= -max_zone_apart && minutes <= max_zone_apart) return true;
    core::log_at(core::LogLevel::error,
                 what + " of " + std::to_string(minutes) + " min refused: more than any two time zones differ");
    return false;
}

std::optional<int> field_minutes(const RunConfig& config) {
    auto text = config.config_value(core::key::advanced_ftp_tdiff);
    if (!text) return std::nullopt;
    auto v = settings::decimal_read(*text, INT_MIN, INT_MAX);
    if (!v) return std::nullopt;
    // One stored before it was checked: the site measures again.
    if (!zones_can_differ(*v, "Stored time difference")) return std::nullopt;
    return static_cast<int>(*v);
}

// The probe's round trip; empty when any step of it failed.
std::optional<int> measure(const RunConfig& config, const ProbeSession* session) {
    const std::string local = plat::path_join(core::temp_folder(), tdiff_probe_name);
    // A fresh file, so its time is now and nothing planted under the name is followed.
    plat::remove_file(local);
    plat::write_new_file(local, "td");
    auto info = plat::file_info(local);
    if (!info) throw plat::RunError(plat::err_file_io, local);

    auto remote_dir = config.config_value(core::key::ftp_remotedir);
    if (!remote_dir || !session || !session->upload || !session->listed_time) return std::nullopt;
    const std::string remote = remote_file_path(*remote_dir, tdiff_probe_name);
    if (!session->upload(local, remote)) return std::nullopt;
    auto listed = session->listed_time(*remote_dir, tdiff_probe_name);
    // The probe goes again whether or not the server listed it.
    plat::remove_file(local);
    if (session->remove) session->remove(remote);
    if (!listed) return std::nullopt;

    int d = probe_difference(file_time(info->mtime), *listed);
    if (!zones_can_differ(d, "Time difference")) return std::nullopt;
    core::log_at(core::LogLevel::info, "Time difference: " + std::to_string(d) + " min");
    if (auto chain = config.config_value("chainc");
        chain && core::cfg_replace(*chain, core::key::advanced_ftp_tdiff, std::to_string(d)) &&
        config.option_is(core::key::advanced_ftp_switch, 1))
        core::cfgi_replace(*chain, core::key::advanced_ftp_everytime, site_id::tdiff_field);
    return d;
}

}  // namespace

std::optional<int> time_diff_get(const std::string& site) {
    auto& m = facts().by_site;
    auto it = m.find(site);
    if (it == m.end()) return std::nullopt;
    return it->second;
}

void time_diff_set(const std::string& site, int minutes) { facts().by_site[site] = minutes; }

void time_diff_clear_all() { facts().by_site.clear(); }

void time_diff_detect(int needed, const RunConfig& config, const std::string& site, const ProbeSession* session) {
    if (needed == 0) return;
    auto field = field_minutes(config);
    if (config.option_is(core::key::advanced_ftp_everytime, site_id::tdiff_field) && field) {
        time_diff_set(site, *field);
        return;
    }
    if (auto d = measure(config, session)) {
        time_diff_set(site, *d);
        return;
    }
    // The probe failed: the site's stored value, else what the site had.
    if (field) time_diff_set(site, *field);
}

int probe_difference(const FileTime& local, const FileTime& listed) {
    using namespace calendar;
    long d = minutes_of(local.year, local.month, local.day, local.hour, local.minute) -
             minutes_of(listed.year, listed.month, listed.day, listed.hour, listed.minute);
    // Clocks lie at most 26 hours apart (UTC-12 to UTC+14); beyond that the
    // listed date is of no use and the time of day alone tells.
    if (d >= -max_zone_apart && d <= max_zone_apart) return static_cast<int>(d);
    return time_diff_wrap(local.hour * 60 + local.minute, listed.hour * 60 + listed.minute);
}

int time_diff_wrap(int l, int r) {
    int d = l - r;
    if (d > -720 && d < 720) return d;
    return d > 0 ? d - 1440 : d + 1440;
}

FileTime remote_time_shift(const FileTime& t, int minutes) {
    using namespace calendar;
    long total = minutes_of(t.year, t.month, t.day, t.hour, t.minute) + minutes;
    long days = total >= 0 ? total / 1440 : -((-total + 1439) / 1440);
    long in_day = total - days * 1440;
    Date date = date_of(days);
    FileTime out;
    out.hour = static_cast<int>(in_day / 60);
    out.minute = static_cast<int>(in_day % 60);
    out.second = t.second;
    out.year = static_cast<int>(date.year);
    out.month = date.month;
    out.day = date.day;
    return out;
}

std::optional<FileTime> remote_time_correct(const std::string& site, const FileTime& remote) {
    auto d = time_diff_get(site);
    if (!d) return std::nullopt;
    return remote_time_shift(remote, *d);
}

bool time_later(const FileTime& a, const FileTime& b) {
    auto key = [](const FileTime& t) { return std::tuple(t.year, t.month, t.day, t.hour, t.minute, t.second); };
    return key(a) > key(b);
}

bool file_time_valid(const FileTime& t) {
    return t.hour >= 0 && t.hour <= 23 && t.minute >= 0 && t.minute <= 59 && t.second >= 0 && t.second <= 60 &&
           t.year >= 1 && t.year <= 9999 && t.month >= 1 && t.month <= 12 && t.day >= 1 &&
           t.day <= calendar::days_in_month(t.year, t.month);
}

bool remote_is_newer(const std::string& site, const FileTime& remote, const FileTime& local) {
    auto corrected = remote_time_correct(site, remote);
    return corrected && time_later(*corrected, local);
}

bool is_time_probe(const RunConfig& config, const std::string& remote_dir, const std::string& name) {
    return name == tdiff_probe_name && config.config_value(core::key::ftp_remotedir) == remote_dir;
}

}  // namespace transfer
