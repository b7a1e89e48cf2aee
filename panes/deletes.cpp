// Delete local and Delete remote: the files below the selection, then its
// folders deepest first, then the folder itself, the parent selected.
#include <memory>

#include "core/local_places.h"
#include "panes/pane_facts_internal.h"
#include "panes/walks_internal.h"
#include "platform/dir_handle.h"

namespace panes {

using plat::Answer;
using tree::Path;

namespace {

Path tail(const Path& p) { return Path(p.begin() + 1, p.end()); }

// Removes the file (or the empty folder) at path, reached now from the
// site's folder held open; false when it is refused or stays.
bool local_remove(const plat::DirHandle& site, const std::string& path, bool folder) {
    try {
        auto place = core::local_place(site, path, plat::ReachFor::existing);
        if (!place) return false;
        if (folder) place->folder.remove_folder(place->name);
        else place->folder.remove(place->name, true);
        return true;
    } catch (const plat::RunError&) {
        return false;
    }
}

// What one side needs: the walk, and the removal of a file and a folder;
// a removal that failed keeps the item in the tree.
struct DeleteSide {
    bool remote;
    std::string sep;
    std::function<ItemWalk(int kind, const std::string& path, int wanted)> walk;
    std::function<bool(const std::string&)> remove_file, remove_folder;
    std::function<bool()> must_end;
};

Answer delete_selection(const PaneSelection& sel, const DeleteSide& side) {
    tree::TreeObject& t = *sel.tree;
    std::string item_path = tree_path_join(tail(sel.folder), side.sep) + sel.item.name;
    if (side.remote) item_path = remote_path_fix(item_path);
    const Path item_tree = tree::list_append(sel.folder, {sel.item.name});
    auto tree_path_of = [&](const std::string& found) {
        if (found.compare(0, item_path.size(), item_path) != 0) return std::optional<Path>();
        return std::optional<Path>(tree::list_append(item_tree, transfer::path_split(found.substr(item_path.size()))));
    };
    auto pass = [&](int wanted, const std::function<bool(const std::string&)>& remove) {
        auto w = side.walk(tree_item_attr(sel.item), item_path, wanted);
        while (!side.must_end()) {
            auto r = w.next();
            if (!r || side.must_end()) break;
            if (!remove(r->path)) continue;
            if (auto p = tree_path_of(r->path); p && t.delete_item(*p)) t.invalidate();
        }
    };
    pass(entry_file, side.remove_file);
    if (!sel.item.is_node) return Answer::declined();
    pass(entry_folder, side.remove_folder);
    if (sel.folder.size() < 2 || side.must_end() || !side.remove_folder(item_path)) return Answer::declined();
    t.delete_item(item_tree);
    t.invalidate();
    t.tree_setsel(sel.folder);
    return Answer::done();
}

}  // namespace

Answer delete_local_command() {
    auto sel = pane_selection(false);
    if (!sel || sel->folder.empty()) return Answer::declined();
    DeleteSide side;
    side.remote = false;
    side.sep = local_sep;
    // Nothing is removed through a link, whatever the tree still shows: each
    // removal is reached from the site's folder, held for the whole command.
    const std::string top = local_top(*sel);
    const auto site = local_top_held(top);
    if (!site) return Answer::declined();
    side.walk = [top](int kind, const std::string& path, int wanted) {
        return local_item_walk(top, {"*.*"}, kind, path, wanted);
    };
    side.remove_file = [site](const std::string& p) { return local_remove(*site, p, false); };
    side.remove_folder = [site](const std::string& p) { return local_remove(*site, p, true); };
    side.must_end = [] { return false; };
    return delete_selection(*sel, side);
}

Answer delete_remote_command() {
    auto sel = pane_selection(true);
    if (!sel || sel->folder.empty()) return Answer::declined();
    auto s = command_session();
    if (!s) return Answer::declined();
    PaneBusy busy;
    // Only what the server confirmed leaves the tree.
    auto sent = [s, &busy](const std::function<void()>& call) {
        if (busy.walk_must_end() || s->waiting() || s->closed()) return false;
        call();
        return s->last_ok();
    };
    DeleteSide side;
    side.remote = true;
    side.sep = remote_sep;
    side.walk = [](int kind, const std::string& path, int wanted) {
        return remote_item_walk({"*.*"}, kind, path, wanted);
    };
    side.remove_file = [&](const std::string& p) { return sent([&] { s->delete_remotefile(p); }); };
    side.remove_folder = [&](const std::string& p) { return sent([&] { s->remove_remotedir(p); }); };
    side.must_end = [&busy] { return busy.walk_must_end(); };
    return delete_selection(*sel, side);
}

}  // namespace panes
