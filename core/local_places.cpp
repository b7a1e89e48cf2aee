// Places below the site's local folder, reached when they are written.
#include "core/local_places.h"

#include "core/log.h"

namespace core {

namespace {

std::optional<LocalPlace> place_of(plat::EntryReach reach, const std::string& shown) {
    if (!reach.folder.dir) {
        local_path_refused(shown, reach.folder.result == plat::FolderReach::moved);
        return std::nullopt;
    }
    return LocalPlace{std::move(*reach.folder.dir), std::move(reach.name)};
}

}  // namespace

std::optional<LocalPlace> local_place(const plat::DirHandle& site, const std::string& path, bool make) {
    return place_of(plat::reach_entry(site, path, make), path);
}

std::optional<LocalPlace> local_place(const plat::DirHandle& site, const std::vector<std::string>& names, bool make,
                                      const std::string& shown) {
    return place_of(plat::reach_entry(site, names, make), shown);
}

bool local_open_read(plat::BinFile& file, const plat::DirHandle& site, const std::vector<std::string>& names,
                     const std::string& shown) {
    auto place = local_place(site, names, false, shown);
    if (!place) return false;
    if (file.open_read(place->folder, place->name)) return true;
    local_path_refused(shown);
    return false;
}

void local_path_refused(const std::string& path, bool moved) {
    log_at(LogLevel::error, std::string("Local path refused, ") +
                                (moved ? "its folder was moved or replaced" : "a link or no folder on its way") + ": " +
                                path);
}

}  // namespace core
