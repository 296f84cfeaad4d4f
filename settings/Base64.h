#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace settings {

// Base64 with the standard alphabet and '=' padding (RFC 4648, section 4), so that sealed bytes fit an
// ini line.
std::string toBase64(std::string_view bytes);
// The bytes of a text toBase64() could have written; none for anything else (a byte outside the
// alphabet, a wrong length or padding, bits left over).
std::optional<std::string> fromBase64(std::string_view text);

}  // namespace settings
