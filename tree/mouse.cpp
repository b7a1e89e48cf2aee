// The tree window's mouse: clicks and double clicks on rows, dragging the
// selected item out with a picture that follows the pointer, and hover tips
// for a file's status or a name the window cuts off.
#include <cmath>

#include "controls/hint.h"
#include "core/globals.h"
#include "core/statusline.h"
#include "platform/draw.h"
#include "platform/gui.h"
#include "platform/pointer.h"
#include "platform/scrollbars.h"
#include "tree/tree.h"

namespace tree {

using plat::Answer;
using plat::Bar;
using plat::Event;
using plat::Point;
using plat::Rect;

namespace {

constexpr int hover_ms = 800;
const char* const drag_text = "Drag item and drop where you want it";

// The mouse buttons as the clicks count them: 0 left, 1 right, 2 middle.
int button_number(int b) { return b == plat::btn_right ? 1 : b == plat::btn_middle ? 2 : 0; }

// The picture drawn over the main window and its children; drawn twice at one point it is gone.
void xor_picture(const plat::Picture& p, Point at) {
    plat::Dc dc = plat::Dc::over_children(plat::main_window());
    dc.set_rop(plat::Rop::xor_pen);
    dc.picture(at.x, at.y, p);
}

std::optional<std::string> leaf_box_tip(char box) {
    switch (box) {
        case 'N': return "New file";
        case 'U': return "Uploaded file";
        case 'H':
        case 'A': return "Held file";
        case 'D': return "Downloaded file";
        case 'F': return "File";
        default: return std::nullopt;
    }
}

}  // namespace

Answer TreeObject::mouse(const Event& e) {
    if (e.kind == plat::Ev::mouseup) {
        core::status_text_set("");  // every release, drag or not
        if (!dragging_) return Answer::declined();
        Dragging d = std::move(*dragging_);
        dragging_.reset();
        xor_picture(d.picture, d.at);
        plat::release_mouse();
        plat::set_cursor_resource(window_, plat::cur_arrow);
        // The owner reads the pointer itself and decides what the drop means.
        callback(tree_event::dnd, d.item, d.folder);
        return Answer::done();
    }
    if (e.kind == plat::Ev::mousedown) controls::hint_hide();
    if (e.kind == plat::Ev::mousedbl) pre_dragging_.reset();
    const int hpos = plat::win_scroll_pos(window_, Bar::horz), vpos = plat::win_scroll_pos(window_, Bar::vert);
    const Point at{e.x + hpos, e.y + vpos};
    auto hit = get_itembycoord(at.y);
    if (!hit) return Answer::declined();  // below the last row: the selection stays
    // A double click acts at the row's box: a folder opens or closes, a file is selected again.
    Point point = e.kind == plat::Ev::mousedbl ? Point{hit->rect.l - 30, at.y} : at;
    process_click(hit->folder, hit->item, point, hit->rect, button_number(e.button));
    return Answer::done();
}

Answer TreeObject::mouse_move(const Event& e) {
    if (e.button == plat::btn_left) {
        // Drag start: more than 10 px from the armed point, from inside the selected item.
        if (pre_dragging_ && std::hypot(e.x - pre_dragging_->x, e.y - pre_dragging_->y) > 10.0) {
            const Point start = *pre_dragging_;
            pre_dragging_.reset();
            const Point c = plat::pointer_in(plat::main_window());
            if (!selection_) return Answer::declined();
            const int hpos = plat::win_scroll_pos(window_, Bar::horz), vpos = plat::win_scroll_pos(window_, Bar::vert);
            const Rect r = selection_->rect;
            const Point s{start.x + hpos, start.y + vpos};
            if (s.x < r.l || s.x > r.r || s.y < r.t || s.y > r.b) return Answer::declined();
            // The item as the window shows it.
            plat::Picture shown = plat::backing_picture(window_);
            plat::Picture pic = plat::Picture::blank(r.width(), r.height(), 0);
            for (int y = 0; y < r.height(); ++y)
                for (int x = 0; x < r.width(); ++x) pic.set_pixel(x, y, shown.pixel(r.l - hpos + x, r.t - vpos + y));
            plat::capture_mouse(window_);
            plat::set_cursor_resource(window_, plat::cur_drag);
            fresh_selection();
            dragging_ = Dragging{pic, selection_->item, selection_->folder, c};
            core::status_hint_show(drag_text);
            xor_picture(pic, c);
            return Answer::done();
        }
        // Drag move: the picture follows the pointer, not the event's point.
        if (dragging_) {
            const Point c = plat::pointer_in(plat::main_window());
            xor_picture(dragging_->picture, dragging_->at);
            xor_picture(dragging_->picture, c);
            dragging_->at = c;
            return Answer::done();
        }
        if (!pre_dragging_) {
            pre_dragging_ = Point{e.x, e.y};
            return Answer::done();
        }
        return Answer::declined();
    }
    if (e.button != 0) return Answer::declined();  // the right or middle button held
    // Hover restart; the move the system reports when the hint comes or goes is swallowed.
    auto& g = core::global_facts();
    if (auto now = g.button_tooltip_now.first(); now && now->x == e.x && now->y == e.y) return Answer::done();
    controls::hint_hide();
    g.button_tooltip_timer.set(plat::timer_start(window_, hover_ms));
    return Answer::done();
}

Answer TreeObject::hover_tip(const Event& e) {
    auto& g = core::global_facts();
    plat::timer_kill(window_, e.id);
    g.button_tooltip_timer.clear();
    plat::Win main = plat::main_window();
    if (!main || plat::foreground_window() != main) return Answer::declined();
    const Point p = plat::pointer_in(window_);
    g.button_tooltip_now.set(core::TooltipPoint{p.x, p.y});
    const Rect c = plat::client_rect(window_);
    if (p.x < 0 || p.y < 0 || p.x > c.r || p.y > c.b) return Answer::declined();
    const int hpos = plat::win_scroll_pos(window_, Bar::horz), vpos = plat::win_scroll_pos(window_, Bar::vert);
    auto hit = get_itembycoord(p.y + vpos);
    if (!hit) return Answer::declined();
    const Rect r = hit->rect;
    const int cx = p.x + hpos;
    if (!hit->item.is_node && cx > r.l - 20 && cx < r.l) {
        // Over a file's status picture: what the letter means.
        if (auto tip = leaf_box_tip(hit->item.box)) controls::hint_show_at_cursor(*tip);
        return Answer::done();
    }
    if (r.r - hpos > c.width() || r.l - hpos < 0) {
        // A name cut off by an edge shows whole, in place.
        Point at = plat::client_to_screen(window_, Point{r.l - hpos, r.t - vpos});
        controls::hint_show_at(at.x, at.y, hit->item.name);
    }
    return Answer::done();
}

}  // namespace tree
