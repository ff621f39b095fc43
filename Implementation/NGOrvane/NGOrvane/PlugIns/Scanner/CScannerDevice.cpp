// CScannerDevice: the record, its accessors, the stored Device element and the
// single-scan mode read from it, and the operations that start, stop, open, enable and
// close the scanner. The control thread, the read thread and the settings live in
// CScannerDeviceControl.cpp, CScannerDeviceRead.cpp and CScannerDeviceSettings.cpp.
#include "CScannerDevice.h"

#include <cstdarg>

#include "CCriticalSectionScope.h"
#include "CScannerPlugIn.h"
#include "CXmlNode.h"
#include "ConfigDocuments.h"
#include "FeedbackSettingsIo.h"
#include "ScannerXmlChild.h"
#include "Text/PlatformText.h"

namespace {

// How long StopReading goes on flushing a read that reached the library late.
constexpr DWORD kStopReadingMs = 1000;
// The loop in StopReading counts requested sleep, not elapsed time: 1000 / 2 gives at most 500
// further flushes, however long each call takes.
constexpr DWORD kStopReadingPollMs = 2;

// Closes the handle in the field and leaves it empty.
void CloseField(std::atomic<HANDLE>& field) {
  // The exchange empties the field in the same step that takes the handle, so a second call finds
  // null and does nothing. The destructor relies on this when it closes fields that Shutdown has
  // already emptied.
  if (HANDLE handle = field.exchange(nullptr); handle != nullptr) CloseHandle(handle);
}

HANDLE NewEvent(BOOL manualReset, BOOL signalled) { return CreateEventW(nullptr, manualReset, signalled, nullptr); }

}  // namespace

CScannerDevice::CScannerDevice() {
  const CScannerPlugIn* plugIn = CScannerPlugIn::Instance();
  m_singleScanMode = plugIn != nullptr && plugIn->SingleScanModeDefault();
  NewFeedbackSettings(&m_goodDecode);
  NewFeedbackSettings(&m_badDecode);
}

CScannerDevice::~CScannerDevice() {
  // The plug-in shuts a device down before deleting it; this only catches a device
  // that was never started or whose owner skipped it.
  Shutdown();
  // The locks exist once Initialize has run, and deleting a critical section that was not
  // initialized is undefined. Shutdown comes first because the threads use these locks.
  if (m_locksReady) {
    DeleteCriticalSection(&m_configLock);
    DeleteCriticalSection(&m_driverLock);
    DeleteCriticalSection(&m_feedbackLock);
  }
  ReleaseXmlNode(m_defaultSettings);
  ReleaseXmlNode(m_userSettings);
  DeleteFeedbackSettings(&m_goodDecode);
  DeleteFeedbackSettings(&m_badDecode);
  // Start can create events and then fail to create the control thread. Shutdown returns early in
  // that case, so the events are closed here.
  CloseField(m_lost);
  CloseField(m_back);
  CloseField(m_stop);
  CloseField(m_readDone);
  CloseField(m_reconfigure);
  CloseField(m_readStart);
  CloseField(m_singleScanRequest);
}

void CScannerDevice::Initialize(LPCWSTR name, LPCWSTR friendlyName) {
  // Other methods pass two nulls to get the locks without touching the names. A name too long for
  // its buffer is cut and still terminated.
  if (name != nullptr && friendlyName != nullptr) {
    StringCchCopyW(m_name, sizeof m_name / sizeof m_name[0], name);
    StringCchCopyW(m_friendlyName, sizeof m_friendlyName / sizeof m_friendlyName[0], friendlyName);
  }
  // A second call may replace the names but must not initialize the locks again, as a thread could
  // be holding one. The flag is not atomic; Start makes sure of the locks before it creates the
  // threads.
  if (!m_locksReady) {
    InitializeCriticalSection(&m_configLock);
    InitializeCriticalSection(&m_driverLock);
    InitializeCriticalSection(&m_feedbackLock);
    m_locksReady = true;
  }
}

void CScannerDevice::SetId(uint32_t id) { m_id = id; }
void CScannerDevice::SetEnabled(bool enabled) { m_enabled = enabled; }
void CScannerDevice::SetWireless(bool wireless) { m_wireless = wireless; }
void CScannerDevice::SetExternal(bool external) { m_external = external; }
void CScannerDevice::SetUsb(bool usb) { m_usb = usb; }
bool CScannerDevice::IsEnabled() const { return m_enabled; }
bool CScannerDevice::IsWireless() const { return m_wireless; }
bool CScannerDevice::IsExternal() const { return m_external; }
bool CScannerDevice::IsUsb() const { return m_usb; }
bool CScannerDevice::IsSingleScanMode() const { return m_singleScanMode; }
ScannerState CScannerDevice::GetState() const { return static_cast<ScannerState>(m_state.load()); }
LPCWSTR CScannerDevice::GetName() const { return m_name; }
LPCWSTR CScannerDevice::GetFriendlyName() const { return m_friendlyName; }
bool CScannerDevice::HasHandle() const { return m_handle != 0; }
HWND CScannerDevice::GetWindow() const { return m_window; }
bool CScannerDevice::IsSingleScanCycleRunning() const { return m_cycleRunning; }

