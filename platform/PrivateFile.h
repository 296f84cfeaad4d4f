#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

// Files that hold secrets, one implementation per platform (PrivateFilePosix.cpp, PrivateFileWin32.cpp).
namespace platform {

// A file that could not be written; the text names the file and the system's reason.
class FileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Replaces the file's contents with `contents` as one step: written beside it under a name of this
// call's own, then put in its place, so that a failure leaves the old file as it was and two rewrites at
// once do not mix. Through a symbolic link the file it names is replaced, and the link stays. Linux:
// the file has mode 0600 (only its owner may read or write it). Windows: a file that exists keeps its
// own permissions and attributes (ReplaceFileW); a new one takes the folder's. Throws FileError.
void replaceFilePrivately(const std::string& path, std::string_view contents);

// Whether users other than the owner may access the file (Linux: any group or others permission bit);
// false when it does not exist, and on Windows, where access lists decide.
bool othersMayAccess(const std::string& path);

}  // namespace platform
