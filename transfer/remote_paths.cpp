// Paths on the server, joined from a folder and a name.
#include "transfer/remote_paths_internal.h"

namespace transfer {

RemotePrefix remote_dir_prefix(const std::string& remote_dir) {
    if (remote_dir.empty() || remote_dir == "/") return {};
    return RemotePrefix{remote_dir, "/"};
}

std::string remote_file_path(const std::string& remote_dir, const std::string& name) {
    RemotePrefix p = remote_dir_prefix(remote_dir);
    return p.head + p.separator + name;
}

std::string remote_subdir_path(const std::string& remote_dir, const std::string& sub) {
    return remote_dir_prefix(remote_dir).head + "/" + sub;
}

}  // namespace transfer
