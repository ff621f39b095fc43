// CScannerPlugIn: construction and teardown, the instance pointer, Init and Deinit,
// what the devices call on the host (log, feedback, packets, notifications), the
// trigger library and the window procedure of the devices' hidden windows. The
// enumeration lives in CScannerPlugInEnumerate.cpp, the configuration and the data
// paths in CScannerPlugInPaths.cpp, the definition in CScannerPlugInDefinition.cpp.
#include "CScannerPlugIn.h"

#include <cstdarg>
#include <new>
#include <string>

#include "CCriticalSectionScope.h"
#include "CScannerDevice.h"
#include "CXmlNode.h"
#include "EngineUtilities.h"
#include "FileNames.h"
#include "IPlugInHost.h"
#include "ModuleDescriptor.h"
#include "Modules/PlatformModules.h"
#include "Registry/PlatformRegistry.h"
#include "RegistryNames.h"
#include "Text/PlatformText.h"

namespace {

// Connects the scanner devices with the plug-in host. Labels, log lines, feedback and
// notifications go out through m_host, which Init sets and Deinit clears; without a host they are
// dropped. Window messages come in through WindowProc, which finds the object by this pointer,
// then hands scan messages to the device owning the window and turns trigger messages into one of
// two events. m_lock guards the path list, m_triggerLock the trigger library and its registration.
// Teardown ends the first-available thread, then the devices, then the driver library their
// threads call.
std::atomic<CScannerPlugIn*> g_instance{nullptr};

using RegistryNames::kSingleScanModeKey;

// On only when the value can be read and is 1.
bool ReadSingleScanModeDefault() {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kSingleScanModeKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  DWORD value = 0;
  DWORD size = sizeof value;
  // Data longer than four bytes makes the query fail and so counts as off. The key is closed
  // before the result is judged, so both outcomes release it.
  const LONG result = RegQueryValueExW(key, u"Default", nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size);
  RegCloseKey(key);
  return result == ERROR_SUCCESS && value == 1;
}

void AddValue(CXmlNode& parent, const char* name, const char* value) {
  CXmlNode child;
  parent.AddChild(&child, name, value);
}

// GoodDecode { Beeper {Enabled 0, Freq 3000, Time 100}, LED {Enabled 1, Time 1000,
// LEDColor 0}, WaveFile {Enabled 1, File <program folder>\Wav\Decode_fast.wav} }.
CXmlDocument* NewDefaultGoodDecode() {
  CXmlDocument* document = new (std::nothrow) CXmlDocument();
  if (document == nullptr) return nullptr;
  document->SetName("GoodDecode");
  CXmlNode group;
  // Each AddChild points group at the section just added, so the values that follow land there. A
  // section that cannot be added is skipped and the others are still built.
  if (document->AddChild(&group, "Beeper", "") != 0) {
    AddValue(group, "Enabled", "0");
    AddValue(group, "Freq", "3000");
    AddValue(group, "Time", "100");
  }
  if (document->AddChild(&group, "LED", "") != 0) {
    AddValue(group, "Enabled", "1");
    AddValue(group, "Time", "1000");
    AddValue(group, "LEDColor", "0");
  }
  if (document->AddChild(&group, "WaveFile", "") != 0) {
    AddValue(group, "Enabled", "1");
    CXmlNode file;
    if (group.AddChild(&file, "File", "") != 0) {
      WCHAR path[MAX_PATH] = {};
      // If the path cannot be built, File stays in the document with empty text.
      if (GetAppPath(FileNames::kGoodDecodeWavePath, path)) file.SetValueW(path);
    }
  }
  return document;
}

}  // namespace

CScannerPlugIn::CScannerPlugIn() {
  InitializeCriticalSection(&m_lock);
  InitializeCriticalSection(&m_triggerLock);
  m_singleScanModeDefault = ReadSingleScanModeDefault();
  m_defaultGoodDecode = NewDefaultGoodDecode();
  // Published last, when the locks and defaults exist, because WindowProc can use the object from
  // here on.
  g_instance.store(this);
}

CScannerPlugIn::~CScannerPlugIn() {
  // Normally Deinit has run and nothing is left; without it, no device thread may
  // outlive its device, so each is shut down before it is deleted.
  StopFirstAvailableThread(false);
  DeleteScanners(true);
  m_library.Free();
  ReleaseXmlNode(m_defaultGoodDecode);
  m_defaultGoodDecode = nullptr;
  {
    CCriticalSectionScope hold(m_lock);
    m_paths.clear();
  }
  if (m_firstAvailableConfigEvent != nullptr) CloseHandle(m_firstAvailableConfigEvent);
  m_firstAvailableConfigEvent = nullptr;
  FreeTriggerLibrary();
  if (m_triggerDown != nullptr) CloseHandle(m_triggerDown);
  if (m_triggerUp != nullptr) CloseHandle(m_triggerUp);
  m_triggerDown = m_triggerUp = nullptr;
  CScannerPlugIn* self = this;
  // Clears the pointer only while it still names this object, so a newer instance stays published.
  // The exchange overwrites self on failure, hence the local copy.
  g_instance.compare_exchange_strong(self, nullptr);
  // The locks go last: clearing the paths and FreeTriggerLibrary above still enter them.
  DeleteCriticalSection(&m_triggerLock);
  DeleteCriticalSection(&m_lock);
}

