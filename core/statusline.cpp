// The status line: status text, picture, speed and the two progress rows,
// and the start-up tick that opens the tip of the day.
#include <algorithm>
#include <cmath>

#include "core/statusline.h"

#include "core/datafile.h"
#include "core/dialogs.h"
#include "core/globals.h"
#include "core/ids.h"
#include "core/keys.h"
#include "core/pictures.h"

namespace core {

using plat::Answer;
using plat::Dc;
using plat::Ev;
using plat::Event;
using plat::Rect;
using plat::SysColour;
using plat::sys_colour;

namespace {

// The facts of the status line and of the progress rows.
struct StatusFacts {
    plat::Facts<std::string> icon;
    int speed_timer = 0;               // runs while bytes move
    std::uint64_t speed_moved_at = 0;  // the tick of the last bytes
    std::optional<int> myprogress_data1;  // current file, percent
    std::optional<int> myprogress_data2;  // whole run, percent
    // The longest fill each row shows, or will show until the bar's next
    // paint: a repaint draws less where it is longer than the row's value.
    std::optional<int> drawn1, drawn2;
    bool hint_shown = false;              // a hint covers the line until its next repaint
};
StatusFacts& facts() { return module_facts<StatusFacts>(); }

Win status_line() { return plat::child_by_id(global_facts().main, id_status_line); }

constexpr std::uint64_t speed_still_ms = 1000;

void speed_text_set(std::int64_t bytes_per_second) {
    Win field = plat::child_by_id(status_line(), id_speed);
    if (field != plat::no_win) plat::set_text(field, std::to_string(bytes_per_second) + " b/s");
}

void speed_watch_end() {
    int& timer = facts().speed_timer;
    if (timer) plat::timer_kill(status_line(), timer);
    timer = 0;
}

Answer text_field_eh(Win w, const Event& e) {
    if (e.kind != Ev::update) return Answer::done();
    Dc dc(w);
    Rect c = plat::client_rect(w);
    dc.set_text_colour(sys_colour(SysColour::windowtext));
    dc.set_bk_colour(sys_colour(SysColour::btnface));
    dc.fill_rect(c, sys_colour(SysColour::btnface));
    std::string t = plat::text(w);
    int tw = dc.text_extent(t).w;
    dc.draw_text(Rect{0, 2, tw, c.b}, t, plat::dt_left | plat::dt_noprefix);
    return Answer::done();
}

// Upper-left edges dark, lower-right edges light: a sunken box.
void sunken_boxes(Dc& dc, const std::vector<Rect>& boxes) {
    dc.set_pen(sys_colour(SysColour::appworkspace));
    for (const Rect& b : boxes) dc.polyline({{b.l, b.b}, {b.l, b.t}, {b.r, b.t}});
    dc.set_pen(sys_colour(SysColour::window));
    for (const Rect& b : boxes) dc.polyline({{b.l, b.b}, {b.r, b.b}, {b.r, b.t}});
}

Answer paint(Win w) {
    plat::overlay_clear(w);  // a hint lasts until the next repaint
    facts().hint_shown = false;
    Rect c = plat::client_rect(w);
    Rect f1 = plat::rect_of(plat::child_by_id(w, id_status_text));
    Rect f3 = plat::rect_of(plat::child_by_id(w, id_speed));
    Rect text_box{f1.l - 4, f1.t - 1, f1.r + 1, f1.b + 1};
    Rect speed_box{f3.l - 4, f3.t - 3, f3.r + 1, f3.b + 1};
    Rect picture_box{f1.r + 6, f1.t - 1, f3.l - 9, f1.b + 1};
    {
        Dc dc(w);
        dc.fill_rect(c, sys_colour(SysColour::btnface));
        sunken_boxes(dc, {text_box, speed_box, picture_box});
    }
    if (Win bar = plat::child_by_id(w, id_progress)) plat::send(bar, Event::of(Ev::update));
    std::string code = facts().icon.first().value_or("00");
    image_code_draw(picture_box.l + picture_box.width() / 2 - 7, picture_box.t + picture_box.height() / 2 - 7, code,
                    sys_colour(SysColour::btnface), w);
    return Answer::done();
}

// ---------------------------------------------------------------- progress rows

int percent(std::uint32_t done, std::uint32_t total) {
    return static_cast<int>(std::trunc(static_cast<double>(done) / static_cast<double>(total) * 100.0 + 0.5));
}

void row_fill(Dc& dc, Win bar, bool upper, std::optional<int> p) {
    if (!p) return;
    Rect c = plat::client_rect(bar);
    int w = c.width(), h = c.height();
    int x = static_cast<int>(std::lround(static_cast<double>((w - 4) * *p) / 100.0)) + 2;
    if (x == 2) return;
    plat::Colour hl = sys_colour(SysColour::highlight);
    dc.set_pen(hl);
    dc.set_brush(hl);
    dc.rectangle(upper ? Rect{2, 2, x, h / 2 - 3} : Rect{2, h / 2 + 4, x, h - 2});
}

// Whether the bar shows a fill longer than its row's value, which only a
// repaint of the bar takes away.
bool bar_outgrown() {
    auto& f = facts();
    auto longer = [](const std::optional<int>& drawn, const std::optional<int>& value) {
        return drawn && *drawn > 0 && (!value || *drawn > *value);
    };
    return longer(f.drawn1, f.myprogress_data1) || longer(f.drawn2, f.myprogress_data2);
}

void row_set(bool upper, std::uint32_t done, std::uint32_t total) {
    if (done > total) return;
    auto& row = upper ? facts().myprogress_data1 : facts().myprogress_data2;
    auto& drawn = upper ? facts().drawn1 : facts().drawn2;
    row.reset();
    if (total == 0) return;
    row = percent(done, total);
    Win bar = plat::child_by_id(status_line(), id_progress);
    if (!bar) return;
    {
        Dc dc(bar);
        row_fill(dc, bar, upper, row);
    }
    drawn = std::max(drawn.value_or(0), *row);
    if (done == 0) {
        plat::invalidate(bar);
        drawn = row;  // the paint to come draws what the row holds
    }
}

}  // namespace

Answer statusline_eh(Win w, const Event& e) {
    switch (e.kind) {
        case Ev::create: {
            plat::create_child(w, id_status_text, Rect{0, 0, 0, 0}, "", 0, text_field_eh);
            plat::create_class(w, "MYPROGRESS", id_progress, Rect{1, 1, 2, 2}, "", 0);
            Win speed = plat::create_control(w, plat::Ctl::static_text, id_speed, Rect{2, 2, 3, 3}, "0 b/s", 0);
            plat::Font f = plat::font_of(plat::parent_of(w));
            plat::set_font(plat::child_by_id(w, id_status_text), f);
            plat::set_font(w, f);
            plat::set_font(speed, f);
            facts().icon.set("00");
            facts().speed_timer = 0;
            facts().myprogress_data1.reset();
            facts().myprogress_data2.reset();
            return Answer::done();
        }
        case Ev::size: {
            int W = plat::client_rect(w).width();
            plat::move(plat::child_by_id(w, id_status_text), Rect{5, 1, W - 250, 22});
            plat::move(plat::child_by_id(w, id_speed), Rect{W - 211, 3, W - 111, 22});
            plat::move(plat::child_by_id(w, id_progress), Rect{W - 101, 0, W - 1, 24});
            plat::invalidate(w);
            return Answer::done();
        }
        case Ev::update: return paint(w);
        case Ev::timer: {
            if (e.id == facts().speed_timer && e.id != 0) {
                // Looked at again when a second without bytes could have
                // passed, not every quarter second while they move.
                const std::uint64_t still = plat::tick_count() - facts().speed_moved_at;
                if (still < speed_still_ms) {
                    plat::timer_kill(w, e.id);
                    facts().speed_timer = plat::timer_start(w, static_cast<int>(speed_still_ms - still));
                    return Answer::done();
                }
                speed_watch_end();
                speed_text_set(0);
                return Answer::done();
            }
            // The start-up tick happens once.
            plat::timer_kill(w, e.id);
            if (cfgi_get("_options_", core::key::behavior_show) != 1) return Answer::declined();
            tip_of_the_day_show(global_facts().main);
            return Answer::done();
        }
        default: return Answer::declined();
    }
}

bool status_text_set(const std::string& given) {
    std::string text = given;
    while (!text.empty() && text[0] == '`') {
        if (text.size() < 3) return false;
        text.erase(0, 3);
    }
    Win line = status_line();
    Win field = plat::child_by_id(line, id_status_text);
    if (text.empty()) {
        status_icon_set("00");
        plat::set_text(field, "");
        return true;
    }
    // A run sets the same text again and again: what is shown already is
    // not painted again.
    if (plat::text(field) == text && !facts().hint_shown) return true;
    plat::set_text(field, text);
    // The field repaints itself with the new text. The rest of the line
    // shows what its repaint would show, but for a hint over it or a fill
    // longer than its row's value: only then is all of it painted again.
    if (facts().hint_shown || bar_outgrown()) plat::invalidate(line);
    return true;
}

void status_hint_show(const std::string& text) {
    Win line = status_line();
    if (!line) return;
    facts().hint_shown = true;
    Dc dc = Dc::over_children(line);
    dc.fill_rect(plat::client_rect(line), sys_colour(SysColour::btnface));
    image_code_draw(dc, 3, 3, "21", sys_colour(SysColour::btnface));
    dc.text_baseline(25, 18, text);
}

void status_icon_set(const std::string& code) {
    if (facts().icon.first() == code && !facts().hint_shown) return;  // shown already
    facts().icon.set(code);
    plat::invalidate(status_line());
}

Answer progress_eh(Win w, const Event& e) {
    if (e.kind != Ev::update) return Answer::declined();
    Rect c = plat::client_rect(w);
    int W = c.width(), H = c.height();
    Dc dc(w);
    dc.fill_rect(c, sys_colour(SysColour::btnface));
    dc.set_pen(sys_colour(SysColour::btnshadow));
    dc.polyline({{0, H - 1}, {0, 0}, {W - 1, 0}});
    dc.polyline({{0, H / 2 + 2}, {W, H / 2 + 2}});
    dc.set_pen(sys_colour(SysColour::btnhighlight));
    dc.polyline({{0, H - 1}, {W - 1, H - 1}, {W - 1, 0}});
    dc.polyline({{0, H / 2 - 2}, {W, H / 2 - 2}});
    dc.set_pen(sys_colour(SysColour::btnface));
    for (int y : {H / 2, H / 2 + 1, H / 2 - 1}) dc.polyline({{0, y}, {W, y}});
    row_fill(dc, w, true, facts().myprogress_data1);
    row_fill(dc, w, false, facts().myprogress_data2);
    facts().drawn1 = facts().myprogress_data1;
    facts().drawn2 = facts().myprogress_data2;
    return Answer::done();
}

void speed_moved(std::optional<std::int64_t> bytes_per_second) {
    facts().speed_moved_at = plat::tick_count();
    if (bytes_per_second) speed_text_set(*bytes_per_second);
    int& timer = facts().speed_timer;
    if (!timer && status_line()) timer = plat::timer_start(status_line(), static_cast<int>(speed_still_ms));
}

int speed_watch_timer() { return facts().speed_timer; }

void speed_clear() {
    speed_watch_end();
    speed_text_set(0);
}

void progress_file_set(std::uint32_t done, std::uint32_t total) { row_set(true, done, total); }
void progress_whole_set(std::uint32_t done, std::uint32_t total) { row_set(false, done, total); }

}  // namespace core
