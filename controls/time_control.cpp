// "TIME_CONTROL": a time of day as hours and minutes, two borderless fields
// with a colon between them and a square spin bar, in a sunken frame. The
// control's text (" H:MM" or "HH:MM") is its value; the fields are loaded
// from it when the control is made and whenever the text is set from
// outside. Every change of a field goes into the text at once, kept inside
// the day and padded, so a time confirmed with Enter is the one saved; a
// field shows that padded value itself when it loses the focus.
#include <optional>
#include <string>

#include "controls/controls.h"
#include "core/globals.h"
#include "platform/handler_chain.h"
#include "platform/dlgpkg.h"
#include "platform/draw.h"
#include "platform/error.h"
#include "platform/facts.h"
#include "platform/paint.h"

namespace controls {

using plat::Answer;
using plat::Ev;
using plat::Event;
using plat::Note;
using plat::Rect;
using plat::SysColour;
using plat::Win;

namespace {

constexpr int hours_id = 666, minutes_id = 667, spin_id = 668;
constexpr int key_left = 37, key_up = 38, key_right = 39, key_down = 40;

// The kind of field (hours or minutes) the spin bar and the arrow keys
// change, shared by every time field.
struct TimeFacts {
    plat::Facts<int> selected;
    bool loading = false;     // the fields are being set from the control's text
    bool rebuilding = false;  // the control's text is being set from the fields
    bool stepping = false;  // a step sets the field: its value may run past two digits
};
TimeFacts& facts() { return core::module_facts<TimeFacts>(); }

plat::Colour sys(SysColour c) { return plat::sys_colour(c); }

void set_if_changed(Win w, const std::string& t) {
    if (w && plat::text(w) != t) plat::set_text(w, t);
}

void fields_from_text(Win w) {
    const std::string t = plat::text(w);
    TimeFacts& f = facts();
    if (t.size() < 3 || f.rebuilding) return;
    const bool was = f.loading;
    f.loading = true;
    set_if_changed(plat::child_by_id(w, hours_id), t.substr(0, 2));
    set_if_changed(plat::child_by_id(w, minutes_id), t.substr(3));
    f.loading = was;
}

// The field takes the focus with both its characters selected and becomes current.
void field_select(Win field) {
    plat::set_focus(field);
    plat::edit_set_selection(field, 0, 2);
    facts().selected.set(plat::id_of(field));
}

// A decimal integer, blanks around it and a leading minus allowed.
std::optional<long> field_number(const std::string& s) {
    std::size_t b = s.find_first_not_of(' '), e = s.find_last_not_of(' ');
    if (b == std::string::npos) return std::nullopt;
    std::string d = s.substr(b, e - b + 1);
    bool negative = d[0] == '-';
    if (negative) d.erase(0, 1);
    if (d.empty() || d.size() > 9 || d.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
    long v = std::stol(d);
    return negative ? -v : v;
}

// The stepped value as the field shows it: only -1 and one past the top wrap.
std::string normalised(int field_id, const std::string& t) {
    const bool hours = field_id == hours_id;
    if (t == "-1") return hours ? "23" : "59";
    if (hours && t == "24") return " 0";
    if (!hours && t == "60") return "00";
    if (t.size() == 1) return (hours ? " " : "0") + t;
    return t;
}

// What a typed value becomes when its field loses the focus: kept inside the
// day, a single digit padded.
std::string committed(int field_id, const std::string& t) {
    const bool hours = field_id == hours_id;
    auto v = field_number(t);
    if (v && *v > (hours ? 23 : 59)) return hours ? "23" : "59";
    if (t.size() != 1) return t;
    return (hours ? " " : "0") + t;
}

// The field's part of the control's text: its last good value.
std::string kept_part(Win w, int field_id) {
    const std::string t = plat::text(w);
    if (t.size() < 3) return field_id == hours_id ? " 0" : "00";
    return field_id == hours_id ? t.substr(0, 2) : t.substr(3);
}

// What a field holding t gives the control's text; its last good value
// when t is no number.
std::string part_of(Win w, int field_id, const std::string& t) {
    return field_number(t) ? committed(field_id, t) : kept_part(w, field_id);
}

// The control's text made from its fields; the fields keep what they show.
void text_from_fields(Win w) {
    Win h = plat::child_by_id(w, hours_id), m = plat::child_by_id(w, minutes_id);
    if (!h || !m) return;
    TimeFacts& f = facts();
    const bool was = f.rebuilding;
    f.rebuilding = true;
    set_if_changed(w, part_of(w, hours_id, plat::text(h)) + ":" + part_of(w, minutes_id, plat::text(m)));
    f.rebuilding = was;
}

// A field changed: a number of at most two digits (or the result of a step)
// goes on into the control's text; anything else (pasted or dropped) gives
// way to the field's last good value.
void field_changed(Win w, Win field) {
    const TimeFacts& f = facts();
    if (f.loading) return;
    const std::string t = plat::text(field);
    if (!field_number(t) || (t.size() > 2 && !f.stepping)) {
        set_if_changed(field, kept_part(w, plat::id_of(field)));
        return;
    }
    text_from_fields(w);
}

void step(Win w, Note n) {
    Win field = plat::child_by_id(w, *facts().selected.first());
    if (!field) return;
    auto v = field_number(plat::text(field));
    if (!v) return;
    const long next = *v + (n == Note::line_up ? 1 : -1);
    facts().stepping = true;
    plat::set_text(field, normalised(plat::id_of(field), std::to_string(next)));
    facts().stepping = false;
    field_select(field);
}

void paint(Win w) {
    const std::string t = plat::text(w);
    if (t.size() < 3) return;
    Rect c = plat::client_rect(w);
    const int W = c.width(), H = c.height();
    plat::Dc dc(w);
    dc.set_pen(sys(SysColour::appworkspace));
    dc.polyline({{0, H - 2}, {0, 0}, {W, 0}});
    dc.set_pen(sys(SysColour::btnface));
    dc.polyline({{1, H - 2}, {W - 2, H - 2}, {W - 2, 1}});
    dc.set_pen(sys(SysColour::windowtext));
    dc.polyline({{1, H - 2}, {1, 1}, {W - 1, 1}});
    const int w2 = dc.text_extent("00").w;
    const plat::Size colon = dc.text_extent(":");
    const Rect at{w2 + 3, 2, w2 + colon.w + 5, colon.h + 2};
    dc.set_text_colour(sys(SysColour::windowtext));
    dc.draw_text(at, ":", plat::dt_left);
    if (plat::enabled(w)) return;
    dc.fill_rect(Rect{2, 2, W - 2, H - 2}, sys(SysColour::btnface));
    dc.draw_text(at, ":", plat::dt_left);
}

Answer edit_eh(Win time, Win field, const Event& e) {
    const int id = plat::id_of(field);
    switch (e.kind) {
        case Ev::key_down: {
            const int k = static_cast<int>(e.data);
            if (k >= '0' && k <= '9' && !(e.mods & (plat::mod_ctrl | plat::mod_alt))) return Answer::declined();
            // The keys the dialog and the focus order answer go on.
            if (k == plat::key_tab || k == plat::key_return || k == plat::key_escape) return Answer::declined();
            if ((k == key_left || k == key_right) && !(e.mods & plat::mod_ctrl)) {
                if (Win other = plat::child_by_id(time, id == hours_id ? minutes_id : hours_id)) field_select(other);
                return Answer::done();
            }
            if (k == key_up || k == key_down) {
                Event s = Event::of(Ev::vscroll);
                s.id = spin_id;
                s.ctl = field;
                s.note = k == key_up ? Note::line_up : Note::line_down;
                plat::send(time, s);
            }
            return Answer::done();  // every other key does nothing
        }
        case Ev::char_: {
            if (e.data < '0' || e.data > '9') return Answer::done();
            // The field is two digits wide and never scrolls: a third finds no room.
            const int kept = static_cast<int>(plat::text(field).size()) - plat::edit_selection(field).second;
            return kept < 2 ? Answer::declined() : Answer::done();
        }
        case Ev::losefocus:
            set_if_changed(field, part_of(time, id, plat::text(field)));
            plat::send(time, Event::user(0, 0));
            return Answer::done();
        case Ev::mousedown: field_select(field); return Answer::done();
        default: return Answer::declined();
    }
}

Win make_field(Win w, int id, Rect r, const char* text, const plat::Font& font) {
    Win f = plat::create_control(w, plat::Ctl::edit, id, r, text, plat::st_none);
    plat::edit_set_border(f, false);
    // Two digits and a pixel wide: the digits need the whole width.
    plat::edit_set_edge_to_edge(f);
    // No cut, paste or delete by menu: only digits reach the field.
    plat::edit_set_context_menu(f, false);
    plat::set_font(f, font);
    plat::chain_push(f, [w](Win ed, const Event& ev) { return edit_eh(w, ed, ev); });
    return f;
}

void create(Win w) {
    const plat::Font font = plat::font_of(plat::parent_of(w));
    const int H = plat::client_rect(w).height();
    const int A = plat::text_extent(font, "00").w + 1;
    const int B = A + plat::text_extent(font, ":").w + 1;
    const int C = B + A, D = C + 1, E = D + H;
    plat::set_font(w, font);
    plat::set_background(w, sys(SysColour::window));
    Rect r = plat::rect_of(w);
    plat::move(w, Rect{r.l, r.t, r.l + E + 4, r.t + H + 4});
    make_field(w, hours_id, Rect{2, 2, A + 2, H + 2}, "0", font);
    make_field(w, minutes_id, Rect{B + 2, 2, C + 2, H + 2}, "00", font);
    Win spin = plat::create_control(w, plat::Ctl::vscroll, spin_id, Rect{D + 2, 2, E + 2, H + 2}, "", plat::st_none);
    // Kept off both ends, so that both arrows always step.
    plat::scroll_set_range(spin, 0, 2);
    plat::scroll_set_pos(spin, 1);
    plat::composite_tab_stop(w);
    fields_from_text(w);
    plat::invalidate(w);
}

}  // namespace

Answer time_control_eh(Win w, const Event& e) {
    switch (e.kind) {
        case Ev::create: create(w); return Answer::done();
        case Ev::destroy:
            plat::send(w, Event::user(0, 0));
            try {
                plat::dlgpkg_set_custom(plat::parent_of(w), plat::id_of(w), plat::text(w), 0);
            } catch (const plat::RunError&) {
                // Not in a dialog of the package: its values stay as they were.
            }
            return Answer::declined();
        case Ev::update: paint(w); return plat::enabled(w) ? Answer::declined() : Answer::done();
        case Ev::vscroll: {
            if (e.id != spin_id || (e.note != Note::line_up && e.note != Note::line_down)) return Answer::declined();
            if (facts().selected.empty()) {
                if (Win minutes = plat::child_by_id(w, minutes_id)) field_select(minutes);
                if (facts().selected.empty()) return Answer::done();
            }
            step(w, e.note);
            return Answer::done();
        }
        case Ev::getfocus:
            if (Win hours = plat::child_by_id(w, hours_id)) field_select(hours);
            return Answer::done();
        case Ev::user: {
            if (!plat::child_by_id(w, hours_id) || !plat::child_by_id(w, minutes_id)) return Answer::declined();
            text_from_fields(w);
            return Answer::done();
        }
        case Ev::control:
            if (e.note != Note::modified || (e.id != hours_id && e.id != minutes_id)) return Answer::declined();
            field_changed(w, e.ctl);
            return Answer::done();
        case Ev::state: {
            if (e.data == plat::state_text) {
                fields_from_text(w);
                return Answer::done();
            }
            const bool on = e.data == plat::state_enabled;
            if (!on && e.data != plat::state_disabled) return Answer::declined();
            for (int id : {hours_id, minutes_id, spin_id})
                if (Win k = plat::child_by_id(w, id)) plat::enable(k, on);
            if (on) plat::invalidate(w);
            return Answer::done();
        }
        default: return Answer::declined();
    }
}

}  // namespace controls
