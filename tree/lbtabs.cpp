// The list box with column tabs: its header, its rows and the dragging of
// column separators.
#include "tree/lbtabs_internal.h"

#include <algorithm>
#include <cmath>

#include "platform/draw.h"
#include "platform/facts.h"
#include "platform/paint.h"

namespace tree {

using plat::Answer;
using plat::Dc;
using plat::Event;
using plat::Rect;
using plat::SysColour;
using plat::Win;

namespace {

const char* const class_name = "LBTABSCTL";
// Must stay equal to the id that LbtabsControl::list() looks up.
constexpr int id_list = 1;

// Leads from a window to its control, since the handler is given only the window. The pointer does
// not own the control; the destructor takes the entry out.
struct ObjectRef {
    LbtabsControl* object;
    Win window;
};
struct ClassFacts {
    bool class_registered = false;
    plat::Facts<ObjectRef> object_reference_window;
};
ClassFacts& cf() {
    // Outlives a reset of the program's facts: the class stays registered for the
    // process, and a reference goes with its control.
    static ClassFacts f;
    return f;
}

plat::Colour sys(SysColour c) { return plat::sys_colour(c); }

// The number of characters of a UTF-8 text, and the first n of them.
std::size_t char_count(const std::string& s) {
    // Continuation bytes have the top bits 10 and are not counted, so a two-byte letter counts
    // once.
    return static_cast<std::size_t>(std::count_if(s.begin(), s.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}
std::string first_chars(const std::string& s, std::size_t n) {
    std::size_t i = 0, seen = 0;
    for (; i < s.size(); ++i) {
        if ((s[i] & 0xC0) != 0x80) {
            // Stops at the first byte of the character after the n-th, so no character is cut in
            // half.
            if (seen == n) break;
            ++seen;
        }
    }
    return s.substr(0, i);
}

// With dt_noprefix an ampersand in a title or cell is drawn as it stands.
constexpr unsigned cell_flags = plat::dt_left | plat::dt_singleline | plat::dt_vcenter | plat::dt_noprefix;

void draw_cell(Dc& dc, const std::string& text, Rect cell) {
    std::string shown = fit_text(text, plat::text_width(dc.font(), text), cell.width());
    dc.draw_text(cell, shown, cell_flags);
}

}  // namespace

std::vector<std::string> separate_string(const std::string& row, char separator) {
    std::vector<std::string> out;
    std::size_t from = 0;
    // A separator at the very end leaves `from` at the size, which ends the loop: "a\t" gives just
    // "a", while "a\t\tb" gives "a", "" and "b".
    while (from < row.size()) {
        std::size_t at = row.find(separator, from);
        if (at == std::string::npos) {
            out.push_back(row.substr(from));
            break;
        }
        out.push_back(row.substr(from, at - from));
        from = at + 1;
    }
    return out;
}

std::string fit_text(const std::string& s, int text_width, int room) {
    if (text_width <= room) return s;
    // Estimates from the average character width, less two characters for the dots: 10 characters
    // 100 wide in a room of 60 give 10 * 60 / 100 - 2 = 4 characters.
    double n = std::round(static_cast<double>(char_count(s)) * room / text_width - 2);
    // A cell too narrow for any character shows the dots alone.
    return first_chars(s, n > 0 ? static_cast<std::size_t>(n) : 0) + "..";
}

// Without its entry, lbtabs_event_handler finds no object for the window and declines its events,
// so none reaches a control that is gone.
LbtabsControl::~LbtabsControl() {
    cf().object_reference_window.remove_if([this](const ObjectRef& r) { return r.object == this; });
}

void LbtabsControl::lbtabs_init(Win parent, int ctl_id, Rect r, std::vector<TabField> fields) {
    if (!cf().class_registered) {
        plat::register_class(class_name, lbtabs_event_handler);
        cf().class_registered = true;
    }
    // Events sent during creation are declined, because the reference is added only further down,
    // once the list box and the fields are in place.
    window_ = plat::create_class(parent, class_name, ctl_id, r, "", 0);
    tabs_height_ = plat::text_extent(plat::font_of(window_), class_name).h + 2;
    plat::create_control(window_, plat::Ctl::listbox, id_list, Rect{}, "", plat::st_border | plat::st_owner_draw);
    fields_ = std::move(fields);
    cf().object_reference_window.add(ObjectRef{this, window_});
    // The list box gets its place from the first size event after this.
    Rect c = plat::client_rect(window_);
    plat::send(window_, Event::size(c.width(), c.height()));
}

void LbtabsControl::lbtabs_destroy() {
    // The entry goes first: a second call finds none and returns, and events sent while the window
    // is destroyed no longer reach this object.
    if (!cf().object_reference_window.remove_first([this](const ObjectRef& r) { return r.object == this; })) return;
    plat::destroy(window_);
}

int LbtabsControl::separator_at(int x) const {
    // A separator is two pixels wide, as painted: one at 100 is hit at x 100 and 101. Where two
    // lie together, the left one in the list's order wins.
    for (std::size_t k = 0; k < fields_.size(); ++k)
        if (x == fields_[k].right || x == fields_[k].right + 1) return static_cast<int>(k);
    return -1;
}

void LbtabsControl::paint_header() {
    plat::overlay_clear(window_);  // the bound line of a drag goes with the repaint
    Dc dc(window_);
    dc.fill_rect(plat::client_rect(window_), sys(SysColour::btnface));
    dc.set_bk_colour(sys(SysColour::btnface));
    dc.set_text_colour(sys(SysColour::windowtext));
    // The same start and the same step of 4 past each separator as in draw_row keep titles above
    // their cells: with separators at 100 and 180 the titles begin at 3 and 104.
    int x = 3;
    for (const auto& f : fields_) {
        dc.set_pen(sys(SysColour::appworkspace));
        dc.move_to(f.right, 0);
        dc.line_to(f.right, 50);
        dc.set_pen(sys(SysColour::window));
        dc.move_to(f.right + 1, 0);
        dc.line_to(f.right + 1, 50);
        std::string shown = fit_text(f.title, plat::text_width(dc.font(), f.title), f.right - 4 - x);
        dc.draw_text(Rect{x, 0, f.right - 2, tabs_height_}, shown, cell_flags);
        x = f.right + 4;
    }
}

void LbtabsControl::draw_row(const Event& e, bool selected) {
    const plat::Colour bg = sys(selected ? SysColour::highlight : SysColour::window);
    const plat::Colour fg = sys(selected ? SysColour::highlighttext : SysColour::windowtext);
    Dc dc(e.ctl);
    dc.fill_rect(e.rect, bg);
    dc.set_bk_colour(bg);
    dc.set_text_colour(fg);
    // The list box holds the row as one text; e.id is the row's index.
    const std::vector<std::string> cells = separate_string(plat::list_item(e.ctl, e.id), '\t');
    int x = e.rect.l + 3;
    // Fields beyond the last column are not shown.
    for (std::size_t i = 0; i < cells.size() && i < fields_.size(); ++i) {
        draw_cell(dc, cells[i], Rect{x, e.rect.t, fields_[i].right, e.rect.b});
        x = fields_[i].right + 4;
    }
}

// Over the list box too: the line is drawn on a layer above the control's children.
void LbtabsControl::drag_line(int x) const {
    // Draws only while now_dragging_ is set, so callers set it before the first line and reset it
    // after the last.
    if (!now_dragging_) return;
    Dc dc = Dc::over_children(window_);
    // Drawing with white in this mode inverts the pixels, so a second line at the same x restores
    // what was there. The mouse handling erases the old line this way.
    dc.set_rop(plat::Rop::xor_pen);
    dc.set_pen(plat::rgb(255, 255, 255));
    dc.move_to(x, 0);
    dc.line_to(x, now_dragging_->height);
}

Answer LbtabsControl::handle(const Event& e) {
    switch (e.kind) {
        case plat::Ev::update:
            paint_header();
            return Answer::done();
        case plat::Ev::size:
            // The list box takes all the room below the header strip, down to the bottom right
            // corner.
            plat::move(list(), Rect{0, tabs_height_, e.x, e.y});
            return Answer::done();
        case plat::Ev::mousedown: {
            int k = separator_at(e.x);
            if (k < 0) return Answer::declined();
            const int prev = k > 0 ? fields_[k - 1].right : 0;
            const Rect c = plat::client_rect(window_);
            plat::capture_mouse(window_);
            // Both limits are exclusive in the mousemove case. With separators at 100 and 180 in a
            // client width of 300, the second one has limits 101 and 298 and can go from 102 to
            // 297.
            now_dragging_ = Dragging{fields_[k].right, e.x, c.height(), prev + 1, c.width() - 2};
            {
                // The red line marks the left neighbour, which the drag can't pass. It is drawn
                // plainly, not inverted, and stays until paint_header clears the overlay. The
                // block ends this Dc before drag_line opens its own.
                Dc dc = Dc::over_children(window_);
                dc.set_pen(plat::rgb(255, 0, 0));
                dc.move_to(prev, 0);
                dc.line_to(prev, c.height());
            }
            drag_line(e.x);
            return Answer::done();
        }
        case plat::Ev::mouseup: {
            if (!now_dragging_) return Answer::declined();
            // A copy, because now_dragging_ is reset before the new positions are worked out.
            const Dragging d = *now_dragging_;
            plat::release_mouse();
            plat::set_cursor(window_, plat::Cursor::arrow);
            // Erases the line at its last place; after the reset below, drag_line would do
            // nothing.
            drag_line(d.cur_x);
            now_dragging_.reset();
            const int r = plat::client_rect(window_).width();
            auto it = std::find_if(fields_.begin(), fields_.end(), [&](const TabField& f) { return f.right == d.orig_x; });
            if (it != fields_.end()) {
                it->right = d.cur_x;
                // The separators to its right keep their places between it and the right edge.
                for (auto after = it + 1; after != fields_.end(); ++after) {
                    // Scales the distance from the dragged separator so that the right edge stays
                    // fixed. In a width of 300, moving 100 to 150 takes a separator at 200 to 150
                    // + 150 * 100 / 200 = 225.
                    double moved = d.cur_x + static_cast<double>(r - d.cur_x) * (after->right - d.orig_x) / (r - d.orig_x);
                    // Keeps the separator inside the client area: one that works out at 300 in a
                    // width of 300 is set to 298.
                    after->right = std::min(static_cast<int>(std::round(moved)), r - 2);
                }
            }
            // The repaint shows the columns at their new places and, through paint_header, removes
            // the red line.
            plat::invalidate(window_);
            return Answer::done();
        }
        case plat::Ev::mousemove:
            if (now_dragging_) {
                plat::set_cursor(window_, plat::Cursor::size_we);
                // Beyond the limits the line stays where it was last drawn, and only the cursor is
                // set again below.
                if (e.x > now_dragging_->min_x && e.x < now_dragging_->max_x) {
                    // Erase at the old x, draw at the new one, then store it: cur_x must match the
                    // line on screen, or the next erase would leave a stray line.
                    drag_line(now_dragging_->cur_x);
                    drag_line(e.x);
                    now_dragging_->cur_x = e.x;
                    return Answer::done();
                }
            }
            plat::set_cursor(window_, separator_at(e.x) >= 0 ? plat::Cursor::size_we : plat::Cursor::arrow);
            return Answer::done();
        case plat::Ev::ownerdraw:
            if (e.wparam != plat::odt_listbox) return Answer::declined();
            if (e.lparam == plat::oda_focus) return Answer::done();  // no focus rectangle
            draw_row(e, (e.item_state & plat::ods_selected) != 0);
            return Answer::done();
        default:
            return Answer::declined();
    }
}

// Row measuring is answered without the object, as lbtabs_init creates the list box before it adds
// the reference. Other events go to the control found for the window, and are declined if there is
// none.
Answer lbtabs_event_handler(Win w, const Event& e) {
    if (e.kind == plat::Ev::ownermeasureitem && e.wparam == plat::odt_listbox) {
        // Rows of one height, from the parent's font.
        const plat::Font f = plat::font_of(plat::parent_of(w));
        plat::set_font(w, f);
        plat::set_font(e.ctl, f);
        const int h = plat::text_extent(plat::font_of(w), "l").h + 2;
        return Answer::done(plat::measure_answer(plat::client_rect(w).width(), h));
    }
    auto ref = cf().object_reference_window.find([w](const ObjectRef& r) { return r.window == w; });
    if (!ref) return Answer::declined();
    return ref->object->handle(e);
}

}  // namespace tree
