// CClipboardPlugIn: the CLIPBOARD output. Each packet that reaches the last step of a
// data path is pasted into the foreground application: its characters come through a
// CDataIterator (escapes and macros) and are collected into a text that goes on the
// clipboard and is pasted with Control+V. Control characters (unless configured to be
// pasted) and "\v" virtual keys are pressed as keys between the pasted pieces, so a
// scan can paste a field, press Tab, paste the next one and press Enter.
//
// Its data paths are a COutputPaths: one packet is delivered at a time, and
// UnregisterDataPath ends a delivery waiting for its turn and cuts a running one short
// at its next character or pause; unregistering the last path waits for every
// delivery in flight before the path entries go.
//
// Control operations run on the engine's main thread (which owns the hidden edit
// window), ProcessData on the producer's.
#pragma once

#include <cstdint>
#include <string>

#include "CClipboardPaster.h"
#include "ClipboardSettings.h"
#include "DataIterator/CDataIterator.h"
#include "FeedbackSettings.h"
#include "IPlugIn.h"
#include "Kernel/PlatformKernel.h"
#include "KeySending/CKeySender.h"
#include "KeySending/CKeystrokeKeyMap.h"
#include "KeySending/KeystrokeSettings.h"
#include "OutputPaths/COutputPaths.h"

class CClipboardPlugIn final : public IPlugIn {
public:
  CClipboardPlugIn();
  ~CClipboardPlugIn() override;
  CClipboardPlugIn(const CClipboardPlugIn&) = delete;
  CClipboardPlugIn& operator=(const CClipboardPlugIn&) = delete;

  uint32_t Init(IPlugInHost* host) override;
  uint32_t Deinit() override;
  const WCHAR* GetName() override { return u"Clipboard output Plug-In"; }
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
  // How long an application may take to handle a paste's keys; one that does not run
  // its message loop costs each paste this long.
  static constexpr DWORD PasteTakenTimeoutMs = 5000;

private:
  // Delivers one packet; called with the send mutex held.
  void Send(const COutputPaths::CPath& entry, const DataPacket& packet);
  // Pastes the collected text and empties it; a failed paste is logged and makes the
  // packet count as erroneous. After a good one the application that got the keys is
  // waited for until it has handled them (it reads the clipboard then), so the next
  // piece never replaces this one before it is pasted; then PostPasteDelay.
  void PasteText(const COutputPaths::CPath& entry, std::u16string& text, bool& erroneous);
  // Waits, at most PasteTakenTimeoutMs and no longer than the path lives, until the
  // thread has handled the key messages posted to it.
  static void WaitUntilHandled(const COutputPaths::CPath& entry, DWORD thread);
  static void Pause(const COutputPaths::CPath& entry, uint32_t ms);
  void Log(uint32_t level, const WCHAR* text);
  void PlayFeedback(const FeedbackSettings* settings);
  void ClearFeedback();

  IPlugInHost* m_host = nullptr;
  ClipboardSettings m_settings;
  FeedbackSettings* m_receiveFeedback = nullptr;
  FeedbackSettings* m_sendFeedback = nullptr;

  COutputPaths m_paths;

  // Used only by the delivery that holds the send mutex (and SetConfig, which takes it).
  CDataIterator m_iterator;
  KeystrokeSettings m_keySettings;  // InterChar: the Sleep(1) after each key-down
  CKeystrokeKeyMap m_controlKeys;   // the configured control key entries
  CKeystrokeKeyMap m_builtInKeys;   // Control+V of the paste, whatever is configured
  CKeySender m_typer;
  CKeySender m_pasteKeys;
  CClipboardPaster m_paster;
};
