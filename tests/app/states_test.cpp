// Menu and button states: the rule table of menu_items_state over small
// trees, the refresh of the main menu, the tool buttons and the site list.
#include <map>
#include <memory>
#include <string>

#include "app/app.h"
#include "controls/controls.h"
#include "core/datafile.h"
#include "core/globals.h"
#include "core/ids.h"
#include "core/keys.h"
#include "panes/panes.h"
#include "platform/testing.h"
#include "tests/support/fixture.h"
#include "tree/tree.h"

namespace {

using plat::MenuItem;
using testing_support::AppTest;
using tree::TreeDom;

// Appended to the shipped source, so the start-up finds one config chain. The site list shows a
// chain's name without its "_config" ending, so the one site here is "S", the name both trees
// below have at their root.
const char* const site_source = "chain \"S_config\"\ncfgi(\"idc_connection_update_disconnect\",10011)\n";

// Holds one leaf for each letter the selection rules tell apart. H stands for a letter that gets
// no check mark, and "img" is a folder deep enough in the tree to escape the rules about the root.
TreeDom local_tree() {
    return TreeDom::node(' ', "S", true,
                         {TreeDom::node(' ', "/home/www", true,
                                        {TreeDom::node(' ', "img", false), TreeDom::leaf('N', "n.htm"),
                                         TreeDom::leaf('U', "u.htm"), TreeDom::leaf('D', "d.htm"),
                                         TreeDom::leaf('H', "h.htm")})});
}
TreeDom remote_tree() {
    return TreeDom::node(' ', "S", true,
                         {TreeDom::node(' ', "/", true, {TreeDom::node(' ', "sub", false), TreeDom::leaf('F', "r.htm")})});
}

// Paths list the names from the root item down. Both trees have the root "S", so this one path
// selects the root in either of them.
const tree::Path root = {"S"};
const tree::Path local_dir = {"S", "/home/www"};
tree::Path local_file(const std::string& name) { return {"S", "/home/www", name}; }
const tree::Path local_img = {"S", "/home/www", "img"};
const tree::Path remote_dir = {"S", "/"};
const tree::Path remote_file = {"S", "/", "r.htm"};
const tree::Path remote_sub = {"S", "/", "sub"};

class States : public AppTest {
protected:
    // The program must have started before the treeobject fact is read, because the start makes
    // the two trees. Their contents are then replaced, so that no test depends on what folders
    // exist on the machine.
    void SetUp() override {
        AppTest::SetUp();
        start(testing_support::new_program_folder(testing_support::shipped_source() + site_source));
        auto t = *core::global_facts().treeobject.first();
        local_ = t.local;
        remote_ = t.remote;
        show(*local_, local_tree());
        show(*remote_, remote_tree());
    }
    // The empty path names the whole tree. replace_item also takes the item it replaces, so the
    // present tree is read first and handed back with the new one.
    static void show(tree::TreeObject& t, const TreeDom& r) { t.replace_item({}, *t.get_item({}), r); }

    // Enabled and checked of a text item with that id as the rules give them now.
    std::pair<bool, bool> flags(int id) const {
        // Asks the rules directly through a menu of one item. The answer follows the facts and
        // selections of this moment and needs no refresh, unlike the buttons and the site list.
        auto out = panes::menu_items_state({MenuItem::item(id, "x")});
        return {out.at(0).enabled, out.at(0).checked};
    }
    // Reads the state kept in the facts. The id must belong to a button that has such a fact,
    // because the result of find is dereferenced.
    core::ButtonState button(int id) const {
        return core::global_facts().button_characteristics.find([id](const core::ButtonCharacteristics& b) { return b.button_id == id; })
            ->state;
    }
    // Gives the ids in ascending order, so a test can compare the result with a plain sorted list
    // and notice an extra button as well as a missing one.
    std::vector<int> disabled_buttons() const {
        std::vector<int> out;
        for (int id = 20001; id <= 20012; ++id)
            if (button(id) == core::ButtonState::disabled) out.push_back(id);
        return out;
    }
    // The pointer is the address of an int and there is no session behind it. It serves where the
    // rules ask whether a session exists; code reached from these tests must not call through it.
    void fake_session() {
        core::global_facts().ftp_session.set(core::FtpSessionFact{reinterpret_cast<transfer::FtpSession*>(&token_), "S"});
    }

