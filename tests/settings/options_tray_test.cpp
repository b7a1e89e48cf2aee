// The tray option applied before the options record is rewritten: the icon
// changes only when the new value differs from the stored one.
#include <gtest/gtest.h>

#include "core/datafile.h"
#include "core/keys.h"
#include "platform/tray.h"
#include "settings/records.h"
#include "tests/support/fixture.h"

namespace {

constexpr unsigned tray_uid = 7;  // the main window's tray icon

class OptionsTray : public testing_support::AppTest {};

TEST_F(OptionsTray, OnlyAChangedValueAddsOrRemovesTheIcon) {
    start();  // the shipped options: no tray icon
    ASSERT_FALSE(plat::tray_exists(main_, tray_uid));
    settings::options_tray_apply(0);
    EXPECT_FALSE(plat::tray_exists(main_, tray_uid));
    settings::options_tray_apply(1);
    EXPECT_TRUE(plat::tray_exists(main_, tray_uid));

    ASSERT_TRUE(core::cfgi_replace("_options_", core::key::behavior_tray, 1));
    plat::tray_delete(main_, tray_uid);
    settings::options_tray_apply(1);  // equal to the stored value: nothing happens
    EXPECT_FALSE(plat::tray_exists(main_, tray_uid));
    plat::tray_add(main_, tray_uid, 0x300, plat::Picture{}, "");
    settings::options_tray_apply(0);
    EXPECT_FALSE(plat::tray_exists(main_, tray_uid));
}

}  // namespace
