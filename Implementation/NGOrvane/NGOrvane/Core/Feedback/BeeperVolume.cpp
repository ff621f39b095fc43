// Loading Durnel32.dll and calling its AUDIO_ entries.
#include "BeeperVolume.h"

#include "FileNames.h"
#include "Modules/PlatformModules.h"

// Loads once; later calls return true straight away. m_module is set only after both entries are
// found, so a non-null m_module means both function pointers can be called.
bool BeeperVolume::Load() {
  if (m_module != nullptr) return true;
  HMODULE module = LoadLibraryW(FileNames::kAudioLibrary);
  if (module == nullptr) return false;
  m_getLevels =
      reinterpret_cast<AudioGetBeeperVolumeLevelsEntry>(GetProcAddressW(module, u"AUDIO_GetBeeperVolumeLevels"));
  m_getVolume = reinterpret_cast<AudioGetBeeperVolumeEntry>(GetProcAddressW(module, u"AUDIO_GetBeeperVolume"));
  if (m_getLevels == nullptr || m_getVolume == nullptr) {
    // Freed through the local handle because m_module is still null here; Unload then only clears
    // the entry pointers and does not free the library twice.
    FreeLibrary(module);
    Unload();
    return false;
  }
  m_module = module;
  return true;
}

void BeeperVolume::Unload() {
  if (m_module != nullptr) FreeLibrary(m_module);
  m_module = nullptr;
  m_getLevels = nullptr;
  m_getVolume = nullptr;
}

// Without a loaded library or an output pointer the entry is not called and kBeeperVolumeAbsent is
// returned.
DWORD BeeperVolume::GetBeeperVolumeLevels(DWORD* levels) {
  if (m_module == nullptr || levels == nullptr) return kBeeperVolumeAbsent;
  return m_getLevels(levels);
}

DWORD BeeperVolume::GetBeeperVolume(DWORD* level) {
  if (m_module == nullptr || level == nullptr) return kBeeperVolumeAbsent;
  return m_getVolume(level);
}
