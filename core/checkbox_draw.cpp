// Drawing helpers of the self-drawn check box: its caption, normal or
// greyed, the focus frame around it, and its checked state.

#include "core/checkbox.h"
#include "platform/draw.h"
#include "platform/input.h"

namespace core {

using plat::Win;

using plat::Rect;
using plat::SysColour;
using plat::sys_colour;

void checkbox_caption_draw(Win w, int y) {
    std::string caption = plat::text(w);
    plat::Dc dc(w);
    plat::Size ext = dc.text_extent(caption);
    if (plat::enabled(w)) {
        int top = y + 6 - ext.h / 2;
        dc.set_bk_colour(sys_colour(SysColour::btnface));
        dc.set_text_colour(sys_colour(SysColour::windowtext));
        dc.draw_text(Rect{19, top, ext.w + 21, top + ext.h + 2}, caption,
                     plat::dt_left | plat::dt_vcenter | plat::dt_singleline | plat::dt_noprefix);
        return;
    }
    // Greyed: a light copy one pixel right and two down, the grey text over it.
    int t = y + 8 - ext.h / 2;
    dc.set_bk_opaque(false);
    dc.set_text_colour(sys_colour(SysColour::window));
    dc.draw_text(Rect{20, t + 2, ext.w + 22, t + ext.h + 3}, caption, plat::dt_left);
    dc.set_text_colour(sys_colour(SysColour::graytext));
    dc.draw_text(Rect{19, t, ext.w + 22, t + ext.h + 2}, caption, plat::dt_left);
}

void caption_extent_focus(Win w) {
    if (plat::focused() != w || w == plat::no_win) return;
    plat::Dc dc(w);
    plat::Size ext = dc.text_extent(plat::text(w));
    dc.set_pen(sys_colour(SysColour::windowtext), 1, plat::PenStyle::dot);
    dc.polyline({{17, 1}, {ext.w + 21, 1}, {ext.w + 21, ext.h + 2}, {17, ext.h + 2}, {17, 1}});
}

void window_value_get(Win w, int, std::string& text, std::intptr_t& value) {
    value = plat::value(w);
    text.clear();
}

void window_value_set(Win w, int, const std::string&, std::intptr_t value) { plat::set_value(w, value); }

}  // namespace core
