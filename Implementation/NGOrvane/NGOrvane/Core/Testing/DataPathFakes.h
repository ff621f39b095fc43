// Stand-ins for the data-path tests: CFakeEngine records what the Routers and the
// data-path manager ask of the engine (log lines, status changes, capture-mode
// requests) and hands out plug-ins by identifier; CFakePlugIn is an input, process or
// output plug-in that records the calls it receives. Both are safe to call from any
// thread.
//
//   CFakeEngine engine;
//   CFakePlugIn input(CFakePlugIn::Role::Input), output(CFakePlugIn::Role::Output);
//   engine.Add("IN", input); engine.Add("OUT", output);
//   CDataPathManager paths(engine);
//   paths.LoadProfile(profile); paths.Start(); paths.ResumeInputs();
//   input.Send(0, u"abc");            // -> output.Packets()
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "IEngineServices.h"
#include "IPlugIn.h"
#include "IPlugInHost.h"
#include "ModuleId.h"

namespace DataPathTesting {

// Text of an element as the XML library writes it compactly, "-" for null.
std::string Describe(CXmlNode* element);

class CFakePlugIn final : public IPlugIn {
public:
  enum class Role { Input, Process, Output };

  struct Packet {
    uint8_t DataPath = 0;
    uint8_t DataPathIndex = 0;  // as it arrived: this plug-in's step
    std::u16string Text;
    DWORD Thread = 0;
  };

  explicit CFakePlugIn(Role role, const WCHAR* name = u"Fake Plug-In");

  // Answers; ProcessResult is what an output answers.
  std::atomic<uint32_t> InitResult{0};
  std::atomic<uint32_t> RegisterResult{0};
  std::atomic<uint32_t> ProcessResult{0};
  // Runs inside Init with the host, before Init answers.
  std::function<void(IPlugInHost*)> OnInit;
  // Runs inside ProcessData before the packet is recorded and passed on.
  std::function<void(DataPacket*)> OnProcess;
  // Runs inside RegisterDataPath with the host and the path, after the call is recorded.
  std::function<void(IPlugInHost*, uint8_t)> OnRegister;

  uint32_t Init(IPlugInHost* host) override;
  uint32_t Deinit() override;
  const WCHAR* GetName() override { return m_name; }
  uint32_t GetVersion() override { return 0x10006; }
  uint32_t GetType() override;
  uint32_t GetConfigDefinition(CXmlNode* element) override;
  uint32_t SetConfig(CXmlNode* element) override;
  uint32_t GetConfig(CXmlNode* element) override;
  uint32_t RegisterDataPath(uint8_t path, CXmlNode* stepElement) override;
  uint32_t UnregisterDataPath(uint8_t path) override;
  uint32_t ProcessData(DataPacket* packet) override;
  uint32_t GetLastDataLength(uint8_t path) override;

  IPlugInHost* Host() const { return m_host.load(); }
  // Sends as an input does: a UTF-16 packet with DataPath path and DataPathIndex 0.
  uint32_t Send(uint8_t path, std::u16string_view text);

  // "Init", "Deinit", "SetConfig <PlugIn id='X'/>", "Register 0 -", "Unregister 0",
  // "Definition <PlugIn id='X'/>" in the order they came.
  std::vector<std::string> Calls() const;
  std::vector<Packet> Packets() const;
  size_t PacketCount() const;
  void ClearCalls();

private:
  void Record(std::string call);

  Role m_role;
  const WCHAR* m_name;
  std::atomic<IPlugInHost*> m_host{nullptr};
  mutable std::mutex m_lock;
  std::vector<std::string> m_calls;
  std::vector<Packet> m_packets;
  std::map<uint8_t, uint32_t> m_lastLength;
};

class CFakeEngine final : public IEngineServices {
public:
  struct LogRecord {
    uint32_t Level;
    std::u16string Text;
  };
  struct StatusRecord {
    OrvaneState Status;
    OrvaneStateReasonCode Reason;
  };

  // The plug-in that GetPlugIn answers for an identifier text.
  void Add(const char* id, IPlugIn& plugIn);
  void Remove(const char* id);
  // Asked for identifiers that were not added (null: none).
  std::function<IPlugIn*(const ModuleId&)> Factory;

  std::atomic<uint32_t> CaptureModeDefault{0};
  std::atomic<uint32_t> AutoStartAnswer{0};
  IServiceModule* FeedbackModule = nullptr;
  // Runs inside RequestTriggerCheck (for example to set the trigger).
  std::function<void()> OnTriggerCheck;

  IPlugIn* GetPlugIn(const ModuleId& id) override;
  IServiceModule* GetFeedbackModule() override { return FeedbackModule; }
  void Log(uint32_t level, const WCHAR* text) override;
  void LogDataPacket(const DataPacket* packet) override;
  void OnStatusChanged(OrvaneState status, OrvaneStateReasonCode reason) override;
  uint32_t GetCaptureModeDefault() override { return CaptureModeDefault.load(); }
  void RequestDefinitionUpdate(int32_t routerIndex) override;
  uint32_t CheckDesktopAutoStart() override;
  void SuspendAfterScan() override { ++SuspendRequests; }
  void RequestTriggerCheck() override;
  void RequestEmptyFieldCheck() override { ++EmptyFieldRequests; }

  std::vector<LogRecord> Logs() const;
  std::vector<StatusRecord> Statuses() const;
  std::vector<int32_t> DefinitionUpdates() const;
  std::vector<uint8_t> Hops() const;  // DataPathIndex of every logged hop

  std::atomic<int> SuspendRequests{0};
  std::atomic<int> TriggerRequests{0};
  std::atomic<int> EmptyFieldRequests{0};
  std::atomic<int> AutoStartChecks{0};

private:
  mutable std::mutex m_lock;
  std::map<std::string, IPlugIn*> m_plugIns;
  std::vector<LogRecord> m_logs;
  std::vector<StatusRecord> m_statuses;
  std::vector<int32_t> m_definitionUpdates;
  std::vector<uint8_t> m_hops;
};

}  // namespace DataPathTesting
