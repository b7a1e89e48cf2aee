// Storing the site dialog's values: the record written whole, the history,
// a rename's or a new folder's moves of the other chains, then one flush;
// after the dialog has gone, the site list, the trees and the selection.
#include <cstdint>
#include <optional>
#include <string>

#include "core/datafile.h"
#include "core/globals.h"
#include "core/ids.h"
#include "core/keys.h"
#include "platform/dlgpkg.h"
#include "settings/dialog_parts_internal.h"
#include "settings/layouts_internal.h"
#include "settings/passwords.h"
#include "settings/records.h"
#include "settings/settings.h"
#include "settings/site_dialog_internal.h"
#include "settings/site_fields.h"
#include "tree/tree.h"

namespace settings {

using core::data;
using plat::DlgValues;
using plat::Win;
using tree::TreeDom;

namespace {

// What a save leaves for the steps after the dialog has gone.
struct Saved {
    // Set only after the last flush of a save went through; site_dialog_closed does nothing to the
    // list or the panes without it.
    bool done = false;
    std::string name;
    // The roots the panes are to show, when they show the saved site.
    std::optional<TreeDom> local, remote;
};
// One instance shared by site_dialog_save, which fills it, and site_dialog_closed, which takes it
// and clears it.
Saved& saved() { return core::module_facts<Saved>(); }

// The site as root with the folder as its one child. edited_tree looks for this same shape before
// it resets a tree.
TreeDom fresh_root(const std::string& site, const std::string& folder) {
    return TreeDom::node(' ', site, true, {TreeDom::node(' ', folder, false)});
}

// Catches RunError only, and leaves the unflushed changes as they are: rolling back is up to the
// caller.
bool flush_or_tell(Win d) {
    try {
        data().flush();
        return true;
    } catch (const plat::RunError& e) {
        error_box(d, std::string("The settings could not be stored in the data file: ") + e.what());
        return false;
    }
}

// The three parts of one site's record; site_dialog_save writes them one after the other into the
// same "_config" chain.
struct Values {
    SiteGeneral g;
    SiteConnection c;
    SiteAdvanced a;
};

// Takes the fields as they stand after the check at OK. The tab is not among them:
// site_dialog_save sets it from the sheet flag.
Values read_values(const DlgValues& v) {
    auto text = [&](int id) { return plat::dlgpkg_result_custom(v, id).text; };
    auto number = [&](int id) { return int(plat::dlgpkg_result_custom(v, id).number); };
    Values x;
    SiteGeneral& g = x.g;
    g.name = text(site_id::name);
    g.localdir = text(site_id::localdir);
    g.include_subdirs = number(site_id::include_subdirs);
    g.types = plat::dlgpkg_result_list(v, site_id::types).items;
    g.remotedir = text(site_id::remotedir);
    g.host = text(site_id::host);
    g.user = text(site_id::user);
    g.password = text(site_id::password);
    g.remember = number(site_id::remember);
    g.port = text(site_id::port);
    g.timeout = text(site_id::timeout);
    g.retries = text(site_id::retries);
    g.passive = number(site_id::passive);
    g.management.clear();
    // The values carry no ids, so only the order of management_ids tells which box a stored value
    // belongs to.
    for (int id : management_ids) g.management.push_back(number(id));
    g.proxy_use = number(site_id::proxy_use);
    g.proxy_host = text(site_id::proxy_host);
    g.proxy_port = text(site_id::proxy_port);
    SiteConnection& c = x.c;
    // The group is named by its first button and the result is the id of the chosen one: keeping
    // the connection alive gives 10012, not a position.
    c.update_disconnect = plat::dlgpkg_result_radio(v, site_id::end_disconnect);
    c.noop = text(site_id::noop);
    c.explore_connect = plat::dlgpkg_result_radio(v, site_id::explore_connect);
    c.cache = number(site_id::cache);
    c.refresh = number(site_id::refresh);
    c.dialup = number(site_id::dialup);
    c.account = plat::dlgpkg_result_choice(v, site_id::account).selected;  // "" when nothing is chosen
    c.attempts = text(site_id::attempts);
    c.delay = text(site_id::delay);
    c.hangup = number(site_id::hangup);
    SiteAdvanced& a = x.a;
    a.everytime = plat::dlgpkg_result_radio(v, site_id::tdiff_auto);
    a.tdiff = text(site_id::tdiff);
    a.switch_ = number(site_id::tdiff_switch);
    for (int n = 0; n < 3; ++n) {
        a.tasks[n].enabled = number(task_boxes[n]);
        // A task's action is kept as its position in the list, unlike the account, which is kept
        // by its text. Reordering the action list would change what stored records mean.
        a.tasks[n].action = plat::dlgpkg_result_choice(v, task_lists[n]).position;
        a.tasks[n].time = text(task_times[n]);
    }
    return x;
}

// The old record's other chains: the file records go when the local folder
// changed, and move with a rename.
void move_chains(const std::string& old, const SiteGeneral& g) {
    // Read before the chain is deleted below, as the old folder is known only from there.
    auto old_local = core::cfg_get(old + "_config", core::key::general_localdir);
    if (old_local && *old_local != g.localdir) data().delete_chain(old + "_files");
    data().delete_chain(old + "_config");
    // Without a rename the file records already sit under the right name. With one they are copied
    // and then deleted; if the folder changed too, they are gone by now and the walk finds nothing
    // to copy.
    if (g.name == old) return;
    for (const auto& r : data().walk(old + "_files")) data().append(g.name + "_files", r.term);
    data().delete_chain(old + "_files");
}

// The empty path addresses the root. No pane, no root item or a root that is not a node all give
// nothing.
std::optional<TreeDom> shown_root(tree::TreeObject* obj) {
    if (!obj) return std::nullopt;
    auto r = obj->get_item({});
    if (r && r->is_node) return r;
    return std::nullopt;
}

// Only the chain's first record counts as the tree; one that does not parse to a node is treated
// as no tree.
std::optional<TreeDom> stored_root(const std::string& chain) {
    auto r = core::first_record(chain);
    if (!r) return std::nullopt;
    auto t = TreeDom::from_term(r->term);
    if (t && t->is_node) return t;
    return std::nullopt;
}

// One tree of an edited site: renamed with the site, reset to the folder
// when the folder changed; gives the root the pane is to show, if any.
std::optional<TreeDom> edited_tree(tree::TreeObject* obj, const std::string& old, const std::string& name,
                                   const std::string& suffix, const std::string& folder) {
    auto shown = shown_root(obj);
    // The root's name tells whether the pane shows this site. If it does, the tree on screen is
    // used, which may be ahead of the chain; otherwise the stored one is.
    bool shows_site = shown && shown->name == old;
    std::optional<TreeDom> root = shows_site ? shown : stored_root(old + suffix);
    bool renamed = name != old, changed = false;
    if (root && renamed) {
        root->name = name;
        changed = true;
    }
    // Only a root with exactly one child node of another name is reset. The rename above has
    // already changed root->name, so site "a" on /x saved as "b" on /y becomes root "b" with child
    // /y.
    if (root && root->children.size() == 1 && root->children[0].is_node && root->children[0].name != folder) {
        root = fresh_root(root->name, folder);
        changed = true;
    }
    if (renamed) {
        // The new chains are written whether or not old ones were there.
        data().delete_chain(old + suffix);
        // Leftovers under the new name would come before the appended record, and stored_root
        // reads the first one.
        data().delete_chain(name + suffix);
        if (root) data().append(name + suffix, root->to_term());
    } else if (changed) {
        // Here name equals old, so the tree is replaced where it stands and appended only when the
        // chain was empty.
        auto records = data().walk(name + suffix);
        for (const auto& r : records) data().replace(r.ref, root->to_term());
        if (records.empty()) data().append(name + suffix, root->to_term());
    }
    // Nothing is returned for a site the pane does not show, so show_root later leaves the other
    // site's tree alone.
    if (changed && shows_site) return root;
    return std::nullopt;
}

// No old name means a new site: both roots are made fresh and always handed on, since the new site
// becomes the selected one. "_tree" holds the local tree, "_tree2" the remote one.
void write_trees(const std::optional<std::string>& old, const Values& x, Saved& s) {
    auto objs = core::global_facts().treeobject.first();
    tree::TreeObject* local = objs ? objs->local : nullptr;
    tree::TreeObject* remote = objs ? objs->remote : nullptr;
    const std::string& name = x.g.name;
    if (!old) {
        // The trees shown now go back to their own site first.
        core::save_shown_trees();
        s.local = fresh_root(name, x.g.localdir);
        s.remote = fresh_root(name, x.g.remotedir);
        data().delete_chain(name + "_tree");
        data().delete_chain(name + "_tree2");
        data().append(name + "_tree", s.local->to_term());
        data().append(name + "_tree2", s.remote->to_term());
        return;
    }
    s.local = edited_tree(local, *old, name, "_tree", x.g.localdir);
    s.remote = edited_tree(remote, *old, name, "_tree2", x.g.remotedir);
}

// The root is replaced before the selection is set, because the selection path uses the new root's
// name.
void show_root(tree::TreeObject* obj, const std::optional<TreeDom>& root) {
    if (!obj || !root) return;
    if (auto current = obj->get_item({})) obj->replace_item({}, *current, *root);
    obj->tree_setsel({root->name});
    obj->invalidate();
}

}  // namespace

// Without a tab, find gives npos and substr returns the whole text. With items "a" and "b\t21",
// name "b" and start 0 the result is 1. The first match wins.
int list_index_by_name(const std::vector<std::string>& items, const std::string& name, int start) {
    for (std::size_t i = 0; i < items.size(); ++i)
        if (items[i] == name || items[i].substr(0, items[i].find('\t')) == name) return start + int(i);
    return -1;
}

// Its renamed hook may be unset, so site_dialog_save tests it before calling.
SiteLink& site_link() { return core::module_facts<SiteLink>(); }

bool site_dialog_save(Win d, const DlgValues& v) {
    Saved& s = saved();
    // Cleared first, so that an early return leaves done false and nothing from an earlier save
    // behind.
    s = Saved{};
    Values x = read_values(v);
    // What was changed before is committed first, so that a failure below
    // drops only this save's changes.
    if (!flush_or_tell(d)) return false;
    site_history_save(x.g.localdir, x.g.remotedir, x.g.host, x.g.user);
    auto tab = core::flag_take(core::flag_key::sheet);
    if (!tab) return false;
    x.g.tab = int(decimal_read(*tab, INT32_MIN, INT32_MAX).value_or(1));
    // The name the site had when Edit was opened; absent for a new site. It decides between moving
    // old chains and starting new ones.
    auto old = sitedlg_flag_get(core::flag_key::edit);
    const std::string& name = x.g.name;
    bool renamed = old && *old != name;
    // On Edit an empty field keeps the stored password; only a typed one replaces it.
    std::optional<std::string> kept;
    if (old && x.g.password.empty()) {
        kept = site_password_kept(*old, x.g.remember);
        // The check at OK asked the same question; a refusal here still comes before any chain of
        // the site is deleted.
        if (!kept) return false;
    }
    std::string password_field = kept ? *kept : site_password_store(name, x.g.password, x.g.remember);
    // Must come before the new record is written: it reads the old folder from the old "_config"
    // chain, which without a rename is the very chain written below.
    if (old) move_chains(*old, x.g);
    const std::string chain = name + "_config";
    data().delete_chain(chain);
    site_general_append(chain, x.g, password_field);
    site_connection_write(chain, x.c);
    site_advanced_write(chain, x.a);
    write_trees(old, x, s);
    if (!flush_or_tell(d)) {
        data().rollback();
        // The rollback covers the data file, so a password stored under a new name is removed
        // separately. With an unchanged name the entry stays, as the site still exists; with a
        // kept password nothing was stored.
        if ((!old || renamed) && !kept) site_password_forget(name);
        s = Saved{};
        return false;
    }
    if (renamed && site_link().renamed) site_link().renamed(*old, name);
    // Old password entries are touched only now that the record is on disk. Renaming "a" to "b"
    // with the field empty and remembering on moves the entry; with a typed password, "b" was
    // stored above and "a" is forgotten.
    if (kept && x.g.remember != 0) {
        if (renamed) site_password_rename(*old, name);
    } else {
        if (renamed) site_password_forget(*old);
        if (kept) site_password_forget(name);  // no longer remembered
    }
    s.done = true;
    s.name = name;
    return true;
}

void site_history_save(const std::string& localdir, const std::string& remotedir, const std::string& host,
                       const std::string& user) {
    // The record's own keys also name the history lists.
    history_add(core::key::general_localdir, localdir);
    history_add(core::key::ftp_remotedir, remotedir);
    history_add(core::key::ftp_host, host);
    history_add(core::key::ftp_username, user);
}

void site_dialog_closed(int button, const DlgValues&) {
    // Copied and cleared before any return, so the next dialog cannot pick up this one's result.
    Saved s = saved();
    saved() = Saved{};
    if (button == 2) {
        auto sheet = core::flag_take(core::flag_key::sheet);
        auto n = sheet ? decimal_read(*sheet, INT32_MIN, INT32_MAX) : std::nullopt;
        auto old = sitedlg_flag_get(core::flag_key::edit);
        // A new site that was cancelled has no record to keep the page in.
        if (!n || !old) return;
        for (const auto& r : data().walk(*old + "_config"))
            if (core::is_cfgi(r.term, core::key::tab)) data().replace(r.ref, core::cfgi(core::key::tab, *n));
        return;
    }
    if (button != 1 || !s.done) return;
    auto& gl = core::global_facts();
    Win list = gl.site_list;
    if (!plat::alive(list)) return;
    plat::list_clear(list);
    for (const auto& n : core::site_names()) plat::list_add(list, n);
    // Looked up in the list as filled, so the index fits what list_select counts.
    int index = list_index_by_name(list_items(list), s.name, 0);
    if (index < 0) return;
    plat::list_select(list, index);
    if (auto objs = gl.treeobject.first()) {
        show_root(objs->local, s.local);
        show_root(objs->remote, s.remote);
    }
    // Sent last, so the main window handles the change with the site selected and both roots in
    // place.
    plat::send(gl.main, plat::Event::control(core::id_site_list, list, plat::Note::selchanged));
}

}  // namespace settings
