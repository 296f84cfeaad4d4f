/*
 * Thin wrappers over the dynamic linker: openLibrary yields the handle that librarySymbol searches
 * and closeLibrary gives back.
 */
#include <dlfcn.h>

#include "db/SharedLibrary.h"

namespace db::loader {

void* openLibrary(const std::string& name, std::string& reason) {
  // RTLD_NOW makes a library with unresolved functions fail here, where `reason` can report it,
  // not at a later call; RTLD_LOCAL keeps its symbols from resolving those of libraries loaded
  // afterwards.
  void* handle = ::dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* error = ::dlerror();
    reason = error != nullptr ? error : "cannot be loaded";
    // dlerror() starts with the file's name, which the list of files tried gives already.
    if (reason.starts_with(name + ": ")) {
      reason.erase(0, name.size() + 2);
    }
  }
  return handle;
}

void closeLibrary(void* handle) noexcept {
  ::dlclose(handle);
}

void* librarySymbol(void* handle, const char* name) noexcept {
  return ::dlsym(handle, name);
}

std::vector<std::string> firebirdClientFileNames() {
  return {"libfbclient.so.2", "libfbclient.so"};
}

std::vector<std::string> postgreSqlClientFileNames() {
  return {"libpq.so.5", "libpq.so"};
}

}  // namespace db::loader
