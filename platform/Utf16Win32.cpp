/*
 * Converts between UTF-8 and UTF-16 with the Windows calls, each text in two steps: a call without
 * an output buffer returns the size needed, then a second one fills a string of that size.
 */
#include "platform/Utf16.h"

#include <windows.h>

#include <limits>
#include <stdexcept>

namespace platform {
namespace {

// The Windows calls take an int length and read -1 as NUL-terminated input, so a size beyond int
// is refused, not cast.
int checkedLength(std::size_t size) {
  if (size > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
    throw std::length_error("text too long to convert");
  }
  return static_cast<int>(size);
}

}  // namespace

std::wstring toUtf16(std::string_view utf8) {
  // The call fails for a length of 0, so an empty text returns early.
  if (utf8.empty()) {
    return {};
  }
  const int size = checkedLength(utf8.size());
  const int wide = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
  std::wstring result(static_cast<std::size_t>(wide), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, result.data(), wide);
  return result;
}

std::string toUtf8(std::wstring_view utf16) {
  if (utf16.empty()) {
    return {};
  }
  const int size = checkedLength(utf16.size());
  const int narrow = ::WideCharToMultiByte(CP_UTF8, 0, utf16.data(), size, nullptr, 0, nullptr, nullptr);
  std::string result(static_cast<std::size_t>(narrow), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, utf16.data(), size, result.data(), narrow, nullptr, nullptr);
  return result;
}

}  // namespace platform
