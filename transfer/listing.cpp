// Remote listings: the LIST parse, the name checks, the type-row match and
// the session's one-folder cache.
#include "transfer/listing.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>

#include "core/log.h"
#include "core/numbers.h"
#include "core/temp_folder.h"
#include "core/type_rows.h"
#include "ftp/ftp.h"
#include "platform/error.h"
#include "platform/files.h"
#include "platform/files_lookup.h"
#include "platform/files_stream.h"
#include "transfer/calendar_internal.h"

namespace transfer {

namespace {

constexpr std::array<const char*, 12> month_names = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// A field that must be a number and is not spoils the whole listing.
struct BadNumber {};

// A field of digits that must lie in lo..max; empty when it does not,
// however many digits it has.
template <class N>
std::optional<N> bounded(std::string_view s, N lo, N max) {
    auto r = core::digits_read(s, lo, max);
    if (!r.digits) throw BadNumber{};
    return r.value;
}

// No file is larger than a file offset reaches: the records and the local
// files keep sizes in signed 64 bits.
constexpr auto size_max = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());

std::optional<int> month_string_number(std::string_view s) {
    for (std::size_t i = 0; i < month_names.size(); ++i)
        if (s == month_names[i]) return static_cast<int>(i + 1);
    return std::nullopt;
}

std::vector<std::string_view> liststr_fields(std::string_view line) {
    std::vector<std::string_view> out;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && line[i] == ' ') ++i;
        std::size_t start = i;
        while (i < line.size() && line[i] != ' ') ++i;
        if (i > start) out.push_back(line.substr(start, i - start));
    }
    return out;
}

// A listed date without a year is of the latest year that does not put it
// more than the zones' spread ahead of now: the next one only on New Year's
// Eve, else this one or the one before. A 29 February counts only in a leap
// year; empty when no such year has the day.
std::optional<unsigned> year_for(const RemoteEntry& e, const plat::LocalTime& now) {
    using namespace calendar;
    constexpr long most_ahead = 2 * 24 * 60;
    const long current = minutes_of(now.year, now.month, now.day, now.hour, now.minute);
    for (long y = now.year + 1; y >= now.year - 1; --y) {
        if (static_cast<int>(e.day) > days_in_month(y, e.month)) continue;
        if (minutes_of(y, e.month, e.day, e.hour, e.minute) - current <= most_ahead) return static_cast<unsigned>(y);
    }
    return std::nullopt;
}

// The type letter and nine mode letters of "drwxr-xr-x".
bool looks_like_perms(std::string_view s) {
    if (s.size() != 10 || std::string_view("-bcdDlps").find(s[0]) == std::string_view::npos) return false;
    return s.substr(1).find_first_not_of("-rwxsStT") == std::string_view::npos;
}

bool all_digits(std::string_view s) { return !s.empty() && s.find_first_not_of("0123456789") == std::string_view::npos; }

// The reading of a line whose month stands at f[at + 5]: the fields before
// it are the type and permissions, the link count, owner, group and size,
// then the day and the time or year; the name is the rest of the line after
// that field and the one blank behind it, blanks and all. Empty when the
// line fits neither the time nor the year reading, or when its hour, minute
// or day lies outside the clock or the month, its year outside 1-9999, or
// its size past the largest a file can have.
std::optional<RemoteEntry> fields_at(std::string_view line, const std::vector<std::string_view>& f, std::size_t at,
                                     const plat::LocalTime& now) {
    if (f.size() < at + 9) return std::nullopt;
    auto month = month_string_number(f[at + 5]);
    if (!month) return std::nullopt;
    RemoteEntry e;
    e.kind = !f[at].empty() && f[at][0] == 'd' ? entry_folder : entry_file;
    e.perms = std::string(f[at]);
    std::string_view when = f[at + 7];
    std::size_t name_at = static_cast<std::size_t>(when.data() - line.data()) + when.size() + 1;
    e.name = std::string(line.substr(name_at));
    // A link shown with its target names no file of its own.
    if (e.perms[0] == 'l' && e.name.find(" -> ") != std::string::npos) return std::nullopt;
    std::size_t colon = when.find(':');
    bool time_shown = colon != std::string_view::npos;
    e.month = *month;
    auto size = bounded<std::uint64_t>(f[at + 4], 0, size_max);
    auto day = bounded(f[at + 6], 1u, 31u);
    if (!size || !day) return std::nullopt;
    e.size = *size;
    e.day = *day;
    if (time_shown) {
        auto hour = bounded(when.substr(0, colon), 0u, 23u);
        auto minute = bounded(when.substr(colon + 1), 0u, 59u);
        if (!hour || !minute) return std::nullopt;
        e.hour = *hour;
        e.minute = *minute;
        auto year = year_for(e, now);
        if (!year) return std::nullopt;
        e.year = *year;
    } else {
        // A year no file time can have would be refused each time its record is read.
        auto year = bounded(when, 1u, 9999u);
        if (!year) return std::nullopt;
        e.year = *year;
        if (static_cast<int>(e.day) > calendar::days_in_month(e.year, e.month)) return std::nullopt;
    }
    return e;
}

