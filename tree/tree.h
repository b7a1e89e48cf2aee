// Folder trees: the tree term and the self-drawn tree control the panes show.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/draw.h"
#include "platform/gui.h"
#include "platform/term.h"

namespace tree {

struct TreeDom;

// A folder's items. Copies of an item share what lies below it until one of
// them is changed, through mut(), which gives that copy a list of its own: a
// selected site root, or a site's tree handed on, is not copied item by item.
class Children {
public:
    Children() = default;
    Children(std::vector<TreeDom> items);  // NOLINT: a list of items is a folder's items

    const std::vector<TreeDom>& get() const;
    operator const std::vector<TreeDom>&() const { return get(); }  // NOLINT
    // The list to change, this copy's own from now on. Addresses of items
    // below may change with it: whoever keeps them drops them after a change.
    std::vector<TreeDom>& mut();

    std::size_t size() const;
    bool empty() const;
    const TreeDom* data() const;
    const TreeDom& operator[](std::size_t i) const;
    const TreeDom& at(std::size_t i) const;
    const TreeDom& front() const;
    const TreeDom& back() const;
    std::vector<TreeDom>::const_iterator begin() const;
    std::vector<TreeDom>::const_iterator end() const;
    bool operator==(const Children& o) const;

private:
    std::shared_ptr<std::vector<TreeDom>> items_;  // null while empty
};

// node(Box, Name, State, Children) | leaf(Box, Name); Box is ' ' on folders
// and a file status letter on leaves.
struct TreeDom {
    // The flags together behind the name and the items: a big site holds
    // hundreds of thousands of these.
    std::string name;
    Children children;
    bool is_node = true;
    char box = ' ';
    bool open = false;

    static TreeDom node(char box, std::string name, bool open, std::vector<TreeDom> kids = {}) {
        TreeDom t;
        t.box = box;
        t.name = std::move(name);
        t.open = open;
        t.children = std::move(kids);
        return t;
    }
    static TreeDom leaf(char box, std::string name) {
        TreeDom t;
        t.is_node = false;
        t.box = box;
        t.name = std::move(name);
        return t;
    }
    bool operator==(const TreeDom&) const = default;

    plat::Term to_term() const;
    static std::optional<TreeDom> from_term(const plat::Term& t);
    // from_term of the term the text holds, read without making the term.
    static std::optional<TreeDom> from_text(std::string_view text);
};

inline Children::Children(std::vector<TreeDom> items) {
    if (!items.empty()) items_ = std::make_shared<std::vector<TreeDom>>(std::move(items));
}
inline const std::vector<TreeDom>& Children::get() const {
    static const std::vector<TreeDom> none;
    return items_ ? *items_ : none;
}
inline std::vector<TreeDom>& Children::mut() {
    if (!items_)
        items_ = std::make_shared<std::vector<TreeDom>>();
    else if (items_.use_count() > 1)
        items_ = std::make_shared<std::vector<TreeDom>>(*items_);
    return *items_;
}
inline std::size_t Children::size() const { return items_ ? items_->size() : 0; }
inline bool Children::empty() const { return size() == 0; }
inline const TreeDom* Children::data() const { return get().data(); }
inline const TreeDom& Children::operator[](std::size_t i) const { return get()[i]; }
inline const TreeDom& Children::at(std::size_t i) const { return get().at(i); }
inline const TreeDom& Children::front() const { return get().front(); }
inline const TreeDom& Children::back() const { return get().back(); }
inline std::vector<TreeDom>::const_iterator Children::begin() const { return get().begin(); }
inline std::vector<TreeDom>::const_iterator Children::end() const { return get().end(); }
inline bool Children::operator==(const Children& o) const { return items_ == o.items_ || get() == o.get(); }

// How many texts from_text gave to the full term reader: those not as this
// program writes them.
std::uint64_t tree_texts_read_in_full();

using Path = std::vector<std::string>;

// The selected item as it was when selected, the folder that holds it and
// the rectangle of its name in content coordinates.
struct Selection {
    TreeDom item;
    Path folder;
    plat::Rect rect{};
};

enum class tree_view { tree = 1, bigicons = 2, smallicons = 3 };
enum class tree_event { before_open = 1, before_close = 2, selchange = 3, dnd = 4, rightclick = 5 };

class TreeObject;
using tree_control = TreeObject;
// The owner's callback: (object, its window, event, item, the item's folder path).
using Callback = std::function<void(TreeObject&, plat::Win, tree_event, const TreeDom&, const Path&)>;

// An item found at a point or by path, with the rectangle of its name.
struct Hit {
    TreeDom item;
    Path folder;
    plat::Rect rect{};
};

// The content extent of a list of siblings: the bottom of its last visible
// row and the width the scroll range must cover.
struct Extent {
    int bottom = 0, width = 0;
};

// The step clamp of every scroll move: Delta = Pos - NewPos.
struct ScrollMove {
    int new_pos = 0, delta = 0;
};
ScrollMove validate_newscrollpos(int pos, int step, int max);

constexpr int tree_row_height = 20;
constexpr int id_hstep = 16;  // e_user id of the horizontal step the window sends itself

// One tree object per folder pane. The operations change the tree only
// through the `tree` record: one that fails leaves it as it was.
class TreeObject {
public:
    TreeObject() = default;
    ~TreeObject();
    TreeObject(const TreeObject&) = delete;
    TreeObject& operator=(const TreeObject&) = delete;

