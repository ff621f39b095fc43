// Trevik32.dll of the virtual device: the maker's scanner driver library, with the
// entries of Scanner/ScannerApi.h. Its scanners are the device's (Scanner/
// PlatformScanner.h): the labels a test or the device console scans reach the reads
// waiting here. Label buffers and parameter records are kept in the calling process.
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

#include "Modules/PlatformModules.h"
#include "Scanner/PlatformScanner.h"
#include "Scanner/ScannerApi.h"
#include "Scanner/ScannerDriver.h"
#include "Scanner/Trevik/LabelBuffer.h"
#include "Scanner/Trevik/ScannerParams.h"

namespace {

namespace Driver = Platform::Scanner::Driver;
using Platform::Scanner::ScannerSetup;
using Trevik::Record;

// Exports the scanner driver's C entries, most of which pass their arguments to the Driver, label
// buffer or parameter record functions and return the result unchanged. Scanner enumeration is the
// one part with state here: SCAN_FindFirst_W stores a snapshot under a new handle, SCAN_FindNext_W
// steps through it and SCAN_FindClose drops it, with g_findLock guarding the shared map. A read
// takes a label from the driver and copies it into a buffer obtained from SCAN_AllocateBuffer_W.
// The minimum below ends right after the friendly name, so a caller's find record may lack room
// for the kind flags.
constexpr size_t kFindRecordMinimum = SCAN_FIND_OFFSET_FRIENDLY_NAME + SCAN_FIND_FRIENDLY_NAME_UNITS * sizeof(WCHAR);

// Enumerations in progress: the present scanners as they were at SCAN_FindFirst_W.
struct Enumeration {
  std::vector<ScannerSetup> scanners;
  // Index of the scanner the next SCAN_FindNext_W delivers; it starts at 1 once SCAN_FindFirst_W
  // has delivered element 0.
  size_t next = 0;
};
// Guards both g_nextFind and the map from Enumerations(); hold it for every use of either.
std::mutex g_findLock;
SCAN_FIND_HANDLE g_nextFind = 0;
std::map<SCAN_FIND_HANDLE, Enumeration>& Enumerations() {
  static std::map<SCAN_FIND_HANDLE, Enumeration> enumerations;  // freed when the library is unloaded
  return enumerations;
}

// Copies bytes because the record is raw caller memory with no promised alignment. There is no
// bounds check, so the caller must know that offset + 4 lies within the record.
void PutWord(void* record, size_t offset, DWORD value) {
  std::memcpy(static_cast<BYTE*>(record) + offset, &value, sizeof value);
}

// Writes no terminator: at most units - 1 characters are copied, and the field must already be
// zeroed so that the last unit ends the text. With units of 8, a 12-character name is cut to 7. A
// units value of 0 would wrap around, so it must be at least 1.
void PutText(void* record, size_t offset, size_t units, const std::u16string& text) {
  const size_t count = std::min(text.size(), units - 1);
  std::memcpy(static_cast<BYTE*>(record) + offset, text.data(), count * sizeof(WCHAR));
}

// The description of one scanner: names, and the kind flags only when the scanner has them.
void FillFindRecord(void* record, const ScannerSetup& scanner) {
  DWORD allocated = 0;
  std::memcpy(&allocated, record, sizeof allocated);
  // Clears no more than the caller allocated and no more than the full record. The subtraction
  // below needs at least 8 here, which FindRecordFits ensures by refusing shorter records before
  // this function is called.
  const size_t clear = std::min<size_t>(allocated, SCAN_FIND_RECORD_SIZE);
  // Starts at byte 8 so that the allocated size at the front survives. The zeros also terminate
  // the two texts copied next.
  std::memset(static_cast<BYTE*>(record) + 8, 0, clear - 8);
  PutText(record, SCAN_FIND_OFFSET_NAME, SCAN_FIND_NAME_UNITS, scanner.name);
  PutText(record, SCAN_FIND_OFFSET_FRIENDLY_NAME, SCAN_FIND_FRIENDLY_NAME_UNITS, scanner.friendlyName);
  DWORD used = static_cast<DWORD>(kFindRecordMinimum);
  // The kind is written only if it also fits the caller's record. Otherwise the used size stays at
  // the minimum, which tells the caller that no kind was supplied.
  if (scanner.hasKind && allocated >= SCAN_FIND_OFFSET_KIND + 4) {
    PutWord(record, SCAN_FIND_OFFSET_KIND, scanner.kind);
    used = static_cast<DWORD>(SCAN_FIND_OFFSET_KIND + 4);
  }
  PutWord(record, SCAN_OFFSET_USED, used);
}

// Must pass before FillFindRecord runs, since that function writes both names without checking
// again. The size is the one the caller declared in the first four bytes, so at least those must
// be readable.
bool FindRecordFits(const void* record) {
  if (record == nullptr) return false;
  DWORD allocated = 0;
  std::memcpy(&allocated, record, sizeof allocated);
  return allocated >= kFindRecordMinimum;
}

}  // namespace

