// The remote folder listing: LIST output read into entries, the session's
// one-folder cache, and the pairing of names with file-type rows.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/files.h"

namespace transfer {

enum entry_kind : int { entry_folder = 0x10, entry_file = 0x40 };

struct RemoteEntry {
    int kind = entry_file;
    std::string name;   // as the server listed it, blanks kept; a valid plain name
    std::string perms;  // the line's first field
    unsigned hour = 0, minute = 0;
    int second = 0;
    unsigned year = 0;
    int month = 1;
    unsigned day = 1;
    std::uint64_t size = 0;
    bool operator==(const RemoteEntry&) const = default;
};

// An entry handed out with the whole text of the first row that matched it.
struct RemoteMatch {
    RemoteEntry entry;
    std::string type_match;
};

// A name from a listing can become a local path only as a plain name: not
// empty, not "." or "..", no "/", "\", NUL, CR, LF or other control byte, at
// most 255 bytes, and not named as the program's own temporary files.
bool remote_name_valid(std::string_view name);
// A name for the log: each control byte as \xNN.
std::string name_printable(std::string_view name);

// Reads LIST output of folder. Lines end at LF, CRs are dropped; fields are
// runs of non-blanks, and a name is the rest of the line after the time or
// year and one blank, its blanks kept. A line that fits no reading (a link
// shown with its target among them) is skipped with a level-05 log line
// naming folder; blank lines, the total line, "." and ".." silently; invalid
// names with a level-05 log line; so is a line whose hour, minute or day lies
// outside the clock or its month, whose year lies outside 1-9999, or whose
// size is past the largest a file can have (2^63 - 1 bytes). A line
// without a year gets the latest year that puts it at most two days ahead of
// now (the next one only around New Year). Empty, and logged, when a field
// that must be a number is not, or when the text is headed by a "path:" line
// (what a server lists for a pattern, not this folder): the listing is then
// of no use.
std::optional<std::vector<RemoteEntry>> parse_list(std::string_view text, const plat::LocalTime& now,
                                                   std::string_view folder);

// The folder a 257 reply (to PWD) names between its first quote and the
// next one standing alone, each doubled quote inside read as one; empty
// when it names none.
std::optional<std::string> pwd_reply_folder(std::string_view reply);

// The first row of masks that matches name: a row with a tab by the mask of
// its type row (a row with fewer than four tabs matches nothing), a row
// without one as a whole mask. Names that no local file can have match nothing.
std::optional<std::string> file_match(const std::vector<std::string>& masks, std::string_view name);

// What the listing needs of its session: have the server list remote_dir
// into local_file. False when it could not be asked (no connection, another
// command pending); true once the command has ended, well or not.
using ListFetch = std::function<bool(const std::string& remote_dir, const std::string& local_file)>;

// The listing cache of one session: one folder's entries, fetched again only
// for another folder or after a reset.
class RemoteListing {
public:
    RemoteListing(ListFetch fetch, std::string listing_file);

    // The entries of kind in dir whose names match a row of masks, in
    // listing order; empty when there are none or none could be had.
    std::vector<RemoteMatch> remote_dirfiles(const std::vector<std::string>& masks, const std::string& dir,
                                             int kind);
    // The same for the entries called name (byte for byte).
    std::vector<RemoteMatch> remote_dirfile_info(const std::vector<std::string>& masks, const std::string& dir,
                                                 int kind, const std::string& name);
    // Forgets the cached folder and the folders the server refused to list;
    // each run starts so.
    void remote_dirfiles_resetinternalcache();
    // Drops one entry of the cached folder (a file the run itself removed).
    void forget_entry(const std::string& dir, const std::string& name);

    const std::string& listing_file() const { return listing_file_; }
    // The cache holds a listing of dir that the server really gave.
    bool holds(const std::string& dir) const { return dir_ && *dir_ == dir; }

private:
    bool load(const std::string& dir);
    std::vector<RemoteMatch> hand_out(const std::vector<std::string>& masks, int kind,
                                      const std::vector<std::size_t>& which) const;

    ListFetch fetch_;
    std::string listing_file_;
    std::optional<std::string> dir_;
    std::vector<RemoteEntry> entries_;
    std::unordered_multimap<std::string, std::size_t> by_name_;
    std::vector<std::string> refused_;  // asked, and the server gave no listing
};

// "files.lst" in "_temp": the raw output of the last listing.
std::string listing_file_default();

}  // namespace transfer
