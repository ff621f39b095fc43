// CConfigManager: the desktop auto-start settings of the main configuration, the desktop
// triggers that profiles listing desktop applications reset, and finding the auto-start
// application's window by the executable name of its process.
#include <string>

#include "CConfigManager.h"
#include "CCriticalSectionScope.h"
#include "CXmlNode.h"
#include "ConfigSettings.h"
#include "EngineUtilities.h"
#include "FileNames.h"
#include "Text/PlatformText.h"
#include "Windows/PlatformWindows.h"

namespace {

// Decides whether desktop auto-start applies and finds the auto-start application's window.
// GetDesktopAutoStart begins with the ConfigSettings defaults, lets the main document override
// them, then asks HasDesktopApplicationProfile, which also hands fresh triggers to the host. The
// window lookups take the path from the host and compare it with the executable name of a window's
// process. The document is read and edited under m_documentLock, and node handles come from a
// non-throwing new, so they are tested before use.
CXmlHandle NewHandle() { return CXmlHandle(new (std::nothrow) CXmlNode()); }

std::u16string Lower(std::u16string text) {
  for (char16_t& c : text) c = CharLowerW1(c);
  return text;
}

// True when the executable name occurs inside the path, both in lower case.
bool NameInPath(const WCHAR* name, const WCHAR* path) {
  // An empty name must be refused, because find would report it at position 0 of every path. This
  // is a substring test: demo.exe matches C:\Apps\OVDemo.exe as well as C:\Apps\demo.exe.
  if (name == nullptr || name[0] == 0 || path == nullptr) return false;
  return Lower(path).find(Lower(name)) != std::u16string::npos;
}

// name must hold MAX_PATH characters. A window that is already gone leaves processId at 0, which
// gives false.
bool ProcessNameOfWindow(HWND window, WCHAR* name) {
  DWORD processId = 0;
  GetWindowThreadProcessId(window, &processId);
  return processId != 0 && GetProcessNameById(processId, name, MAX_PATH);
}

struct WindowSearch {
  const WCHAR* Path;
  HWND Found;
};

BOOL FindAppWindow(HWND window, LPARAM lParam) {
  auto* search = reinterpret_cast<WindowSearch*>(lParam);
  WCHAR name[MAX_PATH] = {};
  if (ProcessNameOfWindow(window, name) && NameInPath(name, search->Path)) {
    search->Found = window;
    return FALSE;
  }
  return TRUE;
}

}  // namespace

uint32_t CConfigManager::GetDesktopAutoStart(WCHAR* path, size_t pathChars) {
  uint32_t on = ConfigSettings::GetDesktopAutoStartDefault();
  WCHAR defaultPath[MAX_PATH] = {};
  GetAppPath(FileNames::kDemoAppPath, defaultPath);
  if (path != nullptr && pathChars > 0) {
    if (!ConfigSettings::GetAutoStartAppDefault(path, pathChars)) {
      path[0] = 0;
      if (static_cast<size_t>(lstrlenW(defaultPath)) < pathChars) StringCchCopyW(path, pathChars, defaultPath);
    }
  }
  {
    CCriticalSectionScope hold(m_documentLock);
    CXmlHandle enabled = NewHandle(), app = NewHandle();
    // The document overrides the defaults only when it has an Enabled element; an AutoStartApp
    // without one is ignored.
    if (m_mainDocument && enabled && app &&
        m_mainDocument->FindChildPath(enabled.get(), "DesktopAutoStart\\Enabled") != 0) {
      on = static_cast<uint32_t>(enabled->GetValueInt());
      const std::u16string text = m_mainDocument->FindChildPath(app.get(), "DesktopAutoStart\\AutoStartApp") != 0
                                      ? Platform::ToUtf16(app->GetValue())
                                      : std::u16string();
      if (on != 0 && !text.empty() && path != nullptr && pathChars > 0) {
        // A path that does not fit with its terminator is reported as empty, not cut: 30
        // characters need a pathChars of at least 31.
        if (pathChars < text.size() + 1 || pathChars > MAX_PATH) {
          path[0] = 0;
        } else {
          StringCchCopyW(path, pathChars, text.c_str());
        }
        // The compared tail keeps its backslash: D:\Old\OVDemo.exe is compared as \OVDemo.exe.
        const size_t slash = text.rfind(u'\\');
        // An OVDemo.exe that is not where the file says is taken from the program folder.
        if (slash != std::u16string::npos && lstrcmpiW(text.c_str() + slash, FileNames::kDemoAppPath) == 0 &&
            !FileExists(text.c_str()) && lstrcmpiW(text.c_str(), defaultPath) != 0) {
          app->SetValueW(defaultPath);
          SaveMainConfig(m_mainDocument.get());
          StringCchCopyW(path, pathChars, defaultPath);
        }
      }
    }
  }
  // With auto-start off the profiles are not walked, so the host's triggers stay as they were.
  if (on == 0) return 0;
  WCHAR current[MAX_PATH] = {};
  if (path != nullptr) StringCchCopyW(current, MAX_PATH, path);
  return HasDesktopApplicationProfile(current) != 0 ? 0u : 1u;
}

