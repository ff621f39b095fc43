// CScannerPlugIn: the configuration (the profile's device list and the engine's
// single-scan requests), starting and stopping the scanners as data paths come and
// go, and first-available mode, in which one thread opens the first scanner that
// works and runs it alone.
#include <string>
#include <vector>

#include "CCriticalSectionScope.h"
#include "CScannerDevice.h"
#include "CScannerPlugIn.h"
#include "CXmlNode.h"
#include "IPlugInHost.h"
#include "ModuleDescriptor.h"
#include "Text/PlatformText.h"

namespace {

// The integer text of the element's child, or fallback without that child.
int32_t ChildInt(CXmlNode& element, const char* name, int32_t fallback, bool* present = nullptr) {
  CXmlNode child;
  const bool found = element.FindChild(&child, name) != 0;
  if (present != nullptr) *present = found;
  return found ? child.GetValueInt() : fallback;
}

}  // namespace

uint32_t CScannerPlugIn::SetConfig(CXmlNode* element) {
  if (element != nullptr && element->IsName("SingleScanMode") != 0) {
    SingleScanRequest(element);
    return 0;
  }
  if (m_scanners.empty()) EnumerateScanners();
  ApplyDeviceList(element);
  return 0;
}

// Status 1 starts a single-scan cycle on the first enabled scanner in single-scan
// mode when none runs; any other status ends a running one.
void CScannerPlugIn::SingleScanRequest(CXmlNode* element) {
  const int32_t status = element->GetAttributeInt("status", 0);
  CCriticalSectionScope hold(m_lock);
  for (CScannerDevice* device : m_scanners) {
    if (!device->IsEnabled() || !device->IsSingleScanMode()) continue;
    const bool running = device->IsSingleScanCycleRunning();
    if (status == 1 ? !running : running) device->SignalReadDone();
    return;
  }
}

uint32_t CScannerPlugIn::ApplyToScanner(LPCWSTR name, bool enabled, CXmlNode* element) {
  for (CScannerDevice* device : m_scanners) {
    if (lstrcmpiW(device->GetName(), name) != 0) continue;
    if (!enabled && device->GetState() != ScannerClosed) device->Shutdown();
    device->SetEnabled(enabled);
    device->SetConfig(element);
    return 1;
  }
  LogFormat(LogError, u"Scanner not found in the scanner list: %s", name);
  return 0;
}

void CScannerPlugIn::ApplyDeviceList(CXmlNode* element) {
  if (element == nullptr) {
    if (!m_firstAvailableMode || m_firstAvailableThread == nullptr) {
      for (CScannerDevice* device : m_scanners) ApplyToScanner(device->GetName(), false, nullptr);
    } else {
      StopFirstAvailableThread(true);
    }
    return;
  }

  size_t counted = 0;
  bool chosenByName = false;
  std::vector<std::string> descs;
  const int32_t children = element->GetChildCount();
  for (int32_t i = 0; i < children; ++i) {
    CXmlNode child;
    if (element->GetChild(&child, i) == 0 || child.IsName("Device") == 0) continue;
    ++counted;
    const std::string desc = child.GetAttribute("desc", "");
    std::u16string name;
    bool enabled = false;
    if (!desc.empty()) {
      descs.push_back(desc);
      name = Platform::ToUtf16(desc);
      bool hasEnabled = false;
      enabled = ChildInt(child, "Enabled", 0, &hasEnabled) != 0;
      if (hasEnabled) chosenByName = true;
    } else {
      const int64_t number = static_cast<int64_t>(child.GetAttributeInt("id", 0)) + 1;
      name = Platform::FormatW(u"SCN%lld:", static_cast<long long>(number));
      bool hasEnabled = false;
      const int32_t value = ChildInt(child, "Enabled", 0, &hasEnabled);
      enabled = hasEnabled ? value != 0 : lstrcmpiW(name.c_str(), u"SCN1:") == 0;
    }
    ApplyToScanner(name.c_str(), enabled, &child);
  }

  if (counted > 0) {
    if (counted < m_scanners.size()) {
      for (CScannerDevice* device : m_scanners) {
        bool named = false;
        for (const std::string& desc : descs) {
          if (Platform::CompareNoCase(Platform::ToUtf16(desc), device->GetName()) == 0) named = true;
        }
        if (!named) ApplyToScanner(device->GetName(), false, nullptr);
      }
    }
    // Leaving first-available mode: its thread, when one runs, lets its scanner go.
    if (m_firstAvailableMode && m_firstAvailableThread != nullptr) StopFirstAvailableThread(true);
    m_firstAvailableMode = false;
    if (chosenByName) return;
  }

  if (!m_builtInPresent) {
    m_firstAvailableMode = true;
    for (CScannerDevice* device : m_scanners) device->SetConfig(nullptr);
    return;
  }
  CScannerDevice* chosen = nullptr;
  for (CScannerDevice* device : m_scanners) {
    if (!device->IsExternal()) {
      chosen = device;
      break;
    }
  }
  for (CScannerDevice* device : m_scanners) ApplyToScanner(device->GetName(), device == chosen, nullptr);
}

