// File-type rows: splitting, building, and the chmod field's bits.
#include "core/type_rows.h"

namespace core {

namespace {

constexpr int chmod_weights[9] = {400, 200, 100, 40, 20, 10, 4, 2, 1};

}  // namespace

TypeRow type_row_defaults() { return TypeRow{"", "upload", "download", "ASCII", "-no-"}; }

TypeRow type_row_split(std::string_view row, std::string_view sep) {
    // An empty separator is never found, like a missing one.
    if (sep.empty()) return type_row_defaults();
    std::string_view field[4];
    for (auto& f : field) {
        std::size_t at = row.find(sep);
        if (at == std::string_view::npos) return type_row_defaults();
        f = row.substr(0, at);
        row.remove_prefix(at + sep.size());
    }
    return TypeRow{std::string(field[0]), std::string(field[1]), std::string(field[2]),
                   std::string(field[3]), std::string(row)};
}

std::string type_row_format(const TypeRow& r) {
    return r.mask + "\t" + r.update + "\t" + r.synch + "\t" + r.mode + "\t" + r.chmod;
}

ChmodBits chmod_bits(std::string_view chmod) {
    ChmodBits bits{};
    if (chmod.empty()) return bits;
    long value = 0;
    for (char c : chmod) {
        if (c < '0' || c > '9') return bits;
        // Past 777 every bit is set anyway; stop growing so nothing overflows.
        if (value < 1000) value = value * 10 + (c - '0');
    }
    for (std::size_t i = 0; i < bits.size(); ++i) {
        if (value - chmod_weights[i] >= 0) {
            bits[i] = true;
            value -= chmod_weights[i];
        }
    }
    return bits;
}

std::string chmod_from_bits(const ChmodBits& bits) {
    int value = 0;
    for (std::size_t i = 0; i < bits.size(); ++i)
        if (bits[i]) value += chmod_weights[i];
    return std::to_string(value);
}

}  // namespace core
