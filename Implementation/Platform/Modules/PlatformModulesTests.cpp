// Modules on a throw-away device: the library search and its case-blind names, load
// counts and DllMain, exports, GetModuleFileNameW's truncation, and the same in a real
// device program.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "Files/PlatformFiles.h"
#include "Modules/PlatformModules.h"
#include "Process/PlatformProcess.h"
#include "Testing/DeviceFixture.h"
#include "Text/PlatformText.h"

namespace {

using Platform::Testing::CDeviceProgram;
using Platform::Testing::TestDevice;

// Drives the module functions against libraries laid out on a test device, first inside the test
// process and then in a started device program. The fixture makes the test process count as the
// program at this path, which fixes the folder that bare names are searched in. The test libraries
// report back through their exported functions and an environment variable, so the tests can tell
// which copy was loaded and how often DllMain ran. The last test reads the started program's exit
// code and its report file instead.
const std::u16string kProgram = u"\\Program Files\\Orvane\\OVProcTest.exe";

// The test program stands in for OVProcTest.exe, so its folder is the program folder.
class CModulesTest : public Platform::Testing::CDeviceTest {
protected:
  void SetUp() override { Platform::SetProgramDevicePath(kProgram); }
  // The override belongs to the whole process, so it is cleared to keep it from reaching later
  // tests.
  void TearDown() override { Platform::SetProgramDevicePath(u""); }
};

using IntEntry = int (*)();

// Gives -1 when the entry is missing, a value that no test expects from a library.
int Call(HMODULE module, const char* name) {
  const IntEntry entry = reinterpret_cast<IntEntry>(GetProcAddress(module, name));
  return entry != nullptr ? entry() : -1;
}

// A cut path returns MAX_PATH and a failure returns 0; both become an empty string here, so
// neither can pass for a real path.
std::u16string FileName(HMODULE module) {
  WCHAR buffer[MAX_PATH];
  const DWORD length = GetModuleFileNameW(module, buffer, MAX_PATH);
  return std::u16string(buffer, length < MAX_PATH ? length : 0);
}

TEST_F(CModulesTest, BareNamesAreFoundInTheProgramFolderThenInWindows) {
  struct Case {
    const char16_t* name;
    int value;
    const char16_t* path;
  };
  // The value tells the copies apart: 1 lies in the program's folder, 2 has the same name in
  // \Windows, and 3 is found in \Windows after the program's folder has no match. The expected
  // paths carry the case of the stored files, not that of the request.
  const Case cases[] = {
      {u"ovmodtest.DLL", 1, u"\\Program Files\\Orvane\\OVModTest.dll"},  // the program folder wins
      {u"OVMODTESTWIN.dll", 3, u"\\Windows\\OVModTestWin.dll"},
      {u"\\WINDOWS\\ovmodtest.dll", 2, u"\\Windows\\OVModTest.dll"},  // a full path as it stands
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Platform::ToUtf8(c.name));
    HMODULE module = LoadLibraryW(c.name);
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(Call(module, "OVModTestValue"), c.value);
    EXPECT_EQ(FileName(module), c.path);
    // Frees the library so that no later case is answered by one that is still loaded.
    EXPECT_TRUE(FreeLibrary(module));
  }
}