CScannerPlugIn* CScannerPlugIn::Instance() { return g_instance.load(); }

uint32_t CScannerPlugIn::Init(IPlugInHost* host) {
  m_host.store(host);
  if (host != nullptr) host->Log(LogMessage, u"Scanner : Initialized");
  LoadTriggerLibrary();
  // Auto-reset and initially unset: one SetEvent releases one wait, and several before a wait
  // count as one. A repeated Init keeps the existing handles.
  if (m_triggerDown == nullptr) m_triggerDown = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  if (m_triggerUp == nullptr) m_triggerUp = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  return 0;
}

uint32_t CScannerPlugIn::Deinit() {
  // The first-available thread reaches the scanners: it ends before they go.
  StopFirstAvailableThread(false);
  if (m_firstAvailableConfigEvent != nullptr) CloseHandle(m_firstAvailableConfigEvent);
  m_firstAvailableConfigEvent = nullptr;
  m_firstAvailableMode = false;
  DeleteScanners(true);
  {
    CCriticalSectionScope hold(m_lock);
    m_paths.clear();
  }
  // The host is dropped only after the scanners are gone, so anything they log while shutting down
  // still arrives.
  m_host.store(nullptr);
  m_library.Free();
  if (m_triggerDown != nullptr) CloseHandle(m_triggerDown);
  if (m_triggerUp != nullptr) CloseHandle(m_triggerUp);
  m_triggerDown = m_triggerUp = nullptr;
  FreeTriggerLibrary();
  return 0;
}

// Every scanner is shut down before any is deleted: a running scanner's threads count
// the reading scanners over the whole list.
void CScannerPlugIn::DeleteScanners(bool shutDownFirst) {
  // With false, the caller must already have ended the devices' threads.
  if (shutDownFirst) {
    for (CScannerDevice* device : m_scanners) device->Shutdown();
  }
  for (CScannerDevice* device : m_scanners) delete device;
  m_scanners.clear();
}

uint32_t CScannerPlugIn::GetType() { return KindInput; }

uint32_t CScannerPlugIn::GetConfig(CXmlNode* element) { return element == nullptr ? 1 : 0; }

void CScannerPlugIn::Log(uint32_t level, const WCHAR* text) {
  // Read once into a local, so the test and the call use the same pointer even if Deinit clears
  // the member in between.
  IPlugInHost* host = m_host.load();
  if (host != nullptr && text != nullptr) host->Log(level, text);
}

void CScannerPlugIn::LogFormat(uint32_t level, const WCHAR* format, ...) {
  if (m_host.load() == nullptr) return;
  WCHAR text[512];
  va_list args;
  va_start(args, format);
  // Text beyond 511 characters is cut but still terminated, and the shortened line is logged.
  StringCchVPrintfW(text, std::size(text), format, args);
  va_end(args);
  Log(level, text);
}

void CScannerPlugIn::PlayFeedback(const FeedbackSettings* settings) {
  IPlugInHost* host = m_host.load();
  if (host != nullptr && settings != nullptr) host->PlayFeedback(settings);
}

void CScannerPlugIn::SendToDataPaths(DataPacket* packet) {
  if (packet == nullptr) return;
  // Held through the whole loop, so the path list cannot change midway; a slow SendData holds up
  // whoever wants to change it.
  CCriticalSectionScope hold(m_lock);
  IPlugInHost* host = m_host.load();
  if (host == nullptr) return;
  // A label read while the last path went (its good-decode feedback has played) is
  // not lost without a word.
  if (m_paths.empty()) host->Log(LogWarning, u"Scanner : 1 label dropped, no data path left to take it");
  for (const uint8_t path : m_paths) {
    // One packet is reused for every path. With paths 2 and 5 it is sent twice, and DataPath
    // remains 5 afterwards.
    packet->DataPath = path;
    packet->DataPathIndex = 0;
    host->SendData(packet);
    // The data log: the packet's characters as text.
    std::u16string text;
    if (packet->Data != nullptr && packet->DataLength > 0) {
      // DataLength counts characters here, so a length of 3 covers six bytes. In other encodings
      // each byte becomes one character of the same value, undecoded: 0xE9 becomes U+00E9.
      if (packet->PacketEncoding == EncodingUtf16) {
        text.assign(static_cast<const char16_t*>(packet->Data), packet->DataLength);
      } else {
        const auto* bytes = static_cast<const uint8_t*>(packet->Data);
        text.assign(bytes, bytes + packet->DataLength);
      }
    }
    host->Log(LogData, text.c_str());
  }
}

