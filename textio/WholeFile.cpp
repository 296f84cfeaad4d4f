/*
 * Reads a file in pieces of up to 4096 bytes until a read returns zero, and replaces one through a
 * temporary file beside it.
 */
#include "textio/WholeFile.h"

#include "textio/FileHandle.h"
#include "textio/IoError.h"

namespace textio {

std::string readWholeFile(const std::string& name) {
  FileHandle file = FileHandle::openForReading(name);
  std::string text;
  char buffer[4096];
  while (const std::size_t n = file.read(buffer, sizeof buffer)) {
    text.append(buffer, n);
  }
  return text;
}

void writeWholeFile(const std::string& name, const std::string& text) {
  const std::string temporary = name + ".tmp";
  try {
    FileHandle file = FileHandle::createForWriting(temporary);
    file.write(text.data(), text.size());
    // Closed explicitly, as the handle's scope ends only after replaceFile.
    file.close();
    replaceFile(temporary, name);
  } catch (const IoError&) {
    removeFileQuietly(temporary);
    throw;
  }
}

}  // namespace textio