uint32_t CConfigManager::HasDesktopApplicationProfile() {
  WCHAR path[MAX_PATH] = {};
  m_host.GetAutoStartAppPath(path, MAX_PATH);
  return HasDesktopApplicationProfile(path) ? 1u : 0u;
}

// Starts with all three triggers on and lets listed applications switch them off. The enabled
// attribute is not consulted, so a disabled profile counts too. The walk ends at the first entry
// that names the auto-start application, and the triggers gathered up to there are published.
bool CConfigManager::HasDesktopApplicationProfile(const WCHAR* autoStartPath) {
  DesktopAutoStartTriggers triggers;
  m_host.SetDesktopAutoStartTriggers(triggers);
  bool listed = false;
  {
    CCriticalSectionScope hold(m_documentLock);
    CXmlHandle profiles = NewHandle(), profile = NewHandle(), applications = NewHandle(), application = NewHandle(),
               nameNode = NewHandle();
    if (m_mainDocument && profiles && profile && applications && application && nameNode &&
        m_mainDocument->FindChild(profiles.get(), "Profiles") != 0) {
      for (int32_t p = 0; !listed && p < profiles->GetChildCount(); ++p) {
        if (profiles->GetChild(profile.get(), p) == 0 || profile->IsName("Profile") == 0) continue;
        if (profile->FindChild(applications.get(), "Applications") == 0) continue;
        for (int32_t a = 0; !listed && a < applications->GetChildCount(); ++a) {
          if (applications->GetChild(application.get(), a) == 0 || application->IsName("Application") == 0) continue;
          std::u16string name = Platform::ToUtf16(application->GetValue());
          // The name can be the element's own text or a Name child, and own text wins. The form
          // matters for Shell32.exe: with a desktop title, own text turns off all three triggers,
          // while a Name child leaves StatusPanel on.
          const bool ownText = !name.empty();
          if (!ownText && application->FindChild(nameNode.get(), "Name") != 0)
            name = Platform::ToUtf16(nameNode->GetValue());
          if (name.empty()) continue;
          if (lstrcmpiW(name.c_str(), u"Shell32.exe") == 0) {
            if (HasDesktopTitle(application.get())) {
              triggers.Desktop = false;
              triggers.MainAppWindow = false;
              if (ownText) triggers.StatusPanel = false;
            }
          } else if (lstrcmpiW(name.c_str(), u"MainApp.exe") == 0 ||
                     lstrcmpiW(name.c_str(), FileNames::kControlAppFile) == 0) {
            triggers.StatusPanel = false;
            triggers.MainAppWindow = false;
          } else if (lstrcmpiW(name.c_str(), u"explorer.exe") == 0) {
            triggers = DesktopAutoStartTriggers{false, false, false};
          } else if (NameInPath(name.c_str(), autoStartPath)) {
            listed = true;
          }
        }
      }
    }
  }
  m_host.SetDesktopAutoStartTriggers(triggers);
  return listed;
}

uint32_t CConfigManager::FindAutoStartAppWindow() {
  m_autoStartWindowFound.store(false);
  WCHAR path[MAX_PATH] = {};
  m_host.GetAutoStartAppPath(path, MAX_PATH);
  WindowSearch search{path, nullptr};
  EnumWindows(FindAppWindow, reinterpret_cast<LPARAM>(&search));
  // EnumWindows also returns FALSE when the callback stops it, so success is judged by Found.
  // Without a match the host keeps the window it had.
  if (search.Found != nullptr) {
    m_autoStartWindowFound.store(true);
    m_host.SetAutoStartAppWindow(search.Found);
  }
  return m_autoStartWindowFound.load() ? 1u : 0u;
}

uint32_t CConfigManager::IsAutoStartAppForeground() {
  HWND foreground = GetForegroundWindow();
  if (foreground == nullptr) return 0;
  WCHAR path[MAX_PATH] = {}, name[MAX_PATH] = {};
  m_host.GetAutoStartAppPath(path, MAX_PATH);
  return ProcessNameOfWindow(foreground, name) && NameInPath(name, path) ? 1u : 0u;
}
