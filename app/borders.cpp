// The pane borders: the user drags them; an inverted line shows where the
// border goes, and the release saves its place as a percentage.
#include <cmath>

#include "app/app.h"
#include "app/mainwin.h"
#include "core/datafile.h"
#include "core/globals.h"
#include "core/ids.h"
#include "platform/draw.h"
#include "platform/input.h"

namespace app {

using namespace core;

using plat::Answer;
using plat::Dc;
using plat::Ev;
using plat::Event;
using plat::Rect;

namespace {

// The drag in progress. Horizontal border: a = the line's y, b = its right
// end; vertical border: a = the line's x, b = its lower end.
struct MouseDown {
    int a, b;
};
// Empty while no drag runs: press fills it, each accepted drag step replaces it, and release
// empties it again.
std::optional<MouseDown>& mouse_down() { return module_facts<std::optional<MouseDown>>(); }

// The pen inverts what is under it, so drawing the same line a second time restores the pixels.
// Whoever erases a line must pass the very coordinates it was drawn with, which is why the line's
// far end is kept with the drag.
void drag_line(int x1, int y1, int x2, int y2) {
    Dc dc = Dc::over_children(global_facts().main);
    dc.set_rop(plat::Rop::xor_pen);
    dc.set_pen(plat::rgb(255, 255, 255), 3);
    dc.move_to(x1, y1);
    dc.line_to(x2, y2);
}

long round_half_away(double v) { return std::lround(v); }

Answer press(Win w, bool horizontal, int x, int y) {
    // Cleared before anything can decline, so a press that fails leaves no old drag for the mouse
    // moves to pick up.
    mouse_down().reset();
    // The border is only a few pixels wide; with the capture, moves that leave it still arrive
    // here.
    plat::capture_mouse(w);
    Rect main = plat::client_rect(global_facts().main);
    if (horizontal) {
        mouse_down() = MouseDown{y, main.r};
        drag_line(0, y, main.r, y);
        return Answer::done();
    }
    auto logbox = cfgi_get("_view_", "logbox");
    auto hborder = cfgi_get("_other_", "hborder");
    if (!logbox || !hborder) return Answer::declined();
    double b = main.b;
    // The line ends just above the horizontal border: a height of 600 with hborder 70 gives 600 -
    // 0.3 * 600 = 420, less 1 is 419. Without the log box it ends at 600 - 29 = 571, where
    // layout_clause puts the panes' lower edge.
    int end = *logbox == 1 ? static_cast<int>(round_half_away(b - (1.0 - static_cast<double>(*hborder) / 100.0) * b)) - 1
                           : main.b - 29;
    mouse_down() = MouseDown{x, end};
    drag_line(x, plat::rect_of(w).t, x, end);
    return Answer::done();
}

Answer drag(Win w, bool horizontal, int x, int y) {
    Rect main = plat::client_rect(global_facts().main);
    auto& md = mouse_down();
    if (horizontal) {
        // Moves outside the limits leave the line at its last accepted place, and release saves
        // that place. With a height of 600, y may run from 111 to 544.
        if (!(110 < y && y < main.b - 55) || !md) return Answer::declined();
        MouseDown old = *md;
        md = MouseDown{y, old.b};
        // The old line is inverted away before the new one is drawn.
        drag_line(0, old.a, old.b, old.a);
        drag_line(0, y, old.b, y);
        return Answer::done();
    }
    if (!(20 < x && x < main.r - 20) || !md) return Answer::declined();
    MouseDown old = *md;
    md = MouseDown{x, old.b};
    int top = plat::rect_of(w).t;
    drag_line(old.a, top, old.a, old.b);
    drag_line(x, top, x, old.b);
    return Answer::done();
}

Answer release(Win w, bool horizontal) {
    plat::release_mouse();
    auto md = mouse_down();
    if (!md) return Answer::done();
    mouse_down().reset();
    Rect main = plat::client_rect(global_facts().main);
    // Inverting the line once more at its last place removes it from the screen.
    if (horizontal)
        drag_line(0, md->a, md->b, md->a);
    else
        drag_line(md->a, plat::rect_of(w).t, md->a, md->b);
    // A client area without height or width has no percentages: the borders stay.
    int extent = horizontal ? main.b : main.r;
    if (extent <= 0) return Answer::done();
    // A line at y 422 in a height of 600 is 70.33 percent and is saved as 70, so the border
    // settles at 420.
    long p = round_half_away(static_cast<double>(md->a) / extent * 100.0);
    if (!cfgi_replace("_other_", horizontal ? "hborder" : "vborder", p)) return Answer::done();
    // Sent after the new percentage is stored, because layout_clause reads it back from the data
    // file.
    plat::send(global_facts().main, Event::size(main.r, main.b));
    plat::invalidate(w);
    return Answer::done();
}

}  // namespace

Answer borderline_eh(Win w, const Event& e) {
    bool horizontal = plat::id_of(w) == id_hborder;
    Rect r = plat::rect_of(w);
    // The cursor in the main window's client area.
    int x = r.l + e.x, y = r.t + e.y;
    switch (e.kind) {
        case Ev::create:
            plat::set_cursor(w, horizontal ? plat::Cursor::size_ns : plat::Cursor::size_we);
            return Answer::done();
        case Ev::erasebackground: return Answer::done();
        case Ev::update: {
            Dc dc(w);
            dc.fill_rect(plat::client_rect(w), plat::sys_colour(plat::SysColour::btnface));
            return Answer::done();
        }
        case Ev::mousedown:
            if (e.button != plat::btn_left) return Answer::declined();
            return press(w, horizontal, x, y);
        case Ev::mousemove: return drag(w, horizontal, x, y);
        case Ev::mouseup:
            if (e.button != plat::btn_left) return Answer::declined();
            return release(w, horizontal);
        default: return Answer::declined();
    }
}

}  // namespace app
