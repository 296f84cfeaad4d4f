#pragma once

#include <string>

namespace textio {

// Every byte of an existing file (name in UTF-8), read through FileHandle; throws IoError as FileHandle
// does, 2 ("File not found") when there is no such file.
std::string readWholeFile(const std::string& name);

// Writes `text` as the whole new content of `name`: first to `name` with ".tmp" appended, then that file
// takes the name, so that a reader finds the old content or all of the new one, never a part. Throws
// IoError; a failed write leaves no temporary file behind and `name` as it was.
void writeWholeFile(const std::string& name, const std::string& text);

}  // namespace textio
