// The change-notification functions: handles of the process's handle table that stand
// on a kernel event, so the waits accept them.
#include "Base/BaseHooks.h"
#include "FileNotify/CChangeNotification.h"
#include "FileNotify/PlatformFileNotify.h"
#include "Files/PlatformFiles.h"

using Platform::CChangeNotification;

// Checks the arguments of the change-notification calls and hands the work to a
// CChangeNotification kept in the handle table. The first call creates and inserts that object;
// the later ones look it up from the handle, fail with ERROR_INVALID_HANDLE when there is none,
// and otherwise re-arm it, take a record or close it.
extern "C" HANDLE FindFirstChangeNotificationW(LPCWSTR pathName, BOOL watchSubtree, DWORD notifyFilter) {
  // FILE_NOTIFY_CHANGE_CEGETINFO alone is refused, because it says how changes are delivered and
  // not which ones count.
  if (pathName == nullptr || (notifyFilter & (FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_LAST_WRITE)) == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  if (watchSubtree) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return INVALID_HANDLE_VALUE;
  }
  const std::string folder = Platform::DevicePathToHost(pathName);
  if (folder.empty()) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  std::shared_ptr<CChangeNotification> notification = CChangeNotification::Create(folder, notifyFilter);
  // The last error is left as it stands after Create.
  if (!notification) return INVALID_HANDLE_VALUE;
  return Platform::InsertHandle(std::move(notification));
}

extern "C" BOOL FindNextChangeNotification(HANDLE change) {
  std::shared_ptr<CChangeNotification> notification = Platform::LookupHandleAs<CChangeNotification>(change);
  if (!notification) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return notification->Rearm();
}

extern "C" BOOL FindCloseChangeNotification(HANDLE change) {
  // The type is tested first because CloseHandle would also close a handle of another kind.
  if (!Platform::LookupHandleAs<CChangeNotification>(change)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return CloseHandle(change);
}

extern "C" BOOL CeGetFileNotificationInfo(HANDLE change, DWORD, LPVOID buffer, DWORD bufferLength,
                                          LPDWORD bytesReturned, LPDWORD bytesAvailable) {
  // The shared pointer keeps the object alive until the call returns, even if another thread
  // closes the handle meanwhile.
  std::shared_ptr<CChangeNotification> notification = Platform::LookupHandleAs<CChangeNotification>(change);
  if (!notification) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return notification->TakeRecord(buffer, bufferLength, bytesReturned, bytesAvailable);
}
