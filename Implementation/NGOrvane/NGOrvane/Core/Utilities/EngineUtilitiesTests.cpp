// The shared utilities on a throw-away device: the program folder and its bound, the
// registry readers' size rules and defaults, the control-application switch, the
// configuration-files test, folder creation, process names and the hexadecimal parser.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "EngineUtilities.h"
#include "FileNames.h"
#include "Files/PlatformFiles.h"
#include "Kernel/PlatformKernel.h"
#include "Modules/PlatformModules.h"
#include "Registry/PlatformRegistry.h"
#include "RegistryNames.h"
#include "Testing/DeviceFixture.h"
#include "Text/PlatformText.h"

namespace {

// Runs the engine utilities against a device whose program path is set in SetUp; GetAppPath and
// ConfigFilesPresent work from that path. The registry tests store values through SetText and
// SetNumber, which both go through SetValue, and then read them back with the function under test.
// Rows of a table run under SCOPED_TRACE, so a failure names its row. Where a failed call must
// leave the output alone, the buffer is filled beforehand and compared afterwards.
const std::u16string kProgram = FileNames::kEngineProgramPath;
// Must stay the folder part of kProgram: expected paths are built from this text, while GetAppPath
// derives its own from the program path.
const std::u16string kFolder = u"\\Program Files\\Orvane";

class CEngineUtilitiesTest : public Platform::Testing::CDeviceTest {
protected:
  void SetUp() override { Platform::SetProgramDevicePath(kProgram); }
  void TearDown() override {
    Platform::SetProgramDevicePath(u"");
    RegDeleteKeyW(HKEY_LOCAL_MACHINE, RegistryNames::kCompanyKey);
    // The test values sit one level deeper, in Shell Folders, so this relies on the deletion
    // taking subkeys along; the shell folder test relies on the same.
    RegDeleteKeyW(HKEY_LOCAL_MACHINE, u"System\\Explorer");
  }

  static void SetValue(const WCHAR* key, const WCHAR* name, DWORD type, const void* data, DWORD size) {
    HKEY handle = nullptr;
    // A fatal assertion leaves only this helper, not the calling test, which then goes on without
    // the value.
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, key, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &handle, nullptr), 0);
    ASSERT_EQ(RegSetValueExW(handle, name, 0, type, static_cast<const BYTE*>(data), size), 0);
    RegCloseKey(handle);
  }
  // A REG_SZ value of exactly `bytes` bytes of text (with or without its terminator).
  static void SetText(const WCHAR* key, const WCHAR* name, const std::u16string& text, bool terminator = true) {
    // Eight characters give (8 + 1) * 2 = 18 bytes with the terminator and 16 without it. c_str()
    // ends in a terminator, so the extra character can be read.
    SetValue(key, name, REG_SZ, text.c_str(), static_cast<DWORD>((text.size() + (terminator ? 1 : 0)) * 2));
  }
  static void SetNumber(const WCHAR* key, const WCHAR* name, DWORD value) {
    SetValue(key, name, REG_DWORD, &value, sizeof value);
  }
};

constexpr const WCHAR* kShellKey = u"System\\Explorer\\Shell Folders";
using RegistryNames::kApplicationsKey;
using RegistryNames::kPlugInsKey;

TEST_F(CEngineUtilitiesTest, AppPathIsTheProgramFolderPlusASuffixBelowMaxPath) {
  struct Case {
    std::u16string suffix;
    bool ok;
    std::u16string result;
  };
  // The folder has 21 characters, so the suffix is a backslash and 260 - 1 - 21 - 1 = 237 times x.
  // Together that is 259 characters, which fill MAX_PATH with the terminator.
  const std::u16string fits = u"\\" + std::u16string(MAX_PATH - 1 - kFolder.size() - 1, u'x');  // 259 in all
  const std::u16string tooLong = fits + u"x";                                                   // 260
  const Case cases[] = {
      {u"", true, kFolder},
      {u"\\PlugIns", true, kFolder + u"\\PlugIns"},
      {fits, true, kFolder + fits},
      {tooLong, false, kFolder},  // the folder alone stays
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.suffix.size());
    WCHAR buffer[MAX_PATH];
    // The row with the empty suffix is passed as null, so it checks that a null suffix yields the
    // bare folder.
    EXPECT_EQ(GetAppPath(c.suffix.empty() ? nullptr : c.suffix.c_str(), buffer), c.ok);
    // Compared for the failing row too: the buffer starts uninitialised, so even a refused suffix
    // must leave a terminated folder path.
    EXPECT_EQ(std::u16string(buffer), c.result);
  }
  // A buffer larger than MAX_PATH does not lift the bound; a smaller one lowers it.
  WCHAR large[2 * MAX_PATH];
  EXPECT_FALSE(GetAppPath(tooLong.c_str(), large, std::size(large)));
  WCHAR small[16];
  // The 21 characters of the folder alone exceed these 16, so the call fails without a suffix and
  // must still leave an empty string.
  EXPECT_FALSE(GetAppPath(nullptr, small, std::size(small)));
  EXPECT_EQ(small[0], 0);
}

