// The LED driver of the virtual device: its ready event, the LED count and LED
// changes, which go into the device's feedback record.
#include <mutex>
#include <string>

#include "Devices/DeviceSettings.h"
#include "Devices/DevicesHooks.h"
#include "Devices/PlatformDevices.h"
#include "Kernel/PlatformKernel.h"

namespace Platform::Devices {

void StartLedDriver() {
  static std::mutex lock;
  static HANDLE readyEvent = nullptr;  // kept for the life of the process
  std::lock_guard<std::mutex> hold(lock);
  if (readyEvent != nullptr) return;
  const DWORD error = GetLastError();  // a caller's last error survives the start
  // A device without LEDs has no driver; it starts once LEDs are set up.
  if (LedCount() > 0) readyEvent = CreateEventW(nullptr, TRUE, TRUE, NLED_APIS_READY_EVENT_NAME);
  SetLastError(error);
}

}  // namespace Platform::Devices

namespace {

const char* StateName(INT offOnBlink) {
  switch (offOnBlink) {
    case NLED_OFF: return "off";
    case NLED_ON: return "on";
    default: return "blink";
  }
}

BOOL Fail(DWORD error) {
  SetLastError(error);
  return FALSE;
}

}  // namespace

extern "C" BOOL NLedGetDeviceInfo(UINT infoId, void* output) {
  Platform::Devices::StartLedDriver();
  if (infoId != NLED_COUNT_INFO_ID || output == nullptr) return Fail(ERROR_INVALID_PARAMETER);
  const DWORD count = Platform::Devices::LedCount();
  if (count == 0) return Fail(ERROR_NOT_SUPPORTED);
  static_cast<NLED_COUNT_INFO*>(output)->cLeds = count;
  return TRUE;
}

extern "C" BOOL NLedSetDevice(UINT deviceId, void* input) {
  Platform::Devices::StartLedDriver();
  if (deviceId != NLED_SETTINGS_INFO_ID || input == nullptr) return Fail(ERROR_INVALID_PARAMETER);
  const NLED_SETTINGS_INFO& setting = *static_cast<const NLED_SETTINGS_INFO*>(input);
  if (setting.LedNum >= Platform::Devices::LedCount() || setting.OffOnBlink < NLED_OFF ||
      setting.OffOnBlink > NLED_BLINK)
    return Fail(ERROR_INVALID_PARAMETER);
  using Platform::Devices::FeedbackField;
  const std::string number = std::to_string(setting.LedNum);
  const std::string colour = Platform::Devices::LedColour(setting.LedNum);
  BOOL recorded = FALSE;
  if (setting.OffOnBlink != NLED_BLINK) {
    recorded = Platform::Devices::RecordFeedback(
        "led", {{"number", number}, {"colour", colour}, {"state", StateName(setting.OffOnBlink)}});
  } else {
    // A blink that ends keeps the LED lit for MetaCycleOn on-times in all.
    const bool ends = setting.MetaCycleOn > 0 && setting.OnTime >= 0;
    const long long litMs = ends ? static_cast<long long>(setting.OnTime) * setting.MetaCycleOn / 1000 : 0;
    recorded =
        Platform::Devices::RecordFeedback("led", {{"number", number},
                                                  {"colour", colour},
                                                  {"state", "blink"},
                                                  {"duration", ends ? std::to_string(litMs) : std::string("endless")},
                                                  {"cycle", std::to_string(setting.TotalCycleTime)},
                                                  {"on", std::to_string(setting.OnTime)},
                                                  {"off", std::to_string(setting.OffTime)},
                                                  {"metaon", std::to_string(setting.MetaCycleOn)},
                                                  {"metaoff", std::to_string(setting.MetaCycleOff)}});
  }
  (void)recorded;  // the LED changed whether or not the record could be written
  return TRUE;
}
