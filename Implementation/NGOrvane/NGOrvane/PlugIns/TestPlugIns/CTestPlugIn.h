// CTestPlugIn: what every module of the test plug-in library shares: the host, the
// record of the calls the module received, the requests every module answers (Notify,
// Log, Clear) and the GetConfig read-out of the record. Subclasses add their own
// requests and their packet handling.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "PlugInContract.h"

class CTestPlugIn : public IPlugIn {
public:
  // refuses: Init and GetConfigDefinition answer 1.
  CTestPlugIn(const WCHAR* name, uint32_t type, bool refuses = false);
  ~CTestPlugIn() override;
  CTestPlugIn(const CTestPlugIn&) = delete;
  CTestPlugIn& operator=(const CTestPlugIn&) = delete;

  uint32_t Init(IPlugInHost* host) override;
  uint32_t Deinit() override;
  const WCHAR* GetName() override { return m_name; }
  uint32_t GetVersion() override { return OrvaneModuleVersion; }
  uint32_t GetType() override { return m_type; }
  uint32_t GetConfigDefinition(CXmlNode* element) override;
  uint32_t SetConfig(CXmlNode* element) override;
  uint32_t GetConfig(CXmlNode* element) override;
  uint32_t RegisterDataPath(uint8_t path, CXmlNode* stepElement) override;
  uint32_t UnregisterDataPath(uint8_t path) override;
  uint32_t ProcessData(DataPacket* packet) override;

  // Modules of the library alive now.
  static int LiveInstances();

protected:
  // A request of the subclass: true when the element was one (its answer in result).
  virtual bool HandleRequest(CXmlNode* request, uint32_t& result);
  // What ProcessData answers once the packet is recorded: by default the value of the
  // last <Result/> request (0 at first).
  virtual uint32_t OnPacket(DataPacket* packet);
  // Registration hooks, called after the call is recorded.
  virtual uint32_t OnRegister(uint8_t path, CXmlNode* stepElement);
  virtual void OnUnregister(uint8_t path);

  IPlugInHost* Host() const { return m_host.load(); }

private:
  struct Call {
    std::string op;
    std::vector<std::pair<std::string, std::string>> attributes;
    std::u16string text;
  };
  void Record(Call call);

  const WCHAR* m_name;
  uint32_t m_type;
  bool m_refuses;
  std::atomic<IPlugInHost*> m_host{nullptr};
  std::mutex m_recordLock;
  std::vector<Call> m_calls;
  std::atomic<uint32_t> m_packetResult{0};  // set by <Result value="n"/>
};

// The text of an attribute as UTF-16 (empty when absent).
std::u16string GetAttributeText(CXmlNode* element, const char* name);
