/*
 * Runs a framed text field around a borderless edit, and a number field that nests such a framed
 * field under a pair of arrows. Typing travels upwards: on a change the framed field copies the
 * edit's text into its own and tells its parent, and a number field does the same one level
 * further out. A text set on the outer window travels down through the state event until both
 * texts agree. Arrow steps are checked against ranges kept in one list for all number fields, so a
 * field needs a range before its arrows change anything.
 */
#include "controls/vedit.h"
#include "controls/vedit_internal.h"

#include <charconv>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/handler_chain.h"
#include "platform/draw.h"
#include "platform/error.h"
#include "platform/facts.h"
#include "platform/paint.h"

namespace controls {

using plat::Answer;
using plat::Colour;
using plat::Ev;
using plat::Event;
using plat::Note;
using plat::Point;
using plat::Rect;
using plat::SysColour;
using plat::Win;

namespace {

// The same id serves two levels: the edit within a VEDIT and the VEDIT within a number field. The
// edit of a number field is therefore reached by two lookups with this id.
constexpr int inner_id = 1;
constexpr int arrows_id = 2;
// Kept as the window's own value, which both the pointer code and draw_frame read, so no record
// per field is needed.
constexpr std::intptr_t highlighted = 1;

// A number field's range, both ends included. The key is the outer window, not the VEDIT or the
// edit inside it.
struct MinMax {
    Win field;
    std::int32_t min, max;
};
struct Facts {
    plat::Facts<MinMax> veditdigit_minmax;
};
Facts& facts() {
    // Outlives a reset of the program's facts: a field's entry goes with its destroy.
    static Facts f;
    return f;
}

Colour sys(SysColour c) { return plat::sys_colour(c); }

// The value is stored before the repaint is asked for, since draw_frame picks its colours by it.
void highlight(Win field, std::intptr_t on) {
    plat::set_value(field, on);
    plat::invalidate(field);
}

// Reports under the field's own id, so the parent deals with one control and not with the parts
// inside it.
void tell_parent(Win field, Note n) {
    Event up = Event::control(plat::id_of(field), field, n);
    plat::send(plat::parent_of(field), up);
}

// The inner edit's own handler, in front of the edit.
Answer custom_sub_eh(Win field, Win edit, const Event& e) {
    switch (e.kind) {
        case Ev::losefocus:
            plat::send(field, Event::control(inner_id, edit, Note::losefocus));
            return Answer::done();
        case Ev::mousemove: {
            Event m = e;
            m.x += 3;  // the edit sits 3 pixels inside the field
            m.y += 3;
            // The field hands the move on to its parent, and code there may destroy the edit,
            // hence the test that it is still alive before it is used again.
            plat::send(field, m);
            if (!plat::alive(edit)) return Answer::done();
            Rect c = plat::client_rect(edit);
            bool inside = e.x >= 0 && e.y >= 0 && e.x <= c.r && e.y <= c.b;
            // Reachable because of the capture below: while the edit holds the mouse, moves
            // outside it still arrive here, with coordinates beyond its client area.
            if (!inside && plat::value(field) == highlighted) {
                plat::release_mouse();
                highlight(field, 0);
            } else if (inside && plat::value(field) != highlighted) {
                // Held so that leaving the edit is seen.
                plat::capture_mouse(edit);
                highlight(field, highlighted);
            }
            return Answer::declined();
        }
        case Ev::char_: {
            // The field's parent is asked before the edit sees the character: an answer of 1
            // swallows it, otherwise the edit goes on to insert it. Inside a number or list field
            // that parent is the outer window, which declines this question, so the character goes
            // in.
            Win owner = plat::parent_of(field);
            Answer a = plat::send(owner, Event::user(user_char_typed, e.data));
            return a.handled && a.value == 1 ? Answer::done() : Answer::declined();
        }
        default: return Answer::declined();
    }
}

// The fill covers everything, so it comes first and the lines go over it. Only the outer 3 pixels
// stay in view, as the edit covers the rest.
void draw_frame(Win w) {
    Rect c = plat::client_rect(w);
    const int W = c.width(), H = c.height();
    plat::Dc dc(w);
    auto line = [&dc](SysColour col, std::initializer_list<Point> pts) {
        dc.set_pen(sys(col));
        dc.polyline(pts);
    };
    if (plat::value(w) == highlighted) {
        dc.fill_rect(c, sys(SysColour::infobk));
        line(SysColour::appworkspace, {{0, H - 1}, {0, 0}, {W, 0}});
        line(SysColour::window, {{0, H - 1}, {W - 1, H - 1}, {W - 1, 0}});
        line(SysColour::windowtext, {{1, H - 2}, {1, 1}, {W - 1, 1}});
        line(SysColour::highlight, {{1, H - 2}, {W - 2, H - 2}, {W - 2, 1}});
    } else {
        dc.fill_rect(c, sys(SysColour::btnface));
        line(SysColour::appworkspace, {{0, H - 1}, {0, 0}, {W, 0}});
        line(SysColour::infobk, {{0, H - 1}, {W - 1, H - 1}, {W - 1, 0}});
        line(SysColour::window, {{2, 2}, {W - 3, 2}, {W - 3, H - 3}, {2, H - 3}, {2, 2}});
    }
}

// A whole decimal number of 32 bits, an optional sign in front.
std::optional<std::int32_t> integer_of(const std::string& s) {
    const char* b = s.data();
    const char* end = b + s.size();
    // from_chars takes a minus but no plus, so a plus is stepped over here. "+5" gives 5; an empty
    // text, " 5", "5x" and 2147483648, one past the top of 32 bits, give nothing.
    if (b != end && *b == '+') ++b;
    std::int32_t v = 0;
    auto [p, ec] = std::from_chars(b, end, v);
    if (ec != std::errc() || p != end || b == end) return std::nullopt;
    return v;
}

// Text changes go on to `shown`, enabling and disabling to every inner window.
Answer on_state(const Event& e, Win shown, std::initializer_list<Win> inner) {
    // The comparison ends the round trip: when a field has just copied its inner text upwards,
    // both texts are equal here and nothing is written back.
    if (e.data == plat::state_text) {
        if (shown && plat::text(shown) != e.text) plat::set_text(shown, e.text);
    } else if (e.data == plat::state_enabled || e.data == plat::state_disabled) {
        for (Win k : inner)
            if (k) plat::enable(k, e.data == plat::state_enabled);
    }
    return Answer::declined();
}

}  // namespace

bool vedit_masked_for_id(int id) { return id == id_password_field; }

Answer vedit_eh(Win w, const Event& e) {
    switch (e.kind) {
        case Ev::create: {
            Win parent = plat::parent_of(w);
            Rect c = plat::client_rect(w);
            Win edit = plat::create_control(w, plat::Ctl::edit, inner_id, Rect{3, 3, c.r - 3, c.b - 3},
                                            plat::text(w), plat::st_none);
            plat::edit_set_border(edit, false);
            // Decided by the field's own id. A VEDIT inside a number or list field has id 1 and so
            // is not masked.
            plat::edit_set_password(edit, vedit_masked_for_id(plat::id_of(w)));
            plat::set_font(edit, plat::font_of(parent));
            plat::chain_push(edit, [w](Win ed, const Event& ev) { return custom_sub_eh(w, ed, ev); });
            plat::composite_tab_stop(w);
            return Answer::done();
        }
        case Ev::update: draw_frame(w); return Answer::done();
        case Ev::control: {
            if (e.id != inner_id) return Answer::declined();
            Win edit = plat::child_by_id(w, inner_id);
            if (e.note == Note::losefocus) {
                // Copied before the parent is told, so a parent that reads the field while
                // handling the notice gets the final text.
                plat::set_text(w, plat::text(edit));
                highlight(w, 0);
                tell_parent(w, Note::losefocus);
                return Answer::done();
            }
            if (e.note == Note::modified) {
                // The field's value follows every change, so a value read
                // while the caret is still in the field (OK by Enter) is the
                // one the user sees.
                plat::set_text(w, plat::text(edit));
                tell_parent(w, Note::modified);
                return Answer::done();
            }
            return Answer::declined();
        }
        case Ev::getfocus: {
            highlight(w, highlighted);
            Win edit = plat::child_by_id(w, inner_id);
            if (!edit) return Answer::done();
            plat::set_focus(edit);
            // With the whole text selected, the first character typed replaces the old value.
            plat::edit_set_selection(edit, 0, static_cast<int>(plat::text(edit).size()));
            return Answer::done();
        }
        case Ev::mousemove: {
            // Shifts the point into the parent's coordinates: with the field's left edge at 40, a
            // pointer at 5 in the edit arrives here as 8 and goes on as 48.
            Event m = e;
            Rect r = plat::rect_of(w);
            m.x += r.l;
            m.y += r.t;
            plat::send(plat::parent_of(w), m);
            return Answer::done();
        }
        case Ev::state: {
            Win edit = plat::child_by_id(w, inner_id);
            return on_state(e, edit, {edit});
        }
        default: return Answer::declined();
    }
}

Answer veditdigit_eh(Win w, const Event& e) {
    switch (e.kind) {
        case Ev::create: field_with_side_control(w, plat::Ctl::vscroll, plat::st_none); return Answer::done();
        case Ev::vscroll: {
            if (e.id != arrows_id || (e.note != Note::line_up && e.note != Note::line_down))
                return Answer::declined();
            Win field = plat::child_by_id(w, inner_id);
            Win edit = plat::child_by_id(field, inner_id);
            auto n = integer_of(plat::text(edit));
            if (!n) return Answer::done();
            // Worked out in 64 bits, so that 2147483647 plus 1 does not overflow but becomes a
            // value the range then refuses.
            std::int64_t next = std::int64_t(*n) + (e.note == Note::line_up ? 1 : -1);
            // Only the stepped value is tested. With a range of 1 to 10, a step up from 10 gives
            // 11 and is dropped, while a typed 11 can still be stepped down to 10. A field without
            // a range does not step.
            auto range = facts().veditdigit_minmax.find([w](const MinMax& m) { return m.field == w; });
            if (!range || next < range->min || next > range->max) return Answer::done();
            plat::set_text(edit, std::to_string(next));
            // The focus is handed down from here to the inner VEDIT and on to its edit, which
            // selects the new number.
            plat::set_focus(w);
            return Answer::done();
        }
        case Ev::control: {
            if (e.id != inner_id) return Answer::declined();
            Win field = plat::child_by_id(w, inner_id);
            if (e.note == Note::losefocus) {
                // Copied but not passed on: unlike a change, a lost focus is not reported to the
                // number field's parent.
                plat::set_text(w, plat::text(field));
                return Answer::done();
            }
            if (e.note == Note::modified) {
                // The inner field took over its edit's text before sending this notice, so its own
                // text is already current.
                plat::set_text(w, plat::text(field));
                tell_parent(w, Note::modified);
                return Answer::done();
            }
            return Answer::declined();
        }
        case Ev::getfocus: {
            if (Win field = plat::child_by_id(w, inner_id)) plat::set_focus(field);
            return Answer::done();
        }
        case Ev::state: {
            Win field = plat::child_by_id(w, inner_id);
            // The text goes down one level only; the inner VEDIT passes it to its edit in the same
            // way. Enabling goes to the arrows too.
            return on_state(e, field, {field, plat::child_by_id(w, arrows_id)});
        }
        case Ev::destroy:
            // The entry is keyed by the window and must go with it, or the count of ranges would
            // include dead fields.
            facts().veditdigit_minmax.remove_first([w](const MinMax& m) { return m.field == w; });
            return Answer::declined();
        default: return Answer::declined();
    }
}

Win field_with_side_control(Win w, plat::Ctl kind, unsigned style) {
    Rect c = plat::client_rect(w);
    const int W = c.width(), H = c.height();
    // Must come before the inner VEDIT is made, because that one takes its font from its parent,
    // which is this window.
    plat::set_font(w, plat::font_of(plat::parent_of(w)));
    plat::create_class(w, "VEDIT", inner_id, c, plat::text(w), plat::st_none);
    // A near square, 2 pixels off the edges: with W 120 and H 20 it spans 100 to 118 across and 2
    // to 18 down.
    Win side = plat::create_control(w, kind, arrows_id, Rect{W - H, 2, W - 2, H - 2}, "", style);
    plat::raise_child(side);
    plat::composite_tab_stop(w);
    return side;
}

Win field_in(Win dialog, int id) {
    Win field = plat::child_by_id(dialog, id);
    if (!field) throw plat::RunError(plat::err_no_control, "no control " + std::to_string(id));
    return field;
}

void veditdigit_set_minmax(Win dialog, int id, int min, int max) {
    // field_in raises its error before anything is added, so a wrong id leaves the ranges as they
    // were.
    facts().veditdigit_minmax.add(MinMax{field_in(dialog, id), min, max});
}

std::size_t veditdigit_range_count() {
    return facts().veditdigit_minmax.size();
}

void vctl_register_classes() {
    // The number and list fields depend on this class as well: both create a VEDIT inside
    // themselves by its name.
    plat::register_class("VEDIT", vedit_eh);
    plat::register_class("VEDITDIGIT", veditdigit_eh);
    plat::register_class("VLISTEDIT", vlistedit_eh);
    plat::register_class("VGROUPBOX", vgroupbox_eh);
}

}  // namespace controls
