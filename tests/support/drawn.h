// Helpers of the drawing tests: what a window shows, read pixel by pixel.
#pragma once

#include <gtest/gtest.h>

#include "core/globals.h"
#include "core/ids.h"
#include "core/pictures.h"
#include "platform/draw.h"
#include "platform/gui.h"
#include "tests/support/fixture.h"
#include "tests/support/settle.h"

namespace testing_support {

inline bool has_ink(const plat::Picture& p, plat::Rect r, plat::Colour ink) {
    for (int y = r.t; y < r.b; ++y)
        for (int x = r.l; x < r.r; ++x)
            if (p.pixel(x, y) == ink) return true;
    return false;
}

// The bitmap with its key colour made `bg` lies at (x, y) of the shot.
inline void expect_picture(const plat::Picture& shot, int x, int y, int bitmap, plat::Colour bg) {
    plat::Picture p = core::picture_get(bitmap, bg);
    for (int j = 0; j < p.height(); ++j)
        for (int i = 0; i < p.width(); ++i)
            ASSERT_EQ(shot.pixel(x + i, y + j), p.pixel(i, j)) << bitmap << " at " << i << "," << j;
}

// The top-level window, shown normal, with a client area of w by h pixels.
inline void client_size(plat::Win top, int w, int h) {
    plat::set_show_state(top, plat::Show::normal);
    settle();
    plat::Rect want{0, 0, w, h};
    for (int i = 0; i < 5 && plat::client_rect(top) != want; ++i) {
        plat::Rect c = plat::client_rect(top), o = plat::outer_rect(top);
        plat::move(top, plat::Rect{o.l, o.t, o.r + w - c.width(), o.b + h - c.height()});
        settle();
    }
    ASSERT_EQ(plat::client_rect(top), want);
}

// The children this subsystem draws, where the main window's layout puts
// them in a client area of 800 by 600 with the shipped view and borders.
inline void place_drawn_children(plat::Win main) {
    auto place = [main](int id, plat::Rect r) { plat::move(plat::child_by_id(main, id), r); };
    place(core::id_log_box, plat::Rect{1, 365, 799, 571});
    place(core::id_status_line, plat::Rect{0, 574, 800, 598});
    place(core::id_hborder, plat::Rect{1, 361, 799, 364});
    plat::Rect site = plat::rect_of(core::global_facts().site_list);
    place(core::id_vborder, plat::Rect{321, site.b + 10, 324, 360});
    settle();
}

// The main window started with a client area of 800 by 600 and the drawn
// children where its layout puts them.
class DrawnAppTest : public AppTest {
protected:
    void start_drawn(const std::string& folder = "") {
        start(folder);
        client_size(main_, 800, 600);
        place_drawn_children(main_);
    }
    void SetUp() override {
        AppTest::SetUp();
        start_drawn();
    }
    plat::Picture shot_of(plat::Win w) {
        settle();
        return plat::grab(w);
    }
};

}  // namespace testing_support
