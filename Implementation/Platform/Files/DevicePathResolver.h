// Resolution of device paths to host paths, for the file functions of this area.
#pragma once

#include <string>

#include "Base/PlatformTypes.h"

namespace Platform {

struct ResolvedPath {
  std::string host;             // host path below the device root; empty on error
  DWORD error = ERROR_SUCCESS;  // ERROR_PATH_NOT_FOUND (no device root), ERROR_INVALID_NAME, ...
  bool ok() const { return error == ERROR_SUCCESS; }
};

// Maps a device path as DevicePathToHost describes, and says why when it cannot:
// no device root, a null or empty path, or ".." that would leave the root.
ResolvedPath ResolveDevicePath(LPCWSTR devicePath);

// The device's own housekeeping folder (<root>/.device), created on first use with
// owner-only access. Empty when there is no device root or it cannot be created.
std::string DeviceStateFolder();

// The last component of a host path and the folder that holds it.
std::string HostParent(const std::string& hostPath);
std::string HostLeaf(const std::string& hostPath);

}  // namespace Platform
