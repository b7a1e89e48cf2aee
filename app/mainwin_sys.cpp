// The main window's smaller duties: its own surface, the owner-drawn menu
// items, hiding into the tray and the menu hints in the status line.
#include "app/app.h"
#include "app/mainwin.h"
#include "controls/controls.h"
#include "core/datafile.h"
#include "core/globals.h"
#include "core/ids.h"
#include "core/keys.h"
#include "core/log.h"
#include "core/statusline.h"
#include "panes/panes.h"
#include "platform/dialogs.h"
#include "platform/draw.h"
#include "platform/gui.h"

namespace app {

using namespace core;

using plat::Answer;
using plat::Dc;
using plat::Ev;
using plat::Event;
using plat::Rect;
using plat::SysColour;
using plat::sys_colour;

namespace {

// Repaints the whole client area on each update. The lowest separator and the "Site" label take
// their position from the site list's current rectangle, so they follow that control when it moves
// or changes height.
Answer paint(Win w) {
    Rect c = plat::client_rect(w);
    int W = c.r;
    Rect s = plat::rect_of(global_facts().site_list);
    int b = s.b;
    Dc dc(w);
    dc.fill_rect(c, sys_colour(SysColour::btnface));
    int tw = dc.text_extent("Site").w;
    dc.draw_text(Rect{4, s.t, tw + 8, b}, "Site", plat::dt_center | plat::dt_vcenter | plat::dt_singleline);
    // Draws one pass of the separators. Called with shift 0 and then 1 in a second colour, it
    // gives an etched look: with b at 30 the lowest line lands on y 34, then 35, and the upright
    // at x 77 gets its twin at 78.
    auto lines = [&](int shift) {
        dc.polyline({{0, 0 + shift}, {W, 0 + shift}});
        dc.polyline({{0, 37 + shift}, {W, 37 + shift}});
        dc.polyline({{0, b + 4 + shift}, {W, b + 4 + shift}});
        for (int x : {77, 133, 239}) dc.polyline({{x + shift, 7}, {x + shift, 33}});
    };
    dc.set_pen(sys_colour(SysColour::appworkspace));
    lines(0);
    dc.set_pen(sys_colour(SysColour::window));
    lines(1);
    // The fill above covers the full client rectangle, so the status line is told to repaint after
    // it.
    plat::invalidate(plat::child_by_id(w, id_status_line));
    return Answer::done();
}

Answer native(Win w, const Event& e) {
    switch (e.msg) {
        case msg_tray:
            if (e.wparam != tray_id || e.lparam != plat::mm_lbuttondblclk) return Answer::declined();
            // Undoes the hiding done under nm_syscommand: the window is made visible before it is
            // restored, raised and given the focus.
            plat::show(w, true);
            plat::set_show_state(w, plat::Show::normal);
            plat::foreground(w);
            plat::set_focus(w);
            plat::bring_to_top(w);
            return Answer::done();
        case plat::nm_syscommand:
            if (e.wparam != plat::sc_minimize) return Answer::declined();
            // Hidden, the window is reachable only through the tray icon, so
            // it hides only while that icon really shows.
            if (cfgi_get("_options_", core::key::behavior_tray) != 1 || !tray_icon_shown()) return Answer::declined();
            plat::show(w, false);
            return Answer::done();
        case plat::nm_menuselect:
            // The low word holds the item's id, the high word its flags: 0x00800065 gives 0x65, or
            // 101. An item without a hint leaves the previous text standing.
            if (auto hint = controls::hint_text(static_cast<int>(e.wparam & 0xFFFF))) status_hint_show(*hint);
            return Answer::declined();
        case plat::nm_exitmenuloop:
            // Clears the last hint, which nm_menuselect never removes itself.
            status_text_set("");
            return Answer::done();
        default: return Answer::declined();
    }
}

}  // namespace

Answer mainwin_sys_clauses(Win w, const Event& e) {
    switch (e.kind) {
        case Ev::update: return paint(w);
        case Ev::ownermeasureitem:
        // Measuring and drawing share one handler, which receives the whole event.
        case Ev::ownerdraw: return controls::menu_item_event(w, e);
        case Ev::native: return native(w, e);
        default: return Answer::declined();
    }
}

}  // namespace app
