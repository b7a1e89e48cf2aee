// Folder trees: the tree term and the tree objects the panes show.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/gui.h"
#include "platform/term.h"

namespace tree {

// node(Box, Name, State, Children) | leaf(Box, Name); Box is ' ' on folders
// and a file status letter on leaves.
struct TreeDom {
    bool is_node = true;
    char box = ' ';
    std::string name;
    bool open = false;
    std::vector<TreeDom> children;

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
};

using Path = std::vector<std::string>;

struct Selection {
    TreeDom item;
    Path folder;  // the path of the folder that holds the item
};

// One tree object per folder pane.
class TreeObject {
public:
    explicit TreeObject(plat::Win window);
    plat::Win window() const { return window_; }

    const TreeDom& root() const { return root_; }
    std::optional<TreeDom> get_item(const Path& path) const;
    bool replace_item(const Path& folder, const TreeDom& old_item, const TreeDom& new_item);
    void tree_setsel(const Path& path);
    void invalidate();
    std::optional<Selection> selection() const;

private:
    plat::Win window_;
    TreeDom root_ = TreeDom::node(' ', "", false);
    std::optional<Path> sel_;
};

}  // namespace tree
