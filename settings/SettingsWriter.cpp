/*
 * Sets one key of an ini file by rewriting its text line by line, so that what is not a line of
 * that key passes through as it is. writeSetting() reads the file, hands its bytes to
 * withSetting() and replaces the file with the result; withSetting() itself touches no file. Both
 * insert the text after '=' as given, so it has to come ready from iniValueText().
 */
#include "settings/SettingsWriter.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <vector>

#include "platform/PrivateFile.h"
#include "platform/Utf8Character.h"
#include "settings/IniSyntax.h"
#include "settings/SealedValue.h"
#include "textio/IoError.h"
#include "textio/WholeFile.h"

namespace settings {
namespace {

constexpr std::string_view kSection = "Settings";
constexpr int kFileNotFound = 2;

// The part of a key line before its '=', when the line sets `key`.
std::optional<std::string_view> keyPartFor(std::string_view content, std::string_view key) {
  const auto part = keyPart(content);
  if (!part || !sameName(trimmedName(*part), key)) {
    return std::nullopt;
  }
  // Returned untrimmed, so that a line rebuilt from it keeps the blanks and spelling before its
  // '='.
  return part;
}

}  // namespace

std::string iniValueText(std::string_view value) {
  // The length is given because a view of the bare literal would end before the NUL and not look
  // for it.
  if (value.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos) {
    throw SettingValueError(
        "a value with a line break or a NUL byte cannot be written into the settings file");
  }
  // The reader takes no file that is not UTF-8 or UTF-16 throughout.
  if (!platform::isValidUtf8(value)) {
    throw SettingValueError("a value that is not UTF-8 text cannot be written into the settings file");
  }
  return value.starts_with(kSealedValuePrefix) ? doubleQuotedIniValue(value) : quotedIniValue(value);
}

std::string withSetting(std::string_view bytes, std::string_view key, std::string_view valueText,
                        std::string_view newFileLineEnd) {
  IniEncodingError error;
  const std::optional<IniText> decoded = decodedIniText(bytes, error);
  if (!decoded) {
    throw SettingsFileError(error.reason);
  }
  const std::string_view text = decoded->text;
  std::string result;
  const std::vector<IniLine> lines = iniLines(text);
  const auto withEnd = std::ranges::find_if(lines, [](const IniLine& line) { return !line.end.empty(); });
  const std::string_view lineEnd = withEnd != lines.end() ? withEnd->end : newFileLineEnd;
  const std::string keyLine = std::string(key) + "=" + std::string(valueText);

  // All lines are searched before any is written: a second [Settings] section further down may
  // hold the key, and then nothing may be inserted under the first. An index left at lines.size()
  // means not found.
  bool inSection = false;
  bool written = false;
  std::size_t sectionLine = lines.size();  // the first [Settings] line
  std::size_t keyLineAt = lines.size();
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (const auto name = sectionName(lines[i].content)) {
      inSection = sameName(*name, kSection);
      if (inSection && sectionLine == lines.size()) {
        sectionLine = i;
      }
    } else if (inSection && keyLineAt == lines.size() && keyPartFor(lines[i].content, key)) {
      keyLineAt = i;
    }
  }

  inSection = false;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const IniLine& line = lines[i];
    if (const auto name = sectionName(line.content)) {
      inSection = sameName(*name, kSection);
    } else if (inSection && keyPartFor(line.content, key)) {
      if (i == keyLineAt) {
        result += std::string(*keyPartFor(line.content, key)) + "=" + std::string(valueText);
        result += line.end;
        written = true;
      }
      continue;  // a later line of the key held an older value
    }
    result += line.content;
    result += line.end;
    // When the section line ends the file without a line end, it gets one and the new line goes
    // without: "[Settings]" becomes "[Settings]", a line end and "key=v". Otherwise the line end
    // follows the new line.
    if (i == sectionLine && keyLineAt == lines.size()) {
      result += line.end.empty() ? lineEnd : std::string_view();
      result += keyLine;
      result += line.end.empty() ? std::string_view() : lineEnd;
      written = true;
    }
  }
  if (!written) {
    if (!lines.empty() && lines.back().end.empty()) {
      result += lineEnd;
    }
    result += "[" + std::string(kSection) + "]";
    result += lineEnd;
    result += keyLine;
    result += lineEnd;
  }
  return encodedIniText(result, decoded->encoding);
}

void writeSetting(const std::string& fileName, std::string_view key, std::string_view valueText) {
  // Windows files end their lines in CR LF, Linux files in LF.
  constexpr bool kWindows = std::filesystem::path::preferred_separator == '\\';
  std::string text;
  try {
    text = textio::readWholeFile(fileName);
  } catch (const textio::IoError& e) {
    // Only a missing file counts as empty text; going on after another failure would replace
    // existing settings with this one key.
    if (e.code() != kFileNotFound) {
      throw;
    }
  }
  platform::replaceFilePrivately(fileName, withSetting(text, key, valueText, kWindows ? "\r\n" : "\n"));
}

}  // namespace settings
