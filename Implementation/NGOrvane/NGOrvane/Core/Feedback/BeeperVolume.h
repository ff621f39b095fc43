// BeeperVolume: the binding of the maker's audio library Durnel32.dll, loaded by
// name, of which the feedback module reads the beeper's volume levels. Both entries
// must be found, else the library is freed and counts as absent; calls then answer
// kBeeperVolumeAbsent.
#pragma once

#include "Base/PlatformTypes.h"
#include "Devices/Durnel32/AudioApi.h"

inline constexpr DWORD kBeeperVolumeAbsent = 0xA0000001;

class BeeperVolume {
public:
  BeeperVolume() = default;
  ~BeeperVolume() { Unload(); }
  BeeperVolume(const BeeperVolume&) = delete;
  BeeperVolume& operator=(const BeeperVolume&) = delete;

  bool Load();
  void Unload();
  bool IsLoaded() const { return m_module != nullptr; }

  DWORD GetBeeperVolumeLevels(DWORD* levels);
  DWORD GetBeeperVolume(DWORD* level);

private:
  HMODULE m_module = nullptr;
  AudioGetBeeperVolumeLevelsEntry m_getLevels = nullptr;
  AudioGetBeeperVolumeEntry m_getVolume = nullptr;
};
