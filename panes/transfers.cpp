// Upload and Download of the selected file or folder, file by file, each
// marked in the other tree once the server took it.
#include "core/datafile.h"
#include "core/globals.h"
#include "core/ids.h"
#include "core/keys.h"
#include "core/local_places.h"
#include "core/log.h"
#include "panes/pane_facts_internal.h"
#include "panes/walks_internal.h"
#include "platform/dir_handle.h"
#include "platform/files.h"
#include "transfer/listing.h"
#include "transfer/transfer.h"

namespace panes {

using plat::Answer;
using tree::Path;

// Walks the item selected in one pane and passes its files to the session one at a time, then
// shows those that arrived as leaves in the other tree. Both commands take their session from
// command_session, hold the local root folder open and keep a PaneBusy alive while the loop runs.
// A result path is cut to the part below its base, split into names, checked, and joined again for
// the other side. A file that fails is skipped, while a waiting or closed session ends the loop.
std::vector<std::string> site_types(const std::string& site) {
    return core::cfg_all(site + "_config", core::key::general_types);
}

namespace {

// A null session counts as not waiting and logs nothing, so callers still have to test the pointer
// themselves.
bool refused_while_waiting(const transfer::SessionPtr& s) {
    if (!s || !s->waiting()) return false;
    core::log_at(core::LogLevel::error, "The server has not answered the last command yet: this one is not started");
    return true;
}

}  // namespace

bool command_may_start() {
    auto f = ftp_session_find();
    return !f || !refused_while_waiting(transfer::session_owner(f->session));
}

// Null covers three cases: no session could be had, the last command is still unanswered, or the
// session is closed. Callers give up on null without telling them apart.
transfer::SessionPtr command_session() {
    transfer::FtpSession* raw = nullptr;
    std::string site;
    if (!transfer::ftp_session_get(raw, site)) return nullptr;
    auto s = transfer::session_owner(raw);
    // One command at a time: a pending one means nothing would be sent.
    if (refused_while_waiting(s)) return nullptr;
    return s && !s->closed() ? s : nullptr;
}

bool local_names_safe(const Path& names) {
    for (const auto& n : names)
        if (!transfer::remote_name_valid(n)) return false;
    return true;
}

void leaf_show(tree::TreeObject& t, const Path& file_path, char box) {
    auto split = transfer::list_split_last(file_path);
    if (!split) return;
    tree_leaf_set(t, split->first, tree::TreeDom::leaf(box, split->second));
    t.invalidate();
    t.tree_setsel(file_path);
}

// Gives the path relative to top: with top "/data/site", the path "/data/site/a/b.txt" becomes
// "a/b.txt". The slash added to head keeps "/data/site2/x" from matching, and a path outside top
// is kept whole.
transfer::SiteFile site_file(const std::string& site, const std::string& top, const std::string& path) {
    const std::string head = !top.empty() && top.back() == '/' ? top : top + "/";
    return {site, path.compare(0, head.size(), head) == 0 ? path.substr(head.size()) : path};
}

void progress_start(std::uint64_t size) {
    core::global_facts().file_progress.set(core::FileProgress{size, 0, plat::tick_count()});
}

namespace {

// The first element of a tree path is the site, which is no part of a real path. The path must not
// be empty, so both commands test folder.empty() before they call this.
Path tail(const Path& p) { return Path(p.begin() + 1, p.end()); }

bool starts_with(const std::string& s, const std::string& head) { return s.compare(0, head.size(), head) == 0; }

}  // namespace

Answer upload_command() {
    auto local = pane_selection(false), remote = pane_selection(true);
    if (!local || local->folder.empty() || !remote || remote->folder.empty()) return Answer::declined();
    const std::string local_base = tree_path_join(tail(local->folder), local_sep);
    const std::string item_path = local_base + local->item.name;
    // A selected remote folder receives the files itself; with a remote file selected they go into
    // the folder that holds it. The target path follows the same choice, so the tree leaf matches
    // the server path.
    const std::string remote_base = tree_path_join(tail(remote->folder), remote_sep) +
                                    (remote->item.is_node ? remote->item.name + remote_sep : std::string());
    const Path target = remote->item.is_node ? tree::list_append(remote->folder, {remote->item.name}) : remote->folder;

    // Held from before the first file is collected: every file is read
    // below this folder, whatever its path names by the time it is sent.
    const std::string top = local_top(*local);
    const auto root = local_top_held(top);
    if (!root) return Answer::declined();
    auto walk = local_item_walk(top, site_types(local->folder.front()), tree_item_attr(local->item), item_path,
                                entry_file);
    // The first result is read before a session is asked for, so a selection that yields no file
    // ends here without one.
    auto first = walk.next();
    if (!first) return Answer::declined();
    auto s = command_session();
    if (!s) return Answer::declined();
    PaneBusy busy;
    for (auto r = first; r; r = busy.walk_must_end() ? std::nullopt : walk.next()) {
        if (!starts_with(r->path, local_base)) continue;
        // With local_base "/data/site/" the path "/data/site/docs/a.txt" gives the names docs and
        // a.txt, which are then joined with the remote separator.
        const Path rel = transfer::path_split(r->path.substr(local_base.size()));
        if (rel.empty()) continue;
        std::string joined;
        for (const auto& n : rel) joined += (joined.empty() ? "" : remote_sep) + n;
        if (!name_offerable(joined)) continue;
        if (!local_names_safe(rel)) {
            core::log_at(core::LogLevel::error, "A name the server cannot hold is not sent: " + r->path);
            continue;
        }
        // Asked again here because the walk may have taken long. Breaking rather than skipping
        // matters, as the files that follow would meet the same state.
        if (busy.walk_must_end() || s->waiting() || s->closed()) break;
        progress_start(r->size);
        const std::string remote_file = remote_path_fix(remote_base + joined);
        const ftp::ftplay_local_base source{root, transfer::path_split(site_file({}, top, r->path).second)};
        if (!transfer::upload_listed(*s, site_file(remote->folder.front(), local_top(*remote), remote_file), r->path,
                                     remote_file, source))
            continue;
        leaf_show(*remote->tree, tree::list_append(target, rel), 'F');
    }
    return Answer::declined();
}

Answer download_command() {
    auto remote = pane_selection(true), local = pane_selection(false);
    if (!remote || remote->folder.empty()) return Answer::declined();
    const std::string site = remote->folder.front();
    // Both panes must stand in the same site, since site is used below for the types, the sending
    // list and the local tree path.
    if (!local || local->folder.empty() || local->folder.front() != site) return Answer::declined();
    const std::string base_raw = tree_path_join(tail(remote->folder), remote_sep);
    const std::string item_path = remote_path_fix(base_raw + remote->item.name);
    const std::string remote_base = remote_path_fix(base_raw);
    const Path target_names =
        local->item.is_node ? tree::list_append(tail(local->folder), {local->item.name}) : tail(local->folder);
    // The site name is dropped from the path, so a selection directly at the site level can leave
    // no name to serve as local root.
    if (target_names.empty()) return Answer::declined();
    // Everything lands under the site's local folder, by plain names only.
    const std::string local_root = target_names.front();
    // The first name is the local root itself and is left out of the check; the names below it
    // must be plain.
    if (!local_names_safe(tail(target_names))) return Answer::declined();

    auto s = command_session();
    if (!s) return Answer::declined();
    // Held open for the whole command: every file is written below this
    // folder, whatever its path names meanwhile.
    const auto root = local_top_held(local_root);
    if (!root) return Answer::declined();
    PaneBusy busy;
    auto walk = remote_item_walk(site_types(site), tree_item_attr(remote->item), item_path, entry_file);
    while (!busy.walk_must_end()) {
        auto r = walk.next();
        // The walk may list a folder on the server inside next(), so the end is tested both before
        // and after it.
        if (!r || busy.walk_must_end()) break;
        if (!starts_with(r->path, remote_base)) continue;
        const Path rel = transfer::path_split(r->path.substr(remote_base.size()));
        if (rel.empty() || !local_names_safe(rel)) continue;
        const Path names = tree::list_append(target_names, rel);
        std::string local_file = local_root;
        for (std::size_t i = 1; i < names.size(); ++i) local_file += local_sep + names[i];
        if (!local_path_usable(local_root, local_file)) continue;
        if (s->waiting() || s->closed()) break;
        // Only a whole copy comes down over a local file.
        if (plat::file_exists(local_file) &&
            transfer::sending_refuses_download(site_file(site, local_top(*remote), r->path), r->path))
            continue;
        progress_start(r->size);
        s->download_file(local_file, r->path, std::nullopt,
                         ftp::ftplay_local_base{root, Path(names.begin() + 1, names.end())});
        // Both tests are needed: a good last reply alone does not show that the local file exists,
        // and a file may be there from before.
        if (!s->last_ok() || !plat::file_exists(local_file)) continue;
        // The site goes back in front of the names, because tree paths start with it while disk
        // paths do not.
        leaf_show(*local->tree, tree::list_append(Path{site}, names), 'N');
    }
    return Answer::declined();
}

}  // namespace panes
