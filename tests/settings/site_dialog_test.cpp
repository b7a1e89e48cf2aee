// The site properties dialog driven like a user: New and Edit from the main
// window, the checks at OK, what a save writes, renames, Cancel, dial-up
// without accounts and a data file that will not take the save.
#include <cctype>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/datafile.h"
#include "core/globals.h"
#include "core/ids.h"
#include "core/keys.h"
#include "platform/dialup.h"
#include "platform/dlgpkg.h"
#include "platform/draw.h"
#include "platform/shell.h"
#include "platform/testing.h"
#include "settings/site_fields.h"
#include "tests/support/dialog_fields.h"
#include "tests/support/dialog_script.h"
#include "tests/support/fake_engine.h"
#include "tests/support/fixture.h"
#include "tests/support/controls_fixture.h"
#include "tests/support/text_fit.h"
#include "tree/tree.h"

namespace site_id = settings::site_id;

namespace {

namespace fs = std::filesystem;
using plat::Win;
using testing_support::AppTest;
using testing_support::DialogScript;
using testing_support::on;
using testing_support::push;
using testing_support::shown;
using testing_support::tick;
using testing_support::ticked;
using testing_support::type_over;

// Control id of the tab strip. Page numbers read from it are the dialog's own and do not follow
// the order of the tabs: Connection is the third title, yet the tests find it as page 6, and
// Advanced as page 4.
constexpr int tabs = 10160;

// The shipped data file without the tip of the day at start-up.
std::string quiet_source(const std::string& more = "") {
    // The start-up switch is patched in the text before the program ever reads it. A source
    // without that record passes through unchanged, and extra records go at the end.
    std::string s = testing_support::shipped_source();
    auto at = s.find("cfgi(\"idc_behavior_show\",1)");
    // 27 is the length of the text searched for, so exactly that record is replaced and what
    // follows it stays where it was.
    if (at != std::string::npos) s.replace(at, 27, "cfgi(\"idc_behavior_show\",0)");
    return s + more;
}

// Keys in chain order, taken from the first argument of each record, so a test can check the order
// of a stored record as well as its contents. at(0) throws on a record without arguments.
std::vector<std::string> chain_keys(const std::string& chain) {
    std::vector<std::string> out;
    for (const auto& r : core::data().walk(chain)) out.push_back(r.term.args.at(0).s);
    return out;
}

// The empty path addresses the root item, whose name is the site the tree belongs to.
std::string root_name(tree::TreeObject* t) { return t->get_item({})->name; }

// Fixture for the dialog tests. SetUp does not start the program: a test calls begin() itself,
// after it has set what the program must find at start, such as the accounts in dialup_. Dialog
// steps are queued on a DialogScript before command() opens the dialog, because the tests check
// the results as soon as command() returns.
class SiteDialog : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        // Installed before begin() starts the program, so what the tests see of dial-up comes from
        // the fake and not from the machine they run on.
        plat::dialup_set_fake(&dialup_);
    }
    void TearDown() override {
        // A test may end with a session still open, as the one with the fake engine does; the fact
        // is emptied before the base class takes the program down.
        core::global_facts().ftp_session.clear();
        AppTest::TearDown();
        // Removed last, so the fake is still in place while the base class tears down, but before
        // the fixture and the member it points to are gone.
        plat::dialup_set_fake(nullptr);
    }
    // Starts the program on a fresh folder, with chains appended to the shipped data. The site
    // folder www_ is made inside that folder, so local paths in the tests exist and differ from
    // run to run only in their first part.
    void begin(const std::string& chains = "") {
        start(testing_support::new_program_folder(quiet_source(chains)));
        www_ = folder_ + "/www";
        fs::create_directories(www_);
    }
    // Goes through the main window's menu event, the way a user's choice arrives. The dialog
    // opened by it has run its scripted steps by the time this returns.
    void command(int id) { plat::send(main_, plat::Event::menu(id)); }
    std::string selected() const {
        Win list = core::global_facts().site_list;
        return plat::list_item(list, plat::list_selected(list));
    }
    // Fills the fields a new site needs and presses OK.
    void fill_and_ok(Win d, const std::string& name) {
        type_over(d, site_id::name, name);
        type_over(d, site_id::localdir, www_);
        type_over(d, site_id::host, "ftp.example.org");
        type_over(d, site_id::user, "user");
        type_over(d, site_id::password, "secret");
        // The buttons are pressed by id throughout: 1 is OK, 2 is Cancel and 3 is Help; in a
        // question box 1 answers Yes and 2 answers No.
        push(d, 1);
    }
    // Without a secret service no password is remembered: an edit types it again.
    static void ok_with_password(Win d) {
        type_over(d, site_id::password, "secret");
        push(d, 1);
    }
    // Makes a site through the dialog. The assertion shows that the dialog came up and its step
    // ran, not that the save went through; callers check that. Being inside a helper, a failed
    // ASSERT returns from here and does not stop the calling test.
    void new_site(const std::string& name) {
        DialogScript script;
        script.then([&](Win d) { fill_and_ok(d, name); });
        command(core::cmd_site_new);
        ASSERT_EQ(script.pending(), 0u);
    }
    // The boxes recorded so far, as "title: text". They pile up until a test clears boxes_, so a
    // test that compares the whole list clears it first.
    std::vector<std::string> messages() const {
        std::vector<std::string> out;
        for (const auto& b : boxes_) out.push_back(b.title + ": " + b.text);
        return out;
    }
    // Dereferences the stored fact, so it may only be called once the program has started.
    core::TreeObjects trees() const { return *core::global_facts().treeobject.first(); }

    // A member and not a local, since its address stays installed from SetUp to TearDown.
    plat::DialupFake dialup_;
    std::string www_;
};

