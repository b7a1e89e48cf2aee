// Drawing on self-drawn windows: retained images, line and rectangle rules,
// XOR over children, owner-drawn list rows and menu items, scroll bars that
// move only when told, sub-class handlers and pictures.
#include <gtest/gtest.h>

#include <set>

#include <vector>

#include "platform/draw.h"
#include "platform/gui.h"
#include "platform/testing.h"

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

// Plays the program's side of a window library: handlers record the events they get, and the tests
// act as the user through calls such as scroll_user, mouse_user and menu_open. Results are checked
// in those records and in the pixels of grabbed windows. Handlers capture the tests' locals by
// reference, and their answer, done or declined, decides whether the platform goes on with its own
// handling. Top-level windows are listed in made_ for TearDown to destroy, and process_pending
// lets queued work run before a check.
constexpr Colour white = rgb(255, 255, 255);
constexpr Colour black = rgb(0, 0, 0);
constexpr Colour red = rgb(255, 0, 0);

class DrawnPlatform : public ::testing::Test {
protected:
    // Runs before each test in the same process, so app_init has to stand being called again.
    void SetUp() override { plat::app_init(); }
    void TearDown() override {
        // Cleared first, because the hook a test sets refers to locals of that test, which are
        // gone by now.
        plat::set_popup_hook(nullptr);
        for (Win w : made_) plat::destroy(w);
        // Run after the windows are destroyed, so that what is still queued for them is not left
        // to the next test.
        plat::process_pending();
    }
    Win top(plat::Handler h, int w = 200, int hgt = 120) {
        // Width and height become right and bottom edges: the defaults give a rect from (40,40) to
        // (240,160).
        Win t = plat::create_modeless(plat::desktop(), "", Rect{40, 40, 40 + w, 40 + hgt}, 0, std::move(h));
        made_.push_back(t);
        plat::process_pending();
        return t;
    }
    static Answer none(Win, const Event&) { return Answer::declined(); }
    static Answer white_eh(Win w, const Event& e) {
        if (e.kind != Ev::update) return Answer::declined();
        Dc dc(w);
        dc.fill_rect(plat::client_rect(w), rgb(255, 255, 255));
        return Answer::done();
    }
    // A self-drawn white window filling a fresh top-level window.
    Win host() {
        Win t = top(none);
        // Only the top-level window is listed in made_; this child is not destroyed on its own.
        Win h = plat::create_child(t, 1, Rect{0, 0, 200, 120}, "", 0, white_eh);
        plat::process_pending();
        return h;
    }
    // A test that makes its window with create_top and not through top() must add it here itself,
    // or TearDown will not destroy it.
    std::vector<Win> made_;
};

// Paints itself white on e_update and counts the paints.
struct Canvas {
    int updates = 0;
    plat::Handler handler() {
        // Counts only updates, before painting, so a test can tell a fresh paint from a kept image
        // shown again.
        return [this](Win w, const Event& e) {
            if (e.kind != Ev::update) return Answer::declined();
            ++updates;
            Dc dc(w);
            dc.fill_rect(plat::client_rect(w), white);
            return Answer::done();
        };
    }
};

TEST_F(DrawnPlatform, DrawingOutsidePaintStaysUntilTheWindowIsInvalidated) {
    Canvas c;
    Win t = top(none);
    Win w = plat::create_child(t, 1, Rect{0, 0, 50, 40}, "", 0, c.handler());
    plat::process_pending();
    plat::grab(w);  // a paint that only shows the image
    int painted = c.updates;
    EXPECT_GE(painted, 1);
    {
        Dc dc(w);
        dc.fill_rect(Rect{10, 10, 20, 20}, red);
    }
    // Gives any queued paint its chance to wipe the red square before the grab looks for it.
    plat::process_pending();
    EXPECT_EQ(plat::grab(w).pixel(15, 15), red);
    EXPECT_EQ(c.updates, painted);

    plat::invalidate(t);  // the parent's invalidation repaints its children too
    plat::process_pending();
    EXPECT_EQ(plat::grab(w).pixel(15, 15), white);
    // White alone could also mean a lost image; the higher count shows that the handler was asked
    // again.
    EXPECT_GT(c.updates, painted);
}

