// Finding the device's model number from its OEM text.
#include "FeedbackDeviceModel.h"

#include "Text/PlatformText.h"
#include "Time/PlatformTime.h"

uint32_t FeedbackModelNumber() {
  WCHAR oem[MAX_PATH] = {};
  if (!SystemParametersInfoW(SPI_GETOEMINFO, sizeof oem, oem, 0)) return 0;
  for (const FeedbackModel& model : kFeedbackModels) {
    if (StrCmpNIW(oem, model.name, lstrlenW(model.name)) == 0) return model.number;
  }
  return 0;
}
