// Icons and bitmaps of a module: LoadIconW, DestroyIcon, LoadBitmapW, and the
// descriptions a test or a stand-in for the shell reads from their handles.
#include "Resources/ResourceHandles.h"

extern "C" HICON LoadIconW(HINSTANCE instance, LPCWSTR name) {
  if (name == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  std::optional<Platform::ModuleResources> module = Platform::FindModuleResources(instance);
  if (!module) return nullptr;
  const Platform::ResourceImage* icon = Platform::FindResourceIcon(*module, name);
  if (icon == nullptr) return nullptr;
  return Platform::SharedIconHandle(*module, *icon);
}

extern "C" BOOL DestroyIcon(HICON icon) {
  // Every icon is a shared one: it stays until its module goes.
  if (!Platform::IsIconHandle(icon)) {
    SetLastError(ERROR_INVALID_ICON_HANDLE);
    return FALSE;
  }
  return TRUE;
}

extern "C" HBITMAP LoadBitmapW(HINSTANCE instance, LPCWSTR name) {
  if (name == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  std::optional<Platform::ModuleResources> module = Platform::FindModuleResources(instance);
  if (!module) return nullptr;
  const Platform::ResourceImage* image = Platform::FindResourceBitmap(*module, name);
  if (image == nullptr) return nullptr;
  HBITMAP bitmap = CreateBitmap(image->width, image->height, 1, image->bitsPerPixel, nullptr);
  if (bitmap != nullptr) Platform::RecordBitmapSource(bitmap, *module, *image);
  return bitmap;
}

namespace Platform {

std::optional<ResourceImageInfo> DescribeIcon(HICON icon) { return DescribeIconHandle(icon); }

std::optional<ResourceImageInfo> DescribeBitmap(HBITMAP bitmap) { return DescribeBitmapHandle(bitmap); }

}  // namespace Platform