extern "C" ORVANE_EXPORT DWORD SCAN_FindFirst_W(void* findRecord, SCAN_FIND_HANDLE* findHandle) {
  if (!FindRecordFits(findRecord) || findHandle == nullptr) return SCAN_E_INVALID_ARGUMENT;
  *findHandle = 0;
  // The snapshot is built and the record filled before the lock is taken; the lock covers only
  // choosing the handle and storing the entry.
  Enumeration enumeration;
  for (ScannerSetup& scanner : Platform::Scanner::ListScanners())
    if (scanner.present) enumeration.scanners.push_back(std::move(scanner));
  // With no scanner present nothing is stored and the handle stays 0, so there is nothing to
  // close.
  if (enumeration.scanners.empty()) return SCAN_E_NO_MORE_SCANNERS;
  FillFindRecord(findRecord, enumeration.scanners[0]);
  enumeration.next = 1;
  std::lock_guard<std::mutex> lock(g_findLock);
  // Skips 0, which callers see as no enumeration, and any handle still open should the counter
  // come round again. The first handle given out is 1.
  do {
    ++g_nextFind;
  } while (g_nextFind == 0 || Enumerations().count(g_nextFind) != 0);
  Enumerations()[g_nextFind] = std::move(enumeration);
  *findHandle = g_nextFind;
  return SCAN_SUCCESS;
}

extern "C" ORVANE_EXPORT DWORD SCAN_FindNext_W(void* findRecord, SCAN_FIND_HANDLE findHandle) {
  if (!FindRecordFits(findRecord)) return SCAN_E_INVALID_ARGUMENT;
  // Held until the record is filled: a concurrent SCAN_FindClose cannot erase the entry in use,
  // and two threads sharing a handle receive different scanners.
  std::lock_guard<std::mutex> lock(g_findLock);
  const auto found = Enumerations().find(findHandle);
  if (found == Enumerations().end()) return SCAN_E_INVALID_HANDLE;
  Enumeration& enumeration = found->second;
  // Reaching the end does not remove the enumeration, so further calls get the same answer until
  // SCAN_FindClose. With two scanners, the first SCAN_FindNext_W delivers index 1 and the second
  // finds next at 2 and stops.
  if (enumeration.next >= enumeration.scanners.size()) return SCAN_E_NO_MORE_SCANNERS;
  FillFindRecord(findRecord, enumeration.scanners[enumeration.next++]);
  return SCAN_SUCCESS;
}

extern "C" ORVANE_EXPORT DWORD SCAN_FindClose(SCAN_FIND_HANDLE findHandle) {
  std::lock_guard<std::mutex> lock(g_findLock);
  // The erase count tells whether the handle was open, so closing it twice gives
  // SCAN_E_INVALID_HANDLE the second time.
  return Enumerations().erase(findHandle) != 0 ? SCAN_SUCCESS : SCAN_E_INVALID_HANDLE;
}

extern "C" ORVANE_EXPORT DWORD SCAN_Open(LPCWSTR name, SCAN_HANDLE* handle) { return Driver::Open(name, handle); }
extern "C" ORVANE_EXPORT DWORD SCAN_Enable(SCAN_HANDLE handle) { return Driver::Enable(handle); }
extern "C" ORVANE_EXPORT DWORD SCAN_Disable(SCAN_HANDLE handle) { return Driver::Disable(handle); }
extern "C" ORVANE_EXPORT DWORD SCAN_Flush(SCAN_HANDLE handle) { return Driver::Flush(handle); }
extern "C" ORVANE_EXPORT DWORD SCAN_Close(SCAN_HANDLE handle) { return Driver::Close(handle); }

extern "C" ORVANE_EXPORT void* SCAN_AllocateBuffer_W(BOOL text, DWORD size) {
  return Trevik::AllocateLabelBuffer(text, size);
}

extern "C" ORVANE_EXPORT DWORD SCAN_DeallocateBuffer_W(void* labelBuffer) {
  return Trevik::DeallocateLabelBuffer(labelBuffer);
}

extern "C" ORVANE_EXPORT DWORD SCAN_ReadLabelWait_W(SCAN_HANDLE handle, void* labelBuffer, DWORD timeout) {
  // Checked before the read, so that a wrong buffer neither waits nor takes a label that could not
  // be delivered.
  if (!Trevik::IsLabelBuffer(labelBuffer)) return SCAN_E_INVALID_ARGUMENT;
  Platform::Scanner::ScannerLabel label;
  const DWORD result = Driver::Read(handle, timeout, &label);
  if (result != SCAN_SUCCESS) return result;
  // A read can succeed and still bring a label that carries a failure of its own. That code
  // becomes the entry's result, and the label buffer is left unfilled.
  if (label.result != SCAN_SUCCESS) return label.result;
  return Trevik::FillLabelBuffer(labelBuffer, label);
}

