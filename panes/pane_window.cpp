// The pane window: its tree window and tree object, the header band and
// frame, menu hints and owner-drawn popup items, the keep-alive ticks, the
// file commands and files dropped from the desktop.
#include <map>
#include <memory>

#include "controls/controls.h"
#include "core/ids.h"
#include "core/statusline.h"
#include "panes/pane_facts_internal.h"
#include "platform/draw.h"
#include "platform/scrollbars.h"

namespace panes {

namespace {

// Runs the frame window around one folder tree, the local or the remote, and treewin_eh takes its
// events. On creation the pane builds its tree object, keeps it in a map keyed by the window and
// records a raw pointer to it in the global treeobject fact. The local pane has to be created
// first, because the remote one extends its record. Size and paint both start from the caption
// height, so the tree stays lined up with the drawn frame. On destruction the record is cleared
// before the object is freed.
constexpr int tree_window_id = 1;
// The tree objects live as long as their pane windows.
using TreeObjectMap = std::map<plat::Win, std::unique_ptr<tree::TreeObject>>;
TreeObjectMap& objects() { return core::module_facts<TreeObjectMap>(); }

plat::Answer create(plat::Win w) {
    auto& g = core::global_facts();
    plat::set_native_delivery(w, true);
    plat::drag_accept_files(w, true);
    const std::string text = plat::text(w);
    // The rectangle is a placeholder; the size event gives the tree its real place below the
    // caption.
    plat::Win child = plat::create_child(w, tree_window_id, plat::Rect{0, 0, 0, 1}, "",
                                         plat::st_hscroll | plat::st_vscroll, nullptr);
    plat::set_font(child, plat::font_of(g.main));
    auto obj = std::make_unique<tree::TreeObject>();
    tree::TreeObject* t = obj.get();
    // The map owns the object from here on. Moving the unique_ptr does not move the object itself,
    // so t stays valid for the calls below.
    objects()[w] = std::move(obj);
    const bool local = plat::id_of(w) == core::id_local_pane;
    t->tree_init(child, tree::TreeDom::node(' ', text, false), {}, tree::tree_view::tree,
                 local ? tree::Callback(tree_callback) : tree::Callback(tree_callback_remote));
    if (local) {
        session_link_install();
        g.treeobject.set(core::TreeObjects{t, t});
        return plat::Answer::done();
    }
    // Without the local pane's record the remote tree stays unrecorded.
    auto first = g.treeobject.first();
    // Declining leaves the object in the map, where the destroy event finds and frees it.
    if (!first) return plat::Answer::declined();
    g.treeobject.set(core::TreeObjects{first->local, t});
    return plat::Answer::done();
}

// Measured anew from the current font and text at each call, so size and paint agree as long as
// neither has changed in between.
int caption_height(plat::Win w) { return plat::text_extent(plat::font_of(w), plat::text(w)).h; }

void paint(plat::Win w) {
    using plat::Point;
    using plat::SysColour;
    const plat::Rect c = plat::client_rect(w);
    // With a caption 16 high, the band fills y 0 to 18, the frame lines run at y 19 and 21, and
    // the size event puts the tree's top at 21. A changed offset here needs the same change there.
    const int R = c.r, B = c.b, TH = caption_height(w);
    plat::Dc dc(w);
    dc.fill_rect(c, plat::sys_colour(SysColour::btnface));
    dc.set_pen(plat::sys_colour(SysColour::btnshadow));
    dc.polyline({Point{0, B - 1}, Point{0, TH + 3}, Point{R - 1, TH + 3}});
    dc.polyline({Point{1, B - 1}, Point{1, TH + 5}, Point{R - 1, TH + 5}});
    dc.set_pen(plat::sys_colour(SysColour::btnhighlight));
    dc.polyline({Point{0, B - 1}, Point{R - 1, B - 1}, Point{R - 1, TH + 3}});
    dc.set_pen(plat::sys_colour(SysColour::btnface));
    dc.polyline({Point{0, B - 2}, Point{R - 2, B - 2}, Point{R - 2, TH + 3}});
    dc.set_pen(plat::sys_colour(SysColour::appworkspace));
    // Pen and brush share one colour, so the band shows no border of its own.
    dc.set_brush(plat::sys_colour(SysColour::appworkspace));
    dc.rectangle(plat::Rect{0, 0, R, TH + 2});
    dc.set_text_colour(plat::sys_colour(SysColour::window));
    dc.set_bk_colour(plat::sys_colour(SysColour::appworkspace));
    // The noprefix flag makes an "&" in the caption show as it is instead of underlining the next
    // letter.
    dc.draw_text(plat::Rect{5, 0, R, TH + 2}, plat::text(w),
                 plat::dt_left | plat::dt_vcenter | plat::dt_singleline | plat::dt_noprefix);
}

plat::Answer native(plat::Win w, const plat::Event& e) {
    switch (e.msg) {
        case plat::nm_dropfiles: return files_dropped(w, e.wparam);
        case plat::nm_exitmenuloop:
            core::status_text_set("");
            return plat::Answer::done();
        case plat::nm_menuselect:
            // The low 16 bits of wparam carry the item id. An id without a hint leaves the status
            // line as it was, and the event is declined either way.
            if (auto hint = controls::hint_text(static_cast<int>(e.wparam & 0xFFFF))) core::status_hint_show(*hint);
            return plat::Answer::declined();
        default: return plat::Answer::declined();
    }
}

}  // namespace

plat::Answer treewin_eh(plat::Win w, const plat::Event& e) {
    auto& g = core::global_facts();
    switch (e.kind) {
        case plat::Ev::create: return create(w);
        case plat::Ev::size:
            plat::move(plat::child_by_id(w, tree_window_id), plat::Rect{2, caption_height(w) + 5, e.x - 2, e.y - 2});
            plat::invalidate(w);
            return plat::Answer::done();
        case plat::Ev::update:
            paint(w);
            return plat::Answer::done();
        case plat::Ev::ownermeasureitem:
        case plat::Ev::ownerdraw: return controls::menu_item_event(w, e);
        case plat::Ev::native: return native(w, e);
        case plat::Ev::timer: return noop_tick(w, e).value_or(plat::Answer::declined());
        case plat::Ev::menu: return pane_command(w, e.id).value_or(plat::Answer::declined());
        case plat::Ev::destroy: {
            auto it = objects().find(w);
            if (it != objects().end()) {
                // The record holds raw pointers, so it must go before the erase below frees the
                // object. It is cleared whole, whichever of the two panes is destroyed.
                if (auto f = g.treeobject.first(); f && (f->local == it->second.get() || f->remote == it->second.get()))
                    g.treeobject.clear();
                objects().erase(it);
            }
            return plat::Answer::declined();
        }
        default: return plat::Answer::declined();
    }
}

}  // namespace panes
