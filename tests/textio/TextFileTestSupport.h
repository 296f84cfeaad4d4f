#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "textio/IoError.h"
#include "textio/TextFile.h"

// What the text file suites share on every platform. Names are UTF-8, as the program hands them on.
namespace textiotest {

namespace fs = std::filesystem;

inline std::string utf8(const fs::path& path) {
  const std::u8string name = path.u8string();
  return std::string(name.begin(), name.end());
}

inline fs::path pathOf(const std::string& utf8Name) {
  return fs::path(std::u8string(utf8Name.begin(), utf8Name.end()));
}

// A fresh folder of its own under the system's temporary folder, removed with what it holds.
class TempDir {
 public:
  explicit TempDir(const std::string& prefix = "textio-") {
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
      const fs::path candidate = fs::temp_directory_path() / pathOf(prefix + std::to_string(random()));
      if (fs::create_directory(candidate)) {
        path_ = utf8(candidate);
        return;
      }
    }
    throw std::runtime_error("cannot create a temporary folder");
  }
  ~TempDir() {
    std::error_code ignored;
    fs::remove_all(pathOf(path_), ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  std::string file(const std::string& name) const { return utf8(pathOf(path_) / pathOf(name)); }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

inline void writeBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(pathOf(path), std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  ASSERT_TRUE(out.good()) << path;
}

inline std::string readBytes(const std::string& path) {
  std::ifstream in(pathOf(path), std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline std::vector<std::string> readLines(const std::string& path) {
  textio::TextFile file;
  file.bind(path);
  file.openForReading();
  std::vector<std::string> lines;
  while (!file.atEnd()) {
    lines.push_back(file.readLine());
  }
  file.close();
  return lines;
}

// "code text" of the IoError the action throws, or what happened instead.
inline std::string ioFailure(const std::function<void()>& action) {
  try {
    action();
  } catch (const textio::IoError& e) {
    return std::to_string(e.code()) + " " + e.what();
  }
  return "no error";
}

}  // namespace textiotest
