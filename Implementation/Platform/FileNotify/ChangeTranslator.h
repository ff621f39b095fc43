// Turns the inotify events of one folder into the change records a caller of the
// platform expects for its filter (see PlatformFileNotify.h for the rules). It holds
// three kinds of state between events: files created but not yet closed after writing
// (their creation is reported on that close); the first half of a rename, which waits
// for its second half to tell a rename within the folder from a move out of it; and
// files renamed into place and not opened since, whose next close after writing is the
// writer letting go of a file already reported (a writer may rename its temporary file
// over the target before it closes it) and so is not reported again.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "Base/PlatformTypes.h"

namespace Platform {

struct ChangeRecord {
  DWORD action = 0;
  std::u16string name;
  bool operator==(const ChangeRecord&) const = default;
};

class CChangeTranslator {
public:
  explicit CChangeTranslator(DWORD filter) : m_filter(filter) {}

  // One inotify event (its mask, cookie and file name).
  void Add(uint32_t mask, uint32_t cookie, std::string_view name, std::vector<ChangeRecord>* out);
  // True while the first half of a rename waits for its partner.
  bool HoldsMove() const { return m_heldMove; }
  // No partner came: the file left the folder.
  void FlushHeldMove(std::vector<ChangeRecord>* out);

private:
  bool Names() const;
  bool Writes() const;
  void Report(DWORD action, std::string_view name, std::vector<ChangeRecord>* out) const;
  static bool Forget(std::deque<std::string>& names, std::string_view name);
  static void Remember(std::deque<std::string>& names, std::string_view name);

  DWORD m_filter;
  std::deque<std::string> m_created;  // oldest first; bounded
  std::deque<std::string> m_movedIn;  // oldest first; bounded
  bool m_heldMove = false;
  uint32_t m_heldCookie = 0;
  std::string m_heldName;
};

}  // namespace Platform
