#pragma once

#include <string>
#include <string_view>

// The settings file's round trip, as the writer promises it and the reader checks it: a value written
// through the writer as a key of [Settings] reads back as written, never as a sealed value, and every
// other setting of the file reads as it did before, quoted or not. Shared by the settings tests and the
// settings file's fuzz target.
namespace settingstest {

// What breaks the round trip of `value` written as `key` into the file `bytes`, or empty when nothing
// does. A value or a file the writer refuses is no fault when the writer only refuses what cannot be
// written (a line break, a NUL byte, bytes that are not UTF-8) and the reader refuses the file too.
std::string roundTripFault(std::string_view bytes, std::string_view key, std::string_view value);

}  // namespace settingstest
