// The pane commands of the local tree: Status, Make and Make all, Refresh
// local folder; Info has its own file.
#include "core/datafile.h"
#include "core/ids.h"
#include "core/members.h"
#include "panes/pane_facts.h"
#include "transfer/decisions.h"

namespace panes {

using plat::Answer;
using tree::Path;
using tree::TreeDom;

namespace {

struct LocalSelection {
    tree::TreeObject* tree;
    TreeDom item;  // as the tree holds it now
    Path folder;
};

std::optional<LocalSelection> local_selection() {
    auto trees = tree_objects_get();
    if (!trees || !trees->local) return std::nullopt;
    auto sel = trees->local->tree_getsel();
    if (!sel) return std::nullopt;
    LocalSelection s{trees->local, sel->item, sel->folder};
    if (auto now = s.tree->get_item(tree::list_append(s.folder, {s.item.name}))) s.item = *now;
    return s;
}

Answer status_command(int id) {
    auto s = local_selection();
    if (!s) return Answer::declined();
    s->tree->leaf_changebox(s->folder, s->item, *menu_id_status(id));
    return Answer::done();
}

Answer refresh_local(plat::Win pane) {
    auto s = local_selection();
    if (!s) return Answer::declined();
    tree_callback(*s->tree, pane, tree::tree_event::before_open, s->item, s->folder);
    s->tree->invalidate();
    return Answer::done();
}

// The files chain loses the records of the folder's files: those directly
// in it, or with `below` those of every folder under it too.
void make_records_drop(const LocalSelection& s, bool below) {
    const std::string& site = s.folder.front();
    const std::string joined =
        tree_path_join(tree::list_append(Path(s.folder.begin() + 1, s.folder.end()), {s.item.name}), local_sep);
    for (const auto& local_dir : core::cfg_all(site + "_config", "idc_general_localdir")) {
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
    auto s = local_selection();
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
    if (int_member({cmd_status_new, cmd_status_held}, id)) return status_command(id);
    if (id == cmd_refresh_local) return refresh_local(pane);
    if (int_member({cmd_make_folder_new, cmd_make_folder_held}, id)) return make_command(id, false);
    if (int_member({cmd_make_all_new, cmd_make_all_held}, id)) return make_command(id, true);
    if (id == cmd_information) return info_command(pane);
    return std::nullopt;
}

}  // namespace panes
