// The device-wide clipboard record in shared memory (<root>/.device/clipboard.shm):
// which thread of which process has the clipboard open, and the formats with their
// bytes. Everything is read and written under the record's robust lock; the opener is
// taken as gone once its thread or process has ended.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "Base/PlatformTypes.h"
#include "Input/InputHooks.h"

namespace Platform::Clipboard {

class CClipboardStore {
public:
  static constexpr uint32_t kMaxFormats = 16;
  static constexpr uint32_t kDataCapacity = 4u * 1024u * 1024u;

  // Attaches on first use; null with the last error set when that fails.
  static CClipboardStore* Get();

  // FALSE with ERROR_ACCESS_DENIED while another thread has the clipboard open.
  BOOL Open(uint32_t window);
  // FALSE with ERROR_CLIPBOARD_NOT_OPEN unless the calling thread has it open.
  BOOL Close();
  BOOL Empty();
  BOOL Put(UINT format, const void* data, size_t bytes);
  // The format's bytes; nullopt with the last error set.
  std::optional<std::vector<uint8_t>> Take(UINT format);
  bool Has(UINT format);

private:
  CClipboardStore() = default;
  bool Attach();
  struct Shared;
  Shared& State() const;
  // With the lock: clears an opener that has ended; whether the caller is the opener.
  bool CallerHasItOpen(Shared& state);

  Input::CSharedStateFile m_file;
};

}  // namespace Platform::Clipboard
