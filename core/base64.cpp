// Base64 as the data file keeps passwords: the standard alphabet, no padding.
#include "core/base64.h"

namespace core {

namespace {
const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The inverse of alphabet, giving the digit 0 to 63 of a character. Any other character gives -1,
// on which base64_decode fails.
int value_of(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}
}  // namespace

std::string base64_encode(const std::string& text) {
    std::string out;
    // Four characters for three bytes, rounded up: 1 byte needs 6 / 3 = 2, and 2 bytes need 10 / 3
    // = 3.
    out.reserve((text.size() * 4 + 2) / 3);
    std::size_t i = 0;
    // Where char is signed, a byte above 127 would be negative and index outside alphabet; the
    // cast prevents that.
    auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    for (; i + 3 <= text.size(); i += 3) {
        unsigned b1 = byte(i), b2 = byte(i + 1), b3 = byte(i + 2);
        out += alphabet[b1 >> 2];
        out += alphabet[((b1 & 3) << 4) | (b2 >> 4)];
        out += alphabet[((b2 & 15) << 2) | (b3 >> 6)];
        out += alphabet[b3 & 63];
    }
    if (text.size() - i == 2) {
        unsigned b1 = byte(i), b2 = byte(i + 1);
        out += alphabet[b1 >> 2];
        out += alphabet[((b1 & 3) << 4) | (b2 >> 4)];
        out += alphabet[(b2 & 15) << 2];
    } else if (text.size() - i == 1) {
        // One byte left makes two characters: "M" is 77, so 77 >> 2 = 19 gives T and (77 & 3) << 4
        // = 16 gives Q.
        unsigned b1 = byte(i);
        out += alphabet[b1 >> 2];
        out += alphabet[(b1 & 3) << 4];
    }
    return out;
}

std::optional<std::string> base64_decode(const std::string& given) {
    // Everything from the first "=" on is ignored.
    std::string text = given.substr(0, given.find('='));
    // A single character left over carries six bits, too few for a byte.
    if (text.size() % 4 == 1) return std::nullopt;
    std::string out;
    out.reserve(text.size() * 3 / 4);
    for (std::size_t i = 0; i < text.size(); i += 4) {
        std::size_t n = std::min<std::size_t>(4, text.size() - i);
        // The zeros fill the places of a short last group.
        int s[4] = {0, 0, 0, 0};
        for (std::size_t k = 0; k < n; ++k)
            if ((s[k] = value_of(text[i + k])) < 0) return std::nullopt;
        unsigned char bytes[3] = {static_cast<unsigned char>(((s[0] << 2) | (s[1] >> 4)) & 255),
                                  static_cast<unsigned char>(((s[1] << 4) | (s[2] >> 2)) & 255),
                                  static_cast<unsigned char>(((s[2] << 6) | s[3]) & 255)};
        // n characters yield n - 1 bytes: "TQ" has the digits 19 and 16, and (19 << 2) | (16 >> 4)
        // = 77 is the one byte "M".
        for (std::size_t k = 0; k + 1 < n; ++k) {
            // A text holds no 0 byte: a 0 would cut the password short.
            if (bytes[k] == 0) return std::nullopt;
            out += static_cast<char>(bytes[k]);
        }
    }
    return out;
}

}  // namespace core
