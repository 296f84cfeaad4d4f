#pragma once

#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "settings/IniSyntax.h"

namespace settings {

// A setting the file gives in a form that cannot be used; the text says why, never the value.
class IniValueError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The settings file's format, the same on every platform, read as Windows reads an ini file where that
// is sound (IniSyntax.h holds what the writer shares):
// - UTF-16 with its byte order mark (Notepad's "Unicode"), else UTF-8 with or without one. A file without
//   a mark that is not valid UTF-8 (Notepad's "ANSI") is not guessed at: every setting it would give is
//   refused, so that no other bytes than those written are used.
// - Lines end at LF, CR LF or a CR alone.
// - A line whose first non-blank character is ';' or '#' is a comment; a blank line says nothing.
// - A line whose first non-blank character is '[' starts a section: its name runs to the line's last ']',
//   or to its end without one; blanks around it do not count.
// - "Key=value", as Windows programs write it: blanks (spaces and tabs) around the key, around '=' and
//   around the value do not count. When the value's first character is '"', the value is quoted: it
//   runs to the next '"' that is not written as \", inside it \" stands for '"' and \\ for '\', every
//   other byte (a '\' before anything else too) stands for itself, and whatever follows the closing
//   quote on the line is ignored; without a closing quote the value runs to the line end. A value whose
//   first character is '\'' is quoted the same way, with nothing escaped: it runs to the next '\''.
//   Otherwise the value is the rest of the line without its blanks at either end: quotes, ';', ',', '#'
//   and '\' are part of it. A quoted value is taken as written, never as a sealed one (SealedValue.h). A
//   value that holds a NUL byte is refused, never cut there.
// - Section and key names compare without regard to ASCII case; of keys given twice the last counts.
//   Other lines are ignored.
class IniFile {
 public:
  // The file's bytes.
  static IniFile parse(std::string_view bytes);
  // The file's contents; a file that does not exist or cannot be read reads as empty.
  static IniFile read(const std::string& fileName);

  // The value, none when the file does not give it. Throws IniValueError when the file gives it in a
  // form that cannot be used, or cannot be read as text at all.
  std::optional<std::string> value(std::string_view section, std::string_view key) const;
  // Whether the file gives that value in quotes; false when it gives none.
  bool quoted(std::string_view section, std::string_view key) const;

  // How the file was read, for the operator: "UTF-16 LE", ..., why it could not be read or used, or
  // "not found".
  const std::string& readAs() const { return readAs_; }

 private:
  struct Value {
    std::string text;
    bool quoted = false;
  };
  std::map<std::string, Value> values_;  // "section\nkey" in lower case -> value
  std::string problem_;                  // why no value of the file can be used
  std::string readAs_ = "not found";
};

}  // namespace settings
