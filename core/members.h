// Membership of a value in a list.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

namespace core {

inline bool int_member(const std::vector<int>& list, int value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

inline bool str_member(const std::vector<std::string>& list, const std::string& text) {
    return std::find(list.begin(), list.end(), text) != list.end();
}

}  // namespace core
