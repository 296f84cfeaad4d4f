// Windows: raduzizokru-cli copied into a folder outside ASCII with client DLLs that cannot serve beside
// it. The DLLs are taken by their full names from the executable's folder, then from the system folder,
// and --verbose names each full name tried; the operator's message stays the fixed one.
#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "tests/cli/CliProcess.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kNotFound = "not found, or a DLL it needs is missing";

// The program alone in a fresh folder, with the DLLs a test puts beside it.
class Installation {
 public:
  Installation() {
    folder_ = fs::temp_directory_path() / fs::path(u8"KRU Instala\u00e7\u00e3o \u03a9 ");
    folder_ += std::to_string(std::random_device()());
    fs::create_directories(folder_);
    fs::copy_file(RADUZIZO_CLI_PATH, folder_ / "raduzizokru-cli.exe");
  }
  ~Installation() {
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }
  Installation(const Installation&) = delete;
  Installation& operator=(const Installation&) = delete;

  // The full name of `name` in the program's folder, as the program spells it.
  std::string beside(const std::string& name) const { return clitest::utf8(folder_ / name); }

  void addLackingDll(const std::string& name) const { fs::copy_file(RADUZIZO_LACKING_DLL, folder_ / name); }
  // A copy of a DLL marked as built for 32-bit x86 in its file header.
  void add32BitDll(const std::string& name) const {
    const fs::path file = folder_ / name;
    fs::copy_file(RADUZIZO_LACKING_DLL, file);
    std::fstream dll(file, std::ios::in | std::ios::out | std::ios::binary);
    dll.seekg(0x3c);
    unsigned char offset[4];
    dll.read(reinterpret_cast<char*>(offset), 4);
    const std::streamoff header = offset[0] | offset[1] << 8 | offset[2] << 16 | offset[3] << 24;
    dll.seekp(header + 4);  // after "PE\0\0": the machine
    dll.write("\x4c\x01", 2);
    ASSERT_TRUE(dll.good());
  }
  // Both passwords are given, so that --verbose speaks of the DLLs alone; no run gets as far as a login.
  clitest::ProcessResult run(const std::vector<std::string>& arguments) const {
    return clitest::runProcess(clitest::utf8(folder_ / "raduzizokru-cli.exe"), arguments,
                               clitest::utf8(folder_),
                               {{"KRU_LOCAL_PASSWORD", "x"}, {"KRU_STATE_PASSWORD", "x"}});
  }

 private:
  fs::path folder_;
};

const std::vector<std::string> kLocal{"--local", "--verbose"};
const std::vector<std::string> kState{"--estadual", "--uf", "sp", "--server", "127.0.0.1", "--verbose"};

std::string reason(const std::string& tried) {
  return "raduzizokru-cli: connect failed: Cannot load the client library (tried: " + tried + ")\r\n";
}

std::string inSystemFolder(const std::string& name) {
  wchar_t folder[MAX_PATH];
  const UINT length = ::GetSystemDirectoryW(folder, MAX_PATH);
  return clitest::utf8(fs::path(std::wstring(folder, length)) / name);
}

// What the program says of two names it found in neither folder.
std::string notInTheSystemFolder(const char* first, const char* second) {
  return inSystemFolder(first) + ": " + kNotFound + "; " + inSystemFolder(second) + ": " + kNotFound;
}

TEST(ClientDll, NoneFoundRefusesTheRunAndVerboseNamesEachFileTried) {
  const Installation installation;
  clitest::ProcessResult r = installation.run(kLocal);
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "Erro ao conectar com o banco de dados\r\n");
  EXPECT_EQ(clitest::afterSettingsFileNote(r.err),
            reason(installation.beside("fbclient20.dll") + ": " + kNotFound + "; " +
                   installation.beside("fbclient.dll") + ": " + kNotFound + "; " +
                   notInTheSystemFolder("fbclient20.dll", "fbclient.dll")));

  r = installation.run(kState);
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "Erro ao conectar com o banco de dados\r\n");
  EXPECT_EQ(
      clitest::afterSettingsFileNote(r.err),
      reason(installation.beside("libpq81.dll") + ": " + kNotFound + "; " + installation.beside("libpq.dll") +
             ": " + kNotFound + "; " + notInTheSystemFolder("libpq81.dll", "libpq.dll")));

  r = installation.run({"--local"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "") << "the reason only with --verbose";
}

TEST(ClientDll, ALibraryLackingAFunctionIsPassedOverForTheNextName) {
  const Installation installation;
  installation.addLackingDll("fbclient20.dll");
  installation.add32BitDll("fbclient.dll");
  installation.addLackingDll("libpq81.dll");

  clitest::ProcessResult r = installation.run(kLocal);
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "Erro ao conectar com o banco de dados\r\n");
  EXPECT_EQ(
      clitest::afterSettingsFileNote(r.err),
      reason(installation.beside("fbclient20.dll") + ": has no function isc_attach_database; " +
             installation.beside("fbclient.dll") +
             ": not a 64-bit Windows DLL (this program is 64-bit and needs the 64-bit client library); " +
             notInTheSystemFolder("fbclient20.dll", "fbclient.dll")));

  r = installation.run(kState);
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "Erro ao conectar com o banco de dados\r\n");
  // Which libpq function the driver requires first is the driver's business; that the file was passed
  // over for the next name is the loader's.
  EXPECT_TRUE(clitest::afterSettingsFileNote(r.err).starts_with(
      "raduzizokru-cli: connect failed: Cannot load the client library (tried: " +
      installation.beside("libpq81.dll") + ": has no function PQ"))
      << r.err;
  EXPECT_TRUE(r.err.ends_with("; " + installation.beside("libpq.dll") + ": " + kNotFound + "; " +
                              notInTheSystemFolder("libpq81.dll", "libpq.dll") + ")\r\n"))
      << r.err;
}

}  // namespace
