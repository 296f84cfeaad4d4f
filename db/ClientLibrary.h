#pragma once

#include <string>
#include <vector>

namespace db {

// A client library loaded at run time. Loading tries each name in turn; when none can be loaded,
// nothing stays loaded and the next attempt starts over.
class ClientLibrary {
 public:
  ClientLibrary() = default;
  ~ClientLibrary();
  ClientLibrary(const ClientLibrary&) = delete;
  ClientLibrary& operator=(const ClientLibrary&) = delete;

  // Loads the first of the names that can be loaded; throws DbError naming the libraries otherwise.
  void load(const std::vector<std::string>& names);
  bool loaded() const noexcept { return handle_ != nullptr; }
  // The address of an exported function; throws DbError when the library lacks it.
  void* symbol(const char* name) const;

 private:
  void* handle_ = nullptr;
};

// The file names each driver tries, in order. Tests replace them to make a library missing for real.
std::vector<std::string>& firebirdClientNames();
std::vector<std::string>& postgreSqlClientNames();

}  // namespace db
