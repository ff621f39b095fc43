// CKeystrokeKeyMap: the keystroke output's 256-entry key map, which says for each
// character below 256 which virtual key types it and which modifiers are held around
// it. It starts as the built-in US layout; the first Mapping that changes an entry
// makes an owned copy, so an unchanged map costs nothing and GetConfig can tell
// whether anything was changed.
//
//   CKeystrokeKeyMap map;              // built-in
//   map.Change(u'A', 0x141);           // equal to the built-in entry: still built-in
//   map.Change(u'#', 0x033);           // now an owned copy with one entry changed
//   const uint16_t entry = map.Entry(u'#');
#pragma once

#include <cstdint>
#include <memory>

// Entry bits: the virtual key in bits 0-7 (0: no key types the character), then the
// modifiers to hold while it is pressed.
inline constexpr uint16_t KeyMapShift = 0x100;
inline constexpr uint16_t KeyMapControl = 0x200;
inline constexpr uint16_t KeyMapAlt = 0x400;
inline constexpr uint16_t KeyMapRightAlt = 0x800;  // VK_RMENU
inline constexpr uint32_t KeyMapSize = 256;

// The built-in table: the US keyboard for characters 0-127, 0 for 128-255.
const uint16_t* BuiltInKeyMap();

class CKeystrokeKeyMap {
public:
  CKeystrokeKeyMap() = default;
  CKeystrokeKeyMap(const CKeystrokeKeyMap&) = delete;
  CKeystrokeKeyMap& operator=(const CKeystrokeKeyMap&) = delete;

  // Back to the built-in table; an owned copy is freed.
  void Reset();
  // Entry `character` becomes the low 16 bits of key. Only characters 0-255 and keys of
  // 0 or more are taken; false (nothing changed) for others.
  bool Change(int32_t character, int32_t key);
  // The entry of a character below 256; 0 for any other.
  uint16_t Entry(uint32_t character) const {
    return character < KeyMapSize ? m_entries[character] : static_cast<uint16_t>(0);
  }
  // True once an entry was changed (the map is an owned copy).
  bool IsOwned() const { return m_owned != nullptr; }

private:
  const uint16_t* m_entries = BuiltInKeyMap();
  std::unique_ptr<uint16_t[]> m_owned;
};
