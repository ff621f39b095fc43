// CScannerLibrary: the binding of the scanner driver library \Windows\Trevik32.dll,
// loaded by name at the first scanner enumeration and freed when the scanner input
// ends. Every entry is looked up by name; a missing entry stays null, and its call
// operation then answers SCAN_E_ENTRY_MISSING without calling anything (as it does
// when a required argument is null), so callers treat a missing library or entry
// like any failure.
//
// A plain record: scanner threads call through a copy taken for the call; the record
// itself changes only in Load and Free, on the engine's thread, while no scanner runs.
#pragma once

#include "Scanner/ScannerApi.h"

struct CScannerLibrary {
  HMODULE Module = nullptr;
  ScanFindFirstEntry FindFirst = nullptr;
  ScanFindNextEntry FindNext = nullptr;
  ScanFindCloseEntry FindClose = nullptr;
  ScanOpenEntry Open = nullptr;
  ScanHandleEntry Enable = nullptr;
  ScanHandleEntry Disable = nullptr;
  ScanHandleEntry Flush = nullptr;
  ScanHandleEntry Close = nullptr;
  ScanAllocateBufferEntry AllocateBuffer = nullptr;
  ScanDeallocateBufferEntry DeallocateBuffer = nullptr;
  ScanReadLabelWaitEntry ReadLabelWait = nullptr;
  ScanSetSoftTriggerEntry SetSoftTrigger = nullptr;
  ScanRegisterScanMessageEntry RegisterScanMessage = nullptr;
  ScanHandleEntry DeregisterScanMessage = nullptr;
  ScanRecordEntry GetSupportedDecoders = nullptr;
  ScanRecordEntry GetEnabledDecoders = nullptr;
  ScanRecordEntry SetEnabledDecoders = nullptr;
  ScanDecoderRecordEntry GetDecoderParams = nullptr;
  ScanDecoderRecordEntry SetDecoderParams = nullptr;
  ScanRecordEntry GetUpcEanParams = nullptr;
  ScanRecordEntry SetUpcEanParams = nullptr;
  ScanRecordEntry GetReaderParams = nullptr;
  ScanRecordEntry SetReaderParams = nullptr;
  ScanRecordEntry GetInterfaceParams = nullptr;
  ScanRecordEntry SetInterfaceParams = nullptr;
  ScanRecordEntry GetScanParameters = nullptr;
  ScanRecordEntry SetScanParameters = nullptr;
  ScanRecordEntry GetDeviceInfo = nullptr;
  ScanVknSupportedEntry VknGetSupportedAttributes = nullptr;
  ScanVknGetEntry VknGetAttribute = nullptr;
  ScanVknSetEntry VknSetAttribute = nullptr;

  // 1 when loaded (also when it already was); 0 with every entry null when the library
  // cannot be loaded. Entries are never looked up again while loaded.
  DWORD Load();
  // 1 after freeing the library and clearing the record; 0 when it was not loaded.
  DWORD Free();
  bool IsLoaded() const { return Module != nullptr; }

  // The call operations: the library's result, or SCAN_E_ENTRY_MISSING.
  DWORD CallFindFirst(void* findRecord, SCAN_FIND_HANDLE* findHandle) const;
  DWORD CallFindNext(void* findRecord, SCAN_FIND_HANDLE findHandle) const;
  DWORD CallFindClose(SCAN_FIND_HANDLE findHandle) const;
  DWORD CallOpen(LPCWSTR name, SCAN_HANDLE* handle) const;
  DWORD CallEnable(SCAN_HANDLE handle) const;
  DWORD CallDisable(SCAN_HANDLE handle) const;
  DWORD CallFlush(SCAN_HANDLE handle) const;
  DWORD CallClose(SCAN_HANDLE handle) const;
  // Null when the entry is missing or the library fails (reason in the last error).
  void* CallAllocateBuffer(BOOL text, DWORD size) const;
  DWORD CallDeallocateBuffer(void* labelBuffer) const;
  DWORD CallReadLabelWait(SCAN_HANDLE handle, void* labelBuffer, DWORD timeout) const;
  DWORD CallSetSoftTrigger(SCAN_HANDLE handle, DWORD* pull) const;
  DWORD CallRegisterScanMessage(SCAN_HANDLE handle, HWND window, UINT message) const;
  DWORD CallDeregisterScanMessage(SCAN_HANDLE handle) const;
  DWORD CallGetSupportedDecoders(SCAN_HANDLE handle, void* decoderList) const;
  DWORD CallGetEnabledDecoders(SCAN_HANDLE handle, void* decoderList) const;
  DWORD CallSetEnabledDecoders(SCAN_HANDLE handle, void* decoderList) const;
  DWORD CallGetDecoderParams(SCAN_HANDLE handle, BYTE* decoder, void* record) const;
  DWORD CallSetDecoderParams(SCAN_HANDLE handle, BYTE* decoder, void* record) const;
  DWORD CallGetUpcEanParams(SCAN_HANDLE handle, void* record) const;
  DWORD CallSetUpcEanParams(SCAN_HANDLE handle, void* record) const;
  DWORD CallGetReaderParams(SCAN_HANDLE handle, void* record) const;
  DWORD CallSetReaderParams(SCAN_HANDLE handle, void* record) const;
  DWORD CallGetInterfaceParams(SCAN_HANDLE handle, void* record) const;
  DWORD CallSetInterfaceParams(SCAN_HANDLE handle, void* record) const;
  DWORD CallGetScanParameters(SCAN_HANDLE handle, void* record) const;
  DWORD CallSetScanParameters(SCAN_HANDLE handle, void* record) const;
  DWORD CallGetDeviceInfo(SCAN_HANDLE handle, void* record) const;
  DWORD CallVknGetSupportedAttributes(SCAN_HANDLE handle, DWORD* attributes, DWORD* count) const;
  DWORD CallVknGetAttribute(SCAN_HANDLE handle, DWORD reserved, void* attributeRecord) const;
  DWORD CallVknSetAttribute(SCAN_HANDLE handle, void* attributeRecord) const;
};