TEST_F(SiteDialog, NewOpensOnTheFirstPageWithTheValuesOfANewSite) {
    begin();
    DialogScript script;
    script.then([&](Win d) {
        EXPECT_EQ(plat::text(d), "New site");
        EXPECT_EQ(plat::tabpkg_current(d, tabs), 1);
        // Laid out in dialog units of its font, centred over the main window.
        plat::Font font = plat::font_of(d);
        // The expected rectangles are converted with the dialog's real font, so the check holds
        // whatever size that font has on the machine.
        EXPECT_EQ(plat::rect_of(plat::child_by_id(d, 1)), plat::dialog_units(font, plat::Rect{70, 180, 110, 192}));
        EXPECT_EQ(plat::rect_of(plat::child_by_id(d, tabs)), plat::dialog_units(font, plat::Rect{10, 10, 290, 170}));
        plat::Rect m = plat::rect_now(main_), c = plat::client_rect(d);
        plat::Rect at = plat::rect_of(d);
        // Centring goes by the client size of the dialog. With a main window from 100 to 900 and a
        // client width of 400, the left edge must be 100 + 400 - 200 = 300.
        EXPECT_EQ(at.l, m.l + (m.r - m.l) / 2 - c.width() / 2);
        EXPECT_EQ(at.t, m.t + (m.b - m.t) / 2 - c.height() / 2);
        EXPECT_EQ(shown(d, site_id::name), "");
        // Compared with the stored defaults and not with fixed text, so a change of the shipped
        // defaults does not break the test. The numbers further down are fixed on purpose.
        EXPECT_EQ(shown(d, site_id::localdir), core::cfg_get("_options_", core::key::defaults_localdir));
        EXPECT_EQ(plat::list_count(plat::child_by_id(d, site_id::types)),
                  int(core::cfg_all("_options_", core::key::defaults_types).size()));
        EXPECT_TRUE(ticked(d, site_id::include_subdirs));
        EXPECT_EQ(shown(d, site_id::remotedir), "/");
        EXPECT_EQ(shown(d, site_id::port), "21");
        EXPECT_EQ(shown(d, site_id::timeout), "60");
        EXPECT_EQ(shown(d, site_id::retries), "5");
        EXPECT_TRUE(ticked(d, site_id::remember));
        EXPECT_FALSE(ticked(d, site_id::proxy_use));
        EXPECT_EQ(shown(d, site_id::noop), "90");
        // Given one button of a radio group, the call answers with the id of the button that is
        // set, which is why the id asked for and the id expected can differ.
        EXPECT_EQ(plat::dlgpkg_field_radio(d, site_id::end_disconnect), site_id::end_ask);
        EXPECT_EQ(plat::dlgpkg_field_radio(d, site_id::explore_connect), site_id::explore_ask);
        EXPECT_EQ(plat::dlgpkg_field_radio(d, site_id::tdiff_auto), site_id::tdiff_auto);
        EXPECT_FALSE(on(d, site_id::type_change));
        EXPECT_FALSE(on(d, site_id::type_delete));
        EXPECT_TRUE(plat::edit_masked(testing_support::field_edit(d, site_id::password)));
        EXPECT_FALSE(plat::edit_masked(testing_support::field_edit(d, site_id::name)));
        testing_support::choose_tab(d, tabs, "Server");
        EXPECT_EQ(plat::tabpkg_current(d, tabs), 2);
        // One control from each page shows that the switch both reveals the new page and hides the
        // old one.
        EXPECT_TRUE(plat::visible(plat::child_by_id(d, site_id::host)));
        EXPECT_FALSE(plat::visible(plat::child_by_id(d, site_id::name)));
        EXPECT_FALSE(on(d, site_id::proxy_host));  // the proxy fields follow "Use proxy" once their page shows
        push(d, 2);
    });
    command(core::cmd_site_new);
    EXPECT_EQ(script.pending(), 0u);
    EXPECT_TRUE(core::site_names().empty());  // Cancel on a new site stores nothing
}

// The first column where text inks w: w shown with the text and without it,
// compared (the frame and the background are in both).
int first_ink_column(Win w, Win edit, const std::string& text) {
    plat::set_text(edit, "");
    // The window has to finish painting before each shot, otherwise the two pictures could differ
    // in more than the text.
    testing_support::settle();
    plat::Picture without = plat::grab(w);
    plat::set_text(edit, text);
    testing_support::settle();
    plat::Picture with = plat::grab(w);
    // Columns are the outer loop, so the first difference met is the leftmost one in any row. -1
    // means the text changed no pixel at all. The edit is left holding the text.
    for (int x = 0; x < with.width(); ++x)
        for (int y = 0; y < with.height(); ++y)
            if (with.pixel(x, y) != without.pixel(x, y)) return x;
    return -1;
}

