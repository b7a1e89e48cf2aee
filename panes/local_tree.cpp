// The local tree's owner callback: a folder listed from the disk as it
// opens, the File menu kept in step with the selection, a drop onto the
// remote tree as an upload, and the popup menus of the local pane.
#include <memory>
#include <unordered_map>
#include <unordered_set>

#include "controls/controls.h"
#include "core/datafile.h"
#include "core/ids.h"
#include "core/keys.h"
#include "core/local_files.h"
#include "panes/pane_facts_internal.h"
#include "platform/pointer.h"

namespace panes {

using tree::Path;
using tree::TreeDom;
using tree::tree_event;

namespace {

bool is_file(const plat::FileInfo& e) { return e.is_regular; }
// Links to folders are not followed: a folder is a real one.
bool is_folder(const plat::FileInfo& e) { return e.is_dir && !e.is_link; }

// Brings one tree folder in line with the disk: vanished children go first, then shown files get
// their letters, then new items are added in batches. Items still there keep their place, and
// folders keep what lies below them.
void folder_open(tree::TreeObject& t, const TreeDom& item, const Path& folder) {
    auto& pf = pane_facts();
    // Both tables are shared by the panes, and local_file_status adds to temp2. Leftovers from
    // another run would end up in this folder.
    pf.temp.clear();
    pf.temp2.clear();
    const std::string& site = folder.front();
    // For the site's top folder the joined part is empty and the item's name is the full path; for
    // {"site", "/w"} and "img" it gives "/w/img".
    const std::string dir = tree_path_join(Path(folder.begin() + 1, folder.end()), local_sep) + item.name;
    const Path node_path = tree::list_append(folder, {item.name});

    // A folder that cannot be read keeps what the tree shows, marks included.
    auto entries = plat::list_dir(dir);
    if (!entries) return;
    // Kept apart by kind, so a name that was a file and is now a folder counts as gone.
    std::unordered_set<std::string> files, folders;
    for (const auto& e : *entries) {
        if (is_file(e)) files.insert(e.name);
        else if (is_folder(e)) folders.insert(e.name);
    }

    // Children that are gone from the disk, or changed kind, go.
    const TreeDom* node = t.find_item(node_path);
    if (!node || !node->is_node) return;
    // Names are collected first because deleting changes the list of children being walked. A file
    // "doc" that became a folder is deleted here and added as a folder further down.
    std::vector<std::string> gone;
    for (const auto& c : node->children)
        if (!(c.is_node ? folders : files).count(c.name)) gone.push_back(c.name);
    for (const auto& name : gone) t.delete_item(tree::list_append(node_path, {name}));

    // Looked up again, as the deletions may have moved or replaced the node the old pointer refers
    // to.
    node = t.find_item(node_path);
    if (!node) return;
    // Copies, not addresses: marking one file may give the folder's list a
    // place of its own, and the items cost no copy of what lies below them.
    std::unordered_map<std::string, TreeDom> shown;
    for (const auto& c : node->children) shown.emplace(c.name, c);

    // Shown folders are skipped: adding them again would list the name twice.
    for (const auto& e : *entries)
        if (is_folder(e) && !shown.count(e.name)) pf.temp.add(TreeDom::node(' ', e.name, false));

    const std::string config = site + "_config";
    // Without a local folder setting there is nothing to measure paths against, so files are
    // neither marked nor added; new folders still are.
    if (auto local_dir = core::cfg_get(config, core::key::general_localdir)) {
        // The trailing separator keeps "/w/site2/a" from passing as a file below "/w/site".
        const std::string base = *local_dir + local_sep;
        // Only this folder's records are read, and only when it holds files to mark.
        std::shared_ptr<const transfer::FilesIndex> records;
        std::unordered_set<std::string> done;
        // Works on the entries read above, so files and folders come from the same listing. The
        // check that follows drops a file that fits more than one type.
        for (const auto& f : core::local_files_match(core::cfg_all(config, core::key::general_types), *entries)) {
            if (!done.insert(f.name).second) continue;
            const std::string full = dir + local_sep + f.name;
            if (full.compare(0, base.size(), base) != 0) continue;
            const std::string rel = full.substr(base.size());
            // Loaded at the first file and kept, since the files here share one folder:
            // "img/a.png" asks for "img", and a file right in the local folder asks for the empty
            // name.
            if (!records) {
                const std::size_t slash = rel.rfind('/');
                records = transfer::folder_records(site + "_files",
                                                   slash == std::string::npos ? std::string() : rel.substr(0, slash));
            }
            // A null item tells local_file_status that the file is new to the tree and must go to
            // temp2.
            auto it = shown.find(f.name);
            local_file_status(t, tree::list_append(node_path, {f.name}), *records, rel, f.name,
                              transfer::FileTime{f.hour, f.minute, f.second, f.year, f.month, f.day}, f.size,
                              it == shown.end() ? nullptr : &it->second);
        }
    }

    // Files go in before folders, each table as one batch. A table is emptied before the tree is
    // changed, so it holds nothing once its items are handed over.
    for (auto* table : {&pf.temp2, &pf.temp}) {
        std::vector<TreeDom> items = table->all();
        table->clear();
        if (!items.empty()) t.add_items(node_path, items);
    }
}

// The third menu of the bar is rebuilt with its current states and the whole bar is set again. If
// the bar is shorter, or the rebuild does not give exactly one menu, the old bar stays.
void file_menu_refresh() {
    plat::Win main = core::global_facts().main;
    plat::Menu bar = plat::menu_get(main);
    if (bar.size() < 3) return;
    plat::Menu file = menu_items_state({bar[2]});
    if (file.size() != 1) return;
    bar[2] = file.front();
    plat::menu_set(main, bar);
}

// A node with nothing above it is a site, unless it bears one of the two fixed names, which get no
// menu. The site menu belongs to the main window, the others to the pane around the tree.
void right_click(plat::Win w, const TreeDom& item, const Path& folder) {
    if (item.is_node && folder.empty()) {
        if (item.name == "Local folder" || item.name == "Remote folder") return;
        popup_show(core::global_facts().main, site_popup());
        return;
    }
    popup_show(plat::parent_of(w), item.is_node ? local_folder_popup() : local_file_popup());
}

}  // namespace

// True means the command was sent, not that the transfer worked. A path shorter than two names
// belongs to a site or its top folder, which cannot be dragged across.
bool drop_onto(int target_pane, int command_pane, int command, const TreeDom& item, const Path& folder) {
    if (folder.size() < 2) return false;
    plat::Win main = core::global_facts().main;
    // A pane holds its tree as the child with id 1. A missing pane or tree ends the drop.
    plat::Win target = plat::child_by_id(plat::child_by_id(main, target_pane), 1);
    if (!target) return false;
    // Uses the pointer's place at the time of the call, in the target's own coordinates; a point
    // right on the border counts as inside.
    plat::Point p = plat::pointer_in(target);
    plat::Rect r = plat::client_rect(target);
    if (p.x < r.l || p.x > r.r || p.y < r.t || p.y > r.b) return false;
    // Checked before the press, so a refused name leaves the target's selection as it was.
    if (!name_offerable(item.name)) return false;
    plat::Event press = plat::Event::of(plat::Ev::mousedown);
    press.x = p.x;
    press.y = p.y;
    press.button = plat::btn_left;
    // The press must come before the command, so that the item under the pointer is already
    // selected when the command arrives.
    plat::send(target, press);
    plat::send(plat::child_by_id(main, command_pane), plat::Event::menu(command));
    return true;
}

// The menus passed in are built once and do not change, so the items' states are worked out each
// time a menu is shown.
void popup_show(plat::Win owner, const plat::Menu& m) {
    plat::popup_menu_at(owner, menu_items_state(m), plat::pointer_in(owner));
}

// An id without registered information still gives an item, with an empty caption.
plat::MenuItem owner_item(int id) {
    auto info = controls::menu_item_info(id);
    return plat::MenuItem::owner(id, info ? info->caption : std::string());
}

// A site's own node is not listed from disk when it opens. The result of a drop is ignored,
// because a drop outside the remote tree simply does nothing.
void tree_callback(tree::TreeObject& t, plat::Win w, tree_event ev, const TreeDom& item, const Path& folder) {
    switch (ev) {
        case tree_event::before_open:
            if (item.is_node && !folder.empty()) folder_open(t, item, folder);
            return;
        case tree_event::selchange: file_menu_refresh(); return;
        case tree_event::dnd:
            drop_onto(core::id_remote_pane, core::id_local_pane, core::cmd_upload, item, folder);
            return;
        case tree_event::rightclick: right_click(w, item, folder); return;
        case tree_event::before_close: return;
    }
}

// Built at the first call and kept, captions included, so the items' information must be
// registered by then: a caption missing at that moment stays empty.
const plat::Menu& site_popup() {
    using plat::MenuItem;
    static const plat::Menu m = {owner_item(core::cmd_connect),   MenuItem::item(core::cmd_disconnect, "Disconnect"),
                                 MenuItem::separator(),      owner_item(core::cmd_update),
                                 owner_item(core::cmd_synchronize), MenuItem::item(core::cmd_synchronize_update, "Synchronize and update"),
                                 owner_item(core::cmd_stop),      MenuItem::separator(),
                                 MenuItem::item(core::cmd_site_edit, "Edit"), owner_item(core::cmd_site_delete)};
    return m;
}

// The four Status commands are the ones menu_id_status turns into N, A, U and D, in that order. A
// new status needs an entry in both places.
const plat::Menu& local_file_popup() {
    using plat::MenuItem;
    static const plat::Menu m = {
        MenuItem::item(core::menu_status, "Status",
                       {owner_item(core::cmd_status_new), owner_item(core::cmd_status_held), owner_item(core::cmd_status_uploaded),
                        owner_item(core::cmd_status_downloaded)}),
        MenuItem::item(core::cmd_upload, "Upload"), owner_item(core::cmd_delete_local),
        MenuItem::item(core::cmd_execute_local, "Execute local file"), owner_item(core::cmd_information)};
    return m;
}

// The submenus differ in reach, not in letter: for both, menu_id_status gives N for the first
// command and A for the second.
const plat::Menu& local_folder_popup() {
    using plat::MenuItem;
    static const plat::Menu m = {
        MenuItem::item(core::menu_make_folder, "Make all files in this folder..",
                       {owner_item(core::cmd_make_folder_new), owner_item(core::cmd_make_folder_held)}),
        MenuItem::item(core::menu_make_all, "Make all files in this folder and all subfolders..",
                       {owner_item(core::cmd_make_all_new), owner_item(core::cmd_make_all_held)}),
        MenuItem::item(core::cmd_upload, "Upload"),
        owner_item(core::cmd_delete_local),
        MenuItem::separator(),
        owner_item(core::cmd_refresh_local),
        owner_item(core::cmd_information)};
    return m;
}

}  // namespace panes