    // Not owned: both point to the trees of the running program and are taken again for each test.
    tree::TreeObject* local_ = nullptr;
    tree::TreeObject* remote_ = nullptr;
    int token_ = 0;
};

// The pairs are in the order flags returns them, enabled first. "checked" therefore means enabled
// and marked.
const std::pair<bool, bool> on{true, false}, off{false, false}, checked{true, true};

// Compares two menus in depth. The sizes are compared first, so b[i] exists for each i, and an
// item's submenu goes through the same function.
bool same(const plat::Menu& a, const plat::Menu& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto &x = a[i], &y = b[i];
        if (x.type != y.type || x.id != y.id || x.caption != y.caption || x.enabled != y.enabled ||
            x.checked != y.checked || !same(x.sub, y.sub))
            return false;
    }
    return true;
}

// "expect" names the ids a case is about. Other ids are not looked at, so a new rule for one of
// them needs its own entries here.
struct SelectionCase {
    const char* name;
    tree::Path local, remote;  // empty: nothing selected
    std::map<int, std::pair<bool, bool>> expect;
};

TEST_F(States, SelectionRules) {
    // The letter of the selected file decides the mark: N marks 10224, U marks 10226 and D marks
    // 10227. With u.htm selected, 10224 and 10225 stay available while 10227 goes off; with d.htm
    // selected, 10226 goes off.
    const SelectionCase cases[] = {
        {"a local file with status N",
         local_file("n.htm"),
         remote_dir,
         {{10224, checked}, {10225, on}, {10226, off}, {10227, off}, {10232, off}, {10233, off}, {10235, off},
          {10236, off}, {10237, off}, {10230, on}, {10228, on}, {10229, on}, {10239, on}}},
        {"a local file with status U",
         local_file("u.htm"),
         {},
         {{10224, on}, {10225, on}, {10226, checked}, {10227, off}}},
        {"a local file with status D", local_file("d.htm"), {}, {{10226, off}, {10227, checked}}},
        {"a local file with a letter no command has",
         local_file("h.htm"),
         {},
         {{10224, on}, {10225, on}, {10226, off}, {10227, off}}},
        {"a local folder",
         local_img,
         {},
         {{10224, off}, {10225, off}, {10226, off}, {10227, off}, {10230, off}, {10232, on}, {10233, on}, {10235, on},
          {10236, on}, {10237, on}, {10228, on}, {10229, on}}},
        {"the local root",
         root,
         {},
         {{10228, off}, {10229, off}, {10239, off}, {10232, off}, {10233, off}, {10235, off}, {10236, off},
          {10237, off}, {10230, off}}},
        {"an item directly inside the local root", local_dir, remote_dir, {{10228, off}, {10229, off}, {10239, on}}},
        {"... with the remote root selected", local_dir, root, {{10239, off}, {10241, off}, {10243, off}, {10244, off}}},
        {"a remote file", {}, remote_file, {{10240, on}, {10242, on}, {10244, off}, {10243, on}, {10241, on}}},
        {"a remote folder", {}, remote_sub, {{10240, off}, {10242, off}, {10244, on}}},
        {"the remote root", {}, root, {{10240, off}, {10242, off}, {10244, off}, {10228, off}}},
        {"nothing selected",
         {},
         {},
         {{10224, on}, {10225, on}, {10226, on}, {10227, on}, {10228, on}, {10230, on}, {10237, on}, {10239, on},
          {10240, on}, {10244, on}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both trees are set for each case, with an empty path too, or a selection from the case
        // before would still count.
        local_->tree_setsel(c.local);
        remote_->tree_setsel(c.remote);
        for (const auto& [id, want] : c.expect) EXPECT_EQ(flags(id), want) << id;
    }
}

// The rules take availability away. With no trees to ask, none of them applies, and the items stay
// on just as they do when nothing is selected.
TEST_F(States, NoTreeObjectsMakeEverySelectionRuleFalse) {
    core::global_facts().treeobject.clear();
    for (int id : {10224, 10226, 10227, 10228, 10230, 10237, 10239, 10244}) EXPECT_EQ(flags(id), on) << id;
}

TEST_F(States, NoSiteSelected) {
    // "auto" makes a copy, so the refresh cannot change the menu that the later comparisons rely
    // on.
    auto before = plat::menu_get(main_);
    // -1 selects no line. The menu headings and the buttons then have to be brought up to date by
    // the refresh.
    plat::list_select(core::global_facts().site_list, -1);
    core::menu_states_refresh();
    auto menu = plat::menu_get(main_);
    EXPECT_TRUE(menu[0].enabled);   // Site
    EXPECT_FALSE(menu[1].enabled);  // Start...
    EXPECT_FALSE(menu[2].enabled);  // File
    // Their submenus are kept as they were, not walked.
    EXPECT_TRUE(same(menu[1].sub, before[1].sub));
    EXPECT_TRUE(same(menu[2].sub, before[2].sub));
    EXPECT_FALSE(before[1].sub[1].enabled);  // "Disconnect", from the walk at start-up
    EXPECT_FALSE(plat::menu_find(main_, 10211)->enabled);
    EXPECT_FALSE(plat::menu_find(main_, 10212)->enabled);
    // 20001 and 20010 to 20012 are absent from the list: they stay usable without a site.
    EXPECT_EQ(disabled_buttons(), (std::vector<int>{20002, 20003, 20004, 20005, 20006, 20007, 20008, 20009}));
}

// The stages build on one another: no session, a session, a session with "connect", a session with
// "start", "start" alone, and nothing. Moving a stage changes what the later ones test.
TEST_F(States, SessionAndFlags) {
    core::menu_states_refresh();
    EXPECT_EQ(flags(10217), off);
    EXPECT_EQ(flags(10221), off);
    // 20005 needs a session, while 20003 and 20004 need there to be none, so the next stage swaps
    // them. 20009 is off in both.
    EXPECT_EQ(disabled_buttons(), (std::vector<int>{20005, 20009}));

    fake_session();
    core::menu_states_refresh();
    EXPECT_EQ(flags(10216), off);
    EXPECT_EQ(flags(10212), off);
    EXPECT_EQ(flags(10217), on);
    EXPECT_EQ(disabled_buttons(), (std::vector<int>{20003, 20004, 20009}));
    EXPECT_TRUE(plat::enabled(core::global_facts().site_list));

    core::flag_add("connect", "");
    core::menu_states_refresh();
    for (int id : {10208, 10211, 10212, 10213, 10214, 10216, 10217, 10218, 10219, 10220}) EXPECT_EQ(flags(id), off) << id;
    EXPECT_EQ(flags(10221), on);
    // 20009 and 20011 are the two left out. 20009 was off while nothing ran and becomes available
    // during the connect.
    EXPECT_EQ(disabled_buttons(),
              (std::vector<int>{20001, 20002, 20003, 20004, 20005, 20006, 20007, 20008, 20010, 20012}));
    EXPECT_FALSE(plat::enabled(core::global_facts().site_list));

    // "connect" is removed first, so that what is off afterwards comes from "start" or from the
    // session.
    core::global_facts().flag.clear();
    core::flag_add("start", "update");
    core::menu_states_refresh();
    EXPECT_EQ(flags(10216), off);  // by the session rule; "start" alone does not name it
    // No refresh follows, because flags reads the facts afresh. The site list checked below still
    // has the state the last refresh gave it.
    core::global_facts().ftp_session.clear();
    EXPECT_EQ(flags(10216), on);
    for (int id : {10208, 10211, 10212, 10213, 10214, 10217, 10218, 10219, 10220}) EXPECT_EQ(flags(id), off) << id;
    EXPECT_EQ(flags(10221), on);
    EXPECT_TRUE(plat::enabled(core::global_facts().site_list));  // a run leaves the list on

    core::global_facts().flag.clear();
    core::menu_states_refresh();  // every refresh starts from everything available
    EXPECT_EQ(disabled_buttons(), (std::vector<int>{20005, 20009}));
}

TEST_F(States, ItemKinds) {
    EXPECT_TRUE(panes::menu_items_state({}).empty());
    // An item directly inside the root may not be deleted, so 10229 must go off. That shows the
    // rules reach owner-drawn items too.
    local_->tree_setsel(local_dir);
    MenuItem owner = MenuItem::owner(10229, "Delete local file or folder");
    // The submenu is there to be dropped: the walked owner item comes back without it.
    owner.sub = {MenuItem::item(1, "x")};
    MenuItem viewed = MenuItem::item(10250, "Local folder tree");
    viewed.checked = true;
    MenuItem info = MenuItem::item(10238, "Information");
    // Handed in disabled and expected back enabled, since the walk works out availability anew and
    // ignores what the item had.
    info.enabled = false;
    auto out = panes::menu_items_state({MenuItem::separator(), owner, viewed, info});
    ASSERT_EQ(out.size(), 4u);
    EXPECT_EQ(out[0].type, MenuItem::Type::separator);
    EXPECT_EQ(out[1].type, MenuItem::Type::owner);
    EXPECT_EQ(out[1].id, 10229);
    EXPECT_FALSE(out[1].enabled);  // near the root
    EXPECT_TRUE(out[1].sub.empty());
    EXPECT_TRUE(out[2].enabled);
    EXPECT_FALSE(out[2].checked);  // the walker clears every check mark it does not set
    EXPECT_TRUE(out[3].enabled);
}

TEST_F(States, RefreshLeavesViewAndHelpAlone) {
    // A file with letter N gives the walked "File" menu something to change, a mark on 10224 and
    // 10226 switched off, while the two last menus must stay equal to their copies.
    local_->tree_setsel(local_file("n.htm"));
    auto before = plat::menu_get(main_);
    core::menu_states_refresh();
    auto after = plat::menu_get(main_);
    EXPECT_TRUE(same({after[3], after[4]}, {before[3], before[4]}));
    // ItemKinds shows that a walk would clear the mark of 10250. Finding it still set proves that
    // this menu was passed over.
    EXPECT_TRUE(plat::menu_find(main_, 10250)->checked);
    EXPECT_TRUE(plat::menu_find(main_, 10224)->checked);  // "File" is walked
    EXPECT_FALSE(plat::menu_find(main_, 10226)->enabled);
}

TEST_F(States, ToolbarStopsAtTheFirstIdThatIsNoButton) {
    // 4242 has no button, so the call ends there: 20003 before it is changed and 20004 after it is
    // not reached.
    controls::toolbar_set_state({20003, 4242, 20004}, core::ButtonState::down);
    EXPECT_EQ(button(20003), core::ButtonState::down);
    EXPECT_NE(button(20004), core::ButtonState::down);
    // With no ids there is nothing to set, and the call has to return without trouble.
    controls::toolbar_set_state({}, core::ButtonState::down);
}

// A refresh paints a tool button only when its state changed: not when it
// computes what the buttons show already, nor for the moment every button
// is up before the rules take some away.
TEST_F(States, ARefreshPaintsOnlyTheButtonsWhoseStateChanged) {
    // The buttons outlive the test's frame: they keep the counts alive.
    auto counts = std::make_shared<std::map<int, int>>();
    std::map<int, int>& paints = *counts;
    // Each button that has a window gets a handler that counts update events and then passes every
    // event to the button's own handler, so the button goes on behaving as usual.
    for (int id = 20001; id <= 20012; ++id) {
        plat::Win b = plat::child_by_id(main_, id);
        if (b == plat::no_win) continue;
        plat::set_handler(b, [counts, id](plat::Win w, const plat::Event& e) {
            if (e.kind == plat::Ev::update) ++(*counts)[id];
            return controls::button_eh(w, e);
        });
    }
    // The first refresh settles the states and may paint. The counts are cleared after it, so the
    // second one is measured from a settled toolbar.
    core::menu_states_refresh();
    paints.clear();
    core::menu_states_refresh();
    EXPECT_EQ(paints, (std::map<int, int>{}));

    fake_session();  // 20003 and 20004 go off, 20005 comes on
    core::menu_states_refresh();
    // One paint each shows that a button goes straight from its old state to the new one. Painting
    // the passing "up" state as well would give higher counts.
    EXPECT_EQ(paints, (std::map<int, int>{{20003, 1}, {20004, 1}, {20005, 1}}));
    EXPECT_EQ(disabled_buttons(), (std::vector<int>{20003, 20004, 20009}));

    paints.clear();
    controls::button_set_state(20001, core::ButtonState::undermouse);
    core::menu_states_refresh();  // up again, without its raised edge
    // The single paint covers both calls, the change to undermouse and the refresh after it.
    EXPECT_EQ(paints, (std::map<int, int>{{20001, 1}}));
    EXPECT_EQ(button(20001), core::ButtonState::up);

    paints.clear();
    controls::toolbar_set_state({20001, 20002}, core::ButtonState::disabled);  // alone: painted at once
    EXPECT_EQ(paints, (std::map<int, int>{{20001, 1}, {20002, 1}}));
}

TEST_F(States, MenuShapeChangesWaitUntilTheOpenMenuHasClosed) {
    // The tip of the day, should its start-up tick come late, would close the menu.
    core::cfgi_replace("_options_", core::key::behavior_show, 0);
    ASSERT_TRUE(plat::menu_open(main_, 10207));
    EXPECT_EQ(plat::menu_open_id(main_), 10207);
    plat::Menu smaller = plat::menu_get(main_);
    // Leaves four of the five headings. This changes the shape of the menu bar, not just the state
    // of its items.
    smaller.pop_back();
    plat::menu_set(main_, smaller);
    plat::process_pending();
    EXPECT_EQ(plat::menu_open_id(main_), 10207);  // the open menu is still there
    EXPECT_EQ(plat::menu_bar_shown(main_).size(), 5u);
    // The waiting menu is taken over only after the open one has closed and the pending work has
    // run, so both calls are needed before the new bar can be seen.
    plat::menu_close(main_);
    plat::process_pending();
    EXPECT_EQ(plat::menu_bar_shown(main_), (std::vector<std::string>{"Site", "Start...", "File", "View"}));
}

// "chains" is text added to the shipped source, and "lines" is the whole list expected from it, in
// order.
struct FillCase {
    const char* name;
    std::string chains;
    std::vector<std::string> lines;
};

// Does not build on States, whose SetUp would already have started the program with the site "S".
class SiteListFill : public AppTest {};

// A line is the chain's name with one "_config" cut from its end: "x_config_config" gives
// "x_config", and "_config" alone gives an empty line that still counts. "b" comes before "a"
// because the list is not sorted.
TEST_F(SiteListFill, LinesAreTheConfigChainsInStoreOrder) {
    const FillCase cases[] = {
        {"none", "", {}},
        {"store order, others skipped",
         "chain \"b_config\"\ncfgi(\"k\",1)\nchain \"b_files\"\ncfgi(\"k\",1)\nchain \"b_tree\"\ncfgi(\"k\",1)\n"
         "chain \"a_config\"\ncfgi(\"k\",1)\n",
         {"b", "a"}},
        {"a chain named just _config", "chain \"_config\"\ncfgi(\"k\",1)\n", {""}},
        {"x_config_config", "chain \"x_config_config\"\ncfgi(\"k\",1)\n", {"x_config"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        start(testing_support::new_program_folder(testing_support::shipped_source() + c.chains));
        std::vector<std::string> lines;
        for (int i = 0; i < plat::list_count(core::global_facts().site_list); ++i) lines.push_back(plat::list_item(core::global_facts().site_list, i));
        EXPECT_EQ(lines, c.lines);
        // The program is closed before its facts are cleared, and both happen before the next
        // start, so that no site of this case shows up in the next one.
        close();
        core::globals_reset();
    }
}

}  // namespace
