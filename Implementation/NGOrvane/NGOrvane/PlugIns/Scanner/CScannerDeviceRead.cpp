// CScannerDevice reading: the read thread, one read of a label from the scanner
// library, the label buffer, the decode feedback after a read, and the delivery of the
// label as a DataPacket down the plug-in's data paths. The label record is checked
// before use (CScannerLabelRecord); a record that does not fit its buffer is refused.
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <string_view>

#include "CCriticalSectionScope.h"
#include "CScannerDevice.h"
#include "CScannerPlugIn.h"
#include "DataPacket.h"
#include "ScannerLabelRecord.h"
#include "Text/PlatformText.h"

namespace {

constexpr DWORD kReaderPauseMs = 5000;
constexpr DWORD kAllocationRetryMs = 1000;

bool ClosesScanner(DWORD result) {
  return result == SCAN_E_NOT_ENABLED || result == SCAN_E_DEVICE_FAILURE || result == SCAN_E_CONNECTION_LOST ||
         result == SCAN_E_DISCONNECTED;
}

}  // namespace

DWORD CScannerDevice::ReadThreadEntry(LPVOID device) { return static_cast<CScannerDevice*>(device)->ReadThread(); }

DWORD CScannerDevice::ReadThread() {
  for (;;) {
    const HANDLE events[] = {m_stop, m_readStart};
    if (WaitForMultipleObjects(2, events, FALSE, INFINITE) != WAIT_OBJECT_0 + 1) break;
    m_readBusy = true;
    ReadLabel();
    if (m_singleScanMode) {
      ResetEvent(m_readStart);
      SetEvent(m_readDone);
    }
    m_readBusy = false;
  }
  return 0;
}

DWORD CScannerDevice::ReadLabel() {
  m_readArmed = true;
  // Read-start again, after marking the read: StopReading either sees the mark (and
  // flushes until the read has ended) or has already reset read-start (no read).
  if (WaitForSingleObject(m_readStart, 0) != WAIT_OBJECT_0) {
    m_readArmed = false;
    return 0;
  }
  const DWORD result = ReadAndDeliver();
  m_readArmed = false;
  return result;
}

DWORD CScannerDevice::ReadAndDeliver() {
  const SCAN_HANDLE handle = m_handle;
  if (handle == 0) return 0;
  if (AllocateLabelBuffer() != 0) {
    // Not at once again: a scanner that cannot give a buffer would flood the log.
    WaitForStop(kAllocationRetryMs);
    return 0;
  }
  const CScannerLibrary library = Library();
  const bool singleScan = m_singleScanMode;
  const bool softTrigger = m_softTrigger;
  const bool readerTrigger = m_readerTriggerMode;
  const DWORD timeout = ((softTrigger && !readerTrigger) || singleScan) ? m_readTimeout.load() : 0;
  const DWORD trigger = (singleScan || softTrigger || readerTrigger) ? 1 : 0;

  DWORD result = 0;
  for (;;) {
    DWORD pull = trigger;
    library.CallSetSoftTrigger(handle, &pull);
    result = library.CallReadLabelWait(handle, m_labelBuffer, timeout);
    DWORD release = 0;
    library.CallSetSoftTrigger(handle, &release);
    // A soft-triggered read that times out is armed again, unless the device stops or
    // stops reading.
    if (timeout == 0 || result != SCAN_E_TIMEOUT || singleScan) break;
    if (WaitForStop(0) || WaitForSingleObject(m_readStart, 0) != WAIT_OBJECT_0) {
      library.CallDeallocateBuffer(m_labelBuffer);
      m_labelBuffer = nullptr;
      return result;
    }
  }

  m_readArmed = false;
  PlayDecodeFeedback(result);
  if (result == SCAN_SUCCESS) DeliverLabel();
  library.CallDeallocateBuffer(m_labelBuffer);
  m_labelBuffer = nullptr;
  LogReadResult(result);

  if (result == SCAN_E_READER_PAUSE) {
    WaitForStop(kReaderPauseMs);
    return result;
  }
  if (ClosesScanner(result)) {
    LogFormat(LogError, u"Scan read failed with error %x. Closing the scanner %s and try to enable again.", result,
              m_name);
    if (!singleScan) Close();
    NotifyReading();
    SetEvent(m_reconfigure);
  }
  return result;
}

DWORD CScannerDevice::AllocateLabelBuffer() {
  LogFormat(LogMessage, u"Scanner : %s going to allocate scan buffer.", m_name);
  const CScannerLibrary library = Library();
  const DWORD size = m_bufferSize;
  const bool text = m_textBuffer;
  if (m_labelBuffer != nullptr && (size > m_labelArea || text != m_labelText)) {
    library.CallDeallocateBuffer(m_labelBuffer);
    m_labelBuffer = nullptr;
  }
  if (m_labelBuffer == nullptr) {
    m_labelBuffer = library.CallAllocateBuffer(text ? TRUE : FALSE, size);
    m_labelText = text;
    m_labelArea = size;
  }
  if (m_labelBuffer != nullptr) {
    LogFormat(LogMessage, u"Scanner : %s scanner buffer successfully allocated.", m_name);
    return 0;
  }
  const DWORD error = GetLastError();
  const auto code = static_cast<int32_t>(error);
  switch (error) {
    case SCAN_E_CONNECTION_LOST:
      LogFormat(LogError, u"Scanner : %s scanner buffer allocation failed due to not enough memory. Error Code - %d",
                m_name, code);
      break;
    case SCAN_E_INVALID_ARGUMENT:
      LogFormat(LogError, u"Scanner : %s scanner buffer allocation failed due to invalid argument. Error Code - %d",
                m_name, code);
      break;
    case SCAN_E_NOT_SUPPORTED:
      LogFormat(LogError, u"Scanner : %s scanner buffer allocation failed. Not supported. Error Code - %d", m_name,
                code);
      break;
    default:
      LogFormat(LogError, u"Scanner : %s scanner buffer allocation failed. Unknown error. Error Code - %d", m_name,
                code);
      break;
  }
  // A failure must not read as success, whatever the last error says.
  return error != 0 ? error : SCAN_E_ENTRY_MISSING;
}

