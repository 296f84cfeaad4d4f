/*
 * Writes one value into a settings file and compares how the reader sees the file before and
 * after. The value is first put into its line form, then written, and both byte strings are
 * parsed. The written key must read back as given, and the other names found in either file must
 * read as they did. Differences are gathered in one string, so an empty result means the round
 * trip holds. A refusal by the writer ends the check early and is itself judged.
 */
#include "tests/settings/IniRoundTrip.h"

#include <optional>
#include <set>
#include <utility>

#include "platform/Utf8Character.h"
#include "settings/IniFile.h"
#include "settings/IniSyntax.h"
#include "settings/SealedValue.h"
#include "settings/SettingsWriter.h"

namespace settingstest {
namespace {

using Name = std::pair<std::string, std::string>;  // section and key, in lower case

// Every section and key the file names, as the reader sees them.
void collectNames(std::string_view bytes, std::set<Name>& names) {
  settings::IniEncodingError error;
  const std::optional<settings::IniText> decoded = settings::decodedIniText(bytes, error);
  if (!decoded) {
    return;
  }
  // Keys above the first section line are filed under the empty section name.
  std::string section;
  for (const settings::IniLine& line : settings::iniLines(decoded->text)) {
    if (const auto name = settings::sectionName(line.content)) {
      section = settings::foldedName(*name);
    } else if (const auto key = settings::keyPart(line.content)) {
      names.emplace(section, settings::foldedName(settings::trimmedName(*key)));
    }
  }
}

// What the reader gives for one setting: its value, none, or why it refuses it.
std::string reading(const settings::IniFile& file, std::string_view section, std::string_view key) {
  // A refusal becomes text like any other outcome, so a setting refused both before and after
  // compares as unchanged.
  try {
    const std::optional<std::string> value = file.value(section, key);
    // A quoted value is never a sealed one: quotes are part of what it means.
    return value ? "value \"" + *value + "\"" + (file.quoted(section, key) ? " quoted" : "") : "none";
  } catch (const settings::IniValueError& e) {
    return std::string("refused: ") + e.what();
  }
}

bool writable(std::string_view value) {
  // The explicit length 3 keeps the NUL in the set; a view made from the bare literal would end
  // before it.
  return value.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos &&
         platform::isValidUtf8(value);
}

}  // namespace

std::string roundTripFault(std::string_view bytes, std::string_view key, std::string_view value) {
  std::string valueText;
  try {
    valueText = settings::iniValueText(value);
  } catch (const settings::SettingValueError& e) {
    return writable(value) ? std::string("a writable value refused: ") + e.what() : std::string();
  }
  if (!writable(value)) {
    return "a value with a line break, a NUL byte or bytes that are not UTF-8 taken as \"" + valueText + "\"";
  }
  // Parsed before the write because the handler below needs it to judge a refusal.
  const settings::IniFile before = settings::IniFile::parse(bytes);
  std::string written;
  try {
    written = settings::withSetting(bytes, key, valueText, "\r\n");
  } catch (const settings::SettingsFileError& e) {
    return before.readAs().starts_with("not used")
               ? std::string()
               : std::string("a file the reader reads as ") + before.readAs() + " refused: " + e.what();
  }
  const settings::IniFile after = settings::IniFile::parse(written);
  std::string fault;
  if (after.readAs() != before.readAs()) {
    fault += "read as " + after.readAs() + " after, " + before.readAs() + " before; ";
  }
  const std::string expected = "value \"" + std::string(value) + "\"";
  // Both forms pass because iniValueText settles whether quotes are used: x may read as value "x"
  // with or without the quoted mark.
  if (const std::string got = reading(after, "Settings", key);
      got != expected && got != expected + " quoted") {
    fault += "the written value reads as " + got + "; ";
  }
  if (settings::isSealedValue(value, after.quoted("Settings", key))) {
    fault += "the written value is taken as a sealed one; ";
  }
  // Names come from both files: those of the old one show settings lost or changed, those of the
  // new one show settings that read as none before.
  std::set<Name> names;
  collectNames(bytes, names);
  collectNames(written, names);
  for (const auto& [section, name] : names) {
    // The section was folded to lower case when collected, but the key still has the caller's
    // spelling, hence sameName.
    if (section == "settings" && settings::sameName(name, key)) {
      continue;
    }
    const std::string was = reading(before, section, name);
    if (const std::string is = reading(after, section, name); is != was) {
      fault += "[" + section + "] " + name + " reads as " + is + ", was " + was + "; ";
    }
  }
  return fault;
}

}  // namespace settingstest
