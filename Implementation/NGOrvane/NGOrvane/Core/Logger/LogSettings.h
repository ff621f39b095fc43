// LogSettings: the logger's settings and its open file, and how they are built: the
// defaults, then the registry (HKLM "Software\Halbrek\Orvane\Config\Log"), then, for
// a configuration, the children of its Log element.
#pragma once

#include <cstdint>

#include "Base/PlatformTypes.h"

class CXmlNode;

struct LogSettings {
  uint32_t LogSize = 100000;             // bytes; the file is rotated when it grows beyond
  HANDLE File = nullptr;                 // null: not opened yet; INVALID_HANDLE_VALUE: the open failed
  WCHAR LogPath[MAX_PATH] = u"\\";       // keeping folder
  WCHAR TempPath[MAX_PATH] = u"\\Temp";  // working folder, where the file is written
  int32_t LogLevel = 1;                  // highest level written
};

// The registry's values over the defaults. LogSize and LogLevel are taken as they
// stand; a path is taken when its stored size is 1 to 519 bytes, and a path that then
// cannot be read gets its default.
void ReadLogRegistry(LogSettings& settings);

// The Log element's children over what settings holds: LogSize held to 10000 to
// 1000000, LogLevel outside 1 to 4 made 1, a path that cannot be read (more than 129
// UTF-8 bytes) given its default. A null element changes nothing.
void ReadLogElement(LogSettings& settings, CXmlNode* element);

// Equal sizes and levels, and paths equal without regard to case.
bool SameLogSettings(const LogSettings& a, const LogSettings& b);
