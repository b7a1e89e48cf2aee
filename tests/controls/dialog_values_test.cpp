// What the dialog package reads from the program's own fields when a dialog
// closes with the caret still in a field: by Enter and by a click on OK,
// each field holds what it shows.
#include <gtest/gtest.h>

#include <string>

#include "controls/controls.h"
#include "core/globals.h"
#include "platform/dlgpkg.h"
#include "platform/testing.h"
#include "tests/support/controls_fixture.h"
#include "tests/support/dialog_fields.h"

namespace {

using plat::Ctl;
using plat::DlgItem;
using plat::Rect;
using plat::Win;

// The hours field is a child window inside the time control, found by this id.
constexpr int time_hours_id = 666;

// No window is made here. The field classes must be registered before a test opens its dialog,
// because the dialog package creates the fields by class name.
class DialogValues : public ::testing::Test {
protected:
    void SetUp() override {
        plat::app_init();
        core::globals_reset();
        controls::vctl_register_classes();
        if (!plat::class_registered("TIME_CONTROL")) plat::register_class("TIME_CONTROL", controls::time_control_eh);
    }
    void TearDown() override {
        // The hook refers to locals of the test body, which are gone by now, so it is taken away
        // before the pending events are handled.
        plat::set_dialog_hook(nullptr);
        testing_support::settle();
        core::globals_reset();
    }
};

TEST_F(DialogValues, EachFieldHoldsWhatItShowsWhenTheDialogClosesByEnterOrByOk) {
    // Three rows type at the end of the text, as in "21" and 5 giving "215". The time row replaces
    // the hours: characters 0 to 2 of " 0:00" are selected, 7 is typed, and the result is padded
    // to " 7:00".
    const struct {
        const char* cls;
        const char* start;
        const char* keys;
        const char* want;
    } fields[] = {
        {"VEDIT", "ab", "c", "abc"},
        {"VEDITDIGIT", "21", "5", "215"},
        {"VLISTEDIT", "x", "y", "xy"},
        {"TIME_CONTROL", " 0:00", "7", " 7:00"},
    };
    // Each field is tried with both ways of closing, eight dialogs in all.
    for (bool by_enter : {true, false})
        for (const auto& f : fields) {
            SCOPED_TRACE(std::string(f.cls) + (by_enter ? " by Enter" : " by OK"));
            plat::DlgTemplate t;
            t.r = Rect{0, 0, 200, 80};
            t.title = "Values";
            t.items = {
                DlgItem{Ctl::static_text, f.cls, 10, Rect{10, 10, 100, 24}, "", plat::is_tabstop},
                DlgItem{Ctl::default_button, "", 1, Rect{10, 50, 60, 64}, "OK", plat::is_tabstop},
                DlgItem{Ctl::push_button, "", 2, Rect{70, 50, 120, 64}, "Cancel", plat::is_tabstop},
            };
            // The hook runs while dlgpkg_open is under way, so it has to be set first; it drives
            // the open dialog and ends it.
            plat::set_dialog_hook([&](Win d) {
                plat::foreground(d);
                testing_support::settle();
                Win field = plat::child_by_id(d, 10);
                // Keys go to the inner edit window and not to the control around it: the hours
                // child for a time control, the wrapped edit for the others.
                Win e = std::string(f.cls) == "TIME_CONTROL" ? plat::child_by_id(field, time_hours_id)
                                                             : testing_support::field_edit(d, 10);
                plat::click(e);
                plat::set_focus(e);
                const int n = std::string(f.cls) == "TIME_CONTROL" ? 0 : static_cast<int>(plat::text(e).size());
                plat::edit_set_selection(e, n, std::string(f.cls) == "TIME_CONTROL" ? 2 : n);
                for (const char* k = f.keys; *k; ++k) plat::key_press(e, *k);
                // The caret has to be in the field still. Had it left already, the value could
                // have been stored on the way out and the closing would prove nothing.
                ASSERT_EQ(plat::focused(), e);
                if (by_enter)
                    plat::key_press(e, plat::key_return);
                else
                    plat::click(plat::child_by_id(d, 1));
            });
            plat::DlgResult r =
                plat::dlgpkg_open(plat::desktop(), t, "", {{10, plat::CustomValue{f.start, 0}}}, nullptr);
            // Enter presses the default button, so both ways must report id 1.
            EXPECT_EQ(r.button, 1);
            EXPECT_EQ(plat::dlgpkg_result_custom(r.values, 10).text, f.want);
        }
}

}  // namespace
