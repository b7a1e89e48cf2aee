// Tree item operations by path: look-ups, adding, replacing and deleting
// items, status letters in bulk, and finding the selection again.
#include <algorithm>

#include "platform/gui.h"
#include "tree/tree.h"

namespace tree {

namespace {

// The first item of `list` named `name`, exactly; later ones of that name are never found.
template <class List>
auto member_by_str(const std::string& name, List& list) -> decltype(&list[0]) {
    for (auto& item : list)
        if (item.name == name) return &item;
    return nullptr;
}

// The children list of the folder at `folder` (a full path from the root),
// with every name on the way a folder; null otherwise.
// The path is looked up first: one that fails leaves every list shared as
// it was.
std::vector<TreeDom>* folder_children(TreeDom& root, const Path& folder) {
    if (folder.empty() || folder.front() != root.name || !root.is_node) return nullptr;
    const TreeDom* look = &root;
    for (std::size_t i = 1; i < folder.size(); ++i) {
        look = member_by_str(folder[i], look->children);
        if (!look || !look->is_node) return nullptr;
    }
    TreeDom* cur = &root;
    for (std::size_t i = 1; i < folder.size(); ++i) cur = member_by_str(folder[i], cur->children.mut());
    return &cur->children.mut();
}

void set_leaf_boxes(TreeDom& node, int recursive, char box) {
    for (auto& c : node.children.mut()) {
        if (!c.is_node)
            c.box = box;
        else if (recursive == 1)
            set_leaf_boxes(c, 1, box);
    }
}

}  // namespace

const TreeDom* TreeObject::find_item(const Path& path) const {
    if (path.empty()) return &root_;
    if (path.front() != root_.name) return nullptr;
    // A run looks up the files of one folder after another: the folder
    // found last is taken again while the tree has not changed.
    const std::size_t folder_size = path.size() - 1;
    const TreeDom* cur = &root_;
    std::size_t i = 1;
    if (found_folder_ && found_at_ == changes_ && found_path_.size() == folder_size &&
        std::equal(found_path_.begin(), found_path_.end(), path.begin())) {
        cur = found_folder_;
        i = folder_size;
    }
    for (; i < path.size(); ++i) {
        if (i == folder_size && cur != found_folder_) {
            found_path_.assign(path.begin(), path.end() - 1);
            found_folder_ = cur;
            found_at_ = changes_;
        }
        if (!cur->is_node) return nullptr;  // a name other than the last names a file
        cur = member_by_str(path[i], cur->children);
        if (!cur) return nullptr;
    }
    return cur;
}

std::optional<TreeDom> TreeObject::get_item(const Path& path) const {
    const TreeDom* t = find_item(path);
    if (!t) return std::nullopt;
    return *t;
}

std::vector<TreeDom> TreeObject::get_item_nondeterm(const Path& path) const {
    if (path.empty()) return {root_};
    const TreeDom* folder = find_item(path);
    if (!folder || !folder->is_node) return {};
    return folder->children;
}

bool TreeObject::add_items(const Path& folder, const std::vector<TreeDom>& items) {
    // Into [Root] itself: the result must still be one item.
    if (folder.empty()) {
        if (!items.empty()) return false;
        return true;  // sorting the one-item level changes nothing
    }
    if (folder.front() != root_.name || !root_.is_node) return false;
    // Check the whole path first, so that a failure changes nothing.
    std::size_t existing = 1;  // names of the path that exist
    const TreeDom* cur = &root_;
    while (existing < folder.size()) {
        const TreeDom* next = member_by_str(folder[existing], cur->children);
        if (!next) break;
        if (!next->is_node) return false;  // a file of that name comes first: no folder is made
        cur = next;
        ++existing;
    }
    TreeDom* level_owner = &edit_root();
    for (std::size_t i = 1; i < existing; ++i) level_owner = member_by_str(folder[i], level_owner->children.mut());
    std::vector<TreeDom>& level = level_owner->children.mut();
    if (existing == folder.size()) {
        if (!items.empty() && !items.front().is_node)
            level.insert(level.end(), items.begin(), items.end());  // files go behind equal names
        else
            level.insert(level.begin(), items.begin(), items.end());  // folders in front of them
        sort_level(level);
    } else {
        // The missing folders, closed and blank, each holding the next; the
        // last holds the items.
        std::vector<TreeDom> inner = items;
        sort_level(inner);
        for (std::size_t i = folder.size() - 1; i > existing; --i)
            inner = {TreeDom::node(' ', folder[i], false, std::move(inner))};
        level.insert(level.begin(), TreeDom::node(' ', folder[existing], false, std::move(inner)));
        sort_level(level);
    }
    changed();
    return true;
}

bool TreeObject::replace_item(const Path& folder, const TreeDom& old_item, TreeDom new_item) {
    if (folder.empty()) {
        if (old_item.name != root_.name || !(root_ == old_item)) return false;
        root_ = std::move(new_item);  // keeps its place even under another name
        changed();
        return true;
    }
    std::vector<TreeDom>* level = folder_children(edit_root(), folder);
    if (!level) return false;
    TreeDom* item = member_by_str(old_item.name, *level);
    if (!item || !(*item == old_item)) return false;
    *item = std::move(new_item);
    changed();
    return true;
}

bool TreeObject::delete_item(const Path& path) {
    if (path.size() < 2) return false;  // [] and the root alone: no root would be left
    Path folder(path.begin(), path.end() - 1);
    std::vector<TreeDom>* level = folder_children(edit_root(), folder);
    if (!level) return false;
    TreeDom* item = member_by_str(path.back(), *level);
    if (!item) return false;
    level->erase(level->begin() + (item - level->data()));
    changed();
    return true;
}

void TreeObject::leaf_changebox(const Path& folder, const TreeDom& leaf, char box) {
    if (leaf.is_node) return;
    if (!replace_item(folder, leaf, TreeDom::leaf(box, leaf.name))) return;
    plat::invalidate(window_);
    if (!selection_ || selection_->folder != folder) return;
    Path full = list_append(folder, {selection_->item.name});
    selection_.reset();
    tree_setsel(full);
}

bool TreeObject::node_changechildrensbox(int recursive, const Path& folder, char box) {
    if (folder.empty() || !root_.is_node) return false;
    const TreeDom* look = &root_;  // the first name stands for the root and is not compared
    for (std::size_t i = 1; i < folder.size(); ++i) {
        look = member_by_str(folder[i], look->children);
        if (!look || !look->is_node) return false;
    }
    TreeDom* cur = &edit_root();
    for (std::size_t i = 1; i < folder.size(); ++i) cur = member_by_str(folder[i], cur->children.mut());
    set_leaf_boxes(*cur, recursive, box);
    changed();
    return true;
}

void TreeObject::correct_selection() {
    vscroll_if_need();
    if (!selection_) return;
    std::shared_ptr<Selection> old = std::move(selection_);
    selection_.reset();
    auto found = locate(list_append(old->folder, {old->item.name}));
    if (!found) return;
    if (found->folder == old->folder) {
        // The same item in the same folder: its copy is refreshed when read.
        old->rect = found->rect;
        selection_ = std::move(old);
        selection_stale_ = true;
        return;
    }
    set_selection(Selection{*found->item, std::move(found->folder), found->rect});
    callback_selection(tree_event::selchange);
}

void TreeObject::fresh_selection() const {
    if (!selection_stale_) return;
    selection_stale_ = false;
    if (!selection_) return;
    // A parent closed meanwhile would give the folder in its place.
    auto found = locate(list_append(selection_->folder, {selection_->item.name}));
    if (found && found->folder == selection_->folder)
        selection_ = std::make_shared<Selection>(Selection{*found->item, selection_->folder, selection_->rect});
}

}  // namespace tree
