// The shared hint: its timer and point facts, and where it is placed.
#include "controls/hint.h"

#include "core/globals.h"
#include "platform/gui.h"
#include "platform/hint.h"
#include "platform/pointer.h"

namespace controls {

namespace {
const plat::Font hint_font{"MS Sans Serif", 7, plat::fs_none};
}

void hint_hide() {
    auto& g = core::global_facts();
    if (auto t = g.button_tooltip_timer.first()) {
        g.button_tooltip_timer.clear();
        plat::timer_kill_any(*t);
    }
    if (!g.button_tooltip_now.empty()) {
        g.button_tooltip_now.clear();
        plat::hint_window_hide();
    }
}

void hint_show_at_cursor(const std::string& text) {
    plat::Point p = plat::pointer_pos();
    hint_show_at(p.x + 2, p.y + 20, text);
}

void hint_show_at(int x, int y, const std::string& text) {
    plat::Size ext = plat::text_extent(hint_font, text);
    const int screen_w = plat::metric(plat::Metric::screen_w);
    // Kept on the screen sideways; a text wider than the screen starts left of it.
    // Three pixels free beside the text and two above and below it, so no
    // letter (nor a descender) touches the edge.
    const int w = ext.w + 6, h = ext.h + 4;
    if (x + w > screen_w)
        x = screen_w - w - 4;
    else if (x < 0)
        x = 0;
    plat::hint_window_show(plat::Rect{x, y, x + w, y + h}, text, hint_font);
}

plat::Answer controls_sub_eh(plat::Win control, const plat::Event& e) {
    if (e.kind == plat::Ev::mousemove) {
        plat::Win dialog = plat::parent_of(control);
        plat::Point p = plat::pointer_in(dialog);
        plat::Event m = plat::Event::of(plat::Ev::mousemove);
        m.x = p.x;
        m.y = p.y;
        plat::send(dialog, m);
    } else if (e.kind == plat::Ev::mousedown) {
        hint_hide();
    }
    return plat::Answer::declined();
}

}  // namespace controls
