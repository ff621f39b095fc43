// Sent messages: SendMessageW and SendMessageTimeoutW, and the receiving side.
//
// A message for a window of the calling thread goes straight to its procedure. For any
// other thread it becomes a record in the device's table, linked to the owner thread's
// queue; the owner handles it inside its next GetMessageW / PeekMessageW (or while it
// waits in a send of its own) and writes the answer back; the sender waits on its input
// event and meanwhile handles what is sent to it, so two threads sending to each other
// do not lock up. WM_SETTEXT and WM_GETTEXT between processes carry their text in the
// record.
#include <string>
#include <vector>

#include "Kernel/KernelHooks.h"
#include "Kernel/PlatformKernel.h"
#include "Windows/WindowsInternal.h"

namespace Platform::Windows {
namespace {

constexpr int64_t kLivenessCheckMs = 250;

size_t BoundedLength(const char16_t* text, size_t capacity) {
  size_t length = 0;
  while (length < capacity && text[length] != 0) ++length;
  return length;
}

// Takes the first message sent to the calling thread and handles it; false when none waits.
bool HandleOneSent(CWindowTable& table, uint32_t own) {
  uint32_t slot = 0;
  uint32_t handle = 0;
  UINT message = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
  Marshal marshal = Marshal::None;
  std::u16string text;
  {
    CWindowLock lock(table);
    SharedWindowTable& shared = table.Shared();
    SharedQueue& queue = shared.queues[own];
    queue.lastLookMs = NowMs();
    if (queue.sentHead == 0) return false;
    slot = queue.sentHead - 1;
    SharedSend& send = shared.sends[slot];
    queue.sentHead = send.next;
    if (queue.sentTail == slot + 1) queue.sentTail = 0;
    send.next = 0;
    send.state = SendState::Running;
    handle = send.hwnd;
    message = send.message;
    wParam = static_cast<WPARAM>(send.wParam);
    lParam = static_cast<LPARAM>(send.lParam);
    marshal = send.marshal;
    if (marshal == Marshal::SetText) text.assign(send.text, BoundedLength(send.text, send.textLength));
  }
  std::vector<char16_t> buffer;
  if (marshal == Marshal::SetText) lParam = reinterpret_cast<LPARAM>(text.c_str());
  if (marshal == Marshal::GetText) {
    const size_t capacity = wParam < kSendTextCapacity ? wParam : kSendTextCapacity;
    buffer.assign(capacity + 1, 0);
    wParam = capacity;
    lParam = reinterpret_cast<LPARAM>(buffer.data());
  }
  const LRESULT result = CallProcedure(handle, message, wParam, lParam);
  uint32_t wake = 0;
  {
    CWindowLock lock(table);
    SharedSend& send = table.Shared().sends[slot];
    if (send.state == SendState::Abandoned) {
      send.state = SendState::Free;  // the sender gave up waiting
    } else if (send.state == SendState::Running) {
      send.result = static_cast<int64_t>(result);
      if (marshal == Marshal::GetText) {
        const size_t length = BoundedLength(buffer.data(), wParam > 0 ? wParam - 1 : 0);
        std::char_traits<char16_t>::copy(send.text, buffer.data(), length);
        send.text[length] = 0;
        send.textLength = static_cast<uint32_t>(length);
      }
      send.state = SendState::Done;
      wake = send.senderTid;
    }
  }
  if (wake != 0) SetThreadInputEvent(wake);
  return true;
}

bool Hung(const SharedQueue& queue, int64_t now) { return queue.waiting == 0 && now - queue.lastLookMs > kHungMs; }

// The send itself; FALSE with the last error set when no answer came.
BOOL Send(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT flags, DWORD timeout, LRESULT* answer) {
  *answer = 0;
  CWindowTable* table = CWindowTable::Get();
  if (table == nullptr) return FALSE;
  uint32_t handle = 0;
  bool direct = false;
  {
    CWindowRef record(*table, window);
    if (!record) return FALSE;
    if (record->queue == 0) return TRUE;  // the desktop answers 0 to everything
    handle = record->handle;
    direct = OwnedByCaller(*table, *record);
  }
  if (direct) {
    *answer = CallProcedure(handle, message, wParam, lParam);
    return TRUE;
  }
  const int own = EnsureQueue(*table);
  if (own < 0) return FALSE;

  int slot = -1;
  uint32_t targetQueue = 0;
  uint32_t targetTid = 0;
  Marshal marshal = Marshal::None;
  {
    CWindowRef record(*table, handle, kRecordOnly | kNotDesktop);
    if (!record) return FALSE;
    SharedWindowTable& shared = table->Shared();
    targetQueue = record->queue - 1;
    targetTid = shared.queues[targetQueue].tid;
    if ((flags & SMTO_ABORTIFHUNG) != 0 && Hung(shared.queues[targetQueue], NowMs())) {
      SetLastError(ERROR_TIMEOUT);
      return FALSE;
    }
    slot = table->AllocSend();
    if (slot < 0) {
      SetLastError(ERROR_NOT_ENOUGH_QUOTA);
      return FALSE;
    }
    SharedSend& send = shared.sends[slot];
    send.senderQueue = static_cast<uint32_t>(own) + 1;
    send.senderTid = CurrentTid();
    send.senderPid = table->Pid();
    send.hwnd = handle;
    send.message = message;
    send.wParam = static_cast<uint64_t>(wParam);
    send.lParam = static_cast<int64_t>(lParam);
    if (record->pid != table->Pid()) {
      // Pointers mean nothing in another process: the texts travel in the record.
      if (message == WM_SETTEXT) {
        marshal = Marshal::SetText;
        const auto* text = reinterpret_cast<const char16_t*>(lParam);
        const size_t length = text != nullptr ? BoundedLength(text, kSendTextCapacity - 1) : 0;
        if (length > 0) std::char_traits<char16_t>::copy(send.text, text, length);
        send.text[length] = 0;
        send.textLength = static_cast<uint32_t>(length);
      } else if (message == WM_GETTEXT) {
        marshal = Marshal::GetText;
      }
    }
    send.marshal = marshal;
    table->LinkSend(targetQueue, static_cast<uint32_t>(slot));
  }
  SetThreadInputEvent(targetTid);

  HANDLE input = Platform::GetThreadInputEvent();
  const int64_t start = NowMs();
  int64_t nextCheck = start + kLivenessCheckMs;
  bool notHungWait = false;
  BOOL answered = FALSE;
  for (;;) {
    if ((flags & SMTO_BLOCK) == 0) HandleSentMessages();
    int64_t slice = kLivenessCheckMs;
    {
      CWindowLock lock(*table);
      SharedWindowTable& shared = table->Shared();
      SharedSend& send = shared.sends[slot];
      shared.queues[own].lastLookMs = NowMs();
      if (send.state == SendState::Done) {
        *answer = static_cast<LRESULT>(send.result);
        if (send.failed != 0) {
          SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        } else {
          answered = TRUE;
          if (marshal == Marshal::GetText && wParam > 0 && lParam != 0) {
            auto* out = reinterpret_cast<char16_t*>(lParam);
            const size_t length = send.textLength < wParam - 1 ? send.textLength : wParam - 1;
            std::char_traits<char16_t>::copy(out, send.text, length);
            out[length] = 0;
          }
        }
        send.state = SendState::Free;
        break;
      }
      const int64_t now = NowMs();
      if (now >= nextCheck) {
        nextCheck = now + kLivenessCheckMs;
        const SharedQueue& queue = shared.queues[targetQueue];
        if (queue.tid != targetTid || queue.process == 0 || !table->ProcessAlive(queue.process - 1)) {
          // The receiver's process ended: the sweep answers the send with a failure.
          CWakeList ignored;
          table->SweepAll(ignored.Tids(), ignored.Count(), CWakeList::Capacity());
          continue;
        }
      }
      if (timeout != INFINITE) {
        const int64_t remaining = start + static_cast<int64_t>(timeout) - now;
        notHungWait = (flags & SMTO_NOTIMEOUTIFNOTHUNG) != 0 && !Hung(shared.queues[targetQueue], now);
        if (remaining <= 0 && !notHungWait) {
          if (send.state == SendState::Queued) {
            table->UnlinkSend(static_cast<uint32_t>(slot));
            send.state = SendState::Free;
          } else {
            send.state = SendState::Abandoned;  // the receiver frees it when it is done
          }
          SetLastError(ERROR_TIMEOUT);
          break;
        }
        if (remaining > 0 && remaining < slice) slice = remaining;
      }
    }
    if (input == nullptr || WaitForSingleObject(input, static_cast<DWORD>(slice)) == WAIT_FAILED)
      Sleep(static_cast<DWORD>(slice < 5 ? slice : 5));
  }
  // The wait took the input event; a message posted meanwhile must still wake a later
  // MsgWaitForMultipleObjects of this thread.
  bool pending = false;
  {
    CWindowLock lock(*table);
    const SharedQueue& queue = table->Shared().queues[own];
    pending = queue.postedHead != 0 || queue.sentHead != 0 || queue.quit != 0;
  }
  if (pending) SetThreadInputEvent(CurrentTid());
  return answered;
}

}  // namespace

bool HandleSentMessages() {
  const int own = CurrentQueue();
  if (own < 0) return false;
  CWindowTable* table = CWindowTable::Get();
  if (table == nullptr) return false;
  bool any = false;
  while (HandleOneSent(*table, static_cast<uint32_t>(own))) any = true;
  return any;
}

}  // namespace Platform::Windows

// ---------------------------------------------------------------- the platform's calls

extern "C" LRESULT SendMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  LRESULT answer = 0;
  Platform::Windows::Send(window, message, wParam, lParam, SMTO_NORMAL, INFINITE, &answer);
  return answer;
}

extern "C" LRESULT SendMessageTimeoutW(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT flags,
                                       UINT timeout, DWORD_PTR* result) {
  LRESULT answer = 0;
  const BOOL answered = Platform::Windows::Send(window, message, wParam, lParam, flags,
                                                timeout == INFINITE ? INFINITE - 1 : timeout, &answer);
  if (result != nullptr) *result = answered ? static_cast<DWORD_PTR>(answer) : 0;
  return answered ? 1 : 0;
}