// The text of a list-edit field, and of a text field, stands off its left
// edge by no less than in a standard edit field of that size and font.
TEST_F(SiteDialog, FieldTextsKeepAtLeastTheMarginOfAStandardEditField) {
    begin();
    DialogScript script;
    script.then([&](Win d) {
        testing_support::choose_tab(d, tabs, "Server");
        Win remote = plat::child_by_id(d, site_id::remotedir), proxy = plat::child_by_id(d, site_id::proxy_host);
        const plat::Rect r = plat::rect_of(remote);
        // The yardstick is a plain edit with the same parent and size, placed 150 lower so that it
        // does not cover the field it is compared with.
        Win standard = plat::create_control(plat::parent_of(remote), plat::Ctl::edit, 99,
                                            plat::Rect{r.l, r.t + 150, r.r, r.b + 150}, "", 0);
        plat::set_font(standard, plat::font_of(d));
        plat::set_focus(plat::child_by_id(d, 1));  // no caret in the shots
        for (const char* text : {"/www", "ftp.b", "W"}) {
            SCOPED_TRACE(text);
            // The plain edit is both the window pictured and the window typed into. For the two
            // fields the outer control is pictured while its inner edit gets the text, so the
            // distance includes whatever frame the outer control draws.
            const int margin = first_ink_column(standard, standard, text);
            // Guards the comparisons after it: with a margin of -1, from a text that drew nothing,
            // they would pass whatever the fields did.
            EXPECT_GT(margin, 0);
            EXPECT_GE(first_ink_column(remote, testing_support::field_edit(d, site_id::remotedir), text), margin)
                << "list-edit";
            EXPECT_GE(first_ink_column(proxy, testing_support::field_edit(d, site_id::proxy_host), text), margin)
                << "text field";
        }
        push(d, 2);
    });
    command(core::cmd_site_new);
    EXPECT_EQ(script.pending(), 0u);
}

// Every page with its widest values: each text fits where it is drawn.
TEST_F(SiteDialog, EveryPageShowsItsTextsWhole) {
    begin();
    DialogScript script;
    script.then([&](Win d) {
        // Five digits is the longest port OK accepts, so these are the widest values the port
        // fields have to show.
        type_over(d, site_id::port, "65535");
        type_over(d, site_id::proxy_port, "65535");
        for (int id : {site_id::task1_time, site_id::task2_time, site_id::task3_time})
            plat::set_text(plat::child_by_id(d, id), "23:01");
        for (const char* page : {"General", "Server", "Connection", "Management", "Advanced"}) {
            SCOPED_TRACE(page);
            testing_support::choose_tab(d, tabs, page);
            testing_support::settle();
            // Comparing with an empty list, instead of asking whether it is empty, makes a failure
            // print the texts that do not fit.
            EXPECT_EQ(testing_support::clipped_texts(d), std::vector<std::string>{});
            std::string name = page;
            // The page title becomes part of the picture's file name, "General" giving
            // site_dialog_general.png. The cast to unsigned char is needed because tolower is
            // undefined for negative values other than EOF.
            for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            EXPECT_TRUE(plat::save_png(plat::grab_top(d), std::string(BL_BUILD_DIR) + "/site_dialog_" + name + ".png"));
        }
        push(d, 2);
    });
    command(core::cmd_site_new);
    EXPECT_EQ(script.pending(), 0u);
}

