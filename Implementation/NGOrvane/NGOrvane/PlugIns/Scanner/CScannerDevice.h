// CScannerDevice: one bar-code scanner of the SCANNER input. It owns the scanner's
// library handle, its settings from the profile's Device element, a control thread
// (opening, enabling, retrying, a wireless or USB scanner lost and back, single-scan
// trigger cycles), a read thread (reading labels and delivering them as packets
// through the plug-in) and, for wireless scanners and in single-scan mode, a thread
// running a hidden window for the library's and the trigger's messages.
//
// Fields read and written by several threads are atomic; events carry the hand-overs.
#pragma once

#include <atomic>
#include <cstdint>

#include "CScannerLibrary.h"
#include "FeedbackSettings.h"
#include "Kernel/PlatformKernel.h"
#include "LogLevel.h"
#include "Scanner/ScannerApi.h"
#include "Windows/PlatformWindows.h"

class CXmlNode;

enum ScannerState : int32_t {
  ScannerClosed = 0,
  ScannerOpen = 1,
  ScannerReading = 2,
  ScannerAborting = 3,
  ScannerLost = 4,
};

class CScannerDevice {
public:
  CScannerDevice();  // single-scan mode from the plug-in's default
  ~CScannerDevice();
  CScannerDevice(const CScannerDevice&) = delete;
  CScannerDevice& operator=(const CScannerDevice&) = delete;

  // Copies at most 9 and 259 characters when both are given; creates the locks.
  void Initialize(LPCWSTR name, LPCWSTR friendlyName);

  void SetId(uint32_t id);
  void SetEnabled(bool enabled);
  void SetWireless(bool wireless);
  void SetExternal(bool external);
  void SetUsb(bool usb);
  bool IsEnabled() const;
  bool IsWireless() const;
  bool IsExternal() const;
  bool IsUsb() const;
  bool IsSingleScanMode() const;
  ScannerState GetState() const;
  LPCWSTR GetName() const;  // the library name, "SCN1:" form
  LPCWSTR GetFriendlyName() const;
  bool HasHandle() const;  // the library handle is open
  HWND GetWindow() const;  // the hidden window, or null
  bool IsSingleScanCycleRunning() const;
  // Sets the read-done event (the plug-in's single-scan requests).
  void SignalReadDone();

  // Keeps a copy of the Device element (or none); 1.
  uint32_t SetConfig(CXmlNode* element);
  void Start();
  void StopReading();
  void Shutdown();
  // 1 when the scanner is open and enabled.
  uint32_t OpenAndEnable();
  // The library's close result, 0 when there was no handle.
  DWORD Close();
  // Restores the default settings, then applies the user settings; the latter's result.
  uint32_t Configure();
  // The library's connection notification (message 1424) from the window procedure.
  void OnScanMessage(UINT message, WPARAM wParam, LPARAM lParam);

  // The scanner's element of the configuration definition (CScannerDeviceDefinition.cpp):
  // the basic one (names, id, kind, Enabled), and the full one from the scanner's current
  // values and the definition template (or none). 1 when written, 0 otherwise.
  uint32_t WriteBasicDefinition(CXmlNode* element);
  uint32_t WriteDefinition(CXmlNode* element, CXmlNode* templateRoot);

private:
  // Thread bodies (CScannerDeviceControl.cpp, CScannerDeviceRead.cpp).
  static DWORD ControlThreadEntry(LPVOID device);
  static DWORD ReadThreadEntry(LPVOID device);
  static DWORD WindowThreadEntry(LPVOID device);
  DWORD ControlThread();
  DWORD ReadThread();
  DWORD WindowThread();

  // Control thread steps. The passes answer false when the thread is to leave.
  bool RunNormalPass();
  bool RunSingleScanPass();
  uint32_t RunSingleScanCycle();
  void StartScanning();
  void ResumeReading();
  // Starts the window thread and waits until its window exists (or the thread ended).
  bool StartWindowThread();
  // Closes the window (WM_CLOSE), joins the window thread and closes its handle.
  void EndWindowThread();
  void RegisterScanWindow();
  void DeregisterTrigger();
  void SwitchOffAddressDisplay();
  void SwitchOffInbuiltFeedback();
  // Event 2 to the host: the number of reading scanners.
  void NotifyReading(bool oneLess = false);
  // True when the stop event was set within ms (or the wait failed).
  bool WaitForStop(DWORD ms) const;

