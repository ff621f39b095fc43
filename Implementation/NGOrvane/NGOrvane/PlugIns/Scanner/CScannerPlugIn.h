// CScannerPlugIn: the SCANNER input. It finds the bar-code scanners the scanner driver
// library reports, keeps one CScannerDevice per scanner, hands each its Device element
// of the profile, starts the scanners when the first data path registers and stops them
// when the last one goes, and sends every label a scanner delivers down every
// registered path. It also serves the engine's single-scan requests and registers the
// devices' hidden windows with the trigger library for trigger messages.
//
// The devices, their threads and their window procedure reach the plug-in through
// Instance(), set by the constructor and cleared by the destructor.
//
// IPlugIn operations run on the engine's main thread; SendToDataPaths runs on the
// scanners' read threads and holds the path lock for the whole fan-out.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "CScannerLibrary.h"
#include "DeviceInfo/Qnt/TriggerApi.h"
#include "FeedbackSettings.h"
#include "IPlugIn.h"
#include "Kernel/PlatformKernel.h"
#include "Windows/PlatformWindows.h"

class CScannerDevice;
class CXmlDocument;
class IPlugInHost;

// Window message of the trigger library: a non-zero low word of wParam is a press.
inline constexpr UINT ScannerTriggerMessage = 1425;

class CScannerPlugIn final : public IPlugIn {
public:
  CScannerPlugIn();
  ~CScannerPlugIn() override;
  CScannerPlugIn(const CScannerPlugIn&) = delete;
  CScannerPlugIn& operator=(const CScannerPlugIn&) = delete;

  // The process-wide instance, or null.
  static CScannerPlugIn* Instance();

  uint32_t Init(IPlugInHost* host) override;
  uint32_t Deinit() override;
  const WCHAR* GetName() override { return u"Scanner Input Plug-In"; }
  uint32_t GetVersion() override { return 0x10006; }
  uint32_t GetType() override;
  uint32_t GetConfigDefinition(CXmlNode* element) override;
  uint32_t SetConfig(CXmlNode* element) override;
  uint32_t GetConfig(CXmlNode* element) override;
  uint32_t RegisterDataPath(uint8_t path, CXmlNode* stepElement) override;
  uint32_t UnregisterDataPath(uint8_t path) override;
  uint32_t ProcessData(DataPacket* packet) override {
    (void)packet;
    return 0;
  }

  // What the scanner devices use.
  void Log(uint32_t level, const WCHAR* text);
  void PlayFeedback(const FeedbackSettings* settings);
  // Sends the packet down every registered path in registration order (DataPath set,
  // DataPathIndex 0), logging its data at level 4; returns when every path has run.
  void SendToDataPaths(DataPacket* packet);
  // Event 1: definition changed. Event 2: the number of scanners reading (one fewer
  // when oneLess and the count is not 0).
  void NotifyHost(uint32_t event, bool oneLess);
  void RegisterTriggerWindow(HWND window);
  void DeregisterTriggerWindow();

  bool SingleScanModeDefault() const { return m_singleScanModeDefault; }
  // The GoodDecode element devices read when their own element has none.
  CXmlNode* DefaultGoodDecodeFeedback() const;
  HANDLE TriggerDownEvent() const { return m_triggerDown; }
  HANDLE TriggerUpEvent() const { return m_triggerUp; }
  // A copy of the bound library for one call sequence.
  CScannerLibrary Library() const { return m_library; }

  // The window procedure of the devices' hidden windows.
  static LRESULT WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

  // The scanners in list order (for the definition writer and tests).
  const std::vector<CScannerDevice*>& Scanners() const { return m_scanners; }
  // True while the configuration runs the first scanner that opens alone (no built-in
  // scanner, no scanner chosen by name).
  bool IsFirstAvailableMode() const { return m_firstAvailableMode; }

  // The special model names of the enumeration: the configured list (value
  // "SpecialModels" of the plug-in's registry key, names separated by ';' or ','),
  // or the built-in default list when the value is absent; upper case.
  static std::vector<std::u16string> SpecialModelNames();
  // The default list of special model names.
  static const char16_t* DefaultSpecialModels();
  // The vehicle-computer model name of the definition (value "VehicleModel" of the
  // plug-in's registry key, or the built-in default); upper case.
  static std::u16string VehicleModelName();

  // The definition template: the built-in one written into the document's root, and a
  // template file's document merged into it.
  static void BuildTemplate(CXmlNode* document);
  static void MergeTemplateFile(CXmlNode* templateRoot, CXmlNode* fileDocument);
  // The VKN attribute numbers the program knows, and those it shows as read-only: 1 or 0.
  static uint32_t IsKnownVknAttribute(uint32_t number);
  static uint32_t IsReadOnlyVknAttribute(uint32_t number);

private:
  void EnumerateScanners();
  void InsertScanner(CScannerDevice* device);
  bool IsSpecialModel() const;
  bool IsVehicleModel() const;
  // Writes the scanners' Device elements of the definition from the template (or none).
  void WriteScannerDefinitions(CXmlNode* element, CXmlNode* templateRoot);
  void SingleScanRequest(CXmlNode* element);
  void ApplyDeviceList(CXmlNode* element);
  uint32_t ApplyToScanner(LPCWSTR name, bool enabled, CXmlNode* element);
  void DispatchScanMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  // Starts the first-available thread (with its stop event) when none exists.
  void StartFirstAvailableThread();
  // Sets the stop flag and event (the configuration event too when given), joins the
  // thread and closes it with its stop event (and the configuration event when given).
  void StopFirstAvailableThread(bool configurationChange);
  static DWORD SingleScanThread(LPVOID parameter);
  void RunFirstAvailable();
  void LoadTriggerLibrary();
  void FreeTriggerLibrary();
  void DeleteScanners(bool shutDownFirst);
  void LogFormat(uint32_t level, const WCHAR* format, ...);

  bool m_singleScanModeDefault = false;
  HANDLE m_triggerDown = nullptr;
  HANDLE m_triggerUp = nullptr;
  CScannerLibrary m_library;
  std::vector<CScannerDevice*> m_scanners;

  std::atomic<IPlugInHost*> m_host{nullptr};
  // Over the path list; held for the whole fan-out of a packet.
  CRITICAL_SECTION m_lock;
  std::vector<uint8_t> m_paths;
  std::atomic<bool> m_definitionChanged{false};
  CXmlDocument* m_defaultGoodDecode = nullptr;
  bool m_builtInPresent = false;

  // First-available mode: one thread opens the first scanner that works.
  bool m_firstAvailableMode = false;
  HANDLE m_firstAvailableThread = nullptr;
  std::atomic<uint32_t> m_firstAvailableStop{0};
  HANDLE m_firstAvailableConfigEvent = nullptr;
  HANDLE m_firstAvailableStopEvent = nullptr;

  // The trigger library; the registration is made and dropped by the devices' control
  // threads, so it is guarded.
  CRITICAL_SECTION m_triggerLock;
  HMODULE m_triggerLibrary = nullptr;
  HANDLE m_triggerRegistration = nullptr;
  QntRegisterTriggerMessageEntry m_registerTrigger = nullptr;
  QntDeregisterTriggerEntry m_deregisterTrigger = nullptr;
};
