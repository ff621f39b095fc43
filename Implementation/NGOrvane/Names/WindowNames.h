// WindowNames: the classes and titles of windows that other programs find by name.
#pragma once

namespace WindowNames {

// The engine's hidden main window; a second engine and the control API find it by both.
inline constexpr const char16_t* kEngineClass = u"NGORVANE";
inline constexpr const char16_t* kEngineTitle = u"Orvane";
// A scanner device's hidden window (class and title).
inline constexpr const char16_t* kScannerClass = u"NGOV_SCN_WINDOW_NAME";
// The control panel applet's window: the engine waits while it is open.
inline constexpr const char16_t* kControlPanelClass = u"OVCPLAPPLETWndClass";
inline constexpr const char16_t* kControlPanelTitle = u"Settings";
// The remote desktop clipboard window the clipboard plug-in notifies by default.
inline constexpr const char16_t* kRemoteClipboardClass = u"RDPClipboardWindowClass";

}  // namespace WindowNames
