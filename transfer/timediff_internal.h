// The time difference with the server: settled before a walk, from the
// site's settings or by a probe file, and applied to every listed time.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "transfer/file_records.h"

namespace transfer {

class RunConfig;

inline constexpr const char* tdiff_probe_name = "_tdiff_";

// The local clock minus the server's, in minutes, kept per site for the
// program's life.
std::optional<int> time_diff_get(const std::string& site);
void time_diff_set(const std::string& site, int minutes);
void time_diff_clear_all();

// What the probe needs of the site's session.
struct ProbeSession {
    // Uploads local as remote; false when the server did not store it.
    std::function<bool(const std::string& local, const std::string& remote)> upload;
    // The listed time of the plain file name in remote_dir, when it is listed.
    std::function<std::optional<FileTime>(const std::string& remote_dir, const std::string& name)> listed_time;
    std::function<void(const std::string& remote)> remove;
};

// Settles the site's difference when needed is not 0: the settings field
// when the site takes it from there, else a measurement through session
// (null: none to be had). A failed measurement leaves the site's stored
// field value, or the site's earlier value. Throws plat::RunError when the
// local probe cannot be written.
void time_diff_detect(int needed, const RunConfig& config, const std::string& site, const ProbeSession* session);

// The probe's local time minus its listed time, in minutes, by date and
// time; by the time of day alone (wrapped) when the dates lie too far apart.
int probe_difference(const FileTime& local, const FileTime& listed);
// Minutes since midnight: the difference l - r wrapped into -720..720.
int time_diff_wrap(int l, int r);
// The remote time shifted by minutes.
FileTime remote_time_shift(const FileTime& remote, int minutes);
// The same with the site's difference; empty when the site has none.
std::optional<FileTime> remote_time_correct(const std::string& site, const FileTime& remote);
// The corrected remote time is strictly later than local; false without a
// difference.
bool remote_is_newer(const std::string& site, const FileTime& remote, const FileTime& local);
bool time_later(const FileTime& a, const FileTime& b);
// A time of the calendar: hours 0-23, minutes 0-59, seconds 0-60 (a leap
// second), years 1-9999 and a day its month has.
bool file_time_valid(const FileTime& t);

// The probe in the site's top remote folder is the run's own file: the walks
// never offer it for deletion or download.
bool is_time_probe(const RunConfig& config, const std::string& remote_dir, const std::string& name);

}  // namespace transfer
