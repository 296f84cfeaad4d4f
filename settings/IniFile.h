#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace settings {

// The settings file's format, the same on every platform:
// - UTF-8 (a byte order mark at the start is skipped); lines end at LF, and a CR right before the LF
//   belongs to the line end.
// - A line whose first non-blank character is ';' or '#' is a comment; a blank line says nothing.
// - "[Name]" starts a section; blanks around the line and around the name do not count.
// - "Key=value", as Windows programs write it: blanks (spaces and tabs) around the key, around '=' and
//   around the value do not count. When the value's first character is '"', the value is quoted: it
//   runs to the next '"' that is not written as \", inside it \" stands for '"' and \\ for '\', every
//   other byte (a '\' before anything else too) stands for itself, and whatever follows the closing
//   quote on the line is ignored; without a closing quote the value runs to the line end. A value whose
//   first character is '\'' is quoted the same way, with nothing escaped: it runs to the next '\''.
//   Otherwise the value is the rest of the line without its blanks at either end: quotes, ';', ',', '#'
//   and '\' are part of it.
// - Section and key names compare without regard to ASCII case; of keys given twice the last counts.
//   Other lines are ignored.
class IniFile {
 public:
  static IniFile parse(std::string_view text);
  // The file's contents; a file that does not exist or cannot be read reads as empty.
  static IniFile read(const std::string& fileName);

  std::optional<std::string> value(std::string_view section, std::string_view key) const;

 private:
  std::map<std::string, std::string> values_;  // "section\nkey" in lower case -> value
};

}  // namespace settings
