#pragma once

#include <string>
#include <string_view>

namespace frontend {

// The text of the error box for an error that ended a run: the message with a full stop appended,
// unless it is empty or its last byte is at or below '.' in byte order ("File not found" becomes
// "File not found.", "Erro!" stays as it is). The windows and the terminal show errors through it.
std::string errorBoxText(std::string_view message);

}  // namespace frontend
