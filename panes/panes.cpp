// The menu and button state rules of the panes.
#include "panes/panes_internal.h"

#include <functional>
#include <optional>
#include <vector>

#include "controls/controls.h"
#include "core/globals.h"
#include "core/ids.h"
#include "core/members.h"
#include "platform/scrollbars.h"
#include "tree/tree.h"

namespace panes {

namespace {

using plat::MenuItem;

// What the rules read of the present state.
struct PaneState {
    // The list gives a negative index when no site is selected.
    bool site_selected = false;
    // Empty when the tree is not recorded or has no selection.
    std::optional<tree::Selection> local, remote;
    bool session = false;
    bool start = false, connect = false, dialup = false;
    bool busy = false;  // a pane command works on the server
};

// Takes one snapshot for a whole menu walk, so that all its items are judged by the same state.
PaneState present_state() {
    auto& g = core::global_facts();
    PaneState s;
    s.site_selected = plat::list_selected(g.site_list) >= 0;
    // The rules read the selected item's kind and letter and its folder,
    // never what a folder holds: a selected site root holds the whole site.
    auto bare = [](const tree::TreeObject* t) -> std::optional<tree::Selection> {
        const tree::Selection* sel = t ? t->selected() : nullptr;
        if (!sel) return std::nullopt;
        // A folder is rebuilt from its letter, name and open mark, which leaves its children out;
        // a file leaf is copied as it is.
        tree::TreeDom item = sel->item.is_node ? tree::TreeDom::node(sel->item.box, sel->item.name, sel->item.open)
                                               : sel->item;
        return tree::Selection{std::move(item), sel->folder, sel->rect};
    };
    if (auto t = g.treeobject.first()) {
        s.local = bare(t->local);
        s.remote = bare(t->remote);
    }
    s.session = !g.ftp_session.empty();
    s.start = core::has_flag(core::flag_key::start);
    s.connect = core::has_flag(core::flag_key::connect);
    s.dialup = core::has_flag(core::flag_key::dialup);
    s.busy = pane_busy();
    return s;
}

// This test and the four below are false without a selection, so a rule built directly on one of
// them does not fire then. An empty folder path means the selected item is the tree's root.
bool is_root(const std::optional<tree::Selection>& s) { return s && s->folder.empty(); }
// True for the root (path length 0) and for an item directly below it (length 1); an item with the
// path {"site", "sub"} has length 2 and fails.
bool near_root(const std::optional<tree::Selection>& s) { return s && s->folder.size() < 2; }
bool is_file(const std::optional<tree::Selection>& s) { return s && !s->item.is_node; }
bool is_folder(const std::optional<tree::Selection>& s) { return s && s->item.is_node; }
bool is_file_with(const std::optional<tree::Selection>& s, char letter) { return is_file(s) && s->item.box == letter; }

// The status letter a command stands for, 0 for none.
char status_of(int id) { return menu_id_status(id).value_or(0); }

// One row of the rule table: which commands it covers, when it applies, and the flags and side
// effects it then brings. The flags default to off and unchecked, so a rule has to ask for
// anything else.
struct Rule {
    std::vector<int> ids;  // the commands it is for; empty: it tests the item itself
    std::function<bool(int id, const std::string& text, const PaneState& s)> when;
    bool enabled = false, checked = false;
    bool keep_sub = false;      // the submenu stays as it was, not walked
    std::vector<int> buttons;   // tool buttons it disables
    bool site_list_off = false;
};

using Sel = std::optional<tree::Selection> PaneState::*;

// A rule that disables its commands while `test` holds of the present state.
Rule off(std::vector<int> ids, std::function<bool(const PaneState&)> test, std::vector<int> buttons = {},
         bool site_list_off = false) {
    Rule r;
    r.ids = std::move(ids);
    // The test is captured by value, because the rule outlives this call in the static table.
    r.when = [test](int, const std::string&, const PaneState& s) { return test(s); };
    r.buttons = std::move(buttons);
    r.site_list_off = site_list_off;
    return r;
}

// Binds a selection test to one pane through a pointer to member, so the same test serves both the
// local and the remote tree.
std::function<bool(const PaneState&)> sel(bool (*test)(const std::optional<tree::Selection>&), Sel pane) {
    return [test, pane](const PaneState& s) { return test(s.*pane); };
}

// What waits while a pane command works on the server: every file command,
// Disconnect, Exit, the runs, and the site and option dialogs (a changed
// local folder would give the tree a second top folder meanwhile).
const std::vector<int> busy_off = [] {
    std::vector<int> ids = {core::cmd_disconnect, core::cmd_exit,      core::cmd_update,   core::cmd_synchronize,
                            core::cmd_synchronize_update, core::cmd_site_new, core::cmd_site_edit, core::cmd_options};
    // Takes in every id of the range, so a command numbered between these two is switched off
    // while busy as well.
    for (int id = core::cmd_status_new; id <= core::cmd_refresh_remote; ++id) ids.push_back(id);
    return ids;
}();

// 20009 is left out, so these rules do not disable the button that the Stop rule below governs.
const std::vector<int> run_buttons = {20001, 20002, 20003, 20004, 20005, 20006, 20007, 20008, 20010, 20012};

// The order of the table matters: text_item stops at the first rule that applies, so an earlier
// rule hides the later ones for that command. The table is built once, at the first call.
const std::vector<Rule>& rules() {
    static const std::vector<Rule> table = [] {
        const Sel local = &PaneState::local, remote = &PaneState::remote;
        std::vector<Rule> t;
        Rule r1;
        r1.when = [](int, const std::string& text, const PaneState& s) {
            // With no ids this rule is tried on every item and goes by the caption, so a menu
            // entry renamed from "File" or "Start..." would no longer be caught.
            return (text == "File" || text == "Start...") && !s.site_selected;
        };
        r1.keep_sub = true;
        r1.buttons = {20002, 20003, 20004, 20005, 20006, 20007, 20008, 20009};
        t.push_back(r1);
        t.push_back(off({core::cmd_site_edit, core::cmd_site_delete}, [](const PaneState& s) { return !s.site_selected; }));
        // Stands before the status rules, since the rule that enables and checks a status command
        // would otherwise win while a pane command is busy.
        t.push_back(off(busy_off, [](const PaneState& s) { return s.busy; },
                        {20001, 20002, 20005, 20006, 20007, 20008, 20010, 20012}));
        t.push_back(off({core::cmd_make_folder_new, core::cmd_make_folder_held, core::cmd_make_all_new, core::cmd_make_all_held, core::cmd_refresh_local}, sel(is_root, local)));
        // Together with the rule above, this leaves these commands to folders below the root when
        // something is selected in the local tree.
        t.push_back(off({core::cmd_make_folder_new, core::cmd_make_folder_held, core::cmd_make_all_new, core::cmd_make_all_held, core::cmd_refresh_local}, sel(is_file, local)));
        t.push_back(off({core::cmd_status_new, core::cmd_status_held, core::cmd_status_uploaded, core::cmd_status_downloaded}, sel(is_folder, local)));
        Rule r6;
        r6.when = [](int id, const std::string&, const PaneState& s) {
            // Tried on every item; a command without a status letter gives 0 and drops out. For a
            // selected file with letter 'U', the command whose letter is 'U' comes out enabled and
            // checked.
            return status_of(id) && is_file_with(s.local, status_of(id));
        };
        r6.enabled = r6.checked = true;
        t.push_back(r6);
        // Reached when the checking rule above did not apply: a file with another letter, say 'F',
        // cannot be set to this status by hand.
        t.push_back(off({core::cmd_status_uploaded}, [](const PaneState& s) { return s.local && !is_file_with(s.local, 'U'); }));
        t.push_back(off({core::cmd_status_downloaded}, [](const PaneState& s) { return s.local && !is_file_with(s.local, 'D'); }));
        t.push_back(off({core::cmd_upload}, sel(is_root, remote)));
        t.push_back(off({core::cmd_download}, sel(is_root, local)));
        t.push_back(off({core::cmd_execute_local}, sel(is_folder, local)));
        // Stricter than the root tests above: the folder directly below the site's root is also
        // barred from upload and local deletion.
        t.push_back(off({core::cmd_upload, core::cmd_delete_local}, sel(near_root, local)));
        // Download was already tested against the local root, so a root selected in either tree
        // disables it.
        t.push_back(off({core::cmd_download, core::cmd_delete_remote}, sel(is_root, remote)));
        t.push_back(off({core::cmd_rename_remote, core::cmd_execute_remote}, sel(is_folder, remote)));
        t.push_back(off({core::cmd_create_remote_dir, core::cmd_refresh_remote}, sel(is_root, remote)));
        t.push_back(off({core::cmd_refresh_remote}, sel(is_file, remote)));
        t.push_back(off({core::cmd_connect, core::cmd_site_delete}, [](const PaneState& s) { return s.session; }, {20003, 20004}));
        // The counterpart of the rule above: Connect is off with a session, Disconnect without
        // one.
        t.push_back(off({core::cmd_disconnect}, [](const PaneState& s) { return !s.session; }, {20005}));
        // This rule also disables the site list, so the site cannot be switched there while a
        // connection is being made.
        t.push_back(off({core::cmd_connect, core::cmd_disconnect, core::cmd_update, core::cmd_synchronize, core::cmd_synchronize_update, core::cmd_site_new, core::cmd_site_delete, core::cmd_site_edit, core::cmd_options, core::cmd_exit},
                        [](const PaneState& s) { return s.connect || s.dialup; }, run_buttons, true));
        t.push_back(off({core::cmd_disconnect, core::cmd_update, core::cmd_synchronize, core::cmd_synchronize_update, core::cmd_site_new, core::cmd_site_delete, core::cmd_site_edit, core::cmd_options, core::cmd_exit},
                        [](const PaneState& s) { return s.start; }, run_buttons));
        // Stop stays available as long as any one of the four activities is under way.
        t.push_back(off({core::cmd_stop}, [](const PaneState& s) { return !s.start && !s.connect && !s.dialup && !s.busy; }, {20009}));
        return t;
    }();
    return table;
}

// Declared ahead because text_item and walk call each other, once for each submenu level.
plat::Menu walk(const plat::Menu& items, const PaneState& s);

// A text item's new flags and submenu; `sub` is walked only by the default.
MenuItem text_item(int id, const std::string& text, const plat::Menu& sub, const PaneState& s) {
    MenuItem out = MenuItem::item(id, text);
    for (const auto& r : rules()) {
        // A rule with an empty id list passes this check for any item and is decided by its
        // condition alone.
        if (!r.ids.empty() && !core::int_member(r.ids, id)) continue;
        if (!r.when(id, text, s)) continue;
        out.enabled = r.enabled;
        out.checked = r.checked;
        // Without keep_sub the submenu is not handed on to the new item.
        if (r.keep_sub) out.sub = sub;
        // Buttons and site list change as a side effect of the item that meets the rule, so a menu
        // without such an item leaves them alone. This code disables them but does not enable them
        // again.
        controls::toolbar_set_state(r.buttons, core::ButtonState::disabled);
        if (r.site_list_off) plat::enable(core::global_facts().site_list, false);
        return out;
    }
    // No rule applied: the item is enabled and unchecked, and its submenu is judged in the same
    // way.
    out.enabled = true;
    out.checked = false;
    out.sub = walk(sub, s);
    return out;
}

plat::Menu walk(const plat::Menu& items, const PaneState& s) {
    plat::Menu out;
    out.reserve(items.size());
    for (const auto& it : items) {
        switch (it.type) {
            case MenuItem::Type::text: {
                MenuItem n = text_item(it.id, it.caption, it.sub, s);
                n.data = 0;
                out.push_back(std::move(n));
                break;
            }
            case MenuItem::Type::owner: {
                // An owner-drawn item is judged by its id, as the empty caption cannot meet the
                // caption rule. Just the two flags are taken from the result; the copy keeps what
                // else the item holds, apart from data and submenu.
                MenuItem t = text_item(it.id, "", {}, s);
                MenuItem n = it;
                n.data = 0;
                n.enabled = t.enabled;
                n.checked = t.checked;
                n.sub.clear();
                out.push_back(std::move(n));
                break;
            }
            case MenuItem::Type::separator:
                out.push_back(it);
                break;
        }
    }
    return out;
}

}  // namespace

// Returns a new menu and leaves the given one unchanged, but the walk may also disable tool
// buttons and the site list.
plat::Menu menu_items_state(const plat::Menu& items) { return walk(items, present_state()); }

}  // namespace panes