TEST_F(DrawnPlatform, LinesLeaveOutTheirEndPointAndRectanglesTheirRightAndBottomEdges) {
    Win t = top(none);
    Win w = plat::create_child(t, 1, Rect{0, 0, 40, 40}, "", 0, white_eh);
    {
        Dc dc(w);
        dc.fill_rect(Rect{0, 0, 40, 40}, white);
        dc.set_pen(black);
        // Both segments drop their own end, but (2,2) is also where the second one starts, so the
        // corner has no gap.
        dc.polyline({{2, 10}, {2, 2}, {10, 2}});
        dc.set_pen(red);
        dc.set_brush(red);
        // Right 25 and bottom 23 are the first column and row outside, so (24,22) is the last red
        // pixel.
        dc.rectangle(Rect{20, 20, 25, 23});
        dc.set_pen(black, 1, plat::PenStyle::dot);
        dc.move_to(0, 30);
        // Six pixels from x 0 to 5, dot first and then gap by turns.
        dc.line_to(6, 30);
    }
    plat::Picture p = plat::backing_picture(w);
    EXPECT_EQ(p.pixel(2, 10), black);  // the start is drawn
    EXPECT_EQ(p.pixel(2, 2), black);   // where the two segments meet
    EXPECT_EQ(p.pixel(9, 2), black);
    EXPECT_EQ(p.pixel(10, 2), white);  // the end point is not
    EXPECT_EQ(p.pixel(20, 20), red);
    EXPECT_EQ(p.pixel(24, 22), red);
    EXPECT_EQ(p.pixel(25, 22), white);
    EXPECT_EQ(p.pixel(24, 23), white);
    std::vector<Colour> dots;
    for (int x = 0; x < 7; ++x) dots.push_back(p.pixel(x, 30));
    EXPECT_EQ(dots, (std::vector<Colour>{black, white, black, white, black, white, white}));
}

TEST_F(DrawnPlatform, XorOverChildrenInvertsThemAndTheSameDrawingRemovesIt) {
    Win t = host();
    Win kid = plat::create_child(t, 1, Rect{0, 0, 100, 60}, "", 0, [](Win w, const Event& e) {
        if (e.kind != Ev::update) return Answer::declined();
        Dc dc(w);
        dc.fill_rect(plat::client_rect(w), rgb(10, 20, 30));
        return Answer::done();
    });
    plat::process_pending();
    plat::Picture before = plat::grab(t);
    auto xor_line = [&] {
        // Made afresh in each call, so both passes start from the same pen, mode and position,
        // which the undoing relies on.
        Dc dc = Dc::over_children(t);
        dc.set_rop(plat::Rop::xor_pen);
        dc.set_pen(white, 3);
        dc.move_to(0, 30);
        dc.line_to(150, 30);
    };
    xor_line();
    // The inverted line must outlive this round of events; a lasting change is what the second
    // pass cancels.
    plat::process_pending();
    plat::Picture on = plat::grab(t);
    EXPECT_EQ(on.pixel(50, 29), rgb(245, 235, 225));  // over the child
    EXPECT_EQ(on.pixel(50, 31), rgb(245, 235, 225));
    // One row below the three-pixel line, still in the child's own colour.
    EXPECT_EQ(on.pixel(50, 32), rgb(10, 20, 30));
    EXPECT_EQ(on.pixel(120, 30), rgb(0, 0, 0));  // over the white parent
    xor_line();
    plat::process_pending();
    EXPECT_TRUE(plat::grab(t).same_pixels(before));
    (void)kid;
}

