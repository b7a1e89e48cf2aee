// Where a write, delete or rename below the site's local folder goes: the
// folder that holds the entry, reached from the site folder held open at
// the moment of the write, level by level, never through a link and by
// plain names only, so that whatever was checked earlier, a folder replaced
// meanwhile or a name that only the write sees takes nothing outside the
// site.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/dir_handle.h"
#include "platform/files_stream.h"

namespace core {

struct LocalPlace {
    plat::DirHandle folder;  // holds the entry
    std::string name;        // the entry's own name in it
};

// The place of path (site's own path, "/", names) or of names (from site
// down to the entry's own), reached for what reach says (missing folders
// made for fresh_made). None when a link, something other than a folder or
// nothing is on the way, a name is not one level, or no plat::plain_name
// where the write gives it, or site is no longer at its path: the refusal is
// logged, naming path (shown for names). Throws RunError when a folder on
// the way cannot be read.
std::optional<LocalPlace> local_place(const plat::DirHandle& site, const std::string& path, plat::ReachFor reach);
std::optional<LocalPlace> local_place(const plat::DirHandle& site, const std::vector<std::string>& names,
                                      plat::ReachFor reach, const std::string& shown);

// Opens the plain file of names (from site down to its own) into file for
// reading: its folder reached as local_place reaches it, the file itself
// never through a link. False when refused (logged, naming shown); throws
// RunError when it cannot be read.
bool local_open_read(plat::BinFile& file, const plat::DirHandle& site, const std::vector<std::string>& names,
                     const std::string& shown);

// Why a local path is refused: a link or no folder on its way, the site's
// folder (or the folder held for it) no longer at its path, or a name on
// its way that is no plain name below the site's folder, or a path reached
// as it stands that is not one of the program's own temporary files.
enum class LocalRefusal { link, moved, name, not_own };
// Its log line; the path's control bytes are shown escaped.
void local_path_refused(const std::string& path, LocalRefusal why = LocalRefusal::link);
// path is top, "/" and plain names; false, logged, when it is not.
bool local_names_plain(const std::string& top, const std::string& path);
// Whether path, reached as it stands with no folder held for it, is one of
// the program's own files: plain names below "_temp". Every other local file
// (the site's above all) is reached only through its held folders; false,
// logged, when it is not.
bool local_own_temp_file(const std::string& path);

}  // namespace core
