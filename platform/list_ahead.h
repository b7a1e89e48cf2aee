// Folders listed ahead of a walk, on threads of their own. Listing a folder
// reads the state of every entry in it, one call to the system each, and a
// walk of a big site spends most of its time there while the processors
// beside it sit idle. The walk names the folders it reads next, in its
// order, and takes each listing when it gets there: what list_dir gives,
// read a moment before the walk reached the folder.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/files.h"

namespace plat {

class ListAhead {
public:
    // Listings made ahead and not taken hold no more than about
    // `most_entries` entries, and 64 folders at most.
    explicit ListAhead(std::size_t most_entries = 50000);
    ~ListAhead();  // waits for a listing under way, drops the rest
    ListAhead(const ListAhead&) = delete;
    ListAhead& operator=(const ListAhead&) = delete;

    // Folders the walk reads next, in its order: before those named earlier
    // and not taken yet, as a walk that goes deep first reads them.
    void want(const std::vector<std::string>& folders);
    // list_dir(folder): the listing made ahead, waited for while it is being
    // made; listed now when it was not named or not begun.
    std::optional<std::vector<FileInfo>> take(const std::string& folder);

    // For tests: waits until the helpers list nothing and have nothing to
    // begin; how many listings take handed over made ahead, and how many it
    // listed itself; how many made ahead wait to be taken.
    void settle();
    std::size_t taken_ahead() const;
    std::size_t listed_here() const;
    std::size_t ready() const;

private:
    struct Shared;
    std::unique_ptr<Shared> shared_;
};

}  // namespace plat
