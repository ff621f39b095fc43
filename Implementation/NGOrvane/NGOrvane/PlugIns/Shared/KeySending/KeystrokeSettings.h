// The keystroke output's settings: their defaults (Keystroke's from the registry value
// "SendAsEvent"), reading them from the plug-in's profile element, the settings
// template of the definition document, and writing what differs from the defaults.
#pragma once

#include <cstdint>

#include "CKeystrokeKeyMap.h"

class CXmlNode;

struct KeystrokeSettings {
  uint32_t Keystroke = 1;           // mapped characters go as key events
  uint32_t Ctrlstroke = 1;          // control characters go as key events even with Keystroke off
  uint32_t Escape = 1;              // backslash sequences are interpreted
  int32_t InterChar = 0;            // ms of pause after each character, 0-10000
  uint32_t IgnoreSuggestWords = 1;  // word suggestion off in each new foreground window
};

inline constexpr int32_t MaxInterChar = 10000;

// HKLM "Software\Halbrek\Orvane\Config\Plugins\Output\KeyStroke" DWORD "SendAsEvent":
// 0 gives 0; 1, any other value, a missing value or key give 1.
uint32_t ReadKeystrokeRegistryDefault();

// The defaults, with Keystroke from the registry.
KeystrokeSettings DefaultKeystrokeSettings();

// Reads the flags, InterChar, IgnoreSuggestWords and the Keymap's Mapping children of
// the plug-in element into settings and map (which hold the defaults on entry).
void ReadKeystrokeSettings(CXmlNode* element, KeystrokeSettings& settings, CKeystrokeKeyMap& map);

// The settings template, written into the element after all its children are removed.
void WriteKeystrokeDefinition(CXmlNode* element, uint32_t keystrokeDefault);

// Appends Keystroke, Escape and InterChar where they differ from the defaults, and a
// Keymap with a Mapping for every entry that differs from the built-in table.
void WriteKeystrokeSettings(CXmlNode* element, const KeystrokeSettings& settings, const CKeystrokeKeyMap& map);
