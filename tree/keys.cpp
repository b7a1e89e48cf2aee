// The tree window's keys: moving the selection among the visible items.
#include <algorithm>

#include "platform/scrollbars.h"
#include "tree/tree.h"

namespace tree {

using plat::Answer;
using plat::Bar;
using plat::Event;

namespace {

// A key whose code is not among these is declined by key().
constexpr int key_space = 32, key_pgup = 33, key_pgdn = 34, key_end = 35, key_home = 36, key_up = 38, key_down = 40;

// The way down to the item at a full path, first item of each name: per
// level the list and the item's index in it.
struct Level {
    // Points into the tree's own storage, so a Level is good only while the tree stays unchanged.
    const TreeDom* list;
    std::size_t size, index;
};
// The root counts as a list of one item, so the first name of the path is matched like the others.
// The result is empty for an empty path, for a name not found and for a path that leads on through
// a file.
std::vector<Level> walk(const TreeDom& root, const Path& full) {
    std::vector<Level> way;
    const TreeDom* list = &root;
    std::size_t n = 1;
    for (const auto& name : full) {
        std::size_t i = 0;
        while (i < n && list[i].name != name) ++i;
        if (i == n) return {};
        way.push_back(Level{list, n, i});
        // Compares addresses, not names: in a path such as {"a", "a"} the first name equals the
        // last one. Leaving here also lets the last item be a file.
        if (&name == &full.back()) break;
        if (!list[i].is_node) return {};
        n = list[i].children.size();
        list = list[i].children.data();
    }
    return way;
}

// The names of all levels but the last; empty when the way ends at the root.
Path folder_of(const std::vector<Level>& way) {
    Path p;
    for (std::size_t d = 0; d + 1 < way.size(); ++d) p.push_back(way[d].list[way[d].index].name);
    return p;
}

// An open folder without children counts as showing none, so callers may take front() or back() of
// the children after this test.
bool has_open_children(const TreeDom& t) { return t.is_node && t.open && !t.children.empty(); }

// The last visible item under `item` (itself unless it shows children), with its folder path.
Hit last_under(const TreeDom& item, Path folder) {
    const TreeDom* cur = &item;
    // If the last child is itself an open folder, the descent goes on: under an open root whose
    // last child "d" is open and holds x and y, the result is y in {root, "d"}.
    while (has_open_children(*cur)) {
        folder.push_back(cur->name);
        cur = &cur->children.back();
    }
    // No rectangle is filled in here; move_selection takes it from locate().
    return Hit{*cur, std::move(folder), {}};
}

}  // namespace

// The row above: the last visible item under the sibling before, or the parent folder when the
// item is the first child.
std::optional<Hit> TreeObject::get_prevselection(const Path& full) const {
    auto way = walk(root_, full);
    if (way.empty()) return std::nullopt;
    const Level& at = way.back();
    Path folder = folder_of(way);
    if (at.index > 0) return last_under(at.list[at.index - 1], folder);
    if (way.size() < 2) return std::nullopt;  // the root
    const Level& up = way[way.size() - 2];
    // The last name in `folder` is the parent itself, which lies one level higher.
    folder.pop_back();
    return Hit{up.list[up.index], folder, {}};
}

// The row below: the first child of an open folder, else the next sibling, else the next sibling
// of the nearest ancestor that has one.
std::optional<Hit> TreeObject::get_nextselection(const Path& full) const {
    auto way = walk(root_, full);
    if (way.empty()) return std::nullopt;
    Path folder = folder_of(way);
    const TreeDom& item = way.back().list[way.back().index];
    if (has_open_children(item)) return Hit{item.children.front(), list_append(folder, {item.name}), {}};
    // `folder` shrinks along with d: at level d it holds d names, the folder path of that level's
    // items.
    for (std::size_t d = way.size(); d-- > 0;) {
        const Level& l = way[d];
        if (l.index + 1 < l.size) return Hit{l.list[l.index + 1], folder, {}};
        if (!folder.empty()) folder.pop_back();
    }
    return std::nullopt;
}

Hit TreeObject::get_lastopened() const { return last_under(root_, {}); }

// The sign of n gives the direction, down when positive. It stops early at either end of the tree,
// so a page too long lands on the first or last visible item.
Hit TreeObject::repeat_ntimes(const Path& folder, const TreeDom& item, int n) const {
    Hit cur{item, folder, {}};
    for (int i = 0; i < std::abs(n); ++i) {
        Path full = list_append(cur.folder, {cur.item.name});
        auto next = n > 0 ? get_nextselection(full) : get_prevselection(full);
        if (!next) break;
        cur = std::move(*next);
    }
    return cur;
}

// Replaces the selection by the item at `full_path` (its rectangle by path),
// tells the owner and moves the mark.
void TreeObject::move_selection(const Path& full_path, const TreeDom* item, const Path* folder, bool scroll_first) {
    auto found = locate(full_path);
    if (!found || !selection_) return;
    // Copied before set_selection puts another selection in place, as the old mark must still be
    // redrawn there.
    const plat::Rect old = selection_->rect;
    set_selection(Selection{item ? *item : *found->item, folder ? *folder : std::move(found->folder), found->rect});
    // Keeps the item and folder alive through the callback, even if the owner changes the
    // selection meanwhile.
    const std::shared_ptr<const Selection> now = selection_;
    callback(tree_event::selchange, now->item, now->folder);
    if (scroll_first) vscroll_if_need();
    draw_selection(old);
    draw_selection(now->rect);
    if (!scroll_first) vscroll_if_need();
}

Answer TreeObject::key(const Event& e) {
    const int k = static_cast<int>(e.data);
    const bool ctrl = e.mods & plat::mod_ctrl;
    // The copy carries mod_ctrl, so it passes this test instead of being sent again.
    if ((k == key_home || k == key_end) && !ctrl) {
        Event again = e;
        again.mods = plat::mod_ctrl;
        plat::send(window_, again);
        return Answer::done();
    }
    if (k != key_space && k != key_up && k != key_down && k != key_pgup && k != key_pgdn && k != key_home &&
        k != key_end)
        return Answer::declined();
    if (!selection_) return Answer::declined();
    // Must come before `held` is taken, because it may put a new Selection object in place of the
    // stale one.
    fresh_selection();
    const std::shared_ptr<const Selection> held = selection_;
    const Selection& sel = *held;
    const Path full = list_append(sel.folder, {sel.item.name});
    if (k == key_space) {
        // A click on the item's picture: selects it again, never opens or closes it.
        Event down = Event::of(plat::Ev::mousedown);
        // The rectangle is in tree coordinates and mouse() adds the scroll position again. With
        // rect.l 40 and a scroll of 15 the event gets x 15, which mouse() turns back into 25, 10
        // left of the item.
        down.x = sel.rect.l - 10 - plat::win_scroll_pos(window_, Bar::horz);
        down.y = sel.rect.t + 10 - plat::win_scroll_pos(window_, Bar::vert);
        down.button = plat::btn_left;
        plat::send(window_, down);
        return Answer::done();
    }
    if (k == key_home) {
        move_selection({root_.name}, nullptr, nullptr, false);
        return Answer::done();
    }
    std::optional<Hit> to;
    if (k == key_up) to = get_prevselection(full);
    if (k == key_down) to = get_nextselection(full);
    if (k == key_end) to = get_lastopened();
    if (k == key_pgup || k == key_pgdn) {
        // A page of at least one row, however low the window.
        int n = std::max(1, plat::client_rect(window_).height() / tree_row_height - 2);
        // A window ten rows high moves by 8 rows; one of two rows would give 0 and is raised to 1.
        to = repeat_ntimes(sel.folder, sel.item, k == key_pgdn ? n : -n);
    }
    if (!to) return Answer::declined();
    move_selection(list_append(to->folder, {to->item.name}), &to->item, &to->folder, k == key_down);
    return Answer::done();
}

}  // namespace tree
