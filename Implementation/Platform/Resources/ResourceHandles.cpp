// The records of icon and bitmap handles.
//
// Icon values are multiples of 4 in a range of their own, above the values of the
// general handle table, so an icon is never taken for a file, kernel or painting object.
// A bitmap's record holds a weak reference to the painting object it describes: once
// DeleteObject has removed that object the record no longer answers, even if the value
// were used again.
#include "Resources/ResourceHandles.h"

#include <map>
#include <memory>
#include <mutex>
#include <tuple>
#include <unordered_map>

#include "Base/BaseHooks.h"
#include "Text/PlatformText.h"

namespace Platform {
namespace {

constexpr uintptr_t kFirstIconHandle = 0x40000000;
constexpr uintptr_t kLastIconHandle = 0x7FFFFFFC;

struct BitmapRecord {
  std::weak_ptr<HandleObject> object;
  ResourceImageInfo info;
};

// Shared icons are found again by module and resource name (case-folded text names, so
// "ScanIcon" and "SCANICON" share one handle).
using IconKey = std::tuple<const void*, WORD, std::u16string>;

struct Table {
  std::mutex lock;
  std::unordered_map<uintptr_t, ResourceImageInfo> icons;
  std::map<IconKey, uintptr_t> iconsByName;
  uintptr_t nextIcon = kFirstIconHandle;
  std::unordered_map<uintptr_t, BitmapRecord> bitmaps;
};

Table& TheTable() {
  static Table* table = new Table;  // never destroyed: handles may be used during exit
  return *table;
}

std::u16string Folded(const WCHAR* text) {
  std::u16string folded;
  for (; text != nullptr && *text != 0; ++text) folded.push_back(FoldCase(*text));
  return folded;
}

ResourceImageInfo InfoOf(const ModuleResources& module, const ResourceImage& image) {
  ResourceImageInfo info;
  info.moduleBase = module.base;
  info.modulePath = module.path;
  info.id = image.name.name == nullptr ? image.name.id : 0;
  if (image.name.name != nullptr) info.name = image.name.name;
  if (image.fileName != nullptr) info.fileName = image.fileName;
  info.width = image.width;
  info.height = image.height;
  return info;
}

uintptr_t ValueOf(HANDLE value) { return reinterpret_cast<uintptr_t>(value); }

// The live painting object behind value, or null.
std::shared_ptr<HandleObject> Live(const BitmapRecord& record, HANDLE value) {
  std::shared_ptr<HandleObject> object = record.object.lock();
  return object && LookupHandle(value) == object ? object : nullptr;
}

}  // namespace

HICON SharedIconHandle(const ModuleResources& module, const ResourceImage& icon) {
  Table& table = TheTable();
  IconKey key{module.base, icon.name.name == nullptr ? icon.name.id : WORD{0}, Folded(icon.name.name)};
  std::lock_guard<std::mutex> guard(table.lock);
  auto it = table.iconsByName.find(key);
  if (it != table.iconsByName.end()) return reinterpret_cast<HICON>(it->second);
  for (;;) {
    const uintptr_t value = table.nextIcon;
    table.nextIcon = table.nextIcon >= kLastIconHandle ? kFirstIconHandle : table.nextIcon + 4;
    if (table.icons.emplace(value, InfoOf(module, icon)).second) {
      table.iconsByName.emplace(std::move(key), value);
      return reinterpret_cast<HICON>(value);
    }
  }
}

bool IsIconHandle(HICON value) {
  Table& table = TheTable();
  std::lock_guard<std::mutex> guard(table.lock);
  return table.icons.count(ValueOf(value)) != 0;
}

std::optional<ResourceImageInfo> DescribeIconHandle(HICON value) {
  Table& table = TheTable();
  std::lock_guard<std::mutex> guard(table.lock);
  auto it = table.icons.find(ValueOf(value));
  if (it == table.icons.end()) return std::nullopt;
  return it->second;
}

void RecordBitmapSource(HBITMAP bitmap, const ModuleResources& module, const ResourceImage& image) {
  std::shared_ptr<HandleObject> object = LookupHandle(bitmap);
  if (!object) return;
  Table& table = TheTable();
  std::lock_guard<std::mutex> guard(table.lock);
  // Records of deleted bitmaps are swept here, so the table stays as small as the set
  // of live bitmaps.
  for (auto it = table.bitmaps.begin(); it != table.bitmaps.end();) {
    it = it->second.object.expired() ? table.bitmaps.erase(it) : std::next(it);
  }
  table.bitmaps[ValueOf(bitmap)] = BitmapRecord{object, InfoOf(module, image)};
}

std::optional<ResourceImageInfo> DescribeBitmapHandle(HBITMAP bitmap) {
  Table& table = TheTable();
  std::unique_lock<std::mutex> guard(table.lock);
  auto it = table.bitmaps.find(ValueOf(bitmap));
  if (it == table.bitmaps.end()) return std::nullopt;
  BitmapRecord record = it->second;
  guard.unlock();  // the general handle table has a lock of its own
  if (!Live(record, bitmap)) return std::nullopt;
  return record.info;
}

void ForgetModuleResourceHandles(const void* moduleBase) {
  Table& table = TheTable();
  std::lock_guard<std::mutex> guard(table.lock);
  for (auto it = table.iconsByName.begin(); it != table.iconsByName.end();) {
    if (std::get<0>(it->first) != moduleBase) {
      ++it;
      continue;
    }
    table.icons.erase(it->second);
    it = table.iconsByName.erase(it);
  }
}

}  // namespace Platform
