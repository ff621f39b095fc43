// The waiting change records of a notification handle.
#include "FileNotify/ChangeRecordQueue.h"

#include "FileNotify/PlatformFileNotify.h"

namespace Platform {
namespace {

constexpr size_t kMaxRecords = 4096;
constexpr DWORD kHeaderBytes = 3 * sizeof(DWORD);

bool SaysPresent(DWORD action) {
  return action == FILE_ACTION_ADDED || action == FILE_ACTION_MODIFIED || action == FILE_ACTION_RENAMED_NEW_NAME;
}

}  // namespace

// A five-character name gives 12 + 10 = 22 bytes, rounded up to 24.
DWORD CChangeRecordQueue::RecordBytes(const ChangeRecord& record) {
  const DWORD bytes = kHeaderBytes + static_cast<DWORD>(record.name.size() * sizeof(WCHAR));
  return (bytes + 3u) & ~3u;
}

// The search runs from the newest record, and the first one with the same name decides: after
// ADDED and REMOVED, a MODIFIED is queued.
void CChangeRecordQueue::Push(ChangeRecord record) {
  if (record.action == FILE_ACTION_MODIFIED) {
    for (auto it = m_records.rbegin(); it != m_records.rend(); ++it) {
      if (it->name != record.name) continue;
      if (SaysPresent(it->action)) return;
      break;
    }
  }
  // Counted before the move empties the name.
  m_bytes += RecordBytes(record);
  m_records.push_back(std::move(record));
  while (m_records.size() > kMaxRecords) Pop();
}

// Needs a non-empty queue. Subtracting exactly what Push added keeps m_bytes the sum over the
// waiting records.
void CChangeRecordQueue::Pop() {
  m_bytes -= RecordBytes(m_records.front());
  m_records.pop_front();
}

}  // namespace Platform