TEST_F(SiteDialog, OkCreatesTheSiteSelectedWithItsTreesAndTheShownSitesTreesStored) {
    begin(testing_support::site_chains("A"));
    ASSERT_EQ(selected(), "A");
    // The user has opened a folder of A since its trees were stored.
    auto t = trees();
    tree::TreeDom changed = tree::TreeDom::node(' ', "A", true, {tree::TreeDom::node(' ', "/www/A", true)});
    // Only the tree on screen is changed here. The stored A_tree must catch up when the program
    // moves on to the new site, which is checked below.
    t.local->replace_item({}, *t.local->get_item({}), changed);

    new_site("B");
    EXPECT_EQ(core::site_names(), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(selected(), "B");
    EXPECT_EQ(root_name(t.local), "B");
    EXPECT_EQ(root_name(t.remote), "B");
    // A new site's local tree is its root with the chosen folder as the one child, not yet opened.
    EXPECT_EQ(*t.local->get_item({}), tree::TreeDom::node(' ', "B", true, {tree::TreeDom::node(' ', www_, false)}));
    // Creating B takes the trees away from A, so A's state has to be written first; without that
    // the folder opened above would be lost.
    EXPECT_EQ(tree::TreeDom::from_term(core::first_record("A_tree")->term), changed);
    EXPECT_TRUE(core::data().chain_exists("B_tree2"));
    EXPECT_FALSE(core::data().chain_exists("B_files"));
    // The whole record, in its order, and no password in it.
    auto keys = chain_keys("B_config");
    // Has to stop the test when it fails, as the fixed index 14 and back() below rely on the keys
    // being there.
    ASSERT_GE(keys.size(), 47u);
    EXPECT_EQ(keys.front(), core::key::general_localdir);
    EXPECT_EQ(keys[14], core::key::tab);
    EXPECT_EQ(keys.back(), core::key::task_key(3, core::key::task_time));
    EXPECT_EQ(core::cfg_get("B_config", core::key::ftp_host), "ftp.example.org");
    EXPECT_EQ(core::cfg_get("B_config", core::key::connection_account), "");
    auto pw = core::cfg_get("B_config", core::key::ftp_password);
    // The value is dereferenced in the next checks, so a missing record must end the test here.
    ASSERT_TRUE(pw);
    EXPECT_EQ(pw->find("secret"), std::string::npos);
    EXPECT_NE(*pw, "c2VjcmV0");
    // A saved host also goes into the history chain, and just once.
    EXPECT_EQ(core::cfg_all("_history_", core::key::ftp_host), (std::vector<std::string>{"ftp.example.org"}));
}

TEST_F(SiteDialog, EditReopensOnTheLastPageAndCancelStoresOnlyThePage) {
    begin();
    new_site("A");
    // The terms are kept together with their references, so the test can tell a record replaced in
    // place from one removed and added again.
    auto before = core::data().walk("A_config");
    DialogScript script;
    // Two steps are queued for two Edit commands; each opened dialog takes the next one. The first
    // changes the host and cancels on another page, the second looks at what is left of that.
    script.then([&](Win d) {
        EXPECT_EQ(plat::text(d), "A");
        EXPECT_EQ(shown(d, site_id::name), "A");
        EXPECT_EQ(plat::tabpkg_current(d, tabs), 1);
        type_over(d, site_id::host, "changed.example.org");
        testing_support::choose_tab(d, tabs, "Connection");
        push(d, 2);
    });
    script.then([&](Win d) {
        EXPECT_EQ(plat::tabpkg_current(d, tabs), 6);
        EXPECT_EQ(shown(d, site_id::host), "ftp.example.org");
        push(d, 2);
    });
    command(core::cmd_site_edit);
    auto after = core::data().walk("A_config");
    ASSERT_EQ(after.size(), before.size());
    for (std::size_t i = 0; i < after.size(); ++i) {
        // Only the record of the last page may differ, and it must now hold 6, the number of the
        // Connection page. Every other record must equal its old self, the host included.
        plat::Term want = after[i].term.args.at(0).s == core::key::tab ? core::cfgi(core::key::tab, 6) : before[i].term;
        EXPECT_EQ(after[i].term, want);
        EXPECT_EQ(after[i].ref, before[i].ref);  // replaced in place
    }
    command(core::cmd_site_edit);
    EXPECT_EQ(script.pending(), 0u);
}

// Each case leaves one field wrong after the ones before it were put
// right, in the order OK checks them.
struct Refusal {
    // Applied to the open dialog. It first puts right what the case before it left wrong, then
    // makes the next mistake.
    std::function<void(Win)> make;
    std::string message;  // "" when a question answered No refuses
    // Where the refused OK must leave the user: the page turned to and the control with the focus.
    int page, control;
};

TEST_F(SiteDialog, OkTellsTheFirstWrongFieldOnItsPageAndTidiesAsItGoes) {
    begin();
    new_site("A");
    boxes_.clear();
    auto ask_no = [](Win q) { push(q, 2); };
    // The order matters, because the dialog stays open through all cases and each builds on the
    // fields left by the earlier ones. It also pins the order of the checks: the time difference
    // on page 4 comes after the server fields of page 2 but before the proxy fields, which are on
    // page 2 as well.
    const std::vector<Refusal> cases = {
        {[](Win d) { type_over(d, site_id::name, "A"); }, "Site with such name is already exist!", 1, site_id::name},
        {[](Win d) { type_over(d, site_id::name, ""); }, "Site name must be non-empty string", 1, site_id::name},
        {[&](Win d) {
             // Two mistakes at once: the name gets through once its leading blanks are dropped,
             // and OK then asks about the folder that does not exist. The answer No keeps the
             // dialog open at the folder.
             type_over(d, site_id::name, "  B");
             type_over(d, site_id::localdir, www_ + "/missing/");
         },
         "", 1, site_id::localdir},
        {[](Win d) { type_over(d, site_id::localdir, "www"); }, "Local folder must be a full path", 1,
         site_id::localdir},
        {[](Win d) { type_over(d, site_id::localdir, ""); }, "Local folder must be a full path", 1, site_id::localdir},
        {[&](Win d) {
             type_over(d, site_id::localdir, www_);
             Win list = plat::child_by_id(d, site_id::types);
             // The rows move up after each deletion, so taking row 0 until the list is empty
             // removes them all.
             while (plat::list_count(list) > 0) {
                 plat::list_user_select(list, 0);
                 push(d, site_id::type_delete);
             }
         },
         "You should specify at least one file type to work with", 1, site_id::type_add},
        {[](Win d) { type_over(d, site_id::remotedir, "www\r\n"); }, "Remote dir must not contain control characters",
         2, site_id::remotedir},
        {[](Win d) { type_over(d, site_id::remotedir, "www/"); }, "Host must be non-empty", 2, site_id::host},
        {[](Win d) { type_over(d, site_id::host, "a host"); }, "Host must not contain spaces", 2, site_id::host},
        {[](Win d) { type_over(d, site_id::host, "h\x01"); }, "Host must not contain control characters", 2,
         site_id::host},
        {[](Win d) { type_over(d, site_id::host, "h"); }, "Username must be non-empty", 2, site_id::user},
        {[](Win d) { type_over(d, site_id::user, "u v"); }, "Username must not contain spaces", 2, site_id::user},
        {[](Win d) { type_over(d, site_id::user, "u"); }, "Password must be non-empty", 2, site_id::password},
        {[](Win d) { type_over(d, site_id::password, "p\tq"); }, "Password must not contain control characters", 2,
         site_id::password},
        {[](Win d) {
             // The port cases part two kinds of refusal: "+21" and "0x15" do not count as
             // integers, while "-21" does and fails only for not being positive.
             type_over(d, site_id::password, "p");
             type_over(d, site_id::port, "+21");
         },
         "Port must be an integer", 2, site_id::port},
        {[](Win d) { type_over(d, site_id::port, "0x15"); }, "Port must be an integer", 2, site_id::port},
        {[](Win d) { type_over(d, site_id::port, "-21"); }, "Port must be positive", 2, site_id::port},
        {[](Win d) { type_over(d, site_id::port, "65536"); }, "Port must not be greater than 65535", 2, site_id::port},
        {[](Win d) {
             // Blanks around the number are accepted: the port passes this time, and the complaint
             // moves on to the timeout.
             type_over(d, site_id::port, " 21 ");
             type_over(d, site_id::timeout, "x");
         },
         "Timeout must be an integer", 2, site_id::timeout},
        {[](Win d) {
             type_over(d, site_id::timeout, "60");
             type_over(d, site_id::retries, "0");
         },
         "Retries must be an integer between 1 and 32767", 2, site_id::retries},
        {[](Win d) {
             // The range applies only when the difference is taken from the field, so that choice
             // is clicked first. 721 is the first value above the limit, and the next case shows
             // that the lower limit -720 is allowed.
             type_over(d, site_id::retries, "5");
             plat::click(plat::child_by_id(d, site_id::tdiff_field));
             type_over(d, site_id::tdiff, "721");
         },
         "If you want time difference to be taken from field, it must be an integer between -720 and 720", 4,
         site_id::tdiff},
        {[](Win d) {
             type_over(d, site_id::tdiff, "-720");
             // The refused OK before this left the dialog on page 4, while the proxy fields are on
             // the Server page.
             testing_support::choose_tab(d, tabs, "Server");
             tick(d, site_id::proxy_use);
         },
         "Proxy host must be non-empty", 2, site_id::proxy_host},
        {[](Win d) {
             type_over(d, site_id::proxy_host, "proxy");
             type_over(d, site_id::proxy_port, "0");
         },
         "Proxy port must be positive", 2, site_id::proxy_port},
        {[](Win d) {
             type_over(d, site_id::proxy_port, "8021");
             // tick flips the box, so this turns remembering off, which makes OK ask a question;
             // the next case flips it back on.
             tick(d, site_id::remember);
         },
         "", 2, site_id::remember},
        {[](Win d) {
             tick(d, site_id::remember);
             type_over(d, site_id::noop, "4");
         },
         "NOOP command poriod must be between 5 and 32767", 6, site_id::noop},
        {[](Win d) { type_over(d, site_id::noop, "x"); }, "NOOP command poriod must be an integer", 6, site_id::noop},
    };
    DialogScript script;
    script.then([&](Win d) {
        for (const auto& c : cases) {
            boxes_.clear();
            c.make(d);
            // The answer is queued before OK is pressed, since the question opens and must be
            // answered while that press is still being handled.
            if (c.message.empty()) script.then(ask_no);
            push(d, 1);
            ASSERT_TRUE(plat::alive(d)) << c.message;
            // A question answered by the script is not among the recorded boxes, so those cases
            // expect an empty list.
            std::vector<std::string> told;
            if (!c.message.empty()) told.push_back("Error: " + c.message);
            EXPECT_EQ(messages(), told) << c.page << "/" << c.control;
            EXPECT_EQ(plat::tabpkg_current(d, tabs), c.page) << c.message;
            EXPECT_TRUE(testing_support::focus_on(d, c.control)) << c.message;
            // A refused OK must not leave this flag set behind it.
            EXPECT_FALSE(core::has_flag("sheet"));
            // This case emptied the type list, and without a new row every later OK would stop at
            // the same complaint. As before, the step for the small dialog is queued before the
            // button that opens it.
            if (c.control == site_id::type_add) {  // a row for the cases after it
                script.then([](Win t) {
                    type_over(t, 10069, "*.htm");
                    push(t, 1);
                });
                push(d, site_id::type_add);
            }
        }
        EXPECT_EQ(shown(d, site_id::name), "B");       // the blanks in front went one by one
        EXPECT_EQ(shown(d, site_id::localdir), www_);  // one trailing separator went
        // Typed as "www/" in an earlier case: the leading slash was added and the trailing one
        // dropped.
        EXPECT_EQ(shown(d, site_id::remotedir), "/www");
        // Dial-up is off: redial numbers it cannot hold go back to a new site's.
        type_over(d, site_id::noop, "32767");
        type_over(d, site_id::attempts, "0");
        type_over(d, site_id::delay, "-1");
        push(d, 1);
        EXPECT_FALSE(plat::alive(d));
    });
    command(core::cmd_site_new);
    EXPECT_EQ(script.pending(), 0u);
    // The relative folder "www" was refused in an earlier case, and that refusal must come before
    // any attempt to create the folder.
    EXPECT_FALSE(fs::exists("www"));  // nothing made where the program was started
    EXPECT_EQ(core::cfg_get("B_config", core::key::ftp_remotedir), "/www");
    EXPECT_EQ(core::cfg_get("B_config", core::key::ftp_proxy_port), "8021");
    // The 0 attempts and the delay of -1 typed above were replaced without a message, by 99 and
    // 10.
    EXPECT_EQ(core::cfg_get("B_config", core::key::connection_attempts), "99");
    EXPECT_EQ(core::cfg_get("B_config", core::key::connection_delay), "10");
    // Only the pattern was typed in the small dialog; the other columns, separated by tabs, are
    // what it offers for a new row.
    EXPECT_EQ(core::cfg_all("B_config", core::key::general_types),
              (std::vector<std::string>{"*.htm\tupload\tdownload\tASCII\t-no-"}));
}

// A run measured a zone more than half a day from the server and stored it
// with "take from field": an OK that leaves it as it is keeps the site
// savable; a value typed in keeps the -720..720 rule.
TEST_F(SiteDialog, TheMeasuredTimeDifferenceBeyondHalfADayIsKeptAtOk) {
    begin();
    new_site("B");
    // Written straight into the data file, as the dialog would refuse it when typed. 780 minutes
    // are 13 hours, one hour past the limit.
    ASSERT_TRUE(core::cfg_replace("B_config", core::key::advanced_ftp_tdiff, "780"));
    ASSERT_TRUE(core::cfgi_replace("B_config", core::key::advanced_ftp_everytime, site_id::tdiff_field));
    const std::string refused =
        "Error: If you want time difference to be taken from field, it must be an integer between -720 and 720";
    DialogScript script;
    script.then([&](Win d) {
        testing_support::choose_tab(d, tabs, "Advanced");
        EXPECT_EQ(shown(d, site_id::tdiff), "780");
        ok_with_password(d);
        EXPECT_FALSE(plat::alive(d));
    });
    command(core::cmd_site_edit);
    EXPECT_EQ(script.pending(), 0u);
    // The text after << is evaluated only when the check fails, so front() is called only when
    // there is a message.
    EXPECT_TRUE(messages().empty()) << messages().front();
    EXPECT_EQ(core::cfg_get("B_config", core::key::advanced_ftp_tdiff), "780");

    script.then([&](Win d) {
        // One minute above the stored value, and the stored value with its sign turned: neither
        // may pass just because a value beyond the limit is stored.
        for (const char* typed : {"781", "-780"}) {
            boxes_.clear();
            type_over(d, site_id::tdiff, typed);
            ok_with_password(d);
            ASSERT_TRUE(plat::alive(d)) << typed;
            EXPECT_EQ(messages(), std::vector<std::string>{refused}) << typed;
        }
        boxes_.clear();
        // The stored value typed back in is accepted even after two refused ones, so what counts
        // is whether the field equals the stored number, not whether it was touched.
        type_over(d, site_id::tdiff, "780");
        ok_with_password(d);
        EXPECT_FALSE(plat::alive(d));
    });
    command(core::cmd_site_edit);
    EXPECT_EQ(script.pending(), 0u);
    EXPECT_EQ(core::cfg_get("B_config", core::key::advanced_ftp_tdiff), "780");
}

TEST_F(SiteDialog, TheRootFolderStaysTheRootAndAnAnsweredYesMakesTheFolder) {
    begin();
    DialogScript script;
    script.then([&](Win d) {
        fill_and_ok(d, "root");
        // A plain save must close the dialog, or the two Edit commands below would have no site to
        // work on.
        ASSERT_FALSE(plat::alive(d));
    });
    command(core::cmd_site_new);
    EXPECT_EQ(core::cfg_get("root_config", core::key::general_localdir), www_);

    script.then([&](Win d) {
        // The separator at the end of a folder is dropped at OK, but here it is the whole path;
        // dropping it would leave an empty field, which is refused.
        type_over(d, site_id::localdir, "/");
        ok_with_password(d);
    });
    command(core::cmd_site_edit);
    EXPECT_EQ(core::cfg_get("root_config", core::key::general_localdir), "/");

    script.then([&](Win d) {
        type_over(d, site_id::localdir, www_ + "/made");
        // The folder does not exist, so OK asks first. The Yes is queued from inside the running
        // step, ahead of the press that brings up the question.
        script.then([](Win q) { push(q, 1); });
        ok_with_password(d);
    });
    command(core::cmd_site_edit);
    EXPECT_TRUE(fs::is_directory(www_ + "/made"));
    EXPECT_EQ(core::cfg_get("root_config", core::key::general_localdir), www_ + "/made");
}

TEST_F(SiteDialog, RenameMovesTheFileRecordsAndTheTrees) {
    begin();
    new_site("A");
    auto& d = core::data();
    // Two different records, so that the check after the rename covers their order as well as
    // their contents.
    plat::Term f1 = core::cfg("fl", "one"), f2 = core::cfg("fl", "two");
    d.append("A_files", f1);
    d.append("A_files", f2);
    DialogScript script;
    script.then([](Win w) {
        type_over(w, site_id::name, "B");
        ok_with_password(w);
    });
    command(core::cmd_site_edit);
    EXPECT_EQ(script.pending(), 0u);
    // Nothing may stay under the old name, or a later site called A would pick up these records.
    for (const char* suffix : {"_config", "_files", "_tree", "_tree2"})
        EXPECT_FALSE(d.chain_exists(std::string("A") + suffix)) << suffix;
    auto files = d.walk("B_files");
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[0].term, f1);
    EXPECT_EQ(files[1].term, f2);
    // Moving the chains is not enough: the root inside each stored tree carries the site name and
    // has to change too, as does the one on screen.
    EXPECT_EQ(tree::TreeDom::from_term(core::first_record("B_tree")->term)->name, "B");
    EXPECT_EQ(tree::TreeDom::from_term(core::first_record("B_tree2")->term)->name, "B");
    EXPECT_EQ(root_name(trees().local), "B");
    EXPECT_EQ(selected(), "B");
    EXPECT_EQ(core::site_names(), std::vector<std::string>{"B"});
}

