// CDataIterator: hands out the characters of a packet one at a time for the output
// plug-ins (keystroke, clipboard). With escapes on (the default) it turns backslash
// sequences into characters ("\t" a tab, "\x41" an A, "\v0D" the Enter virtual key)
// and "\m" macros into texts from the packet header, the network, the device, the
// clock and the engine ("\m01" the bar-code type, "\m20" the IP address).
//
//   CDataIterator iterator;                 // in the plug-in object
//   iterator.SetHost(host);                 // Init: warnings of bad macros go there
//   iterator.SetEscapes(escape);            // SetConfig
//   iterator.Begin(packet);                 // each delivery
//   WCHAR c;
//   while (iterator.Next(&c)) {
//     if (iterator.IsVirtualKey()) ...      // c's low byte is a virtual key
//     else if (c == u'\\' && !iterator.WasExpanded()) ...  // the plug-in's own "\s", "\e"
//   }
//
// One iterator serves one plug-in and is used by one delivering thread at a time
// (SetEscapes may come from the main thread between deliveries). Next never recurses
// and every text it builds is bounded, whatever the packet holds.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "Base/PlatformTypes.h"
#include "DataPacket.h"

class IPlugInHost;
class CMacroExpander;
struct MacroClock;

class CDataIterator {
public:
  // Escapes on; loads the maker's unit and OEM libraries when the device has them.
  CDataIterator();
  // For tests: the macros read this clock (CMacroExpander.h) instead of the device's.
  explicit CDataIterator(const MacroClock& clock);
  ~CDataIterator();  // unloads the libraries
  CDataIterator(const CDataIterator&) = delete;
  CDataIterator& operator=(const CDataIterator&) = delete;

  // Where the warnings of failed macros go (level 2); null: nowhere.
  void SetHost(IPlugInHost* host);
  // 1: backslash sequences and macros are interpreted; 0: the data is handed out raw.
  void SetEscapes(uint32_t escapes);

  // Starts reading the packet (not owned; it must stay valid while it is read). The
  // pending expansion is dropped. A null packet yields nothing.
  void Begin(const DataPacket* packet);
  // The next character into *out: 1, or 0 at the end of the packet (out untouched).
  uint32_t Next(WCHAR* out);
  // 1 when the character last handed out came from an expansion.
  uint32_t WasExpanded() const { return m_fromExpansion; }
  // 1 when the character last handed out came from a "\v" sequence.
  uint32_t IsVirtualKey() const { return m_virtualKey; }

private:
  bool HasUnit() const;
  WCHAR ReadUnit();  // the unit at the cursor, which advances
  // After a backslash: true when the sequence set a pending expansion (maybe empty);
  // false when the backslash itself is to be handed out.
  bool ExpandSequence();
  bool ExpandHex(uint32_t digits, bool virtualKey);
  void ExpandMacro();

  const DataPacket* m_packet = nullptr;
  uint32_t m_cursor = 0;
  uint32_t m_expansionIndex = 0;
  std::atomic<uint32_t> m_escapes{1};  // set by the main thread, read by deliveries
  uint32_t m_fromExpansion = 0;
  uint32_t m_virtualKey = 0;
  std::u16string m_expansion;
  IPlugInHost* m_host = nullptr;
  std::unique_ptr<CMacroExpander> m_macros;
};
