// Durnel32.dll of the virtual device: the maker's audio library, of which the system
// reads the beeper's volume levels. The device settings
//   HKEY_LOCAL_MACHINE\Platform\Devices\Audio  "BeeperVolumeLevels"  DWORD  4
//                                              "BeeperVolume"        DWORD  3
// give the number of levels and the current level.
#include "Devices/DevicesHooks.h"
#include "Devices/Durnel32/AudioApi.h"
#include "Modules/PlatformModules.h"
#include "Registry/PlatformRegistry.h"

namespace {
constexpr const char16_t* kAudioKey = u"Devices\\Audio";
constexpr DWORD kDefaultLevels = 4;
constexpr DWORD kDefaultVolume = 3;
}  // namespace

extern "C" ORVANE_EXPORT BOOL DllMain(HINSTANCE, DWORD reason, LPVOID) {
  // The maker's libraries run on the device's drivers, so loading one brings them up.
  if (reason == DLL_PROCESS_ATTACH) Platform::Devices::StartLedDriver();
  return TRUE;
}

extern "C" ORVANE_EXPORT DWORD AUDIO_GetBeeperVolumeLevels(DWORD* levels) {
  if (levels == nullptr) return AUDIO_E_INVALID_PARAMETER;
  *levels = Platform::ReadDeviceSettingNumber(kAudioKey, u"BeeperVolumeLevels", kDefaultLevels);
  return AUDIO_SUCCESS;
}

extern "C" ORVANE_EXPORT DWORD AUDIO_GetBeeperVolume(DWORD* level) {
  if (level == nullptr) return AUDIO_E_INVALID_PARAMETER;
  *level = Platform::ReadDeviceSettingNumber(kAudioKey, u"BeeperVolume", kDefaultVolume);
  return AUDIO_SUCCESS;
}
