// The File menu following the local and remote selections, the popup menus
// of the trees with their states, and what a drop on the remote tree does.
#include "core/statusline.h"
#include "controls/controls.h"
#include "platform/draw.h"
#include "platform/paint.h"
#include "platform/gui.h"
#include "platform/testing_text.h"
#include "tests/support/pane_fixture.h"

namespace {

using testing_support::PaneTest;

// Puts a hook in place of real popups, so a right click returns at once and the menu it would have
// shown can be examined afterwards. popup_ keeps the latest menu and counts them all, while
// pane_commands_ collects the menu commands that reach the local pane once its handler has been
// wrapped.
class PaneMenus : public PaneTest {
protected:
    struct Shown {
        plat::Win owner = plat::no_win;
        plat::Menu menu;
        plat::Point at{};
        int count = 0;
    };
    // Popups are recorded and answered with `answer`.
    void record_popups(int answer = 0) {
        // The hook's return value is the id of the chosen command; the default 0 chooses nothing.
        // The menu is copied into popup_ so that states() and item() can read it after the hook
        // has returned.
        plat::set_popup_hook([this, answer](plat::Win owner, const plat::Menu& m, int x, int y) {
            popup_.owner = owner;
            popup_.menu = m;
            popup_.at = {x, y};
            ++popup_.count;
            return answer;
        });
    }
    static const plat::MenuItem* item(const plat::Menu& m, int id) {
        // Searches depth first, going into each item's submenu before the next item. The pointer
        // returned leads into the menu passed in, so for popup_.menu it holds only until the next
        // popup is recorded.
        for (const auto& it : m) {
            if (it.type != plat::MenuItem::Type::separator && it.id == id) return &it;
            if (auto* s = item(it.sub, id)) return s;
        }
        return nullptr;
    }
    // "id+" enabled, "id-" disabled, "id*" enabled and checked.
    std::string states(const std::vector<int>& ids) const {
        std::string out;
        for (int id : ids) {
            // An id that is nowhere in the menu gives "?" instead of a null access. Each entry
            // ends with a blank, so the expected strings do too: ids 10228 and 10229, the first
            // disabled and the second enabled, give "10228- 10229+ ".
            const plat::MenuItem* it = item(popup_.menu, id);
            out += std::to_string(id) + (!it ? "?" : it->checked ? "*" : it->enabled ? "+" : "-") + " ";
        }
        return out;
    }
    void right_click(const tree::Path& p) { click(p, 5, plat::btn_right); }
    // The local pane's commands are recorded on their way in.
    void record_pane_commands() {
        // The wrapper replaces the pane's handler, notes the id and passes every event on to
        // treewin_eh, so the pane still reacts as usual. A command is noted before it is carried
        // out, whatever comes of it.
        plat::set_handler(lpane_, [this](plat::Win w, const plat::Event& e) {
            if (e.kind == plat::Ev::menu) pane_commands_.push_back(e.id);
            return panes::treewin_eh(w, e);
        });
    }

