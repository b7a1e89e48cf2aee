/*
 * Supplies the pieces the settings dialogs share: placement, prompts, owner-drawn painting and the
 * editing of type rows. The list control itself holds each row as one string with tabs between
 * fields; painting splits it, while editing hands it whole to the Type dialog. Button and list
 * events enter one handler, which answers done or declined and reports changes through a callback.
 * Some branches send the dialog a new control event, so they rely on the dialog passing its events
 * back to that handler.
 */
#include "settings/dialog_parts_internal.h"

#include <algorithm>

#include "controls/dirdlg.h"
#include "core/dialogs.h"
#include "platform/dialogs.h"
#include "platform/dlgpkg.h"
#include "platform/draw.h"

namespace settings {

using plat::Answer;
using plat::Ev;
using plat::Event;
using plat::Note;
using plat::Rect;
using plat::SysColour;
using plat::Win;

void centre_over(Win dlg, Win ref) {
    // With ref from 100 to 500 and a client width of 300, l = 100 + 200 - 150 = 150. Nothing
    // clamps the result, so a dlg larger than ref sticks out on both sides.
    Rect p = plat::rect_now(ref);
    Rect c = plat::client_rect(dlg);
    int l = p.l + (p.r - p.l) / 2 - c.width() / 2;
    int t = p.t + (p.b - p.t) / 2 - c.height() / 2;
    plat::move(dlg, Rect{l, t, l + c.width(), t + c.height()});
}

void error_box(Win parent, const std::string& text) {
    plat::message_box(parent, text, "Error", plat::Icon::stop, plat::Buttons::ok);
}

void help_show(int context) { core::help_show(context); }

bool type_row_draw(const Event& e, const std::vector<int>& stops) {
    if (e.kind != Ev::ownerdraw || e.wparam != plat::odt_listbox) return false;
    plat::Dc dc(e.ctl);
    const bool selected = (e.item_state & plat::ods_selected) != 0;
    dc.fill_rect(e.rect, plat::sys_colour(selected ? SysColour::highlight : SysColour::window));
    plat::Font f = plat::font_of(plat::parent_of(e.ctl));
    dc.set_font(f);
    dc.set_bk_opaque(false);
    dc.set_text_colour(plat::sys_colour(selected ? SysColour::highlighttext : SysColour::windowtext));
    // A tab goes on to the first stop after the text before it; past the
    // last stop, to the next multiple of the last stop's distance.
    std::vector<int> px;
    for (int s : stops) px.push_back(2 + plat::dialog_units(f, Rect{s, 0, 0, 0}).l);
    // With pixel stops 52, 82, 117 and 127 the step is 10, the last gap. The floor of 8 keeps the
    // divisor below positive even when stops coincide.
    const int step = px.empty() ? 32 : std::max(8, px.back() - (px.size() > 1 ? px[px.size() - 2] : 2));
    int x = 2;
    std::size_t start = 0;
    for (;;) {
        std::size_t tab = e.text.find('\t', start);
        std::string field = e.text.substr(start, tab == std::string::npos ? std::string::npos : tab - start);
        dc.draw_text(Rect{x, e.rect.t, e.rect.r, e.rect.b}, field,
                     plat::dt_left | plat::dt_vcenter | plat::dt_singleline | plat::dt_noprefix);
        if (tab == std::string::npos) break;
        int end = x + dc.text_extent(field).w;
        int next = 0;
        // The test is strict, so a field ending exactly on a stop, even an empty one, still moves
        // on.
        for (int p : px)
            if (p > end) {
                next = p;
                break;
            }
        // With a last stop of 127 and a step of 10, text ending at 131 goes to 127 + (4 / 10 + 1)
        // * 10 = 137.
        if (!next) next = px.empty() ? end + step : px.back() + ((end - px.back()) / step + 1) * step;
        x = next;
        start = tab + 1;
    }
    return true;
}

void browse_face_draw(const Event& e) {
    plat::Dc dc(e.ctl);
    Rect c = e.rect;
    const bool down = (e.item_state & plat::ods_selected) != 0;
    dc.fill_rect(c, plat::sys_colour(SysColour::btnface));
    // Colour a takes the left and top sides, b the bottom and right; swapping them turns a raised
    // look into a sunken one.
    auto edge = [&](SysColour a, SysColour b, int inset) {
        dc.set_pen(plat::sys_colour(a));
        dc.polyline({{c.l + inset, c.b - 1 - inset}, {c.l + inset, c.t + inset}, {c.r - 1 - inset, c.t + inset}});
        dc.set_pen(plat::sys_colour(b));
        dc.polyline({{c.l + inset, c.b - 1 - inset}, {c.r - 1 - inset, c.b - 1 - inset}, {c.r - 1 - inset, c.t + inset}});
    };
    if (down) {
        edge(SysColour::btndkshadow, SysColour::btnhighlight, 0);
    } else {
        edge(SysColour::btnhighlight, SysColour::btndkshadow, 0);
        edge(SysColour::btnface, SysColour::btnshadow, 1);
    }
    const bool off = (e.item_state & plat::ods_disabled) != 0;
    const plat::Colour dot = plat::sys_colour(off ? SysColour::graytext : SysColour::windowtext);
    // A face from 0 to 22 has cx = 11 and dots two pixels wide starting at 6, 10 and 14. Pressing
    // shifts them one pixel right and down.
    int cx = (c.l + c.r) / 2 + (down ? 1 : 0), cy = (c.t + c.b) / 2 + 2 + (down ? 1 : 0);
    for (int dx : {-4, 0, 4}) dc.fill_rect(Rect{cx + dx - 1, cy - 1, cx + dx + 1, cy + 1}, dot);
}

Answer browse_into(Win d, int field) {
    auto chosen = controls::dirdlg_run(d, plat::dlgpkg_field_custom(d, field).text);
    if (!chosen) return Answer::declined();
    plat::dlgpkg_set_custom(d, field, *chosen, 0);
    return Answer::done();
}

std::vector<std::string> list_items(Win list) {
    std::vector<std::string> out;
    for (int i = 0, n = plat::list_count(list); i < n; ++i) out.push_back(plat::list_item(list, i));
    return out;
}

// Empties and refills the whole list, so callers select a row again afterwards. A position below 0
// or past the end appends.
void list_insert_at(Win list, int pos, const std::string& item) {
    auto items = list_items(list);
    if (pos < 0 || pos > int(items.size())) pos = int(items.size());
    items.insert(items.begin() + pos, item);
    plat::list_clear(list);
    for (const auto& i : items) plat::list_add(list, i);
}

Answer type_list_clauses(Win dlg, const Event& e, const TypeList& t) {
    if (e.kind != Ev::control) return Answer::declined();
    Win list = plat::child_by_id(dlg, t.list);
    auto changed = [&] {
        if (t.changed) t.changed();
    };
    if (e.id == t.add) {
        int i = plat::list_selected(list);
        auto row = type_row_edit(dlg, "");
        if (!row) return Answer::declined();
        int pos = i >= 0 ? i : 0;
        list_insert_at(list, pos, *row);
        plat::list_select(list, pos);
        changed();
        // Change and Del may still be disabled when nothing was selected; this event leads to the
        // selchanged branch, which enables them.
        if (i < 0) plat::send(dlg, Event::control(t.list, list, Note::selchanged));
        return Answer::done();
    }
    if (e.id == t.del) {
        int i = plat::list_selected(list);
        if (i >= 0) {
            // changed runs before the new selection is set here, but after it in Add and Change,
            // so the callback must not rely on the selected row.
            plat::list_remove(list, i);
            changed();
            // Deleting row 2 selects row 1. Deleting row 0 leaves no selection, so control falls
            // through to disabling Change and Del.
            if (i > 0) {
                plat::list_select(list, i - 1);
                return Answer::done();
            }
            plat::list_select(list, -1);
        }
        plat::dlgpkg_set_enabled(dlg, {{t.change, false}, {t.del, false}});
        return Answer::done();
    }
    if (e.id == t.change) {
        int i = plat::list_selected(list);
        if (i < 0) return Answer::declined();
        auto row = type_row_edit(dlg, plat::list_item(list, i));
        if (!row) return Answer::declined();
        plat::list_remove(list, i);
        list_insert_at(list, i, *row);
        plat::list_select(list, i);
        changed();
        return Answer::done();
    }
    if (e.id == t.list && e.note == Note::activated) {
        plat::send(dlg, Event::control(t.change, plat::child_by_id(dlg, t.change), Note::activated));
        return Answer::done();
    }
    if (e.id == t.list && e.note == Note::selchanged) {
        plat::dlgpkg_set_enabled(dlg, {{t.change, true}, {t.del, true}});
        return Answer::done();
    }
    return Answer::declined();
}

}  // namespace settings
