// The clipboard output's settings: their defaults, reading them from the plug-in's
// profile element (each bad value logged and left at its default) and the settings
// template of the definition document.
//
//   ClipboardSettings settings;                          // the defaults
//   ReadClipboardSettings(element, settings, log);       // log(text) for each bad value
//   const bool typed = settings.IsTyped(u'\t');          // Tab pressed, not pasted
#pragma once

#include <cstdint>
#include <functional>

#include "Base/PlatformTypes.h"
#include "KeySending/CKeystrokeKeyMap.h"

class CXmlNode;

inline constexpr uint32_t ClipboardControlKeys = 32;
inline constexpr uint32_t MaxPostPasteDelay = 30000;
inline constexpr uint32_t MaxInterCharDelay = 10000;
inline constexpr uint32_t RemoteClassSize = 260;  // UTF-16 units, terminator included

struct ClipboardSettings {
  ClipboardSettings();

  // True when the control character c (below 32) is typed as a key, false when it is
  // pasted with the text.
  bool IsTyped(WCHAR c) const { return EnableAll != 0 || ControlKeys[c & 0x1Fu] != 0; }

  uint32_t Escape = 1;
  uint32_t PostPasteDelay = 10;  // ms after each paste
  uint32_t EnableAll = 1;        // every control character is typed
  uint32_t InterCharDelay = 10;  // ms after each typed key
  // Key map entries of characters 0-31 (the keystroke output's built-in rows); 0: the
  // character is pasted as text.
  uint16_t ControlKeys[ClipboardControlKeys];
  WCHAR RemoteClipboardWindowClass[RemoteClassSize];
};

// Reads the plug-in element into settings (which hold the defaults on entry); every
// value that is out of range or no number is reported through log and ignored.
void ReadClipboardSettings(CXmlNode* element, ClipboardSettings& settings,
                           const std::function<void(const WCHAR*)>& log);

// The settings template, written into the element after all its children are removed.
void WriteClipboardDefinition(CXmlNode* element);
