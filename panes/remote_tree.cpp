// The remote tree's owner callback: a folder read from the server as it
// opens (as the site's settings say), the remote popups, a drop onto the
// local tree as a download; selection changes and root clicks go on to
// the local callback.
#include <unordered_set>

#include "core/datafile.h"
#include "core/dialogs.h"
#include "core/ids.h"
#include "core/keys.h"
#include "core/statusline.h"
#include "panes/pane_facts_internal.h"
#include "platform/pointer.h"
#include "platform/scope_guard.h"
#include "settings/site_fields.h"
#include "transfer/transfer.h"

namespace panes {

using tree::Path;
using tree::TreeDom;
using tree::tree_event;

RemoteRefresh& remote_refresh() { return core::module_facts<RemoteRefresh>(); }

namespace {

namespace site_id = settings::site_id;

// False when the folder must keep what it has: automatic refresh off, or
// offline and the site says to use the cache (or the user said so).
bool refresh_wanted(const std::string& config) {
    if (!remote_refresh().forced && core::cfgi_get(config, core::key::connection_refresh) == 0) return false;
    if (ftp_session_find()) return true;
    const auto mode = core::cfgi_get(config, core::key::connection_explore_connect).value_or(site_id::explore_connect);
    if (mode == site_id::explore_cache) return false;
    if (mode != site_id::explore_ask) return true;
    core::global_facts().ftp_session_confused = false;
    auto a = core::dlg_ask("Connect to refresh directory?", "Connect", "Stay offline", 25);
    const int button = a ? a->button : 2;
    const int kept =
        a && a->dont_ask ? (button == 1 ? site_id::explore_connect : site_id::explore_cache) : site_id::explore_ask;
    core::cfgi_replace(config, core::key::connection_explore_connect, kept);
    return button == 1;
}

// Brings the folder's level in line with the server's listing. A listing
// that was not obtained (no session, a refused LIST, another command
// pending) changes nothing.
void folder_refresh(tree::TreeObject& t, const TreeDom& item, const Path& folder) {
    const std::string site = folder.front();
    const std::string dir = remote_path_fix(tree_path_join(Path(folder.begin() + 1, folder.end()), remote_sep) + item.name);
    transfer::FtpSession* raw = nullptr;
    std::string session_site;
    if (!transfer::ftp_session_get(raw, session_site)) return;
    auto s = transfer::session_owner(raw);
    if (!s || s->waiting()) return;
    s->remote_dirfiles_resetinternalcache();
    auto folders = s->remote_dirfiles({"*.*"}, dir, entry_folder);
    if (!s->listing().holds(dir)) return;
    auto files = s->remote_dirfiles({"*.*"}, dir, entry_file);
    auto typed = s->remote_dirfiles(core::cfg_all(site + "_config", core::key::general_types), dir, entry_file);

    // The wait let other events in: the folder may be gone meanwhile.
    const Path node_path = tree::list_append(folder, {item.name});
    const TreeDom* node = t.find_item(node_path);
    if (!node || !node->is_node) return;
    std::unordered_set<std::string> listed_folders, listed_files;
    for (const auto& m : folders) listed_folders.insert(m.entry.name);
    for (const auto& m : files) listed_files.insert(m.entry.name);
    std::vector<std::string> gone;
    for (const auto& c : t.get_item_nondeterm(node_path)) {
        const std::string name = tree::tree_item_name(c);
        if (!(c.is_node ? listed_folders : listed_files).count(name)) gone.push_back(name);
    }
    for (const auto& name : gone) t.delete_item(tree::list_append(node_path, {name}));
    for (const auto& m : folders)
        if (!t.get_item(tree::list_append(node_path, {m.entry.name})))
            t.add_items(node_path, {TreeDom::node(' ', m.entry.name, false)});
    for (const auto& m : typed)
        if (!t.get_item(tree::list_append(node_path, {m.entry.name})))
            t.add_items(node_path, {TreeDom::leaf('F', m.entry.name)});
}

void folder_open(tree::TreeObject& t, plat::Win w, const TreeDom& item, const Path& folder) {
    auto& rr = remote_refresh();
    if (!flag_enum().empty() || rr.running) return;
    if (!folder.empty() && !refresh_wanted(folder.front() + "_config")) return;
    rr.running = true;
    plat::ScopeGuard restore([w] {
        remote_refresh().running = false;
        plat::set_cursor_resource(w, plat::cur_arrow);
        core::status_icon_set("00");
    });
    plat::set_cursor_resource(w, plat::cur_wait);
    core::status_icon_set("29");
    if (!folder.empty() && item.is_node) folder_refresh(t, item, folder);
    restore.run();
}

}  // namespace

void tree_callback_remote(tree::TreeObject& t, plat::Win w, tree_event ev, const TreeDom& item, const Path& folder) {
    switch (ev) {
        case tree_event::before_open: folder_open(t, w, item, folder); return;
        case tree_event::selchange: tree_callback(t, w, ev, item, folder); return;
        case tree_event::rightclick:
            if (folder.empty()) tree_callback(t, w, ev, item, {});
            else popup_show(plat::parent_of(w), item.is_node ? remote_folder_popup() : remote_file_popup());
            return;
        case tree_event::dnd:
            drop_onto(core::id_local_pane, core::id_remote_pane, core::cmd_download, item, folder);
            return;
        case tree_event::before_close: return;
    }
}

const plat::Menu& remote_file_popup() {
    using plat::MenuItem;
    static const plat::Menu m = {MenuItem::item(core::cmd_download, "Download"),
                                 MenuItem::item(core::cmd_rename_remote, "Rename"), owner_item(core::cmd_delete_remote),
                                 MenuItem::item(core::cmd_execute_remote, "Execute file"),
                                 MenuItem::item(core::cmd_create_remote_dir, "Create subdirectory")};
    return m;
}

const plat::Menu& remote_folder_popup() {
    using plat::MenuItem;
    static const plat::Menu m = {MenuItem::item(core::cmd_download, "Download"), owner_item(core::cmd_delete_remote),
                                 MenuItem::item(core::cmd_create_remote_dir, "Create subdirectory"),
                                 owner_item(core::cmd_refresh_remote)};
    return m;
}

}  // namespace panes
