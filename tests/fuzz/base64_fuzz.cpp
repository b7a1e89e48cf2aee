// Base64 under a fuzzer: the input as a text to encode and as a text to
// decode. A text the encoder made reads back unchanged; whatever decodes
// is a text (no 0 byte) and reads back the same through the encoder.
#include <string>

#include "core/base64.h"
#include "tests/fuzz/check.h"

namespace {

bool in_alphabet(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using fuzz::check;
    const std::string x(fuzz::text_of(data, size));

    const std::string encoded = core::base64_encode(x);
    check(encoded.size() == (4 * x.size() + 2) / 3, "the encoded text has ceil(4n/3) characters");
    for (char c : encoded) check(in_alphabet(c), "the encoder writes only the alphabet");
    auto back = core::base64_decode(encoded);
    if (x.find('\0') == std::string::npos) check(back == x, "decode(encode(x)) == x");
    else check(!back, "a text holds no 0 byte: one with it does not read back");

    auto decoded = core::base64_decode(x);
    if (!decoded) return 0;
    check(decoded->find('\0') == std::string::npos, "a decoded text holds no 0 byte");
    check(core::base64_decode(x) == decoded, "decoding twice gives the same");
    const std::string again = core::base64_encode(*decoded);
    check(again.size() == x.substr(0, x.find('=')).size(), "a decoded text encodes to as many characters");
    check(core::base64_decode(again) == decoded, "a decoded text reads back through the encoder");
    return 0;
}
