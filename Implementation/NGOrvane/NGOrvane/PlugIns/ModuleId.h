// ModuleId: the 16-byte identifier of a module, laid out like a GUID and filled with the
// letters of the module's name ("SCANNER", "NGOVFEEDBAK"): the first three letters in the
// 32-bit and the two 16-bit fields, letters 4 to 11 in the eight bytes. The all-zero
// identifier ends a descriptor table.
#pragma once

#include <cstdint>
#include <cstring>

#include "Base/PlatformTypes.h"

struct ModuleId {
  uint32_t First;
  uint16_t Second;
  uint16_t Third;
  uint8_t Rest[8];
};
static_assert(sizeof(ModuleId) == 16);

inline bool operator==(const ModuleId& a, const ModuleId& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

inline bool IsNullModuleId(const ModuleId& id) { return id == ModuleId{}; }

// The identifier of a name of up to 11 characters (a longer name is cut at 11).
template <class Char> ModuleId ModuleIdFromText(const Char* text) {
  ModuleId id{};
  for (int i = 0; i < 11 && text != nullptr && text[i] != 0; ++i) {
    const auto c = static_cast<uint16_t>(text[i]);
    if (i == 0)
      id.First = c;
    else if (i == 1)
      id.Second = c;
    else if (i == 2)
      id.Third = c;
    else
      id.Rest[i - 3] = static_cast<uint8_t>(c);
  }
  return id;
}

// The letter form: the low bytes of the three fields and the eight bytes, up to the first
// zero byte. out holds at least 12 bytes.
inline void ModuleIdToText(const ModuleId& id, char* out) {
  const uint8_t bytes[11] = {static_cast<uint8_t>(id.First),
                             static_cast<uint8_t>(id.Second),
                             static_cast<uint8_t>(id.Third),
                             id.Rest[0],
                             id.Rest[1],
                             id.Rest[2],
                             id.Rest[3],
                             id.Rest[4],
                             id.Rest[5],
                             id.Rest[6],
                             id.Rest[7]};
  int n = 0;
  while (n < 11 && bytes[n] != 0) {
    out[n] = static_cast<char>(bytes[n]);
    ++n;
  }
  out[n] = '\0';
}
