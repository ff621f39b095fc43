// OVEngineTestSignal.dll: a test plug-in library for the engine program's end-to-end
// tests. Its input TESTSIGNAL lets a test in another process send a packet through a
// running engine: every time the named auto-reset event "OVEngineTestSignal" is set,
// the input sends the UTF-16 packet "signal" down every registered path and writes the
// answers of SendData ("0,1,...") to \Temp\OVEngineTestSignal.txt. When its paths
// are registered it reports one ready device.
#include <array>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "CTestClassFactory.h"
#include "CTestPlugIn.h"
#include "Files/PlatformFiles.h"
#include "Kernel/PlatformKernel.h"

namespace {

class CSignalInputPlugIn final : public CTestPlugIn {
public:
  CSignalInputPlugIn() : CTestPlugIn(u"Signalled Test Input", KindInput) {}
  ~CSignalInputPlugIn() override { StopThread(); }
  CSignalInputPlugIn(const CSignalInputPlugIn&) = delete;
  CSignalInputPlugIn& operator=(const CSignalInputPlugIn&) = delete;

  uint32_t Init(IPlugInHost* host) override {
    const uint32_t result = CTestPlugIn::Init(host);
    if (result == 0 && !m_thread.joinable()) {
      m_signal = CreateEventW(nullptr, FALSE, FALSE, u"OVEngineTestSignal");
      m_stop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
      if (m_signal != nullptr && m_stop != nullptr) m_thread = std::thread([this] { Run(); });
    }
    return result;
  }
  uint32_t Deinit() override {
    StopThread();
    return CTestPlugIn::Deinit();
  }

protected:
  // Registered as an input, it reports its one device, as a started input does.
  uint32_t OnRegister(uint8_t path, CXmlNode*) override {
    {
      std::lock_guard<std::mutex> hold(m_pathLock);
      m_paths.push_back(path);
    }
    const uint32_t devices = 1;
    if (IPlugInHost* host = Host()) host->Notify(NotifyDeviceCount, sizeof devices, &devices);
    return 0;
  }
  void OnUnregister(uint8_t path) override {
    std::lock_guard<std::mutex> hold(m_pathLock);
    std::erase(m_paths, path);
  }

private:
  void Run() {
    const HANDLE handles[] = {m_stop, m_signal};
    while (WaitForMultipleObjects(2, handles, FALSE, INFINITE) == WAIT_OBJECT_0 + 1) {
      static const char16_t kData[] = u"signal";
      std::string answers;
      {
        // The path list stays put while the packet travels, as an input's lock does.
        std::lock_guard<std::mutex> hold(m_pathLock);
        for (uint8_t path : m_paths) {
          DataPacket packet;
          packet.Source = SourceScanner;
          packet.PacketEncoding = EncodingUtf16;
          packet.DataLength = 6;
          packet.Data = kData;
          packet.DataPath = path;
          packet.DataPathIndex = 0;
          IPlugInHost* host = Host();
          const uint32_t answer = host != nullptr ? host->SendData(&packet) : 1;
          if (!answers.empty()) answers += ",";
          answers += std::to_string(answer);
        }
      }
      Platform::WriteWholeFile(u"\\Temp\\OVEngineTestSignal.txt", answers.data(), answers.size());
    }
  }
  void StopThread() {
    if (m_thread.joinable()) {
      SetEvent(m_stop);
      m_thread.join();
    }
    if (m_signal != nullptr) CloseHandle(m_signal);
    if (m_stop != nullptr) CloseHandle(m_stop);
    m_signal = m_stop = nullptr;
  }

  HANDLE m_signal = nullptr;
  HANDLE m_stop = nullptr;
  std::thread m_thread;
  std::mutex m_pathLock;
  std::vector<uint8_t> m_paths;
};

IPlugIn* CreateSignalInput() { return new (std::nothrow) CSignalInputPlugIn(); }

constexpr TestModuleRow kRows[] = {
    {"TESTSIGNAL", OrvaneModuleVersion, KindInput, u"Signalled Test Input", CreateSignalInput},
    {nullptr, 0, 0, nullptr, nullptr},
};

const ModuleDescriptor* Table() {
  static const std::array<ModuleDescriptor, 2> table = {
      ModuleDescriptor{ModuleIdFromText(kRows[0].id), kRows[0].version, kRows[0].kind, kRows[0].name},
      ModuleDescriptor{}};
  return table.data();
}

}  // namespace

OV_PLUGIN_EXPORT IOVClassFactory* GetOVClassFactory() { return new (std::nothrow) CTestClassFactory(kRows, Table()); }
