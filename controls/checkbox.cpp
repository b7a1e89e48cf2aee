// "CHECKBOX": the program's own two-state check box, a picture of a box,
// clear or ticked, followed by the caption.
#include <cstdint>
#include <string>

#include "controls/controls.h"
#include "core/checkbox.h"
#include "core/pictures.h"
#include "platform/draw.h"
#include "platform/paint.h"

namespace controls {

using plat::Answer;
using plat::Ev;
using plat::Event;
using plat::SysColour;
using plat::Win;

namespace {

constexpr int bmp_clear = 10273;
constexpr int bmp_ticked = 10274;

// Measured in the window's own font, which the create event takes from the parent.
plat::Size caption_extent(Win w) { return plat::text_extent(plat::font_of(w), plat::text(w)); }

// The box and its caption answer the mouse; the rest of the window does not.
bool sensitive(Win w, int x, int y) {
    plat::Size s = caption_extent(w);
    return x >= 0 && y >= 0 && x <= s.w + 21 && y <= s.h + 1;
}

// A closed path round the caption: an extent of 50 by 13 gives corners (17, 1) and (71, 15). Its
// right edge, s.w + 21, is also the limit in sensitive, so the two change together.
std::vector<plat::Point> frame_path(Win w) {
    plat::Size s = caption_extent(w);
    return {{17, 1}, {s.w + 21, 1}, {s.w + 21, s.h + 2}, {17, s.h + 2}, {17, 1}};
}

void draw(Win w) {
    const plat::Colour face = plat::sys_colour(SysColour::btnface);
    // A client height of 20 puts the picture at y = 2; the caption is given the same y.
    const int y = plat::client_rect(w).height() / 2 - 8;
    std::string t;
    std::intptr_t state = 0;
    core::window_value_get(w, 0, t, state);
    {
        plat::Dc dc(w);
        dc.fill_rect(plat::client_rect(w), face);
        dc.picture(0, y, core::picture_get(state == 0 ? bmp_clear : bmp_ticked, face));
    }
    core::checkbox_caption_draw(w, y);
    core::caption_extent_focus(w);
}

// The new value is stored first, because both the repaint and a parent that asks for the state
// read it from the window.
void toggle(Win w) {
    std::string t;
    std::intptr_t state = 0;
    core::window_value_get(w, 0, t, state);
    // 0 becomes 1 and 1 becomes 0. The value must stay within these two: a stored 2 would become 1
    // and still show as ticked.
    core::window_value_set(w, 0, "", state >= 1 ? state - 1 : 1 - state);
    Event paint = Event::of(Ev::update);
    plat::send(w, paint);
    plat::send(w, Event::of(Ev::getfocus));
    Event up = Event::control(plat::id_of(w), w, plat::Note::activated);
    up.data = kind_own_class;
    plat::send(plat::parent_of(w), up);
}

}  // namespace

Answer checkbox_eh(Win w, const Event& e) {
    switch (e.kind) {
        case Ev::create: plat::set_font(w, plat::font_of(plat::parent_of(w))); return Answer::done();
        case Ev::update: draw(w); return Answer::done();
        case Ev::char_: {
            if (e.data != ' ' || e.mods != plat::mod_none) return Answer::declined();
            // Space is replayed as a left release, so it passes the same position and focus tests
            // as the mouse before it toggles.
            Event up = Event::of(Ev::mouseup);
            up.button = plat::btn_left;
            plat::send(w, up);
            return Answer::done();
        }
        case Ev::mousedown:
            // A press on the box or caption is declined, not consumed; the release below toggles
            // only if the focus has reached this window.
            if (sensitive(w, e.x, e.y)) return Answer::declined();
            plat::set_focus(plat::parent_of(w));
            return Answer::done();
        case Ev::mouseup:
            // A press that began on the box but is released elsewhere changes nothing and gives
            // the focus away.
            if (!sensitive(w, e.x, e.y)) {
                plat::set_focus(plat::parent_of(w));
                return Answer::done();
            }
            // The focus within its own window: the press gave it, whether
            // or not that window is the active one yet.
            if ((e.button & plat::btn_left) && plat::focus_in(w) == w) toggle(w);
            return Answer::done();
        case Ev::losefocus: {
            plat::Dc dc(w);
            // The pen has the colour draw fills the background with, so the frame's path is wiped
            // without repainting the box and caption.
            dc.set_pen(plat::sys_colour(SysColour::btnface));
            dc.polyline(frame_path(w));
            return Answer::done();
        }
        case Ev::state:
        case Ev::getfocus: plat::invalidate(w); return Answer::done();
        default: return Answer::declined();
    }
}

}  // namespace controls
