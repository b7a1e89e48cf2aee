// The main window's own surface, the tray icon and the minimise command,
// the menu hints in the status line, and a picture of the whole window.
#include <gtest/gtest.h>

#include "controls/controls.h"
#include "core/datafile.h"
#include "core/globals.h"
#include "core/ids.h"
#include "core/log.h"
#include "core/pictures.h"
#include "core/statusline.h"
#include "platform/draw.h"
#include "platform/gui.h"
#include "platform/testing.h"
#include "platform/tray.h"
#include "tests/support/drawn.h"
#include "tests/support/fake_engine.h"
#include "tests/support/fixture.h"

namespace {

using plat::Colour;
using plat::Event;
using plat::Rect;
using plat::SysColour;
using plat::sys_colour;
using plat::Win;
using testing_support::AppTest;
using testing_support::has_ink;
using testing_support::settle;

// Starts the main window, as shipped or from a changed source, and checks what it paints and how
// it answers menu, minimise, tray and native events. SetUp stops at the base fixture, so a test
// has to call start_sized, start_with_tray or start_drawn before it touches main_ or the status
// line helpers. User actions are followed by settle() before pixels or the show state are read.
// The tray tests also close the window themselves, to see that the icon goes with it.
class DrawnMain : public testing_support::DrawnAppTest {
protected:
    // Each test starts the window itself.
    void SetUp() override { AppTest::SetUp(); }
    void start_sized() { start_drawn(); }
    // Started with the tray option on, shown normal.
    void start_with_tray() {
        std::string src = testing_support::shipped_source();
        // 27 is the length of the text being replaced. If the shipped source no longer holds that
        // text, find gives npos and replace throws, so the test cannot run on with the option off.
        src.replace(src.find("cfgi(\"idc_behavior_tray\",0)"), 27, "cfgi(\"idc_behavior_tray\",1)");
        start(testing_support::new_program_folder(src));
        // Begins from the normal state, so that the tray tests can tell a restored window from a
        // minimised one.
        plat::set_show_state(main_, plat::Show::normal);
        settle();
    }
    Win status_line() const { return plat::child_by_id(main_, core::id_status_line); }
    Win status_field() const { return plat::child_by_id(status_line(), core::id_status_text); }
};

TEST_F(DrawnMain, SurfaceHasTheSiteCaptionAndEtchedGrooves) {
    start_sized();
    // The grab is made for its effect, a fresh painting. The picture examined is the window's
    // backing picture, read afterwards.
    plat::invalidate(main_);
    plat::grab(main_);
    plat::Picture p = plat::backing_picture(main_);
    // The groove below the site list is placed from the list's bottom edge, so its two rows are
    // expected at b + 4 and b + 5 rather than at fixed numbers.
    Rect s = plat::rect_of(core::global_facts().site_list);
    int b = s.b;
    Colour dark = sys_colour(SysColour::appworkspace), light = sys_colour(SysColour::window);
    struct Px {
        int x, y;
        Colour c;
    };
    // A groove is a dark line with a light one a pixel further right or down. The sample at 77,33
    // must be plain face, so that upright groove does not run on below row 32, and the one at
    // 400,20 shows plain surface between the grooves.
    for (const Px& px : {Px{400, 0, dark}, Px{400, 1, light}, Px{400, 37, dark}, Px{400, 38, light},
                         Px{799, 37, dark}, Px{400, b + 4, dark}, Px{400, b + 5, light}, Px{77, 7, dark},
                         Px{78, 20, light}, Px{133, 32, dark}, Px{134, 20, light}, Px{239, 20, dark},
                         Px{240, 20, light}, Px{77, 33, sys_colour(SysColour::btnface)},
                         Px{400, 20, sys_colour(SysColour::btnface)}})
        EXPECT_EQ(p.pixel(px.x, px.y), px.c) << px.x << "," << px.y;
    // The caption's ink must lie between x 4 and tw + 8: with a text width of 24 that is 4 to 32.
    // From there to the site list nothing may be drawn in the text colour.
    int tw = plat::text_extent(plat::font_of(main_), "Site").w;
    EXPECT_TRUE(has_ink(p, Rect{4, s.t, tw + 8, b}, sys_colour(SysColour::windowtext)));
    EXPECT_FALSE(has_ink(p, Rect{tw + 8, s.t, s.l, b}, sys_colour(SysColour::windowtext)));
}

TEST_F(DrawnMain, MenuHintShowsInTheStatusLineAndGoesWhenTheMenuCloses) {
    start_sized();
    // Without a hint for this item the hover below would show nothing, so the test stops here.
    ASSERT_TRUE(controls::hint_text(10218));
    core::status_text_set("Before");
    settle();
    plat::menu_user_hover(main_, 10218);
    settle();
    plat::Picture hint = plat::grab(status_line());
    plat::Picture bulb = core::picture_get(10307, sys_colour(SysColour::btnface));
    // The bulb stands 3 pixels in from the left and top of the status line, so its pixel 10,10 is
    // found at 13,13.
    EXPECT_EQ(hint.pixel(3 + 10, 3 + 10), bulb.pixel(10, 10));
    EXPECT_EQ(plat::text(status_field()), "Before");  // the hint is drawn, not kept

    plat::menu_close(main_);
    settle();
    // Closing the menu empties the field. The text "Before" does not come back.
    EXPECT_EQ(plat::text(status_field()), "");
    plat::Picture after = plat::grab(status_line());
    EXPECT_NE(after.pixel(13, 13), bulb.pixel(10, 10));
}

TEST_F(DrawnMain, OwnerDrawnMenuItemsAreMeasuredFromTheirCaption) {
    start_sized();
    Event m = Event::of(plat::Ev::ownermeasureitem);
    m.id = 10218;
    m.wparam = plat::odt_menu;
    plat::Answer a = plat::send(main_, m);
    ASSERT_TRUE(a.handled);
    // The width is the caption's width plus 27, so a caption 60 wide is measured as 87. The height
    // comes from the system's menu metric, not from the font.
    int w = plat::text_extent(plat::font_of(main_), controls::menu_item_info(10218)->caption).w + 27;
    EXPECT_EQ(a.value, plat::measure_answer(w, plat::metric(plat::Metric::menu_y)));
    // The same event for a list box is declined, so the main window answers for menu items alone.
    m.wparam = plat::odt_listbox;
    EXPECT_FALSE(plat::send(main_, m).handled);
}

TEST_F(DrawnMain, WithoutTheTrayOptionMinimiseMinimises) {
    start_sized();
    // 7 is the number under which these tests look for the main window's tray icon.
    EXPECT_FALSE(plat::tray_exists(main_, 7));
    plat::user_minimise(main_);
    settle();
    EXPECT_EQ(plat::show_state(main_), plat::Show::minimized);
}

// With the option on, the window hides only into a tray icon that really
// shows; where there is no notification area it minimises as usual.
TEST_F(DrawnMain, WithTheTrayOptionMinimiseHidesOnlyIntoAShownIcon) {
    start_with_tray();
    EXPECT_TRUE(plat::tray_exists(main_, 7));
    // Read before minimising, because it decides which outcome is right: a machine may hold the
    // icon without having anywhere to show it.
    bool shown = plat::tray_shown(main_, 7);
    plat::user_minimise(main_);
    settle();
    if (shown) {
        EXPECT_FALSE(plat::visible(main_));
    } else {
        // Here the window must stay reachable, so it is minimised and still counts as visible
        // instead of being hidden without an icon.
        EXPECT_TRUE(plat::visible(main_));
        EXPECT_EQ(plat::show_state(main_), plat::Show::minimized);
    }
    // A double click on the icon brings the window back, restored; other clicks do nothing.
    plat::send(main_, Event::native(0x300, 7, plat::mm_lbuttonup));
    // The button release alone must leave the window hidden or minimised.
    EXPECT_NE(plat::show_state(main_), plat::Show::normal);
    // A right click on icon 7 and a double click under number 8 are both declined. Only the double
    // click on icon 7 is handled.
    EXPECT_FALSE(plat::send(main_, Event::native(0x300, 7, plat::mm_rbuttonup)).handled);
    EXPECT_FALSE(plat::send(main_, Event::native(0x300, 8, plat::mm_lbuttondblclk)).handled);
    EXPECT_TRUE(plat::send(main_, Event::native(0x300, 7, plat::mm_lbuttondblclk)).handled);
    settle();
    EXPECT_TRUE(plat::visible(main_));
    EXPECT_EQ(plat::show_state(main_), plat::Show::normal);
    EXPECT_TRUE(plat::tray_exists(main_, 7));  // the icon stays while the window shows
    close();
    EXPECT_FALSE(plat::tray_exists(main_, 7));
}

// Of these four messages only 0x212 is answered. The 0x11F one is declined even though it carries
// 10218, an item that has a hint.
TEST_F(DrawnMain, OtherNativeMessagesAreDeclined) {
    start_sized();
    EXPECT_FALSE(plat::send(main_, Event::native(0x112, 0xF030, 0)).handled);
    EXPECT_FALSE(plat::send(main_, Event::native(0x11F, 10218, 0)).handled);
    EXPECT_TRUE(plat::send(main_, Event::native(0x212, 0, 0)).handled);
    EXPECT_FALSE(plat::send(main_, Event::native(0x400, 0, 0)).handled);
}

TEST_F(DrawnMain, OnlyCheckedMenuItemsShowACheckBox) {
    start_sized();
    // cmd_view_noop belongs here although it can be checked, because the shipped view leaves it
    // off.
    for (int id : {core::cmd_site_edit, core::cmd_exit, core::cmd_disconnect, core::cmd_synchronize_update,
                   core::cmd_upload, core::cmd_download, core::cmd_help, core::cmd_about, core::cmd_view_noop})
        EXPECT_FALSE(plat::menu_item_checkable(main_, id)) << id;
    // The shipped view shows both trees, the log box, commands and responses.
    for (int id : {core::cmd_view_local_tree, core::cmd_view_remote_tree, core::cmd_view_logbox,
                   core::cmd_view_commands, core::cmd_view_responses})
        EXPECT_TRUE(plat::menu_item_checkable(main_, id)) << id;
    // The box follows the present check and not the kind of item: unchecking the log box item
    // takes its box away, and checking the NOOP item gives it one.
    plat::menu_check(main_, core::cmd_view_logbox, false);
    EXPECT_FALSE(plat::menu_item_checkable(main_, core::cmd_view_logbox));
    plat::menu_check(main_, core::cmd_view_noop, true);
    EXPECT_TRUE(plat::menu_item_checkable(main_, core::cmd_view_noop));
}

TEST_F(DrawnMain, QtsOwnWindowsWearTheSystemColours) {
    start_sized();
    const Colour face = sys_colour(SysColour::btnface);
    // Neither window has a handler, so the face colour seen below must come from the platform
    // layer's default background.
    Win dlg = plat::create_modeless(main_, "", Rect{10, 10, 210, 110}, 0, nullptr);
    Win drawn = plat::create_child(dlg, 1, Rect{100, 0, 200, 100}, "", 0, nullptr);  // draws nothing itself
    settle();
    plat::Picture shot = plat::grab(dlg);
    ASSERT_FALSE(shot.null());
    // The point 5,5 of the dialog lies left of the child, which starts at x 100, so the two checks
    // look at different windows.
    EXPECT_EQ(shot.pixel(5, 5), face);
    EXPECT_EQ(plat::grab(drawn).pixel(5, 5), face);
    plat::destroy(dlg);
}

// Static text stands at the top left, and no text is smoothed: every pixel
// of it is the text colour or the background.
TEST_F(DrawnMain, StaticTextIsTopLeftAndNotSmoothed) {
    start_sized();
    Win dlg = plat::create_modeless(main_, "", Rect{10, 10, 210, 110}, 0, nullptr);
    // The label is far larger than its text, so text centred in the 60 rows or the 150 columns
    // would miss the limits below.
    Win label = plat::create_control(dlg, plat::Ctl::static_text, 1, Rect{0, 0, 150, 60}, "Hg 0 b/s", 0);
    settle();
    plat::Picture shot = plat::grab(label);
    ASSERT_FALSE(shot.null());
    const Colour face = sys_colour(SysColour::btnface), ink = sys_colour(SysColour::windowtext);
    // -1 means that no ink has been found yet.
    int top = -1, left = -1;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x) {
            Colour c = shot.pixel(x, y);
            ASSERT_TRUE(c == face || c == ink) << "a smoothed pixel at " << x << "," << y;
            // Rows are scanned from the top, so the first ink found gives the top. The left edge
            // needs the smallest x over all rows, since a later row may start further left.
            if (c == ink && top < 0) top = y;
            if (c == ink && (left < 0 || x < left)) left = x;
        }
    // This also proves that some text was drawn. Without ink both values would stay at -1 and pass
    // the two upper limits.
    EXPECT_GE(top, 0);
    EXPECT_LE(top, 4);
    EXPECT_LE(left, 3);
    plat::destroy(dlg);
}

