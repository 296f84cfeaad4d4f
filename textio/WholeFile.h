#pragma once

#include <string>

namespace textio {

// Every byte of an existing file (name in UTF-8), read through FileHandle; throws IoError as FileHandle
// does, 2 ("File not found") when there is no such file.
std::string readWholeFile(const std::string& name);

}  // namespace textio
