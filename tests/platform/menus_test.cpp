// Menus: a popup's chosen command, owner-drawn and plain items in the
// system colours, accelerators that fire only while their item is enabled.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "platform/draw.h"
#include "platform/gui.h"
#include "platform/testing.h"
#include "tests/support/top_windows.h"

namespace {

using plat::Answer;
using plat::Colour;
using plat::Dc;
using plat::Ev;
using plat::Event;
using plat::Rect;
using plat::rgb;
using plat::SysColour;
using plat::Win;

// Builds windows with small menus and drives them through the testing calls, so no real pointer or
// keyboard is needed. Handlers log what reaches the window into locals captured by reference, and
// the test compares these logs afterwards. Menus that must be painted follow a fixed order: open,
// run the pending events, inspect, close, run them again. Windows made directly with create_top
// are added to made_, which the fixture holds.
constexpr Colour red = rgb(255, 0, 0);

class Menus : public testing_support::TopWindowsTest {};

TEST_F(Menus, PopupMenuGivesTheChosenCommandToItsOwner) {
    std::vector<int> commands;
    Win t = top([&](Win, const Event& e) {
        if (e.kind == Ev::menu) commands.push_back(e.id);
        return Answer::done();
    });
    plat::Menu shown;
    // The hook stands in for the user: its return value is the command taken as chosen. It also
    // copies the menu it is given, so the items can be checked after popup_menu has returned.
    plat::set_popup_hook([&](Win owner, const plat::Menu& m, int, int) {
        EXPECT_EQ(owner, t);
        shown = m;
        return 42;
    });
    EXPECT_EQ(plat::popup_menu(t, {plat::MenuItem::item(42, "Answer")}, 10, 10), 42);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].caption, "Answer");
    // No pass of the loop is run between the call and this check, so the command has to reach the
    // handler by the time popup_menu returns.
    EXPECT_EQ(commands, std::vector<int>{42});
}

TEST_F(Menus, OwnerDrawnMenuItemsAreMeasuredAndDrawnByTheirWindow) {
    int measured = 0, drawn = 0;
    Win t = plat::create_top("t", Rect{30, 30, 330, 230}, 0,
                             {plat::MenuItem::item(1, "Menu", {plat::MenuItem::owner(5, "Owner"),
                                                               plat::MenuItem::item(6, "Plain")})},
                             {}, [&](Win, const Event& e) {
                                 if (e.kind == Ev::ownermeasureitem && e.wparam == plat::odt_menu && e.id == 5) {
                                     ++measured;
                                     // The answer packs width 90 and height 21. The height comes
                                     // back in the draw event's rectangle, which shows that the
                                     // measurement was used for the layout. Only item 5 is
                                     // answered here; events for other items fall through to
                                     // declined.
                                     return Answer::done(plat::measure_answer(90, 21));
                                 }
                                 if (e.kind == Ev::ownerdraw && e.wparam == plat::odt_menu && e.id == 5) {
                                     ++drawn;
                                     EXPECT_EQ(e.rect.height(), 21);
                                     Dc dc(plat::main_window());
                                     dc.fill_rect(e.rect, red);
                                     return Answer::done();
                                 }
                                 return Answer::declined();
                             });
    made_.push_back(t);
    plat::process_pending();
    ASSERT_TRUE(plat::menu_open(t, 1));
    // Opening alone is not relied on to paint: this pass lets the draw events arrive while the
    // menu is still open.
    plat::process_pending();
    plat::menu_close(t);
    plat::process_pending();
    EXPECT_GE(measured, 1);
    EXPECT_GE(drawn, 1);
}

TEST_F(Menus, PlainMenuItemsWearTheSystemColoursToo) {
    plat::MenuItem off = plat::MenuItem::item(7, "Off");
    // Must be set before the item is put into the menu below, because the initializer list copies
    // it.
    off.enabled = false;
    Win t = plat::create_top("t", Rect{30, 30, 330, 230}, 0,
                             {plat::MenuItem::item(1, "Menu", {plat::MenuItem::item(6, "Plain"),
                                                               plat::MenuItem::separator(), off})},
                             {}, [](Win, const Event&) { return Answer::declined(); });
    made_.push_back(t);
    plat::process_pending();
    ASSERT_TRUE(plat::menu_open(t, 1));
    plat::process_pending();
    // The picture has to be taken before menu_close, while the open menu is still there to be
    // grabbed.
    plat::Picture shot = plat::grab_top_with_menu(t);
    plat::menu_close(t);
    plat::process_pending();
    ASSERT_FALSE(shot.null());
    // The open menu shows its items on the menu colour, the grayed one
    // embossed, the separator etched: no shade of a style's own.
    std::set<Colour> seen;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x) seen.insert(shot.pixel(x, y));
    // The match is exact: a system colour counts only if at least one pixel has precisely that
    // value, so a blended or slightly different shade fails.
    for (SysColour c : {SysColour::menu, SysColour::menutext, SysColour::graytext, SysColour::btnshadow,
                        SysColour::btnhighlight})
        EXPECT_TRUE(seen.count(plat::sys_colour(c))) << int(c);
    EXPECT_FALSE(seen.count(rgb(0xcf, 0xcf, 0xcf)));
}

// The key and the menu item are tied together only by the command number 10218. The first key
// press logs it once, the press and the click while disabled add nothing, and the click after
// enabling logs it again, hence two entries. That last click returns true although the handler
// declines, so the result tells that the item could be chosen, not that the command was handled.
TEST_F(Menus, AcceleratorsFireOnlyWhileTheirItemIsEnabled) {
    std::vector<int> cmds;
    plat::Menu menu = {plat::MenuItem::item(1, "Start", {plat::MenuItem::item(10218, "Update")})};
    Win top = plat::create_top("t", plat::Rect{0, 0, 300, 200}, 0, menu, {{'U', plat::mod_alt, 10218}},
                               [&](Win, const Event& e) {
                                   if (e.kind == Ev::menu) cmds.push_back(e.id);
                                   return Answer::declined();
                               });
    made_.push_back(top);
    plat::key_press(top, 'U', plat::mod_alt);
    plat::menu_enable(top, 10218, false);
    plat::key_press(top, 'U', plat::mod_alt);
    EXPECT_FALSE(plat::menu_click(top, 10218));
    plat::menu_enable(top, 10218, true);
    EXPECT_TRUE(plat::menu_click(top, 10218));
    EXPECT_EQ(cmds, (std::vector<int>{10218, 10218}));
}

}  // namespace
