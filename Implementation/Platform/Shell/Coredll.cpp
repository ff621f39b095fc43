// Coredll.dll of the virtual device: the input-method entries of the soft input panel.
// The device has no panel, so the current input method is only an identifier kept for
// the process; setting it changes nothing else.
#include <mutex>

#include "Modules/PlatformModules.h"
#include "Shell/PlatformShell.h"

namespace {

struct CurrentInputMethod {
  std::mutex lock;
  CLSID id{1u, 0u, 0u, {0, 0, 0, 0, 0, 0, 0, 0}};  // the one built-in keyboard
};

CurrentInputMethod& Current() {
  static CurrentInputMethod current;
  return current;
}

}  // namespace

extern "C" ORVANE_EXPORT BOOL SipGetCurrentIM(CLSID* id) {
  if (id == nullptr) return FALSE;
  CurrentInputMethod& current = Current();
  std::lock_guard<std::mutex> hold(current.lock);
  *id = current.id;
  return TRUE;
}

extern "C" ORVANE_EXPORT BOOL SipSetCurrentIM(CLSID* id) {
  if (id == nullptr) return FALSE;
  CurrentInputMethod& current = Current();
  std::lock_guard<std::mutex> hold(current.lock);
  current.id = *id;
  return TRUE;
}
