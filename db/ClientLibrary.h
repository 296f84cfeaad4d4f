#pragma once

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "db/DbError.h"

namespace db {

// A library file that cannot serve as the client library: it does not load, or it lacks a function the
// driver requires. The text says why, for the list of files tried.
class LibraryUnusable : public DbError {
 public:
  using DbError::DbError;
};

// One client library file loaded at run time and unloaded when this goes, so whatever calls into the
// library must hold it. The file is looked up the platform's way (SharedLibrary.h).
class ClientLibrary {
 public:
  // Loads the file; throws LibraryUnusable with the system's reason when it cannot.
  explicit ClientLibrary(const std::string& name);
  ~ClientLibrary();
  ClientLibrary(const ClientLibrary&) = delete;
  ClientLibrary& operator=(const ClientLibrary&) = delete;

  // The file as it was loaded, and the files tried before it with why each was passed over
  // ("NAME: REASON; ..."; empty when it was the first), for a verbose report.
  const std::string& fileName() const noexcept { return fileName_; }
  const std::string& passedOver() const noexcept { return passedOver_; }
  void setPassedOver(std::string tried) { passedOver_ = std::move(tried); }
  // "NAME", or "NAME (passed over: NAME: REASON; ...)".
  std::string description() const;

  // The address of a function the driver requires; throws LibraryUnusable when the library lacks it.
  void* symbol(const char* name) const;
  // The address of a function the driver can do without; nullptr when the library lacks it.
  void* findSymbol(const char* name) const noexcept;
  // The same two, as the function pointer type the caller declares.
  template <class Function>
  Function function(const char* name) const {
    return reinterpret_cast<Function>(symbol(name));
  }
  template <class Function>
  Function optionalFunction(const char* name) const noexcept {
    return reinterpret_cast<Function>(findSymbol(name));
  }

 private:
  void* handle_;
  std::string fileName_;
  std::string passedOver_;
};

// A driver's view of its client library, built from the first of `names` that is usable: `Client` is
// constructed from one file name and throws LibraryUnusable when that file does not load or lacks a
// function it requires; such a file is released and the next name is tried. When none is usable,
// nothing stays loaded and DbError names each file tried with the reason it was passed over:
// "Cannot load the client library (tried: NAME: REASON; NAME: REASON)". `Client` has the ClientLibrary
// member `library`, which keeps the files passed over before it.
template <class Client>
std::shared_ptr<const Client> loadFirstUsable(const std::vector<std::string>& names) {
  std::string tried;
  for (const std::string& name : names) {
    try {
      auto client = std::make_shared<Client>(name);
      client->library.setPassedOver(tried);
      return client;
    } catch (const LibraryUnusable& e) {
      tried += (tried.empty() ? "" : "; ") + name + ": " + e.what();
    }
  }
  throw DbError("Cannot load the client library (tried: " + tried + ")");
}

// The files each driver tries, in order (SharedLibrary.h): on Linux libfbclient.so.2, libfbclient.so
// and libpq.so.5, libpq.so; on Windows fbclient20.dll, fbclient.dll and libpq81.dll, libpq.dll by their
// full names in the program's folder, then in the system folder. Tests replace them to make a library
// missing for real, or to take the build's own.
std::vector<std::string>& firebirdClientNames();
std::vector<std::string>& postgreSqlClientNames();

// Functions every loaded library is taken to lack, as an older client library does. Tests name them
// before the first connect of their process, so that a driver takes its ways round a missing function
// on the real library; a driver keeps the library it loaded for the process. Empty otherwise.
std::set<std::string, std::less<>>& functionsTakenAsMissing();

}  // namespace db