    // ---- the class's operations ----
    void tree_init(plat::Win window, TreeDom root, Path folder, tree_view mode, Callback callback);
    bool tree_destroy();
    bool tree_setview(tree_view mode);
    bool tree_setsel(const Path& full_path);
    std::optional<Selection> tree_getsel() const { return selection(); }
    bool add_items(const Path& folder, const std::vector<TreeDom>& items);
    std::optional<TreeDom> get_item(const Path& path) const;
    // One solution per item of the folder at `path`, in order ([] gives the root alone); empty on failure.
    std::vector<TreeDom> get_item_nondeterm(const Path& path) const;
    bool replace_item(const Path& folder, const TreeDom& old_item, TreeDom new_item);
    bool delete_item(const Path& path);
    void correct_selection();
    void leaf_changebox(const Path& folder, const TreeDom& leaf, char box);
    bool node_changechildrensbox(int recursive, const Path& folder, char box);
    bool tree_folder_up();
    void invalidate();
    // After a change of the items of `folder`: repaints what the change can
    // show. Inside a closed folder that is nothing, since the folder's row
    // looks the same, unless the selection mark moved: then the closed
    // folder's row, and nothing while that row is out of sight. In an open
    // folder, everything.
    void invalidate_at(const Path& folder);
    const TreeDom& tree_get() const { return root_; }

    // ---- readers of the object's facts ----
    plat::Win window() const { return window_; }
    const TreeDom& root() const { return root_; }
    // Grows with every change of the tree record: an owner that stored the
    // tree at one count need not store it again while the count stays.
    std::uint64_t change_count() const { return changes_; }
    std::optional<Selection> selection() const {
        fresh_selection();
        if (!selection_) return std::nullopt;
        return *selection_;
    }
    // The selection read in place, without a copy of the item (a selected
    // folder holds all below it); null when there is none. Valid until the
    // tree changes.
    const Selection* selected() const {
        fresh_selection();
        return selection_.get();
    }
    tree_view view_mode() const { return view_mode_; }
    // The item at `path` without copying it; null when there is none.
    const TreeDom* find_item(const Path& path) const;

    // ---- selection, painting and hit tests ----
    // The item at `path` searched from [root] laid out from content point (2, 2).
    std::optional<Hit> get_selectionbypath(const Path& path) const;
    void vscroll_if_need();
    // A click with mouse button 0 left, 1 right, 2 middle; point in content coordinates.
    void process_click(const Path& folder, const TreeDom& item, plat::Point point, plat::Rect rect, int button);
    // The item whose row holds content y, found from the root.
    std::optional<Hit> get_itembycoord(int content_y) const;
    // The extent of the whole tree from the content origin (2, 2).
    Extent measure_tree() const;
    void draw_selection(plat::Rect content_rect) const;
    // The rows the last paint drew (tests read it to see what a paint covered).
    int rows_painted() const { return rows_painted_; }
    bool drag_armed() const { return pre_dragging_.has_value(); }
    bool dragging() const { return dragging_.has_value(); }

    // The visible item before or after the item at `full_path` (first of each
    // name), and the last visible item: the keys move by them.
    std::optional<Hit> get_prevselection(const Path& full_path) const;
    std::optional<Hit> get_nextselection(const Path& full_path) const;
    Hit get_lastopened() const;
    // n steps forward (n > 0) or back (n < 0), stopping at the ends.
    Hit repeat_ntimes(const Path& folder, const TreeDom& item, int n) const;

