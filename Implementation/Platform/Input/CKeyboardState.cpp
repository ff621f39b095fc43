// The device-wide key state in shared memory; key bytes are atomic so that
// GetAsyncKeyState reads them without the input lock.
#include "Input/CKeyboardState.h"

#include <atomic>
#include <mutex>

#include "Input/PlatformInput.h"

namespace Platform::Input {
namespace {

// Keeps one byte per virtual key in a mapped block that starts with a SharedStateHeader. Get
// attaches the block once per process, and the other methods reach the bytes through Keys. Writers
// are expected to hold the input lock, while readers use plain atomic loads, so CurrentModifiers
// called without the lock may combine keys read at slightly different moments.
constexpr uint64_t kMagic = 0x4F56'4B45'5942'4F41ull;  // "OVKEYBOA"
constexpr uint32_t kVersion = 1;
constexpr BYTE kDownBit = 0x80;

struct SharedKeyboard {
  SharedStateHeader header;
  BYTE keys[256];
};

}  // namespace

CKeyboardState* CKeyboardState::Get() {
  static CKeyboardState* instance = nullptr;
  static DWORD attachError = ERROR_SUCCESS;
  static std::once_flag once;
  std::call_once(once, [] {
    auto* state = new CKeyboardState;  // lives as long as the process: keys may be sent during exit
    if (state->Attach()) {
      instance = state;
    } else {
      // The code is saved because the attempt is not repeated: later calls also get null and need
      // the reason. A failure that left no code is reported as lack of memory.
      attachError = GetLastError() != ERROR_SUCCESS ? GetLastError() : ERROR_NOT_ENOUGH_MEMORY;
      delete state;
    }
  });
  if (instance == nullptr) SetLastError(attachError);
  return instance;
}

bool CKeyboardState::Attach() { return m_file.Open("keyboard.shm", sizeof(SharedKeyboard), kMagic, kVersion); }

BYTE* CKeyboardState::Keys() const { return reinterpret_cast<SharedKeyboard*>(m_file.Header())->keys; }

bool CKeyboardState::IsDown(BYTE virtualKey) const {
  return (std::atomic_ref<BYTE>(Keys()[virtualKey]).load(std::memory_order_acquire) & kDownBit) != 0;
}

Modifiers CKeyboardState::CurrentModifiers() const {
  auto any = [this](unsigned generic, unsigned left, unsigned right) {
    return IsDown(static_cast<BYTE>(generic)) || IsDown(static_cast<BYTE>(left)) || IsDown(static_cast<BYTE>(right));
  };
  return Modifiers{any(VK_SHIFT, VK_LSHIFT, VK_RSHIFT), any(VK_CONTROL, VK_LCONTROL, VK_RCONTROL),
                   any(VK_MENU, VK_LMENU, VK_RMENU)};
}

// The load and the store are separate steps, so the lock keeps two writers from overwriting each
// other. A byte of 0x00 pressed becomes 0x80 and answers false; pressing again answers true.
bool CKeyboardState::SetDown(BYTE virtualKey, bool down) {
  std::atomic_ref<BYTE> key(Keys()[virtualKey]);
  const BYTE before = key.load(std::memory_order_relaxed);
  key.store(down ? static_cast<BYTE>(before | kDownBit) : static_cast<BYTE>(before & ~kDownBit),
            std::memory_order_release);
  return (before & kDownBit) != 0;
}

}  // namespace Platform::Input
