// Files dropped from the desktop onto a pane: copied into the folder
// selected in the local tree, or uploaded into the one selected in the
// remote tree, each asked for first when the option says so.
#include <memory>

#include "core/datafile.h"
#include "core/dialogs.h"
#include "core/ids.h"
#include "core/keys.h"
#include "core/local_places.h"
#include "core/log.h"
#include "panes/pane_facts_internal.h"
#include "platform/dir_handle.h"
#include "platform/drops.h"
#include "platform/files_lookup.h"
#include "platform/files_stream.h"
#include "platform/pointer.h"
#include "transfer/transfer.h"

namespace panes {

using plat::Answer;
using tree::Path;

namespace {

constexpr int tree_window_id = 1;

Path tail(const Path& p) { return Path(p.begin() + 1, p.end()); }

// A dropped path's name: what follows its last "/".
std::string name_of(const std::string& file) {
    const auto slash = file.rfind('/');
    return slash == std::string::npos ? file : file.substr(slash + 1);
}

std::string quoted_message(const char* verb, const std::string& file, const std::string& target, const char* end) {
    return std::string(verb) + " \"" + file + "\" to \"" + target + "\"" + end;
}

// Where a drop lands in a tree: the selected folder, or the folder of the
// selected file. Empty when nothing below the site's root is selected.
struct DropPlace {
    tree::TreeObject* tree = nullptr;
    Path folder;       // the tree's names of the receiving folder
    std::string path;  // that folder as a disk or server path, with a trailing "/"
};

std::optional<DropPlace> drop_place(bool remote) {
    auto s = pane_selection(remote);
    if (!s || s->folder.empty()) return std::nullopt;
    DropPlace p;
    p.tree = s->tree;
    p.folder = tree::list_append(s->folder, item_folder_names(s->item));
    const Path below = tail(p.folder);
    // Every level but the site's folder itself becomes one level of a path.
    if (below.empty() || !local_names_safe(tail(below))) return std::nullopt;
    p.path = tree_path_join(below, remote ? remote_sep : local_sep);
    return p;
}

// A plain file (or a link to one) that is there now, with its size.
std::optional<std::uint64_t> plain_file_size(const std::string& file) {
    auto info = plat::file_info(file);
    if (!info || !info->is_regular) return std::nullopt;
    return info->size;
}

// False: the drop ends here, the files after this one are left alone.
bool copy_dropped(const std::string& file) {
    if (!plain_file_size(file)) return true;
    auto place = drop_place(false);
    if (!place) return true;
    const std::string name = name_of(file);
    const std::string target = place->path + name;
    // The file's own name becomes a name of the site: refused before it is asked for.
    const std::string& top = place->folder[1];
    if (!core::local_names_plain(top, target) || !local_path_usable(top, target)) return true;
    // Held from before the question: the copy is reached from it once the
    // user said yes, whatever took a folder's place meanwhile.
    auto site = plat::DirHandle::open(top);
    if (!site) {
        core::local_path_refused(target);
        return true;
    }
    if (!dnd_confirm(quoted_message("Copy", file, target, "?"), "Copy")) return true;
    try {
        // Refused now, once asked, it is a failed copy: the drop ends.
        auto at = core::local_place(*site, target, plat::ReachFor::fresh);
        if (!at) return false;
        // A file dropped onto its own folder is already where it goes.
        if (at->folder.copy_in(file, at->name) == plat::CopyResult::same_file) return true;
    } catch (const plat::RunError&) {
        return false;
    }
    leaf_show(*place->tree, tree::list_append(place->folder, {name}), 'N');
    return true;
}

// The session of a remote drop, got at its first upload and kept for the rest.
struct RemoteDrop {
    transfer::SessionPtr session;
    std::optional<PaneBusy> busy;
};

bool upload_dropped(const std::string& file, RemoteDrop& drop) {
    auto size = plain_file_size(file);
    if (!size) return true;
    auto place = drop_place(true);
    if (!place) return true;
    const std::string name = name_of(file);
    const std::string target = remote_path_fix(place->path + name);
    if (!name_offerable(target)) return true;
    // A file of the site's own folder is read as the Upload command reads
    // it: below that folder held open from before the question, never
    // through a link put there meanwhile.
    std::optional<ftp::ftplay_local_base> source;
    if (auto top = core::cfg_get(place->folder[0] + "_config", core::key::general_localdir)) {
        const std::string below = site_file({}, *top, file).second;
        if (below != file) {
            auto root = local_top_held(*top);
            if (!root) return true;
            source = ftp::ftplay_local_base{root, transfer::path_split(below)};
        }
    }
    if (!source) {
        // A file from elsewhere is read below its own folder, held open now:
        // the transfer reaches no local file by its path alone.
        try {
            source = ftp::ftplay_local_base{
                std::make_shared<const plat::DirHandle>(plat::DirHandle::open_or_raise(plat::folder_of(file))), {name}};
        } catch (const plat::RunError& e) {
            core::log_at(core::LogLevel::error, std::string("Not sent: ") + e.what());
            return true;
        }
    }
    if (!dnd_confirm(quoted_message("Upload", file, target, ""), "Upload")) return true;
    progress_start(*size);
    if (!drop.session) {
        drop.session = command_session();
        if (!drop.session) return false;
        drop.busy.emplace();
    } else if (drop.busy->walk_must_end() || drop.session->waiting() || drop.session->closed()) {
        return false;
    }
    const transfer::SiteFile listed = site_file(place->folder[0], place->folder[1], target);
    if (transfer::upload_listed(*drop.session, listed, file, target, std::move(source)))
        leaf_show(*place->tree, tree::list_append(place->folder, {name}), 'F');
    return true;
}

}  // namespace

std::vector<std::string> dropped_files_list(plat::DropHandle drop) {
    std::vector<std::string> files;
    for (std::size_t i = 0;; ++i) {
        auto f = plat::drag_query_file(drop, i);
        if (!f || f->empty()) return files;
        files.push_back(std::move(*f));
    }
}

bool dnd_confirm(const std::string& message, const std::string& button) {
    if (core::cfgi_get("_options_", core::key::behavior_confirm_dnd) != 1) return true;
    auto a = core::dlg_ask(message, button, "Skip", 27);
    if (!a) return false;
    core::cfgi_replace("_options_", core::key::behavior_confirm_dnd, a->dont_ask ? 0 : 1);
    return a->button == 1;
}

bool dropped_files_process(int pane_id, const std::vector<std::string>& files) {
    RemoteDrop remote;
    for (const auto& file : files) {
        bool go_on = true;
        if (pane_id == core::id_local_pane) go_on = copy_dropped(file);
        else if (pane_id == core::id_remote_pane) go_on = upload_dropped(file, remote);
        if (!go_on) return false;
    }
    return true;
}

Answer files_dropped(plat::Win pane, plat::DropHandle drop) {
    // The item under the drop point becomes the selection, as a click there would make it.
    if (plat::Win tree_win = plat::child_by_id(pane, tree_window_id)) {
        if (auto at = plat::drag_query_point(drop)) {
            const plat::Point p = plat::screen_to_client(tree_win, plat::client_to_screen(pane, *at));
            plat::Event down = plat::Event::of(plat::Ev::mousedown);
            down.x = p.x;
            down.y = p.y;
            down.button = plat::btn_left;
            plat::send(tree_win, down);
        }
    }
    const std::vector<std::string> files = dropped_files_list(drop);
    plat::drag_finish(drop);
    return dropped_files_process(plat::id_of(pane), files) ? Answer::done() : Answer::declined();
}

}  // namespace panes
