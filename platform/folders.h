// Folders as the folder browser sees them: the roots to pick from ("/" and
// the mounted volumes) and absolute paths made plain without ever changing
// the process's current directory.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace plat {

// The error a path too long for the system raises.
inline constexpr int err_path_too_long = 7030;

// The path made absolute against the current directory and made plain:
// "." and ".." parts resolved, doubled "/" made one, no final "/" (except
// "/" itself). A path that begins with exactly two "/" and a name is a
// network path ("//server/share/...") and keeps its two. Throws RunError
// err_path_too_long when the result is longer than the system allows.
std::string absolute_path(const std::string& path);

// The path names a folder the program may enter: it exists, is a folder
// (links followed) and may be searched.
bool dir_enterable(const std::string& path);

struct FolderRoot {
    std::string path;   // the mount point, "/" for the root
    std::string label;  // what the user sees
    bool network = false;
    std::string source;  // what is mounted there ("//server/share", "host:/export", a device)
};
// "/" first, then the mounted volumes under /media, /run/media/USER and
// /mnt and every network mount, sorted by path; a network mount's label
// names its source. Read from /proc/self/mounts.
std::vector<FolderRoot> folder_roots();
// Reads the mount table from `path` instead (empty: the system's again).
void set_mount_table(const std::string& path);

}  // namespace plat
