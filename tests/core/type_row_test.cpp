// File-type rows: the split, the build and the chmod bits.
#include <gtest/gtest.h>

#include <algorithm>

#include "settings/settings.h"

namespace {

using settings::TypeRow;

// Checks the settings functions that turn one line of text into a five-field TypeRow and back, and
// a chmod text into nine permission bits and back. Tables of literal cases pin each direction by
// itself, and the round-trip tests feed the result of one function into its inverse. The tests
// share no state, so each can run alone and in any order.
struct SplitCase {
    const char* what;
    std::string row;
    TypeRow want;
};

TEST(TypeRowSplit, Table) {
    const TypeRow fresh{"", "upload", "download", "ASCII", "-no-"};
    // A text with fewer than four separators gives the whole default row, not the fields it does
    // have. With four or more, the split stops at the fourth and leaves the rest, later tabs
    // included, in the last field.
    const SplitCase cases[] = {
        {"empty text", "", fresh},
        {"no tab", "*.*", fresh},
        {"three tabs lose even the mask", "*.htm\tskip\tskip\tBINARY", fresh},
        {"four tabs only", "\t\t\t\t", {"", "", "", "", ""}},
        {"full row", "*.htm\tupload\tdownload\tASCII\t755", {"*.htm", "upload", "download", "ASCII", "755"}},
        {"chmod keeps later tabs", "*.gif\tskip\tdelete\tBINARY\t644\textra\t",
         {"*.gif", "skip", "delete", "BINARY", "644\textra\t"}},
        {"other words pass unexamined", "*.cgi\tUPLOAD\tnone\tascii\trwx",
         {"*.cgi", "UPLOAD", "none", "ascii", "rwx"}},
        {"fields are not trimmed", " a \t b\tc \td\t e ", {" a ", " b", "c ", "d", " e "}},
    };
    for (const auto& c : cases) EXPECT_EQ(settings::type_row_split(c.row), c.want) << c.what;
    EXPECT_EQ(settings::type_row_defaults(), fresh);
}

TEST(TypeRowSplit, OtherSeparator) {
    EXPECT_EQ(settings::type_row_split("a|b|c|d|e|f", "|"), (TypeRow{"a", "b", "c", "d", "e|f"}));
    EXPECT_EQ(settings::type_row_split("a::b::c::d::e", "::"), (TypeRow{"a", "b", "c", "d", "e"}));
    // With | as the separator the tabs are plain text, so no separator is found and the defaults
    // come back.
    EXPECT_EQ(settings::type_row_split("a\tb\tc\td\te", "|"), settings::type_row_defaults());
}

TEST(TypeRowFormat, RoundTrips) {
    const TypeRow rows[] = {
        {"*.htm", "upload", "download", "ASCII", "-no-"},
        {"*.jpg", "skip", "delete", "BINARY", "0644"},
        {"", "", "", "", ""},
    };
    for (const auto& r : rows) {
        std::string text = settings::type_row_format(r);
        // Four tabs delimit five fields, so even the row of empty texts splits back into itself
        // instead of falling to the defaults.
        EXPECT_EQ(std::count(text.begin(), text.end(), '\t'), 4);
        EXPECT_EQ(settings::type_row_split(text), r);
        EXPECT_EQ(settings::type_row_format(settings::type_row_split(text)), text);
    }
    EXPECT_EQ(settings::type_row_format({"*.htm", "upload", "download", "ASCII", "755"}),
              "*.htm\tupload\tdownload\tASCII\t755");
}

struct BitsCase {
    const char* chmod;
    const char* bits;  // owner rwx, group rwx, others rwx; '1' set
};

TEST(ChmodBits, Table) {
    // The wanted bits follow from trying 400, 200, 100, 40, 20, 10, 4, 2 and 1 in turn and taking
    // each that still fits. 644 takes 400, 200, 40 and 4. 8 takes 4, 2 and 1 and drops the 1 left
    // over. A text that is not all digits sets no bit.
    const BitsCase cases[] = {
        {"755", "111101101"},
        {"644", "110100100"},
        {"0644", "110100100"},
        {"44", "000100100"},
        {"0", "000000000"},
        {"777", "111111111"},
        {"9", "000000111"},       // 9 reads as others read, write and execute
        {"8", "000000111"},
        {"90", "000111111"},      // 90: 40, 20 and 10 fit, then 4, 2 and 1 too
        {"1000", "111111111"},
        {"99999999999999999999", "111111111"},
        {"-no-", "000000000"},
        {"", "000000000"},
        {"rwx", "000000000"},
        {"75x", "000000000"},
        {"-7", "000000000"},
        {" 7", "000000000"},
    };
    for (const auto& c : cases) {
        settings::ChmodBits bits = settings::chmod_bits(c.chmod);
        std::string got;
        for (bool b : bits) got += b ? '1' : '0';
        EXPECT_EQ(got, c.bits) << "chmod \"" << c.chmod << "\"";
    }
}

TEST(ChmodBits, NumberFromBits) {
    auto bits = [](const char* s) {
        settings::ChmodBits b{};
        for (std::size_t i = 0; i < b.size(); ++i) b[i] = s[i] == '1';
        return b;
    };
    EXPECT_EQ(settings::chmod_from_bits(bits("111101101")), "755");
    EXPECT_EQ(settings::chmod_from_bits(bits("000100100")), "44");  // no leading zero
    EXPECT_EQ(settings::chmod_from_bits(bits("000000000")), "0");
    EXPECT_EQ(settings::chmod_from_bits(bits("111111111")), "777");
    // Every pattern of bits survives the way there and back.
    for (int v = 0; v < 512; ++v) {
        settings::ChmodBits b{};
        // Index 0 takes the highest of the nine bits, so v = 256 sets the owner's read bit alone.
        for (std::size_t i = 0; i < b.size(); ++i) b[i] = (v >> (8 - i)) & 1;
        EXPECT_EQ(settings::chmod_bits(settings::chmod_from_bits(b)), b) << v;
    }
}

}  // namespace
