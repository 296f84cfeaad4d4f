#include "textio/WholeFile.h"

#include "textio/FileHandle.h"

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

}  // namespace textio
