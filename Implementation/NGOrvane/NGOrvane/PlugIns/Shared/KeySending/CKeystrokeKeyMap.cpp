// The keystroke output's key map: the built-in US layout and changes made by the
// profile's Mapping elements.
#include "CKeystrokeKeyMap.h"

#include <algorithm>
#include <array>
#include <new>

namespace {

// Builds the US layout at compile time and lets each map diverge from it by copying on the first
// real change. Until then m_entries points at the shared constant table and m_owned is null;
// afterwards m_entries points into the owned copy. Lookups go through m_entries, so they need not
// know which of the two is in use.
struct Row {
  char16_t character;
  uint16_t entry;
};

// Printable characters that are not letters, digits or the space, and the control
// characters that are no Control+letter.
constexpr Row kSpecialRows[] = {
    {0, 0x332},    {8, 0x008},    {9, 0x009},    {10, 0x20D},    {13, 0x00D},   {27, 0x01B},   {28, 0x2DC},
    {29, 0x2DD},   {30, 0x336},   {31, 0x3BD},   {127, 0x208},   {u'!', 0x131}, {u'"', 0x1DE}, {u'#', 0x133},
    {u'$', 0x134}, {u'%', 0x135}, {u'&', 0x137}, {u'\'', 0x0DE}, {u'(', 0x139}, {u')', 0x130}, {u'*', 0x138},
    {u'+', 0x1BB}, {u',', 0x0BC}, {u'-', 0x0BD}, {u'.', 0x0BE},  {u'/', 0x0BF}, {u':', 0x1BA}, {u';', 0x0BA},
    {u'<', 0x1BC}, {u'=', 0x0BB}, {u'>', 0x1BE}, {u'?', 0x1BF},  {u'@', 0x132}, {u'[', 0x0DB}, {u'\\', 0x0DC},
    {u']', 0x0DD}, {u'^', 0x136}, {u'_', 0x1BD}, {u'`', 0x0C0},  {u'{', 0x1DB}, {u'|', 0x1DC}, {u'}', 0x1DD},
    {u'~', 0x1C0},
};

constexpr std::array<uint16_t, KeyMapSize> MakeBuiltInKeyMap() {
  std::array<uint16_t, KeyMapSize> map{};
  // Character 1 gives 0x241: Control with the key for A.
  for (uint16_t c = 1; c <= 26; ++c) map[c] = static_cast<uint16_t>(KeyMapControl | (0x40 + c));
  for (uint16_t c = u'a'; c <= u'z'; ++c) map[c] = static_cast<uint16_t>(0x41 + (c - u'a'));
  for (uint16_t c = u'A'; c <= u'Z'; ++c) map[c] = static_cast<uint16_t>(KeyMapShift | (0x41 + (c - u'A')));
  for (uint16_t c = u'0'; c <= u'9'; ++c) map[c] = c;
  map[u' '] = 0x20;
  // Must come after the loops, since some rows replace Control+letter entries: 13 is first 0x24D
  // (Control+M), then 0x00D (Enter).
  for (const Row& row : kSpecialRows) map[row.character] = row.entry;
  return map;
}

constexpr std::array<uint16_t, KeyMapSize> kBuiltInKeyMap = MakeBuiltInKeyMap();

}  // namespace

const uint16_t* BuiltInKeyMap() { return kBuiltInKeyMap.data(); }

void CKeystrokeKeyMap::Reset() {
  // Points m_entries away from the owned array before that array is freed, so it never dangles.
  m_entries = BuiltInKeyMap();
  m_owned.reset();
}

bool CKeystrokeKeyMap::Change(int32_t character, int32_t key) {
  if (character < 0 || character >= static_cast<int32_t>(KeyMapSize) || key < 0) return false;
  const auto index = static_cast<uint32_t>(character);
  const auto entry = static_cast<uint16_t>(static_cast<uint32_t>(key) & 0xFFFFu);
  // An equal entry is no change and makes no copy, so IsOwned stays false.
  if (m_entries[index] == entry) return false;
  if (m_owned == nullptr) {
    m_owned.reset(new (std::nothrow) uint16_t[KeyMapSize]);
    if (m_owned == nullptr) return false;  // out of memory: the map stays as it was
    // Without an owned copy the current entries are the built-in ones, so copying those keeps the
    // other 255 as they were.
    std::copy_n(kBuiltInKeyMap.data(), KeyMapSize, m_owned.get());
    m_entries = m_owned.get();
  }
  // Setting an entry back to its built-in value later does not drop the copy; only Reset does.
  m_owned[index] = entry;
  return true;
}
