// CKeystrokePlugIn: the KEYSTROKE output. Each packet that reaches the last step of a
// data path is typed into the foreground application: its characters come through a
// CDataIterator (escapes and macros), go through the key map to key events, or, when
// no key types them, as Unicode key messages. "\s" and "\e" followed by a, c or s hold
// and release Alt, Control or Shift; whatever is held goes up at the packet's end.
//
// Its data paths are a COutputPaths: one packet is typed at a time, so two data paths
// never interleave, and UnregisterDataPath ends a delivery waiting for its turn and
// cuts a running one short after its current character; unregistering the last path
// waits for every delivery in flight before the path entries go.
//
// Control operations run on the engine's main thread, ProcessData on the producer's.
#pragma once

#include <cstdint>

#include "CInputMethods.h"
#include "CKeySender.h"
#include "CKeystrokeKeyMap.h"
#include "DataIterator/CDataIterator.h"
#include "FeedbackSettings.h"
#include "IPlugIn.h"
#include "Kernel/PlatformKernel.h"
#include "KeystrokeSettings.h"
#include "OutputPaths/COutputPaths.h"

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

  static constexpr uint8_t MaxPaths = COutputPaths::MaxPaths;

private:
  // Types one packet; called with the send mutex held.
  void Send(const COutputPaths::CPath& entry, const DataPacket& packet);
  // After a backslash the iterator did not expand: a modifier sequence or the next
  // character. False when the sequence was invalid and dropped (no pause follows).
  bool SendSequence(bool& erroneous);
  void Log(uint32_t level, const WCHAR* text);
  void PlayFeedback(const FeedbackSettings* settings);
  void ClearFeedback();

  IPlugInHost* m_host = nullptr;
  CXmlNode* m_stepElement = nullptr;
  CKeystrokeKeyMap m_keyMap;
  KeystrokeSettings m_settings;
  FeedbackSettings* m_receiveFeedback = nullptr;
  FeedbackSettings* m_sendFeedback = nullptr;

  COutputPaths m_paths;

  // Used only by the delivery that holds the send mutex.
  CDataIterator m_iterator;
  CKeySender m_sender;
  CInputMethods m_inputMethods;
  HWND m_lastForeground = nullptr;
};
