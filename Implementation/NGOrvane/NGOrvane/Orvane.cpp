// The engine program Orvane.exe: one engine per device, a hidden main window whose
// message queue serialises every change of engine state, the engine object, the control
// and tray application, the message loop and the shut-down in a fixed order.
//
//   Orvane.exe                    normal run
//   Orvane.exe DoSingleScan       ask the running engine for one single scan, then end
//   Orvane.exe BuildConfig        build the configuration files, then end
//   Orvane.exe DontRunOVCtlApp    normal run without the control application
#include <memory>

#include "CEngine.h"
#include "ComStandIn.h"
#include "CommandWords.h"
#include "EngineMessage.h"
#include "EngineUtilities.h"
#include "EngineWindow.h"
#include "FileNames.h"
#include "IEngineConfig.h"
#include "Kernel/PlatformKernel.h"
#include "ModuleDescriptor.h"
#include "Process/PlatformProcess.h"
#include "Resources/PlatformResources.h"
#include "Text/PlatformText.h"
#include "WindowNames.h"
#include "Windows/PlatformWindows.h"

namespace {

constexpr int kResourceTextChars = 100;
constexpr UINT kTitleString = 1;
constexpr UINT kClassString = 2;
constexpr WORD kAcceleratorTable = 113;

HACCEL g_accelerators = nullptr;

}  // namespace

// 1 when this process is the engine and its window exists; 0 when the process must end.
int CreateEngineWindow(HINSTANCE instance) {
  EngineProcessState& process = EngineProcess();
  process.Instance = instance;
  WCHAR title[kResourceTextChars] = {};
  WCHAR className[kResourceTextChars] = {};
  if (LoadStringW(instance, kTitleString, title, kResourceTextChars) == 0)
    lstrcpynW(title, WindowNames::kEngineTitle, kResourceTextChars);
  if (LoadStringW(instance, kClassString, className, kResourceTextChars) == 0) {
    lstrcpynW(className, WindowNames::kEngineClass, kResourceTextChars);
  }

  // One engine per device: a second start forwards a single-scan request and ends.
  HWND running = FindWindowW(className, title);
  if (running != nullptr) {
    if (process.DoSingleScanRun) PostMessageW(running, ToMessage(EngineMessage::SingleScan), 1, 0);
    return 0;
  }
  if (process.DoSingleScanRun) return 0;  // nothing to scan for

  if (RegisterEngineWindowClass(instance, className) == 0) return 0;
  HWND window = CreateWindowExW(0, className, title, 0, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                                nullptr, nullptr, instance, nullptr);
  if (window == nullptr) return 0;
  ShowWindow(window, SW_HIDE);
  UpdateWindow(window);
  process.MainWindow = window;
  return 1;
}

// Starts the control and tray application unless it runs already. A failure changes
// nothing for the engine; it is only logged.
void StartControlApp(CEngine& engine) {
  if (FindWindowW(u"OVUI", u"Orvane Tray") != nullptr) return;
  WCHAR path[MAX_PATH] = {};
  if (!GetAppPath(FileNames::kControlAppPath, path)) {
    engine.Log(LogError, u"OVCtlApp.exe not started: the program folder is unknown.");
    return;
  }
  if (!FileExists(path)) {
    WCHAR line[MAX_PATH + 64];
    StringCchPrintfW(line, MAX_PATH + 64, u"OVCtlApp.exe not started: %s does not exist.", path);
    engine.Log(LogError, line);
    return;
  }
  PROCESS_INFORMATION info{};
  if (CreateProcessW(path, nullptr, nullptr, nullptr, FALSE, CREATE_NEW_CONSOLE, nullptr, nullptr, nullptr, &info) ==
      0) {
    WCHAR line[MAX_PATH + 64];
    StringCchPrintfW(line, MAX_PATH + 64, u"OVCtlApp.exe not started: error %u.",
                     static_cast<unsigned>(GetLastError()));
    engine.Log(LogError, line);
    return;
  }
  CloseHandle(info.hThread);
  CloseHandle(info.hProcess);
}

int WinMain(HINSTANCE instance, HINSTANCE, LPWSTR commandLine, int) {
  EngineProcessState& process = EngineProcess();
  const WCHAR* words = commandLine != nullptr ? commandLine : u"";
  if (lstrcmpiW(words, CommandWords::kDoSingleScan) == 0) process.DoSingleScanRun = true;

  if (CreateEngineWindow(instance) == 0) return 0;
  g_accelerators = LoadAcceleratorsW(instance, MAKEINTRESOURCEW(kAcceleratorTable));
  ComStandIn::CoInitializeEx(nullptr, ComStandIn::COINIT_MULTITHREADED);

  process.StartControlApp = ShouldRunControlApp();
  if (lstrcmpW(words, CommandWords::kBuildConfig) == 0) {
    if (ConfigFilesPresent()) {
      DestroyWindow(process.MainWindow);
      ComStandIn::CoUninitialize();
      return 0;
    }
    process.BuildConfigRun = true;
    process.StartControlApp = false;
  } else if (lstrcmpiW(words, CommandWords::kDontRunControlApp) == 0) {
    process.StartControlApp = false;
  }

  auto engine = std::make_unique<CEngine>(MakeEngineConfig);
  engine->SetMainWindow(process.MainWindow);
  engine->SetBuildConfigRun(process.BuildConfigRun);
  engine->Init();
  process.Engine = engine.get();

  // The control API server attaches here (CEngine::SetApiServer, process.ApiServer) and
  // is started before the control application, which talks to it.

  if (process.StartControlApp) StartControlApp(*engine);

  MSG message{};
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }

  process.ApiServer = nullptr;
  process.Engine = nullptr;
  engine.reset();
  ComStandIn::CoUninitialize();
  return static_cast<int>(message.wParam);
}