void CScannerPlugIn::NotifyHost(uint32_t event, bool oneLess) {
  IPlugInHost* host = m_host.load();
  if (host == nullptr) return;
  if (event == NotifyDefinitionChanged) {
    // Set before the host is told, so code running inside Notify already sees the flag.
    m_definitionChanged.store(true);
    const uint32_t zero = 0;
    host->Notify(NotifyDefinitionChanged, sizeof zero, &zero);
  } else if (event == NotifyDeviceCount) {
    uint32_t count = 0;
    for (const CScannerDevice* device : m_scanners) {
      if (device->GetState() == ScannerReading) ++count;
    }
    // Lets a device still marked as reading be left out: 3 becomes 2. The zero test keeps the
    // unsigned count from wrapping.
    if (oneLess && count != 0) --count;
    host->Notify(NotifyDeviceCount, sizeof count, &count);
  }
}

void CScannerPlugIn::LoadTriggerLibrary() {
  CCriticalSectionScope hold(m_triggerLock);
  if (m_triggerLibrary != nullptr) return;
  HMODULE library = LoadLibraryW(FileNames::kTriggerLibrary);
  // The second name is tried only when the first library does not load, not when it loads but
  // lacks an entry.
  if (library == nullptr) library = LoadLibraryW(FileNames::kOldTriggerLibrary);
  if (library == nullptr) return;
  const auto registerEntry =
      reinterpret_cast<QntRegisterTriggerMessageEntry>(GetProcAddressW(library, u"QNT_RegisterTriggerMessage"));
  const auto deregisterEntry =
      reinterpret_cast<QntDeregisterTriggerEntry>(GetProcAddressW(library, u"QNT_DeregisterTrigger"));
  if (registerEntry == nullptr || deregisterEntry == nullptr) {
    FreeLibrary(library);
    return;
  }
  // Reached only with both entries found, so a non-null m_triggerLibrary means both pointers can
  // be called; the methods below rely on that.
  m_triggerLibrary = library;
  m_registerTrigger = registerEntry;
  m_deregisterTrigger = deregisterEntry;
}

void CScannerPlugIn::FreeTriggerLibrary() {
  CCriticalSectionScope hold(m_triggerLock);
  if (m_triggerLibrary == nullptr) return;
  // Deregistering needs code inside the library, so it precedes FreeLibrary.
  if (m_triggerRegistration != nullptr) m_deregisterTrigger(m_triggerRegistration);
  m_triggerRegistration = nullptr;
  FreeLibrary(m_triggerLibrary);
  m_triggerLibrary = nullptr;
  m_registerTrigger = nullptr;
  m_deregisterTrigger = nullptr;
}

void CScannerPlugIn::RegisterTriggerWindow(HWND window) {
  CCriticalSectionScope hold(m_triggerLock);
  // One registration exists at a time; further windows are ignored until it is removed.
  if (m_triggerLibrary == nullptr || m_triggerRegistration != nullptr || window == nullptr) return;
  HANDLE registration = nullptr;
  // Zero means success. After a failure nothing is stored, so a later call can try again.
  if (m_registerTrigger(0xFFFF, 0, window, ScannerTriggerMessage, &registration) == 0) {
    m_triggerRegistration = registration;
  }
}

void CScannerPlugIn::DeregisterTriggerWindow() {
  CCriticalSectionScope hold(m_triggerLock);
  if (m_triggerLibrary == nullptr || m_triggerRegistration == nullptr) return;
  m_deregisterTrigger(m_triggerRegistration);
  m_triggerRegistration = nullptr;
}

// Hands out the plug-in's own document, not a copy: it is valid until the destructor releases it,
// and null if it could not be allocated.
CXmlNode* CScannerPlugIn::DefaultGoodDecodeFeedback() const { return m_defaultGoodDecode; }

void CScannerPlugIn::DispatchScanMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  for (CScannerDevice* device : m_scanners) {
    // A message for a window that no device owns is dropped.
    if (device->GetWindow() == window) {
      device->OnScanMessage(message, wParam, lParam);
      return;
    }
  }
}

LRESULT CScannerPlugIn::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  CScannerPlugIn* plugIn = Instance();
  switch (message) {
    case SCAN_NOTIFY_MESSAGE:
      if (plugIn != nullptr) plugIn->DispatchScanMessage(window, message, wParam, lParam);
      break;
    case ScannerTriggerMessage:
      if (plugIn != nullptr) {
        // Only the low word decides: 0x00010001 signals down, 0x00010000 signals up.
        HANDLE event = LOWORD(wParam) != 0 ? plugIn->m_triggerDown : plugIn->m_triggerUp;
        if (event != nullptr) SetEvent(event);
      }
      break;
    case WM_CLOSE:
    // Ends the message loop of the thread that owns the window.
    case WM_DESTROY: PostQuitMessage(0); break;
    default: break;
  }
  // Handled messages get default processing too; for WM_CLOSE that is what destroys the window.
  return DefWindowProcW(window, message, wParam, lParam);
}
