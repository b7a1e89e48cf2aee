// The tree control's window: set-up, painting and measuring, the selection
// mark, selection by path and by point, clicks, and scrolling.
#include <algorithm>

#include "core/pictures.h"
#include "platform/draw.h"
#include "platform/facts.h"
#include "platform/paint.h"
#include "platform/scrollbars.h"
#include "platform/gui.h"
#include "tree/tree.h"

namespace tree {

using plat::Answer;
using plat::Bar;
using plat::Colour;
using plat::Event;
using plat::Rect;
using plat::Win;

namespace {

// The class fact: which object owns which window.
struct ObjectRef {
    // Not owned: ~TreeObject removes the entries that point at it, so a lookup does not find a
    // dead object.
    TreeObject* object;
    Win window;
};
plat::Facts<ObjectRef>& object_reference_window() {
    // Outlives a reset of the program's facts: an entry goes with its tree or its window.
    static plat::Facts<ObjectRef> f;
    return f;
}

constexpr int row = tree_row_height;
constexpr int bmp_open_folder = 10275, bmp_plus = 10276, bmp_minus = 10277, bmp_closed_folder = 10278;
constexpr int key_pgup = 33, key_pgdn = 34;

// Rounds down for negative a as well, given a positive b: floor_div(-5, 20) is -1 where plain
// division gives 0. Without it a point just above the content would count as part of the first
// row.
int floor_div(int a, int b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

Colour window_colour() { return plat::sys_colour(plat::SysColour::window); }
Colour text_colour() { return plat::sys_colour(plat::SysColour::windowtext); }

}  // namespace

// Fetched once per paint and handed down the recursion of draw_items, not looked up again for the
// rows.
struct TreeObject::Pictures {
    plat::Picture open_folder, closed_folder, plus, minus;
};

// The window itself is left alone; events that still reach window_eh for it find no object and are
// declined.
TreeObject::~TreeObject() {
    object_reference_window().remove_if([this](const ObjectRef& r) { return r.object == this; });
}

// ---------------------------------------------------------------- set-up and the view

void TreeObject::tree_init(Win window, TreeDom root, Path folder, tree_view mode, Callback cb) {
    window_ = window;
    root_ = std::move(root);
    // root_ keeps its address when its value is replaced, and ext_cache_ is keyed by address:
    // without this the old tree's measures would be taken for the new one.
    changed();
    callback_ = std::move(cb);
    // Entered before the handler is set, so that the first event window_eh gets already finds its
    // object.
    object_reference_window().add(ObjectRef{this, window});
    plat::set_handler(window, window_eh);
    plat::set_window_pen(window, plat::rgb(128, 128, 128));
    // The mark is this brush XORed over the window: on white it shows the highlight colour.
    plat::set_window_brush(window, 0xFFFFFFu - plat::sys_colour(plat::SysColour::highlight));
    plat::set_background(window, window_colour());
    view_mode_ = mode;
    view_folder_ = std::move(folder);
    has_view_ = true;
}

// The entry goes first, then the window: an event that arrives while the window is being destroyed
// finds no object and is declined. A second call finds no entry and returns false.
bool TreeObject::tree_destroy() {
    Win w = window_;
    if (!object_reference_window().remove_first([w](const ObjectRef& r) { return r.window == w; })) return false;
    plat::destroy(w);
    return true;
}

bool TreeObject::tree_setview(tree_view mode) {
    if (!has_view_) return false;
    view_mode_ = mode;
    // The mark is not XORed away here, since the whole window is repainted. The owner is not told
    // that the selection is gone.
    selection_.reset();
    plat::invalidate(window_);
    return true;
}

// The view folder keeps at least one name: from {"a", "b"} it goes to {"a"}, and the next call
// returns false.
bool TreeObject::tree_folder_up() {
    if (view_mode_ != tree_view::bigicons || view_folder_.size() < 2) return false;
    selection_.reset();
    view_folder_.pop_back();
    plat::invalidate(window_);
    return true;
}

void TreeObject::invalidate() {
    // Done before the repaint, since paint places the mark by the rectangle the selection holds.
    correct_selection();
    plat::invalidate(window_);
}

// locate stops at the first closed folder on the way, so the row found may belong to a folder
// above `folder`: for {"r", "a", "b"} with "a" closed it is the row of "a". Outside the tree view,
// or when the path is not found, everything is repainted.
void TreeObject::invalidate_at(const Path& folder) {
    auto at = view_mode_ == tree_view::tree ? locate(folder) : std::nullopt;
    if (!at || (at->item->is_node && at->item->open)) return invalidate();
    // A closed folder's row shows nothing of what it holds: unless the mark
    // moves, the change shows nowhere.
    const bool closed = at->item->is_node;
    // A selection is replaced by a new object, but its rectangle may be changed in place. So both
    // are noted before correct_selection: the pointer shows a replacement, the copied rectangle
    // shows a move.
    const Selection* mark = selection_.get();
    const Rect mark_at = mark ? mark->rect : Rect{};
    correct_selection();
    if (closed && selection_.get() == mark && (!mark || selection_->rect == mark_at)) return;
    const int vpos = plat::win_scroll_pos(window_, Bar::vert);
    const Rect c = plat::client_rect(window_);
    // From content to client coordinates. The row takes the full client width, so the horizontal
    // position does not matter.
    const Rect r{c.l, at->rect.t - vpos, c.r, at->rect.b - vpos};
    // A row partly in sight counts: with the position at 60, a row at 42 to 62 lies at -18 to 2
    // and is still repainted.
    if (r.b > c.t && r.t < c.b) plat::invalidate_rect(window_, r);
}

// To be called after each replacement or edit of the tree. The measures go because they are keyed
// by the addresses of items that may have moved or changed.
void TreeObject::changed() {
    ext_cache_.clear();
    ++changes_;
}

// Called ahead of an edit, with changed() after it, as set_state does. This part drops the kept
// addresses but leaves the change count alone.
TreeDom& TreeObject::edit_root() {
    // Items below may move to lists of their own: nothing found by address stays.
    ext_cache_.clear();
    found_folder_ = nullptr;
    return root_;
}

void TreeObject::callback(tree_event ev, const TreeDom& item, const Path& folder) {
    if (!callback_) return;
    // Calling the copy keeps the function alive to its end even if the owner sets another callback
    // from inside it.
    Callback cb = callback_;  // the owner may change the object meanwhile
    cb(*this, window_, ev, item, folder);
}

void TreeObject::callback_selection(tree_event ev) {
    if (!selection_) return;
    // The callback may replace or drop selection_; this second holder keeps the item and folder it
    // was given alive until it returns.
    const std::shared_ptr<const Selection> held = selection_;
    callback(ev, held->item, held->folder);
}

// ---------------------------------------------------------------- measuring

int TreeObject::name_width(const std::string& name) const { return plat::text_width(plat::font_of(window_), name); }

// Measures what an open folder shows, by recursion into its open subfolders, and keeps the result
// by the folder's address. An unchanged tree is thus measured once, however often painting, hit
// tests and scrolling ask. The reference stays good until the cache is cleared, as later
// insertions do not move the entries of an unordered_map.
const TreeObject::Ext& TreeObject::ext(const TreeDom& node) const {
    if (auto it = ext_cache_.find(&node); it != ext_cache_.end()) return it->second;
    Ext e;
    for (const auto& c : node.children) {
        e.height += row;
        if (!c.is_node) {
            e.leaf_max = std::max(e.leaf_max, name_width(c.name) + 125);  // whatever its level
            continue;
        }
        e.folder_rel = std::max(e.folder_rel, name_width(c.name) + 50);
        if (!c.open) continue;
        const Ext& ce = ext(c);
        e.height += ce.height;
        // The child's figure counts from its own children's level, which lies one step of 20
        // further right. A subfolder 100 wide inside gives 150 there and 170 here. leaf_max is not
        // relative to a level, so it passes up unshifted.
        e.folder_rel = std::max(e.folder_rel, row + ce.folder_rel);
        e.leaf_max = std::max(e.leaf_max, ce.leaf_max);
    }
    return ext_cache_.emplace(&node, e).first->second;
}

// A leaf or closed folder is 20 high; an open folder that shows three leaves is 80.
int TreeObject::height_of(const TreeDom& item) const {
    return row + (item.is_node && item.open ? ext(item).height : 0);
}

Extent TreeObject::measure_tree() const {
    const int x = 2;
    // The 2 is the top margin: an open root with two leaves ends at 2 + 60 = 62.
    Extent r{2 + height_of(root_), 2};
    if (!root_.is_node) {
        r.width = std::max(r.width, name_width(root_.name) + 125);
        return r;
    }
    r.width = std::max(r.width, x + name_width(root_.name) + 50);
    if (root_.open) {
        const Ext& e = ext(root_);
        // With a root name 40 wide and one leaf name 60 wide, the root asks for 92 and the leaf
        // for 185, so the width is 185.
        r.width = std::max({r.width, x + row + e.folder_rel, e.leaf_max});
    }
    return r;
}

// ---------------------------------------------------------------- painting

namespace {

// A dotted line: a pixel at `from` and every 2 pixels below it while y < to,
// only those inside the band being painted.
void draw_linex(plat::Dc& dc, int x, int from, int to, int clip_top, int clip_bottom) {
    int y = from;
    // Skips ahead by an even number, so the dots fall on the same pixels whichever band is
    // painted. From 15 with a band that starts at 20, the first dot is at 21, as in the full run
    // 15, 17, 19, 21.
    if (y < clip_top) y += (clip_top - y + 1) / 2 * 2;
    int end = std::min(to, clip_bottom);
    for (; y < end; y += 2) dc.set_pixel(x, y, text_colour());
}

void connector(plat::Dc& dc, int from_x, int x, int y) {
    dc.move_to(from_x, y);
    dc.line_to(x, y);
}

}  // namespace

// Draws a list of siblings from client point (x, y) and calls itself for the contents of open
// folders, one step further right and down. Heights come from height_of, so whole subtrees outside
// the band are passed over without a visit to their items.
void TreeObject::draw_items(plat::Dc& dc, const Pictures& pics, const TreeDom* items, std::size_t n, int x, int y,
                            int clip_top, int clip_bottom) {
    for (std::size_t k = 0; k < n; ++k) {
        const TreeDom& it = items[k];
        const bool following = k + 1 < n;
        const bool open = it.is_node && it.open;
        const int next = y + height_of(it);
        if (y >= clip_bottom) return;  // this row and every later one lie below the band
        // The 7 covers the line to the next sibling: below a closed folder it ends before y + 27,
        // which is 7 past the row's end.
        if (next + 7 <= clip_top) {    // the row, its contents and its line lie above it
            y = next;
            continue;
        }
        // The row's own marks end before y + 26, the end of the stub under an open folder. A row
        // above the band is not drawn, yet its contents and its line may still reach into the
        // band, so the steps below go on.
        if (y + 26 > clip_top) {
            ++rows_painted_;
            const int w = name_width(it.name);
            if (it.is_node) {
                dc.picture(x + 6, y + 6, open ? pics.minus : pics.plus);
                connector(dc, x + 15, x + 20, y + 10);
                dc.picture(x + 20, y, open ? pics.open_folder : pics.closed_folder);
                // The stub that leads down to the first child. x + 30 is the child's x + 10, the
                // column where the children's own lines run.
                if (open && !it.children.empty()) draw_linex(dc, x + 30, y + 15, y + 26, clip_top, clip_bottom);
            } else {
                draw_linex(dc, x + 10, y + 6, y + 10, clip_top, clip_bottom);
                connector(dc, x + 10, x + 20, y + 10);
                // A letter without a picture shows none; the rest of the tree is still drawn.
                if (auto code = leaf_status(it.box)) core::image_code_draw(dc, x + 20, y + 3, *code, window_colour());
            }
            dc.draw_text(Rect{x + 40, y, x + 45 + w, y + row}, it.name,
                         plat::dt_singleline | plat::dt_vcenter | plat::dt_left | plat::dt_noprefix);
        }
        if (open && !it.children.empty() && y + row < clip_bottom)
            draw_items(dc, pics, it.children.data(), it.children.size(), x + row, y + row, clip_top, clip_bottom);
        // The last sibling has no line below it.
        if (following) {
            int from = it.is_node ? y + 15 : y + 10;
            // Below an open folder the line runs past all its contents to the next sibling: with y
            // = 2 and two leaves inside, next is 62 and the dots go from 17 up to, but not
            // including, 67.
            int to = open ? next + 5 : it.is_node ? y + 27 : y + 25;
            draw_linex(dc, x + 10, from, to, clip_top, clip_bottom);
        }
        y = next;
    }
}

// The bars take the tree's extent and the client's size; a position past
// the new end is pulled back by the bar.
void TreeObject::set_ranges(int client_w, int client_h) {
    // The page is the client's size, so the furthest useful position is the range's maximum less
    // the page, the limit the scroll steps are clamped to.
    Extent ex = measure_tree();
    plat::win_scroll_set_range(window_, Bar::horz, 0, ex.width + 20);
    plat::win_scroll_set_page(window_, Bar::horz, client_w);
    plat::win_scroll_set_range(window_, Bar::vert, 0, ex.bottom);
    plat::win_scroll_set_page(window_, Bar::vert, client_h);
}

void TreeObject::paint(const Event& e) {
    rows_painted_ = 0;
    const Rect client = plat::client_rect(window_);
    // The ranges first: the rows are drawn at the position the bars hold
    // after the tree changed, the one a click is measured from.
    const int vbefore = plat::win_scroll_pos(window_, Bar::vert), hbefore = plat::win_scroll_pos(window_, Bar::horz);
    set_ranges(client.width(), client.height());
    // Read again, because the new ranges may have pulled the position back, for example after a
    // folder was closed.
    const int vpos = plat::win_scroll_pos(window_, Bar::vert);
    const int hpos = plat::win_scroll_pos(window_, Bar::horz);
    // What lies outside this paint's band still shows the old position.
    if (vpos != vbefore || hpos != hbefore) plat::invalidate(window_);
    // Logically the whole tree is painted; rows outside the invalid band are skipped.
    Rect band = e.rect.width() > 0 && e.rect.height() > 0 ? e.rect : client;
    {
        // Set on the window before the Dc is made, which draws with what the window holds. The
        // block ends the Dc's life before draw_selection makes its own.
        plat::set_window_bk_colour(window_, window_colour());
        plat::set_window_text_colour(window_, text_colour());
        plat::set_window_pen(window_, text_colour());
        plat::Dc dc(window_);
        Pictures pics{core::picture_get(bmp_open_folder, window_colour()),
                      core::picture_get(bmp_closed_folder, window_colour()), core::picture_get(bmp_plus, window_colour()),
                      core::picture_get(bmp_minus, window_colour())};
        // The root is drawn as a list of one, from content point (2, 2) less the scroll position;
        // locate and get_itembycoord start from the same point.
        draw_items(dc, pics, &root_, 1, 2 - hpos, 2 - vpos, band.t, band.b);
    }
    // Last, because the mark is XORed over the finished rows.
    if (selection_) draw_selection(selection_->rect);
}

// Takes content coordinates. XOR makes this a toggle: a second call with the same rectangle and
// scroll position takes the mark away. So callers draw the old rectangle again to remove the mark
// before they draw a new one.
void TreeObject::draw_selection(Rect r) const {
    const int hpos = plat::win_scroll_pos(window_, Bar::horz), vpos = plat::win_scroll_pos(window_, Bar::vert);
    plat::Dc dc(window_);  // with the pen and brush the window holds
    dc.set_rop(plat::Rop::xor_pen);
    dc.rectangle(Rect{r.l - hpos, r.t - vpos, r.r - hpos, r.b - vpos});
    dc.set_rop(plat::Rop::copy);
}

// ---------------------------------------------------------------- selection

std::optional<Hit> TreeObject::get_selectionbypath(const Path& path) const {
    auto at = locate(path);
    if (!at) return std::nullopt;
    return Hit{*at->item, std::move(at->folder), at->rect};
}

// Walks down the open folders by name and adds up heights and steps on the way, so the rectangle
// matches where draw_items puts the row. Among equal names the first one is found. The pointer in
// the result leads into the tree and holds until the tree changes.
std::optional<TreeObject::Located> TreeObject::locate(const Path& path) const {
    if (path.empty()) return std::nullopt;
    const TreeDom* list = &root_;
    std::size_t n = 1;
    int x = 2, y = 2;
    Path gathered;
    for (std::size_t i = 0;; ++i) {
        const std::string& name = path[i];
        const TreeDom* found = nullptr;
        int before = 0;  // the height of the items ahead of it
        for (std::size_t k = 0; k < n; ++k) {
            if (list[k].name == name) {
                found = &list[k];
                break;
            }
            // An open folder counts with all it shows, not just its row.
            before += height_of(list[k]);
        }
        if (!found) return std::nullopt;
        const int top = y + before;
        const bool last = i + 1 == path.size();
        // The item found may therefore not be the path's last name: tree_setsel({"r", "a", "f"})
        // with "a" closed selects "a".
        if (last || (found->is_node && !found->open)) {
            // Below a closed folder nothing is looked at: the folder is the result.
            int w = name_width(name);
            // Two pixels wider than the text on the left, which starts at x + 40. A root name 30
            // wide gives 40 to 74 across and 2 to 22 down.
            return Located{found, std::move(gathered), Rect{x + 38, top, x + 38 + w + 4, top + row}};
        }
        // The path goes on below a file, so nothing can match it.
        if (!found->is_node) return std::nullopt;
        gathered.push_back(name);
        list = found->children.data();
        n = found->children.size();
        x += row;
        y = top + row;
    }
}

// The old mark is removed before the search, so a path that is not found leaves no selection at
// all. An empty path just clears it and counts as success. In neither case is the owner told.
bool TreeObject::tree_setsel(const Path& full_path) {
    if (selection_) {
        Rect old = selection_->rect;
        selection_.reset();
        draw_selection(old);
    }
    if (full_path.empty()) return true;
    // One copy of the item, the selection's own: a site's root holds the whole site.
    auto found = locate(full_path);
    if (!found) return false;
    const Rect rect = found->rect;
    set_selection(Selection{*found->item, std::move(found->folder), rect});
    // Drawn at the present scroll position; if the next step scrolls, the mark moves along with
    // the pixels. The owner is called last, since its callback may change the tree or the
    // selection.
    draw_selection(rect);
    vscroll_if_need();
    callback_selection(tree_event::selchange);
    return true;
}

void TreeObject::vscroll_if_need() {
    if (!selection_) return;
    const int vpos = plat::win_scroll_pos(window_, Bar::vert);
    const int hc = plat::client_rect(window_).height();
    const Rect r = selection_->rect;
    int step = 0;
    // Scrolls just far enough to leave 10 pixels beyond the row. With a client 100 high at
    // position 0 and a row that ends at 122, the step is 32 and the view ends at 132.
    if (r.b > hc + vpos)
        step = r.b - hc - vpos + 10;
    else if (r.t < vpos)
        step = r.t - vpos - 10;
    else
        return;
    int max = plat::win_scroll_max(window_, Bar::vert) - plat::win_scroll_page(window_, Bar::vert);
    vscroll_to(validate_newscrollpos(vpos, step, max).new_pos);
}

// The contents move by as much as the bar really moved, so the pixels always
// match the position the bar holds.
void TreeObject::vscroll_to(int new_pos) {
    // The position is read back after it is set, since the bar may stop short: asked to go from 40
    // to 500 but held at 300, the contents move by -260.
    const int vpos = plat::win_scroll_pos(window_, Bar::vert);
    plat::win_scroll_set_pos(window_, Bar::vert, new_pos);
    plat::scroll_client(window_, 0, vpos - plat::win_scroll_pos(window_, Bar::vert));
}

void TreeObject::hscroll_to(int new_pos) {
    const int hpos = plat::win_scroll_pos(window_, Bar::horz);
    plat::win_scroll_set_pos(window_, Bar::horz, new_pos);
    plat::scroll_client(window_, hpos - plat::win_scroll_pos(window_, Bar::horz), 0);
}

// Walks the path twice. The first walk only reads, so a path that fails leaves the tree and its
// shared lists untouched; the second goes through mut(), which copies the lists still shared with
// other trees.
bool TreeObject::set_state(const Path& full_path, bool open) {
    if (full_path.empty() || full_path.front() != root_.name || !root_.is_node) return false;
    const TreeDom* look = &root_;
    for (std::size_t i = 1; i < full_path.size(); ++i) {
        const TreeDom* next = nullptr;
        for (const auto& c : look->children)
            if (c.name == full_path[i]) {
                next = &c;
                break;
            }
        if (!next || !next->is_node) return false;
        look = next;
    }
    // Found: the way down becomes this tree's own.
    TreeDom* cur = &edit_root();
    // Cannot miss: it picks the same first item of each name that the walk above found.
    for (std::size_t i = 1; i < full_path.size(); ++i)
        for (auto& c : cur->children.mut())
            if (c.name == full_path[i]) {
                cur = &c;
                break;
            }
    cur->open = open;
    changed();
    return true;
}

// `rect` is the rectangle of the item's name, as get_itembycoord gives it. The old mark comes off
// first; then the click either opens or closes a folder, or just selects.
void TreeObject::process_click(const Path& folder, const TreeDom& item, plat::Point point, Rect rect, int button) {
    if (selection_) {
        Rect old = selection_->rect;
        selection_.reset();
        draw_selection(old);
    }
    // The name's rectangle starts at x + 38, so this is the strip around the plus or minus picture
    // at x + 6. For the root, with rect.l = 40, it takes points 1 to 19.
    const bool in_box = point.x > rect.l - 40 && point.x < rect.l - 20;
    if (item.is_node && in_box) {
        const bool opening = !item.open;
        // The owner may change the tree under the caller's item: the
        // selection's copy is what it and this click read.
        draw_selection(rect);
        set_selection(Selection{item, folder, rect});
        const std::shared_ptr<const Selection> clicked = selection_;
        // Sent before the state changes, so the owner can still fill the folder before it opens.
        callback(opening ? tree_event::before_open : tree_event::before_close, clicked->item, clicked->folder);
        // When the owner removed or renamed the folder the tree stays as the owner left it.
        set_state(list_append(clicked->folder, {clicked->item.name}), opening);
        // The selection's copy was made before the state changed and before the owner could alter
        // the tree.
        correct_selection();
        if (opening) {
            plat::invalidate(window_);
            return;
        }
        Rect c = plat::client_rect(window_);
        // Closing shortens the tree, so the position may now lie past its end. The size event,
        // with the size unchanged, runs correct_scrollpos and sets the new ranges.
        plat::send(window_, Event::size(c.width(), c.height()));
        plat::update_window(window_);
        return;
    }
    draw_selection(rect);
    set_selection(Selection{item, folder, rect});
    const std::shared_ptr<const Selection> clicked = selection_;
    callback(tree_event::selchange, clicked->item, clicked->folder);
    // Both events carry the item that was clicked, even if the owner selected another one during
    // the first.
    if (button == 1) callback(tree_event::rightclick, clicked->item, clicked->folder);
}

std::optional<Hit> TreeObject::get_itembycoord(int content_y) const {
    // Rows start at 2, 22, 42 and so on, and are told apart by their number: 45 gives 2, the row
    // at 42. A negative y gives a negative number and finds nothing.
    const int k = floor_div(content_y, row);
    const TreeDom* list = &root_;
    std::size_t n = 1;
    int x = 2, y = 2;
    Path folder;
    for (std::size_t i = 0; i < n; ++i) {
        const TreeDom& h = list[i];
        if (floor_div(y, row) == k) {
            int w = name_width(h.name);
            return Hit{h, folder, Rect{x + 38, y, x + 42 + w, y + row}};
        }
        if (h.is_node && h.open) {
            const int inner = ext(h).height;
            // y + inner is the top of the last row the folder shows: with y = 2 and two leaves,
            // the rows 1 and 2 are looked for inside. Any other row number skips the whole folder.
            if (!h.children.empty() && k >= floor_div(y + row, row) && k <= floor_div(y + inner, row)) {
                folder.push_back(h.name);
                list = h.children.data();
                n = h.children.size();
                x += row;
                y += row;
                // Wraps round to 0 at the loop's ++i.
                i = static_cast<std::size_t>(-1);  // the loop goes on with the first child
                continue;
            }
            y += row + inner;
        } else {
            y += row;
        }
    }
    return std::nullopt;
}

// ---------------------------------------------------------------- the window's events

void TreeObject::correct_scrollpos(int width, int height) {
    // The bars still hold the old pages here, as handle sets the new ranges after this call; the
    // new size comes in through the arguments.
    const int hpos = plat::win_scroll_pos(window_, Bar::horz), vpos = plat::win_scroll_pos(window_, Bar::vert);
    const int hmax = plat::win_scroll_max(window_, Bar::horz), vmax = plat::win_scroll_max(window_, Bar::vert);
    // A page larger than the range means that all of it fits, so there is nothing to scroll.
    if (plat::win_scroll_page(window_, Bar::horz) > hmax && hpos != 0) plat::win_scroll_set_pos(window_, Bar::horz, 0);
    if (plat::win_scroll_page(window_, Bar::vert) > vmax && vpos != 0) {
        plat::win_scroll_set_pos(window_, Bar::vert, 0);
        return;
    }
    if (plat::win_scroll_pos(window_, Bar::horz) > hmax - width)
        plat::win_scroll_set_pos(window_, Bar::horz, hmax - width);
    // With a range of 500 and a height of 300, a position of 260 is pulled back to 200.
    if (vpos > vmax - height) plat::win_scroll_set_pos(window_, Bar::vert, vmax - height);
}

Answer TreeObject::handle(const Event& e) {
    switch (e.kind) {
        case plat::Ev::update:
            paint(e);
            return Answer::done();
        case plat::Ev::size:
            correct_scrollpos(e.x, e.y);
            // The bars follow the new size now, not at the next paint.
            set_ranges(e.x, e.y);
            plat::invalidate(window_);
            return Answer::done();
        case plat::Ev::vscroll: {
            const int vpos = plat::win_scroll_pos(window_, Bar::vert);
            const int vmax = plat::win_scroll_max(window_, Bar::vert);
            switch (e.note) {
                case plat::Note::line_up:
                    vscroll_to(validate_newscrollpos(vpos, -row, vmax).new_pos);
                    return Answer::done();
                case plat::Note::line_down:
                    // Less the page, so that the view stops when the end of the tree reaches the
                    // bottom of the client.
                    vscroll_to(validate_newscrollpos(vpos, row, vmax - plat::win_scroll_page(window_, Bar::vert)).new_pos);
                    return Answer::done();
                case plat::Note::thumb_track:
                    // Not clamped here: vscroll_to moves the contents by what the bar accepted.
                    vscroll_to(static_cast<int>(e.data));
                    return Answer::done();
                case plat::Note::page_up:
                case plat::Note::page_down: {
                    // A page request moves the selection, as the keys do.
                    Event k = Event::of(plat::Ev::key_down);
                    k.data = e.note == plat::Note::page_up ? key_pgup : key_pgdn;
                    plat::send(window_, k);
                    return Answer::done();
                }
                default:
                    return Answer::declined();
            }
        }
        case plat::Ev::hscroll:
            switch (e.note) {
                case plat::Note::thumb_track:
                    hscroll_to(static_cast<int>(e.data));
                    return Answer::done();
                case plat::Note::line_up:
                case plat::Note::page_up:
                    // Horizontal steps and pages alike become a user event of 20 pixels either
                    // way, and the clamp is done in one place, the user case below.
                    plat::send(window_, Event::user(id_hstep, -row));
                    return Answer::done();
                case plat::Note::line_down:
                case plat::Note::page_down:
                    plat::send(window_, Event::user(id_hstep, row));
                    return Answer::done();
                default:
                    return Answer::declined();
            }
        case plat::Ev::key_down:
            return key(e);
        case plat::Ev::mousedown:
        case plat::Ev::mousedbl:
        case plat::Ev::mouseup:
            return mouse(e);
        case plat::Ev::mousemove:
            return mouse_move(e);
        case plat::Ev::timer:
            return hover_tip(e);
        case plat::Ev::user: {
            if (e.id != id_hstep) return Answer::declined();
            const int hpos = plat::win_scroll_pos(window_, Bar::horz);
            const int max = plat::win_scroll_max(window_, Bar::horz) - plat::win_scroll_page(window_, Bar::horz);
            // From position 10 a step of -20 stops at 0.
            hscroll_to(validate_newscrollpos(hpos, static_cast<int>(e.data), max).new_pos);
            return Answer::done();
        }
        default:
            return Answer::declined();
    }
}

// One handler serves all tree windows and finds the object by the window. A window without an
// entry, as after tree_destroy or the object's end, has its events declined.
Answer window_eh(Win w, const Event& e) {
    auto ref = object_reference_window().find([w](const ObjectRef& r) { return r.window == w; });
    if (!ref) return Answer::declined();
    return ref->object->handle(e);
}

}  // namespace tree
