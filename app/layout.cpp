// The main window's layout: every child below the tool buttons is placed
// here, from the client size, the view items and the border positions.
#include <cmath>

#include "app/app.h"
#include "app/clauses_internal.h"
#include "core/datafile.h"
#include "core/globals.h"
#include "core/ids.h"

namespace app {

using namespace core;

using plat::Answer;
using plat::Rect;

namespace {

// Halves round away from zero: 50 percent of 601 is 300.5 and gives 301.
int percent_of(int whole, std::int64_t percent) {
    return static_cast<int>(std::lround(static_cast<double>(whole) * static_cast<double>(percent) / 100.0));
}

void place(Win main, int id, Rect r) {
    if (Win c = plat::child_by_id(main, id)) plat::move(c, r);
}

}  // namespace

// Reads everything anew on each call, so it can be sent after any change of a view item or border.
// Size events also come without an open data file; they are declined, as they are when an item is
// missing, and the children stay put.
Answer layout_clause(Win w) {
    if (!global_facts().data) return Answer::declined();
    Rect client = plat::client_rect(w);
    const int W = client.r, H = client.b;
    auto L = cfgi_get("_view_", "logbox");
    auto T = cfgi_get("_view_", "tree");
    auto T2 = cfgi_get("_view_", "tree2");
    auto hborder = cfgi_get("_other_", "hborder");
    auto vborder = cfgi_get("_other_", "vborder");
    if (!L || !T || !T2 || !hborder || !vborder) return Answer::declined();
    const bool log_on = *L != 0, local_on = *T != 0, remote_on = *T2 != 0;
    const bool panes = local_on || remote_on;

    plat::Size site = plat::text_extent(plat::font_of(w), "Site");
    Win list = global_facts().site_list;
    // The height includes the dropped list: with text 13 high it is 10 * 17 = 170.
    if (list) plat::move(list, Rect{site.w + 12, 44, W - 1, 44 + 10 * (site.h + 4)});
    // The list's closed part is as high as the system makes it.
    const int top = plat::rect_of(list).b + 10;

    // With the local pane off, x stays 1 and that pane gets no width.
    int x = 1;
    if (local_on && remote_on)
        x = percent_of(W, *vborder);
    else if (local_on)
        x = W - 1;
    const int y = log_on ? percent_of(H, *hborder) : H - 29;

    place(w, id_local_pane, Rect{1, top, x, y});
    // The 5 pixels leave room for the vertical border, which lies from x + 1 to x + 4.
    const int rl = local_on ? x + 5 : 1;
    const int rr = remote_on ? W - 1 : rl;
    place(w, id_remote_pane, Rect{rl, top, rr, y});
    // Without the log box the border gets no height, so there is nothing to drag.
    if (panes)
        place(w, id_hborder, log_on ? Rect{1, y + 1, W - 1, y + 4} : Rect{1, y + 1, W - 1, y + 1});
    else
        place(w, id_hborder, Rect{1, top, W - 1, top});
    place(w, id_vborder, local_on && remote_on ? Rect{x + 1, top, x + 4, y} : Rect{x + 1, top, x + 1, y});
    // With a height of 600 and y at 420 the log box runs from 425 to 571; switched off, it has no
    // height.
    const int lt = panes ? y + 5 : top;
    place(w, id_log_box, Rect{1, lt, W - 1, log_on ? H - 29 : lt});
    place(w, id_status_line, Rect{0, H - 26, W, H - 2});

    plat::invalidate(w);
    return Answer::done();
}

}  // namespace app
