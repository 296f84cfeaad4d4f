/*
 * Opens a client library file, finds functions in it by name and closes it again, through the
 * platform's loader. Required and optional lookups both end in findSymbol(), so a name in
 * functionsTakenAsMissing() is hidden from either. That set and the name lists live for the whole
 * process and can be changed through the references returned.
 */
#include "db/ClientLibrary.h"

#include <string_view>

#include "db/SharedLibrary.h"

namespace db {

ClientLibrary::ClientLibrary(const std::string& name) : fileName_(name) {
  std::string reason;
  handle_ = loader::openLibrary(name, reason);
  if (handle_ == nullptr) {
    // A constructor that throws gets no destructor call, so closeLibrary() is not reached with
    // this null handle.
    throw LibraryUnusable(reason);
  }
}

ClientLibrary::~ClientLibrary() {
  loader::closeLibrary(handle_);
}

std::string ClientLibrary::description() const {
  return passedOver_.empty() ? fileName_ : fileName_ + " (passed over: " + passedOver_ + ")";
}

void* ClientLibrary::symbol(const char* name) const {
  void* address = findSymbol(name);
  if (address == nullptr) {
    throw LibraryUnusable(std::string("has no function ") + name);
  }
  return address;
}

void* ClientLibrary::findSymbol(const char* name) const noexcept {
  const std::set<std::string, std::less<>>& missing = functionsTakenAsMissing();
  // Looking up by string_view builds no std::string, whose allocation could throw out of this
  // noexcept function.
  if (!missing.empty() && missing.find(std::string_view(name)) != missing.end()) {
    return nullptr;
  }
  return loader::librarySymbol(handle_, name);
}

std::vector<std::string>& firebirdClientNames() {
  static std::vector<std::string> names = loader::firebirdClientFileNames();
  return names;
}

std::set<std::string, std::less<>>& functionsTakenAsMissing() {
  static std::set<std::string, std::less<>> names;
  return names;
}

std::vector<std::string>& postgreSqlClientNames() {
  static std::vector<std::string> names = loader::postgreSqlClientFileNames();
  return names;
}

}  // namespace db
