#include "settings/IniFile.h"

#include <algorithm>

#include "platform/AsciiCase.h"
#include "textio/IoError.h"
#include "textio/WholeFile.h"

namespace settings {
namespace {

constexpr int kFileNotFound = 2;

std::string lowerCase(std::string_view text) {
  std::string result(text);
  std::ranges::transform(result, result.begin(), platform::asciiLower);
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
  while (!text.empty() && isIniBlank(text.front())) {
    text.remove_prefix(1);
  }
  if (text.starts_with('"')) {
    return unquoted(text.substr(1));
  }
  if (text.starts_with('\'')) {
    text.remove_prefix(1);
    return std::string(text.substr(0, text.find('\'')));
  }
  return std::string(trimmedName(text));
}

}  // namespace

IniFile IniFile::parse(std::string_view bytes) {
  IniFile file;
  IniEncodingError error;
  const std::optional<IniText> decoded = decodedIniText(bytes, error);
  if (!decoded) {
    file.problem_ = error.reason;
    file.readAs_ = "not used: " + error.reason;
    return file;
  }
  file.readAs_ = encodingName(decoded->encoding);
  std::string section;
  for (const IniLine& line : iniLines(decoded->text)) {
    if (const auto name = sectionName(line.content)) {
      section = *name;
    } else if (const auto key = keyPart(line.content)) {
      file.values_[mapKey(section, trimmedName(*key))] = valueOf(line.content.substr(key->size() + 1));
    }
  }
  return file;
}

IniFile IniFile::read(const std::string& fileName) {
  std::string text;
  try {
    text = textio::readWholeFile(fileName);
  } catch (const textio::IoError& e) {
    // No settings file is no settings; what was read of an unreadable one is not used either.
    IniFile file;
    if (e.code() != kFileNotFound) {
      file.readAs_ = std::string("not read: ") + e.what();
    }
    return file;
  }
  return parse(text);
}

std::optional<std::string> IniFile::value(std::string_view section, std::string_view key) const {
  if (!problem_.empty()) {
    throw IniValueError(problem_);
  }
  const auto found = values_.find(mapKey(section, key));
  if (found == values_.end()) {
    return std::nullopt;
  }
  if (found->second.find('\0') != std::string::npos) {
    // Cut at the byte, it would be another value than the one written.
    throw IniValueError("its value holds a NUL byte, which no setting can hold");
  }
  return found->second;
}

}  // namespace settings