// Both events are auto reset, so several requests made before the control thread wakes count as
// one. Before Start and after Shutdown the fields are null and the request is dropped.
void CScannerDevice::SignalReadDone() {
  // A running cycle ends; otherwise the control thread runs one as for a trigger press.
  HANDLE event = m_cycleRunning ? m_readDone.load() : m_singleScanRequest.load();
  if (event != nullptr) SetEvent(event);
}

void CScannerDevice::LogFormat(uint32_t level, LPCWSTR format, ...) const {
  CScannerPlugIn* plugIn = CScannerPlugIn::Instance();
  if (plugIn == nullptr) return;
  WCHAR text[512];
  va_list args;
  va_start(args, format);
  // Longer text is cut to 511 characters and a terminator.
  StringCchVPrintfW(text, sizeof text / sizeof text[0], format, args);
  va_end(args);
  plugIn->Log(level, text);
}

CScannerLibrary CScannerDevice::Library() {
  const CScannerPlugIn* plugIn = CScannerPlugIn::Instance();
  return plugIn != nullptr ? plugIn->Library() : CScannerLibrary{};
}

void CScannerDevice::NotifyReading(bool oneLess) {
  if (CScannerPlugIn* plugIn = CScannerPlugIn::Instance(); plugIn != nullptr) plugIn->NotifyHost(2, oneLess);
}

bool CScannerDevice::WaitForStop(DWORD ms) const {
  HANDLE stop = m_stop;
  // A missing event counts as stopped, as does a failed wait. The retry in RunNormalPass then ends
  // the control thread instead of looping without a pause.
  if (stop == nullptr) return true;
  return WaitForSingleObject(stop, ms) != WAIT_TIMEOUT;
}

// ---------------------------------------------------------------- configuration

uint32_t CScannerDevice::SetConfig(CXmlNode* element) {
  if (!m_locksReady) Initialize(nullptr, nullptr);
  {
    // The lock covers both the comparison and the replacement, so no holder of it sees a tree that
    // is being released.
    CCriticalSectionScope hold(m_configLock);
    const bool changed = CompareXmlDocuments(element, m_userSettings) != 0;
    // The flag describes this call's comparison; Start reads it to decide whether a running
    // scanner needs Configure.
    m_configurationChanged = changed;
    if (changed) {
      ReleaseXmlNode(m_userSettings);
      // Emptied before the copy is tried: if the text is empty or does not parse, the device is
      // left without user settings rather than with a released pointer.
      m_userSettings = nullptr;
      if (element != nullptr) {
        // A copy through the text, so later changes of the caller's tree stay there.
        const std::string text = XmlDocumentText(element);
        CXmlNode* copy = CreateXmlDocument();
        if (copy != nullptr && !text.empty() && copy->Parse(text.c_str()) != 0) {
          m_userSettings = copy;
        } else {
          ReleaseXmlNode(copy);
        }
      }
    }
  }
  ReadSingleScanMode();
  return 1;
}

void CScannerDevice::ReadSingleScanMode() {
  // This overrides both the plug-in's default and the element, so SetExternal has to come before
  // SetConfig to count.
  if (m_external) {
    m_singleScanMode = false;
    return;
  }
  const bool old = m_singleScanMode;
  const CScannerPlugIn* plugIn = CScannerPlugIn::Instance();
  bool mode = plugIn != nullptr && plugIn->SingleScanModeDefault();
  {
    CCriticalSectionScope hold(m_configLock);
    const CScannerXmlChild child(m_userSettings, "SingleScanMode");
    if (child) {
      // Values other than 0 and 1 keep the plug-in's default. With a default of true, 0 gives
      // false, while 2 or a missing element gives true.
      const int32_t value = child.Int();
      if (value == 0)
        mode = false;
      else if (value == 1)
        mode = true;
    }
  }
  m_singleScanMode = mode;
  if (mode != old) m_singleScanModeChanged = true;
}

// ---------------------------------------------------------------- starting and stopping

