// Places below the site's local folder, reached when they are written.
#include "core/local_places.h"

#include "core/log.h"
#include "core/temp_folder.h"

namespace core {

namespace {

// Both local_place overloads end here: a reach that brings no open folder becomes a logged refusal
// and no place. Taking reach by value lets the handle and the name be moved out.
std::optional<LocalPlace> place_of(plat::EntryReach reach, const std::string& shown) {
    if (!reach.folder.dir) {
        const auto result = reach.folder.result;
        // A result other than moved or not_below is logged as a link or no folder on the way.
        local_path_refused(shown, result == plat::FolderReach::moved       ? LocalRefusal::moved
                                  : result == plat::FolderReach::not_below ? LocalRefusal::name
                                                                           : LocalRefusal::link);
        return std::nullopt;
    }
    return LocalPlace{std::move(*reach.folder.dir), std::move(reach.name)};
}

}  // namespace

std::optional<LocalPlace> local_place(const plat::DirHandle& site, const std::string& path, plat::ReachFor reach) {
    return place_of(plat::reach_entry(site, path, reach), path);
}

std::optional<LocalPlace> local_place(const plat::DirHandle& site, const std::vector<std::string>& names,
                                      plat::ReachFor reach, const std::string& shown) {
    return place_of(plat::reach_entry(site, names, reach), shown);
}

bool local_open_read(plat::BinFile& file, const plat::DirHandle& site, const std::vector<std::string>& names,
                     const std::string& shown) {
    auto place = local_place(site, names, plat::ReachFor::existing, shown);
    if (!place) return false;
    // The file is opened by its own name inside the held folder, so a folder swapped in at the
    // same path meanwhile is not followed.
    if (file.open_read(place->folder, place->name)) return true;
    local_path_refused(shown);
    return false;
}

void local_path_refused(const std::string& path, LocalRefusal why) {
    const char* text = why == LocalRefusal::moved     ? "its folder was moved or replaced"
                       : why == LocalRefusal::name    ? "not plain names below the site's folder"
                       : why == LocalRefusal::not_own ? "no folder held for it and not the program's own temporary file"
                                                      : "a link or no folder on its way";
    // Escaping keeps a name on one log line: a line feed in it comes out as \x0a.
    log_at(LogLevel::error, std::string("Local path refused, ") + text + ": " + log_printable(path));
}

namespace {

// path is head followed by one or more plain names.
bool plain_below(const std::string& head, const std::string& path) {
    // The path must be longer than head, so head alone is not below itself. With head "/s/" and
    // path "/s/a/b", the loop tests "a" (from 3, cut 4), then "b" (from 5, no cut) and stops.
    bool plain = path.size() > head.size() && path.compare(0, head.size(), head) == 0;
    for (std::size_t from = head.size(); plain;) {
        const std::size_t cut = path.find('/', from);
        plain = plat::plain_name(std::string_view(path).substr(from, cut == std::string::npos ? cut : cut - from));
        if (cut == std::string::npos) break;
        from = cut + 1;
    }
    return plain;
}

}  // namespace

bool local_names_plain(const std::string& top, const std::string& path) {
    if (path == top) return true;
    // A top that already ends in "/" is taken as it is; adding another would make "//" for the
    // root and match no path.
    const bool plain = plain_below(!top.empty() && top.back() == '/' ? top : top + "/", path);
    if (!plain) local_path_refused(path, LocalRefusal::name);
    return plain;
}

bool local_own_temp_file(const std::string& path) {
    // The temporary folder itself is refused, unlike top in local_names_plain, because plain_below
    // wants at least one name after the slash.
    const bool own = plain_below(temp_folder() + "/", path);
    if (!own) local_path_refused(path, LocalRefusal::not_own);
    return own;
}

}  // namespace core