    Shown popup_;
    std::vector<int> pane_commands_;
};

TEST_F(PaneMenus, TheFileMenuFollowsClicksAndArrowKeysInTheLocalTree) {
    write("a.htm");
    write("img/b.gif");
    start_site();
    open(top());
    click(at({"a.htm"}));
    EXPECT_TRUE(menu_enabled(core::cmd_status_new));
    EXPECT_FALSE(menu_enabled(core::cmd_make_folder_new));
    EXPECT_FALSE(menu_enabled(core::cmd_refresh_local));
    // The closed folder img stands directly above a.htm in the tree, so one key press reaches it,
    // and one press down returns to the file.
    plat::key_press(ltree_, 38);  // up: onto the folder img
    settle();
    ASSERT_EQ(local_->selection()->item.name, "img");
    EXPECT_FALSE(menu_enabled(core::cmd_status_new));
    EXPECT_TRUE(menu_enabled(core::cmd_make_folder_new));
    EXPECT_TRUE(menu_enabled(core::cmd_refresh_local));
    plat::key_press(ltree_, 40);  // down: back onto the file
    settle();
    EXPECT_TRUE(menu_enabled(core::cmd_status_new));
}

TEST_F(PaneMenus, ARemoteSelectionRefreshesTheFileMenuToo) {
    start_site();
    // In the remote tree the site's name is the root and "/" the server's top folder below it,
    // hence the two paths clicked in this test.
    auto p = point_of(remote_, rtree_, {site_});
    plat::mouse_user(rtree_, plat::Ev::mousedown, p.x, p.y, plat::btn_left);
    plat::mouse_user(rtree_, plat::Ev::mouseup, p.x, p.y, plat::btn_left);
    settle();
    // The remote root is selected: nothing can be uploaded there.
    EXPECT_FALSE(menu_enabled(core::cmd_upload));
    p = point_of(remote_, rtree_, {site_, "/"});
    plat::mouse_user(rtree_, plat::Ev::mousedown, p.x, p.y, plat::btn_left);
    plat::mouse_user(rtree_, plat::Ev::mouseup, p.x, p.y, plat::btn_left);
    settle();
    EXPECT_TRUE(menu_enabled(core::cmd_create_remote_dir));
}

// Each owner-drawn caption of the panes' popups, in the font it is drawn in,
// ends inside its item: drawn from 22 px, with its one-pixel emboss.
TEST_F(PaneMenus, EveryPopupCaptionFitsItsItem) {
    write("a.htm");
    write("img/b.gif");
    start_site();
    open(top());
    // The file is put straight into the remote tree, so no server is needed. Redrawing and
    // settling come before the click, which needs the item's place on the screen.
    remote_->add_items({site_, "/"}, {tree::TreeDom::leaf('F', "r.htm")});
    remote_->invalidate();
    settle();
    record_popups();
    const struct {
        const char* name;
        bool remote;
        tree::Path path;
    } popups[] = {{"local_file", false, {}}, {"local_folder", false, {}}, {"remote_file", true, {}}};
    for (const auto& p : popups) {
        SCOPED_TRACE(p.name);
        const std::string name = p.name;
        if (name == "local_file") right_click(at({"a.htm"}));
        if (name == "local_folder") right_click(at({"img"}));
        if (name == "remote_file") {
            auto pt = point_of(remote_, rtree_, {site_, "/", "r.htm"});
            plat::mouse_user(rtree_, plat::Ev::mousedown, pt.x, pt.y, plat::btn_right);
            plat::mouse_user(rtree_, plat::Ev::mouseup, pt.x, pt.y, plat::btn_right);
            settle();
        }
        ASSERT_EQ(popup_.owner, p.remote ? rpane_ : lpane_);
        // Draws the recorded menu and returns the picture along with each item's rectangle,
        // against which the captions are measured.
        const plat::PopupShot shot = plat::popup_shot(popup_.owner, popup_.menu);
        int owner_items = 0;
        for (const auto& [id, r] : shot.items) {
            auto info = controls::menu_item_info(id);
            // Items without this information are not owner-drawn and are not measured.
            if (!info) continue;
            ++owner_items;
            // A caption 100 px wide, for example, needs 22 + 100 + 1 = 123 px, and its item must
            // be at least that wide.
            const int need = 22 + plat::text_width(plat::font_of(popup_.owner), info->caption) + 1;
            EXPECT_LE(need, r.width()) << info->caption;
        }
        // Without this check a popup with no measured items would pass, since the loop would have
        // compared nothing.
        EXPECT_GT(owner_items, 1);
        EXPECT_TRUE(plat::save_png(shot.picture, std::string(BL_BUILD_DIR) + "/popup_" + name + ".png"));
    }
}

TEST_F(PaneMenus, RightClicksOpenThePopupOfTheItemWithItsStates) {
    write("a.htm");
    write("img/b.gif");
    start_site();
    // The record gives a.htm the letter U before its folder is opened; among the ids checked
    // below, 10226 is then the only one with a check mark.
    add_record(record_of('U', "a.htm"));
    open(top());
    record_popups();

    right_click(at({"a.htm"}));
    EXPECT_EQ(popup_.owner, lpane_);
    EXPECT_EQ(popup_.menu.at(0).caption, "Status");
    EXPECT_EQ(states({10224, 10225, 10226, 10227, 10228, 10229, 10230, 10238}),
              "10224+ 10225+ 10226* 10227- 10228- 10229+ 10230+ 10238+ ");
    // The popup opens where the pointer is, on the screen.
    plat::Point pt = point_of(local_, ltree_, at({"a.htm"}));
    // point_of gives a position inside the tree window while the hook receives screen coordinates,
    // so the point is converted before the two are compared.
    plat::Point screen = plat::client_to_screen(ltree_, pt);
    EXPECT_EQ(popup_.at.x, screen.x);
    EXPECT_EQ(popup_.at.y, screen.y);
    // Its owner-drawn items carry their captions.
    EXPECT_EQ(item(popup_.menu, 10238)->type, plat::MenuItem::Type::owner);
    EXPECT_EQ(item(popup_.menu, 10238)->caption, "Information");

    right_click(at({"img"}));
    EXPECT_EQ(popup_.owner, lpane_);
    EXPECT_EQ(popup_.menu.at(0).caption, "Make all files in this folder..");
    EXPECT_EQ(states({10232, 10233, 10235, 10236, 10228, 10229, 10237, 10238}),
              "10232+ 10233+ 10235+ 10236+ 10228- 10229+ 10237+ 10238+ ");

    right_click(top());
    // The site's top folder differs from img here: 10229 is enabled for img but disabled for the
    // top folder.
    EXPECT_EQ(states({10228, 10229, 10237}), "10228- 10229- 10237+ ");

    // A site's root opens the site popup on the main window; no session is open.
    right_click({site_});
    EXPECT_EQ(popup_.owner, main_);
    EXPECT_EQ(states({10216, 10217, 10218, 10221, 10211, 10212}), "10216+ 10217- 10218+ 10221- 10211+ 10212+ ");
    // So does the remote root.
    popup_.owner = plat::no_win;
    // The owner was reset first because the click before this one had already left main_ there;
    // otherwise the check would pass even if no popup opened.
    auto p = point_of(remote_, rtree_, {site_});
    plat::mouse_user(rtree_, plat::Ev::mousedown, p.x, p.y, plat::btn_right);
    plat::mouse_user(rtree_, plat::Ev::mouseup, p.x, p.y, plat::btn_right);
    settle();
    EXPECT_EQ(popup_.owner, main_);
}

TEST_F(PaneMenus, APlaceholderRootOpensNoPopup) {
    start_site();
    // A copy, not a reference: the replacement below changes the very tree this item lives in.
    tree::TreeDom root = *local_->get_item({});
    local_->replace_item({}, root, tree::TreeDom::node(' ', "Local folder", false));
    local_->invalidate();
    settle();
    record_popups();
    right_click({"Local folder"});
    // The count is checked because an unchanged menu or owner could not show whether the hook had
    // been called.
    EXPECT_EQ(popup_.count, 0);
}

TEST_F(PaneMenus, AChosenPopupCommandArrivesAfterTheMenuHasClosed) {
    write("a.htm");
    start_site();
    open(top());
    plat::Win field = plat::child_by_id(core::global_facts().status_line, core::id_status_text);
    // The hook acts as an open menu: it leaves a hint in the status line and returns a chosen
    // command. Afterwards the letter A shows that the command was carried out, and the empty field
    // that the hint did not outlast the menu.
    plat::set_popup_hook([&](plat::Win, const plat::Menu&, int, int) {
        core::status_text_set("hint");
        return int(core::cmd_status_held);
    });
    right_click(at({"a.htm"}));
    EXPECT_EQ(letter(at({"a.htm"})), 'A');
    EXPECT_EQ(plat::text(field), "");
}

TEST_F(PaneMenus, ADropOnTheRemoteTreeSelectsThereAndUploads) {
    write("a.htm");
    start_site();
    open(top());
    // The upload is the next part's; here the pane only has to receive it.
    record_pane_commands();
    plat::Point remote_slash = plat::client_to_screen(rtree_, point_of(remote_, rtree_, {site_, "/"}));
    tree::TreeDom file = *local_->get_item(at({"a.htm"}));

    struct Case {
        plat::Point screen;
        tree::Path folder;
        bool uploads;
    };
    plat::Rect r = plat::client_rect(rtree_);
    // The rectangle's right and bottom values still belong to the tree. If it ended at 200, 300, a
    // drop at 200, 300 would upload and one at 201, 300 would not.
    const Case cases[] = {
        {remote_slash, top(), true},
        {plat::client_to_screen(rtree_, {r.r, r.b}), top(), true},  // the edge counts as inside
        {plat::client_to_screen(rtree_, {r.r + 1, r.b}), top(), false},
        {plat::client_to_screen(ltree_, {5, 5}), top(), false},
        {remote_slash, {site_}, false},  // the local folder itself is no item to upload
    };
    for (const auto& c : cases) {
        pane_commands_.clear();
        // The drop event carries no position, so the pane has to take the target from the pointer,
        // which must be set before the callback runs.
        plat::pointer_set(c.screen);
        // The callback is called directly instead of dragging with the mouse. It gets the dragged
        // item and the path of the folder holding it; with only the site as that path, the item
        // counts as the local folder itself.
        panes::tree_callback(*local_, ltree_, tree::tree_event::dnd, file, c.folder);
        EXPECT_EQ(pane_commands_, c.uploads ? std::vector<int>{core::cmd_upload} : std::vector<int>{})
            << c.screen.x << "," << c.screen.y;
    }
    ASSERT_TRUE(remote_->selection());
    EXPECT_EQ(remote_->selection()->item.name, "/");
}

// In FTP a line break ends a command, so this name sent as it stands would make "DELE x" a command
// of its own. No such file is needed on disk, as the item is handed straight to the callback.
TEST_F(PaneMenus, ANameWithALineBreakIsNeverOfferedForUpload) {
    start_site();
    record_pane_commands();
    plat::pointer_set(plat::client_to_screen(rtree_, point_of(remote_, rtree_, {site_, "/"})));
    panes::tree_callback(*local_, ltree_, tree::tree_event::dnd, tree::TreeDom::leaf('N', "a\r\nDELE x"), top());
    EXPECT_EQ(pane_commands_, std::vector<int>{});
    settle();
    EXPECT_NE(log_text().find("a??DELE x"), std::string::npos);
}

}  // namespace
