#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace settings {

// A value that cannot be written as an ini value: it holds a line break or a NUL byte.
class SettingValueError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A settings file that cannot be changed without changing what its other lines say: it cannot be read
// as text (IniSyntax.h). The text says why and what to do.
class SettingsFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// `value` as the text after '=' that the settings file's reader reads back as `value`: as it is, or
// double-quoted with \" and \\ when it starts with '"' or has a blank at either end, or starts as a
// sealed value does ("dpapi:", SealedValue.h), which a quoted value never is. Throws
// SettingValueError for a line break, a NUL byte or bytes that are not UTF-8.
std::string iniValueText(std::string_view value);

// The settings file's bytes with `key` in section [Settings] set to `valueText` (the text after '=').
// The file is read in its own encoding and written back in it (UTF-8 with or without a byte order
// mark, UTF-16 LE or BE); every other line and line end stays as it was. Lines, sections, comments and
// keys are as the reader sees them (IniSyntax.h): the key is compared without blanks around it and
// without regard to ASCII case. Throws SettingsFileError for a file the reader cannot read as text. The key's
// first line in [Settings] gets the value, keeping its own spelling of the key and its line end; later lines
// of the same key there are removed, as they hold an older value. Without such a line the key goes right
// after the first [Settings] line, and without that section the section and the key are appended.
// New lines end as the file's first line does; `newFileLineEnd` when the file has no line end yet.
std::string withSetting(std::string_view bytes, std::string_view key, std::string_view valueText,
                        std::string_view newFileLineEnd);

// Sets `key` in section [Settings] of the file `fileName` (created when missing) as withSetting() does,
// replacing the file in one step (platform/PrivateFile.h: mode 0600 on Linux). New files end their
// lines as the platform does. Throws textio::IoError when the file cannot be read, SettingsFileError as
// withSetting() does, platform::FileError when it cannot be written.
void writeSetting(const std::string& fileName, std::string_view key, std::string_view valueText);

}  // namespace settings