    // The window's events.
    plat::Answer handle(const plat::Event& e);

private:
    // Where get_selectionbypath finds the item, without copying it.
    struct Located {
        const TreeDom* item;
        Path folder;
        plat::Rect rect;
    };
    std::optional<Located> locate(const Path& path) const;
    // Brings the selected item up to date where a change of the tree may
    // have touched it (see correct_selection).
    void fresh_selection() const;
    // A new selection, its item's copy up to date.
    void set_selection(Selection s) {
        selection_ = std::make_shared<Selection>(std::move(s));
        selection_stale_ = false;
    }
    // Tells the owner of the selection. The owner reads it from a holder of
    // its own, so that a selection made meanwhile by the owner's callback
    // leaves the item it reads in place, and no copy is made for it.
    void callback_selection(tree_event ev);

    struct Ext {  // the visible contents of an open folder
        int height = 0;       // of the rows below the folder
        int folder_rel = 0;   // widest folder, relative to the children's level x
        int leaf_max = 0;     // widest file (its width + 125)
    };
    const Ext& ext(const TreeDom& open_node) const;
    int height_of(const TreeDom& item) const;  // its row and its visible contents
    int name_width(const std::string& name) const;
    void changed();  // the tree record was replaced
    TreeDom& edit_root();  // the root, to change what lies below it
    void callback(tree_event ev, const TreeDom& item, const Path& folder);
    void paint(const plat::Event& e);
    struct Pictures;
    void draw_items(plat::Dc& dc, const Pictures& pics, const TreeDom* items, std::size_t n, int x, int y,
                    int clip_top, int clip_bottom);
    bool set_state(const Path& full_path, bool open);
    void correct_scrollpos(int width, int height);
    void set_ranges(int client_w, int client_h);
    plat::Answer key(const plat::Event& e);
    plat::Answer mouse(const plat::Event& e);
    plat::Answer mouse_move(const plat::Event& e);
    plat::Answer hover_tip(const plat::Event& e);
    void move_selection(const Path& full_path, const TreeDom* item, const Path* folder, bool scroll_first);
    void vscroll_to(int new_pos);
    void hscroll_to(int new_pos);

    plat::Win window_ = plat::no_win;
    TreeDom root_ = TreeDom::node(' ', "", false);
    // The item's copy is refreshed when read, not at every change: a run
    // changes the tree after each file, and a selected folder may hold
    // thousands of items. A selection is never changed in place once made
    // (but its rectangle): it is replaced, since a callback may hold it.
    mutable std::shared_ptr<Selection> selection_;
    mutable bool selection_stale_ = false;
    Callback callback_;
    tree_view view_mode_ = tree_view::tree;
    Path view_folder_;
    bool has_view_ = false;
    int rows_painted_ = 0;
    std::uint64_t changes_ = 0;
    // The folder find_item reached last, its path and the change count then.
    mutable Path found_path_;
    mutable const TreeDom* found_folder_ = nullptr;
    mutable std::uint64_t found_at_ = 0;
    // A move with the left button held arms a drag; the drag carries a picture of the item.
    struct Dragging {
        plat::Picture picture;
        TreeDom item;
        Path folder;
        plat::Point at;  // where the picture is drawn, in the main window's client pixels
    };
    std::optional<plat::Point> pre_dragging_;
    std::optional<Dragging> dragging_;
    mutable std::unordered_map<const TreeDom*, Ext> ext_cache_;
};

// The window handler tree_init installs: the object that owns the window handles the event.
plat::Answer window_eh(plat::Win w, const plat::Event& e);

std::string tree_item_name(const TreeDom& item);
Path list_append(const Path& a, const Path& b);
std::vector<TreeDom> list_append(const std::vector<TreeDom>& a, const std::vector<TreeDom>& b);

// One folder level in sort order: folders first, then files, each by name
// with A-Z folded to a-z and compared as unsigned bytes; equal names keep
// their order.
bool greater_than(const TreeDom& a, const TreeDom& b);
void sort_level(std::vector<TreeDom>& level);
// The image code of a file's status picture; nullopt for an unknown letter.
std::optional<std::string> leaf_status(char box);

}  // namespace tree
