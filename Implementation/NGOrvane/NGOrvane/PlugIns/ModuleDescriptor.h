// ModuleDescriptor: one row of a factory's module table, and the module kinds and
// version numbers the descriptors carry.
#pragma once

#include <cstdint>

#include "LogLevel.h"
#include "ModuleId.h"

enum ModuleKind : uint32_t {
  KindLogger = 2,
  KindFeedback = 3,
  KindQueue = 4,
  KindInput = 10,
  KindOutput = 11,
  KindProcess = 12,
};

// Major number in the high 16 bits, minor in the low 16 bits; written "%2d.%02d".
constexpr uint32_t OrvaneModuleVersion = 0x10006;

struct ModuleDescriptor {
  ModuleId Id;
  uint32_t Version;
  uint32_t Kind;  // ModuleKind
  const WCHAR* Name;
};
