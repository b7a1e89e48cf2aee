// The one reader of a number that another program wrote (a server's reply
// or listing): decimal digits only, and the range it must lie in is given
// where it is read, so that no value past it is ever held, summed or cut.
#pragma once

#include <concepts>
#include <optional>
#include <string_view>

namespace core {

template <std::unsigned_integral N>
struct DigitsRead {
    bool digits = false;     // one or more decimal digits and nothing else: no sign, blank or base
    std::optional<N> value;  // the number when it lies in lo..hi; empty past that, however many digits
};

template <std::unsigned_integral N>
constexpr DigitsRead<N> digits_read(std::string_view s, N lo, N hi) {
    DigitsRead<N> r;
    if (s.empty()) return r;
    N v = 0;
    bool over = false;
    for (char c : s) {
        if (c < '0' || c > '9') return r;
        const N d = static_cast<N>(c - '0');
        // Checked before it is added: a value past hi is never formed.
        over = over || d > hi || v > (hi - d) / 10;
        if (!over) v = static_cast<N>(v * 10 + d);
    }
    r.digits = true;
    if (!over && v >= lo) r.value = v;
    return r;
}

}  // namespace core
