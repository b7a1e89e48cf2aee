// "MYBUTTON": the tool bar's self-drawn buttons. Each shows one bitmap,
// raises under the mouse, sinks while pressed and posts its command once a
// click is complete; its state lives in `button_characteristics`.
#include <cmath>
#include <optional>

#include "controls/controls.h"
#include "controls/hint.h"
#include "core/globals.h"
#include "core/pictures.h"
#include "platform/draw.h"
#include "platform/loop.h"
#include "platform/paint.h"
#include "platform/pointer.h"

namespace controls {

using core::ButtonCharacteristics;
using core::ButtonState;
using plat::Answer;
using plat::Ev;
using plat::Event;
using plat::SysColour;
using plat::Win;

namespace {

constexpr int hint_delay_ms = 1000;

// The drag state: the left button went down on a button and the mouse left it.
struct ButtonFacts {
    // Set when the mouse leaves with the left button held; cleared by coming back or by a left
    // release.
    bool button_pressed = false;
};
ButtonFacts& facts() {
    // Outlives a reset of the program's facts: every button-up clears it.
    static ButtonFacts f;
    return f;
}

plat::Colour sys(SysColour c) { return plat::sys_colour(c); }

// Hands back a copy, so a caller's row keeps its old state after button_set_state has replaced the
// one in the table.
std::optional<ButtonCharacteristics> row_of(int id) {
    return core::global_facts().button_characteristics.find(
        [id](const ButtonCharacteristics& b) { return b.button_id == id; });
}

// Halves round away from zero.
int centred(int client, int picture) { return static_cast<int>(std::lround(client / 2.0 - picture / 2.0)); }

void edge(Win w, bool raised) {
    plat::Rect c = plat::client_rect(w);
    // The last pixel column and row: a client area of 24 by 22 gives R 23 and B 21.
    const int R = c.width() - 1, B = c.height() - 1;
    plat::Dc dc(w);
    dc.set_pen(sys(raised ? SysColour::btnhighlight : SysColour::btnshadow));
    dc.polyline({{0, B}, {0, 0}, {R, 0}});
    dc.set_pen(sys(raised ? SysColour::btnshadow : SysColour::btnhighlight));
    dc.polyline({{0, B}, {R, B}, {R, 0}});
}

// Draws over the background the update event has already filled. Up and disabled get no frame;
// undermouse differs from up by its frame alone.
void paint(Win w, const ButtonCharacteristics& row) {
    plat::Rect c = plat::client_rect(w);
    const plat::Colour face = sys(SysColour::btnface);
    plat::Picture p = row.state == ButtonState::disabled
                          ? core::picture2_get(row.bitmap_id, sys(SysColour::appworkspace), face)
                          : core::picture_get(row.bitmap_id, face);
    const int shift = row.state == ButtonState::down ? 1 : 0;
    {
        // With a client width of 24 and a picture width of 15, 12 - 7.5 = 4.5 rounds to 5, and to
        // 6 with the shift. The block ends this Dc before edge opens its own.
        plat::Dc dc(w);
        dc.picture(centred(c.width(), p.width()) + shift, centred(c.height(), p.height()) + shift, p);
    }
    if (row.state == ButtonState::undermouse) edge(w, true);
    if (row.state == ButtonState::down) edge(w, false);
}

void repaint(Win w) { plat::send(w, Event::of(Ev::update)); }

bool inside(Win w, int x, int y) {
    plat::Rect c = plat::client_rect(w);
    return x >= 0 && y >= 0 && x <= c.width() && y <= c.height();
}

// Only while some window of the program has the focus.
void focus_to(Win w) {
    if (plat::focused() != plat::no_win) plat::set_focus(w);
}

void start_hint_timer(Win w) {
    auto& g = core::global_facts();
    g.button_tooltip_timer.set(plat::timer_start(w, hint_delay_ms));
}

}  // namespace

// The other fields carry over, because the copy found is changed and then stored in place of the
// old row.
bool button_set_state(int button_id, ButtonState state) {
    auto& rows = core::global_facts().button_characteristics;
    auto row = row_of(button_id);
    if (!row) return false;
    rows.remove_first([button_id](const ButtonCharacteristics& b) { return b.button_id == button_id; });
    row->state = state;
    rows.add(*row);
    return true;
}

std::optional<ButtonCharacteristics> button_in_state(int button_id, ButtonState state) {
    auto row = row_of(button_id);
    if (!row || row->state != state) return std::nullopt;
    return row;
}

// A click takes the row from up to undermouse on a move inside, to down on the press and back to
// up on the release; the next move inside raises it again. A new state is stored before repaint,
// since the update event paints from the row.
Answer button_eh(Win w, const Event& e) {
    const int id = plat::id_of(w);
    auto& g = core::global_facts();
    switch (e.kind) {
        case Ev::update: {
            {
                plat::Dc dc(w);
                dc.fill_rect(plat::client_rect(w), sys(SysColour::btnface));
            }
            auto row = row_of(id);
            // The background is filled by now, so a button without a row shows as a plain face.
            if (!row) return Answer::declined();
            paint(w, *row);
            return Answer::done();
        }
        case Ev::mousedown: {
            if (e.button != plat::btn_left) return Answer::declined();
            hint_hide();
            // Only a raised button sinks: a press on a disabled one is declined, after the hint
            // has been told to hide.
            if (!button_in_state(id, ButtonState::undermouse)) return Answer::declined();
            button_set_state(id, ButtonState::down);
            repaint(w);
            return Answer::done();
        }
        case Ev::mouseup: {
            if (e.button != plat::btn_left) return Answer::declined();
            hint_hide();
            // Cleared before the state test, so that a release outside after a drag, which finds
            // the button up and is declined, still ends the drag.
            facts().button_pressed = false;
            auto row = button_in_state(id, ButtonState::down);
            if (!row) return Answer::declined();
            button_set_state(id, ButtonState::up);
            plat::release_mouse();
            repaint(w);
            if (inside(w, e.x, e.y)) {
                Win parent = plat::parent_of(w);
                focus_to(parent);
                plat::post(parent, Event::menu(row->command));
            }
            return Answer::done();
        }
        case Ev::mousemove: {
            // A move with no button held, at the spot recorded with the hint, is ignored; going on
            // would hide the hint and start the timer again.
            if (e.button == 0) {
                if (auto now = g.button_tooltip_now.first(); now && now->x == e.x && now->y == e.y)
                    return Answer::done();
            }
            hint_hide();
            auto row = row_of(id);
            if (inside(w, e.x, e.y)) {
                focus_to(w);
                start_hint_timer(w);
                // With the capture, moves outside the window still arrive here, which is how
                // leaving is noticed.
                plat::capture_mouse(w);
                if (row && row->state == ButtonState::up) {
                    if (facts().button_pressed) {
                        facts().button_pressed = false;
                        button_set_state(id, ButtonState::down);
                        repaint(w);
                    } else {
                        // The up picture lacks only the frame, so no full repaint is needed; going
                        // down shifts the picture and does need one.
                        edge(w, true);
                        button_set_state(id, ButtonState::undermouse);
                    }
                    return Answer::done();
                }
            }
            // Outside during a drag the capture is kept; inside, a button that is down or disabled
            // stays as it is.
            if (facts().button_pressed || inside(w, e.x, e.y)) return Answer::done();
            plat::release_mouse();
            // Going on would turn a disabled button into an up one.
            if (!row || row->state == ButtonState::disabled) return Answer::done();
            button_set_state(id, ButtonState::up);
            repaint(w);
            // The capture was released just above; it is taken again so that the mouse's return or
            // the button's release is still seen.
            if (e.button == plat::btn_left) {
                plat::capture_mouse(w);
                facts().button_pressed = true;
            }
            return Answer::done();
        }
        case Ev::timer: {
            // Killed at its first tick, so one start gives at most one hint.
            plat::timer_kill(w, e.id);
            g.button_tooltip_timer.clear();
            auto row = row_of(id);
            if (!row || plat::foreground_window() != g.main) return Answer::done();
            auto text = hint_text(row->command);
            if (!text) return Answer::done();
            hint_show_at_cursor(*text);
            plat::Point p = plat::pointer_in(w);
            // Kept in the button's own coordinates, which the mousemove test compares with the
            // event's.
            g.button_tooltip_now.set(core::TooltipPoint{p.x, p.y});
            return Answer::done();
        }
        // Hovering can give this button the focus, so typed characters are handed on to the
        // parent.
        case Ev::char_: plat::send(plat::parent_of(w), e); return Answer::done();
        default: return Answer::declined();
    }
}

}  // namespace controls