TEST_F(DrawnMain, TheWindowHasTheProgramsIcon) {
    start_sized();
    EXPECT_TRUE(plat::has_window_icon(main_));
}

// With a notification area that shows the icon, minimising hides the window
// into it and a double click on the icon brings it back.
TEST_F(DrawnMain, HidesIntoAShownTrayIconAndComesBackFromIt) {
    struct StandIn {
        StandIn() { plat::set_tray_stand_in(true); }
        ~StandIn() { plat::set_tray_stand_in(false); }
    } stand_in;
    start_with_tray();
    ASSERT_TRUE(plat::tray_shown(main_, 7));
    plat::user_minimise(main_);
    settle();
    EXPECT_FALSE(plat::visible(main_));
    // The click reaches the icon, hence the true result, so the proof that nothing happened is the
    // window still being hidden.
    EXPECT_TRUE(plat::tray_user(main_, 7, plat::mm_lbuttonup));  // a single click does nothing
    settle();
    EXPECT_FALSE(plat::visible(main_));
    EXPECT_TRUE(plat::tray_user(main_, 7, plat::mm_lbuttondblclk));
    settle();
    EXPECT_TRUE(plat::visible(main_));
    EXPECT_EQ(plat::show_state(main_), plat::Show::normal);
    EXPECT_TRUE(plat::tray_shown(main_, 7));
    close();
    EXPECT_FALSE(plat::tray_exists(main_, 7));
}

