// The process's records of icon and bitmap handles. A record keeps a copy of what the
// handle names (module, resource name, image file, size), so describing it never reads
// the module's memory.
//
// Icons are handles of this table, shared per module and resource as loading them on
// the device shares them, and dropped when their module unregisters its resources.
// Bitmaps are the painting area's bitmap objects; the table only remembers where each
// came from, for as long as that object lives.
#pragma once

#include <optional>

#include "Resources/ModuleResources.h"

namespace Platform {

HICON SharedIconHandle(const ModuleResources& module, const ResourceImage& icon);
bool IsIconHandle(HICON value);
std::optional<ResourceImageInfo> DescribeIconHandle(HICON value);

// Records where bitmap (a live handle of the general handle table) came from.
void RecordBitmapSource(HBITMAP bitmap, const ModuleResources& module, const ResourceImage& image);
std::optional<ResourceImageInfo> DescribeBitmapHandle(HBITMAP bitmap);

void ForgetModuleResourceHandles(const void* moduleBase);

}  // namespace Platform
