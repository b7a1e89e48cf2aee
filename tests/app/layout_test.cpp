// The main window's layout from its client size, view items and borders.
#include <string>

#include "core/datafile.h"
#include "core/globals.h"
#include "core/ids.h"
#include "tests/support/fixture.h"

namespace {

using plat::Rect;
using testing_support::AppTest;

// The helpers work on main_, so a test calls start() before any of them. at() returns a child's
// rectangle by its id.
class Layout : public AppTest {
protected:
    // The main window with a client area of exactly w by h pixels.
    void client_size(int w, int h) {
        plat::set_show_state(main_, plat::Show::normal);
        plat::process_pending();
        // The frame around the client area can change with the window's size, for instance when a
        // menu bar wraps, so one correction may not be enough. Each round adds the missing pixels
        // to the outer rectangle: a client 790 wide when 800 is wanted moves the right edge by 10.
        for (int i = 0; i < 5; ++i) {
            Rect c = plat::client_rect(main_), o = plat::outer_rect(main_);
            if (c.width() == w && c.height() == h) return;
            plat::move(main_, Rect{o.l, o.t, o.r + w - c.width(), o.b + h - c.height()});
            plat::process_pending();
        }
        // Reached after five moves, and still passes if the last one got there. A failure leaves
        // this helper but not the calling test.
        ASSERT_EQ(plat::client_rect(main_), (Rect{0, 0, w, h}));
    }
    Rect at(int id) const { return plat::rect_of(plat::child_by_id(main_, id)); }
    // Taken from the site list's real bottom edge, since the list's height is not a fixed number
    // in these tests.
    int top() const { return plat::rect_of(core::global_facts().site_list).b + 10; }
    // The event says 0 by 0, so the layout has to ask the window for its size.
    void relayout() { plat::send(main_, plat::Event::size(0, 0)); }
};

// The shipped source with both border positions, in percent, set to known values. hborder places
// the split by height, vborder the one by width.
std::string source_with(int hborder, int vborder) {
    std::string src = testing_support::shipped_source();
    auto set = [&src](const std::string& key, int v) {
        std::string head = "cfgi(\"" + key + "\",";
        auto at = src.find(head);
        // Replaces from the key up to and including the next closing bracket, whatever number
        // stood there. A key that is not found makes replace() throw std::out_of_range.
        src.replace(at, src.find(')', at) - at + 1, head + std::to_string(v) + ")");
    };
    set("hborder", hborder);
    set("vborder", vborder);
    return src;
}

TEST_F(Layout, EightHundredBySixHundred) {
    start(testing_support::new_program_folder(source_with(60, 40)));
    client_size(800, 600);
    relayout();
    int T = top();
    plat::Size site = plat::text_extent(plat::font_of(main_), "Site");
    EXPECT_EQ(at(17000).l, site.w + 12);
    EXPECT_EQ(at(17000).t, 44);
    EXPECT_EQ(at(17000).r, 799);
    EXPECT_GT(T, 54);
    // 40 percent of 800 gives the right edge 320, and 60 percent of 600 the bottom 360. The
    // borders are 3 pixels thick, with 1 pixel free on both sides: 320, 321 to 324, 325.
    EXPECT_EQ(at(20000), (Rect{1, T, 320, 360}));
    EXPECT_EQ(at(19503), (Rect{321, T, 324, 360}));
    EXPECT_EQ(at(20500), (Rect{325, T, 799, 360}));
    EXPECT_EQ(at(19502), (Rect{1, 361, 799, 364}));
    EXPECT_EQ(at(18000), (Rect{1, 365, 799, 571}));
    EXPECT_EQ(at(19000), (Rect{0, 574, 800, 598}));
    // The tool buttons keep their places.
    EXPECT_EQ(at(20004), (Rect{81, 5, 106, 35}));
}

TEST_F(Layout, ResizingLaysOutWithTheRealSizeAndTheZeroSizedEventAlike) {
    start(testing_support::new_program_folder(source_with(60, 40)));
    client_size(640, 480);  // the platform's own e_size
    Rect local = at(20000), log = at(18000);
    // 40 percent of 640 is 256 and 60 percent of 480 is 288. The log box ends 29 pixels above the
    // client's bottom, here 451, as 571 does at 600.
    EXPECT_EQ(local.r, 256);
    EXPECT_EQ(local.b, 288);
    EXPECT_EQ(log.b, 451);
    relayout();
    EXPECT_EQ(at(20000), local);
    EXPECT_EQ(at(18000), log);
}

// Both products end in .5 above an even number, so truncating or rounding halves to even would
// give 400 and 300 and fail.
TEST_F(Layout, HalvesRoundAwayFromZero) {
    start(testing_support::new_program_folder(source_with(50, 50)));
    client_size(801, 601);
    relayout();
    EXPECT_EQ(at(20000).r, 401);  // 400.5
    EXPECT_EQ(at(20000).b, 301);  // 300.5
}

// The menu commands to send and the five rectangles expected after them; name labels a failure.
struct ToggleCase {
    const char* name;
    std::vector<int> commands;
    Rect local, vborder, remote, hborder, log;
};

TEST_F(Layout, ViewTogglesLayTheWindowOutAgain) {
    start(testing_support::new_program_folder(source_with(60, 40)));
    client_size(800, 600);
    const int T = top();
    // A hidden item keeps a position but shrinks to zero width or height, and its neighbours take
    // the room.
    const ToggleCase cases[] = {
        {"local pane off", {10250}, {1, T, 1, 360}, {2, T, 2, 360}, {1, T, 799, 360}, {1, 361, 799, 364},
         {1, 365, 799, 571}},
        {"remote pane off", {10251}, {1, T, 799, 360}, {800, T, 800, 360}, {804, T, 804, 360}, {1, 361, 799, 364},
         {1, 365, 799, 571}},
        {"log box off", {10252}, {1, T, 320, 571}, {321, T, 324, 571}, {325, T, 799, 571}, {1, 572, 799, 572},
         {1, 576, 799, 576}},
        {"both panes off", {10250, 10251}, {1, T, 1, 360}, {2, T, 2, 360}, {1, T, 1, 360}, {1, T, 799, T},
         {1, T, 799, 571}},
        {"everything off", {10250, 10251, 10252}, {1, T, 1, 571}, {2, T, 2, 571}, {1, T, 1, 571}, {1, T, 799, T},
         {1, T, 799, T}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one window and the commands are toggles, so each has to be undone below
        // before the next case starts.
        for (int id : c.commands) plat::send(main_, plat::Event::menu(id));
        EXPECT_EQ(at(20000), c.local);
        EXPECT_EQ(at(19503), c.vborder);
        EXPECT_EQ(at(20500), c.remote);
        EXPECT_EQ(at(19502), c.hborder);
        EXPECT_EQ(at(18000), c.log);
        EXPECT_EQ(at(19000), (Rect{0, 574, 800, 598}));
        for (int id : c.commands) {
            EXPECT_FALSE(plat::menu_find(main_, id)->checked);
            plat::send(main_, plat::Event::menu(id));  // and back
            EXPECT_TRUE(plat::menu_find(main_, id)->checked);
        }
        EXPECT_EQ(at(20000), (Rect{1, T, 320, 360}));
        EXPECT_EQ(at(18000), (Rect{1, 365, 799, 571}));
    }
}

TEST_F(Layout, AMissingViewOrBorderItemMovesNothing) {
    // The second text is found because source_with() has just written 40 there.
    for (const char* gone : {"cfgi(\"logbox\",1)", "cfgi(\"vborder\",40)"}) {
        SCOPED_TRACE(gone);
        std::string src = source_with(60, 40);
        src.erase(src.find(gone), std::string(gone).size());
        start(testing_support::new_program_folder(src));
        client_size(800, 600);
        EXPECT_FALSE(plat::send(main_, plat::Event::size(0, 0)).handled);
        EXPECT_EQ(at(20000), (Rect{0, 0, 1, 1}));  // where it was created
        EXPECT_EQ(at(18000), (Rect{1, 1, 2, 2}));
        close();
        // The next round starts the program again in this process, so the global facts must not
        // carry over.
        core::globals_reset();
    }
}

}  // namespace
