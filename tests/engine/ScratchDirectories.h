#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

namespace enginetest {

// A fresh script directory and a fresh current directory for one test. The process works in the second
// one until the object is destroyed, so the logs a run creates by bare name land there.
class ScratchDirectories {
 public:
  ScratchDirectories() : previous_(std::filesystem::current_path()) {
    std::string pattern = (std::filesystem::temp_directory_path() / "engine-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
      throw std::runtime_error("mkdtemp failed");
    }
    root_ = pattern;
    std::filesystem::create_directory(root_ / "scripts");
    std::filesystem::create_directory(root_ / "work");
    std::filesystem::current_path(root_ / "work");
  }
  ~ScratchDirectories() {
    std::error_code ignored;
    std::filesystem::current_path(previous_, ignored);
    std::filesystem::remove_all(root_, ignored);
  }
  ScratchDirectories(const ScratchDirectories&) = delete;
  ScratchDirectories& operator=(const ScratchDirectories&) = delete;

  // As the front end hands it in: with its trailing separator.
  std::string scriptDirectory() const { return (root_ / "scripts").string() + "/"; }

  void writeScript(const std::string& name, const std::string& bytes) const {
    writeBytes(root_ / "scripts" / name, bytes);
  }

  // Files in the current directory.
  void writeLog(const std::string& name, const std::string& bytes) const {
    writeBytes(root_ / "work" / name, bytes);
  }
  bool logExists(const std::string& name) const { return std::filesystem::exists(root_ / "work" / name); }
  std::string readLog(const std::string& name) const {
    std::ifstream in(root_ / "work" / name, std::ios::binary);
    if (!in) {
      return "<no file " + name + ">";
    }
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  std::filesystem::path workPath(const std::string& name) const { return root_ / "work" / name; }

 private:
  static void writeBytes(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
      throw std::runtime_error("cannot write " + path.string());
    }
  }

  std::filesystem::path previous_;
  std::filesystem::path root_;
};

}  // namespace enginetest
