// The records a module's compiled resources are made of, and the calls with which a
// module hands them to the platform. Only the source that orvane_add_resources
// generates for a module includes this header.
//
// The generated source registers its table from a load-time constructor of the module
// with the address of the table itself: the platform resolves that address to the
// module's load address (dladdr), so no exported symbol of the module is needed. The
// matching unload-time destructor withdraws the table before the module's memory goes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Base/PlatformTypes.h"
#include "Resources/PlatformResources.h"

namespace Platform {

// A resource's name: a number (name null) or a text name, matched without regard to case.
struct ResourceName {
  WORD id;
  const WCHAR* name;
};

struct ResourceString {
  WORD id;
  UINT length;        // in UTF-16 units, without the terminator
  const WCHAR* text;  // 0-terminated
};

struct ResourceImage {
  ResourceName name;
  const WCHAR* fileName;  // the image file's name, 0-terminated
  int32_t width;          // in pixels
  int32_t height;
  WORD bitsPerPixel;
};

struct ResourceAcceleratorTable {
  ResourceName name;
  const ACCEL* entries;
  size_t count;
};

// A resource kept as bytes (a menu or dialog template), read with FindResourceW.
struct ResourceData {
  ResourceName type;
  ResourceName name;
  const void* bytes;
  DWORD size;
};

struct ResourceTable {
  const ResourceString* strings;  // sorted by id, ids unique
  size_t stringCount;
  const ResourceImage* icons;
  size_t iconCount;
  const ResourceImage* bitmaps;
  size_t bitmapCount;
  const ResourceAcceleratorTable* accelerators;
  size_t acceleratorCount;
  const ResourceData* data;
  size_t dataCount;
};

// anyAddressInModule is any address inside the registering module; table must stay
// valid until UnregisterModuleResources(table).
void RegisterModuleResources(const void* anyAddressInModule, const ResourceTable* table);
void UnregisterModuleResources(const ResourceTable* table);

}  // namespace Platform
