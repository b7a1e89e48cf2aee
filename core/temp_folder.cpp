#include "core/temp_folder.h"

#include "platform/files.h"
#include "platform/files_lookup.h"

namespace core {

std::string temp_folder() { return plat::path_join(plat::program_folder(), "_temp"); }

void temp_folder_create() {
    try {
        plat::make_private_dir(temp_folder());
    } catch (...) {
    }
}

void temp_folder_empty() {
    auto entries = plat::list_dir(temp_folder());
    if (!entries) return;
    // The listing reports a link as itself, so links go themselves, whatever
    // they point to (a folder, nothing at all), and that is never touched.
    for (const auto& f : *entries)
        if (!f.is_dir) plat::remove_file(plat::path_join(temp_folder(), f.name));
}

}  // namespace core
