// Where a write, delete or rename below the site's local folder goes: the
// folder that holds the entry, reached from the site folder held open at
// the moment of the write, level by level and never through a link, so that
// whatever was checked earlier, a folder replaced meanwhile takes nothing
// outside the site.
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

// The place of path (site's own path, "/", plain names) or of names (from
// site down to the entry's own), missing folders made when make is set.
// None when a link, something other than a folder or nothing is on the way,
// a name is not plain, or site is no longer at its path: the refusal is
// logged, naming path (shown for names). Throws RunError when a folder on
// the way cannot be read.
std::optional<LocalPlace> local_place(const plat::DirHandle& site, const std::string& path, bool make);
std::optional<LocalPlace> local_place(const plat::DirHandle& site, const std::vector<std::string>& names, bool make,
                                      const std::string& shown);

// Opens the plain file of names (from site down to its own) into file for
// reading: its folder reached as local_place reaches it, the file itself
// never through a link. False when refused (logged, naming shown); throws
// RunError when it cannot be read.
bool local_open_read(plat::BinFile& file, const plat::DirHandle& site, const std::vector<std::string>& names,
                     const std::string& shown);

// The log line of a local path refused: moved when the site's folder (or
// the folder held for it) is no longer at its path.
void local_path_refused(const std::string& path, bool moved = false);

}  // namespace core
