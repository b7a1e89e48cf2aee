// Paths on the server, joined from a folder and a name.
#pragma once

#include <string>

namespace transfer {

// "/" and "" give no head and no separator; any other folder itself and "/".
struct RemotePrefix {
    std::string head, separator;
};
RemotePrefix remote_dir_prefix(const std::string& remote_dir);
std::string remote_file_path(const std::string& remote_dir, const std::string& name);
std::string remote_subdir_path(const std::string& remote_dir, const std::string& sub);

}  // namespace transfer
