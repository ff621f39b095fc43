// What the process keeps about its own windows besides the device-wide record: the
// window procedure, the class, the extra bytes and what the window painted. Entries
// are made by CreateWindowExW and dropped when the window is destroyed or its thread
// ends.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>

#include "Windows/WindowClasses.h"
#include "Windows/WindowsHooks.h"

namespace Platform::Windows {

struct CLocalWindow {
  uint32_t tid = 0;
  WNDPROC procedure = nullptr;
  std::shared_ptr<const CWindowClass> windowClass;
  std::vector<unsigned char> extra;
  PaintRecord paint;
};

class CLocalWindows {
public:
  static CLocalWindows& Instance();

  void Add(uint32_t handle, CLocalWindow window);
  void Remove(uint32_t handle);
  bool Contains(uint32_t handle) const;
  // The window's procedure and owner thread; false when the process has no such window.
  bool Procedure(uint32_t handle, WNDPROC* procedure, uint32_t* tid) const;
  // Replaces the procedure; the previous one, or nullopt for an unknown window.
  std::optional<WNDPROC> SetProcedure(uint32_t handle, WNDPROC procedure);
  std::shared_ptr<const CWindowClass> ClassOf(uint32_t handle) const;
  size_t CountOfClass(const CWindowClass* windowClass) const;
  // Reads or writes `size` extra bytes at offset; false when they lie outside the window's.
  bool ReadExtra(uint32_t handle, int offset, void* value, size_t size) const;
  bool WriteExtra(uint32_t handle, int offset, const void* value, size_t size, void* previous);
  // Handles of the windows that thread tid owns.
  std::vector<uint32_t> WindowsOf(uint32_t tid) const;
  // Paint records.
  void NoteInvalidated(uint32_t handle);
  void BeginPaint(uint32_t handle);
  void NoteText(uint32_t handle, std::u16string text);
  bool Paint(uint32_t handle, PaintRecord* record) const;

private:
  CLocalWindows() = default;
  mutable std::mutex m_lock;
  std::unordered_map<uint32_t, CLocalWindow> m_windows;
};

}  // namespace Platform::Windows
