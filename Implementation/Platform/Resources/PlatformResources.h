// Resources of a module: string tables, icons, bitmaps, accelerator tables, menu and
// dialog templates, read by id or name with the module's instance handle (LoadStringW,
// LoadIconW, LoadBitmapW, LoadAcceleratorsW, FindResourceW).
//
// A module's resources are written in a resource file (<Module>.resources) and compiled
// into the module by orvane_add_resources (cmake/OrvaneResources.cmake). When the module
// is loaded its tables register with the platform under the module's load address.
// A module handle finds them when it is the module's handle from LoadLibraryW or
// GetModuleHandleW (the dlopen handle), its load address, or null for the program.
//
// Nothing is drawn: an icon or bitmap handle records which module, id and image file it
// came from, so a test or a stand-in for the tray can tell what is shown
// (Platform::DescribeIcon, Platform::DescribeBitmap). Bitmaps are the painting area's
// bitmaps (DeleteObject, SelectObject, GetObjectW) of the image's size. Accelerator
// tables are the window area's (LoadAcceleratorsW, TranslateAcceleratorW); this area
// hands them the entries.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Base/PlatformTypes.h"
#include "Windows/PlatformWindows.h"

using HRSRC = HANDLE;
using HGLOBAL = HANDLE;

#ifndef MAKEINTRESOURCEW
#define MAKEINTRESOURCEW(i) (reinterpret_cast<LPWSTR>(static_cast<uintptr_t>(static_cast<WORD>(i))))
#endif
#ifndef MAKEINTRESOURCE
#define MAKEINTRESOURCE(i) MAKEINTRESOURCEW(i)
#endif
#ifndef IS_INTRESOURCE
#define IS_INTRESOURCE(r) ((reinterpret_cast<uintptr_t>(r) >> 16) == 0)
#endif

// Resource types that FindResourceW finds. The templates' layouts are described in
// Resources/Compiler/ResourceTemplates.h.
#define RT_MENU MAKEINTRESOURCEW(4)
#define RT_DIALOG MAKEINTRESOURCEW(5)

// Error codes of the resource functions besides ERROR_RESOURCE_NAME_NOT_FOUND (no
// resource of that id or name).
inline constexpr DWORD ERROR_RESOURCE_DATA_NOT_FOUND = 1812;  // the module has no resources
inline constexpr DWORD ERROR_RESOURCE_TYPE_NOT_FOUND = 1813;  // no resource of that type
inline constexpr DWORD ERROR_INVALID_ICON_HANDLE = 1414;

extern "C" {
// Copies string <id> into buffer: at most bufferMax-1 units (never half of a surrogate
// pair) and a terminating 0; returns the units copied. A missing string returns 0 and
// leaves the buffer empty. With bufferMax 0, buffer receives a pointer to the module's
// read-only, 0-terminated text (it stays valid while the module is loaded) and the
// result is its length.
int LoadStringW(HINSTANCE instance, UINT id, LPWSTR buffer, int bufferMax);

// The icon <name> of the module. Icons loaded this way are shared: loading the same icon
// again gives the same handle, DestroyIcon leaves it alone, and it lives as long as the
// module stays loaded.
HICON LoadIconW(HINSTANCE instance, LPCWSTR name);
BOOL DestroyIcon(HICON icon);

// A new bitmap of the image's size for the bitmap <name> of the module on each call;
// DeleteObject frees it.
HBITMAP LoadBitmapW(HINSTANCE instance, LPCWSTR name);

// A menu or dialog template of the module: FindResourceW finds it, LoadResource and
// LockResource give its bytes (read-only, valid while the module is loaded, aligned to
// 4 bytes), SizeofResource their count. FreeResource has nothing to free.
HRSRC FindResourceW(HMODULE module, LPCWSTR name, LPCWSTR type);
HGLOBAL LoadResource(HMODULE module, HRSRC resource);
LPVOID LockResource(HGLOBAL loaded);
DWORD SizeofResource(HMODULE module, HRSRC resource);
BOOL FreeResource(HGLOBAL loaded);
}

namespace Platform {

// Where an icon or bitmap handle came from.
struct ResourceImageInfo {
  const void* moduleBase = nullptr;  // the load address of the module
  std::string modulePath;            // the module's host file, as the loader names it
  WORD id = 0;                       // the resource's number; 0 when it has a name
  std::u16string name;               // the resource's name; empty when it has a number
  std::u16string fileName;           // the image file of the resource file, without folders
  int width = 0;                     // the image's size in pixels (an icon's first image)
  int height = 0;
};

// Empty for a handle that is not (or no longer) a loaded icon or bitmap.
std::optional<ResourceImageInfo> DescribeIcon(HICON icon);
std::optional<ResourceImageInfo> DescribeBitmap(HBITMAP bitmap);

// The entries of the accelerator table <name> of the module; false when it has none.
// LoadAcceleratorsW reads resources through this (the window area's resource hook).
bool LoadAcceleratorResource(HINSTANCE instance, LPCWSTR name, std::vector<ACCEL>& entries);

}  // namespace Platform
