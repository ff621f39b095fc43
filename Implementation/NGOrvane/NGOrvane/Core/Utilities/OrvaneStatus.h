// The engine's status and its reason, as the control API clients, the home-screen item
// and the log see them. The values are part of the control API protocol and its type
// library: never renumber them.
#pragma once

#include <cstdint>

enum class OrvaneState : uint32_t {
  Stopped = 0,
  Ready = 1,
  Disabled = 2,
  Sleeping = 3,  // declared, never produced
  Idle = 4,
};

enum class OrvaneStateReasonCode : uint32_t {
  Undefined = 0,
  StoppedReason = 1,
  ReadyReason = 2,
  ProfileDisabled = 3,
  NoInputDevices = 4,
  NoEmptyFields = 5,
  DisabledViaApplication = 6,
  DisabledInConfiguration = 7,
};
