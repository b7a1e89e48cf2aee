/*
 * Reads a folder once, at construction, and answers every look-up from that list, so later changes
 * on disk go unseen.
 */
#include "transfer/local_folder_internal.h"

namespace transfer {

LocalFolder::LocalFolder(const std::string& path) : entries_(plat::list_dir(path)) {}

plat::NameLookup LocalFolder::find(const std::string& name, plat::LookupKind kind, bool ignore_case) const {
    if (!entries_) {
        plat::NameLookup r;
        r.result = plat::NameLookup::failed;
        return r;
    }
    return plat::find_in_entries(*entries_, name, kind, ignore_case);
}

const std::vector<plat::FileInfo>& LocalFolder::entries() const {
    // Static because a reference is returned: a local empty list would dangle.
    static const std::vector<plat::FileInfo> none;
    return entries_ ? *entries_ : none;
}

}  // namespace transfer
