// CEngine: the desktop auto-start. A packet that leaves its input while the desktop (or
// a window that stands for it) is in front first brings the auto-start application to
// the front, starting it when it does not run. Runs on the delivering thread and may
// hold the packet for up to about 10.5 seconds.
#include "CEngine.h"
#include "EngineUtilities.h"
#include "Kernel/PlatformKernel.h"
#include "Process/PlatformProcess.h"
#include "Text/PlatformText.h"
#include "WindowNames.h"

bool CEngine::IsSettingsPanelInFront() {
  HWND panel = FindWindowW(WindowNames::kControlPanelClass, WindowNames::kControlPanelTitle);
  return panel != nullptr && panel == GetForegroundWindow();
}

bool CEngine::ForegroundCountsAsDesktop(HWND foreground) {
  if (foreground == nullptr) return false;
  const DesktopAutoStartTriggers triggers = GetDesktopAutoStartTriggers();
  if (triggers.Desktop && foreground == GetDesktopWindow()) return true;
  if (triggers.MainAppWindow) {
    WCHAR className[MAX_PATH] = {};
    if (GetClassNameW(foreground, className, MAX_PATH) != 0 && lstrcmpiW(className, u"MAINAPP") == 0) return true;
  }
  if (triggers.StatusPanel) {
    HWND panel = FindWindowW(WindowNames::kControlPanelClass, WindowNames::kControlPanelTitle);
    if (panel != nullptr && panel == foreground) return true;
  }
  return false;
}

uint32_t CEngine::CheckDesktopAutoStart() {
  if (!m_desktopAutoStart.load()) return 0;
  HWND foreground = GetForegroundWindow();
  if (!ForegroundCountsAsDesktop(foreground) || foreground == m_autoStartWindow.load()) return 0;
  m_autoStartWindow.store(nullptr);
  if (m_config != nullptr && m_config->FindAutoStartAppWindow() != 0) {
    HWND application = m_autoStartWindow.load();
    SetForegroundWindow(application);
    Sleep(m_settleMs);
    if (application != nullptr && GetForegroundWindow() == application) return 0;
  }
  return LaunchAutoStartApp();
}

uint32_t CEngine::LaunchAutoStartApp() {
  WCHAR path[MAX_PATH] = {};
  GetAutoStartAppPath(path, MAX_PATH);
  if (path[0] == 0 || !FileExists(path)) return 0;
  PROCESS_INFORMATION info{};
  if (CreateProcessW(path, nullptr, nullptr, nullptr, FALSE, CREATE_NEW_CONSOLE, nullptr, nullptr, nullptr, &info) !=
      0) {
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
  }
  for (uint32_t i = 0; i < m_polls; ++i) {
    Sleep(m_pollMs);
    if (m_config != nullptr && m_config->IsAutoStartAppForeground() != 0) return 0;
  }
  return IsSettingsPanelInFront() ? 1 : 0;
}
