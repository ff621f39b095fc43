// CBasicFormatPlugIn: the built-in process step PRFIXSUFIX ("Basic format"). Every
// packet it receives becomes one new UTF-16 packet of prefix, data, suffix and
// optionally TAB and CR, sent on from its own step. Each step of a data path carries
// its own settings in its step element; the plug-in has none of its own.
//
// A path may hold this step more than once, each time with its own element: every
// RegisterDataPath of a path is one more step of it, registered from the path's last
// step backwards. A packet names its path and the step it reached (DataPathIndex), and
// the host's step table tells which of the path's steps are this plug-in's, so the
// record of the step the packet is at formats it. UnregisterDataPath ends all of them.
//
// Threads: the control operations run on the engine's main thread, ProcessData on the
// thread that delivers the packet. Each path's record has its own lock, held while it
// formats a packet, and a use count; UnregisterDataPath takes the record out of the
// list and then waits until no packet is being formatted with it.
#pragma once

#include <atomic>
#include <cstdint>
#include <list>
#include <memory>

#include "BasicFormatSettings.h"
#include "IPlugIn.h"
#include "IPlugInHost.h"
#include "Kernel/PlatformKernel.h"

// The state of one registered step of a data path.
struct BasicFormatPath {
  BasicFormatPath();
  ~BasicFormatPath();
  BasicFormatPath(const BasicFormatPath&) = delete;
  BasicFormatPath& operator=(const BasicFormatPath&) = delete;

  CRITICAL_SECTION Lock;       // held while the record formats a packet
  LONG volatile UseCount = 0;  // packets being formatted with this record (interlocked)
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

  // Records kept for one path at most: a path has no more steps after its input.
  static constexpr size_t MaxStepsPerPath = 255;

private:
  // The record of the step the packet is at, with its use count raised, or null; the
  // caller releases it.
  BasicFormatPath* Acquire(const DataPacket& packet);
  // How many of the path's steps after `step` the host gives to the Router of `step`:
  // the place of that step's record among the path's registrations, since the last
  // step registers first. npos when the host cannot tell.
  size_t OwnStepsAfter(uint8_t path, uint8_t step) const;
  static constexpr size_t npos = static_cast<size_t>(-1);
  static void Release(BasicFormatPath& record);
  // Waits until no packet is being formatted with a record that left the list.
  static void WaitUntilUnused(BasicFormatPath& record);
  void FormatAndSend(BasicFormatPath& record, const DataPacket& packet);

  void Log(uint32_t level, const WCHAR* format, uint8_t path);
  void PlayFeedback(const FeedbackSettings* settings);

  std::atomic<IPlugInHost*> m_host{nullptr};
  CRITICAL_SECTION m_listLock;
  std::list<std::unique_ptr<BasicFormatPath>> m_paths;  // in registration order
};
