// The process's own part of its windows: procedures, classes, extra bytes, paint records.
#include "Windows/LocalWindows.h"

#include <cstring>

namespace Platform::Windows {

// Keeps one map from window handle to the process's private data about that window, behind a
// single mutex that every other method takes for its whole body. Results leave as copies or shared
// pointers, so nothing the caller holds points into the map. The mutex is not recursive, which is
// why a window procedure is fetched here but called by the caller after the lock is released: it
// may well come back into these methods. Lookups use find, so an unknown handle is reported or
// ignored and never creates an entry.
CLocalWindows& CLocalWindows::Instance() {
  static CLocalWindows* instance = new CLocalWindows;  // used by threads ending during exit
  return *instance;
}

void CLocalWindows::Add(uint32_t handle, CLocalWindow window) {
  std::lock_guard<std::mutex> guard(m_lock);
  m_windows[handle] = std::move(window);
}

void CLocalWindows::Remove(uint32_t handle) {
  std::lock_guard<std::mutex> guard(m_lock);
  m_windows.erase(handle);
}

bool CLocalWindows::Contains(uint32_t handle) const {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_windows.count(handle) != 0;
}

bool CLocalWindows::Procedure(uint32_t handle, WNDPROC* procedure, uint32_t* tid) const {
  std::lock_guard<std::mutex> guard(m_lock);
  auto found = m_windows.find(handle);
  if (found == m_windows.end()) return false;
  if (procedure != nullptr) *procedure = found->second.procedure;
  if (tid != nullptr) *tid = found->second.tid;
  return true;
}

// The optional separates an unknown window from a known one whose previous procedure was null.
std::optional<WNDPROC> CLocalWindows::SetProcedure(uint32_t handle, WNDPROC procedure) {
  std::lock_guard<std::mutex> guard(m_lock);
  auto found = m_windows.find(handle);
  if (found == m_windows.end()) return std::nullopt;
  WNDPROC previous = found->second.procedure;
  found->second.procedure = procedure;
  return previous;
}

// The shared pointer keeps the class alive for the caller even if the window is removed right
// after the lock is released.
std::shared_ptr<const CWindowClass> CLocalWindows::ClassOf(uint32_t handle) const {
  std::lock_guard<std::mutex> guard(m_lock);
  auto found = m_windows.find(handle);
  return found == m_windows.end() ? nullptr : found->second.windowClass;
}

// Compares class objects by address, so two classes with equal contents are counted apart.
size_t CLocalWindows::CountOfClass(const CWindowClass* windowClass) const {
  std::lock_guard<std::mutex> guard(m_lock);
  size_t count = 0;
  for (const auto& entry : m_windows)
    if (entry.second.windowClass.get() == windowClass) ++count;
  return count;
}

bool CLocalWindows::ReadExtra(uint32_t handle, int offset, void* value, size_t size) const {
  std::lock_guard<std::mutex> guard(m_lock);
  auto found = m_windows.find(handle);
  // Negative offsets must go before the cast below, which would turn them into huge values that
  // could wrap in the sum.
  if (found == m_windows.end() || offset < 0) return false;
  const auto& extra = found->second.extra;
  // The range may end exactly at the end: with 8 extra bytes, 4 bytes at offset 4 fit, but at
  // offset 5 they do not.
  if (static_cast<size_t>(offset) + size > extra.size()) return false;
  std::memcpy(value, extra.data() + offset, size);
  return true;
}

bool CLocalWindows::WriteExtra(uint32_t handle, int offset, const void* value, size_t size, void* previous) {
  std::lock_guard<std::mutex> guard(m_lock);
  auto found = m_windows.find(handle);
  if (found == m_windows.end() || offset < 0) return false;
  auto& extra = found->second.extra;
  if (static_cast<size_t>(offset) + size > extra.size()) return false;
  // The old bytes are saved before they are overwritten, under the same lock, so no other write
  // can slip in between. The caller's previous must have room for size bytes.
  std::memcpy(previous, extra.data() + offset, size);
  std::memcpy(extra.data() + offset, value, size);
  return true;
}

std::vector<uint32_t> CLocalWindows::WindowsOf(uint32_t tid) const {
  std::lock_guard<std::mutex> guard(m_lock);
  std::vector<uint32_t> handles;
  for (const auto& entry : m_windows)
    if (entry.second.tid == tid) handles.push_back(entry.first);
  return handles;
}

void CLocalWindows::NoteInvalidated(uint32_t handle) {
  std::lock_guard<std::mutex> guard(m_lock);
  auto found = m_windows.find(handle);
  if (found != m_windows.end()) ++found->second.paint.invalidations;
}

void CLocalWindows::BeginPaint(uint32_t handle) {
  std::lock_guard<std::mutex> guard(m_lock);
  auto found = m_windows.find(handle);
  if (found == m_windows.end()) return;
  ++found->second.paint.paints;
  // Dropping the old texts makes the record describe the latest painting only, while the counters
  // keep growing.
  found->second.paint.texts.clear();
}

void CLocalWindows::NoteText(uint32_t handle, std::u16string text) {
  std::lock_guard<std::mutex> guard(m_lock);
  auto found = m_windows.find(handle);
  // After 256 texts further ones are dropped until BeginPaint empties the list, which bounds the
  // memory of a window that draws without starting a new paint.
  if (found != m_windows.end() && found->second.paint.texts.size() < 256)
    found->second.paint.texts.push_back(std::move(text));
}

bool CLocalWindows::Paint(uint32_t handle, PaintRecord* record) const {
  std::lock_guard<std::mutex> guard(m_lock);
  auto found = m_windows.find(handle);
  if (found == m_windows.end() || record == nullptr) return false;
  *record = found->second.paint;
  return true;
}

}  // namespace Platform::Windows
