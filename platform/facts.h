// A fact table: an ordered list of records of one kind.
#pragma once

#include <algorithm>
#include <optional>
#include <vector>

namespace plat {

template <class T>
class Facts {
public:
    void add(T v) { rows_.push_back(std::move(v)); }  // at the end
    void add_front(T v) { rows_.insert(rows_.begin(), std::move(v)); }
    // A copy of the rows, so walking is safe while the table changes.
    std::vector<T> all() const { return rows_; }
    bool empty() const { return rows_.empty(); }
    std::size_t size() const { return rows_.size(); }

    template <class P>
    std::optional<T> find(P pred) const {
        auto it = std::find_if(rows_.begin(), rows_.end(), pred);
        if (it == rows_.end()) return std::nullopt;
        return *it;
    }
    std::optional<T> first() const {
        if (rows_.empty()) return std::nullopt;
        return rows_.front();
    }
    template <class P>
    bool any(P pred) const { return std::any_of(rows_.begin(), rows_.end(), pred); }
    // Removes the first row that matches; false when none does.
    template <class P>
    bool remove_first(P pred) {
        auto it = std::find_if(rows_.begin(), rows_.end(), pred);
        if (it == rows_.end()) return false;
        rows_.erase(it);
        return true;
    }
    template <class P>
    std::size_t remove_if(P pred) {
        auto n = rows_.size();
        rows_.erase(std::remove_if(rows_.begin(), rows_.end(), pred), rows_.end());
        return n - rows_.size();
    }
    void clear() { rows_.clear(); }
    // Single-valued tables change by removing and adding.
    void set(T v) { rows_.clear(); rows_.push_back(std::move(v)); }

private:
    std::vector<T> rows_;
};

}  // namespace plat