TEST_F(SiteDialog, ALocalFolderDifferentOnlyInLetterCaseIsAnotherFolder) {
    begin();
    new_site("A");
    fs::create_directories(folder_ + "/WWW");
    // Stands for what is known of the files in the old folder.
    core::data().append("A_files", core::cfg("fl", "one"));
    DialogScript script;
    script.then([&](Win w) {
        type_over(w, site_id::localdir, folder_ + "/WWW");
        ok_with_password(w);
    });
    command(core::cmd_site_edit);
    // A new local folder makes the file records worthless, so they are dropped. If the two paths
    // were compared without regard to case, the save would count as no change and the record would
    // still be here.
    EXPECT_FALSE(core::data().chain_exists("A_files"));
    EXPECT_EQ(trees().local->get_item({})->children.at(0).name, folder_ + "/WWW");
}

TEST_F(SiteDialog, WithoutDialupAccountsTheGroupIsClearedAndDisabledAndSavingWorks) {
    begin(testing_support::site_chains("A", "cfgi(\"idc_connection_dialup\",1)\n"));
    new_site("B");
    // Set in the data after the site was made, as the dialog offers no way to turn dial-up on
    // without accounts.
    ASSERT_TRUE(core::cfgi_replace("B_config", core::key::connection_dialup, 1));
    ASSERT_TRUE(core::cfgi_replace("B_config", core::key::connection_hangup, 1));
    DialogScript script;
    script.then([](Win w) {
        // Still ticked from the stored record; the group is cleared only when its page is first
        // shown, on the next line.
        EXPECT_TRUE(ticked(w, site_id::dialup));
        testing_support::choose_tab(w, tabs, "Connection");
        EXPECT_FALSE(ticked(w, site_id::dialup));
        EXPECT_FALSE(ticked(w, site_id::hangup));
        for (int id : {site_id::dialup, site_id::account, site_id::attempts, site_id::hangup, site_id::delay,
                       site_id::account_label, site_id::attempts_label, site_id::delay_label, site_id::delay_unit})
            EXPECT_FALSE(on(w, id)) << id;
        // Saving must work from this state and write the cleared boxes back, as the checks after
        // the command show.
        ok_with_password(w);
        EXPECT_FALSE(plat::alive(w));
    });
    command(core::cmd_site_edit);
    EXPECT_EQ(core::cfgi_get("B_config", core::key::connection_dialup), 0);
    EXPECT_EQ(core::cfgi_get("B_config", core::key::connection_hangup), 0);
    EXPECT_EQ(core::cfg_get("B_config", core::key::connection_account), "");
}