void CScannerDevice::Start() {
  if (!m_locksReady) Initialize(nullptr, nullptr);
  // The first call builds the events and threads. While a control thread handle exists, a further
  // call applies changed settings or resumes reading instead.
  if (m_controlThread.load() == nullptr) {
    if (m_lost.load() == nullptr) m_lost = NewEvent(TRUE, FALSE);
    if (m_back.load() == nullptr) m_back = NewEvent(TRUE, FALSE);
    if (m_stop.load() == nullptr) m_stop = NewEvent(TRUE, FALSE);
    if (m_reconfigure.load() == nullptr) m_reconfigure = NewEvent(TRUE, FALSE);
    if (m_readStart.load() == nullptr) m_readStart = NewEvent(TRUE, FALSE);
    // Read-done is created signalled; RunSingleScanPass resets it before it waits for a trigger,
    // and the cycle resets it again before its read.
    if (m_readDone.load() == nullptr) m_readDone = NewEvent(FALSE, TRUE);
    if (m_singleScanRequest.load() == nullptr) m_singleScanRequest = NewEvent(FALSE, FALSE);
    if (m_lost.load() == nullptr || m_back.load() == nullptr || m_stop.load() == nullptr ||
        m_reconfigure.load() == nullptr || m_readStart.load() == nullptr || m_readDone.load() == nullptr ||
        m_singleScanRequest.load() == nullptr) {
      // Events already made stay in their fields, so the next Start creates just the missing ones.
      return;
    }
    // Events kept from an earlier attempt may still be signalled. A stop left set would end the
    // new control thread at its first wait, so the resets precede CreateThread.
    ResetEvent(m_lost);
    ResetEvent(m_back);
    ResetEvent(m_stop);
    ResetEvent(m_readStart);
    m_controlThread = CreateThread(nullptr, 0, ControlThreadEntry, this, 0, nullptr);
    if (m_controlThread.load() == nullptr) return;
    if (m_readThread.load() == nullptr) m_readThread = CreateThread(nullptr, 0, ReadThreadEntry, this, 0, nullptr);
    return;
  }
  // Testing and clearing in one step keeps a change that arrives meanwhile for the next Start.
  // Configure is not needed here: the control thread switches mode, and the scanner is configured
  // when it is next opened.
  if (m_singleScanModeChanged.exchange(false)) {
    SetEvent(m_reconfigure);
    return;
  }
  const int32_t state = m_state;
  // Aborting is the state StopReading leaves, with the scanner still open. Closed and lost
  // scanners are left to the control thread, and in single-scan mode a read waits for a trigger
  // cycle.
  if (state == ScannerReading || state == ScannerAborting) {
    if (m_configurationChanged) Configure();
    if (!m_singleScanMode) ResumeReading();
  }
}

void CScannerDevice::ResumeReading() {
  if (m_handle == 0) return;
  m_state = ScannerReading;
  SetEvent(m_readStart);
  NotifyReading();
}

void CScannerDevice::StopReading() {
  // Reset before the flush, so that the read thread is not released into another read after the
  // pending one ends.
  if (HANDLE readStart = m_readStart; readStart != nullptr) ResetEvent(readStart);
  const SCAN_HANDLE handle = m_handle;
  if (handle == 0) return;
  m_state = ScannerAborting;
  const CScannerLibrary library = Library();
  DWORD off = 0;
  library.CallSetSoftTrigger(handle, &off);
  library.CallFlush(handle);  // ends a pending read
  // A read that had begun but not yet reached the library when read-start was reset
  // would miss that flush and stay pending: flush again until it has ended (bounded,
  // as the library may be slow to answer).
  for (DWORD waited = 0; m_readArmed && waited < kStopReadingMs; waited += kStopReadingPollMs) {
    Sleep(kStopReadingPollMs);
    library.CallFlush(handle);
  }
  NotifyReading();
}

