// The files of one local folder that match a site's file types.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/files.h"

namespace core {

struct LocalFileEntry {
    std::string name;  // without the folder
    int hour = 0, minute = 0, second = 0;
    int year = 0, month = 0, day = 0;  // last change, local time
    std::uint64_t size = 0;
    std::string update, mode, permissions;  // from the type row; "" for "*.*"
    bool operator==(const LocalFileEntry&) const = default;
};

// One entry per file (never a folder) that matches a row's mask, row by row
// in list order and in the folder's own order within a row; a file that
// matches several rows comes once per row. An element that is exactly "*.*"
// gives every file with empty type fields. A folder that cannot be read
// gives nothing.
std::vector<LocalFileEntry> local_files_list(const std::vector<std::string>& type_rows,
                                             const std::string& folder);
// The same over the entries of a folder already read.
std::vector<LocalFileEntry> local_files_match(const std::vector<std::string>& type_rows,
                                              const std::vector<plat::FileInfo>& entries);

}  // namespace core
