// Base64 without padding: exact in both directions, strict on what it reads.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/base64.h"

namespace {

using core::base64_decode;
using core::base64_encode;

// Three bytes make four characters; one or two left over make two or three, with no "=" to fill
// up. "abcd" is thus "YWJj" and "ZA". The bytes above 127 check that a signed char does not spoil
// the bits.
TEST(Base64, EncodesInGroupsOfThreeWithoutPadding) {
    struct Case {
        std::string text, encoded;
    };
    for (const Case& c : {Case{"", ""}, Case{"a", "YQ"}, Case{"ab", "YWI"}, Case{"abc", "YWJj"}, Case{"abcd", "YWJjZA"},
                          Case{"secret!", "c2VjcmV0IQ"}, Case{"\xe9", "6Q"},
                          Case{"\xff\xfe\xfd", "//79"}})
        EXPECT_EQ(base64_encode(c.text), c.encoded) << c.text;
    EXPECT_EQ(base64_encode(std::string(300, 'x')).find('\n'), std::string::npos);
    // 300 bytes are 100 groups of four characters, with no line breaks put in.
    EXPECT_EQ(base64_encode(std::string(300, 'x')).size(), 400u);
}

// Whatever follows the first "=" is ignored. "YWK" reads as "ab" like "YWI", since the two differ
// just in the low bits that belong to no whole byte.
TEST(Base64, DecodesUpToTheFirstEqualsSign) {
    struct Case {
        std::string encoded, text;
    };
    for (const Case& c : {Case{"", ""}, Case{"=", ""}, Case{"=YWJj", ""}, Case{"YWJj", "abc"}, Case{"YWI", "ab"},
                          Case{"YWI=", "ab"}, Case{"YWK", "ab"}, Case{"YQ==", "a"}, Case{"YQ=garbage here", "a"},
                          Case{"YWJjZA", "abcd"}, Case{"6Q", "\xe9"}})
        EXPECT_EQ(base64_decode(c.encoded), std::optional<std::string>(c.text)) << c.encoded;
}

// A single character left over, as in "YWJjZ", holds six bits and cannot make a byte. Blanks, line
// ends and the "-" and "_" of the URL alphabet are refused, not skipped.
TEST(Base64, RefusesWhatTheEncoderCannotHaveWritten) {
    // A decoded 0 byte would end the text early: refused too.
    for (const std::string& bad : std::vector<std::string>{"Y", "YWJjZ", "YWJjZ=", "YW Jj", "YWJj\n", "\tYWJj", "YW-j",
                                                           "YW_j", "YW.j", "YW\xe9j", "AAAA", "YQAA", "AA"})
        EXPECT_EQ(base64_decode(bad), std::nullopt) << bad;
}

TEST(Base64, EveryTextComesBackUnchanged) {
    std::string all;
    for (int c = 1; c < 256; ++c) all += static_cast<char>(c);
    // Steps of 7 run through all three remainders of a division by 3. The text is cut from the
    // end, so the short ones hold the highest bytes: n = 7 gives 249 to 255.
    for (std::size_t n = 0; n <= all.size(); n += 7) {
        std::string t = all.substr(all.size() - n);
        EXPECT_EQ(base64_decode(base64_encode(t)), std::optional<std::string>(t)) << n;
    }
    for (const char* t : {"p", "pa", "pas", "pass", "passw"})
        EXPECT_EQ(base64_decode(base64_encode(t)), std::optional<std::string>(t));
}

}  // namespace