uint32_t CScannerPlugIn::RegisterDataPath(uint8_t path, CXmlNode* stepElement) {
  (void)stepElement;
  bool first = false;
  {
    // The path goes into the list before the scanners start, so that the first label
    // they read already finds it.
    CCriticalSectionScope hold(m_lock);
    first = m_paths.empty();
    m_paths.push_back(path);
  }
  if (!first) return 0;
  // The scanners are started and stopped outside the path lock: stopping one joins its
  // read thread, which may be waiting for that lock to deliver a label.
  NotifyHost(NotifyDeviceCount, false);
  if (!m_firstAvailableMode) {
    for (CScannerDevice* device : m_scanners) {
      if (device->IsEnabled()) {
        device->Start();
      } else {
        device->Shutdown();
      }
    }
  } else {
    m_firstAvailableStop.store(0);
    if (m_firstAvailableConfigEvent == nullptr)
      m_firstAvailableConfigEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    StartFirstAvailableThread();
  }
  return 0;
}

uint32_t CScannerPlugIn::UnregisterDataPath(uint8_t path) {
  {
    CCriticalSectionScope hold(m_lock);
    // The last path: every entry left is this one (a path may stand twice).
    bool last = !m_paths.empty();
    for (const uint8_t entry : m_paths) {
      if (entry != path) last = false;
    }
    if (!last) {
      std::erase(m_paths, path);
      return 0;
    }
  }
  if (!m_firstAvailableMode) {
    for (CScannerDevice* device : m_scanners) {
      if (!device->IsEnabled()) continue;
      if (device->IsWireless() && device->GetState() == ScannerLost) {
        device->Shutdown();
      } else {
        device->StopReading();
      }
    }
  } else {
    StopFirstAvailableThread(false);
  }
  CCriticalSectionScope hold(m_lock);
  std::erase(m_paths, path);
  return 0;
}

void CScannerPlugIn::StartFirstAvailableThread() {
  if (m_firstAvailableThread != nullptr) return;
  m_firstAvailableStopEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  m_firstAvailableThread = CreateThread(nullptr, 0, SingleScanThread, this, 0, nullptr);
  if (m_firstAvailableThread == nullptr && m_firstAvailableStopEvent != nullptr) {
    CloseHandle(m_firstAvailableStopEvent);
    m_firstAvailableStopEvent = nullptr;
  }
}

void CScannerPlugIn::StopFirstAvailableThread(bool configurationChange) {
  if (m_firstAvailableThread == nullptr) return;
  // The flag first: the thread tests it once an event has woken it.
  m_firstAvailableStop.store(1);
  HANDLE event = configurationChange ? m_firstAvailableConfigEvent : m_firstAvailableStopEvent;
  if (event != nullptr) SetEvent(event);
  WaitForSingleObject(m_firstAvailableThread, INFINITE);
  CloseHandle(m_firstAvailableThread);
  m_firstAvailableThread = nullptr;
  if (m_firstAvailableStopEvent != nullptr) CloseHandle(m_firstAvailableStopEvent);
  m_firstAvailableStopEvent = nullptr;
  if (configurationChange && m_firstAvailableConfigEvent != nullptr) {
    CloseHandle(m_firstAvailableConfigEvent);
    m_firstAvailableConfigEvent = nullptr;
  }
}

DWORD CScannerPlugIn::SingleScanThread(LPVOID parameter) {
  static_cast<CScannerPlugIn*>(parameter)->RunFirstAvailable();
  return 0;
}

// Passes over the scanners until one opens: that one runs until the configuration
// changes (it is shut down) or the last path goes (it stops reading).
void CScannerPlugIn::RunFirstAvailable() {
  HANDLE events[2] = {m_firstAvailableConfigEvent, m_firstAvailableStopEvent};
  for (;;) {
    if (m_scanners.empty() || m_firstAvailableStop.load() != 0) return;
    bool anyHandle = false;
    for (const CScannerDevice* device : m_scanners) {
      if (device->HasHandle()) anyHandle = true;
    }
    for (CScannerDevice* device : m_scanners) {
      if (m_firstAvailableStop.load() != 0) return;
      if (anyHandle && !device->HasHandle()) continue;
      device->OpenAndEnable();
      if (device->HasHandle()) {
        device->Start();
        const DWORD wait = WaitForMultipleObjects(2, events, FALSE, INFINITE);
        if (wait == WAIT_OBJECT_0) {
          device->Shutdown();
        } else if (wait == WAIT_OBJECT_0 + 1) {
          device->StopReading();
        }
        // Done: both setters set the stop flag before their event.
        return;
      }
      const DWORD wait = WaitForMultipleObjects(2, events, FALSE, 1000);
      if (wait == WAIT_FAILED) return;
      if (wait != WAIT_TIMEOUT) break;
    }
  }
}
