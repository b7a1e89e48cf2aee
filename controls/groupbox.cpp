// "VGROUPBOX": a frame drawn around a group of controls, with an optional
// caption in its top edge and an ornament in its lower right corner.
#include <initializer_list>

#include "controls/vedit.h"
#include "platform/draw.h"
#include "platform/fonts.h"

namespace controls {

using plat::Answer;
using plat::Ev;
using plat::Point;
using plat::SysColour;

namespace {

// Paints the box afresh from its client size and text at each update, keeping nothing in between.
// The corner ornament goes down first, then the caption if there is one, and last the frame, whose
// line at x = R - 2 runs over the ends of the diagonals. vgroupbox_eh calls it for updates, and on
// create gives a captioned box its parent's font.
void draw(plat::Win w) {
    plat::Rect c = plat::client_rect(w);
    const int R = c.width(), B = c.height();
    plat::Dc dc(w);
    auto lines = [&dc](SysColour col, std::initializer_list<std::pair<Point, Point>> ls) {
        dc.set_pen(plat::sys_colour(col));
        for (const auto& [a, b] : ls) {
            dc.move_to(a.x, a.y);
            dc.line_to(b.x, b.y);
        }
    };
    // These diagonals rise at 45 degrees from row B - 3 to column R - 2: in a 200 by 100 box the
    // longest goes from (189, 97) to (198, 88).
    lines(SysColour::appworkspace, {{{R - 11, B - 3}, {R - 2, B - 12}},
                                    {{R - 8, B - 3}, {R - 2, B - 9}},
                                    {{R - 7, B - 3}, {R - 2, B - 8}},
                                    {{R - 4, B - 3}, {R - 2, B - 5}},
                                    {{R - 3, B - 3}, {R - 2, B - 4}}});
    lines(SysColour::window, {{{R - 9, B - 3}, {R - 2, B - 10}}, {{R - 5, B - 3}, {R - 2, B - 6}}});
    const std::string caption = plat::text(w);
    auto path = [&dc](SysColour col, std::initializer_list<Point> pts) {
        dc.set_pen(plat::sys_colour(col));
        dc.polyline(pts);
    };
    if (caption.empty()) {
        path(SysColour::window, {{1, 1}, {1, B - 1}, {R - 1, B - 1}, {R - 1, 1}, {1, 1}});
        // One pixel up and left of the light rectangle, which makes the edge look etched; drawn
        // second, it wins where the two cross.
        path(SysColour::appworkspace, {{0, 0}, {0, B - 2}, {R - 2, B - 2}, {R - 2, 0}, {0, 0}});
        return;
    }
    plat::Size t = dc.text_extent(caption);
    const int m = t.h / 2;
    dc.set_text_colour(plat::sys_colour(SysColour::windowtext));
    dc.set_bk_colour(plat::sys_colour(SysColour::btnface));
    dc.set_bk_opaque(true);
    dc.draw_text(plat::Rect{15, 0, t.w + 15, t.h}, caption, plat::dt_left | plat::dt_noprefix);
    // The path stays open around the caption: a text 40 wide fills x = 15 to 55, and the line
    // stops at 10 and resumes at 60.
    path(SysColour::window, {{10, m + 1}, {1, m + 1}, {1, B - 1}, {R - 1, B - 1}, {R - 1, m + 1}, {t.w + 20, m + 1}});
    path(SysColour::appworkspace, {{10, m}, {0, m}, {0, B - 2}, {R - 2, B - 2}, {R - 2, m}, {t.w + 20, m}});
}

}  // namespace

Answer vgroupbox_eh(plat::Win w, const plat::Event& e) {
    switch (e.kind) {
        case Ev::create:
            if (!plat::text(w).empty()) plat::set_font(w, plat::font_of(plat::parent_of(w)));
            return Answer::done();
        case Ev::erasebackground: return Answer::done();  // the box never fills its inside
        case Ev::update: draw(w); return Answer::done();
        default: return Answer::declined();
    }
}

}  // namespace controls
