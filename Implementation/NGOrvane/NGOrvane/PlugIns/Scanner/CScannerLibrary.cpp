// CScannerLibrary: loading \Windows\Trevik32.dll, binding each entry by name, freeing
// it, and the null-safe call operations. A call whose entry is missing or whose
// required argument is null answers SCAN_E_ENTRY_MISSING without reaching the library.
#include "CScannerLibrary.h"

#include "FileNames.h"
#include "Modules/PlatformModules.h"

namespace {

// Fills one table of function pointers from the driver's exports at run time and puts a guard in
// front of each call. Load and Free change Module and the pointers together, so the record is
// either wholly empty or belongs to one loaded module. The call operations only read the table:
// each tests its pointer and whatever arguments it requires, then hands the library's own result
// back unchanged. Entries that share a signature go through CallRecord or CallDecoderRecord. Bind
// casts to the type of the field it is given, so that type must match the export's real signature.
template <class Entry> void Bind(HMODULE module, LPCWSTR name, Entry& entry) {
  entry = reinterpret_cast<Entry>(GetProcAddressW(module, name));
}

}  // namespace

DWORD CScannerLibrary::Load() {
  // A set Module ends the call before LoadLibraryW can raise the module's load count, so the one
  // FreeLibrary in Free balances it.
  if (Module != nullptr) return 1;
  HMODULE module = LoadLibraryW(FileNames::kScannerDriverLibrary);
  // Assigning a fresh record nulls every pointer, so a failed load leaves nothing half set and a
  // later Load can try again.
  if (module == nullptr) {
    *this = CScannerLibrary();
    return 0;
  }
  // Success depends on the module alone. If SCAN_Flush were absent, Load would still return 1,
  // CallFlush would answer SCAN_E_ENTRY_MISSING and the other calls would work.
  Module = module;
  // Export lookup is case-sensitive, and a misspelt name raises no error here: it shows only
  // later, as a call that answers SCAN_E_ENTRY_MISSING.
  Bind(module, u"SCAN_FindFirst_W", FindFirst);
  Bind(module, u"SCAN_FindNext_W", FindNext);
  Bind(module, u"SCAN_FindClose", FindClose);
  Bind(module, u"SCAN_Open", Open);
  Bind(module, u"SCAN_Enable", Enable);
  Bind(module, u"SCAN_Disable", Disable);
  Bind(module, u"SCAN_Flush", Flush);
  Bind(module, u"SCAN_Close", Close);
  Bind(module, u"SCAN_AllocateBuffer_W", AllocateBuffer);
  Bind(module, u"SCAN_DeallocateBuffer_W", DeallocateBuffer);
  Bind(module, u"SCAN_ReadLabelWait_W", ReadLabelWait);
  Bind(module, u"SCAN_SetSoftTrigger", SetSoftTrigger);
  Bind(module, u"SCAN_RegisterScanMessage", RegisterScanMessage);
  Bind(module, u"SCAN_DeregisterScanMessage", DeregisterScanMessage);
  Bind(module, u"SCAN_GetSupportedDecoders", GetSupportedDecoders);
  Bind(module, u"SCAN_GetEnabledDecoders", GetEnabledDecoders);
  Bind(module, u"SCAN_SetEnabledDecoders", SetEnabledDecoders);
  Bind(module, u"SCAN_GetDecoderParams", GetDecoderParams);
  Bind(module, u"SCAN_SetDecoderParams", SetDecoderParams);
  // The export writes UPCEAN in capitals, unlike the field, and the string has to keep that
  // spelling.
  Bind(module, u"SCAN_GetUPCEANParams", GetUpcEanParams);
  Bind(module, u"SCAN_SetUPCEANParams", SetUpcEanParams);
  Bind(module, u"SCAN_GetReaderParams", GetReaderParams);
  Bind(module, u"SCAN_SetReaderParams", SetReaderParams);
  Bind(module, u"SCAN_GetInterfaceParams", GetInterfaceParams);
  Bind(module, u"SCAN_SetInterfaceParams", SetInterfaceParams);
  Bind(module, u"SCAN_GetScanParameters_W", GetScanParameters);
  Bind(module, u"SCAN_SetScanParameters_W", SetScanParameters);
  Bind(module, u"SCAN_GetDeviceInfo", GetDeviceInfo);
  Bind(module, u"SCAN_VKNGetSupportedAttributes", VknGetSupportedAttributes);
  Bind(module, u"SCAN_VKNGetAttribute", VknGetAttribute);
  Bind(module, u"SCAN_VKNSetAttribute", VknSetAttribute);
  return 1;
}