// A block count may stand before the permissions: its line has the month
// one field further on. Only a count and permissions make that reading: an
// owner or group with a blank also puts the month further on.
std::optional<RemoteEntry> fieldslist_data(std::string_view line, const plat::LocalTime& now) {
    const std::vector<std::string_view> f = liststr_fields(line);
    if (auto e = fields_at(line, f, 0, now)) return e;
    if (f.size() < 2 || !all_digits(f[0]) || !looks_like_perms(f[1])) return std::nullopt;
    return fields_at(line, f, 1, now);
}

std::string printable(std::string_view s) { return core::log_printable(s); }

// The next line of text, taken off it. Lines end at LF; only the line's end
// loses its CRs: a CR inside a name would make it another name.
std::string_view take_line(std::string_view& text) {
    std::size_t lf = text.find('\n');
    std::string_view line = text.substr(0, lf);
    text.remove_prefix(lf == std::string_view::npos ? text.size() : lf + 1);
    while (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return line;
}

// The first line that is not blank, when it is a "path:" header and no entry.
std::optional<std::string> header_line(std::string_view text, const plat::LocalTime& now) {
    while (!text.empty()) {
        std::string_view line = take_line(text);
        if (line.find_first_not_of(' ') == std::string_view::npos) continue;
        if (line.back() != ':') return std::nullopt;
        try {
            if (fieldslist_data(line, now)) return std::nullopt;
        } catch (const BadNumber&) {
        }
        return std::string(line);
    }
    return std::nullopt;
}

}  // namespace

std::string name_printable(std::string_view name) { return printable(name); }

bool remote_name_valid(std::string_view name) {
    // A name of the program's own temporary files would be removed as one;
    // no folder holds a longer one.
    return plat::plain_name(name) && name.size() <= 255 && !plat::leftover_name(name);
}

std::optional<std::vector<RemoteEntry>> parse_list(std::string_view text, const plat::LocalTime& now,
                                                   std::string_view folder) {
    std::vector<RemoteEntry> out;
    std::string line;
    if (auto head = header_line(text, now)) {
        // A server that took the folder for a pattern lists what matched,
        // headed by its path: that is not this folder's listing.
        core::log_at(core::LogLevel::error,
                     "Listing of " + printable(folder) + " refused: it is headed \"" + printable(*head) + "\"");
        return std::nullopt;
    }
    try {
        while (!text.empty()) {
            line = std::string(take_line(text));
            auto e = fieldslist_data(line, now);
            if (!e) {
                // Blank lines and the total line carry no file; anything else
                // is a file the user would miss without a word.
                auto f = liststr_fields(line);
                if (!f.empty() && !(f.size() == 2 && f[0] == "total"))
                    core::log_at(core::LogLevel::error,
                                 "Listing line of " + printable(folder) + " skipped: \"" + printable(line) + "\"");
                continue;
            }
            if (e->name == "." || e->name == "..") continue;
            if (!remote_name_valid(e->name)) {
                core::log_at(core::LogLevel::error, "Remote name refused: \"" + printable(e->name) + "\"");
                continue;
            }
            out.push_back(std::move(*e));
        }
    } catch (const BadNumber&) {
        core::log_at(core::LogLevel::error, "Listing of " + printable(folder) +
                                                " dropped: a number cannot be read in \"" + printable(line) + "\"");
        return std::nullopt;
    }
    return out;
}