TEST_F(CEngineUtilitiesTest, AppPathFailsWithoutAWholeProgramPath) {
  WCHAR buffer[MAX_PATH];
  Platform::SetProgramDevicePath(u"");  // the test program lies outside the device
  EXPECT_FALSE(GetAppPath(u"\\PlugIns", buffer));
  // A program path that does not fit is cut by GetModuleFileNameW: never taken as the folder.
  Platform::SetProgramDevicePath(u"\\" + std::u16string(300, u'p') + u"\\Orvane.exe");
  // The path set above has 1 + 300 + 11 = 312 characters, against the 260 a path buffer holds.
  EXPECT_FALSE(GetAppPath(nullptr, buffer));
}

TEST_F(CEngineUtilitiesTest, FilesAndFolders) {
  ASSERT_TRUE(Platform::WriteWholeFile(u"\\Temp\\present.txt", "x", 1));
  struct Case {
    const WCHAR* path;
    bool exists;
    bool directory;
  };
  // The second row finds the file under a name in other case; the null row expects a plain false
  // from both functions.
  const Case cases[] = {
      {u"\\Temp\\present.txt", true, false},
      {u"\\TEMP\\PRESENT.TXT", true, false},
      {u"\\Program Files\\Orvane", true, true},
      {u"\\Temp\\absent.txt", false, false},
      {nullptr, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path != nullptr ? Platform::ToUtf8(c.path) : "null");
    EXPECT_EQ(FileExists(c.path), c.exists);
    EXPECT_EQ(IsDirectory(c.path), c.directory);
  }
  EXPECT_TRUE(EnsureDirectory(u"\\Temp"));
  EXPECT_TRUE(EnsureDirectory(u"\\Temp\\Made"));
  EXPECT_TRUE(IsDirectory(u"\\Temp\\Made"));
  // A file already has this name, so it is not a folder and none can be made in its place.
  EXPECT_FALSE(EnsureDirectory(u"\\Temp\\present.txt"));
  // Only one level is made per call: No does not exist, so Such cannot be created in it.
  EXPECT_FALSE(EnsureDirectory(u"\\Temp\\No\\Such"));
}

TEST_F(CEngineUtilitiesTest, DirectoryChainCreatesTheFoldersBelowAnExistingOne) {
  std::u16string path = u"\\Temp\\A\\B\\C\\file.xml";
  const std::u16string original = path;
  // The function cuts the text in place while it works, so it needs writable characters and not a
  // literal; the comparison below shows that each cut was undone.
  CreateDirectoryChain(path.data());
  EXPECT_EQ(path, original);
  EXPECT_TRUE(IsDirectory(u"\\Temp\\A\\B\\C"));
  EXPECT_FALSE(FileExists(u"\\Temp\\A\\B\\C\\file.xml"));

  std::u16string rootless = u"\\NoSuch\\X\\file.xml";
  CreateDirectoryChain(rootless.data());
  EXPECT_FALSE(FileExists(u"\\NoSuch"));
  CreateDirectoryChain(nullptr);
}

TEST_F(CEngineUtilitiesTest, ShellFolderNeedsRoomForMoreThanTheValue) {
  SetText(kShellKey, u"Nine", u"abcdefghi");  // 20 bytes with the terminator
  SetText(kShellKey, u"Eight", u"abcdefgh");  // 18 bytes
  SetText(kShellKey, u"Bare", u"abcdefgh", false);
  struct Case {
    const WCHAR* name;
    // The size told to the function, not that of the real buffer, which has 64 bytes; the rows can
    // thus probe the limit without overrunning anything.
    uint32_t bytes;
    bool ok;
    std::u16string result;
  };
  const Case
      cases[] =
          {
              {u"Eight", 20, true, u"abcdefgh"},
              {u"Nine", 20, false, u"untouched"},  // the size must be smaller than the buffer
              {u"Nine", 22, true, u"abcdefghi"},
              {u"Bare", 18, true, u"abcdefgh"},  // no terminator stored: one is added
              {u"Absent", 20, false, u"untouched"},
              {nullptr, 20, false, u"untouched"},
              {u"Eight", 0, false, u"untouched"},
          };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name != nullptr ? Platform::ToUtf8(c.name) : "null");
    // Failing rows expect this text back, which tells a refused read from one that wrote
    // something.
    WCHAR buffer[32] = u"untouched";
    EXPECT_EQ(GetShellFolder(c.name, buffer, c.bytes), c.ok);
    EXPECT_EQ(std::u16string(buffer), c.result);
  }
  RegDeleteKeyW(HKEY_LOCAL_MACHINE, u"System\\Explorer");
  WCHAR buffer[32];
  EXPECT_FALSE(GetShellFolder(u"Eight", buffer, sizeof buffer));
}