TEST_F(SiteDialog, AStoredAccountTheMachineDoesNotKnowIsKept) {
    // Set before begin(), so the program finds one account, and not the one the site will name.
    dialup_.accounts = {"isp"};
    begin();
    new_site("A");
    ASSERT_TRUE(core::cfg_replace("A_config", core::key::connection_account, "gone"));
    boxes_.clear();
    DialogScript script;
    script.then([&](Win w) {
        testing_support::choose_tab(w, tabs, "Connection");
        EXPECT_TRUE(on(w, site_id::dialup));
        tick(w, site_id::dialup);
        EXPECT_TRUE(on(w, site_id::account));
        // With dial-up on, its numbers are checked.
        type_over(w, site_id::attempts, "0");
        ok_with_password(w);
        // The same 0 was replaced silently in a site with dial-up off; here it is refused and the
        // field gets the focus.
        EXPECT_EQ(messages(), std::vector<std::string>{"Error: Redial attempts must be an integer between 1 and 32767"});
        EXPECT_TRUE(testing_support::focus_on(w, site_id::attempts));
        type_over(w, site_id::attempts, "3");
        type_over(w, site_id::delay, "x");
        ok_with_password(w);
        // The boxes are not cleared in between, so the newest message is the last one.
        EXPECT_EQ(messages().back(), "Error: Delay between redials must be an integer between 0 and 32767");
        type_over(w, site_id::delay, "10");
        tick(w, site_id::hangup);
        tick(w, site_id::dialup);  // clearing dial-up clears hanging up
        EXPECT_FALSE(ticked(w, site_id::hangup));
        EXPECT_FALSE(on(w, site_id::account));
        ok_with_password(w);
    });
    command(core::cmd_site_edit);
    // The account field was enabled and left alone, and the machine offers only "isp". The save
    // must not swap the stored name for a known one or blank it.
    EXPECT_EQ(core::cfg_get("A_config", core::key::connection_account), "gone");
}

