// The engine's hidden main window: the process-wide state of the engine program (one
// value each, set on the main thread), the window class and the window procedure that
// turns EngineMessage, WM_TIMER and WM_DESTROY into calls on the engine object.
//
//   EngineProcess().Instance = instance;
//   RegisterEngineWindowClass(instance, WindowNames::kEngineClass);
//   HWND window = CreateWindowExW(0, WindowNames::kEngineClass, WindowNames::kEngineTitle, 0, ...);
//   EngineProcess().Engine = &engine;   // from now on the messages reach it
#pragma once

#include "Base/PlatformTypes.h"
#include "IEngineApiServer.h"
#include "IEngineMessageSink.h"
#include "Windows/PlatformWindows.h"

struct EngineProcessState {
  HINSTANCE Instance = nullptr;           // kept for resource loading
  HWND MainWindow = nullptr;              // target of every EngineMessage
  IEngineMessageSink* Engine = nullptr;   // null until created
  IEngineApiServer* ApiServer = nullptr;  // null until created
  bool BuildConfigRun = false;
  bool DoSingleScanRun = false;
  bool StartControlApp = true;
};

// The one state of this process. Main thread only.
EngineProcessState& EngineProcess();

// Registers the main window's class (CS_HREDRAW | CS_VREDRAW, EngineWndProc, icon 129,
// white background); the class atom, 0 on failure.
ATOM RegisterEngineWindowClass(HINSTANCE instance, const WCHAR* className);

// The main window's procedure. Every EngineMessage but Exit needs the engine object;
// without it the message is consumed with result 0.
LRESULT EngineWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Icon resource of the window class.
inline constexpr WORD kEngineIconId = 129;