TEST_F(CEngineUtilitiesTest, PlugInValueMayFillTheBufferWithItsTerminator) {
  SetText(kPlugInsKey, u"Eleven", u"ABCDEFGHIJK");              // 24 bytes
  SetText(kPlugInsKey, u"Twelve", u"ABCDEFGHIJKL");             // 26 bytes
  SetText(kPlugInsKey, u"BareTwelve", u"ABCDEFGHIJKL", false);  // 24 bytes, no room for a terminator
  SetText(kPlugInsKey, u"BareEleven", u"ABCDEFGHIJK", false);   // 22 bytes
  // A value that exists but holds no bytes; it is expected to fail like an absent one.
  SetValue(kPlugInsKey, u"Empty", REG_BINARY, "", 0);
  struct Case {
    const WCHAR* name;
    bool ok;
    std::u16string result;
  };
  const Case cases[] = {
      {u"Eleven", true, u"ABCDEFGHIJK"},     {u"Twelve", false, u"untouched"}, {u"BareTwelve", false, u"untouched"},
      {u"BareEleven", true, u"ABCDEFGHIJK"}, {u"Empty", false, u"untouched"},  {u"Absent", false, u"untouched"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Platform::ToUtf8(c.name));
    // Twelve characters are 24 bytes: eleven letters and a terminator fit exactly, while twelve
    // letters fail whether or not their terminator is stored.
    WCHAR buffer[12] = u"untouched";
    EXPECT_EQ(GetPlugInRegistryValue(c.name, buffer, sizeof buffer), c.ok);
    EXPECT_EQ(std::u16string(buffer), c.result);
  }
}

TEST_F(CEngineUtilitiesTest, ControlAppRunsUnlessTheValueIsOne) {
  EXPECT_TRUE(ShouldRunControlApp());  // no key
  struct Case {
    DWORD value;
    bool run;
  };
  // The row with 2 shows that just the value 1 holds the program back, not any value other than
  // zero.
  for (const Case& c : {Case{1, false}, Case{0, true}, Case{2, true}}) {
    SCOPED_TRACE(c.value);
    SetNumber(kApplicationsKey, RegistryNames::kDontRunControlAppValue, c.value);
    EXPECT_EQ(ShouldRunControlApp(), c.run);
  }
  // Replaces the number under the same name with text, so the type decides and not the digit.
  SetText(kApplicationsKey, RegistryNames::kDontRunControlAppValue, u"1");  // not a DWORD
  EXPECT_TRUE(ShouldRunControlApp());
}

TEST_F(CEngineUtilitiesTest, ConfigFilesPresentNeedsAllThree) {
  const std::u16string files[] = {kFolder + u"\\Config\\OVConfigDfn.xml", kFolder + u"\\Config\\OVConfig.xml",
                                  kFolder + u"\\Config\\Profiles\\Default.xml"};
  // Each bit stands for one file: mask 5 writes the first and third and deletes the second. Only
  // mask 7 has the three together.
  for (unsigned mask = 0; mask < 8; ++mask) {
    SCOPED_TRACE(mask);
    for (unsigned i = 0; i < 3; ++i) {
      if ((mask & (1u << i)) != 0) {
        ASSERT_TRUE(Platform::WriteWholeFile(files[i].c_str(), "<x/>", 4));
      } else {
        // The result is ignored, since the file may be absent already, as in the first round.
        DeleteFileW(files[i].c_str());
      }
    }
    EXPECT_EQ(ConfigFilesPresent(), mask == 7);
  }
  Platform::SetProgramDevicePath(u"");
  // The last round left the three files in place, so this false comes from the program path alone.
  EXPECT_FALSE(ConfigFilesPresent());
  // TearDown does not delete files, so the test removes its own.
  for (const std::u16string& file : files) DeleteFileW(file.c_str());
}

TEST_F(CEngineUtilitiesTest, ProcessNameById) {
  WCHAR name[MAX_PATH] = u"";
  EXPECT_TRUE(GetProcessNameById(GetCurrentProcessId(), name));
  // The name of the test program is not fixed here, so only its presence is checked.
  EXPECT_GT(lstrlenW(name), 0);
  WCHAR untouched[MAX_PATH] = u"untouched";
  EXPECT_FALSE(GetProcessNameById(0x7FFFFFF0u, untouched));
  EXPECT_EQ(std::u16string(untouched), u"untouched");
}

TEST(EngineUtilities, HexToNumberReadsUpToFourDigits) {
  struct Case {
    const WCHAR* text;
    uint16_t value;
  };
  // In "G1" the G still takes a digit's place with value 0, giving 0 * 16 + 1. U+0141 is cut to
  // 0x41, the letter A, and so reads as 10.
  const Case cases[] = {
      {u"1A", 0x1A}, {u"12345", 0x1234}, {u"G1", 0x01},   {u"", 0},
      {u"zz", 0},    {u"ffFF", 0xFFFF},  {u"00a", 0x00A}, {u"\u0141", 0xA},  // low 8 bits: 'A'
      {nullptr, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text != nullptr ? Platform::ToUtf8(c.text) : "null");
    EXPECT_EQ(HexToNumber(c.text), c.value);
  }
}

}  // namespace