DWORD CScannerLibrary::Free() {
  if (Module == nullptr) return 0;
  // The module is released first because the reset below wipes the handle. Copies of the record
  // keep their old pointers, so none may be called after this point.
  FreeLibrary(Module);
  *this = CScannerLibrary();
  return 1;
}

DWORD CScannerLibrary::CallFindFirst(void* findRecord, SCAN_FIND_HANDLE* findHandle) const {
  // Only the record is required; findHandle goes to the library as given.
  if (FindFirst == nullptr || findRecord == nullptr) return SCAN_E_ENTRY_MISSING;
  return FindFirst(findRecord, findHandle);
}

DWORD CScannerLibrary::CallFindNext(void* findRecord, SCAN_FIND_HANDLE findHandle) const {
  if (FindNext == nullptr || findRecord == nullptr) return SCAN_E_ENTRY_MISSING;
  return FindNext(findRecord, findHandle);
}

DWORD CScannerLibrary::CallFindClose(SCAN_FIND_HANDLE findHandle) const {
  // A handle of 0 counts as no search, so a search that never started is not closed in the
  // library.
  if (FindClose == nullptr || findHandle == 0) return SCAN_E_ENTRY_MISSING;
  return FindClose(findHandle);
}

DWORD CScannerLibrary::CallOpen(LPCWSTR name, SCAN_HANDLE* handle) const {
  // A refused call leaves *handle untouched. A caller that presets it to 0 then holds a value that
  // the other handle calls refuse as well.
  if (Open == nullptr || name == nullptr) return SCAN_E_ENTRY_MISSING;
  return Open(name, handle);
}

DWORD CScannerLibrary::CallEnable(SCAN_HANDLE handle) const {
  if (Enable == nullptr || handle == 0) return SCAN_E_ENTRY_MISSING;
  return Enable(handle);
}

DWORD CScannerLibrary::CallDisable(SCAN_HANDLE handle) const {
  if (Disable == nullptr || handle == 0) return SCAN_E_ENTRY_MISSING;
  return Disable(handle);
}

DWORD CScannerLibrary::CallFlush(SCAN_HANDLE handle) const {
  if (Flush == nullptr || handle == 0) return SCAN_E_ENTRY_MISSING;
  return Flush(handle);
}

DWORD CScannerLibrary::CallClose(SCAN_HANDLE handle) const {
  if (Close == nullptr || handle == 0) return SCAN_E_ENTRY_MISSING;
  return Close(handle);
}

void* CScannerLibrary::CallAllocateBuffer(BOOL text, DWORD size) const {
  if (AllocateBuffer == nullptr) {
    // The result is a pointer and has no room for an error code, so the reason goes where
    // GetLastError finds it.
    SetLastError(SCAN_E_ENTRY_MISSING);
    return nullptr;
  }
  return AllocateBuffer(text, size);
}

DWORD CScannerLibrary::CallDeallocateBuffer(void* labelBuffer) const {
  // A null buffer is answered with the error code, not with success, so cleanup code should expect
  // it when allocation failed.
  if (DeallocateBuffer == nullptr || labelBuffer == nullptr) return SCAN_E_ENTRY_MISSING;
  return DeallocateBuffer(labelBuffer);
}

DWORD CScannerLibrary::CallReadLabelWait(SCAN_HANDLE handle, void* labelBuffer, DWORD timeout) const {
  // The timeout is not tested: any value, 0 included, reaches the library.
  if (ReadLabelWait == nullptr || handle == 0 || labelBuffer == nullptr) return SCAN_E_ENTRY_MISSING;
  return ReadLabelWait(handle, labelBuffer, timeout);
}

DWORD CScannerLibrary::CallSetSoftTrigger(SCAN_HANDLE handle, DWORD* pull) const {
  if (SetSoftTrigger == nullptr || handle == 0 || pull == nullptr) return SCAN_E_ENTRY_MISSING;
  return SetSoftTrigger(handle, pull);
}

DWORD CScannerLibrary::CallRegisterScanMessage(SCAN_HANDLE handle, HWND window, UINT message) const {
  // Message 0 is WM_NULL and counts as not set, just like a null window.
  if (RegisterScanMessage == nullptr || handle == 0 || window == nullptr || message == 0) return SCAN_E_ENTRY_MISSING;
  return RegisterScanMessage(handle, window, message);
}

DWORD CScannerLibrary::CallDeregisterScanMessage(SCAN_HANDLE handle) const {
  if (DeregisterScanMessage == nullptr || handle == 0) return SCAN_E_ENTRY_MISSING;
  return DeregisterScanMessage(handle);
}

