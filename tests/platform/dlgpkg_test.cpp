// The dialog and tab packages: fields given and read back by kind, radio
// groups by their first button, items made disabled, hidden or owner-drawn,
// and the sheets' leave and shown notices.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/dlgpkg.h"
#include "platform/gui.h"
#include "platform/testing.h"

namespace {

using plat::Answer;
using plat::Ctl;
using plat::DlgItem;
using plat::DlgTemplate;
using plat::Ev;
using plat::Event;
using plat::Rect;
using plat::Win;

// A style passed in replaces the tab stop default and does not add to it, so callers wanting both
// must combine them. The class name stays empty; the sheets test fills it to get a tab control.
DlgItem item(Ctl kind, int id, Rect r, std::string text = "", unsigned style = plat::is_tabstop) {
    return DlgItem{kind, "", id, r, std::move(text), style};
}

// The buttons 1 and 2 are added after the given items, so those must use other ids. They sit at
// the bottom, from 130 to 142 of a height of 150.
DlgTemplate frame(std::vector<DlgItem> items) {
    DlgTemplate t;
    t.r = Rect{0, 0, 200, 150};
    t.title = "Frame";
    t.items = std::move(items);
    t.items.push_back(item(Ctl::push_button, 1, Rect{10, 130, 50, 142}, "OK"));
    t.items.push_back(item(Ctl::push_button, 2, Rect{60, 130, 100, 142}, "Cancel"));
    return t;
}

// Each test opens a dialog whose handler sees its events, while a hook plays the user on the open
// window. The hook is one setting shared by all dialogs, so it is cleared after each test, when
// the locals it captured are gone.
class DlgPkg : public ::testing::Test {
protected:
    void SetUp() override { plat::app_init(); }
    void TearDown() override { plat::set_dialog_hook(nullptr); }
    // Opens t with fields and h, the hook running step on the open dialog.
    plat::DlgResult run(const DlgTemplate& t, const std::vector<plat::DlgField>& fields, plat::Handler h,
                        std::function<void(Win)> step) {
        // The hook must be in place first, because dlgpkg_open returns only when the dialog has
        // closed and its result is ready.
        plat::set_dialog_hook(std::move(step));
        return plat::dlgpkg_open(plat::desktop(), t, "", fields, std::move(h));
    }
};

TEST_F(DlgPkg, FieldsAreGivenAndReadBackByTheirKind) {
    // The is_group style marks the first button of a radio group. Buttons 20 and 30 carry it, so
    // 21 and 31 belong to the groups before them.
    DlgTemplate t = frame({
        item(Ctl::edit, 10, Rect{10, 10, 100, 22}),
        item(Ctl::combo_list, 11, Rect{10, 30, 100, 80}),
        item(Ctl::combo_edit, 12, Rect{10, 50, 100, 100}),
        item(Ctl::listbox, 13, Rect{110, 10, 190, 60}, "", plat::is_tabstop | plat::is_border),
        item(Ctl::radio_button, 20, Rect{10, 70, 60, 80}, "a", plat::is_tabstop | plat::is_group),
        item(Ctl::radio_button, 21, Rect{10, 80, 60, 90}, "b"),
        item(Ctl::radio_button, 30, Rect{110, 70, 160, 80}, "c", plat::is_tabstop | plat::is_group),
        item(Ctl::radio_button, 31, Rect{110, 80, 160, 90}, "d"),
    });
    // A radio field goes by the id of its group's first button and holds the chosen button, then
    // the members. Group 20 starts with 21 chosen, so the answer is seen to differ from the key.
    std::vector<plat::DlgField> fields = {
        {10, plat::CustomValue{"text", 0}},
        {11, plat::ChoiceValue{{"x", "y", "z"}, 1, ""}},
        {12, plat::EditChoiceValue{{"one", "two"}, "typed"}},
        {13, plat::ListValue{{"r1", "r2"}, -1}},
        {20, plat::RadioValue{21, {20, 21}}},
        {30, plat::RadioValue{30, {30, 31}}},
    };
    // No handler is passed, so filling the fields and reading them back work without one.
    auto r = run(t, fields, nullptr, [](Win d) {
        EXPECT_EQ(plat::dlgpkg_field_custom(d, 10).text, "text");
        EXPECT_EQ(plat::text(plat::child_by_id(d, 12)), "typed");
        EXPECT_EQ(plat::dlgpkg_field_radio(d, 20), 21);
        EXPECT_EQ(plat::dlgpkg_field_radio(d, 30), 30);
        // Each group is a group of its own.
        plat::click(plat::child_by_id(d, 31));
        EXPECT_EQ(plat::dlgpkg_field_radio(d, 20), 21);
        EXPECT_EQ(plat::dlgpkg_field_radio(d, 30), 31);
        // Adding to the list of a combo box with an edit keeps what it holds.
        plat::list_add(plat::child_by_id(d, 12), "three");
        EXPECT_EQ(plat::text(plat::child_by_id(d, 12)), "typed");
        plat::dlgpkg_set_custom(d, 10, "changed", 5);
        plat::list_user_select(plat::child_by_id(d, 13), 1);
        // Pressing OK closes the dialog, and the values checked below are those the controls held
        // at that time.
        plat::click(plat::child_by_id(d, 1));
    });
    EXPECT_EQ(r.button, 1);
    // The text set while the dialog was open comes back, but the number 5 set with it does not:
    // the result carries 0.
    EXPECT_EQ(plat::dlgpkg_result_custom(r.values, 10), (plat::CustomValue{"changed", 0}));
    auto choice = plat::dlgpkg_result_choice(r.values, 11);
    // Nobody touched this list, so the position given at the start, 1, comes back with its text.
    EXPECT_EQ(choice.selected, "y");
    EXPECT_EQ(choice.position, 1);
    EXPECT_EQ(plat::dlgpkg_result_edit_choice(r.values, 12), "typed");
    auto list = plat::dlgpkg_result_list(r.values, 13);
    EXPECT_EQ(list.items, (std::vector<std::string>{"r1", "r2"}));
    EXPECT_EQ(list.selection, 1);
    EXPECT_EQ(plat::dlgpkg_result_radio(r.values, 30), 31);
    try {
        // Field 11 exists but holds a choice. Asking for it as another kind gives the same error
        // code as for a field that is not there.
        plat::dlgpkg_result_custom(r.values, 11);
        ADD_FAILURE() << "a choice read as a custom value";
    } catch (const plat::RunError& e) {
        EXPECT_EQ(e.code, plat::err_no_field);
    }
    EXPECT_THROW(plat::dlgpkg_result_list(r.values, 99), plat::RunError);
}

TEST_F(DlgPkg, ClosingOtherwiseThanByOkOrCancelGivesNoButton) {
    // The step returns with the dialog still open, and the close that follows counts as no button.
    // Escape, by contrast, gives 2, the id of Cancel.
    auto r = run(frame({}), {}, nullptr, [](Win) {});
    EXPECT_EQ(r.button, 0);
    r = run(frame({}), {}, nullptr, [](Win d) { plat::key_press(d, plat::key_escape); });
    EXPECT_EQ(r.button, 2);
}

TEST_F(DlgPkg, ItemsCanBeMadeDisabledHiddenReadOnlyOrOwnerDrawn) {
    std::vector<std::string> drawn;
    int clicks = 0;
    DlgTemplate t = frame({
        item(Ctl::push_button, 10, Rect{10, 10, 50, 22}, "off", plat::is_disabled),
        item(Ctl::edit, 11, Rect{10, 30, 100, 42}, "", plat::is_hidden),
        item(Ctl::edit, 12, Rect{10, 50, 100, 62}, "", plat::is_readonly),
        item(Ctl::push_button, 13, Rect{110, 10, 130, 22}, "", plat::is_ownerdraw),
    });
    // The handler counts paint requests and clicks of button 13 apart, and declines both so that
    // the usual handling goes on.
    run(t, {}, [&](Win, const Event& e) {
        if (e.kind == Ev::ownerdraw && e.id == 13) drawn.push_back("13");
        if (e.kind == Ev::control && e.id == 13) ++clicks;
        return Answer::declined();
    }, [&](Win d) {
        EXPECT_FALSE(plat::enabled(plat::child_by_id(d, 10)));
        EXPECT_FALSE(plat::visible(plat::child_by_id(d, 11)));
        Win ro = plat::child_by_id(d, 12);
        // The key goes to the read-only edit, whose text must stay empty.
        plat::key_press(ro, 'x');
        EXPECT_EQ(plat::text(ro), "");
        Win b = plat::child_by_id(d, 13);
        // Makes the button due for painting and lets the paint run, so that a request is recorded
        // before the dialog ends.
        plat::invalidate(b);
        plat::process_pending();
        // Press and release both fall inside the button, and the pair must give exactly one click.
        plat::mouse_user(b, Ev::mousedown, 3, 3, plat::btn_left);
        plat::mouse_user(b, Ev::mouseup, 3, 3, plat::btn_left);
    });
    EXPECT_FALSE(drawn.empty());
    EXPECT_EQ(clicks, 1);
}

TEST_F(DlgPkg, SheetsShowOneAtATimeWithLeaveAndShownNotices) {
    // The tab control is made by giving its class name; the kind in front of it is that of a
    // static text.
    DlgTemplate t = frame({DlgItem{Ctl::static_text, plat::tab_control_class(), 5, Rect{5, 5, 195, 120}, "", 0}});
    DlgTemplate one, two;
    one.items = {item(Ctl::edit, 100, Rect{5, 5, 80, 17}), item(Ctl::edit, 101, Rect{5, 25, 80, 37}, "", plat::is_hidden)};
    two.items = {item(Ctl::edit, 200, Rect{5, 5, 80, 17})};
    std::vector<std::string> notices;
    run(t, {}, [&](Win d, const Event& e) {
        // The sheets are added while the dialog is being created, so they are there when the hook
        // runs. The last argument is the id of the sheet to show first, here 3, though it stands
        // second in the list.
        if (e.kind == Ev::create)
            plat::tabpkg_create(d, 5, plat::font_of(d),
                                {{7, "One", one, {{100, plat::CustomValue{"first", 0}}}},
                                 {3, "Two", two, {{200, plat::CustomValue{"second", 0}}}}},
                                3);
        if (e.kind == Ev::user) notices.push_back(std::to_string(e.id) + "/" + std::to_string(e.data));
        return Answer::declined();
    }, [&](Win d) {
        EXPECT_EQ(plat::tabpkg_current(d, 5), 3);
        EXPECT_TRUE(plat::visible(plat::child_by_id(d, 200)));
        EXPECT_FALSE(plat::visible(plat::child_by_id(d, 100)));
        plat::tabpkg_select(d, 5, 7);
        EXPECT_TRUE(plat::visible(plat::child_by_id(d, 100)));
        EXPECT_FALSE(plat::visible(plat::child_by_id(d, 101)));  // hidden in its layout
        EXPECT_FALSE(plat::visible(plat::child_by_id(d, 200)));
        // A sheet's list of controls includes the hidden one. The list for the whole dialog
        // follows the order of the sheets and leaves out the frame's own items.
        EXPECT_EQ(plat::tabpkg_sheet_controls(d, 7), (std::vector<int>{100, 101}));
        EXPECT_EQ(plat::tabpkg_all_controls(d), (std::vector<int>{100, 101, 200}));
        auto tabs = plat::tabpkg_tabs(d, 5);
        ASSERT_EQ(tabs.size(), 2u);
        EXPECT_EQ(tabs[0].first, "One");
        // Sheet 3 is hidden now, yet its fields can still be read.
        EXPECT_EQ(plat::dlgpkg_field_custom(d, 200).text, "second");
        plat::tabpkg_select(d, 5, 99);  // no such sheet: nothing changes
        EXPECT_EQ(plat::tabpkg_current(d, 5), 7);
    });
    // In the data, 1 means shown and 0 left. Opening gives 3/1, selecting 7 gives 3/0 and then
    // 7/1, and the unknown sheet 99 adds nothing.
    EXPECT_EQ(notices, (std::vector<std::string>{"3/1", "3/0", "7/1"}));
}

}  // namespace
