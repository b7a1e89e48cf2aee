// Menu items with icons: the icon column at the left with its 3-D frame, the
// caption beside it, embossed when the item is grayed.
#include "controls/controls.h"
#include "core/log.h"
#include "core/pictures.h"
#include "platform/draw.h"
#include "platform/fonts.h"

namespace controls {

using plat::Colour;
using plat::Rect;
using plat::SysColour;
using plat::Win;

namespace {

// Measures and paints owner-drawn menu items. menu_item_event takes the events and passes the
// command on to menu_item_measure, or with state and rectangle to menu_item_draw; both find the
// caption through menu_item_info. The measured width and the drawn caption rest on the same
// caption_left, so the column and the text move together.
Colour sys(SysColour c) { return plat::sys_colour(c); }

struct FrameColours {
    Colour upper_left, lower_right, column;
};

// The state is a set of bits, and checked is tested before selected: a checked item looks pressed
// in, shadow at the upper left, even while selected. With neither bit the frame takes the menu's
// colour and can't be seen.
FrameColours frame_colours(int state) {
    const bool selected = state & plat::ods_selected, checked = state & plat::ods_checked;
    const Colour menu = sys(SysColour::menu);
    if (checked) return {sys(SysColour::btnshadow), sys(SysColour::btnhighlight), menu};
    if (selected) return {sys(SysColour::btnhighlight), sys(SysColour::btnshadow), menu};
    return {menu, menu, menu};
}

struct CaptionColours {
    Colour text, emboss;
};

// Grayed is tested first, so a grayed item keeps its gray text on the highlight when selected.
CaptionColours caption_colours(int state) {
    if (state & plat::ods_grayed) return {sys(SysColour::graytext), sys(SysColour::window)};
    if (state & plat::ods_selected) return {sys(SysColour::highlighttext), plat::rgb(0, 0, 0)};
    return {sys(SysColour::menutext), sys(SysColour::menu)};
}

constexpr unsigned caption_flags = plat::dt_left | plat::dt_vcenter | plat::dt_singleline;
// The caption starts right of the icon column; its embossed copy reaches one
// pixel further, and a few pixels stay free before the menu's edge.
constexpr int caption_left = 22, caption_room_right = 1 + 4;

}  // namespace

std::optional<plat::Size> menu_item_measure(Win w, int command) {
    auto info = menu_item_info(command);
    if (!info) return std::nullopt;
    // A caption 60 pixels wide gives 22 + 60 + 5 = 87.
    return plat::Size{caption_left + plat::text_extent(plat::font_of(w), info->caption).w + caption_room_right,
                      plat::metric(plat::Metric::menu_y)};
}

bool menu_item_draw(Win w, int command, int state, Rect r) {
    auto info = menu_item_info(command);
    if (!info) return false;
    // Both lookups come before the Dc is opened, so a failure returns false with nothing painted.
    auto bitmap = core::image_code_bitmap(core::two_digits(info->image_code));
    if (!bitmap) return false;
    const FrameColours f = frame_colours(state);
    const CaptionColours c = caption_colours(state);
    const Colour highlight = sys(SysColour::highlight), menu = sys(SysColour::menu);
    const bool selected = state & plat::ods_selected;

    plat::Dc dc(w);
    if (selected) {
        dc.fill_rect(Rect{r.l + 19, r.t, r.r, r.b}, highlight);
        dc.fill_rect(Rect{r.l, r.t, r.l + 19, r.b}, f.column);
    } else {
        dc.fill_rect(r, menu);
    }
    // In an item 20 pixels high the picture starts 10 - 7 = 3 pixels below the top.
    dc.picture(r.l + 1, r.t + (r.b - r.t) / 2 - 7, core::picture_get(*bitmap, f.column));
    dc.set_pen(f.upper_left);
    dc.polyline({{r.l, r.b - 1}, {r.l, r.t}, {r.l + 16, r.t}});
    dc.set_pen(f.lower_right);
    dc.polyline({{r.l, r.b - 1}, {r.l + 16, r.b - 1}, {r.l + 16, r.t}});
    if (selected) {
        dc.set_bk_colour(highlight);
        dc.set_bk_opaque(true);
        dc.set_text_colour(c.text);
        dc.draw_text(Rect{r.l + caption_left, r.t, r.r, r.b}, info->caption, caption_flags);
        return true;
    }
    dc.set_bk_colour(menu);
    // The embossed copy goes first, one pixel right and down, and the caption over it; an opaque
    // background would let the second text wipe out the first. Unless the item is grayed, the copy
    // has the menu's colour and leaves no mark.
    dc.set_bk_opaque(false);
    dc.set_text_colour(c.emboss);
    dc.draw_text(Rect{r.l + caption_left + 1, r.t + 1, r.r, r.b + 1}, info->caption, caption_flags);
    dc.set_text_colour(c.text);
    dc.draw_text(Rect{r.l + caption_left, r.t, r.r, r.b}, info->caption, caption_flags);
    return true;
}

plat::Answer menu_item_event(Win w, const plat::Event& e) {
    using plat::Answer;
    // Owner-draw events of other kinds of control are left to other handlers.
    if (e.wparam != plat::odt_menu) return Answer::declined();
    if (e.kind == plat::Ev::ownermeasureitem) {
        auto size = menu_item_measure(w, e.id);
        return size ? Answer::done(plat::measure_answer(size->w, size->h)) : Answer::declined();
    }
    if (e.kind == plat::Ev::ownerdraw)
        return menu_item_draw(w, e.id, e.item_state, e.rect) ? Answer::done() : Answer::declined();
    return Answer::declined();
}

}  // namespace controls