TEST_F(SiteDialog, ASaveTheDataFileRefusesIsShownAndLosesNothing) {
    begin();
    new_site("A");
    auto before = core::data().walk("A_config");
    boxes_.clear();
    DialogScript script;
    {
        // Blocks writes to the data file for as long as this object lives. The scope covers the
        // whole Edit command, Cancel included, and ends before the stored data is checked.
        plat::StoreWriteBlock block(folder_ + "/brisklane.dat");
        script.then([&](Win w) {
            type_over(w, site_id::name, "B");
            ok_with_password(w);
            ASSERT_TRUE(plat::alive(w));
            // One box for the whole refused save, not one for every record that could not be
            // written.
            ASSERT_EQ(boxes_.size(), 1u);
            EXPECT_EQ(boxes_[0].title, "Error");
            EXPECT_NE(boxes_[0].text.find("data file"), std::string::npos);
            push(w, 2);
        });
        command(core::cmd_site_edit);
    }
    EXPECT_EQ(core::site_names(), std::vector<std::string>{"A"});
    auto after = core::data().walk("A_config");
    ASSERT_EQ(after.size(), before.size());
    for (std::size_t i = 0; i < after.size(); ++i) {
        // Cancel stores the page last shown, so that one record is left out of the comparison.
        if (after[i].term.args.at(0).s != core::key::tab) {
            EXPECT_EQ(after[i].term, before[i].term);
        }
    }
    // A rename that stopped halfway would show here as trees missing under A or already present
    // under B.
    EXPECT_TRUE(core::data().chain_exists("A_tree"));
    EXPECT_FALSE(core::data().chain_exists("B_tree"));
    EXPECT_EQ(selected(), "A");
}