void CScannerDevice::PlayDecodeFeedback(DWORD result) {
  if (result == SCAN_E_READ_CANCELLED) return;
  CScannerPlugIn* plugIn = CScannerPlugIn::Instance();
  if (plugIn == nullptr) return;
  CCriticalSectionScope hold(m_feedbackLock);
  plugIn->PlayFeedback(result == SCAN_SUCCESS ? m_goodDecode : m_badDecode);
}

uint32_t CScannerDevice::DeliverLabel() {
  if (m_labelBuffer == nullptr) return 0;
  const bool text = m_labelText;
  // The record's header and the data area that was asked for; the library may report
  // a smaller area, never a larger one.
  size_t blockBytes = SCAN_LABEL_DEFAULT_DATA_OFFSET + size_t{m_labelArea};
  {
    const CScannerLabelRecord header(m_labelBuffer, SCAN_LABEL_DEFAULT_DATA_OFFSET, text);
    uint32_t area = 0;
    if (header.Word(SCAN_LABEL_OFFSET_DATA_AREA, &area) && area < m_labelArea) {
      blockBytes = SCAN_LABEL_DEFAULT_DATA_OFFSET + size_t{area};
    }
  }
  const CScannerLabelRecord record(m_labelBuffer, blockBytes, text);
  ScannerLabelView label;
  const char16_t* reason = u"";
  if (!record.Parse(&label, &reason)) {
    LogFormat(LogError, u"Scanner : %s label refused: %s. Nothing delivered.", m_name, reason);
    return 0;
  }

  const void* data = label.Data;
  uint32_t units = label.Units;
  std::unique_ptr<char16_t[]> wide;
  std::unique_ptr<uint8_t[]> bytes;
  if (label.Joined) {
    std::string joined;
    joined.reserve(label.SegmentBytes);
    for (const ScannerLabelSegment& segment : label.Segments) {
      joined.append(reinterpret_cast<const char*>(segment.Data), segment.Length);
    }
    if (text) {
      // Segment bytes are UTF-8 text (ASCII stays itself); a NUL ends them.
      const std::u16string converted = Platform::ToUtf16(std::string_view(joined.c_str()));
      const size_t total = size_t{label.Units} + converted.size();
      wide.reset(new (std::nothrow) char16_t[total + 1]);
      if (wide == nullptr) return 0;
      std::memcpy(wide.get(), label.Data, size_t{label.Units} * 2);
      std::memcpy(wide.get() + label.Units, converted.data(), converted.size() * 2);
      data = wide.get();
      units = static_cast<uint32_t>(total);
    } else {
      const size_t total = size_t{label.Units} + joined.size();
      bytes.reset(new (std::nothrow) uint8_t[total + 1]);
      if (bytes == nullptr) return 0;
      std::memcpy(bytes.get(), label.Data, label.Units);
      std::memcpy(bytes.get() + label.Units, joined.data(), joined.size());
      data = bytes.get();
      units = static_cast<uint32_t>(total);
    }
  } else if (text && (reinterpret_cast<uintptr_t>(data) % alignof(char16_t)) != 0) {
    // UTF-16 data at an odd offset is copied so readers see aligned units.
    wide.reset(new (std::nothrow) char16_t[size_t{units} + 1]);
    if (wide == nullptr) return 0;
    std::memcpy(wide.get(), data, size_t{units} * 2);
    data = wide.get();
  }

  std::unique_ptr<uint8_t[]> masked;
  if (!text && m_binaryMode == 2) {
    masked.reset(new (std::nothrow) uint8_t[size_t{units} + 1]);
    if (masked == nullptr) return 0;
    const auto* source = static_cast<const uint8_t*>(data);
    for (uint32_t i = 0; i < units; ++i) masked[i] = static_cast<uint8_t>(source[i] & 0x7F);
    data = masked.get();
  }

  DataPacket packet;
  packet.DataLength = units;
  packet.Data = data;
  packet.Device = static_cast<uint8_t>(m_id & 0xFF);
  packet.Codec = static_cast<uint8_t>(label.Type & 0xFF);
  packet.Source = SourceScanner;
  packet.PacketEncoding = text ? EncodingUtf16 : EncodingBytes;
  packet.ControlCode = 0;
  if (CScannerPlugIn* plugIn = CScannerPlugIn::Instance(); plugIn != nullptr) plugIn->SendToDataPaths(&packet);
  return 0;
}

void CScannerDevice::LogReadResult(DWORD result) {
  if (result == SCAN_SUCCESS) {
    LogFormat(LogMessage, u"Scanner : %s Scanning successfull.", m_name);
    if (m_softTrigger || m_readerTriggerMode) WaitForStop(m_softTriggerPause);
    return;
  }
  if (result == SCAN_E_READ_CANCELLED) return;
  LogFormat(LogError, u"Scanner : %s Scanning failed. Error : %x.", m_name, result);
}
