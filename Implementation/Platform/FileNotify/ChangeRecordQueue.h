// The change records of one notification handle that wait for CeGetFileNotificationInfo,
// oldest first. A MODIFIED record for a file whose latest waiting record already says
// it is there (added, renamed to, modified) is not queued again; past a fixed number of
// records the oldest are dropped.
#pragma once

#include <deque>

#include "FileNotify/ChangeTranslator.h"

namespace Platform {

class CChangeRecordQueue {
public:
  // The bytes of the record as CeGetFileNotificationInfo writes it, padded to 4 bytes.
  static DWORD RecordBytes(const ChangeRecord& record);

  void Push(ChangeRecord record);
  bool Empty() const { return m_records.empty(); }
  const ChangeRecord& Front() const { return m_records.front(); }
  void Pop();
  DWORD Bytes() const { return m_bytes; }

private:
  std::deque<ChangeRecord> m_records;
  DWORD m_bytes = 0;
};

}  // namespace Platform
