#include "settings/SettingsWriter.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <vector>

#include "platform/AsciiCase.h"
#include "platform/Blanks.h"
#include "platform/PrivateFile.h"
#include "textio/IoError.h"
#include "textio/WholeFile.h"

namespace settings {
namespace {

constexpr std::string_view kSection = "Settings";
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr int kFileNotFound = 2;

bool isIniBlank(char c) {
  return c == ' ' || c == '\t';
}

std::string_view trimmedLine(std::string_view text) {
  return platform::trimmed(text, isIniBlank);
}

constexpr auto sameName = platform::equalIgnoringAsciiCase;

struct Line {
  std::string_view content;  // without its line end
  std::string_view end;      // "\n", "\r\n" or empty for a last line without one
};

std::vector<Line> splitLines(std::string_view text) {
  std::vector<Line> lines;
  while (!text.empty()) {
    const std::size_t lf = text.find('\n');
    if (lf == std::string_view::npos) {
      lines.push_back({text, {}});
      break;
    }
    const std::size_t endStart = lf > 0 && text[lf - 1] == '\r' ? lf - 1 : lf;
    lines.push_back({text.substr(0, endStart), text.substr(endStart, lf + 1 - endStart)});
    text.remove_prefix(lf + 1);
  }
  return lines;
}

// The section a line starts, when it is a section line.
std::optional<std::string_view> sectionName(std::string_view content) {
  const std::string_view trimmed = trimmedLine(content);
  if (trimmed.size() < 2 || trimmed.front() != '[' || trimmed.back() != ']') {
    return std::nullopt;
  }
  return trimmedLine(trimmed.substr(1, trimmed.size() - 2));
}

// The part of a key line before its '=', when the line sets `key`.
std::optional<std::string_view> keyPart(std::string_view content, std::string_view key) {
  const std::string_view trimmed = trimmedLine(content);
  if (trimmed.empty() || trimmed.front() == ';' || trimmed.front() == '#') {
    return std::nullopt;
  }
  const std::size_t equals = content.find('=');
  if (equals == std::string_view::npos || !sameName(trimmedLine(content.substr(0, equals)), key)) {
    return std::nullopt;
  }
  return content.substr(0, equals);
}

}  // namespace

std::string iniValueText(std::string_view value) {
  if (value.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos) {
    throw SettingValueError(
        "a value with a line break or a NUL byte cannot be written into the settings file");
  }
  // The reader takes a value that starts with either quote as quoted, and drops blanks at its ends.
  const bool quoted = value.starts_with('"') || value.starts_with('\'') ||
                      (!value.empty() && (isIniBlank(value.front()) || isIniBlank(value.back())));
  if (!quoted) {
    return std::string(value);
  }
  std::string text = "\"";
  for (const char c : value) {
    if (c == '"' || c == '\\') {
      text += '\\';
    }
    text += c;
  }
  return text + '"';
}

std::string withSetting(std::string_view text, std::string_view key, std::string_view valueText,
                        std::string_view newFileLineEnd) {
  std::string result;
  if (text.starts_with(kByteOrderMark)) {
    result = kByteOrderMark;
    text.remove_prefix(kByteOrderMark.size());
  }
  const std::vector<Line> lines = splitLines(text);
  const auto withEnd = std::ranges::find_if(lines, [](const Line& line) { return !line.end.empty(); });
  const std::string_view lineEnd = withEnd != lines.end() ? withEnd->end : newFileLineEnd;
  const std::string keyLine = std::string(key) + "=" + std::string(valueText);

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
    } else if (inSection && keyLineAt == lines.size() && keyPart(lines[i].content, key)) {
      keyLineAt = i;
    }
  }

  inSection = false;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const Line& line = lines[i];
    if (const auto name = sectionName(line.content)) {
      inSection = sameName(*name, kSection);
    } else if (inSection && keyPart(line.content, key)) {
      if (i == keyLineAt) {
        result += std::string(*keyPart(line.content, key)) + "=" + std::string(valueText);
        result += line.end;
        written = true;
      }
      continue;  // a later line of the key held an older value
    }
    result += line.content;
    result += line.end;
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
  return result;
}

void writeSetting(const std::string& fileName, std::string_view key, std::string_view valueText) {
  // Windows files end their lines in CR LF, Linux files in LF.
  constexpr bool kWindows = std::filesystem::path::preferred_separator == '\\';
  std::string text;
  try {
    text = textio::readWholeFile(fileName);
  } catch (const textio::IoError& e) {
    if (e.code() != kFileNotFound) {
      throw;
    }
  }
  platform::replaceFilePrivately(fileName, withSetting(text, key, valueText, kWindows ? "\r\n" : "\n"));
}

}  // namespace settings
