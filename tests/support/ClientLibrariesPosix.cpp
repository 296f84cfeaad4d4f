/*
 * Fulfils both calls by doing nothing: an empty list and an empty body.
 */
#include "tests/support/ClientLibraries.h"

namespace testsupport {

std::vector<std::filesystem::path> clientLibraryFiles() {
  return {};
}

void loadClientLibraries() {}

}  // namespace testsupport
