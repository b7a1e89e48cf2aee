// A user's click on a "CHECKBOX": on its caption, where it answers the mouse.
#pragma once

#include "platform/testing.h"

namespace testing_support {

inline void click_check_box(plat::Win box) {
    plat::mouse_user(box, plat::Ev::mousedown, 25, 4, plat::btn_left);
    plat::mouse_user(box, plat::Ev::mouseup, 25, 4, plat::btn_left);
}

}  // namespace testing_support
