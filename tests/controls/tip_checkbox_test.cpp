// The tip of the day shows its check box ticked; a real click on it switches
// the tip off for the next start.
#include <gtest/gtest.h>

#include "core/datafile.h"
#include "core/dialogs.h"
#include "core/keys.h"
#include "core/pictures.h"
#include "platform/dialogs.h"
#include "platform/testing.h"
#include "tests/support/check_box.h"
#include "tests/support/fixture.h"
#include "tests/support/settle.h"

namespace {

using plat::Win;

class TipBox : public testing_support::AppTest {
protected:
    void TearDown() override {
        plat::set_dialog_hook(nullptr);
        AppTest::TearDown();
    }
};

TEST_F(TipBox, TheTipShowsItsTickedBoxAndAClickSwitchesTheTipOff) {
    start();
    bool seen = false, mine = false;
    // Only the tip opened below: the one of the start may still be pending.
    plat::set_dialog_hook([&](Win d) {
        if (!mine) return;
        mine = false;
        Win box = plat::child_by_id(d, 10175);
        ASSERT_EQ(plat::class_of(box), "CHECKBOX");
        testing_support::settle();
        plat::Picture shot = plat::backing_picture(box);
        const plat::Colour face = plat::sys_colour(plat::SysColour::btnface);
        plat::Picture tick = core::picture_get(10274, face);
        const int y = plat::client_rect(box).height() / 2 - 8;
        bool same = true;
        for (int j = 0; j < tick.height(); ++j)
            for (int i = 0; i < tick.width(); ++i)
                if (y + j >= 0 && shot.pixel(i, y + j) != tick.pixel(i, j)) same = false;
        EXPECT_TRUE(same);
        testing_support::click_check_box(box);
        EXPECT_EQ(plat::value(box), 0);
        seen = true;
    });
    testing_support::settle();
    mine = true;
    EXPECT_TRUE(core::tip_of_the_day_show(main_));
    EXPECT_TRUE(seen);
    EXPECT_EQ(core::cfgi_get("_options_", core::key::behavior_show), 0);  // the start-up shows no tip
}

}  // namespace
