// Test support for the scanner device's tests: a look at a device's settings, and a
// fixture hosting the real scanner input (behind the plug-in test harness) on a
// throw-away device whose \Windows holds the stand-in scanner and trigger libraries.
//
//   class CMyTest : public ScannerDeviceTesting::CScannerInputTest {};
//   Start("<Device desc='SCN1:'><Enabled>1</Enabled></Device>");
//   ASSERT_TRUE(Scan(u"SCN1:", Label(3, "0123")));
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "CScannerDevice.h"
#include "CScannerPlugIn.h"
#include "CXmlNode.h"
#include "FileNames.h"
#include "Modules/PlatformModules.h"
#include "PlugInTestHarness.h"
#include "Scanner/PlatformScanner.h"
#include "Testing/DeviceFixture.h"
#include "Testing/EngineTestSupport.h"
#include "Testing/WaitUntil.h"
#include "Text/PlatformText.h"

// Reads a device's private settings for the tests.
class CScannerDeviceTestAccess {
public:
  static DWORD BufferSize(const CScannerDevice& device) { return device.m_bufferSize; }
  static bool TextBuffer(const CScannerDevice& device) { return device.m_textBuffer; }
  static uint32_t BinaryMode(const CScannerDevice& device) { return device.m_binaryMode; }
  static bool SoftTrigger(const CScannerDevice& device) { return device.m_softTrigger; }
  static DWORD SoftTriggerPause(const CScannerDevice& device) { return device.m_softTriggerPause; }
  static DWORD ReconnectionTimeout(const CScannerDevice& device) { return device.m_reconnectionTimeout; }
  static DWORD ReadTimeout(const CScannerDevice& device) { return device.m_readTimeout; }
  static bool ReaderTriggerMode(const CScannerDevice& device) { return device.m_readerTriggerMode; }
  static bool SingleScanModeChanged(const CScannerDevice& device) { return device.m_singleScanModeChanged; }
  static bool ConfigurationChanged(const CScannerDevice& device) { return device.m_configurationChanged; }
  static bool UseLocalFeedback(const CScannerDevice& device) { return device.m_useLocalFeedback; }
  static const FeedbackSettings* GoodDecode(const CScannerDevice& device) { return device.m_goodDecode; }
  static const FeedbackSettings* BadDecode(const CScannerDevice& device) { return device.m_badDecode; }
  static SCAN_HANDLE Handle(const CScannerDevice& device) { return device.m_handle; }
  static std::string SupportedDecoders(const CScannerDevice& device) { return device.m_supportedDecoders; }
  static std::string EnabledDecoders(const CScannerDevice& device) { return device.m_enabledDecoders; }
  static bool AllDecodersEnabled(const CScannerDevice& device) { return device.m_allDecodersEnabled; }
  static CXmlNode* DefaultSettings(const CScannerDevice& device) { return device.m_defaultSettings; }
};

namespace ScannerDeviceTesting {

inline constexpr const char16_t* kEngineProgram = FileNames::kEngineProgramPath;

inline Platform::Scanner::ScannerLabel Label(DWORD type, std::string data, std::vector<std::string> segments = {}) {
  Platform::Scanner::ScannerLabel label;
  label.type = type;
  label.data = std::move(data);
  label.segments = std::move(segments);
  return label;
}

inline Platform::Scanner::ScannerLabel Result(DWORD result) {
  Platform::Scanner::ScannerLabel label;
  label.result = result;
  return label;
}

inline Platform::Scanner::ScannerStatus Status(LPCWSTR name) {
  Platform::Scanner::ScannerStatus status;
  Platform::Scanner::GetScannerStatus(name, &status);
  return status;
}

inline std::unique_ptr<CXmlDocument> ParseXml(const char* xml) {
  auto document = std::make_unique<CXmlDocument>();
  if (document->Parse(xml) == 0) return nullptr;
  return document;
}

// The scanner input hosted by the harness; the scanners exist after Start.
class CScannerInputTest : public Platform::Testing::CDeviceTest {
protected:
  void SetUp() override {
    Platform::SetProgramDevicePath(kEngineProgram);
    m_plugIn = std::make_unique<CScannerPlugIn>();
    m_harness = std::make_unique<PlugInTesting::CPlugInTestHarness>(*m_plugIn);
    ASSERT_EQ(m_harness->Init(), 0u);
  }
  void TearDown() override {
    m_harness.reset();  // Deinit: every scanner shut down
    m_plugIn.reset();
  }

  // Configures the input with the Device elements and registers path 0.
  void Configure(const std::string& devices) {
    const std::string xml = "<PlugIn id='SCANNER'>" + devices + "</PlugIn>";
    m_harness->Configure(xml.c_str());
  }
  void Start(const std::string& devices) {
    Configure(devices);
    ASSERT_EQ(m_harness->Register(0), 0u);
  }
  // Waits until a read of the scanner waits in the library.
  static bool WaitForRead(LPCWSTR name, DWORD timeoutMs = 20000) {
    return Platform::Testing::WaitUntil([&] { return Status(name).readPending; }, timeoutMs);
  }
  static bool Scan(LPCWSTR name, const Platform::Scanner::ScannerLabel& label) {
    return WaitForRead(name) && Platform::Scanner::ScanLabel(name, label, 20000) != FALSE;
  }

  CScannerDevice* Device(LPCWSTR name) const {
    for (CScannerDevice* device : m_plugIn->Scanners())
      if (Platform::CompareNoCase(device->GetName(), name) == 0) return device;
    return nullptr;
  }
  bool HasLog(uint32_t level, const std::u16string& text) const {
    for (const PlugInTesting::LogLine& line : m_harness->Host().Logs())
      if (line.Level == level && line.Text == text) return true;
    return false;
  }
  bool HasLogContaining(uint32_t level, const std::u16string& part) const {
    for (const PlugInTesting::LogLine& line : m_harness->Host().Logs())
      if (line.Level == level && line.Text.find(part) != std::u16string::npos) return true;
    return false;
  }
  // Errors logged, but for the one every configuration of a scanner with VKN attributes
  // logs when its element (or its default settings) has no VKNAttributes.
  size_t ErrorCount() const {
    size_t count = 0;
    for (const PlugInTesting::LogLine& line : m_harness->Host().Logs())
      if (line.Level == 1 && line.Text.find(u"Invalid VKN configuration.") == std::u16string::npos) ++count;
    return count;
  }
  PlugInTesting::CRecordingHost& Host() { return m_harness->Host(); }

  std::unique_ptr<CScannerPlugIn> m_plugIn;
  std::unique_ptr<PlugInTesting::CPlugInTestHarness> m_harness;
};

}  // namespace ScannerDeviceTesting