TEST_F(DrawnPlatform, OverlayDrawingCoversChildrenUntilCleared) {
    Win t = host();
    plat::create_child(t, 1, Rect{0, 0, 100, 60}, "", 0, white_eh);
    plat::process_pending();
    plat::Picture before = plat::grab(t);
    {
        Dc dc = Dc::over_children(t);
        dc.fill_rect(Rect{0, 0, 30, 30}, red);
    }
    plat::process_pending();
    EXPECT_EQ(plat::grab(t).pixel(5, 5), red);
    plat::overlay_clear(t);
    plat::process_pending();
    // Comparing the whole picture shows that clearing brings back the child and leaves no rest of
    // the overlay elsewhere.
    EXPECT_TRUE(plat::grab(t).same_pixels(before));
}

TEST_F(DrawnPlatform, OwnerDrawnRowsSpanTheListAndTakeTheMeasuredHeight) {
    // Keeps copies of the events, so their fields can be checked after the handler has returned.
    std::vector<Event> draws;
    int measures = 0;
    Win t = top([&](Win, const Event& e) {
        if (e.kind == Ev::ownermeasureitem && e.wparam == plat::odt_listbox) {
            ++measures;
            // Only the 17 shows in the rows: they come out 150 wide, as the list is, despite the
            // 1024 given here.
            return Answer::done(plat::measure_answer(1024, 17));
        }
        if (e.kind == Ev::ownerdraw && e.wparam == plat::odt_listbox) {
            draws.push_back(e);
            // The event goes to the parent's handler, but the drawing goes to the list named in
            // ctl, with the row's rect in the list's coordinates.
            Dc dc(e.ctl);
            dc.fill_rect(e.rect, e.item_state & plat::ods_selected ? red : rgb(0, 0, 200));
            return Answer::done();
        }
        return Answer::declined();
    });
    Win list = plat::create_control(t, plat::Ctl::listbox, 7, Rect{0, 0, 150, 100}, "", plat::st_owner_draw);
    plat::list_add(list, "one");
    plat::list_add(list, "two");
    // Rows count from zero, so this selects "two", the row that must turn out red.
    plat::list_select(list, 1);
    plat::process_pending();
    plat::Picture p = plat::grab(list);
    // Two rows but one question: the height is asked for once and used for both.
    EXPECT_EQ(measures, 1);
    // Without this, the loop below would pass when no row was drawn at all.
    ASSERT_FALSE(draws.empty());
    for (const Event& e : draws) {
        EXPECT_EQ(e.ctl, list);
        EXPECT_EQ(e.rect.l, 0);
        EXPECT_EQ(e.rect.r, 150);
        EXPECT_EQ(e.rect.height(), 17);
        EXPECT_EQ(e.lparam, plat::oda_drawentire);
    }
    // The first row fills y 0 to 16 and the second 17 to 33. The points sit on the outermost
    // columns and on the rows' edges, where a frame or a gap between rows would show.
    EXPECT_EQ(p.pixel(0, 0), rgb(0, 0, 200));  // no frame
    EXPECT_EQ(p.pixel(149, 16), rgb(0, 0, 200));
    EXPECT_EQ(p.pixel(149, 17), red);  // the selected row
    EXPECT_EQ(p.pixel(5, 33), red);
}

