// The reader of a server's numbers: digits only, its range at the read,
// and no value past that range ever formed, whatever the number of digits.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include "core/numbers.h"

namespace {

constexpr auto u64_max = std::numeric_limits<std::uint64_t>::max();
constexpr auto i64_max = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());

TEST(DigitsRead, EdgesOfTheRangeAndOfTheForm) {
    struct Case {
        const char* text;
        std::uint64_t lo, hi;
        bool digits;
        std::optional<std::uint64_t> value;
    };
    const Case cases[] = {
        {"0", 0, 255, true, 0},
        {"255", 0, 255, true, 255},
        {"256", 0, 255, true, std::nullopt},
        {"0", 1, 31, true, std::nullopt},
        {"32", 1, 31, true, std::nullopt},
        {"0000000000000000000000000000031", 1, 31, true, 31},
        {"4294967296", 0, 0xFFFFFFFF, true, std::nullopt},
        {"9223372036854775807", 0, i64_max, true, i64_max},
        {"9223372036854775808", 0, i64_max, true, std::nullopt},
        {"18446744073709551615", 0, u64_max, true, u64_max},
        {"18446744073709551616", 0, u64_max, true, std::nullopt},
        {"36893488147419103233", 0, u64_max, true, std::nullopt},  // 2^65 + 1: wrapped, it is 1
        {"99999999999999999999999999999999999999", 0, u64_max, true, std::nullopt},
        {"", 0, 255, false, std::nullopt},
        {"-0", 0, 255, false, std::nullopt},
        {"+1", 0, 255, false, std::nullopt},
        {" 1", 0, 255, false, std::nullopt},
        {"1 ", 0, 255, false, std::nullopt},
        {"0x1", 0, 255, false, std::nullopt},
        {"1e3", 0, 9999, false, std::nullopt},
        {"12:30", 0, 9999, false, std::nullopt},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.text);
        auto got = core::digits_read<std::uint64_t>(k.text, k.lo, k.hi);
        EXPECT_EQ(got.digits, k.digits);
        EXPECT_EQ(got.value, k.value);
    }
}

// A narrow type reads its whole range and nothing past it.
TEST(DigitsRead, ANarrowTypeStopsAtItsTop) {
    EXPECT_EQ(core::digits_read<std::uint8_t>("255", 0, 255).value, std::uint8_t{255});
    EXPECT_EQ(core::digits_read<std::uint8_t>("256", 0, 255).value, std::nullopt);
    EXPECT_EQ(core::digits_read<std::uint8_t>("512", 0, 255).value, std::nullopt);  // 0 once cut to a byte
    EXPECT_EQ(core::digits_read<unsigned>("7", 0, 0).value, std::nullopt);
}

}  // namespace
