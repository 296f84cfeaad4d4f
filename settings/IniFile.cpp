/*
 * Builds a lookup table of settings from a file's bytes and answers queries from it. Reading
 * passes the bytes to parsing, which decodes them, walks the lines while remembering the current
 * section, and stores each key line's value. An encoding failure is kept in the object and
 * surfaces only when a value is asked for.
 */
#include "settings/IniFile.h"

#include "textio/IoError.h"
#include "textio/WholeFile.h"

namespace settings {
namespace {

constexpr int kFileNotFound = 2;

std::string mapKey(std::string_view section, std::string_view key) {
  // A line break cannot occur inside a name taken from a line, so two different section and key
  // pairs never share an entry.
  return foldedName(section) + '\n' + foldedName(key);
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
      // The key is still untrimmed here, so its size is the offset of '='.
      const std::string_view text = line.content.substr(key->size() + 1);
      file.values_[mapKey(section, trimmedName(*key))] = {iniValue(text), isQuotedIniValue(text)};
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
  // Checked before the lookup, because in an undecodable file even an absent key cannot be told
  // from a given one.
  if (!problem_.empty()) {
    throw IniValueError(problem_);
  }
  const auto found = values_.find(mapKey(section, key));
  if (found == values_.end()) {
    return std::nullopt;
  }
  if (found->second.text.find('\0') != std::string::npos) {
    // Cut at the byte, it would be another value than the one written.
    throw IniValueError("its value holds a NUL byte, which no setting can hold");
  }
  return found->second.text;
}

bool IniFile::quoted(std::string_view section, std::string_view key) const {
  const auto found = values_.find(mapKey(section, key));
  return found != values_.end() && found->second.quoted;
}

}  // namespace settings
