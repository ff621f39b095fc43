// CommandWords: the words of the engine program's command line. The control application
// and a second engine start the engine with them.
#pragma once

namespace CommandWords {

inline constexpr const char16_t* kDoSingleScan = u"DoSingleScan";          // a single scan, then exit
inline constexpr const char16_t* kBuildConfig = u"BuildConfig";            // write missing configuration files
inline constexpr const char16_t* kDontRunControlApp = u"DontRunOVCtlApp";  // run without the control application

}  // namespace CommandWords
