// The windows a platform test makes, all destroyed at its end, and the
// test hooks it may have installed taken back.
#pragma once

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "platform/gui.h"
#include "platform/testing.h"

namespace testing_support {

class TopWindowsTest : public ::testing::Test {
protected:
    void SetUp() override { plat::app_init(); }
    void TearDown() override {
        plat::set_popup_hook(nullptr);
        for (plat::Win w : made_) plat::destroy(w);
        plat::set_error_handler(nullptr);
        plat::process_pending();
    }
    // A shown window of w by hgt pixels at (40, 40), settled.
    plat::Win top(plat::Handler h, int w = 200, int hgt = 120) {
        plat::Win t = plat::create_modeless(plat::desktop(), "", plat::Rect{40, 40, 40 + w, 40 + hgt}, 0, std::move(h));
        made_.push_back(t);
        plat::process_pending();
        return t;
    }
    // An invisible window, for its events only.
    plat::Win window(plat::Handler h) {
        plat::Win w = plat::create_modeless(plat::desktop(), "", plat::Rect{0, 0, 0, 0}, plat::st_invisible, std::move(h));
        made_.push_back(w);
        return w;
    }
    std::vector<plat::Win> made_;
};

}  // namespace testing_support
