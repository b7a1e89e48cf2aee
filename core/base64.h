// Base64 without padding.
#pragma once

#include <optional>
#include <string>

namespace core {

std::string base64_encode(const std::string& text);
// Fails on anything the encoder cannot have made.
std::optional<std::string> base64_decode(const std::string& text);

}  // namespace core
