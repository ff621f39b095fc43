// EngineMessage: the private messages of the engine's hidden main window. Other threads
// and other processes never change engine state directly: they post one of these to the
// window, and the main thread carries the work out in the order the messages arrive.
// lParam is always 0. The numbers cross processes (a second engine posts SingleScan, the
// control API posts Exit and the others): never renumber them.
//
//   PostMessageW(engineWindow, static_cast<UINT>(EngineMessage::SelectProfile), 0, 0);
#pragma once

#include "Windows/PlatformWindows.h"

enum class EngineMessage : UINT {
  ConfigChanged = WM_USER + 200,                // wParam 0
  AutoProfileSwitchingChanged = WM_USER + 202,  // wParam: the new value, 0 or 1
  SelectProfile = WM_USER + 205,                // wParam 0
  UpdateDefinition = WM_USER + 207,             // wParam: the Router index
  StartConfigWatcher = WM_USER + 208,           // wParam 0
  Enable = WM_USER + 209,                       // wParam: persist 0 or 1
  Disable = WM_USER + 210,                      // wParam: persist 0 or 1
  SuspendInputs = WM_USER + 213,                // wParam 0
  ResumeInputs = WM_USER + 214,                 // wParam 0
  CheckEmptyField = WM_USER + 215,              // wParam 0
  Exit = WM_USER + 216,                         // wParam 0
  SingleScan = WM_USER + 217,                   // wParam: 1 on, anything else off
};

inline constexpr UINT kEngineMessageFirst = WM_USER + 200;
inline constexpr UINT kEngineMessageLast = WM_USER + 217;

// The timers of the main window: the empty-field check of the capture modes, the next
// try to start the configuration watcher while its folders cannot be made, and the
// definition build.
inline constexpr UINT_PTR IDT_EMPTY_FIELD = 1;
inline constexpr UINT kEmptyFieldTimerMs = 1000;
inline constexpr UINT_PTR IDT_CONFIG_WATCHER_RETRY = 2;
inline constexpr UINT kConfigWatcherRetryMs = 50;
// The definition build that waits until no message is queued (the start's profile load).
inline constexpr UINT_PTR IDT_DEFINITION_BUILD = 3;
inline constexpr UINT kDefinitionBuildDelayMs = 1;
// The Router index of UpdateDefinition that only does the definition build that waits.
inline constexpr int32_t kPendingDefinition = -1;

constexpr UINT ToMessage(EngineMessage message) { return static_cast<UINT>(message); }
