#pragma once

#include <string>
#include <vector>

namespace db {

// A client library loaded at run time. Loading tries each name in turn; when none can be loaded,
// nothing stays loaded and the next attempt starts over. Destroying it unloads the library, so whatever
// calls into the library must hold it.
class ClientLibrary {
 public:
  ClientLibrary() = default;
  // Loads at once, as load() does.
  explicit ClientLibrary(const std::vector<std::string>& names) { load(names); }
  ~ClientLibrary();
  ClientLibrary(const ClientLibrary&) = delete;
  ClientLibrary& operator=(const ClientLibrary&) = delete;

  // Loads the first of the names that can be loaded; throws DbError naming the libraries otherwise.
  // Does nothing when a library is loaded already.
  void load(const std::vector<std::string>& names);
  bool loaded() const noexcept { return handle_ != nullptr; }
  // The address of an exported function; throws DbError when the library lacks it.
  void* symbol(const char* name) const;
  // The same, as the function pointer type the caller declares for it.
  template <class Function>
  Function function(const char* name) const {
    return reinterpret_cast<Function>(symbol(name));
  }

 private:
  void* handle_ = nullptr;
};

// The file names each driver tries, in order. Tests replace them to make a library missing for real.
std::vector<std::string>& firebirdClientNames();
std::vector<std::string>& postgreSqlClientNames();

}  // namespace db
