// The log box: a self-drawn list of log lines, each with the picture of its
// level, its own horizontal scroll bar and a right-click menu of log detail.
#include <algorithm>
#include <string>
#include <unordered_map>

#include "app/app.h"
#include "app/mainwin.h"
#include "core/datafile.h"
#include "core/globals.h"
#include "core/ids.h"
#include "core/log.h"
#include "core/pictures.h"
#include "platform/gui.h"

namespace app {

using namespace core;

using plat::Answer;
using plat::Colour;
using plat::Dc;
using plat::Ev;
using plat::Event;
using plat::MenuItem;
using plat::Note;
using plat::Rect;
using plat::SysColour;
using plat::sys_colour;

namespace {

constexpr int id_list = 1;
constexpr int id_hbar = 2;
constexpr int line_step = 10;

Colour line_colour(const std::string& code) {
    auto is = [&](LogLevel l) { return code == log_level_code(l); };
    if (is(LogLevel::error)) return plat::rgb(255, 224, 224);
    if (is(LogLevel::sent) || is(LogLevel::sending)) return plat::rgb(224, 224, 255);
    if (is(LogLevel::received) || is(LogLevel::receiving)) return plat::rgb(224, 255, 224);
    return sys_colour(SysColour::window);
}

// The right-button press on the list opens the log detail menu.
Answer lb_sub_eh(Win, const Event& e) {
    if (e.kind != Ev::mousedown || e.button != plat::btn_right) return Answer::declined();
    auto commands = cfgi_get("_view_", "commands");
    auto responses = cfgi_get("_view_", "responses");
    auto noop = cfgi_get("_view_", "noop");
    if (!commands || !responses || !noop) return Answer::declined();
    auto entry = [](int id, const char* caption, std::int64_t v) {
        MenuItem m = MenuItem::item(id, caption);
        m.checked = v == 1;
        return m;
    };
    MenuItem logbox = MenuItem::item(cmd_view_logbox, "Logbox");
    logbox.checked = true;
    plat::Menu menu = {logbox, MenuItem::item(menu_logbox_detail, "Logbox detalization",
                                              {entry(cmd_view_commands, "Show sent FTP commands", *commands),
                                               entry(cmd_view_responses, "Show received FTP responses", *responses),
                                               entry(cmd_view_noop, "Show NOOP command send/receive", *noop)})};
    plat::popup_menu(global_facts().main, menu, plat::cursor_x(), plat::cursor_y());
    return Answer::done();
}

// Lines only come at the end, or all go at once, so the widest line seen is
// kept and only the lines added since are measured: measuring every line
// for each new one slowed a long run down with every line it logged.
// A run logs the same lines with other numbers in them ("Sending" and a
// path, "227 Entering Passive Mode"): where the font's digits are alike,
// one of them is measured for all.
struct Widest {
    Win list = plat::no_win;
    plat::Font font;
    int lines = 0;
    std::string last;  // the last line measured, to see that it is still there
    int width = 0;
    std::unordered_map<std::string, int> by_shape;  // widths by the line with its digits made 0
};

int line_width(Widest& c, const std::string& line) {
    if (!plat::digits_alike(c.font)) return plat::text_extent(c.font, line).w;
    std::string shape = line;
    for (char& ch : shape)
        if (ch >= '1' && ch <= '9') ch = '0';
    if (auto it = c.by_shape.find(shape); it != c.by_shape.end()) return it->second;
    if (c.by_shape.size() >= 4096) c.by_shape.clear();
    int w = plat::text_extent(c.font, line).w;
    c.by_shape.emplace(std::move(shape), w);
    return w;
}

int widest_line(Win list, const plat::Font& f) {
    // Outlives a reset of the program's facts: checked against its list, font
    // and last line on each call.
    static Widest c;
    int n = plat::list_count(list);
    if (c.list != list || !(c.font == f) || n < c.lines || (c.lines > 0 && plat::list_item(list, c.lines - 1) != c.last))
        c = Widest{list, f, 0, {}, 0, {}};
    for (int i = c.lines; i < n; ++i) {
        c.last = plat::list_item(list, i);
        if (plat::text_width_bound(f, c.last) + 22 <= c.width) continue;  // cannot be the widest
        c.width = std::max(c.width, line_width(c, c.last) + 22);
    }
    c.lines = n;
    return c.width;
}

// What the last layout was made for: a new line that leaves all three as
// they were needs no new layout, so logging a line stays cheap.
struct Laid {
    Win box = plat::no_win;
    int w = -1, h = -1, widest = -1;
};
Laid& laid() {
    // Outlives a reset of the program's facts: compared with the box and its size before use.
    static Laid l;
    return l;
}

Answer layout(Win w, int W, int H) {
    Win list = plat::child_by_id(w, id_list);
    Win bar = plat::child_by_id(w, id_hbar);
    plat::move(list, Rect{2, 2, W - 2, H - 2});
    plat::move(bar, Rect{2, H - 17, W - 2, H - 2});
    plat::show(bar, false);
    plat::enable(bar, false);
    int widest = widest_line(list, plat::font_of(w));
    laid() = Laid{w, W, H, widest};
    if (widest > W) {
        plat::invalidate(list);
        plat::move(list, Rect{2, 2, W - 2, H - 17});
        plat::scroll_set_range(bar, 0, widest);
        plat::scroll_set_page(bar, W);
        plat::enable(bar, true);
        plat::show(bar, true);
    } else {
        Event back = Event::of(Ev::hscroll);
        back.id = id_hbar;
        back.ctl = bar;
        back.note = Note::thumb_track;
        back.data = 0;
        plat::send(w, back);
    }
    plat::invalidate(w);
    return Answer::done();
}

Answer scroll(Win w, const Event& e) {
    Win bar = plat::child_by_id(w, id_hbar);
    Win list = plat::child_by_id(w, id_list);
    int old = plat::scroll_pos(bar);
    switch (e.note) {
        case Note::page_up:
        case Note::page_down: {
            Event line = e;
            line.note = e.note == Note::page_up ? Note::line_up : Note::line_down;
            return plat::send(w, line);
        }
        case Note::thumb_track: {
            int n = static_cast<int>(e.data);
            plat::scroll_set_pos(bar, n);
            plat::scroll_client(list, old - n, 0);
            return Answer::done();
        }
        case Note::line_up:
        case Note::line_down: {
            int step = e.note == Note::line_up ? line_step : -line_step;
            int pos = old - step;
            int limit = plat::scroll_max(bar) - plat::scroll_page(bar);
            if (pos >= 0 && pos <= limit) {
                plat::scroll_set_pos(bar, pos);
                plat::scroll_client(list, step, 0);
            } else if (old > limit / 2) {
                plat::scroll_set_pos(bar, limit);
                plat::scroll_client(list, old - limit, 0);
            } else {
                plat::scroll_set_pos(bar, 0);
                plat::scroll_client(list, old, 0);
            }
            return Answer::done();
        }
        default: return Answer::declined();
    }
}

Answer draw_line(Win w, const Event& e) {
    if (e.lparam == plat::oda_focus) return Answer::done();  // no focus rectangle, ever
    std::string text = plat::list_item(e.ctl, e.id);
    std::string code = text.substr(0, 2);
    std::string message = text.size() > 2 ? text.substr(2) : std::string();
    int p = plat::scroll_pos(plat::child_by_id(w, id_hbar));
    int right = plat::client_rect(e.ctl).r;
    bool selected = e.item_state & plat::ods_selected;
    Colour back = selected ? sys_colour(SysColour::highlight) : line_colour(code);
    Dc dc(e.ctl);
    dc.fill_rect(Rect{e.rect.l, e.rect.t, right, e.rect.b}, back);
    image_code_draw(dc, 2 - p, e.rect.t, code, back);
    dc.set_bk_colour(back);
    dc.set_text_colour(sys_colour(selected ? SysColour::highlighttext : SysColour::windowtext));
    dc.draw_text(Rect{20 - p, e.rect.t, right, e.rect.b}, message,
                 plat::dt_left | plat::dt_singleline | plat::dt_noprefix);
    return Answer::done();
}

Answer frame(Win w) {
    Rect c = plat::client_rect(w);
    int cw = c.width(), ch = c.height();
    Dc dc(w);
    dc.fill_rect(c, sys_colour(SysColour::btnface));
    dc.set_pen(sys_colour(SysColour::btnshadow));
    dc.polyline({{0, ch - 1}, {0, 0}, {cw - 1, 0}});
    dc.polyline({{1, ch - 1}, {1, 1}, {cw - 1, 1}});
    dc.set_pen(sys_colour(SysColour::btnhighlight));
    dc.polyline({{0, ch - 1}, {cw - 1, ch - 1}, {cw - 1, 0}});
    dc.set_pen(sys_colour(SysColour::btnface));
    dc.polyline({{0, ch - 2}, {cw - 2, ch - 2}, {cw - 2, 0}});
    return Answer::done();
}

}  // namespace

// A new line goes at the end and is selected, so the newest line shows.
void log_box_append(const std::string& line) {
    Win box = plat::child_by_id(global_facts().main, id_log_box);
    Win list = plat::child_by_id(box, 1);
    if (!list) return;
    plat::list_add(list, line);
    plat::Rect c = plat::client_rect(box);
    const Laid& l = laid();
    if (l.box != box || l.w != c.width() || l.h != c.height() || l.widest != widest_line(list, plat::font_of(box)))
        plat::send(box, plat::Event::size(c.width(), c.height()));
    plat::list_select(list, plat::list_count(list) - 1);
}

Answer listbox_eh(Win w, const Event& e) {
    switch (e.kind) {
        case Ev::create: {
            // The log box and its list take the main window's font.
            plat::Font f = plat::font_of(plat::parent_of(w));
            plat::set_font(w, f);
            Win list = plat::create_control(w, plat::Ctl::listbox, id_list, Rect{0, 0, 1, 1}, "",
                                            plat::st_clip_siblings | plat::st_owner_draw | plat::st_many_rows);
            plat::set_font(list, f);
            plat::subclass(list, lb_sub_eh);
            plat::create_control(w, plat::Ctl::hscroll, id_hbar, Rect{1, 1, 2, 2}, "",
                                 plat::st_invisible | plat::st_disabled);
            return Answer::done();
        }
        case Ev::size: return layout(w, e.x, e.y);
        case Ev::ownermeasureitem: {
            int h = std::max(15, plat::text_extent(plat::font_of(w), "l").h + 2);
            return Answer::done(plat::measure_answer(1024, h));
        }
        case Ev::ownerdraw: return draw_line(w, e);
        case Ev::update: return frame(w);
        case Ev::erasebackground: return Answer::done();
        case Ev::hscroll:
            if (e.id == id_hbar) return scroll(w, e);
            return Answer::declined();
        case Ev::control:
            if (e.id == id_list)
                return plat::send(plat::parent_of(w), Event::control(plat::id_of(w), e.ctl, e.note));
            return Answer::declined();
        default: return Answer::declined();
    }
}

}  // namespace app
