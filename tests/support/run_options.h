// The options of a site that the runs read, as the run tests and the site
// benches set them: subfolders included; nothing deleted, backed up or
// lower-cased; a replacement or a delete asked first; the time difference
// taken from its field.
#pragma once

#include <map>
#include <string>

#include "core/keys.h"
#include "settings/site_fields.h"

namespace testing_support {

// Every option an Update or Synchronize reads; `end` is what a run does with
// the connection when it ends.
inline std::map<std::string, int> run_options(int end) {
    return {{core::key::connection_update_disconnect, end},
            {core::key::general_include_subdirs, 1},
            {core::key::manage_delete_remote, 0},
            {core::key::manage_confirm_delete, 1},
            {core::key::manage_confirm_replace_byolder, 0},
            {core::key::manage_replace_local, 0},
            {core::key::manage_confirm_replace, 1},
            {core::key::manage_backup_local, 0},
            {core::key::manage_backup_remote, 0},
            {core::key::manage_lowercase, 0},
            {core::key::manage_safe, 0},
            {core::key::advanced_ftp_everytime, settings::site_id::tdiff_field},
            {core::key::advanced_ftp_switch, 0}};
}

// One file type for every name, sent and fetched as binary.
inline constexpr const char* every_name_binary = "*.*\tupload\tdownload\tBINARY\t-no-";

}  // namespace testing_support
