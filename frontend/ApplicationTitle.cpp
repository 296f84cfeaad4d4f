/*
 * Derives the message box caption from the executable's path, working on UTF-8 bytes.
 */
#include "frontend/ApplicationTitle.h"

#include "frontend/Utf8LowerCase.h"

namespace frontend {

std::string applicationTitle(std::string_view executablePath) {
  std::string_view name = executablePath;
  if (const auto slash = name.find_last_of("\\/"); slash != std::string_view::npos) {
    name.remove_prefix(slash + 1);
  }
  // Without a '.', find returns npos and substr keeps the whole name.
  name = name.substr(0, name.find('.'));
  const std::size_t first = firstCharacterLength(name);
  return std::string(name.substr(0, first)) + toLowerUtf8(name.substr(first));
}

}  // namespace frontend
