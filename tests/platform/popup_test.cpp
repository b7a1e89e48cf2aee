// Popup menus placed at a point of the owner's client area, whose chosen
// command reaches the owner only after the menu-closed notice.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/gui.h"
#include "platform/pointer.h"
#include "platform/testing.h"

namespace {

using plat::Event;
using plat::Win;

// Records menu commands and the menu-closed notice in one list, got_, so that their order can be
// compared as well as their presence. A test makes its window with make, sets a popup hook that
// plays the user's choice, and calls popup_menu_at. It then reads got_ before or after running the
// pending events, which separates what arrives during the call from what is posted.
class Popup : public ::testing::Test {
protected:
    void SetUp() override { plat::app_init(); }
    void TearDown() override {
        // The hook is cleared first because a test's hook may capture locals by reference, and
        // those are gone by now.
        plat::set_popup_hook(nullptr);
        if (top_) plat::destroy(top_);
        plat::process_pending();
    }
    // Call it once per test: top_ holds a single window, and that is the one TearDown destroys.
    Win make(bool native) {
        top_ = plat::create_modeless(plat::desktop(), "", plat::Rect{60, 70, 360, 270}, 0, [this](Win, const Event& e) {
            if (e.kind == plat::Ev::menu) got_.push_back("menu " + std::to_string(e.id));
            if (e.kind == plat::Ev::native && e.msg == plat::nm_exitmenuloop) got_.push_back("closed");
            return plat::Answer::done();
        });
        plat::set_native_delivery(top_, native);
        plat::process_pending();
        return top_;
    }
    Win top_ = plat::no_win;
    std::vector<std::string> got_;
};

TEST_F(Popup, TheCommandIsPostedAfterTheClosedNoticeAndThePointIsOnTheScreen) {
    Win t = make(true);
    plat::Point asked{};
    plat::set_popup_hook([&](Win owner, const plat::Menu& m, int x, int y) {
        EXPECT_EQ(owner, t);
        EXPECT_EQ(m.size(), 1u);
        asked = {x, y};
        return 42;
    });
    EXPECT_EQ(plat::popup_menu_at(t, {plat::MenuItem::owner(42, "Answer")}, {15, 25}), 42);
    // The expected point is computed from the window rather than written as numbers, so the test
    // does not depend on where the client area lies on the screen.
    plat::Point want = plat::client_to_screen(t, {15, 25});
    EXPECT_EQ(asked.x, want.x);
    EXPECT_EQ(asked.y, want.y);
    // Checked before the loop runs: the notice has arrived within the call, while the command is
    // still waiting in the queue.
    EXPECT_EQ(got_, std::vector<std::string>{"closed"});
    plat::process_pending();
    EXPECT_EQ(got_, (std::vector<std::string>{"closed", "menu 42"}));
}

TEST_F(Popup, NothingChosenSendsOnlyTheNoticeAndWithoutNativeDeliveryNoNotice) {
    Win t = make(true);
    // A hook result of 0 means that nothing was chosen, so no command follows the notice.
    plat::set_popup_hook([](Win, const plat::Menu&, int, int) { return 0; });
    EXPECT_EQ(plat::popup_menu_at(t, {plat::MenuItem::item(7, "Seven")}, {0, 0}), 0);
    plat::process_pending();
    EXPECT_EQ(got_, std::vector<std::string>{"closed"});
    // Without this the notice from the first half would still be in the list and hide whether the
    // second half sends one.
    got_.clear();
    plat::set_native_delivery(t, false);
    plat::set_popup_hook([](Win, const plat::Menu&, int, int) { return 7; });
    plat::popup_menu_at(t, {plat::MenuItem::item(7, "Seven")}, {0, 0});
    plat::process_pending();
    EXPECT_EQ(got_, std::vector<std::string>{"menu 7"});
}

}  // namespace
