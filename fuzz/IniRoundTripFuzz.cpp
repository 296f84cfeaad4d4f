// Reads the input as a settings file and writes a value taken from it into the file's [Settings]: the
// reader never fails otherwise than by its own refusals, and the round trip holds (IniRoundTrip.h).
// Aborts on any fault.
//
// Input: one byte choosing the key, one byte giving the value's length, the value, then the file.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "settings/IniFile.h"
#include "tests/settings/IniRoundTrip.h"

namespace {

constexpr std::array<std::string_view, 4> kKeys = {"LocalPassword", "localpassword", "StatePassword",
                                                   "Journal"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size < 2) {
    return 0;
  }
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::string_view key = kKeys[data[0] % kKeys.size()];
  const std::size_t valueLength = std::min<std::size_t>(data[1], size - 2);
  const std::string_view value = input.substr(2, valueLength);
  const std::string_view file = input.substr(2 + valueLength);

  const settings::IniFile read = settings::IniFile::parse(file);
  try {
    static_cast<void>(read.value("Settings", key));
  } catch (const settings::IniValueError&) {
    // a refusal of the file or of the value, as documented
  }
  if (const std::string fault = settingstest::roundTripFault(file, key, value); !fault.empty()) {
    std::fprintf(stderr, "IniRoundTripFuzz: %s\n", fault.c_str());
    std::abort();
  }
  return 0;
}
