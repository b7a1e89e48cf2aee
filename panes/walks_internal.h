// The item walks: the files, or the folders, below a selected item, one at
// a time, deepest folders first.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace panes {

struct WalkResult {
    std::string path;
    std::uint64_t size = 0;  // 0 for a folder
    bool operator==(const WalkResult&) const = default;
};

// Where a walk reads its folders from.
struct WalkSource {
    // The names of the subfolders of a folder, in listing order.
    std::function<std::vector<std::string>(const std::string& folder)> folders;
    // The wanted files of a folder, already joined to it.
    std::function<std::vector<WalkResult>(const std::string& folder)> files;
    // A single selected file; nothing when it is not there.
    std::function<std::optional<WalkResult>(const std::string& file)> single;
    std::function<std::string(const std::string& folder, const std::string& name)> join;
};

// Yields lazily: each listing is read when the walk reaches it and kept as
// it stood, so the command can act on one result before the next is read.
// A folder's results come after those of every folder below it; with
// folders wanted the walked folder itself is never yielded.
class ItemWalk {
public:
    ItemWalk(WalkSource src, int kind, std::string item_path, int wanted_kind);
    std::optional<WalkResult> next();

private:
    struct Frame {
        std::string path;
        std::optional<std::vector<std::string>> subs;
        std::size_t next_sub = 0;
        std::optional<std::vector<WalkResult>> own;
        std::size_t next_own = 0;
    };
    WalkSource src_;
    int wanted_;
    bool single_ = false, single_done_ = false;
    std::string item_;
    std::vector<Frame> stack_;
};

// Over the local disk below top, the site's local folder: links are never
// descended, a folder or file reached through a link (the tree may show a
// folder the user has since replaced by one) is left out with a log line,
// and a folder that cannot be read raises a run-time error that ends the
// command.
ItemWalk local_item_walk(const std::string& top, const std::vector<std::string>& types, int kind,
                         const std::string& item_path, int wanted_kind);
// Over the server through the current session, which is connected on
// demand once at the start; when that session is gone later (Disconnect)
// the walk ends rather than connecting again.
ItemWalk remote_item_walk(const std::vector<std::string>& types, int kind, const std::string& item_path,
                          int wanted_kind);

// The folder that holds a remote file, as the remote tree lists it: "/"
// for the root, "" for a relative file with no folder.
std::string remote_parent(const std::string& path);

}  // namespace panes