TEST_F(DrawnPlatform, ScrollBarMovesOnlyWhenTheHandlerMovesIt) {
    std::vector<std::pair<plat::Note, int>> seen;
    bool follow = false;
    // Declared ahead of the handler that captures it, since the bar can't be created before its
    // parent, and the parent needs the handler.
    Win bar = plat::no_win;
    Win t = top([&](Win, const Event& e) {
        if (e.kind != Ev::hscroll) return Answer::declined();
        seen.emplace_back(e.note, static_cast<int>(e.data));
        // Three more than the reported position, so the result can't be mistaken for the platform
        // having moved the bar itself.
        if (follow) plat::scroll_set_pos(bar, static_cast<int>(e.data) + 3);
        return Answer::done();
    });
    bar = plat::create_control(t, plat::Ctl::hscroll, 2, Rect{0, 0, 150, 15}, "", 0);
    plat::scroll_set_range(bar, 0, 300);
    plat::scroll_set_page(bar, 100);
    EXPECT_EQ(plat::scroll_max(bar), 300);
    EXPECT_EQ(plat::scroll_page(bar), 100);
    plat::scroll_set_pos(bar, 50);
    // With follow still false, none of these three actions may move the bar from 50.
    plat::scroll_user(bar, plat::Note::line_down);
    plat::scroll_user(bar, plat::Note::page_up);
    plat::scroll_user(bar, plat::Note::thumb_track, 120);
    EXPECT_EQ(plat::scroll_pos(bar), 50);
    ASSERT_EQ(seen.size(), 3u);
    // Line and page steps report the position the bar has now, not the one wanted, so the handler
    // must work out the step. A thumb drag reports the dragged position, 120.
    EXPECT_EQ(seen[0], std::make_pair(plat::Note::line_down, 50));
    EXPECT_EQ(seen[1], std::make_pair(plat::Note::page_up, 50));
    EXPECT_EQ(seen[2], std::make_pair(plat::Note::thumb_track, 120));
    follow = true;
    plat::scroll_user(bar, plat::Note::line_up);
    // The handler is told 50 and sets 53, although the user asked for a line up: its word alone
    // decides.
    EXPECT_EQ(plat::scroll_pos(bar), 53);
    // The range 0 to 300 holds 301 positions, and 301 - 100 is 201. Too high a value is cut back
    // to that.
    plat::scroll_set_pos(bar, 1000);  // a page of 100 leaves 201 as the last position
    EXPECT_EQ(plat::scroll_pos(bar), 201);
}

TEST_F(DrawnPlatform, SubclassHandlerSeesTheMouseFirstAndKeepsWhatItHandles) {
    std::vector<int> buttons;
    int selections = 0;
    Win t = top([&](Win, const Event& e) {
        // The parent hears of a selection only if the list itself handled the click, which makes
        // this count a measure of what got past the sub-class handler.
        if (e.kind == Ev::control && e.note == plat::Note::selchanged) ++selections;
        return Answer::declined();
    });
    Win list = plat::create_control(t, plat::Ctl::listbox, 1, Rect{0, 0, 150, 100}, "", 0);
    plat::list_add(list, "one");
    plat::subclass(list, [&](Win, const Event& e) {
        if (e.kind != Ev::mousedown) return Answer::declined();
        buttons.push_back(e.button);
        // Done keeps the right press from the list; declined passes the left press on to the
        // list's own handling.
        return e.button == plat::btn_right ? Answer::done() : Answer::declined();
    });
    plat::process_pending();
    plat::mouse_user(list, Ev::mousedown, 5, 5, plat::btn_right);
    plat::mouse_user(list, Ev::mouseup, 5, 5, plat::btn_right);
    // The right press was recorded in buttons, yet the list never acted on it.
    EXPECT_EQ(selections, 0);
    plat::mouse_user(list, Ev::mousedown, 5, 5, plat::btn_left);
    plat::mouse_user(list, Ev::mouseup, 5, 5, plat::btn_left);
    // Both presses and no releases, since mouseup is declined before anything is recorded.
    EXPECT_EQ(buttons, (std::vector<int>{plat::btn_right, plat::btn_left}));
    EXPECT_EQ(selections, 1);
}

TEST_F(DrawnPlatform, PopupMenuGivesTheChosenCommandToItsOwner) {
    std::vector<int> commands;
    Win t = top([&](Win, const Event& e) {
        if (e.kind == Ev::menu) commands.push_back(e.id);
        return Answer::done();
    });
    plat::Menu shown;
    // Takes the place of the user: it gets the menu that would be shown and returns the chosen id.
    plat::set_popup_hook([&](Win owner, const plat::Menu& m, int, int) {
        EXPECT_EQ(owner, t);
        // Copied, because the menu is a temporary of the popup_menu call and is looked at after
        // that call has ended.
        shown = m;
        return 42;
    });
    // The choice comes back twice, as the return value and as a menu event to the owner, with no
    // process_pending needed before the check.
    EXPECT_EQ(plat::popup_menu(t, {plat::MenuItem::item(42, "Answer")}, 10, 10), 42);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].caption, "Answer");
    EXPECT_EQ(commands, std::vector<int>{42});
}

