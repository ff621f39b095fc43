// ModuleNames: the identifier texts of the built-in modules, as configuration files,
// profiles and the registry name them (the "id" attribute of a PlugIn element, the
// DefaultInput and DefaultOutput values). 8-bit for XML, wide for the registry.
#pragma once

namespace ModuleNames {

inline constexpr const char* kScanner = "SCANNER";
inline constexpr const char* kKeystroke = "KEYSTROKE";
inline constexpr const char* kQueue = "QUEUE";
inline constexpr const char* kBasicFormat = "PRFIXSUFIX";
inline constexpr const char* kClipboard = "CLIPBOARD";
inline constexpr const char* kAdvancedFormat = "KLTPLUGIN";
inline constexpr const char* kMsr = "MSR";
inline constexpr const char* kSerial = "SERIAL";
inline constexpr const char* kLogger = "NGOVLOGGER";
inline constexpr const char* kFeedback = "NGOVFEEDBAK";

inline constexpr const char16_t* kScannerW = u"SCANNER";
inline constexpr const char16_t* kKeystrokeW = u"KEYSTROKE";

}  // namespace ModuleNames