TEST_F(DrawnMain, ScreenshotOfTheWholeWindow) {
    // With a site in the list and its trees in the panes.
    start_drawn(testing_support::new_program_folder(testing_support::shipped_source() +
                                                    testing_support::site_chains("Home page")));
    core::log_message("`01Retrying (1)");
    core::log_message("`06USER anonymous");
    core::log_message("`07331 Please specify the password.");
    core::log_message("`05Error: Login incorrect. (code=530)");
    core::log_message("`09Sending index.html");
    core::log_message("`11Receiving style.css");
    core::log_message("`08Updating finished");
    core::status_text_set("`08Sending index.html");
    core::status_icon_set("09");
    core::progress_file_set(50, 100);
    core::progress_whole_set(1, 4);
    plat::set_text(plat::child_by_id(status_line(), core::id_speed), "1200 b/s");
    settle();
    // With the Site menu open: its text items show no check box.
    ASSERT_TRUE(plat::menu_open(main_, core::menu_site));
    settle();
    // Taken while the menu is open, since the picture is to include it. The menu is closed before
    // the checks, so a failed one does not leave it open.
    plat::Picture shot = plat::grab_top_with_menu(main_);
    plat::menu_close(main_);
    settle();
    ASSERT_FALSE(shot.null());
    EXPECT_GE(shot.width(), 800);
    // The picture is written to the build folder for a person to look at. The test checks that it
    // exists, is at least 800 wide and can be saved, not what it shows.
    EXPECT_TRUE(plat::save_png(shot, std::string(BL_BUILD_DIR) + "/main_window.png"));
}

}  // namespace
