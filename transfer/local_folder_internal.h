// A local folder read once for a walk: its look-ups by name need no
// further reading of the folder.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/files_lookup.h"

namespace transfer {

class LocalFolder {
public:
    explicit LocalFolder(const std::string& path);
    // As listed already (by list_dir, or ahead of a walk).
    explicit LocalFolder(std::optional<std::vector<plat::FileInfo>> entries) : entries_(std::move(entries)) {}
    bool readable() const { return entries_.has_value(); }
    // failed when the folder could not be read.
    plat::NameLookup find(const std::string& name, plat::LookupKind kind, bool ignore_case) const;
    // In the folder's order; none when it could not be read.
    const std::vector<plat::FileInfo>& entries() const;

private:
    std::optional<std::vector<plat::FileInfo>> entries_;
};

}  // namespace transfer
