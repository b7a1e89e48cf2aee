// The list tests' window: a shown top-level window holding one list, the
// notes it was sent, settling the loop and clicking a row.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "platform/gui.h"
#include "platform/testing.h"
#include "tests/support/settle.h"

namespace testing_support {

// SetUp makes top_ (recording Ev::control notes in `notes`) and list_.
class ListWindowTest : public ::testing::Test {
protected:
    void TearDown() override {
        plat::destroy(top_);
        settle();
    }
    static void settle() { testing_support::settle(); }
    void click_row_at(int y, plat::Ev kind = plat::Ev::mousedown) {
        plat::mouse_user(list_, kind, 5, y, plat::btn_left);
        plat::mouse_user(list_, plat::Ev::mouseup, 5, y, plat::btn_left);
        settle();
    }

    plat::Win top_ = plat::no_win, list_ = plat::no_win;
    std::vector<plat::Note> notes;
};

}  // namespace testing_support