  // Settings (CScannerDeviceSettings.cpp).
  void ReadSingleScanMode();
  void ApplyFeedbackSettings(CXmlNode* device);
  uint32_t ApplySettings(CXmlNode* device);

  // Reading (CScannerDeviceRead.cpp).
  DWORD ReadLabel();
  DWORD ReadAndDeliver();  // ReadLabel's work, with the read marked armed around it
  DWORD AllocateLabelBuffer();
  void PlayDecodeFeedback(DWORD result);
  uint32_t DeliverLabel();
  void LogReadResult(DWORD result);

  // A log line through the plug-in, formatted with the device's wide printf.
  void LogFormat(uint32_t level, LPCWSTR format, ...) const;
  // The plug-in's library binding, or an empty one (every call answers a failure).
  static CScannerLibrary Library();

  std::atomic<uint32_t> m_id{0};
  // Feedback records: written while settings are applied, played by the read thread;
  // both under the feedback lock.
  FeedbackSettings* m_goodDecode = nullptr;
  FeedbackSettings* m_badDecode = nullptr;
  std::atomic<bool> m_enabled{false};
  std::atomic<bool> m_wireless{false};
  std::atomic<bool> m_external{false};
  std::atomic<bool> m_usb{false};
  std::atomic<bool> m_useLocalFeedback{false};
  std::atomic<bool> m_configurationChanged{false};
  std::atomic<bool> m_singleScanMode{false};
  std::atomic<bool> m_singleScanModeChanged{false};
  std::atomic<DWORD> m_readTimeout{5000};
  std::atomic<int32_t> m_state{ScannerClosed};
  void* m_labelBuffer = nullptr;  // the read thread's only
  char m_supportedDecoders[127] = {};
  char m_enabledDecoders[127] = {};
  CXmlNode* m_defaultSettings = nullptr;  // under the configuration lock
  std::atomic<DWORD> m_bufferSize{30720};
  std::atomic<bool> m_textBuffer{true};
  std::atomic<uint32_t> m_binaryMode{0};
  std::atomic<bool> m_softTrigger{false};
  std::atomic<HANDLE> m_readThread{nullptr};
  std::atomic<bool> m_allDecodersEnabled{false};
  std::atomic<DWORD> m_softTriggerPause{3000};
  std::atomic<bool> m_readerTriggerMode{false};
  CRITICAL_SECTION m_configLock{};
  CRITICAL_SECTION m_driverLock{};
  CRITICAL_SECTION m_feedbackLock{};
  bool m_locksReady = false;
  WCHAR m_name[10] = {};
  WCHAR m_friendlyName[260] = {};
  CXmlNode* m_userSettings = nullptr;  // under the configuration lock
  std::atomic<HWND> m_window{nullptr};
  std::atomic<SCAN_HANDLE> m_handle{0};
  std::atomic<HANDLE> m_readStart{nullptr};
  std::atomic<HANDLE> m_stop{nullptr};
  std::atomic<HANDLE> m_reconfigure{nullptr};
  std::atomic<HANDLE> m_controlThread{nullptr};
  std::atomic<HANDLE> m_lost{nullptr};
  std::atomic<HANDLE> m_back{nullptr};
  std::atomic<bool> m_cycleRunning{false};
  std::atomic<DWORD> m_reconnectionTimeout{60000};
  std::atomic<HANDLE> m_readDone{nullptr};
  // The plug-in's single-scan request (auto reset), kept apart from read-done so that a
  // read ended late by a cycle's close cannot start another cycle.
  std::atomic<HANDLE> m_singleScanRequest{nullptr};
  // Set by the read thread from its wake-up until its read is over.
  std::atomic<bool> m_readBusy{false};
  // Set from the start of a read until the library has answered it: StopReading flushes
  // until such a read has ended, also one that reached the library after the first flush.
  std::atomic<bool> m_readArmed{false};
  // The control thread's own: the window thread and the trigger registration.
  HANDLE m_windowThread = nullptr;
  DWORD m_windowThreadId = 0;
  // The read thread's own: the form and the data-area size of the label buffer.
  bool m_labelText = true;
  DWORD m_labelArea = 0;
  bool m_triggerRegistered = false;

  friend class CScannerDeviceTestAccess;
};
