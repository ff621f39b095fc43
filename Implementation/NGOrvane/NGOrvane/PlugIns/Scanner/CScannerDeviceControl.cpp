// CScannerDevice control: the control thread (opening and retrying, a wireless or USB
// scanner lost and back, switching between normal and single-scan mode), the
// single-scan trigger cycle, the hidden window thread, and the two parameter changes
// made on every opening (no Bluetooth-address bar code, no inbuilt decode feedback).
#include "CScannerDevice.h"
#include "CScannerPlugIn.h"
#include "Modules/PlatformModules.h"
#include "ScannerParamRecord.h"
#include "WindowNames.h"
#include "Windows/PlatformGdi.h"

namespace {

constexpr DWORD kRetryMs = 5000;
constexpr DWORD kWindowPollMs = 10;
constexpr LPCWSTR kWindowClass = WindowNames::kScannerClass;
constexpr uint32_t kInterfaceTypeBluetooth = 1;
constexpr size_t kInterfaceParam5 = SCAN_INTERFACE_OFFSET_PARAMS + 4 * 5;

bool IsTimeout(DWORD wait) { return wait == WAIT_TIMEOUT; }

}  // namespace

DWORD CScannerDevice::ControlThreadEntry(LPVOID device) {
  return static_cast<CScannerDevice*>(device)->ControlThread();
}
DWORD CScannerDevice::WindowThreadEntry(LPVOID device) { return static_cast<CScannerDevice*>(device)->WindowThread(); }

void CScannerDevice::SwitchOffAddressDisplay() {
  const SCAN_HANDLE handle = m_handle;
  const CScannerLibrary library = Library();
  CScannerParamRecord record(SCAN_INTERFACE_PARAMS_SIZE);
  DWORD result = library.CallGetInterfaceParams(handle, record.Data());
  if (result == SCAN_SUCCESS) record.Check();
  if (result == SCAN_SUCCESS && record.Covers(SCAN_INTERFACE_OFFSET_TYPE) &&
      record.Word(SCAN_INTERFACE_OFFSET_TYPE) == kInterfaceTypeBluetooth) {
    record.Put(kInterfaceParam5, 0);
    result = library.CallSetInterfaceParams(handle, record.Data());
  }
  if (result == SCAN_SUCCESS) {
    LogFormat(LogMessage, u"%s : Successfully set the Display BTAddress Barcode param to %d", m_name, 0);
  } else {
    LogFormat(LogMessage, u"%s : Failed set the Display BTAddress Barcode param. Error %x.", m_name, result);
  }
}

void CScannerDevice::SwitchOffInbuiltFeedback() {
  const SCAN_HANDLE handle = m_handle;
  const CScannerLibrary library = Library();
  CScannerParamRecord record(SCAN_SCAN_PARAMS_SIZE);
  if (library.CallGetScanParameters(handle, record.Data()) != SCAN_SUCCESS) return;
  record.Check();
  record.ClearFields();
  record.Put(SCAN_SCAN_OFFSET_SCAN_TYPE, 1);
  const DWORD result = library.CallSetScanParameters(handle, record.Data());
  if (result == SCAN_SUCCESS) {
    LogFormat(LogMessage, u"Scanner : %s disabled the inbuilt feedback.", m_name);
  } else {
    LogFormat(LogError, u"Scanner : %s failed to disable the inbuilt feedback. Error : %x.", m_name, result);
  }
}

void CScannerDevice::RegisterScanWindow() {
  const SCAN_HANDLE handle = m_handle;
  if (!m_wireless || handle == 0) return;
  Library().CallRegisterScanMessage(handle, m_window, SCAN_NOTIFY_MESSAGE);
}

void CScannerDevice::StartScanning() {
  NotifyReading();
  if (m_state == ScannerClosed) {
    LogFormat(LogMessage, u"Scanner : %s Scanner already closed.", m_name);
    return;
  }
  Configure();
  if (m_handle != 0) {
    m_state = ScannerReading;
    SetEvent(m_readStart);
    NotifyReading();
  }
  if (m_external) {
    if (CScannerPlugIn* plugIn = CScannerPlugIn::Instance(); plugIn != nullptr) plugIn->NotifyHost(1, false);
  }
  LogFormat(LogMessage, u"Scanner : %s Scanning Started.", m_name);
}

