// aygshell.dll of the virtual device: the shell's input-context features of windows
// (auto-correction, word suggestion, trailer). The device suggests no words, so the
// features are only values kept per window for the process; every feature starts on.
#include <cstring>
#include <map>
#include <mutex>
#include <utility>

#include "Modules/PlatformModules.h"
#include "Shell/PlatformShell.h"

namespace {

struct InputContexts {
  std::mutex lock;
  std::map<std::pair<HWND, DWORD>, DWORD> values;  // features set so far
};

InputContexts& Contexts() {
  static InputContexts contexts;
  return contexts;
}

bool KnownFeature(DWORD feature) { return feature >= SHIC_FEATURE_AUTOCORRECT && feature <= SHIC_FEATURE_HAVETRAILER; }

}  // namespace

extern "C" ORVANE_EXPORT HRESULT SHGetInputContext(HWND window, DWORD feature, void* value, DWORD* size) {
  if (window == nullptr || value == nullptr || size == nullptr || *size < sizeof(DWORD) || !KnownFeature(feature))
    return E_INVALIDARG;
  InputContexts& contexts = Contexts();
  DWORD current = 1;
  {
    std::lock_guard<std::mutex> hold(contexts.lock);
    const auto found = contexts.values.find({window, feature});
    if (found != contexts.values.end()) current = found->second;
  }
  std::memcpy(value, &current, sizeof(current));
  *size = sizeof(DWORD);
  return S_OK;
}

extern "C" ORVANE_EXPORT HRESULT SHSetInputContext(HWND window, DWORD feature, const void* value) {
  if (window == nullptr || value == nullptr || !KnownFeature(feature)) return E_INVALIDARG;
  DWORD next = 0;
  std::memcpy(&next, value, sizeof(next));
  InputContexts& contexts = Contexts();
  std::lock_guard<std::mutex> hold(contexts.lock);
  contexts.values[{window, feature}] = next;
  return S_OK;
}