namespace {

// Serves reading and writing alike: the entry passed in decides the direction. A null entry is
// caught here, so callers pass their table field without testing it.
DWORD CallRecord(ScanRecordEntry entry, SCAN_HANDLE handle, void* record) {
  if (entry == nullptr || handle == 0 || record == nullptr) return SCAN_E_ENTRY_MISSING;
  return entry(handle, record);
}

DWORD CallDecoderRecord(ScanDecoderRecordEntry entry, SCAN_HANDLE handle, BYTE* decoder, void* record) {
  // The decoder is passed by address, so it needs its own null test beside the record's.
  if (entry == nullptr || handle == 0 || decoder == nullptr || record == nullptr) return SCAN_E_ENTRY_MISSING;
  return entry(handle, decoder, record);
}

}  // namespace

DWORD CScannerLibrary::CallGetSupportedDecoders(SCAN_HANDLE handle, void* decoderList) const {
  // The record is untyped from here on, so the compiler cannot catch a wrong structure; the caller
  // must pass the one that belongs to this entry.
  return CallRecord(GetSupportedDecoders, handle, decoderList);
}

DWORD CScannerLibrary::CallGetEnabledDecoders(SCAN_HANDLE handle, void* decoderList) const {
  return CallRecord(GetEnabledDecoders, handle, decoderList);
}

DWORD CScannerLibrary::CallSetEnabledDecoders(SCAN_HANDLE handle, void* decoderList) const {
  return CallRecord(SetEnabledDecoders, handle, decoderList);
}

DWORD CScannerLibrary::CallGetDecoderParams(SCAN_HANDLE handle, BYTE* decoder, void* record) const {
  return CallDecoderRecord(GetDecoderParams, handle, decoder, record);
}

DWORD CScannerLibrary::CallSetDecoderParams(SCAN_HANDLE handle, BYTE* decoder, void* record) const {
  return CallDecoderRecord(SetDecoderParams, handle, decoder, record);
}

DWORD CScannerLibrary::CallGetUpcEanParams(SCAN_HANDLE handle, void* record) const {
  return CallRecord(GetUpcEanParams, handle, record);
}

DWORD CScannerLibrary::CallSetUpcEanParams(SCAN_HANDLE handle, void* record) const {
  return CallRecord(SetUpcEanParams, handle, record);
}

DWORD CScannerLibrary::CallGetReaderParams(SCAN_HANDLE handle, void* record) const {
  return CallRecord(GetReaderParams, handle, record);
}

DWORD CScannerLibrary::CallSetReaderParams(SCAN_HANDLE handle, void* record) const {
  return CallRecord(SetReaderParams, handle, record);
}

DWORD CScannerLibrary::CallGetInterfaceParams(SCAN_HANDLE handle, void* record) const {
  return CallRecord(GetInterfaceParams, handle, record);
}

DWORD CScannerLibrary::CallSetInterfaceParams(SCAN_HANDLE handle, void* record) const {
  return CallRecord(SetInterfaceParams, handle, record);
}

DWORD CScannerLibrary::CallGetScanParameters(SCAN_HANDLE handle, void* record) const {
  return CallRecord(GetScanParameters, handle, record);
}

DWORD CScannerLibrary::CallSetScanParameters(SCAN_HANDLE handle, void* record) const {
  return CallRecord(SetScanParameters, handle, record);
}

DWORD CScannerLibrary::CallGetDeviceInfo(SCAN_HANDLE handle, void* record) const {
  return CallRecord(GetDeviceInfo, handle, record);
}

DWORD CScannerLibrary::CallVknGetSupportedAttributes(SCAN_HANDLE handle, DWORD* attributes, DWORD* count) const {
  // Only count is required; a null attributes pointer is passed through for the library to judge.
  if (VknGetSupportedAttributes == nullptr || handle == 0 || count == nullptr) return SCAN_E_ENTRY_MISSING;
  return VknGetSupportedAttributes(handle, attributes, count);
}

DWORD CScannerLibrary::CallVknGetAttribute(SCAN_HANDLE handle, DWORD reserved, void* attributeRecord) const {
  if (VknGetAttribute == nullptr || handle == 0 || attributeRecord == nullptr) return SCAN_E_ENTRY_MISSING;
  return VknGetAttribute(handle, reserved, attributeRecord);
}

DWORD CScannerLibrary::CallVknSetAttribute(SCAN_HANDLE handle, void* attributeRecord) const {
  if (VknSetAttribute == nullptr || handle == 0 || attributeRecord == nullptr) return SCAN_E_ENTRY_MISSING;
  return VknSetAttribute(handle, attributeRecord);
}
