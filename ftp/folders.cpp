// Remote folders before a store: one MKD per folder of the path that the
// session has not asked for, then the store itself.
#include "ftp/layer.h"

namespace ftp::detail {

namespace {

void walk_step(Conn c, const std::string& folder, const std::string& rest, const std::string& mode) {
    auto& t = L().mkd_dir;
    auto walk = t.find([c](const MkdDir& m) { return m.conn == c; });
    if (!walk) return;
    if (rest.empty()) {
        t.remove_first([c](const MkdDir& m) { return m.conn == c; });
        if (mode == "stor") ftplay_stor(c, walk->local_file, walk->remote_file);
        else if (mode == "appe") ftplay_appe(c, walk->local_file, walk->remote_file);
        return;
    }
    MkdDir next = *walk;
    next.folder = folder;
    next.rest = rest;
    t.remove_first([c](const MkdDir& m) { return m.conn == c; });
    t.add(next);
    ftplay_mkd(c, folder);
}

}  // namespace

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
    auto& l = L();
    // Folders asked for before are skipped; an empty rest ends the skip.
    for (;;) {
        if (rest.empty()) break;
        auto [head, tail] = ftplay_split_first(rest);
        std::string folder = base + head;
        if (!l.ftp_created_dirs.any([&](const CreatedDir& d) { return d.conn == c && d.path == folder; })) break;
        base = folder;
        rest = tail;
    }
    l.mkd_dir.remove_if([c](const MkdDir& m) { return m.conn == c; });
    auto [head, tail] = ftplay_split_first(rest);
    std::string folder = base + head;
    l.mkd_dir.add(MkdDir{c, local_file, remote_file, folder, tail, mode});
    walk_step(c, folder, tail, mode);
}

void ftplay_mkd_reply(Conn c, int code, const std::string& text) {
    auto& t = L().mkd_dir;
    auto walk = t.find([c](const MkdDir& m) { return m.conn == c; });
    if (!walk) {
        if (code == 550 || code == 553) {
            ftplay_close_data(c);
            ftplay_report(c, ans::error_rep{static_cast<std::uint32_t>(code), text});
        } else if (code == 257) {
            ftplay_report(c, ans::ok_str{text});
        }
        return;
    }
    auto [head, tail] = ftplay_split_first(walk->rest);
    std::string folder = walk->folder + head;
    MkdDir next = *walk;
    next.folder = folder;
    next.rest = tail;
    t.remove_first([c](const MkdDir& m) { return m.conn == c; });
    t.add(next);
    walk_step(c, folder, tail, walk->mode);
}

}  // namespace ftp::detail
