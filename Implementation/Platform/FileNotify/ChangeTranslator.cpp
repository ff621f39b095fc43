// inotify events to change records: creation reported on the first close after writing,
// renames paired by cookie, a file renamed into place reported once, directories ignored.
#include "FileNotify/ChangeTranslator.h"

#include <sys/inotify.h>

#include <algorithm>

#include "FileNotify/PlatformFileNotify.h"
#include "Text/PlatformText.h"

namespace Platform {
namespace {

// A program that creates files and never closes them must not make the lists grow
// without bound; past this many the oldest entry is dropped (a created file is then
// reported at once).
constexpr size_t kMaxNames = 256;

}  // namespace

bool CChangeTranslator::Names() const { return (m_filter & FILE_NOTIFY_CHANGE_FILE_NAME) != 0; }

bool CChangeTranslator::Writes() const { return (m_filter & FILE_NOTIFY_CHANGE_LAST_WRITE) != 0; }

void CChangeTranslator::Report(DWORD action, std::string_view name, std::vector<ChangeRecord>* out) const {
  out->push_back(ChangeRecord{action, ToUtf16(name)});
}

bool CChangeTranslator::Forget(std::deque<std::string>& names, std::string_view name) {
  auto it = std::find(names.begin(), names.end(), name);
  if (it == names.end()) return false;
  names.erase(it);
  return true;
}

void CChangeTranslator::Remember(std::deque<std::string>& names, std::string_view name) {
  Forget(names, name);
  names.emplace_back(name);
  if (names.size() > kMaxNames) names.pop_front();
}

void CChangeTranslator::FlushHeldMove(std::vector<ChangeRecord>* out) {
  if (!m_heldMove) return;
  m_heldMove = false;
  if (Names()) Report(FILE_ACTION_REMOVED, m_heldName, out);
  m_heldName.clear();
}

void CChangeTranslator::Add(uint32_t mask, uint32_t cookie, std::string_view name, std::vector<ChangeRecord>* out) {
  const bool pairsHeldMove = (mask & IN_MOVED_TO) != 0 && m_heldMove && cookie == m_heldCookie;
  if (!pairsHeldMove) FlushHeldMove(out);
  if ((mask & IN_ISDIR) != 0 || name.empty()) return;

  if ((mask & IN_MODIFY) != 0) {
    // Written after it was renamed into place: its next close is a new write. (A writer
    // that renames its temporary file before closing it wrote nothing since the rename,
    // so that close is the same write, whoever opened the file in between.)
    Forget(m_movedIn, name);
  } else if ((mask & IN_CREATE) != 0) {
    if (!Names() && !Writes()) return;
    Remember(m_created, name);
    if (m_created.size() == kMaxNames) {
      Report(Names() ? FILE_ACTION_ADDED : FILE_ACTION_MODIFIED, m_created.front(), out);
      m_created.pop_front();
    }
  } else if ((mask & IN_CLOSE_WRITE) != 0) {
    if (Forget(m_movedIn, name)) return;
    const bool created = Forget(m_created, name);
    if (created && Names()) {
      Report(FILE_ACTION_ADDED, name, out);
    } else if (Writes()) {
      Report(FILE_ACTION_MODIFIED, name, out);
    }
  } else if ((mask & IN_DELETE) != 0) {
    Forget(m_movedIn, name);
    // A file that went before anybody heard of it is not reported at all.
    if (!Forget(m_created, name) && Names()) Report(FILE_ACTION_REMOVED, name, out);
  } else if ((mask & IN_MOVED_FROM) != 0) {
    Forget(m_created, name);
    Forget(m_movedIn, name);
    m_heldMove = true;
    m_heldCookie = cookie;
    m_heldName = std::string(name);
  } else if ((mask & IN_MOVED_TO) != 0) {
    Forget(m_created, name);
    if (pairsHeldMove) {
      if (Names()) Report(FILE_ACTION_RENAMED_OLD_NAME, m_heldName, out);
      m_heldMove = false;
      m_heldName.clear();
    }
    if (!Names() && !Writes()) return;
    Remember(m_movedIn, name);
    Report(pairsHeldMove ? FILE_ACTION_RENAMED_NEW_NAME : FILE_ACTION_ADDED, name, out);
  }
}

}  // namespace Platform
