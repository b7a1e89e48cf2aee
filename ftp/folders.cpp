// Remote folders before a store: one MKD per folder of the path that the
// session has not asked for, then the store itself.
#include <algorithm>

#include "ftp/layer_internal.h"

namespace ftp::detail {

namespace {

void walk_step(Conn c, const std::string& folder, const std::string& rest, const std::string& mode) {
    Session* s = session(c);
    if (!s || !s->mkd_dir) return;
    if (rest.empty()) {
        // Taken out and reset before the store is sent, so that later path replies are no longer
        // taken for steps of this walk.
        MkdDir walk = std::move(*s->mkd_dir);
        s->mkd_dir.reset();
        if (mode == "stor") ftplay_stor(c, walk.local_file, walk.remote_file);
        else if (mode == "appe") ftplay_appe(c, walk.local_file, walk.remote_file);
        return;
    }
    // The record moves on before the MKD goes out, because the reply continues from what it holds.
    s->mkd_dir->folder = folder;
    s->mkd_dir->rest = rest;
    ++s->mkd_dir->step;
    ftplay_walk_mkd(c, folder);
}

}  // namespace

// Leading slashes collapse: "//a/b/f" gives "/a" and "/b/f". A last name comes back without a
// slash and with an empty rest, "/f" as "f" and "", and that empty rest ends the walk.
std::pair<std::string, std::string> ftplay_split_first(const std::string& given) {
    std::size_t start = given.find_first_not_of('/');
    if (start == std::string::npos) return {"", ""};
    std::string path = given.substr(start);
    std::size_t slash = path.find('/');
    if (slash == std::string::npos) return {path, ""};
    std::string head = "/";
    head.append(path, 0, slash);  // appended, not "/" + ...: GCC 12 warns wrongly on that
    return {head, path.substr(slash)};
}

void ftplay_folder_walk(Conn c, const std::string& local_file, const std::string& remote_file, std::string base,
                        std::string rest, const std::string& mode) {
    Session* s = session(c);
    if (!s) return;
    // Folders asked for before are skipped; an empty rest ends the skip.
    for (;;) {
        if (rest.empty()) break;
        auto [head, tail] = ftplay_split_first(rest);
        std::string folder = base + head;
        // With an empty base, rest "/a/b/f" and "/a" asked for before, the skip stops at "/a/b"
        // with "/f" left, and MKD is sent for "/a/b" only.
        if (std::find(s->created_dirs.begin(), s->created_dirs.end(), folder) == s->created_dirs.end()) break;
        base = folder;
        rest = tail;
    }
    auto [head, tail] = ftplay_split_first(rest);
    std::string folder = base + head;
    s->mkd_dir = MkdDir{local_file, remote_file, folder, tail, mode};
    walk_step(c, folder, tail, mode);
}

void ftplay_path_reply(Conn c, int code, const std::string& text) {
    Session* s = session(c);
    if (!s || !s->mkd_dir) {
        if (code == 550 || code == 553) {
            // A refused path also ends the data connection, before the owner hears of it; other
            // codes than these three give no answer here.
            ftplay_close_data(c);
            ftplay_report(c, ans::error_rep{static_cast<std::uint32_t>(code), text});
        } else if (code == 257) {
            ftplay_report(c, ans::ok_str{text});
        }
        return;
    }
    auto [head, tail] = ftplay_split_first(s->mkd_dir->rest);
    std::string folder = s->mkd_dir->folder + head;
    // Copied, because walk_step may reset the record while it still reads its arguments.
    std::string mode = s->mkd_dir->mode;
    s->mkd_dir->folder = folder;
    s->mkd_dir->rest = tail;
    walk_step(c, folder, tail, mode);
}

}  // namespace ftp::detail
