#pragma once

// Windows only: the system's wide-character (UTF-16) names and texts, and the UTF-8 everything else in
// this program uses. Invalid input does not throw: each invalid sequence becomes U+FFFD.

#include <string>
#include <string_view>

namespace platform {

std::wstring toUtf16(std::string_view utf8);
std::string toUtf8(std::wstring_view utf16);

}  // namespace platform