extern "C" ORVANE_EXPORT DWORD SCAN_SetSoftTrigger(SCAN_HANDLE handle, DWORD* pull) {
  // The value is read through the pointer here, so null has to be refused before the driver is
  // called.
  if (pull == nullptr) return SCAN_E_INVALID_ARGUMENT;
  return Driver::SetSoftTrigger(handle, *pull);
}

extern "C" ORVANE_EXPORT DWORD SCAN_RegisterScanMessage(SCAN_HANDLE handle, HWND window, UINT message) {
  return Driver::RegisterWindow(handle, window, message);
}

extern "C" ORVANE_EXPORT DWORD SCAN_DeregisterScanMessage(SCAN_HANDLE handle) {
  return Driver::DeregisterWindow(handle);
}

// The record entries from here on check nothing themselves; null records and handles that are not
// open are answered by the Trevik functions. For those using GetRecord and SetRecord, the Record
// value alone selects what is read or stored.
extern "C" ORVANE_EXPORT DWORD SCAN_GetSupportedDecoders(SCAN_HANDLE handle, void* list) {
  return Trevik::GetRecord(handle, Record::SupportedDecoders, list);
}
extern "C" ORVANE_EXPORT DWORD SCAN_GetEnabledDecoders(SCAN_HANDLE handle, void* list) {
  return Trevik::GetRecord(handle, Record::EnabledDecoders, list);
}
extern "C" ORVANE_EXPORT DWORD SCAN_SetEnabledDecoders(SCAN_HANDLE handle, void* list) {
  return Trevik::SetRecord(handle, Record::EnabledDecoders, list);
}
extern "C" ORVANE_EXPORT DWORD SCAN_GetDecoderParams(SCAN_HANDLE handle, BYTE* decoder, void* record) {
  return Trevik::GetDecoderParams(handle, decoder, record);
}
extern "C" ORVANE_EXPORT DWORD SCAN_SetDecoderParams(SCAN_HANDLE handle, BYTE* decoder, void* record) {
  return Trevik::SetDecoderParams(handle, decoder, record);
}
extern "C" ORVANE_EXPORT DWORD SCAN_GetUPCEANParams(SCAN_HANDLE handle, void* record) {
  return Trevik::GetRecord(handle, Record::UpcEan, record);
}
extern "C" ORVANE_EXPORT DWORD SCAN_SetUPCEANParams(SCAN_HANDLE handle, void* record) {
  return Trevik::SetRecord(handle, Record::UpcEan, record);
}
extern "C" ORVANE_EXPORT DWORD SCAN_GetReaderParams(SCAN_HANDLE handle, void* record) {
  return Trevik::GetRecord(handle, Record::Reader, record);
}
extern "C" ORVANE_EXPORT DWORD SCAN_SetReaderParams(SCAN_HANDLE handle, void* record) {
  return Trevik::SetRecord(handle, Record::Reader, record);
}
extern "C" ORVANE_EXPORT DWORD SCAN_GetInterfaceParams(SCAN_HANDLE handle, void* record) {
  return Trevik::GetRecord(handle, Record::Interface, record);
}
extern "C" ORVANE_EXPORT DWORD SCAN_SetInterfaceParams(SCAN_HANDLE handle, void* record) {
  return Trevik::SetRecord(handle, Record::Interface, record);
}
extern "C" ORVANE_EXPORT DWORD SCAN_GetScanParameters_W(SCAN_HANDLE handle, void* record) {
  return Trevik::GetRecord(handle, Record::Scan, record);
}
extern "C" ORVANE_EXPORT DWORD SCAN_SetScanParameters_W(SCAN_HANDLE handle, void* record) {
  return Trevik::SetRecord(handle, Record::Scan, record);
}
extern "C" ORVANE_EXPORT DWORD SCAN_GetDeviceInfo(SCAN_HANDLE handle, void* record) {
  return Trevik::GetRecord(handle, Record::DeviceInfo, record);
}

extern "C" ORVANE_EXPORT DWORD SCAN_VKNGetSupportedAttributes(SCAN_HANDLE handle, DWORD* attributes, DWORD* count) {
  return Trevik::VknSupported(handle, attributes, count);
}
// The unnamed DWORD is accepted for the signature but not passed on; VknGet works from the handle
// and the record alone.
extern "C" ORVANE_EXPORT DWORD SCAN_VKNGetAttribute(SCAN_HANDLE handle, DWORD, void* attributeRecord) {
  return Trevik::VknGet(handle, attributeRecord);
}
extern "C" ORVANE_EXPORT DWORD SCAN_VKNSetAttribute(SCAN_HANDLE handle, void* attributeRecord) {
  return Trevik::VknSet(handle, attributeRecord);
}
