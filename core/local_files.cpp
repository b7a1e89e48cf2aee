// Lists the local files that match a site's file types.
#include "core/local_files.h"

#include <optional>

#include "platform/files.h"
#include "core/type_rows.h"

namespace core {

namespace {

void add_files(std::vector<LocalFileEntry>& out, const std::vector<plat::FileInfo>& entries,
               const std::string& mask, const std::string& update, const std::string& mode,
               const std::string& permissions) {
    for (const auto& e : entries) {
        // Only files are listed: no folders, FIFOs, sockets or device nodes.
        if (!e.is_regular || !plat::wildcard_match(mask, e.name)) continue;
        LocalFileEntry f;
        f.name = e.name;
        f.hour = e.mtime.hour;
        f.minute = e.mtime.minute;
        f.second = e.mtime.second;
        f.year = e.mtime.year;
        f.month = e.mtime.month;
        f.day = e.mtime.day;
        f.size = e.size;
        f.update = update;
        f.mode = mode;
        f.permissions = permissions;
        out.push_back(std::move(f));
    }
}

}  // namespace

std::vector<LocalFileEntry> local_files_list(const std::vector<std::string>& type_rows,
                                             const std::string& folder) {
    if (type_rows.empty()) return {};
    // The folder is read once; every row is matched against the same entries.
    std::optional<std::vector<plat::FileInfo>> entries = plat::list_dir(folder);
    if (!entries) return {};
    return local_files_match(type_rows, *entries);
}

std::vector<LocalFileEntry> local_files_match(const std::vector<std::string>& type_rows,
                                              const std::vector<plat::FileInfo>& entries) {
    std::vector<LocalFileEntry> out;
    for (const auto& element : type_rows) {
        TypeRow row = type_row_split(element);
        // An empty mask (a row without tabs) matches no file.
        if (!row.mask.empty()) add_files(out, entries, row.mask, row.update, row.mode, row.chmod);
        if (element == "*.*") add_files(out, entries, "*.*", "", "", "");
    }
    return out;
}

}  // namespace core