TEST_F(DrawnPlatform, OwnerDrawnMenuItemsAreMeasuredAndDrawnByTheirWindow) {
    int measured = 0, drawn = 0;
    Win t = plat::create_top("t", Rect{30, 30, 330, 230}, 0,
                             {plat::MenuItem::item(1, "Menu", {plat::MenuItem::owner(5, "Owner"),
                                                               plat::MenuItem::item(6, "Plain")})},
                             {}, [&](Win, const Event& e) {
                                 // Answers for item 5 alone; item 6 is plain and sits in the same
                                 // menu to show that both kinds can be mixed.
                                 if (e.kind == Ev::ownermeasureitem && e.wparam == plat::odt_menu && e.id == 5) {
                                     ++measured;
                                     return Answer::done(plat::measure_answer(90, 21));
                                 }
                                 if (e.kind == Ev::ownerdraw && e.wparam == plat::odt_menu && e.id == 5) {
                                     ++drawn;
                                     // The height answered when the item was measured must come
                                     // back in the rect to draw in.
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
    plat::process_pending();
    plat::menu_close(t);
    plat::process_pending();
    // At least once, not exactly, as an open menu may be measured and painted more than once.
    EXPECT_GE(measured, 1);
    EXPECT_GE(drawn, 1);
}

TEST_F(DrawnPlatform, PlainMenuItemsWearTheSystemColoursToo) {
    plat::MenuItem off = plat::MenuItem::item(7, "Off");
    // A disabled item is needed for the gray and embossed colours looked for below.
    off.enabled = false;
    Win t = plat::create_top("t", Rect{30, 30, 330, 230}, 0,
                             {plat::MenuItem::item(1, "Menu", {plat::MenuItem::item(6, "Plain"),
                                                               plat::MenuItem::separator(), off})},
                             {}, [](Win, const Event&) { return Answer::declined(); });
    made_.push_back(t);
    plat::process_pending();
    ASSERT_TRUE(plat::menu_open(t, 1));
    plat::process_pending();
    // Must be taken while the menu is open; the picture then stays valid for the checks after it
    // is closed.
    plat::Picture shot = plat::grab_top_with_menu(t);
    plat::menu_close(t);
    plat::process_pending();
    ASSERT_FALSE(shot.null());
    // The open menu shows its items on the menu colour, the grayed one
    // embossed, the separator etched: no shade of a style's own.
    std::set<Colour> seen;
    // Gathers every colour in the picture, so the check does not depend on where the font and
    // layout put the items.
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x) seen.insert(shot.pixel(x, y));
    // Each of these has to appear at least once; the number in the message names the one that is
    // missing.
    for (SysColour c : {SysColour::menu, SysColour::menutext, SysColour::graytext, SysColour::btnshadow,
                        SysColour::btnhighlight})
        EXPECT_TRUE(seen.count(plat::sys_colour(c))) << int(c);
    EXPECT_FALSE(seen.count(rgb(0xcf, 0xcf, 0xcf)));
}

TEST_F(DrawnPlatform, PicturesKeepTheirPixelsThroughTheirBinaryForm) {
    plat::Picture p = plat::Picture::blank(3, 2, white);
    p.set_pixel(1, 1, rgb(0, 255, 0));
    // Unequal parts, so a mix-up of the colour order in the round trip would show.
    p.set_pixel(2, 0, rgb(1, 2, 3));
    auto back = plat::Picture::from_bytes(p.to_bytes());
    // Stops here when reading failed, as the next lines look inside the result.
    ASSERT_TRUE(back);
    EXPECT_TRUE(back->same_pixels(p));
    EXPECT_EQ(back->pixel(2, 0), rgb(1, 2, 3));
    for (const std::string& bad : std::vector<std::string>{"", "png:", "png:!!!", "png:AAAA", "gif:" + p.to_bytes().substr(4)})
        EXPECT_FALSE(plat::Picture::from_bytes(bad)) << bad;
}

}  // namespace