std::optional<std::string> pwd_reply_folder(std::string_view reply) {
    std::size_t open = reply.find('"');
    if (open == std::string_view::npos) return std::nullopt;
    std::string folder;
    for (std::size_t i = open + 1; i < reply.size(); ++i) {
        if (reply[i] != '"') {
            folder += reply[i];
        } else if (i + 1 < reply.size() && reply[i + 1] == '"') {
            folder += '"';
            ++i;
        } else {
            if (folder.empty()) return std::nullopt;
            return folder;
        }
    }
    return std::nullopt;
}

std::optional<std::string> file_match(const std::vector<std::string>& masks, std::string_view name) {
    // What a local file name cannot be never matches.
    if (!remote_name_valid(name)) return std::nullopt;
    for (const auto& row : masks) {
        bool typed = row.find('\t') != std::string::npos;
        std::string mask = typed ? core::type_row_split(row).mask : row;
        if (!mask.empty() && plat::wildcard_match(mask, name)) return row;
    }
    return std::nullopt;
}

RemoteListing::RemoteListing(ListFetch fetch, std::string listing_file)
    : fetch_(std::move(fetch)), listing_file_(std::move(listing_file)) {}

bool RemoteListing::load(const std::string& dir) {
    if (dir_ && *dir_ == dir) return true;
    // Refused once in this run: the server is not asked again.
    if (std::find(refused_.begin(), refused_.end(), dir) != refused_.end()) return false;
    plat::remove_file(listing_file_);
    entries_.clear();
    by_name_.clear();
    dir_.reset();
    if (!fetch_ || !fetch_(dir, listing_file_)) return false;
    std::string text;
    try {
        // The layer ends a longer one; a file left bigger is no listing either.
        auto info = plat::plain_file_info(listing_file_);
        if (info && info->size > ftp::ftplay_listing_cap) throw plat::RunError(ftp::ftplay_err_listing_long, "");
        text = plat::read_whole(listing_file_);
    } catch (const plat::RunError&) {
        plat::remove_file(listing_file_);
        refused_.push_back(dir);
        return false;
    }
    auto parsed = parse_list(text, plat::now_local(), dir);
    if (!parsed) return false;
    entries_ = std::move(*parsed);
    for (std::size_t i = 0; i < entries_.size(); ++i) by_name_.emplace(entries_[i].name, i);
    dir_ = dir;
    return true;
}

std::vector<RemoteMatch> RemoteListing::hand_out(const std::vector<std::string>& masks, int kind,
                                                 const std::vector<std::size_t>& which) const {
    std::vector<RemoteMatch> out;
    for (std::size_t i : which) {
        const RemoteEntry& e = entries_[i];
        if (e.kind != kind) continue;
        if (auto row = file_match(masks, e.name)) out.push_back(RemoteMatch{e, *row});
    }
    return out;
}

std::vector<RemoteMatch> RemoteListing::remote_dirfiles(const std::vector<std::string>& masks,
                                                        const std::string& dir, int kind) {
    if (!load(dir)) return {};
    std::vector<std::size_t> all(entries_.size());
    for (std::size_t i = 0; i < all.size(); ++i) all[i] = i;
    return hand_out(masks, kind, all);
}

std::vector<RemoteMatch> RemoteListing::remote_dirfile_info(const std::vector<std::string>& masks,
                                                            const std::string& dir, int kind,
                                                            const std::string& name) {
    if (!load(dir)) return {};
    std::vector<std::size_t> which;
    auto [from, to] = by_name_.equal_range(name);
    for (auto it = from; it != to; ++it) which.push_back(it->second);
    std::sort(which.begin(), which.end());
    return hand_out(masks, kind, which);
}

void RemoteListing::remote_dirfiles_resetinternalcache() {
    dir_.reset();
    refused_.clear();
}

void RemoteListing::forget_entry(const std::string& dir, const std::string& name) {
    if (!dir_ || *dir_ != dir) return;
    auto gone = [&](const RemoteEntry& e) { return e.name == name; };
    if (std::none_of(entries_.begin(), entries_.end(), gone)) return;
    entries_.erase(std::remove_if(entries_.begin(), entries_.end(), gone), entries_.end());
    by_name_.clear();
    for (std::size_t i = 0; i < entries_.size(); ++i) by_name_.emplace(entries_[i].name, i);
}

std::string listing_file_default() { return plat::path_join(core::temp_folder(), "files.lst"); }

}  // namespace transfer
