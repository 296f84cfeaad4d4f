#pragma once

// Windows only: what the system says about an error code, for the messages this program shows.

#include <string>

namespace platform {

// "Windows error 5: Access is denied." in the system's language, or "Windows error 5" where the system
// has no text for the code.
std::string windowsErrorText(unsigned long code);

}  // namespace platform
