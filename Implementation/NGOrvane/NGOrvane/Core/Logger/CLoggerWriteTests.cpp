// The logger's writes as they reach the file functions: this program puts its own
// WriteFile in front of the platform's, so every write call is seen. A line must go
// out in one call, so that a process killed at any moment leaves whole lines, through
// rotations and the copies of the log as well.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>
#include <mutex>
#include <regex>
#include <string>
#include <vector>

#include "CLogger.h"
#include "CXmlNode.h"
#include "Files/PlatformFiles.h"
#include "ModuleDescriptor.h"
#include "Registry/PlatformRegistry.h"
#include "RegistryNames.h"
#include "Testing/DeviceFixture.h"
#include "Testing/EngineTestSupport.h"
#include "Text/PlatformText.h"

namespace {

std::mutex g_writesLock;
bool g_recording = false;
std::vector<std::string> g_writes;  // the bytes of each write call while recording

using WriteFileFunction = BOOL (*)(HANDLE, LPCVOID, DWORD, LPDWORD, OVERLAPPED*);

WriteFileFunction PlatformWriteFile() {
  static const WriteFileFunction function = [] {
    WriteFileFunction found = nullptr;
    void* symbol = dlsym(RTLD_NEXT, "WriteFile");
    static_assert(sizeof found == sizeof symbol);
    std::memcpy(&found, &symbol, sizeof found);
    return found;
  }();
  return function;
}

}  // namespace

extern "C" BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD bytesToWrite, LPDWORD bytesWritten,
                          OVERLAPPED* overlapped) {
  {
    std::lock_guard<std::mutex> hold(g_writesLock);
    if (g_recording && buffer != nullptr) g_writes.emplace_back(static_cast<const char*>(buffer), bytesToWrite);
  }
  return PlatformWriteFile()(file, buffer, bytesToWrite, bytesWritten, overlapped);
}

namespace {

using EngineTesting::FromUtf16Bytes;

class CLoggerWriteTest : public Platform::Testing::CDeviceTest {};

TEST_F(CLoggerWriteTest, EveryWriteHoldsWholeLinesThroughRotationsAndCopies) {
  ASSERT_NE(nullptr, PlatformWriteFile());
  HKEY key = nullptr;
  ASSERT_EQ(ERROR_SUCCESS,
            RegCreateKeyExW(HKEY_LOCAL_MACHINE, RegistryNames::kLogKey, 0, nullptr, 0, 0, nullptr, &key, nullptr));
  const DWORD logSize = 400;  // a rotation every few lines
  RegSetValueExW(key, RegistryNames::kLogSizeValue, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&logSize),
                 sizeof logSize);
  RegCloseKey(key);
  {
    std::lock_guard<std::mutex> hold(g_writesLock);
    g_recording = true;
  }
  CLogger logger;
  logger.Init(0);
  CXmlDocument config;
  ASSERT_EQ(1, config.Parse("<Log><LogLevel>4</LogLevel></Log>"));
  logger.SetConfig(&config);
  for (int i = 0; i < 20; ++i) {
    const std::u16string text = Platform::FormatW(u"line %d", i);
    ASSERT_EQ(0u, logger.Log(static_cast<uint32_t>(1 + i % 4), text.c_str()));
  }
  logger.Deinit();
  std::vector<std::string> writes;
  {
    std::lock_guard<std::mutex> hold(g_writesLock);
    g_recording = false;
    writes.swap(g_writes);
  }
  EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(u"\\Temp\\OVLog.bak")) << "the log was rotated";

  // Each write: the byte-order mark of a new file, whole lines, or both (a copy).
  static const std::regex wholeLines(R"((\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} [^\r\n]*\r\n)+)");
  size_t lines = 0;
  for (const std::string& bytes : writes) {
    const bool marked = bytes.compare(0, 2, "\xFF\xFE") == 0;
    const std::string text = Platform::ToUtf8(FromUtf16Bytes(bytes.substr(marked ? 2 : 0)));
    if (marked && text.empty()) continue;
    EXPECT_TRUE(std::regex_match(text, wholeLines)) << "a write of part of a line: \"" << text << "\"";
    if (!marked) ++lines;
  }
  EXPECT_GE(lines, 22u) << "the lines, \"Logger: Started\" and \"Logger: Stopped\" were seen";
}

}  // namespace
