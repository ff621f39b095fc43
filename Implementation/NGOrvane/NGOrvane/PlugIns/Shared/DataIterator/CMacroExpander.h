// CMacroExpander: the texts of the output macros "\m" group item: the packet's label
// type and queue length (group 0), the IP address (2), the device texts (4), the date
// (5) and time (6), and the engine's version, the foreground application and the
// current profile (7).
//
//   CMacroExpander macros;
//   std::u16string text;
//   if (!macros.Expand(u'2', u'1', packet, &text)) ...  // no such macro for this packet
#pragma once

#include <string>

#include "Base/PlatformTypes.h"
#include "CDeviceTexts.h"
#include "DataPacket.h"
#include "Time/PlatformTime.h"

// The clock the macros read: null entries are GetTickCount and GetLocalTime.
struct MacroClock {
  DWORD (*Ticks)() = nullptr;
  void (*LocalTime)(SYSTEMTIME*) = nullptr;
};

class CMacroExpander {
public:
  explicit CMacroExpander(MacroClock clock = MacroClock());

  // The text of macro group/item for the packet; false when the group does not exist,
  // does not know the item, or the item does not apply to the packet's source.
  bool Expand(char16_t group, char16_t item, const DataPacket& packet, std::u16string* text);

private:
  bool PacketItem(char16_t item, const DataPacket& packet, std::u16string* text);
  bool NetworkItem(char16_t item, std::u16string* text);
  bool DeviceItem(char16_t item, std::u16string* text);
  bool DateItem(char16_t item, std::u16string* text);
  bool TimeItem(char16_t item, std::u16string* text);
  bool EngineItem(char16_t item, std::u16string* text);

  void (*m_localTime)(SYSTEMTIME*);
  CDeviceTexts m_device;
};
