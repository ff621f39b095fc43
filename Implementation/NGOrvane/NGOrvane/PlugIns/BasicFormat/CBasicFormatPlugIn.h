// CBasicFormatPlugIn: the built-in process step PRFIXSUFIX ("Basic format"). Every
// packet it receives becomes one new UTF-16 packet of prefix, data, suffix and
// optionally TAB and CR, sent on from its own step. Each data path carries its own
// settings in its step element; the plug-in has none of its own.
//
// Threads: the control operations run on the engine's main thread, ProcessData on the
// thread that delivers the packet. Each path's record has its own lock, held while it
// formats a packet, and a use count; UnregisterDataPath takes the record out of the
// list and then waits until no packet is being formatted with it.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "BasicFormatSettings.h"
#include "IPlugIn.h"
#include "IPlugInHost.h"
#include "Kernel/PlatformKernel.h"

// The state of one registered data path.
struct BasicFormatPath {
  BasicFormatPath();
  ~BasicFormatPath();
  BasicFormatPath(const BasicFormatPath&) = delete;
  BasicFormatPath& operator=(const BasicFormatPath&) = delete;

  CRITICAL_SECTION Lock;        // held while the record formats a packet
  LONG volatile UseCount = 0;   // packets being formatted with this record (interlocked)
  uint8_t PathNumber = 255;
  BasicFormatSettings Settings;
};

class CBasicFormatPlugIn final : public IPlugIn {
public:
  CBasicFormatPlugIn();
  ~CBasicFormatPlugIn() override;
  CBasicFormatPlugIn(const CBasicFormatPlugIn&) = delete;
  CBasicFormatPlugIn& operator=(const CBasicFormatPlugIn&) = delete;

  uint32_t Init(IPlugInHost* host) override;
  uint32_t Deinit() override;
  const WCHAR* GetName() override;
  uint32_t GetVersion() override;
  uint32_t GetType() override;
  uint32_t GetConfigDefinition(CXmlNode* element) override;
  uint32_t SetConfig(CXmlNode* element) override;
  uint32_t GetConfig(CXmlNode* element) override;
  uint32_t RegisterDataPath(uint8_t path, CXmlNode* stepElement) override;
  uint32_t UnregisterDataPath(uint8_t path) override;
  uint32_t ProcessData(DataPacket* packet) override;

private:
  // The record of the path with its use count raised, or null; the caller releases it.
  BasicFormatPath* Acquire(uint8_t path);
  static void Release(BasicFormatPath& record);
  // Waits until no packet is being formatted with a record that left the list.
  static void WaitUntilUnused(BasicFormatPath& record);
  void FormatAndSend(BasicFormatPath& record, const DataPacket& packet);

  void Log(uint32_t level, const WCHAR* format, uint8_t path);
  void PlayFeedback(const FeedbackSettings* settings);

  std::atomic<IPlugInHost*> m_host{nullptr};
  CRITICAL_SECTION m_listLock;
  std::vector<std::unique_ptr<BasicFormatPath>> m_paths;
};
