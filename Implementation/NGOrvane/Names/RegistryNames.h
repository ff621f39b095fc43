// RegistryNames: the machine-wide registry keys (under HKEY_LOCAL_MACHINE) and value
// names of the engine and its plug-ins. The control application and the device's setup
// read and write them too: never change the texts.
#pragma once

namespace RegistryNames {

inline constexpr const char16_t* kCompanyKey = u"Software\\Halbrek";
inline constexpr const char16_t* kConfigKey = u"Software\\Halbrek\\Orvane\\Config";
inline constexpr const char16_t* kLogKey = u"Software\\Halbrek\\Orvane\\Config\\Log";
inline constexpr const char16_t* kPlugInsKey = u"Software\\Halbrek\\Orvane\\Config\\Plugins";
inline constexpr const char16_t* kApplicationsKey = u"Software\\Halbrek\\Orvane\\Applications";
inline constexpr const char16_t* kProfilesKey = u"Software\\Halbrek\\Orvane\\Config\\Profiles";
inline constexpr const char16_t* kProfileKey = u"Software\\Halbrek\\Orvane\\Config\\Profiles\\Profile";
inline constexpr const char16_t* kCaptureModeKey = u"Software\\Halbrek\\Orvane\\Config\\Profiles\\Profile\\CaptureMode";
inline constexpr const char16_t* kDesktopAutoStartKey =
    u"Software\\Halbrek\\Orvane\\Config\\Settings\\DesktopAutoStart";
inline constexpr const char16_t* kAutoProfileSwitchingKey =
    u"Software\\Halbrek\\Orvane\\Config\\Settings\\AutoProfileSwitching";
inline constexpr const char16_t* kQueueKey = u"Software\\Halbrek\\Orvane\\Config\\Plugins\\Queue";
inline constexpr const char16_t* kKeystrokeKey = u"Software\\Halbrek\\Orvane\\Config\\Plugins\\Output\\KeyStroke";
inline constexpr const char16_t* kScannerKey = u"Software\\Halbrek\\Orvane\\Config\\Plugins\\Input\\Scanner";
inline constexpr const char16_t* kSingleScanModeKey =
    u"Software\\Halbrek\\Orvane\\Config\\Plugins\\Input\\Scanner\\SingleScanMode";

// Values of the keys above.
inline constexpr const char16_t* kLogLevelValue = u"LogLevel";                  // Log
inline constexpr const char16_t* kLogSizeValue = u"LogSize";                    // Log
inline constexpr const char16_t* kLogPathValue = u"LogPath";                    // Log
inline constexpr const char16_t* kTempPathValue = u"TempPath";                  // Log
inline constexpr const char16_t* kDontRunControlAppValue = u"DontRunOVCtlApp";  // Applications
inline constexpr const char16_t* kExcludeValue = u"Exclude";                    // Plugins, Profiles
inline constexpr const char16_t* kDefaultInputValue = u"DefaultInput";          // Plugins
inline constexpr const char16_t* kDefaultOutputValue = u"DefaultOutput";        // Plugins
inline constexpr const char16_t* kQueueSizeValue = u"QueueSize";                // Queue
inline constexpr const char16_t* kSendAsEventValue = u"SendAsEvent";            // KeyStroke
inline constexpr const char16_t* kVehicleModelValue = u"VehicleModel";          // Scanner
inline constexpr const char16_t* kSpecialModelsValue = u"SpecialModels";        // Scanner

}  // namespace RegistryNames
