/*
 * Sets or removes one process variable through the wide Windows call, where a null value pointer
 * means removal.
 */
#include <windows.h>

#include "platform/Utf16.h"
#include "tests/support/ScopedEnvironment.h"

namespace testsupport {

void setEnvironmentVariable(const std::string& name, const std::optional<std::string>& value) {
  const std::wstring wideValue = value ? platform::toUtf16(*value) : std::wstring();
  ::SetEnvironmentVariableW(platform::toUtf16(name).c_str(), value ? wideValue.c_str() : nullptr);
}

}  // namespace testsupport
