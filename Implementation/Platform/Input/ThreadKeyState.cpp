// The per-thread modifier state and the window area's input hooks. The hooks are set
// when the platform library loads.
#include "Input/ThreadKeyState.h"

#include "Input/CKeyboardState.h"
#include "Input/PlatformInput.h"
#include "Windows/WindowsHooks.h"

namespace Platform::Input {
namespace {

// The seen flag tells a thread that has met no modifier message yet from one whose modifiers are
// all up. Both hold three false flags, but only the first may fall back on the device's state.
struct ThreadModifiers {
  bool seen = false;
  Modifiers down;
};

// Thread-local, so noting and asking need no lock, and one thread's late reading never alters what
// another sees.
thread_local ThreadModifiers t_modifiers;

// Key messages never need a character made here: the sender posted it with the key.
BOOL TranslateKey(const MSG* message) {
  NoteKeyMessage(message);
  return FALSE;
}

bool KeyDownHook(BYTE virtualKey) { return IsKeyDownForThread(virtualKey); }

// Nothing reads this constant. It exists because its initializer sets both hooks as a side effect.
[[maybe_unused]] const bool g_hooksSet = [] {
  SetTranslateKeyHook(&TranslateKey);
  SetKeyDownHook(&KeyDownHook);
  return true;
}();

}  // namespace

void NoteKeyMessage(const MSG* message) {
  if (message == nullptr) return;
  bool down = false;
  switch (message->message) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN: down = true; break;
    case WM_KEYUP:
    case WM_SYSKEYUP: down = false; break;
    default: return;
  }
  bool* flag = nullptr;
  // Both sides of a modifier share one flag, so a key-up of either side clears it.
  switch (message->wParam) {
    case VK_SHIFT:
    case VK_LSHIFT:
    case VK_RSHIFT: flag = &t_modifiers.down.shift; break;
    case VK_CONTROL:
    case VK_LCONTROL:
    case VK_RCONTROL: flag = &t_modifiers.down.control; break;
    case VK_MENU:
    case VK_LMENU:
    case VK_RMENU: flag = &t_modifiers.down.alt; break;
    default: return;
  }
  *flag = down;
  // From here on the thread's own flags answer for all three modifiers and the device's state is
  // no longer asked.
  t_modifiers.seen = true;
}

bool IsKeyDownForThread(BYTE virtualKey) {
  Modifiers modifiers;
  if (t_modifiers.seen) {
    modifiers = t_modifiers.down;
  } else {
    CKeyboardState* state = CKeyboardState::Get();
    if (state == nullptr) return false;
    modifiers = state->CurrentModifiers();
  }
  switch (virtualKey) {
    case VK_SHIFT:
    case VK_LSHIFT:
    case VK_RSHIFT: return modifiers.shift;
    case VK_CONTROL:
    case VK_LCONTROL:
    case VK_RCONTROL: return modifiers.control;
    case VK_MENU:
    case VK_LMENU:
    case VK_RMENU: return modifiers.alt;
    default: return false;
  }
}

}  // namespace Platform::Input