void CScannerDevice::Shutdown() {
  HANDLE control = m_controlThread;
  // Without a control thread there is nothing to join, which makes a repeated call harmless. It
  // must not run on the control or read thread, which would then wait for itself.
  if (control == nullptr) return;
  ResetEvent(m_readStart);
  SetEvent(m_stop);
  const CScannerLibrary library = Library();
  if (m_wireless && m_state == ScannerOpen) {
    CCriticalSectionScope hold(m_driverLock);
    // Taking the handle out of the field means the control thread's own Close finds 0 and does not
    // close it a second time.
    if (const SCAN_HANDLE handle = m_handle.exchange(0); handle != 0) library.CallClose(handle);
    m_state = ScannerClosed;
  }
  // A read waiting in the library without a time-out sees the stop only once it ends:
  // flush the scanner until the read thread has gone.
  if (HANDLE reader = m_readThread; reader != nullptr) {
    while (WaitForSingleObject(reader, 0) == WAIT_TIMEOUT) {
      // The handle is read afresh in each round, about every 200 ms, because the control thread
      // may close the scanner meanwhile.
      if (const SCAN_HANDLE handle = m_handle; handle != 0) library.CallFlush(handle);
      if (WaitForSingleObject(reader, 200) != WAIT_TIMEOUT) break;
    }
  }
  WaitForSingleObject(control, INFINITE);
  // The events are closed after both threads have ended, since they wait on them. Emptying the
  // control thread field lets a later Start build everything anew.
  CloseField(m_lost);
  CloseField(m_back);
  CloseField(m_reconfigure);
  CloseField(m_stop);
  CloseField(m_readStart);
  CloseField(m_readThread);
  CloseField(m_controlThread);
  CloseField(m_readDone);
  CloseField(m_singleScanRequest);
}

// ---------------------------------------------------------------- opening and closing

uint32_t CScannerDevice::OpenAndEnable() {
  if (!m_locksReady) Initialize(nullptr, nullptr);
  const CScannerLibrary library = Library();
  DWORD result = 0;
  bool enabled = false;
  {
    CCriticalSectionScope hold(m_driverLock);
    // A scanner that is already open skips the opening and is just enabled.
    bool opened = m_handle != 0;
    if (!opened) {
      SCAN_HANDLE handle = 0;
      result = library.CallOpen(m_name, &handle);
      if (result == SCAN_SUCCESS && handle != 0) {
        m_handle = handle;
        m_state = ScannerOpen;
        opened = true;
        // The handle must be stored before this call, which reads it from the field.
        if (m_wireless) SwitchOffAddressDisplay();
      } else {
        m_handle = 0;
        // Success with a zero handle is treated as a failure, and this code keeps the log from
        // reporting error 0.
        if (result == SCAN_SUCCESS) result = SCAN_E_ENTRY_MISSING;
      }
    }
    if (opened) result = library.CallEnable(m_handle);
    // If opening failed, result still holds that error for the log. A scanner that was enabled
    // before counts as enabled.
    enabled = opened && (result == SCAN_SUCCESS || result == SCAN_E_ALREADY_ENABLED);
    if (enabled) {
      m_state = ScannerReading;
    } else {
      // Closing after a failed enable leaves the handle 0, which makes RunNormalPass wait and then
      // open the scanner from the start.
      if (const SCAN_HANDLE handle = m_handle.exchange(0); handle != 0) library.CallClose(handle);
      m_state = ScannerClosed;
    }
  }
  if (!enabled) {
    LogFormat(LogError, u"Scanner : %s Failed to Enable. Error : %x", m_name, result);
    return 0;
  }
  LogFormat(LogMessage, u"Scanner : %s Enabled.", m_name);
  SwitchOffInbuiltFeedback();
  return 1;
}

DWORD CScannerDevice::Close() {
  // The state and read-start are set even when there is no handle, so a scanner that is already
  // closed ends in the same condition.
  m_state = ScannerClosed;
  if (HANDLE readStart = m_readStart; readStart != nullptr) ResetEvent(readStart);
  if (m_handle == 0) return 0;
  if (!m_locksReady) Initialize(nullptr, nullptr);
  LogFormat(LogMessage, u"Scanner %s going to close.", m_name);
  DWORD result = 0;
  {
    CCriticalSectionScope hold(m_driverLock);
    // Tested again under the lock, because Shutdown may have closed the scanner since the first
    // test.
    if (const SCAN_HANDLE handle = m_handle; handle != 0) {
      const CScannerLibrary library = Library();
      // The flush ends a pending read before the scanner is disabled and its handle given up.
      library.CallFlush(handle);
      library.CallDisable(handle);
      result = library.CallClose(handle);
      m_handle = 0;
    }
  }
  LogFormat(LogMessage, u"Scanner %s is closed.", m_name);
  return result;
}

void CScannerDevice::OnScanMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message != SCAN_NOTIFY_MESSAGE || wParam != SCAN_NOTIFY_CONNECTION) return;
  // 0 means lost and 1 means back; other values are ignored. Setting an event leaves the slow work
  // to the control thread and lets the window procedure return at once.
  if (lParam == 0) {
    if (HANDLE lost = m_lost; lost != nullptr) SetEvent(lost);
  } else if (lParam == 1) {
    if (HANDLE back = m_back; back != nullptr) SetEvent(back);
  }
}
