// CScannerDevice settings: the decode feedback of a Device element, the settings the
// device keeps for itself (label buffer, soft trigger, reconnection time-out), the
// driver parameters pushed to the scanner (CScannerDriverParams), and Configure, which first restores the values
// the scanner had at its first configuration and then lays the user's element over them.
#include <algorithm>
#include <new>

#include "CCriticalSectionScope.h"
#include "CScannerDevice.h"
#include "CScannerPlugIn.h"
#include "CXmlNode.h"
#include "EngineUtilities.h"
#include "FeedbackSettingsIo.h"
#include "FileNames.h"
#include "ScannerDriverParams.h"
#include "ScannerXmlChild.h"
#include "Text/PlatformText.h"

namespace {

constexpr DWORD kDefaultBufferSize = 30720;
constexpr DWORD kDefaultSoftTriggerPause = 3000;
constexpr DWORD kMinSoftTriggerPause = 100;
constexpr DWORD kMaxSoftTriggerPause = 5000;
constexpr DWORD kDefaultReconnectionTimeout = 60000;
constexpr uint16_t kDefaultLedTime = 1000;

// A part of a feedback element that is missing or has no children.
bool IsEmptyPart(CXmlNode* feedback, const char* name) {
  const CScannerXmlChild part(feedback, name);
  return !part.HasChildren();
}

// The program folder followed by \Wav\Decode_fast.wav as an owned copy; null when the
// program folder is unknown.
WCHAR* NewFastDecodeWave() {
  WCHAR path[MAX_PATH] = {};
  if (!GetAppPath(FileNames::kGoodDecodeWavePath, path)) return nullptr;
  const size_t length = static_cast<size_t>(lstrlenW(path));
  auto* copy = new (std::nothrow) WCHAR[length + 1];
  if (copy != nullptr) StringCchCopyW(copy, length + 1, path);
  return copy;
}

}  // namespace

void CScannerDevice::ApplyFeedbackSettings(CXmlNode* device) {
  const CScannerPlugIn* plugIn = CScannerPlugIn::Instance();
  CCriticalSectionScope hold(m_feedbackLock);
  m_useLocalFeedback = false;
  ReadFeedbackSettings(&m_goodDecode, plugIn != nullptr ? plugIn->DefaultGoodDecodeFeedback() : nullptr);
  ReadFeedbackSettings(&m_badDecode, nullptr);
  if (device == nullptr) return;

  const CScannerXmlChild feedback(device, "Feedback");
  if (!feedback) return;
  m_useLocalFeedback = CScannerXmlChild(feedback.Get(), "UseLocalFeedback").Int() != 0;
  if (const CScannerXmlChild good(feedback.Get(), "GoodDecode"); good) {
    ReadFeedbackSettings(&m_goodDecode, good.Get());
    // A GoodDecode that says nothing about the LED or the sound keeps both on.
    if (m_goodDecode != nullptr && IsEmptyPart(good.Get(), "LED")) {
      m_goodDecode->Flags |= FeedbackLED;
      m_goodDecode->LedTime = kDefaultLedTime;
    }
    if (m_goodDecode != nullptr && IsEmptyPart(good.Get(), "WaveFile")) {
      m_goodDecode->Flags |= FeedbackWaveFile;
      delete[] m_goodDecode->WaveFile;
      m_goodDecode->WaveFile = NewFastDecodeWave();
    }
  }
  if (const CScannerXmlChild bad(feedback.Get(), "BadDecode"); bad) ReadFeedbackSettings(&m_badDecode, bad.Get());

  if (m_useLocalFeedback) {
    // The scanner plays the decode feedback itself; only the vibrator stays ours.
    CScannerDriverParams(Library(), m_handle, m_name).SetLocalFeedback(m_goodDecode, m_badDecode);
    constexpr uint32_t kScannerPlays = FeedbackBeeper | FeedbackLED | FeedbackWaveFile;
    if (m_goodDecode != nullptr) m_goodDecode->Flags &= ~kScannerPlays;
    if (m_badDecode != nullptr) m_badDecode->Flags &= ~kScannerPlays;
  }
}

