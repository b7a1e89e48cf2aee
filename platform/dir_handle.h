// A folder held open: files below it are made, renamed and removed by plain
// names relative to it, so that whatever its path names later (a link put in
// its place, or in the place of a folder on the way) changes nothing of where
// they go.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/files_lookup.h"

namespace plat {

class BinFile;
class DirHandle;
struct DirChild;
struct FolderReach;
FolderReach reach_folder(const DirHandle& base, const std::vector<std::string>& names, bool make);

class DirHandle {
public:
    DirHandle() = default;
    ~DirHandle();
    DirHandle(DirHandle&& other) noexcept;
    DirHandle& operator=(DirHandle&& other) noexcept;
    DirHandle(const DirHandle&) = delete;
    DirHandle& operator=(const DirHandle&) = delete;

    // The folder at path as it stands (a link there is followed); nullopt
    // when there is none, with errno telling why.
    static std::optional<DirHandle> open(const std::string& path);
    // The same, throwing RunError (7000 + errno) when there is none.
    static DirHandle open_or_raise(const std::string& path);

    bool is_open() const { return fd_ >= 0; }
    // The path it was opened by (a child's: its parent's and its name); for
    // messages, and for still_at_path.
    const std::string& path() const { return path_; }
    // Its path, links followed, still leads to this very folder.
    bool still_at_path() const;

    // The real folder of that plain name inside this one, never a link.
    // Throws RunError (7000 + errno) when it cannot be read.
    DirChild child(const std::string& name) const;
    // Throws RunError (7000 + errno); an entry of that name already there is no error.
    void make_folder(const std::string& name) const;
    // Renames from over to, both plain names in this folder; to may exist
    // (a link there is replaced as itself). Throws RunError (7000 + errno).
    void rename_within(const std::string& from, const std::string& to) const;
    // Removes a file (a link as itself); a missing one is no error when missing_ok.
    // False when it was gone already; throws RunError (7000 + errno).
    bool remove(const std::string& name, bool missing_ok) const;
    // Removes an empty folder (never a link). Throws RunError (7000 + errno).
    void remove_folder(const std::string& name) const;
    // What that name is, a link reported as itself and never followed.
    std::optional<FileInfo> stat(const std::string& name) const;
    // The permission bits a file of the site gets when it takes name's
    // place: those of the plain file there now, else fresh less the umask.
    unsigned file_mode(const std::string& name, unsigned fresh) const;
    // Copies from over to, both plain names in this folder, through a fresh
    // name and a rename: a failed copy leaves to as it was. A link at from is
    // refused. Throws RunError (7000 + errno).
    void copy_within(const std::string& from, const std::string& to) const;
    // Copies the file at path from (from anywhere, links followed) over to,
    // a plain name in this folder, as copy_within does; when to is that very
    // file nothing is written: same_file. Throws RunError (7000 + errno).
    CopyResult copy_in(const std::string& from, const std::string& to) const;

private:
    friend class BinFile;
    friend FolderReach reach_folder(const DirHandle&, const std::vector<std::string>&, bool);
    DirHandle(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
    void close();
    // Copies the open file in (whose own bits are mode) over to in this folder.
    void copy_fd_over(int in, unsigned mode, const std::string& to) const;
    int fd_ = -1;
    std::string path_;
};

struct DirChild {
    enum Step { opened, missing, link, not_folder } step = missing;
    std::optional<DirHandle> dir;
};

// The folder reached from base through the names, one level at a time, each
// a real folder: a link or another entry on the way stops it (at names that
// level's path), and so does base no longer being at its own path (moved).
// Missing levels are made when make is set, else the reach stops there.
// Throws RunError (7000 + errno, or 1135 for a name longer than 255).
struct FolderReach {
    enum Result { opened, missing, link, not_folder, moved, not_below } result = opened;
    std::optional<DirHandle> dir;
    std::string at;
};

// What an entry is reached for: one that is there (removed, read, copied
// from); one whose name is given by this write (a file written or copied
// in); or that, with the missing folders on its way made too.
enum class ReachFor { existing, fresh, fresh_made };

// Where the entry at path goes below base: the folder that holds its last
// name, reached from base as reach_folder reaches it, and that name. path is
// base's own path, "/", and names split at "/" only; or names are those
// names, from base down to the entry's own. Each name is one level (not
// empty, "." or "..", no "/" or NUL), and a plain_name where the write gives
// it (fresh, fresh_made); any other is not_below, and nothing is opened.
struct EntryReach {
    FolderReach folder;
    std::string name;
};
EntryReach reach_entry(const DirHandle& base, const std::vector<std::string>& names, ReachFor reach);
EntryReach reach_entry(const DirHandle& base, const std::string& path, ReachFor reach);

}  // namespace plat
