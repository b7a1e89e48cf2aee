// The pane commands of the local tree: Status, Make and Make all, Refresh
// local folder; Info has its own file.
#include "core/datafile.h"
#include "core/ids.h"
#include "core/keys.h"
#include "core/members.h"
#include "panes/pane_facts_internal.h"
#include "platform/scope_guard.h"
#include "transfer/file_records.h"

namespace panes {

using plat::Answer;
using tree::Path;
using tree::TreeDom;

PaneSelection::PaneSelection(tree::TreeObject* t, TreeDom i, Path f) : tree(t), item(std::move(i)), folder(std::move(f)) {}

std::optional<PaneSelection> pane_selection(bool remote) {
    auto trees = tree_objects_get();
    tree::TreeObject* t = trees ? (remote ? trees->remote : trees->local) : nullptr;
    if (!t) return std::nullopt;
    auto sel = t->tree_getsel();
    if (!sel) return std::nullopt;
    PaneSelection s(t, sel->item, sel->folder);
    if (auto now = t->get_item(tree::list_append(s.folder, {s.item.name}))) s.item = *now;
    return s;
}

namespace {

Answer status_command(int id) {
    auto s = pane_selection(false);
    if (!s) return Answer::declined();
    s->tree->leaf_changebox(s->folder, s->item, *menu_id_status(id));
    return Answer::done();
}

// The remote refresh reads the server even where the site's automatic
// refresh is off, through a mark that lasts for the call only; the stored
// setting is never touched.
Answer refresh_remote(plat::Win pane) {
    auto s = pane_selection(true);
    if (!s || s->folder.empty()) return Answer::declined();
    if (!core::cfgi_get(s->folder.front() + "_config", core::key::connection_refresh)) return Answer::declined();
    auto& rr = remote_refresh();
    const bool was = rr.forced;
    rr.forced = true;
    plat::ScopeGuard back([&rr, was] { rr.forced = was; });
    tree_callback_remote(*s->tree, pane, tree::tree_event::before_open, s->item, s->folder);
    s->tree->invalidate();
    return Answer::done();
}

Answer refresh_local(plat::Win pane) {
    auto s = pane_selection(false);
    if (!s) return Answer::declined();
    tree_callback(*s->tree, pane, tree::tree_event::before_open, s->item, s->folder);
    s->tree->invalidate();
    return Answer::done();
}

// The files chain loses the records of the folder's files: those directly
// in it, or with `below` those of every folder under it too.
void make_records_drop(const PaneSelection& s, bool below) {
    const std::string& site = s.folder.front();
    const std::string joined =
        tree_path_join(tree::list_append(Path(s.folder.begin() + 1, s.folder.end()), {s.item.name}), local_sep);
    for (const auto& local_dir : core::cfg_all(site + "_config", core::key::general_localdir)) {
        const std::size_t n = local_dir.size() + 1;
        if (joined.size() < n) continue;
        const std::string rel_folder = trailing_backslash_cut(joined.substr(n));
        const std::string head = rel_folder.empty() ? std::string() : rel_folder + local_sep;
        for (const auto& rec : core::data().walk(site + "_files")) {
            auto r = transfer::fl_from_term(rec.term);
            if (!r || r->rel_path.compare(0, head.size(), head) != 0) continue;
            if (!below && r->rel_path.find(local_sep, head.size()) != std::string::npos) continue;
            core::data().remove(rec.ref);
        }
    }
}

Answer make_command(int id, bool below) {
    auto s = pane_selection(false);
    if (s && s->item.is_node && !s->folder.empty()) make_records_drop(*s, below);
    if (!s || !s->item.is_node) return Answer::declined();
    s->tree->node_changechildrensbox(below ? 1 : 0, tree::list_append(s->folder, {s->item.name}), *menu_id_status(id));
    s->tree->invalidate();
    return Answer::done();
}

}  // namespace

std::optional<Answer> pane_command(plat::Win pane, int id) {
    using namespace core;
    // While a pane command works on the server the others wait their turn.
    if (pane_busy() && id >= cmd_status_new && id <= cmd_refresh_remote) return Answer::done();
    if (id == cmd_upload) return upload_command();
    if (id == cmd_download) return download_command();
    if (id == cmd_delete_local) return delete_local_command();
    if (id == cmd_delete_remote) return delete_remote_command();
    if (id == cmd_rename_remote) return rename_remote_command(pane);
    if (id == cmd_execute_remote) return execute_remote_command();
    if (id == cmd_execute_local) return execute_local_command();
    if (id == cmd_create_remote_dir) return create_remote_dir_command(pane);
    if (int_member({cmd_status_new, cmd_status_held}, id)) return status_command(id);
    if (id == cmd_refresh_local) return refresh_local(pane);
    if (id == cmd_refresh_remote) return refresh_remote(pane);
    if (int_member({cmd_make_folder_new, cmd_make_folder_held}, id)) return make_command(id, false);
    if (int_member({cmd_make_all_new, cmd_make_all_held}, id)) return make_command(id, true);
    if (id == cmd_information) return info_command(pane);
    return std::nullopt;
}

}  // namespace panes