bool CScannerDevice::StartWindowThread() {
  if (m_windowThread == nullptr) {
    m_windowThread = CreateThread(nullptr, 0, WindowThreadEntry, this, 0, &m_windowThreadId);
    if (m_windowThread == nullptr) return false;
  }
  // The window exists once the thread has made it; a thread that ended made none.
  while (m_window.load() == nullptr) {
    if (!IsTimeout(WaitForSingleObject(m_windowThread, kWindowPollMs))) break;
  }
  return m_window.load() != nullptr;
}

void CScannerDevice::EndWindowThread() {
  if (HWND window = m_window.exchange(nullptr); window != nullptr) SendMessageW(window, WM_CLOSE, 0, 0);
  if (m_windowThread != nullptr) {
    // The window procedure ends the loop on WM_CLOSE; a quit message makes sure of it.
    PostThreadMessageW(m_windowThreadId, WM_QUIT, 0, 0);
    WaitForSingleObject(m_windowThread, INFINITE);
    CloseHandle(m_windowThread);
    m_windowThread = nullptr;
  }
}

void CScannerDevice::DeregisterTrigger() {
  if (!m_triggerRegistered) return;
  if (CScannerPlugIn* plugIn = CScannerPlugIn::Instance(); plugIn != nullptr) plugIn->DeregisterTriggerWindow();
  m_triggerRegistered = false;
}

DWORD CScannerDevice::ControlThread() {
  if (m_wireless) StartWindowThread();
  if (m_handle != 0) {
    ResetEvent(m_lost);
    ResetEvent(m_back);
    RegisterScanWindow();
    StartScanning();
  }
  // A scanner handed over open is closed first when single-scan mode is on.
  bool singleScan = false;
  for (;;) {
    const bool nowSingleScan = m_singleScanMode;
    if (nowSingleScan && !singleScan && m_handle != 0) {
      // In single-scan mode the scanner is open only during a trigger cycle.
      Close();
      NotifyReading();
    }
    singleScan = nowSingleScan;
    if (!(singleScan ? RunSingleScanPass() : RunNormalPass())) break;
  }
  Close();
  DeregisterTrigger();
  EndWindowThread();
  return 0;
}

bool CScannerDevice::RunNormalPass() {
  if (m_handle == 0) {
    OpenAndEnable();
    if (m_handle != 0) {
      ResetEvent(m_lost);
      ResetEvent(m_back);
      RegisterScanWindow();
      StartScanning();
    }
    // A scanner that cannot be opened or enabled is tried again every 5000 ms.
    if (m_handle == 0) return !WaitForStop(kRetryMs);
  }

  if (!m_wireless && !m_usb) {
    const HANDLE events[] = {m_stop, m_reconfigure};
    if (WaitForMultipleObjects(2, events, FALSE, INFINITE) != WAIT_OBJECT_0 + 1) return false;
    ResetEvent(m_reconfigure);
  } else {
    const HANDLE events[] = {m_stop, m_lost, m_reconfigure};
    const DWORD wait = WaitForMultipleObjects(3, events, FALSE, INFINITE);
    if (wait == WAIT_OBJECT_0 + 1) {
      m_state = ScannerLost;
      ResetEvent(m_lost);
      // The lost scanner is no longer reading, so the plain count already leaves it out.
      NotifyReading();
      if (!m_wireless) {
        Close();
      } else {
        ResetEvent(m_readStart);
        ResetEvent(m_back);
        const HANDLE back[] = {m_stop, m_back};
        const DWORD again = WaitForMultipleObjects(2, back, FALSE, m_reconnectionTimeout);
        if (again == WAIT_OBJECT_0 + 1) {
          m_state = ScannerReading;
          ResetEvent(m_back);
          SetEvent(m_readStart);
          NotifyReading();
        } else {
          Library().CallDeregisterScanMessage(m_handle);
          if (!IsTimeout(again)) return false;
          Close();
        }
      }
    } else if (wait == WAIT_OBJECT_0 + 2) {
      ResetEvent(m_reconfigure);
    } else {
      return false;
    }
  }

  if (m_handle == 0) {
    ResetEvent(m_readStart);
    NotifyReading();
  }
  return true;
}

