// The engine window's procedure: every private message runs its handler on the main
// thread, one at a time, in the order the messages were posted.
#include "EngineWindow.h"

#include "EngineMessage.h"
#include "Resources/PlatformResources.h"

EngineProcessState& EngineProcess() {
  static EngineProcessState state;
  return state;
}

ATOM RegisterEngineWindowClass(HINSTANCE instance, const WCHAR* className) {
  WNDCLASSW windowClass{};
  windowClass.style = CS_HREDRAW | CS_VREDRAW;
  windowClass.lpfnWndProc = EngineWndProc;
  windowClass.cbClsExtra = 0;
  windowClass.cbWndExtra = 0;
  windowClass.hInstance = instance;
  windowClass.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(kEngineIconId));
  windowClass.hCursor = nullptr;
  windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
  windowClass.lpszMenuName = nullptr;
  windowClass.lpszClassName = className;
  return RegisterClassW(&windowClass);
}

namespace {

// Shut-down: the engine first (paths, configuration, services, modules), then the API
// server, then the message loop.
void ShutDown() {
  EngineProcessState& process = EngineProcess();
  if (process.Engine != nullptr) {
    process.Engine->SetClosing();
    process.Engine->Deinit();
  }
  if (process.ApiServer != nullptr) process.ApiServer->Stop();
  PostQuitMessage(0);
}

// One EngineMessage with the engine object present.
LRESULT HandleEngineMessage(IEngineMessageSink& engine, EngineMessage message, WPARAM wParam) {
  switch (message) {
    case EngineMessage::ConfigChanged: engine.OnConfigChanged(); break;
    case EngineMessage::AutoProfileSwitchingChanged:
      engine.SetAutoProfileSwitching(static_cast<uint32_t>(wParam));
      break;
    case EngineMessage::SelectProfile: engine.LoadProfileForForeground(); break;
    case EngineMessage::UpdateDefinition: engine.UpdateDefinition(static_cast<int32_t>(wParam)); break;
    case EngineMessage::StartConfigWatcher: engine.StartConfigWatcher(); break;
    case EngineMessage::Enable: engine.Enable(static_cast<uint32_t>(wParam)); break;
    case EngineMessage::Disable: engine.Disable(static_cast<uint32_t>(wParam)); break;
    case EngineMessage::SuspendInputs: engine.SuspendInputs(); break;
    case EngineMessage::ResumeInputs: engine.ResumeInputs(); break;
    case EngineMessage::CheckEmptyField: engine.OnEmptyFieldTimer(); break;
    case EngineMessage::SingleScan: engine.SetSingleScanMode(wParam == 1); break;
    case EngineMessage::Exit: break;  // handled before the engine is asked for
  }
  return 0;
}

bool IsListedEngineMessage(UINT message) {
  switch (static_cast<EngineMessage>(message)) {
    case EngineMessage::ConfigChanged:
    case EngineMessage::AutoProfileSwitchingChanged:
    case EngineMessage::SelectProfile:
    case EngineMessage::UpdateDefinition:
    case EngineMessage::StartConfigWatcher:
    case EngineMessage::Enable:
    case EngineMessage::Disable:
    case EngineMessage::SuspendInputs:
    case EngineMessage::ResumeInputs:
    case EngineMessage::CheckEmptyField:
    case EngineMessage::Exit:
    case EngineMessage::SingleScan: return true;
  }
  return false;
}

}  // namespace

LRESULT EngineWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  EngineProcessState& process = EngineProcess();
  switch (message) {
    case WM_CREATE:
      // The engine object does not exist yet: the loop delivers this after it is made.
      PostMessageW(window, ToMessage(EngineMessage::StartConfigWatcher), 0, 0);
      return 0;
    case WM_DESTROY: ShutDown(); return 0;
    case WM_PAINT: return 0;  // never shown
    case WM_TIMER:
      if (wParam == IDT_CONFIG_WATCHER_RETRY) {
        // A one-shot: the engine sets it again while the folders are still missing.
        KillTimer(window, IDT_CONFIG_WATCHER_RETRY);
        if (process.Engine != nullptr) process.Engine->StartConfigWatcher();
        return 0;
      }
      if (wParam == IDT_DEFINITION_BUILD) {
        KillTimer(window, IDT_DEFINITION_BUILD);
        if (process.Engine != nullptr) process.Engine->UpdateDefinition(kPendingDefinition);
        return 0;
      }
      if (process.Engine != nullptr) process.Engine->OnEmptyFieldTimer();
      return 0;
    default: break;
  }
  if (message >= kEngineMessageFirst && message <= kEngineMessageLast && IsListedEngineMessage(message)) {
    const auto engineMessage = static_cast<EngineMessage>(message);
    if (engineMessage == EngineMessage::Exit) {
      DestroyWindow(window);
      return 0;
    }
    if (process.Engine == nullptr) return 0;
    return HandleEngineMessage(*process.Engine, engineMessage, wParam);
  }
  return DefWindowProcW(window, message, wParam, lParam);
}
