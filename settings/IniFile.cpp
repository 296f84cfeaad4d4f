#include "settings/IniFile.h"

#include <algorithm>
#include <cctype>

#include "platform/Blanks.h"
#include "textio/IoError.h"
#include "textio/WholeFile.h"

namespace settings {
namespace {

bool isBlank(char c) {
  return c == ' ' || c == '\t';
}

std::string_view trimmed(std::string_view text) {
  return platform::trimmed(text, isBlank);
}

std::string lowerCase(std::string_view text) {
  std::string result(text);
  std::ranges::transform(result, result.begin(),
                         [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return result;
}

std::string mapKey(std::string_view section, std::string_view key) {
  return lowerCase(section) + '\n' + lowerCase(key);
}

// The text of a value in double quotes; `text` starts after the opening quote.
std::string unquoted(std::string_view text) {
  std::string value;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '"') {
      break;
    }
    if (c == '\\' && i + 1 < text.size() && (text[i + 1] == '"' || text[i + 1] == '\\')) {
      ++i;
    }
    value += text[i];
  }
  return value;
}

// The value as written after '=': blanks around it do not count, unless quotes hold them.
std::string valueOf(std::string_view text) {
  while (!text.empty() && isBlank(text.front())) {
    text.remove_prefix(1);
  }
  if (text.starts_with('"')) {
    return unquoted(text.substr(1));
  }
  if (text.starts_with('\'')) {
    text.remove_prefix(1);
    return std::string(text.substr(0, text.find('\'')));
  }
  return std::string(trimmed(text));
}

}  // namespace

IniFile IniFile::parse(std::string_view text) {
  constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  if (text.starts_with(kByteOrderMark)) {
    text.remove_prefix(kByteOrderMark.size());
  }
  IniFile file;
  std::string section;
  while (!text.empty()) {
    const std::size_t lf = text.find('\n');
    std::string_view line = text.substr(0, lf);
    text.remove_prefix(lf == text.npos ? text.size() : lf + 1);
    if (lf != std::string_view::npos && line.ends_with('\r')) {
      line.remove_suffix(1);
    }
    const std::string_view content = trimmed(line);
    if (content.empty() || content.front() == ';' || content.front() == '#') {
      continue;
    }
    if (content.front() == '[') {
      if (content.back() == ']') {
        section = trimmed(content.substr(1, content.size() - 2));
      }
      continue;
    }
    const std::size_t equals = line.find('=');
    if (equals == line.npos) {
      continue;
    }
    file.values_[mapKey(section, trimmed(line.substr(0, equals)))] = valueOf(line.substr(equals + 1));
  }
  return file;
}

IniFile IniFile::read(const std::string& fileName) {
  std::string text;
  try {
    text = textio::readWholeFile(fileName);
  } catch (const textio::IoError&) {
    // No settings file is no settings; what was read of an unreadable one is not used either.
    return IniFile();
  }
  return parse(text);
}

std::optional<std::string> IniFile::value(std::string_view section, std::string_view key) const {
  const auto found = values_.find(mapKey(section, key));
  if (found == values_.end()) {
    return std::nullopt;
  }
  return found->second;
}

}  // namespace settings
