// The face of the owner-drawn browse buttons: a raised or sunken frame with
// the folder picture, one pixel lower and to the right while pressed.
#include "controls/controls.h"
#include "core/pictures.h"
#include "platform/draw.h"

namespace controls {

namespace {
constexpr int bmp_browse = 10280;
}

bool browse_button_draw(plat::Win button, plat::Rect, int actions, int states) {
    using plat::SysColour;
    bool pressed;
    if (actions == plat::oda_drawentire)
        pressed = false;
    else if (actions == plat::oda_select && states == (plat::ods_focus | plat::ods_selected))
        pressed = true;
    else if (actions == plat::oda_select && states == plat::ods_focus)
        pressed = false;
    else
        return false;
    const plat::Rect c = plat::client_rect(button);
    const int r = c.width(), b = c.height();
    const plat::Colour face = plat::sys_colour(SysColour::btnface);
    const plat::Colour light = plat::sys_colour(SysColour::btnhighlight);
    const plat::Colour dark = plat::sys_colour(SysColour::btnshadow);
    plat::Dc dc(button);
    dc.fill_rect(c, face);
    dc.set_pen(pressed ? dark : light);
    dc.polyline({{0, b - 1}, {0, 0}, {r - 1, 0}});
    dc.set_pen(pressed ? light : dark);
    dc.polyline({{0, b - 1}, {r - 1, b - 1}, {r - 1, 0}});
    const int shift = pressed ? 1 : 0;
    dc.picture(r / 2 - 7 + shift, b / 2 - 7 + shift, core::picture_get(bmp_browse, face));
    return true;
}

}  // namespace controls
