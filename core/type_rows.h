// File-type rows: a site's file types as texts of tab-joined fields, and
// the chmod field's permission bits. The lister, the engine and the
// settings dialogs all read them.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace core {

// One file type of a site: the name mask and what happens to matching files.
// Kept as one text, the fields joined by tabs; the last field (chmod) is the
// rest of the row, tabs included.
struct TypeRow {
    std::string mask, update, synch, mode, chmod;
    bool operator==(const TypeRow&) const = default;
};

// Splits a row at sep (callers pass a tab). Never fails: a row with fewer
// than four separators gives the values of a new row, mask included.
TypeRow type_row_split(std::string_view row, std::string_view sep = "\t");
std::string type_row_format(const TypeRow& row);
// A new row: empty mask, "upload", "download", "ASCII", "-no-".
TypeRow type_row_defaults();

// The chmod field as nine permission bits: owner read, write, execute, then
// group, then others. Anything but a whole decimal number sets no bits; a
// number is read by taking the weights 400, 200, 100, 40, 20, 10, 4, 2, 1 in
// turn and subtracting each one that fits.
using ChmodBits = std::array<bool, 9>;
ChmodBits chmod_bits(std::string_view chmod);
// The number for the bits, in plain decimal without leading zeros ("755", "44", "0").
std::string chmod_from_bits(const ChmodBits& bits);

}  // namespace core
