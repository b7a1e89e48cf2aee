// "HYPER_LINK": one line of blue text that underlines itself under the
// mouse and opens its address when clicked; and opening a file or address
// with the desktop's program for it.
#include <cctype>
#include <cmath>
#include <string>

#include "controls/controls.h"
#include "platform/gui.h"
#include "platform/cursors.h"
#include "platform/draw.h"
#include "platform/folders.h"
#include "platform/pointer.h"
#include "platform/shell.h"

#include "resources/cur_10308.xpm"

namespace controls {

using plat::Answer;
using plat::Ev;
using plat::Event;
using plat::Win;

namespace {

constexpr plat::Colour link_blue = plat::rgb(0, 0, 255);

// The caption is the shown text, a ";" and the address; further ";" belong
// to the address.
struct Caption {
    bool linked = false;
    std::string shown, address;
};
Caption caption_of(Win w) {
    const std::string t = plat::text(w);
    const auto semi = t.find(';');
    if (semi == std::string::npos) return {};
    return Caption{true, t.substr(0, semi), t.substr(semi + 1)};
}

bool paint(Win w) {
    plat::Dc dc(w);
    dc.fill_rect(plat::client_rect(w), plat::sys_colour(plat::SysColour::btnface));
    const Caption c = caption_of(w);
    if (!c.linked) return false;
    dc.set_text_colour(link_blue);
    dc.draw_text(plat::client_rect(w), c.shown, plat::dt_center | plat::dt_vcenter | plat::dt_singleline);
    return true;
}

void set_hover(Win w, bool on) {
    if (on) {
        plat::capture_mouse(w);
    } else if (plat::mouse_capture() == w) {
        // Only its own capture: a posted leave must not end another window's drag.
        plat::release_mouse();
    }
    plat::set_value(w, on ? 1 : 0);
    plat::set_font(w, plat::Font{plat::font_of(w).face, 8, on ? plat::fs_underline : plat::fs_none});
    paint(w);
}

bool inside(Win w, int x, int y) {
    const plat::Rect r = plat::client_rect(w);
    return x >= r.l && x < r.r && y >= r.t && y < r.b;
}

Event leave_move() {
    Event m = Event::of(Ev::mousemove);
    m.x = -1;
    m.y = -1;
    return m;
}

// "http:", "mailto:" and the like: a letter, then letters, digits, "+",
// "-" or ".", then a colon.
bool has_scheme(const std::string& t) {
    const auto colon = t.find(':');
    if (colon == std::string::npos || colon == 0 || !std::isalpha(static_cast<unsigned char>(t[0]))) return false;
    for (std::size_t i = 1; i < colon; ++i) {
        const unsigned char c = static_cast<unsigned char>(t[i]);
        if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') return false;
    }
    return true;
}

}  // namespace

bool shell_open(const std::string& extension, const std::string& target) {
    (void)extension;  // the desktop's opener finds the program for the file itself
    if (target.empty()) return false;
    if (target[0] != '/' && has_scheme(target)) return plat::open_address(target);
    try {
        // A relative name is made absolute, so it can never pass for an option.
        return plat::shell_open(plat::absolute_path(target));
    } catch (const plat::RunError&) {
        return false;
    }
}

Answer hyper_link_eh(Win w, const Event& e) {
    switch (e.kind) {
        case Ev::create: {
            if (!plat::cursor_registered(plat::cur_hand)) plat::cursor_register(plat::cur_hand, cur_10308_xpm, plat::Point{0, 0});
            plat::set_cursor_resource(w, plat::cur_hand);
            plat::set_font(w, plat::font_of(plat::parent_of(w)));
            const Caption c = caption_of(w);
            if (!c.linked) return Answer::declined();
            const int width = plat::text_extent(plat::font_of(w), c.shown).w + 5;
            const plat::Rect r = plat::rect_of(w);
            const int left = static_cast<int>(std::lround(r.l + (r.r - r.l) / 2.0 - width / 2.0));
            plat::move(w, plat::Rect{left, r.t, left + width, r.b});
            return Answer::done();
        }
        case Ev::update: return paint(w) ? Answer::done() : Answer::declined();
        case Ev::mousemove:
            if (!inside(w, e.x, e.y))
                set_hover(w, false);
            else if (plat::value(w) == 0)
                set_hover(w, true);
            return Answer::done();
        case Ev::erasebackground: plat::post(w, leave_move()); return Answer::done();
        case Ev::mousedown: {
            plat::send(w, leave_move());
            const Caption c = caption_of(w);
            if (!c.linked || !shell_open(".htm", c.address)) return Answer::declined();
            return Answer::done();
        }
        default: return Answer::declined();
    }
}

}  // namespace controls
