// The two programs of the release folder (KRU_PACKAGE_FOLDER names the folder unpacked from the zip),
// read back as Explorer reads them: the version information of Properties > Details, the icon in each
// of its sizes, and the manifest's supported Windows versions and Common Controls 6.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

std::wstring wide(const std::string& text) {
  return std::wstring(text.begin(), text.end());  // the names here are ASCII
}

std::wstring programPath(const char* program) {
  const char* folder = std::getenv("KRU_PACKAGE_FOLDER");
  if (folder == nullptr) {
    throw std::runtime_error("KRU_PACKAGE_FOLDER names no folder");
  }
  return wide(std::string(folder) + "\\" + program);
}

struct Program {
  const char* file;
  const char* description;
  bool usesControls;  // the window's program asks for Common Controls 6
};
const Program kPrograms[] = {
    {"RaduzizoKRU.exe", "RaduzizoKRU", true},
    {"raduzizokru-cli.exe", "RaduzizoKRU from a command prompt", false},
};

std::wstring versionString(const std::vector<char>& info, const std::wstring& name) {
  void* value = nullptr;
  UINT length = 0;
  const std::wstring query = L"\\StringFileInfo\\040904B0\\" + name;
  if (!VerQueryValueW(info.data(), query.c_str(), &value, &length) || length == 0) {
    return L"(none)";
  }
  return std::wstring(static_cast<const wchar_t*>(value));
}

TEST(ProgramResources, VersionInformationNamesTheProgramAndVersion34) {
  for (const Program& p : kPrograms) {
    const std::wstring path = programPath(p.file);
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
    ASSERT_GT(size, 0u) << p.file << ": no version information, error " << GetLastError();
    std::vector<char> info(size);
    ASSERT_TRUE(GetFileVersionInfoW(path.c_str(), 0, size, info.data())) << p.file;

    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueW(info.data(), L"\\", reinterpret_cast<void**>(&fixed), &length)) << p.file;
    EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu) << p.file;
    EXPECT_EQ(fixed->dwFileVersionMS, MAKELONG(4, 3)) << p.file;
    EXPECT_EQ(fixed->dwProductVersionMS, MAKELONG(4, 3)) << p.file;
    EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_APP)) << p.file;

    EXPECT_EQ(versionString(info, L"ProductName"), L"RaduzizoKRU") << p.file;
    EXPECT_EQ(versionString(info, L"FileDescription"), wide(p.description)) << p.file;
    EXPECT_EQ(versionString(info, L"ProductVersion"), L"3.4") << p.file;
    EXPECT_TRUE(versionString(info, L"FileVersion").starts_with(L"3.4")) << p.file;
    EXPECT_EQ(versionString(info, L"OriginalFilename"), wide(p.file)) << p.file;
    EXPECT_TRUE(versionString(info, L"LegalCopyright").starts_with(L"Copyright")) << p.file;
  }
}

// A module loaded as data only: its resources can be read, none of its code runs.
class ResourceModule {
 public:
  explicit ResourceModule(const std::wstring& path)
      : module_(LoadLibraryExW(path.c_str(), nullptr,
                               LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE)) {}
  ~ResourceModule() {
    if (module_ != nullptr) {
      FreeLibrary(module_);
    }
  }
  ResourceModule(const ResourceModule&) = delete;
  ResourceModule& operator=(const ResourceModule&) = delete;
  HMODULE get() const { return module_; }

  // The bytes of a resource; empty when there is none.
  std::string bytes(LPCWSTR type, LPCWSTR name) const {
    HRSRC found = FindResourceW(module_, name, type);
    if (found == nullptr) {
      return {};
    }
    const void* data = LockResource(LoadResource(module_, found));
    return std::string(static_cast<const char*>(data), SizeofResource(module_, found));
  }

 private:
  HMODULE module_;
};

TEST(ProgramResources, TheIconComesIn16_32_48And256Pixels) {
  for (const Program& p : kPrograms) {
    const ResourceModule module(programPath(p.file));
    ASSERT_NE(module.get(), nullptr) << p.file;
    // The icon group: a 6-byte header, then 14 bytes per image (width, height, ..., the image's id).
    const std::string group = module.bytes(RT_GROUP_ICON, MAKEINTRESOURCEW(1));
    ASSERT_GE(group.size(), 6u) << p.file << ": no icon";
    WORD count = 0;
    std::memcpy(&count, group.data() + 4, sizeof count);
    ASSERT_EQ(group.size(), 6u + 14u * count) << p.file;
    std::set<int> sizes;
    for (WORD i = 0; i < count; ++i) {
      const char* entry = group.data() + 6 + 14 * i;
      const int width =
          static_cast<unsigned char>(entry[0]) == 0 ? 256 : static_cast<unsigned char>(entry[0]);
      WORD id = 0;
      std::memcpy(&id, entry + 12, sizeof id);
      std::string image = module.bytes(RT_ICON, MAKEINTRESOURCEW(id));
      ASSERT_FALSE(image.empty()) << p.file << ": image " << id << " missing";
      // Windows makes an icon of the stored image at its own size.
      HICON icon =
          CreateIconFromResourceEx(reinterpret_cast<PBYTE>(image.data()), static_cast<DWORD>(image.size()),
                                   TRUE, 0x00030000, width, width, LR_DEFAULTCOLOR);
      EXPECT_NE(icon, nullptr) << p.file << ": the " << width << "-pixel image is no icon";
      if (icon != nullptr) {
        DestroyIcon(icon);
      }
      sizes.insert(width);
    }
    EXPECT_EQ(sizes, (std::set<int>{16, 32, 48, 256})) << p.file;
  }
}

TEST(ProgramResources, ManifestNamesWindows7To11AndCommonControls6ForTheWindow) {
  const char* supported[] = {
      "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}",  // 7
      "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}",  // 8
      "{1f676c76-80e1-4239-95bb-83d0f6d0da78}",  // 8.1
      "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}",  // 10 and 11
  };
  for (const Program& p : kPrograms) {
    const ResourceModule module(programPath(p.file));
    ASSERT_NE(module.get(), nullptr) << p.file;
    const std::string manifest = module.bytes(RT_MANIFEST, MAKEINTRESOURCEW(1));
    ASSERT_FALSE(manifest.empty()) << p.file << ": no manifest";
    for (const char* id : supported) {
      EXPECT_NE(manifest.find(std::string("<supportedOS Id=\"") + id + "\"/>"), std::string::npos)
          << p.file << " " << id;
    }
    EXPECT_EQ(
        manifest.find("name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\"") != std::string::npos,
        p.usesControls)
        << p.file;
  }
}

}  // namespace
