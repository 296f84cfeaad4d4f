#pragma once

#include <filesystem>
#include <string>

namespace testsupport {

// The test PostgreSQL server's certificate authority and another that signed nothing of the server's,
// as scripts/test-servers makes them; a Windows program under Wine reaches them through drive Z:.
inline std::string testCertificate(const std::string& name) {
  constexpr bool kWindows = std::filesystem::path::preferred_separator == '\\';
  return (kWindows ? "Z:\\var\\lib\\raduzizokru\\test-tls\\" : "/var/lib/raduzizokru/test-tls/") + name;
}
inline std::string testCaFile() {
  return testCertificate("ca.crt");
}
inline std::string otherCaFile() {
  return testCertificate("other-ca.crt");
}

}  // namespace testsupport