bool CScannerDevice::RunSingleScanPass() {
  CScannerPlugIn* plugIn = CScannerPlugIn::Instance();
  if (m_window.load() == nullptr) StartWindowThread();
  if (!m_triggerRegistered && plugIn != nullptr && m_window.load() != nullptr) {
    plugIn->RegisterTriggerWindow(m_window);
    m_triggerRegistered = true;
  }
  HANDLE triggerDown = plugIn != nullptr ? plugIn->TriggerDownEvent() : nullptr;
  ResetEvent(m_reconfigure);
  ResetEvent(m_readDone);
  if (triggerDown != nullptr) ResetEvent(triggerDown);
  if (!m_singleScanMode) {  // the mode changed before the reset
    DeregisterTrigger();
    if (!m_wireless) EndWindowThread();
    return true;
  }

  // Without the plug-in's trigger event only single-scan requests start a cycle.
  HANDLE events[4] = {m_stop, m_singleScanRequest, m_reconfigure, triggerDown};
  const DWORD count = triggerDown != nullptr ? 4 : 3;
  const DWORD wait = WaitForMultipleObjects(count, events, FALSE, INFINITE);
  if (wait == WAIT_OBJECT_0 + 1 || (count == 4 && wait == WAIT_OBJECT_0 + 3)) {
    RunSingleScanCycle();
    return true;
  }
  if (wait != WAIT_OBJECT_0 && wait != WAIT_OBJECT_0 + 2) return false;
  ResetEvent(m_reconfigure);
  DeregisterTrigger();
  // A wireless scanner keeps its window for the lost and back notifications.
  if (!m_wireless) EndWindowThread();
  return wait != WAIT_OBJECT_0;
}

uint32_t CScannerDevice::RunSingleScanCycle() {
  CScannerPlugIn* plugIn = CScannerPlugIn::Instance();
  HANDLE triggerUp = plugIn != nullptr ? plugIn->TriggerUpEvent() : nullptr;
  if (triggerUp != nullptr) ResetEvent(triggerUp);
  uint32_t result = 0;
  if (OpenAndEnable() != 0) {
    Configure();
    NotifyReading();
    // A read still ending from the last cycle would signal read-done for this one.
    while (m_readBusy && !WaitForStop(kWindowPollMs)) {}
    ResetEvent(m_readDone);
    SetEvent(m_readStart);
    m_cycleRunning = true;
    HANDLE events[3] = {m_stop, m_readDone, triggerUp};
    WaitForMultipleObjects(triggerUp != nullptr ? 3 : 2, events, FALSE, INFINITE);
    ResetEvent(m_readDone);
    result = 1;
  }
  Close();
  m_cycleRunning = false;
  NotifyReading();
  return result;
}

DWORD CScannerDevice::WindowThread() {
  HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSW windowClass{};
  windowClass.style = CS_HREDRAW | CS_VREDRAW;
  windowClass.lpfnWndProc = CScannerPlugIn::WindowProc;
  windowClass.hInstance = instance;
  windowClass.hbrBackground = GetStockObject(WHITE_BRUSH);
  windowClass.lpszClassName = kWindowClass;
  RegisterClassW(&windowClass);  // already registered by an earlier window thread: fine

  HWND window = CreateWindowW(kWindowClass, kWindowClass, WS_DISABLED, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                              CW_USEDEFAULT, nullptr, nullptr, instance, nullptr);
  if (window == nullptr) return 0;
  ShowWindow(window, SW_HIDE);
  UpdateWindow(window);
  m_window = window;

  // Without the table (a program without it) the loop runs without accelerators.
  HACCEL accelerators = LoadAcceleratorsW(instance, u"ScanWindow");
  MSG message{};
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    if (accelerators == nullptr || TranslateAcceleratorW(window, accelerators, &message) == 0) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
  }
  if (IsWindow(window)) DestroyWindow(window);
  return 0;
}