TEST_F(SiteDialog, TheSiteOfTheOpenSessionIsNotChangedWhileConnected) {
    begin();
    new_site("A");
    // Created after the site, so that making A is not itself held up by the open session.
    testing_support::FakeEngine engine;
    engine.connect("A");
    boxes_.clear();
    DialogScript script;
    script.then([&](Win w) {
        type_over(w, site_id::name, "B");
        ok_with_password(w);
        // The refusal leaves the dialog open with the typed values, so the step has to cancel it.
        EXPECT_TRUE(plat::alive(w));
        EXPECT_EQ(messages(), std::vector<std::string>{"Error: Disconnect from the site before changing its settings"});
        push(w, 2);
    });
    command(core::cmd_site_edit);
    EXPECT_EQ(core::site_names(), std::vector<std::string>{"A"});
}

TEST_F(SiteDialog, HelpOpensThePageOfTheShownPage) {
    begin();
    fs::copy(std::string(BL_SOURCE_DIR) + "/resources/help", folder_ + "/help", fs::copy_options::recursive);
    std::vector<std::string> opened;
    // Records the path instead of starting a viewer. Returning true tells the caller that the page
    // was opened.
    plat::set_shell_hook([&](const std::string&, const std::vector<std::string>& args) {
        opened.push_back(args.at(0));
        return true;
    });
    DialogScript script;
    script.then([](Win d) {
        for (const char* title : {"General", "Server", "Connection", "Management", "Advanced"}) {
            testing_support::choose_tab(d, tabs, title);
            push(d, 3);
            EXPECT_TRUE(plat::alive(d));
        }
        push(d, 2);
    });
    command(core::cmd_site_new);
    // The hook refers to a local of this test and must be gone before the test returns.
    plat::set_shell_hook(nullptr);
    std::vector<std::string> want;
    // The tabs from left to right belong to topics 5 to 9. The expected paths are canonical, so
    // the comparison also demands that the program resolves links in the folder's path.
    for (int topic : {5, 6, 7, 8, 9}) want.push_back(fs::canonical(folder_ + "/help/topic" + std::to_string(topic) + ".html"));
    EXPECT_EQ(opened, want);
}

TEST_F(SiteDialog, AMoveStartsTheHintDelayAndAControlEventEndsIt) {
    begin();
    auto& g = core::global_facts();
    DialogScript script;
    script.then([&](Win d) {
        plat::Win name = plat::child_by_id(d, site_id::name);
        plat::mouse_user(name, plat::Ev::mousemove, 5, 5, 0);
        // The timer id is read through first() next, so the test must stop here if the move
        // started no delay.
        ASSERT_EQ(g.button_tooltip_timer.size(), 1u);
        int timer = *g.button_tooltip_timer.first();
        EXPECT_TRUE(plat::timer_active(d, timer));
        // No control of this page has a hint text yet: the delay ends with nothing shown.
        plat::send(d, plat::Event::timer(timer));
        EXPECT_TRUE(g.button_tooltip_timer.empty());
        EXPECT_FALSE(plat::timer_active(d, timer));
        EXPECT_TRUE(g.button_tooltip_now.empty());
        // A different point from the first move, to start a second delay after the first has run
        // out.
        plat::mouse_user(name, plat::Ev::mousemove, 6, 5, 0);
        timer = *g.button_tooltip_timer.first();
        // Using a control must end the delay in both places: the stored fact is emptied and the
        // timer itself stopped, so that it cannot fire later.
        tick(d, site_id::include_subdirs);
        EXPECT_TRUE(g.button_tooltip_timer.empty());
        EXPECT_FALSE(plat::timer_active(d, timer));
        push(d, 2);
    });
    command(core::cmd_site_new);
    EXPECT_EQ(script.pending(), 0u);
}

TEST_F(SiteDialog, ASiteMadeThroughNewIsThereAfterARestart) {
    begin();
    new_site("Mine");
    close();
    // The same folder again, not a new one: whatever is there now must have come from the data
    // file written before close().
    start(folder_);
    EXPECT_EQ(core::site_names(), std::vector<std::string>{"Mine"});
    EXPECT_EQ(core::cfg_get("Mine_config", core::key::ftp_host), "ftp.example.org");
    EXPECT_EQ(core::cfg_get("Mine_config", core::key::general_localdir), www_);
    DialogScript script;
    script.then([&](Win d) {
        // Edit works without choosing a site first, so the restarted program has selected the only
        // one. The password is left out, as it is not remembered here.
        EXPECT_EQ(shown(d, site_id::host), "ftp.example.org");
        EXPECT_EQ(shown(d, site_id::user), "user");
        EXPECT_EQ(shown(d, site_id::localdir), www_);
        push(d, 2);
    });
    command(core::cmd_site_edit);
    EXPECT_EQ(script.pending(), 0u);
}

}  // namespace
