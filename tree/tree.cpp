#include "tree/tree.h"

namespace tree {

using plat::Term;

Term TreeDom::to_term() const {
    if (!is_node) return Term::Comp("leaf", {Term::Text(std::string(1, box)), Term::Text(name)});
    std::vector<Term> kids;
    kids.reserve(children.size());
    for (const auto& c : children) kids.push_back(c.to_term());
    return Term::Comp("node", {Term::Text(std::string(1, box)), Term::Text(name), Term::Atom(open ? "open" : "close"),
                               Term::List(std::move(kids))});
}

std::optional<TreeDom> TreeDom::from_term(const Term& t) {
    auto box_of = [](const Term& b) -> std::optional<char> {
        if (!b.is_text() || b.s.size() != 1) return std::nullopt;
        return b.s[0];
    };
    if (t.is("leaf", 2)) {
        auto b = box_of(t.args[0]);
        if (!b || !t.args[1].is_text()) return std::nullopt;
        return leaf(*b, t.args[1].s);
    }
    if (!t.is("node", 4)) return std::nullopt;
    auto b = box_of(t.args[0]);
    const Term& st = t.args[2];
    if (!b || !t.args[1].is_text() || st.type != Term::Type::atom || (st.s != "open" && st.s != "close") ||
        t.args[3].type != Term::Type::list)
        return std::nullopt;
    TreeDom n = node(*b, t.args[1].s, st.s == "open");
    for (const auto& k : t.args[3].args) {
        auto c = from_term(k);
        if (!c) return std::nullopt;
        n.children.push_back(std::move(*c));
    }
    return n;
}

TreeObject::TreeObject(plat::Win window) : window_(window) {}

namespace {
// A path names the items from the top level down: the root's own name first.
const TreeDom* walk(const TreeDom& root, const Path& path) {
    if (path.empty() || path.front() != root.name) return nullptr;
    const TreeDom* cur = &root;
    for (std::size_t i = 1; i < path.size(); ++i) {
        const std::string& name = path[i];
        const TreeDom* next = nullptr;
        for (const auto& c : cur->children)
            if (c.name == name) {
                next = &c;
                break;
            }
        if (!next) return nullptr;
        cur = next;
    }
    return cur;
}
}  // namespace

std::optional<TreeDom> TreeObject::get_item(const Path& path) const {
    if (path.empty()) return root_;
    const TreeDom* t = walk(root_, path);
    if (!t) return std::nullopt;
    return *t;
}

bool TreeObject::replace_item(const Path& folder, const TreeDom& old_item, const TreeDom& new_item) {
    if (folder.empty() && old_item == root_) {
        root_ = new_item;
        sel_.reset();
        return true;
    }
    if (folder.empty() || folder.front() != root_.name) return false;
    TreeDom* cur = &root_;
    for (std::size_t i = 1; i < folder.size(); ++i) {
        const std::string& name = folder[i];
        TreeDom* next = nullptr;
        for (auto& c : cur->children)
            if (c.name == name) {
                next = &c;
                break;
            }
        if (!next) return false;
        cur = next;
    }
    for (auto& c : cur->children)
        if (c == old_item) {
            c = new_item;
            return true;
        }
    return false;
}

void TreeObject::tree_setsel(const Path& path) {
    if (path.empty()) {
        sel_.reset();
        return;
    }
    if (walk(root_, path)) sel_ = path;
}

void TreeObject::invalidate() {
    if (sel_ && !walk(root_, *sel_)) sel_.reset();
    plat::invalidate(window_);
}

std::optional<Selection> TreeObject::selection() const {
    if (!sel_) return std::nullopt;
    const TreeDom* t = walk(root_, *sel_);
    if (!t) return std::nullopt;
    Path folder(sel_->begin(), sel_->end() - 1);
    return Selection{*t, folder};
}

}  // namespace tree