uint32_t CScannerDevice::ApplySettings(CXmlNode* device) {
  ApplyFeedbackSettings(device);
  if (device == nullptr) return 0;

  DWORD bufferSize = kDefaultBufferSize;
  if (const CScannerXmlChild size(device, "BufferSize"); size.HasText()) {
    bufferSize = static_cast<DWORD>(size.Int());
    if (bufferSize == 0) bufferSize = kDefaultBufferSize;
  }
  m_bufferSize = bufferSize;

  bool textBuffer = true;
  uint32_t binaryMode = 0;
  if (const CScannerXmlChild binary(device, "AllocateForBinary"); binary.HasText()) {
    const auto value = static_cast<uint32_t>(binary.Int());
    if (value < 3) {
      binaryMode = value;
      textBuffer = value == 0;
    }
  }
  m_binaryMode = binaryMode;
  m_textBuffer = textBuffer;

  bool softTrigger = false;
  DWORD pause = kDefaultSoftTriggerPause;
  if (const CScannerXmlChild soft(device, "SoftTrigger"); soft) {
    if (const CScannerXmlChild enabled(soft.Get(), "Enabled"); enabled) {
      if (enabled.Int() > 0) {
        softTrigger = true;
        if (const CScannerXmlChild timeout(soft.Get(), "Timeout"); timeout.HasText()) {
          pause = std::clamp(static_cast<DWORD>(timeout.Int()), kMinSoftTriggerPause, kMaxSoftTriggerPause);
        }
      }
    } else {
      softTrigger = soft.Get()->GetValueInt() > 0;
    }
  }
  m_softTrigger = softTrigger;
  m_softTriggerPause = pause;

  const CScannerXmlChild decoders(device, "Decoders");
  const CScannerXmlChild scanParams(device, "ScanParams");
  const CScannerXmlChild readerParams(device, "ReaderParams");
  const CScannerXmlChild interfaceParams(device, "InterfaceParams");
  // The driver parameters, each read from the scanner and changed only where the
  // element says so; the decoder texts are written only here, under the configuration lock.
  const CScannerDriverParams params(Library(), m_handle, m_name);
  if (decoders) {
    ScannerDecoderTexts texts{m_supportedDecoders, m_enabledDecoders, m_allDecodersEnabled};
    params.ApplyDecoders(decoders.Get(), texts);
    m_allDecodersEnabled = texts.allEnabled;
  }
  if (scanParams.HasChildren()) params.ApplyScanParams(scanParams.Get());
  if (readerParams) {
    ScannerReaderState reader{m_readTimeout, m_readerTriggerMode};
    params.ApplyReaderParams(readerParams.Get(), reader);
    m_readTimeout = reader.readTimeout;
    m_readerTriggerMode = reader.readerTriggerMode;
  }
  if (interfaceParams) params.ApplyInterfaceParams(interfaceParams.Get());
  if (params.GetVknAttributeCount() != 0) params.ApplyVknAttributes(CScannerXmlChild(device, "VKNAttributes").Get());

  DWORD reconnection = kDefaultReconnectionTimeout;
  if (const CScannerXmlChild timeout(device, "ReconectionTimeout"); timeout && timeout.Int() > 0) {
    reconnection = static_cast<DWORD>(timeout.Int());
  }
  m_reconnectionTimeout = reconnection;

  return (decoders || scanParams || readerParams || interfaceParams) ? 1 : 0;
}

uint32_t CScannerDevice::Configure() {
  if (!m_locksReady) Initialize(nullptr, nullptr);
  // One configuration at a time: the control thread and the plug-in's Start may both
  // configure, and both documents are read under this lock.
  CCriticalSectionScope hold(m_configLock);
  if (m_defaultSettings == nullptr) {
    m_defaultSettings = CreateXmlDocument();
    if (m_defaultSettings != nullptr && m_state == ScannerReading) {
      CScannerDriverParams(Library(), m_handle, m_name)
          .WriteCurrentValues(m_defaultSettings, m_enabled, m_allDecodersEnabled);
    }
  }
  LogFormat(LogMessage, u"Scanner :%s going to set default settings.", m_name);
  ApplySettings(m_defaultSettings);
  LogFormat(LogMessage, u"Scanner :%s default configuration completed.", m_name);

  LogFormat(LogMessage, u"Scanner :%s going to set user settings.", m_name);
  const uint32_t result = ApplySettings(m_userSettings);
  m_configurationChanged = false;
  LogFormat(LogMessage, u"Scanner :%s user configuration completed.", m_name);
  return result;
}
