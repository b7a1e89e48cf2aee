// Site switching: what the main window does when the site list's selection changes.
#include "app/app.h"
#include "app/clauses_internal.h"
#include "core/datafile.h"
#include "core/dialogs.h"
#include "core/globals.h"
#include "core/ids.h"
#include "core/keys.h"
#include "core/work.h"
#include "tree/tree.h"

namespace app {

using namespace core;

using plat::Answer;
using plat::Event;
using tree::TreeDom;

namespace {

TreeDom local_placeholder() { return TreeDom::node(' ', "Local folder", false); }
TreeDom remote_placeholder() { return TreeDom::node(' ', "Remote folder", false); }

bool connected_elsewhere(const std::optional<std::string>& selected) {
    auto s = global_facts().ftp_session.first();
    return s && (!selected || s->site != *selected);
}

// Where a pane's tree and its site's chain last held the same: the tree
// object, its change count and the chain's generation then.
struct StoredAt {
    const tree::TreeObject* object = nullptr;
    std::uint64_t changes = 0, generation = 0;
    bool holds(const tree::TreeObject& t, const std::string& chain) const {
        return object == &t && changes == t.change_count() && generation == data().chain_generation(chain);
    }
    void mark(const tree::TreeObject& t, const std::string& chain) {
        object = &t;
        changes = t.change_count();
        generation = data().chain_generation(chain);
    }
};
struct StoredTrees {
    StoredAt local, remote;
};
StoredTrees& stored_trees() { return module_facts<StoredTrees>(); }

// A tree goes back to the first record of its chain only when it changed
// since the two last held the same: a big site's tree is not written again
// at every selection.
void save_tree(const tree::TreeObject& t, StoredAt& at, const std::string& chain) {
    if (at.holds(t, chain)) return;
    auto ref = data().first_ref(chain);
    if (!ref) return;
    data().replace(*ref, t.root().to_term());
    at.mark(t, chain);
}

// The trees shown go back to the chains of the site they belong to, which
// the local root names. The placeholders belong to no site.
void save_trees(const TreeObjects& t) {
    const TreeDom& root = t.local->root();
    if (!root.is_node || root == local_placeholder()) return;
    const std::string& site = root.name;
    if (!data().chain_exists(site + "_tree")) return;
    save_tree(*t.local, stored_trees().local, site + "_tree");
    if (t.remote->root() != remote_placeholder()) save_tree(*t.remote, stored_trees().remote, site + "_tree2");
}

}  // namespace

void pane_trees_save() {
    if (auto trees = global_facts().treeobject.first()) save_trees(*trees);
}

namespace {

void show_tree(tree::TreeObject& obj, TreeDom root, const tree::Path& selection) {
    obj.replace_item({}, obj.root(), std::move(root));
    obj.tree_setsel(selection);
    obj.invalidate();
}

bool show_stored(const TreeObjects& t, const std::string& site) {
    // Read from their text where it stands: a big site's trees are not made
    // terms first, nor copied.
    std::optional<TreeDom> t1, t2;
    if (!data().first_text(site + "_tree", [&](std::string_view text) { t1 = TreeDom::from_text(text); }) ||
        !data().first_text(site + "_tree2", [&](std::string_view text) { t2 = TreeDom::from_text(text); }))
        return false;
    if (!t1 || !t2) return false;
    show_tree(*t.local, std::move(*t1), {site});
    show_tree(*t.remote, std::move(*t2), {site});
    stored_trees().local.mark(*t.local, site + "_tree");
    stored_trees().remote.mark(*t.remote, site + "_tree2");
    return true;
}

}  // namespace

Answer site_list_clauses(Win w, const Event& e) {
    if (e.note != plat::Note::selchanged) return Answer::declined();
    Win list = global_facts().site_list;

    // While work runs for a site, its session and trees stay: the list shows it again.
    if (work_in_progress()) {
        int i = site_list_index(work_site());
        if (i >= 0) plat::list_select(list, i);
        return Answer::done();
    }

    // Break without asking.
    if (cfgi_get("_options_", core::key::behavior_confirm_selchanged) == 0) plat::send(w, Event::menu(cmd_disconnect));

    // Ask.
    auto selected = selected_site();
    if (connected_elsewhere(selected)) {
        auto answer = dlg_ask("Break current connection?", "Break", "Leave", 26);
        bool stored =
            answer && cfgi_replace("_options_", core::key::behavior_confirm_selchanged, answer->dont_ask ? 0 : 1);
        if (stored && answer->button == 1) {
            plat::send(w, Event::menu(cmd_disconnect));
            plat::send(w, e);
            return Answer::done();
        }
    }

    // Keep the connection.
    if (connected_elsewhere(selected)) {
        int i = site_list_index(global_facts().ftp_session.first()->site);
        if (i >= 0) plat::list_select(list, i);
        return Answer::done();
    }

    pane_trees_save();
    auto trees = global_facts().treeobject.first();

    menu_states_show();
    if (!trees) return Answer::done();
    if (selected && show_stored(*trees, *selected)) return Answer::done();

    show_tree(*trees->local, local_placeholder(), {});
    show_tree(*trees->remote, remote_placeholder(), {});
    return Answer::done();
}

}  // namespace app
