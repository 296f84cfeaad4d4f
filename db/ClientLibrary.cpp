#include "db/ClientLibrary.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include "db/DbError.h"

namespace db {
namespace {

void* openLibrary(const std::string& name) {
#ifdef _WIN32
  return reinterpret_cast<void*>(LoadLibraryA(name.c_str()));
#else
  return dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
#endif
}

void closeLibrary(void* handle) {
#ifdef _WIN32
  FreeLibrary(static_cast<HMODULE>(handle));
#else
  dlclose(handle);
#endif
}

void* findSymbol(void* handle, const char* name) {
#ifdef _WIN32
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle), name));
#else
  return dlsym(handle, name);
#endif
}

}  // namespace

ClientLibrary::~ClientLibrary() {
  if (handle_ != nullptr) {
    closeLibrary(handle_);
  }
}

void ClientLibrary::load(const std::vector<std::string>& names) {
  if (handle_ != nullptr) {
    return;
  }
  std::string tried;
  for (const std::string& name : names) {
    handle_ = openLibrary(name);
    if (handle_ != nullptr) {
      return;
    }
    tried += tried.empty() ? name : ", " + name;
  }
  throw DbError("Cannot load the client library (tried: " + tried + ")");
}

void* ClientLibrary::symbol(const char* name) const {
  void* address = handle_ != nullptr ? findSymbol(handle_, name) : nullptr;
  if (address == nullptr) {
    throw DbError(std::string("The client library has no function ") + name);
  }
  return address;
}

std::vector<std::string>& firebirdClientNames() {
#ifdef _WIN32
  static std::vector<std::string> names{"fbclient20.dll", "fbclient.dll"};
#else
  static std::vector<std::string> names{"libfbclient.so.2", "libfbclient.so"};
#endif
  return names;
}

std::vector<std::string>& postgreSqlClientNames() {
#ifdef _WIN32
  static std::vector<std::string> names{"libpq81.dll", "libpq.dll"};
#else
  static std::vector<std::string> names{"libpq.so.5", "libpq.so"};
#endif
  return names;
}

}  // namespace db
