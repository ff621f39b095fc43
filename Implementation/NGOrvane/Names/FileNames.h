// FileNames: the files of the engine's program folder that the control application, the
// device's setup and the engine share, by their names or their paths under that folder.
#pragma once

namespace FileNames {

// The engine program where the device installs it.
inline constexpr const char16_t* kEngineProgramPath = u"\\Program Files\\Orvane\\Orvane.exe";

inline constexpr const char16_t* kConfigFile = u"OVConfig.xml";  // the main configuration
inline constexpr const char16_t* kConfigPath = u"\\Config\\OVConfig.xml";
inline constexpr const char16_t* kDefinitionPath = u"\\Config\\OVConfigDfn.xml";  // what may be configured
inline constexpr const char16_t* kDefaultProfilePath = u"\\Config\\Profiles\\Default.xml";
inline constexpr const char16_t* kScannerTemplatePath = u"\\Config\\ScnTempDfn.xml";  // scanner definition template
inline constexpr const char16_t* kGoodDecodeWavePath = u"\\Wav\\Decode_fast.wav";
inline constexpr const char16_t* kDecodeWavePath = u"\\Wav\\Decode.wav";
inline constexpr const char16_t* kLogFile = u"OVLog.txt";
inline constexpr const char16_t* kLogBackupFile = u"OVLog.bak";
inline constexpr const char16_t* kControlAppFile = u"OVCtlApp.exe";
inline constexpr const char16_t* kControlAppPath = u"\\OVCtlApp.exe";
inline constexpr const char16_t* kDemoAppPath = u"\\OVDemo.exe";
inline constexpr const char16_t* kPlugInsFolder = u"\\PlugIns";  // plug-in libraries to load

// The device's driver libraries (found on the library search path).
inline constexpr const char16_t* kScannerDriverLibrary = u"Trevik32.dll";
inline constexpr const char16_t* kNotifyLibrary = u"Silvar32.dll";  // LED and vibrator
inline constexpr const char16_t* kAudioLibrary = u"Durnel32.dll";   // beeper volume
inline constexpr const char16_t* kTriggerLibrary = u"qnt2api32.dll";
inline constexpr const char16_t* kOldTriggerLibrary = u"qntapi32.dll";

}  // namespace FileNames
