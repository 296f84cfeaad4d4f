#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The settings file's syntax, as the reader (IniFile.h) and the writer (SettingsWriter.h) both see it:
// its encodings, its lines, its sections and keys. What a line means beyond that is the reader's.
namespace settings {

// The encodings a settings file is read in, told by its first bytes as Notepad writes them.
enum class IniEncoding {
  Utf8,               // no byte order mark
  Utf8WithMark,       // EF BB BF (Notepad's "UTF-8")
  Utf16LittleEndian,  // FF FE (Notepad's "Unicode")
  Utf16BigEndian,     // FE FF (Notepad's "Unicode big endian")
};

// "UTF-8", "UTF-8 with a byte order mark", "UTF-16 LE", "UTF-16 BE".
std::string encodingName(IniEncoding encoding);

// A file's text in UTF-8 without its byte order mark, and the encoding it was written in.
struct IniText {
  std::string text;
  IniEncoding encoding = IniEncoding::Utf8;
};

// Why a file's bytes cannot be taken as a settings file; the text says what to do about it.
struct IniEncodingError {
  std::string reason;
};

// The file's bytes decoded: UTF-16 with its mark, else UTF-8 with or without one. A file without a mark
// that is not valid UTF-8 (Notepad's "ANSI", in a code page no file says) and UTF-16 that does not
// decode are not guessed at: none, with `error` set.
std::optional<IniText> decodedIniText(std::string_view bytes, IniEncodingError& error);
// `text` (UTF-8) written back in `encoding`, with its byte order mark.
std::string encodedIniText(std::string_view text, IniEncoding encoding);

bool isIniBlank(char c);

// One line of the file: its content and its line end, "\n", "\r\n", "\r" (a CR alone ends a line, as
// Windows reads it) or empty for a last line without one.
struct IniLine {
  std::string_view content;
  std::string_view end;
};
std::vector<IniLine> iniLines(std::string_view text);

// A line whose first non-blank character is ';' or '#'.
bool isCommentLine(std::string_view content);

// The section a line starts, when it starts one: its first non-blank character is '['; the name runs
// to the line's last ']' or, without one, to its end, blanks around it left out.
std::optional<std::string_view> sectionName(std::string_view content);

// The text before a key line's first '=' as it stands (blanks included); none for a comment or a section
// line, or a line without '='.
std::optional<std::string_view> keyPart(std::string_view content);

// A name without its blanks at either end.
std::string_view trimmedName(std::string_view name);

// Section and key names compare without regard to ASCII case: two names are the same when their folded
// forms are equal.
bool sameName(std::string_view a, std::string_view b);
std::string foldedName(std::string_view name);

// The value a key line gives; `text` is what follows the line's first '='. Blanks around it do not
// count. A value whose first character is '"' is quoted: it runs to the next '"' not written as \",
// inside it \" stands for '"' and \\ for '\' (a '\' before anything else stands for itself), and what
// follows the closing quote is ignored; without one it runs to the line's end. A value whose first
// character is '\'' runs to the next '\'', nothing escaped. Otherwise it is the text as it stands.
std::string iniValue(std::string_view text);
// Whether iniValue() reads `text` as a quoted value.
bool isQuotedIniValue(std::string_view text);

// The text after '=' that iniValue() reads back as `value`: `value` as it is, or in double quotes with
// \" and \\ when it starts with a quote or has a blank at either end. `value` holds no line break.
std::string quotedIniValue(std::string_view value);
// The same, always in double quotes.
std::string doubleQuotedIniValue(std::string_view value);

}  // namespace settings
