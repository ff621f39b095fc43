// CKeystrokePlugIn: the KEYSTROKE output. Each packet that reaches the last step of a
// data path is typed into the foreground application: its characters come through a
// CDataIterator (escapes and macros), go through the key map to key events, or, when
// no key types them, as Unicode key messages. "\s" and "\e" followed by a, c or s hold
// and release Alt, Control or Shift; whatever is held goes up at the packet's end.
//
// One packet is typed at a time (the send mutex), so two data paths never interleave.
// Each registered path has a manual-reset abort event: UnregisterDataPath sets it,
// which ends a delivery waiting for its turn and cuts a running one short after its
// current character; unregistering the last path waits for every delivery in flight
// before the path entries go.
//
// Control operations run on the engine's main thread, ProcessData on the producer's.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "DataIterator/CDataIterator.h"
#include "CInputMethods.h"
#include "CKeySender.h"
#include "CKeystrokeKeyMap.h"
#include "FeedbackSettings.h"
#include "IPlugIn.h"
#include "Kernel/PlatformKernel.h"
#include "KeystrokeSettings.h"

class CKeystrokePlugIn final : public IPlugIn {
public:
  CKeystrokePlugIn();
  ~CKeystrokePlugIn() override;
  CKeystrokePlugIn(const CKeystrokePlugIn&) = delete;
  CKeystrokePlugIn& operator=(const CKeystrokePlugIn&) = delete;

  uint32_t Init(IPlugInHost* host) override;
  uint32_t Deinit() override;
  const WCHAR* GetName() override { return u"Keystroke"; }
  uint32_t GetVersion() override;
  uint32_t GetType() override;
  uint32_t GetConfigDefinition(CXmlNode* element) override;
  uint32_t SetConfig(CXmlNode* element) override;
  uint32_t GetConfig(CXmlNode* element) override;
  // 1 (refused) with 254 paths registered.
  uint32_t RegisterDataPath(uint8_t path, CXmlNode* stepElement) override;
  // 1 when the path is not registered.
  uint32_t UnregisterDataPath(uint8_t path) override;
  uint32_t ProcessData(DataPacket* packet) override;

  static constexpr uint8_t MaxPaths = 254;

private:
  static constexpr uint8_t kRemovedPath = 255;

  struct PathEntry {
    std::atomic<uint8_t> Path;  // kRemovedPath once the path is being removed
    HANDLE AbortEvent;          // manual reset; set to abort the path's delivery
  };

  // Types one packet; called with the send mutex held.
  void Send(PathEntry& entry, const DataPacket& packet);
  // After a backslash the iterator did not expand: a modifier sequence or the next
  // character. False when the sequence was invalid and dropped (no pause follows).
  bool SendSequence(bool& erroneous);
  void Log(uint32_t level, const WCHAR* text);
  void PlayFeedback(const FeedbackSettings* settings);
  void ClearFeedback();
  void FreePaths();  // with the path lock held

  IPlugInHost* m_host = nullptr;
  CXmlNode* m_stepElement = nullptr;
  CKeystrokeKeyMap m_keyMap;
  KeystrokeSettings m_settings;
  FeedbackSettings* m_receiveFeedback = nullptr;
  FeedbackSettings* m_sendFeedback = nullptr;

  CRITICAL_SECTION m_pathLock{};
  std::vector<std::unique_ptr<PathEntry>> m_paths;  // guarded by m_pathLock
  uint8_t m_pathCount = 0;                          // guarded by m_pathLock
  HANDLE m_sendMutex = nullptr;
  LONG volatile m_waitingDeliveries = 0;

  // Used only by the delivery that holds the send mutex.
  CDataIterator m_iterator;
  CKeySender m_sender;
  CInputMethods m_inputMethods;
  HWND m_lastForeground = nullptr;
};
