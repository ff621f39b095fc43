// CFeedbackModule: the feedback service module ("NGOVFEEDBAK"). It plays a feedback
// request (a FeedbackSettings record) on the terminal: the beeper and the vibrator
// through the maker's notification library Silvar32.dll, the beeper volume check
// through the audio library Durnel32.dll, the LEDs through the platform's LED driver
// and wave files through PlaySoundW. The devices are found once, by the constructor;
// each one that is missing is skipped silently. Requests come from any thread through
// the plug-ins' hosts and play one at a time; each returns at once (the cycles run in
// the drivers, the sound asynchronously).
//
//   CFeedbackModule feedback;     // created by the built-in factory
//   feedback.Init(0);
//   feedback.DoFeedback(record);  // Execute(0, record) through IServiceModule
//   feedback.Deinit();            // unloads the libraries: only LED and sound play on
#pragma once

#include <cstdint>

#include "BeeperVolume.h"
#include "FeedbackSettings.h"
#include "IServiceModule.h"
#include "Kernel/PlatformKernel.h"
#include "NotifyLibrary.h"

class CFeedbackModule : public IServiceModule {
public:
  CFeedbackModule();
  ~CFeedbackModule() override;
  CFeedbackModule(const CFeedbackModule&) = delete;
  CFeedbackModule& operator=(const CFeedbackModule&) = delete;

  uint32_t Init(uint32_t reserved) override;
  uint32_t Deinit() override;
  const WCHAR* GetName() override;  // null: the module has no name
  uint32_t GetVersion() override;
  uint32_t GetType() override;
  uint32_t GetConfigDefinition(CXmlNode* element) override;
  uint32_t SetConfig(CXmlNode* element) override;
  uint32_t GetConfig(CXmlNode* element) override;
  // DoFeedback(data as the record); the argument is not used.
  uint32_t Execute(uint32_t argument, const void* data) override;

  // Plays the record's beeper, LED, vibrator and wave file, in that order, as far as
  // the device has them. 0 when the record has a flag, 1 for no record or no flag.
  uint32_t DoFeedback(const FeedbackSettings* settings);

private:
  void FindNotificationObjects();
  void Beep(const FeedbackSettings& settings);
  void LightLed(const FeedbackSettings& settings);
  void Vibrate(const FeedbackSettings& settings);
  void PlayWaveFile(const FeedbackSettings& settings);

  CRITICAL_SECTION m_lock;      // serialises DoFeedback, GetConfigDefinition and Deinit
  HANDLE m_ledEvent = nullptr;  // the LED driver's ready event, null when absent
  uint32_t m_ledCount = 0;
  LONG m_vibratorIndex = -1;  // positions in the notification library's object list
  LONG m_beeperIndex = -1;
  NotifyLibrary m_notify;
  BeeperVolume m_volume;
  uint32_t m_greenLed = 0;  // LED driver numbers for LedColor 0 and 1
  uint32_t m_redLed = 1;
};
