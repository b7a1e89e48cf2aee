// "VLISTEDIT": a text field with a drop button that unrolls a list of earlier
// values below it; choosing one puts it into the field.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>
#include <vector>

#include "controls/vedit.h"
#include "controls/vedit_internal.h"
#include "core/globals.h"
#include "platform/handler_chain.h"
#include "platform/draw.h"
#include "platform/facts.h"

namespace controls {

using plat::Answer;
using plat::Ev;
using plat::Event;
using plat::Note;
using plat::Rect;
using plat::SysColour;
using plat::Win;

namespace {

// The first two must match the ids field_with_side_control gives its children; edit_id is thus a
// whole VEDIT, not a bare edit. The list exists only while unrolled, so looking it up tells open
// from closed.
constexpr int edit_id = 1, button_id = 2, list_id = 3;
// These must stay clear of user_char_typed (16), which the inner VEDIT sends to this same handler
// for a typed character.
constexpr int user_open = 1, user_close = 2;

// The earlier values of one field, kept apart from the list box, which is filled from them anew at
// each opening.
struct ListRecord {
    Win field;
    std::vector<std::string> items;
};
struct ListFacts {
    plat::Facts<ListRecord> vlistedit_list;
};
ListFacts& facts() { return core::module_facts<ListFacts>(); }

plat::Colour sys(SysColour c) { return plat::sys_colour(c); }

std::string lower(std::string s) {
    // Works byte by byte; the unsigned char matters because tolower is undefined for negative
    // values other than EOF.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

// The item equal to the text, else the first that begins with it, case aside.
int item_for(const std::vector<std::string>& items, const std::string& text) {
    // The exact pass runs first over all items: with "ab" and "a", the text "a" picks row 1,
    // although "ab" also begins with it.
    for (std::size_t i = 0; i < items.size(); ++i)
        if (items[i] == text) return static_cast<int>(i);
    // An empty text begins every item, so it picks row 0 unless an item is itself empty. With no
    // items the result is -1.
    const std::string t = lower(text);
    for (std::size_t i = 0; i < items.size(); ++i)
        if (lower(items[i]).compare(0, t.size(), t) == 0) return static_cast<int>(i);
    return -1;
}

void tell_parent(Win field, Note n) {
    plat::send(plat::parent_of(field), Event::control(plat::id_of(field), field, n));
}

Answer vlistedit_lb_sub_eh(Win field, Win list, const Event& e) {
    if (e.kind == Ev::mousemove) {
        // The row under the pointer, from the list itself.
        int row = plat::list_item_at(list, e.y);
        // Below 0 there is no row to select, and a row already selected is not set again on each
        // small move.
        if (row >= 0 && row != plat::list_selected(list)) plat::list_select(list, row);
        return Answer::declined();
    }
    // An empty list has no row to choose, so a press on it serves to close it.
    if (e.kind == Ev::mousedown && plat::list_count(list) == 0) {
        // Closed once the press is over: the list goes with it.
        plat::post(field, Event::user(user_close, 0));
        return Answer::done();
    }
    return Answer::declined();
}

// Paints the opening as rectangles that share the top right corner (W, H + 1) and grow to the
// lower left until they fill the room below the field. H is the closed height; the window must
// already have grown.
void unroll(Win w, int H) {
    Rect c = plat::client_rect(w);
    const int W = c.width(), B = c.height();
    plat::Dc dc(w);
    dc.set_pen(sys(SysColour::windowtext));
    dc.set_brush(sys(SysColour::window));
    for (int x = W; x >= 0; --x) {
        // The lower edge follows x in a straight line. With W 100, H 20 and B 81, x = 100 gives
        // 21, x = 50 gives 51 and x = 0 gives 81. A zero width would divide by zero, so it takes B
        // at once.
        const int y = W > 0 ? static_cast<int>(std::lround(B + x * double(H + 1 - B) / W)) : B;
        dc.rectangle(Rect{std::min(x, W), std::min(y, H + 1), std::max(x, W), std::max(y, H + 1)});
    }
}

void open(Win w) {
    // The field is about to grow over what lies below it, so it has to be above its neighbours.
    plat::raise_child(w);
    auto rec = facts().vlistedit_list.find([w](const ListRecord& r) { return r.field == w; });
    if (!rec) return;
    const int n = static_cast<int>(rec->items.size());
    Rect r = plat::rect_of(w);
    const int H = r.height();
    // Between one and four times the closed height: with H 20, no items give 20, three give 60 and
    // nine give 80. The minimum leaves an empty list something to press on.
    const int grow = std::min(4 * H, std::max(n, 1) * H);
    plat::move(w, Rect{r.l, r.t, r.r, r.b + grow});
    unroll(w, H);
    Rect c = plat::client_rect(w);
    Win list = plat::create_control(w, plat::Ctl::listbox, list_id, Rect{0, H + 1, c.width(), c.height()}, "",
                                    plat::st_border);
    plat::chain_push(list, [w](Win l, const Event& ev) { return vlistedit_lb_sub_eh(w, l, ev); });
    plat::set_font(list, plat::font_of(w));
    for (const std::string& item : rec->items) plat::list_add(list, item);
    // When nothing matches, the list stays open without a selected row.
    int pick = item_for(rec->items, plat::text(plat::child_by_id(w, edit_id)));
    if (pick < 0) return;
    plat::list_select(list, pick);
    plat::invalidate(plat::child_by_id(w, button_id));
}

void close(Win w) {
    if (Win list = plat::child_by_id(w, list_id)) plat::destroy(list);
    Rect r = plat::rect_of(w);
    Win edit = plat::child_by_id(w, edit_id);
    // The inner field was made as high as the closed field and is not resized on opening, so it
    // still holds the height to return to: with the top at 50 and 20 inside, the bottom goes back
    // to 70.
    plat::move(w, Rect{r.l, r.t, r.r, r.t + (edit ? plat::client_rect(edit).height() : r.height())});
}

void draw_button(const Event& e) {
    const int R = e.rect.width(), B = e.rect.height();
    // A pressed button swaps its light and dark edges and moves the mark one pixel right and down:
    // with R 17 the centre goes from 8 to 9.
    const bool pressed = e.item_state & plat::ods_selected;
    plat::Dc dc(e.ctl);
    dc.fill_rect(Rect{0, 0, R, B}, sys(SysColour::btnface));
    dc.set_pen(sys(pressed ? SysColour::btnshadow : SysColour::btnhighlight));
    dc.polyline({{0, B - 1}, {0, 0}, {R - 1, 0}});
    dc.set_pen(sys(pressed ? SysColour::btnhighlight : SysColour::btnshadow));
    dc.polyline({{0, B - 1}, {R - 1, B - 1}, {R - 1, 0}});
    const int cx = (R - 1) / 2 + (pressed ? 1 : 0), cy = (B - 1) / 2 + (pressed ? 1 : 0);
    dc.set_pen(sys(SysColour::windowtext));
    dc.set_brush(sys(SysColour::windowtext));
    dc.polygon({{cx - 3, cy - 1}, {cx - 3, cy + 4}, {cx + 2, cy + 4}, {cx + 1, cy + 3}, {cx + 1, cy + 2},
                {cx + 5, cy - 2}, {cx + 3, cy - 4}, {cx - 1, cy}, {cx - 2, cy}});
}

Answer on_control(Win w, const Event& e) {
    Win edit = plat::child_by_id(w, edit_id);
    Win list = plat::child_by_id(w, list_id);
    switch (e.id) {
        case button_id:
            if (list) {
                close(w);
            } else {
                // An open list closes when the inner field loses the focus, so that field must
                // have it first.
                plat::set_focus(edit);
                open(w);
            }
            return Answer::done();
        case list_id: {
            if (e.note != Note::selchanged || !list) return Answer::declined();
            int row = plat::list_selected(list);
            if (row < 0) return Answer::done();
            // Read while the list still exists, since close destroys it.
            const std::string item = plat::list_item(list, row);
            plat::set_text(edit, item);
            plat::set_text(w, item);
            // The focus leaves the list before the list is destroyed.
            plat::set_focus(edit);
            close(w);
            return Answer::done();
        }
        case edit_id:
            if (e.note == Note::modified) {
                // The field's value follows every change of its edit.
                plat::set_text(w, plat::text(edit));
                tell_parent(w, Note::modified);
                return Answer::done();
            }
            if (e.note == Note::losefocus) {
                plat::set_text(w, plat::text(edit));
                if (!list) return Answer::done();
                Win to = plat::focused();
                // Moving to the list or the button is part of using them. If the list closed on
                // the way to the button, the click would find none and open it again.
                if (to != list && to != plat::child_by_id(w, button_id)) close(w);
                return Answer::done();
            }
            return Answer::declined();
        default: return Answer::declined();
    }
}

}  // namespace

Answer vlistedit_eh(Win w, const Event& e) {
    switch (e.kind) {
        case Ev::create: field_with_side_control(w, plat::Ctl::push_button, plat::st_owner_draw); return Answer::done();
        // Nothing is erased: the inner field covers the closed area, and unroll paints the room
        // for the list.
        case Ev::erasebackground: return Answer::done();
        case Ev::user:
            if (e.id == user_open) open(w);
            if (e.id == user_close) close(w);
            return e.id == user_open || e.id == user_close ? Answer::done() : Answer::declined();
        case Ev::control: return on_control(w, e);
        case Ev::ownerdraw:
            if (e.wparam != plat::odt_button || e.id != button_id) return Answer::declined();
            draw_button(e);
            return Answer::done();
        case Ev::getfocus:
            if (Win edit = plat::child_by_id(w, edit_id)) plat::set_focus(edit);
            return Answer::done();
        case Ev::state:
            if (e.data != plat::state_text) return Answer::declined();
            // Equal texts are left alone, which stops a change coming up from the edit from being
            // written back into it.
            if (Win edit = plat::child_by_id(w, edit_id); edit && plat::text(edit) != e.text) plat::set_text(edit, e.text);
            return Answer::declined();
        case Ev::destroy:
            // Records are found by window, so this one must not outlive its field.
            facts().vlistedit_list.remove_first([w](const ListRecord& r) { return r.field == w; });
            return Answer::declined();
        default: return Answer::declined();
    }
}

void vlistedit_set_list(Win dialog, int id, std::vector<std::string> items) {
    // The items are used from the next opening on; a list already unrolled keeps its rows. Without
    // a record the button opens nothing.
    facts().vlistedit_list.add(ListRecord{field_in(dialog, id), std::move(items)});
}

}  // namespace controls
