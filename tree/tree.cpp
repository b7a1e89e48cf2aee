// The tree term, its stored form, and the sort order of one folder level.
#include "tree/tree.h"

#include <algorithm>
#include <deque>
#include <iterator>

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
    std::vector<TreeDom> kids;
    kids.reserve(t.args[3].args.size());
    for (const auto& k : t.args[3].args) {
        auto c = from_term(k);
        if (!c) return std::nullopt;
        kids.push_back(std::move(*c));
    }
    n.children = std::move(kids);
    return n;
}

namespace {

// Makes the tree straight from the text, as from_term would from the term:
// a big site's tree is read without a term of it, each item made in its
// place in its folder's list.
class TreeReader : public plat::TermEvents {
public:
    std::optional<TreeDom> result;

    bool integer(std::int64_t) override { return false; }
    bool text(std::string&& s) override {
        if (open_.empty() || in_list()) return false;
        Open& o = open_.back();
        if (o.arg == 0 && s.size() == 1) o.item->box = s[0];
        else if (o.arg == 1) o.item->name = std::move(s);
        else return false;
        ++o.arg;
        return true;
    }
    bool atom(std::string_view name) override {
        if (open_.empty() || in_list()) return false;
        Open& o = open_.back();
        if (!o.item->is_node || o.arg != 2 || (name != "open" && name != "close")) return false;
        o.item->open = name == "open";
        ++o.arg;
        return true;
    }
    bool compound(std::string_view functor) override {
        // The whole tree, or an item of a folder's list.
        if (!(open_.empty() ? !result : in_list())) return false;
        const bool node = functor == "node";
        if (!node && functor != "leaf") return false;
        // An item's folder grows only once the item is closed: the items
        // open around it stay where they are.
        TreeDom* item = open_.empty() ? &result.emplace() : &open_.back().item->children.mut().emplace_back();
        item->is_node = node;
        open_.push_back(Open{item});
        return true;
    }
    bool list() override {
        if (open_.empty() || in_list()) return false;
        Open& o = open_.back();
        if (!o.item->is_node || o.arg != 3) return false;
        o.list = true;
        return true;
    }
    bool close() override {
        if (open_.empty()) return false;
        Open& o = open_.back();
        if (o.list) {  // the folder's list ends: its fourth argument
            o.list = false;
            ++o.arg;
            return true;
        }
        if (o.arg != (o.item->is_node ? 4 : 2)) return false;
        open_.pop_back();
        return true;
    }
    // The whole tree was read, every item closed.
    bool done() const { return result && open_.empty(); }

private:
    struct Open {
        TreeDom* item;
        int arg = 0;        // the arguments read so far
        bool list = false;  // inside its list of children
    };
    bool in_list() const { return open_.back().list; }
    std::vector<Open> open_;
};

// The text as this program writes it (no blank, no escape), read byte by
// byte into the items, each made in its place. It gives up on anything
// else, and on nesting near the term's limit: the full reader decides then.
class WrittenReader {
public:
    explicit WrittenReader(std::string_view s) : p_(s.data()), e_(s.data() + s.size()) {}

    std::optional<TreeDom> whole() {
        TreeDom t;
        if (!item(t, 0) || p_ != e_) return std::nullopt;
        return t;
    }

private:
    const char* p_;
    const char* e_;

    static bool plain(char c) { return Term::plain_in_text(static_cast<unsigned char>(c)); }
    bool lit(std::string_view w) {
        if (std::size_t(e_ - p_) < w.size() || std::char_traits<char>::compare(p_, w.data(), w.size()) != 0)
            return false;
        p_ += w.size();
        return true;
    }
    // Brackets open around an item at `depth`: a node opens two more.
    bool item(TreeDom& t, int depth) {
        if (depth + 2 >= Term::max_depth) return false;
        if (lit("leaf(\""))
            t.is_node = false;
        else if (!lit("node(\""))
            return false;
        if (e_ - p_ < 4 || !plain(p_[0]) || p_[1] != '"' || p_[2] != ',' || p_[3] != '"') return false;
        t.box = p_[0];
        p_ += 4;
        const char* name = p_;
        p_ = Term::plain_end(p_, e_);
        if (p_ == e_ || *p_ != '"') return false;
        t.name.assign(name, std::size_t(p_ - name));
        ++p_;
        if (!t.is_node) return lit(")");
        if (lit(",open,["))
            t.open = true;
        else if (!lit(",close,["))
            return false;
        if (lit("])")) return true;
        // The items are gathered in a list kept for their level, then moved
        // into one of their number: a folder's list is made once, not grown.
        const std::size_t level = std::size_t(depth / 2);
        if (gathered_.size() <= level) gathered_.resize(level + 1);
        std::vector<TreeDom>& kids = gathered_[level];
        kids.clear();
        for (;;) {
            if (!item(kids.emplace_back(), depth + 2)) return false;
            if (!lit(",")) break;
        }
        if (!lit("])")) return false;
        t.children = std::vector<TreeDom>(std::make_move_iterator(kids.begin()), std::make_move_iterator(kids.end()));
        return true;
    }
    std::deque<std::vector<TreeDom>> gathered_;  // by level; a deeper one never moves them
};

std::uint64_t read_in_full = 0;

}  // namespace

std::optional<TreeDom> TreeDom::from_text(std::string_view text) {
    if (auto written = WrittenReader(text).whole()) return written;
    ++read_in_full;
    TreeReader reader;
    if (!plat::Term::read(text, reader) || !reader.done()) return std::nullopt;
    return std::move(reader.result);
}

std::uint64_t tree_texts_read_in_full() { return read_in_full; }

std::string tree_item_name(const TreeDom& item) { return item.name; }

Path list_append(const Path& a, const Path& b) {
    Path r = a;
    r.insert(r.end(), b.begin(), b.end());
    return r;
}

std::vector<TreeDom> list_append(const std::vector<TreeDom>& a, const std::vector<TreeDom>& b) {
    std::vector<TreeDom> r = a;
    r.insert(r.end(), b.begin(), b.end());
    return r;
}

namespace {
unsigned char folded(char c) {
    auto u = static_cast<unsigned char>(c);
    return u >= 'A' && u <= 'Z' ? static_cast<unsigned char>(u - 'A' + 'a') : u;
}
// <0, 0, >0 as a's folded name sorts before, with, after b's.
int compare_folded(const std::string& a, const std::string& b) {
    std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        unsigned char x = folded(a[i]), y = folded(b[i]);
        if (x != y) return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}
}  // namespace

bool greater_than(const TreeDom& a, const TreeDom& b) {
    if (a.is_node != b.is_node) return !a.is_node;  // a file sorts after a folder
    return compare_folded(a.name, b.name) > 0;
}

void sort_level(std::vector<TreeDom>& level) {
    // The order of inserting each item, from the last, in front of the first
    // one it does not sort after: a stable sort.
    std::stable_sort(level.begin(), level.end(), [](const TreeDom& a, const TreeDom& b) { return greater_than(b, a); });
}

std::optional<std::string> leaf_status(char box) {
    switch (box) {
        case 'N': return "30";
        case 'U': return "28";
        case 'H': return "29";
        case 'A': return "31";
        case 'D': return "27";
        case 'F': return "10";
        default: return std::nullopt;
    }
}

ScrollMove validate_newscrollpos(int pos, int step, int max) {
    if (pos + step <= 0) return {0, pos};
    if (pos + step >= max) return {max, pos - max};
    return {pos + step, -step};
}

}  // namespace tree
