// The module identifiers the data-path manager treats specially: the queue step (kept
// on every path while the module exists, bypassed in capture mode 1) and the two outputs
// whose final deliveries the output lock serialises.
#pragma once

#include "ModuleId.h"
#include "ModuleNames.h"

inline const ModuleId& QueueModuleId() {
  static const ModuleId id = ModuleIdFromText(ModuleNames::kQueue);
  return id;
}
inline const ModuleId& KeystrokeModuleId() {
  static const ModuleId id = ModuleIdFromText(ModuleNames::kKeystroke);
  return id;
}
inline const ModuleId& ClipboardModuleId() {
  static const ModuleId id = ModuleIdFromText(ModuleNames::kClipboard);
  return id;
}