TEST_F(CModulesTest, LoadingAgainGivesTheSameHandleAndCountsLoads) {
  // The count lives in the environment and outlasts the library, so a detach from an earlier test
  // in this process would still show.
  unsetenv("OV_MODTEST_DETACHES");
  HMODULE first = LoadLibraryW(u"OVModTest.dll");
  ASSERT_NE(first, nullptr);
  // A full path and a bare name in other case reach the same library. With the first load this
  // makes three, so three FreeLibrary calls are needed below.
  EXPECT_EQ(LoadLibraryW(u"\\program files\\orvane\\OVMODTEST.DLL"), first);
  EXPECT_EQ(LoadLibraryW(u"ovmodtest.dll"), first);
  EXPECT_EQ(Call(first, "OVModTestAttaches"), 1);  // DllMain ran once
  // These lookups must not add loads, or the third FreeLibrary below would not unload the library.
  EXPECT_EQ(GetModuleHandleW(u"OVMODTEST.dll"), first);
  EXPECT_EQ(GetModuleHandleW(u"\\Program Files\\Orvane\\OVModTest.dll"), first);

  EXPECT_TRUE(FreeLibrary(first));
  EXPECT_TRUE(FreeLibrary(first));
  // Two of three loads are undone, so DllMain must not have seen a detach yet.
  EXPECT_EQ(std::getenv("OV_MODTEST_DETACHES"), nullptr);
  EXPECT_EQ(GetModuleHandleW(u"OVModTest.dll"), first);
  EXPECT_TRUE(FreeLibrary(first));
  ASSERT_NE(std::getenv("OV_MODTEST_DETACHES"), nullptr);
  EXPECT_STREQ(std::getenv("OV_MODTEST_DETACHES"), "1");

  SetLastError(0);
  EXPECT_EQ(GetModuleHandleW(u"OVModTest.dll"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
  // The library is gone after the third call, so its old handle must be refused.
  EXPECT_FALSE(FreeLibrary(first));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST_F(CModulesTest, MissingLibrariesAndEntriesGiveTheirErrors) {
  struct Case {
    const char16_t* name;
    DWORD error;
  };
  const Case cases[] = {
      {u"Nope.dll", ERROR_MOD_NOT_FOUND},
      {u"\\Windows\\Nope.dll", ERROR_MOD_NOT_FOUND},
      {u"\\Program Files\\Orvane\\PlugIns", ERROR_MOD_NOT_FOUND},  // a folder
      {u"", ERROR_MOD_NOT_FOUND},
      {nullptr, ERROR_INVALID_PARAMETER},
      {u"OVModRefuse.dll", ERROR_DLL_INIT_FAILED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name != nullptr ? Platform::ToUtf8(c.name) : "(null)");
    // Cleared before the call so that an error left by the previous case cannot satisfy the check.
    SetLastError(0);
    EXPECT_EQ(LoadLibraryW(c.name), nullptr);
    EXPECT_EQ(GetLastError(), c.error);
  }
  // A library whose DllMain refused must not stay behind as loaded.
  EXPECT_EQ(GetModuleHandleW(u"OVModRefuse.dll"), nullptr);

  HMODULE module = LoadLibraryW(u"OVModTest.dll");
  ASSERT_NE(module, nullptr);
  EXPECT_NE(GetProcAddressW(module, u"OVModTestValue"), nullptr);
  const char* missing[] = {"Nope", "OVModTestHidden" /* not exported */, "CreateEventW" /* of a dependency */};
  for (const char* name : missing) {
    SCOPED_TRACE(name);
    SetLastError(0);
    EXPECT_EQ(GetProcAddress(module, name), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_PROC_NOT_FOUND);
    // The wide and the narrow lookup must agree on each missing name.
    EXPECT_EQ(GetProcAddressW(module, Platform::ToUtf16(name).c_str()), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_PROC_NOT_FOUND);
  }
  EXPECT_TRUE(FreeLibrary(module));
  // With the library unloaded the handle itself is unknown, so the error names the module and not
  // the entry.
  EXPECT_EQ(GetProcAddress(module, "OVModTestValue"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
}

TEST_F(CModulesTest, GetModuleFileNameCutsThePathToTheBuffer) {
  HMODULE program = GetModuleHandleW(nullptr);
  ASSERT_NE(program, nullptr);
  EXPECT_EQ(GetModuleHandleW(u"ovproctest.exe"), program);
  const DWORD length = static_cast<DWORD>(kProgram.size());
  struct Case {
    DWORD size;
    DWORD result;
    DWORD error;  // 0: unchanged
  };
  // The path has 36 units and needs 37 with its terminator. Size 37 therefore succeeds, while 36
  // keeps 35 units and returns 36. Size 5 keeps "\Pro", size 1 only the terminator, and size 0
  // returns 0.
  const Case cases[] = {
      {length + 10, length, 0},          {length + 1, length, 0},           {length, length, ERROR_INSUFFICIENT_BUFFER},
      {5, 5, ERROR_INSUFFICIENT_BUFFER}, {1, 1, ERROR_INSUFFICIENT_BUFFER}, {0, 0, ERROR_INSUFFICIENT_BUFFER},
  };
  // Null and the program's own handle must give the same results.
  for (HMODULE module : {static_cast<HMODULE>(nullptr), program}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.size);
      WCHAR buffer[MAX_PATH];
      // The filler shows that size 0 writes nothing, and that the terminator found in the other
      // cases was written by the call.
      std::fill(std::begin(buffer), std::end(buffer), u'#');
      SetLastError(0);
      EXPECT_EQ(GetModuleFileNameW(module, buffer, c.size), c.result);
      EXPECT_EQ(GetLastError(), c.error);
      if (c.size == 0) {
        EXPECT_EQ(buffer[0], u'#');
        continue;
      }
      // One unit goes to the terminator: size 5 keeps 4 units, while size 46 allows 45 and is
      // limited to the 36 of the path.
      const size_t kept = std::min<size_t>(c.size - 1, kProgram.size());
      EXPECT_EQ(std::u16string(buffer), kProgram.substr(0, kept));
    }
  }
  // Outside the device, with nothing standing in, the program has no device path.
  Platform::SetProgramDevicePath(u"");
  WCHAR buffer[MAX_PATH];
  EXPECT_EQ(GetModuleFileNameW(nullptr, buffer, MAX_PATH), 0u);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  // The value needs more than 32 bits, so it cannot be taken for a process identifier and must end
  // as an unknown module.
  EXPECT_EQ(GetModuleFileNameW(reinterpret_cast<HMODULE>(uintptr_t{0x7FFF12340000}), buffer, MAX_PATH), 0u);
  EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
}

// The same search in a real device program, whose folder comes from where it lies.
TEST_F(CModulesTest, ADeviceProgramLoadsByItsOwnFolder) {
  struct Case {
    const char16_t* commandLine;
    DWORD exitCode;
    const char16_t* loadedPath;  // null: nothing loaded
  };
  // The program exits with the entry's value, with 1000 plus the error when the load fails, or
  // with 2000 plus the error when the entry is missing. A refused load gives 1000 + 1114 = 2114,
  // more than the 8 bits of a Linux wait status can hold, so these cases also check that the full
  // code reaches the parent.
  const Case cases[] = {
      {u"path", 0, kProgram.c_str()},
      {u"load ovmodtest.DLL OVModTestValue", 1, u"\\Program Files\\Orvane\\OVModTest.dll"},
      {u"load OVMODTESTWIN.dll OVModTestValue", 3, u"\\Windows\\OVModTestWin.dll"},
      {u"load Missing.dll OVModTestValue", 1000 + ERROR_MOD_NOT_FOUND, nullptr},
      {u"load OVModRefuse.dll OVModRefuseValue", 1000 + ERROR_DLL_INIT_FAILED, nullptr},
      {u"load OVModTest.dll Nope", 2000 + ERROR_PROC_NOT_FOUND, u"\\Program Files\\Orvane\\OVModTest.dll"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Platform::ToUtf8(c.commandLine));
    CDeviceProgram program(kProgram, c.commandLine);
    ASSERT_TRUE(program.Started());
    // Waiting comes before reading, so the program has finished its report by the time the file is
    // opened.
    EXPECT_EQ(program.Wait(), std::optional<DWORD>(c.exitCode));
    const std::string report =
        TestDevice().HostPath(u"\\Temp\\OVProcTest-" + Platform::ToUtf16(std::to_string(program.Pid())) + u".txt");
    std::ifstream file(report, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // The report holds raw UTF-16 units, two bytes each, so the text has half as many units as the
    // file has bytes.
    std::u16string text(bytes.size() / 2, u'\0');
    std::memcpy(text.data(), bytes.data(), text.size() * 2);
    EXPECT_EQ(text, c.loadedPath != nullptr ? std::u16string(c.loadedPath) : std::u16string());
  }
}

}  // namespace
