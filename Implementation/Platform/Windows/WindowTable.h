// The device-wide window table: its layout in the shared-memory file of the device
// (<root>/.device/windows.shm) and the per-process access to it (attach, the robust
// lock, handles, processes and thread queues, sweeping of processes that ended).
//
// The file holds the window records, the foreground window, one queue record per
// thread that has a message queue, a pool of posted messages (singly linked per queue)
// and a pool of sent-message records (with room for the text that WM_SETTEXT and
// WM_GETTEXT carry between processes). Everything in it is read and written only while
// CWindowLock is held. Indexes stored in it are "index + 1", so 0 means none.
#pragma once

#include <pthread.h>

#include <cstdint>

#include "Files/FilesHooks.h"
#include "Windows/PlatformWindows.h"

namespace Platform::Windows {

constexpr uint32_t kMaxWindows = 1024;
constexpr uint32_t kMaxQueues = 512;
constexpr uint32_t kMaxProcesses = 256;
constexpr uint32_t kMaxPosted = 32768;
constexpr uint32_t kMaxSends = 128;
constexpr uint32_t kQueueLimit = 10000;       // posted messages waiting in one queue
constexpr uint32_t kTitleCapacity = 1024;     // with the terminator
constexpr uint32_t kClassNameCapacity = 257;  // with the terminator
constexpr uint32_t kSendTextCapacity = 4096;  // with the terminator
constexpr uint32_t kDesktopIndex = 0;         // window slot 0 is the desktop
constexpr int64_t kHungMs = 5000;

struct SharedWindow {
  uint32_t handle;      // 0: free slot
  uint32_t generation;  // bumped on every reuse of the slot
  uint32_t process;     // process slot + 1
  uint32_t pid;
  uint32_t tid;
  uint32_t queue;   // queue slot + 1 of the owner thread
  uint32_t parent;  // handle of the parent (child windows)
  uint32_t owner;   // handle of the owner (top-level windows)
  uint32_t style;
  uint32_t exStyle;
  uint32_t destroying;
  uint32_t needsPaint;  // invalidated and not yet painted
  int64_t id;           // the child identifier (menu argument)
  int64_t userData;     // GWL_USERDATA
  int64_t order;        // among siblings: larger is nearer the front
  uint64_t instance;
  int32_t x, y, cx, cy;  // relative to the parent's client area (top-level: the screen)
  uint32_t classLength;
  uint32_t titleLength;
  char16_t className[kClassNameCapacity];
  char16_t title[kTitleCapacity];
};

struct SharedPosted {
  uint32_t next;  // posted slot + 1
  uint32_t hwnd;
  uint32_t message;
  uint32_t time;
  uint64_t wParam;
  int64_t lParam;
  int32_t x, y;
};

enum class SendState : uint32_t { Free = 0, Queued, Running, Done, Abandoned };
enum class Marshal : uint32_t { None = 0, SetText, GetText };

struct SharedSend {
  SendState state;
  uint32_t next;         // send slot + 1 in the target queue's list
  uint32_t senderQueue;  // queue slot + 1
  uint32_t senderTid;
  uint32_t senderPid;
  uint32_t targetQueue;  // queue slot + 1
  uint32_t hwnd;
  uint32_t message;
  uint64_t wParam;
  int64_t lParam;
  int64_t result;
  uint32_t failed;  // the receiver ended before it answered
  Marshal marshal;
  uint32_t textLength;
  char16_t text[kSendTextCapacity];
};

struct SharedQueue {
  uint32_t tid;  // 0: free slot
  uint32_t pid;
  uint32_t process;  // process slot + 1
  uint32_t postedHead;
  uint32_t postedTail;
  uint32_t postedCount;
  uint32_t sentHead;  // incoming sent messages, not yet taken
  uint32_t sentTail;
  uint32_t quit;
  int32_t quitCode;
  uint32_t focus;  // handles
  uint32_t active;
  uint32_t waiting;       // 1 while the thread waits in GetMessageW (idle, not hung)
  uint32_t paintPending;  // set with every window of the thread that needs painting
  // Key and character messages: put in the queue, taken out of it (or discarded), and
  // finished with - those taken before the thread last came back to its queue.
  uint32_t inputPosted;
  uint32_t inputTaken;
  uint32_t inputHandled;
  int64_t lastLookMs;
};

// The messages that count as a thread's input (keys and characters).
inline bool IsInputMessage(uint32_t message) { return message >= WM_KEYFIRST && message <= WM_KEYLAST; }

struct SharedProcess {
  uint32_t pid;  // 0: free slot
  uint32_t reserved;
  uint64_t startTime;
};

struct SharedWindowTable {
  SharedTableHeader header;
  int64_t orderCounter;
  uint32_t foreground;  // handle; the desktop when no other window is in front
  uint32_t freePosted;  // head of the free list of posted slots
  uint32_t postedInitialised;
  uint32_t reserved;
  SharedProcess processes[kMaxProcesses];
  SharedQueue queues[kMaxQueues];
  SharedWindow windows[kMaxWindows];
  SharedPosted posted[kMaxPosted];
  SharedSend sends[kMaxSends];
};

// The calling process's view of the table. Get() attaches on first use (to the device's
// shared file, or to process-private memory when no device root is set) and returns
// null with the last error set when that fails.
class CWindowTable {
public:
  static CWindowTable* Get();

  SharedWindowTable& Shared() { return *m_table; }
  uint32_t ProcessSlot() const { return m_processSlot; }
  uint32_t Pid() const { return m_pid; }

  // --- everything below requires the lock ---
  // The slot of a window handle (the low bit ignored), or -1 when it names no window.
  int WindowIndex(HWND window) const;
  int WindowIndex(uint32_t handle) const;
  SharedWindow* Window(HWND window);
  SharedWindow* Window(uint32_t handle);
  // As Window, but a window of a process that ended is swept first (and null answered).
  SharedWindow* LiveWindow(HWND window);
  // A free window slot made into a record with a fresh handle; null when the table is full.
  SharedWindow* AllocWindow();
  // The window needs painting; its thread's queue is told to look for it.
  void NeedsPaint(SharedWindow& window);
  void FreeWindow(SharedWindow& window);
  // The calling thread's queue slot; -1 when it has none (create: makes one, -1 when full).
  int QueueSlot(uint32_t tid) const;
  int AllocQueue(uint32_t tid);
  // Gives back a queue: its posted messages, and its incoming sends answered with 0.
  void FreeQueue(uint32_t queueSlot, uint32_t* wakeTids, uint32_t& wakeCount, uint32_t wakeCapacity);
  // Posted messages. False (ERROR_NOT_ENOUGH_QUOTA) when the queue or the pool is full.
  bool Enqueue(uint32_t queueSlot, const SharedPosted& message);
  void UnlinkPosted(uint32_t queueSlot, uint32_t previous, uint32_t slot);
  // Sends: a free record, or -1.
  int AllocSend();
  void LinkSend(uint32_t queueSlot, uint32_t sendSlot);
  // Takes a send out of its target's list (when still there).
  void UnlinkSend(uint32_t sendSlot);
  int64_t NextOrder() { return ++m_table->orderCounter; }

  // Processes that ended: their windows, queues and sends go. Threads whose sends were
  // answered by the sweep are noted for waking (after the lock).
  void SweepAll(uint32_t* wakeTids, uint32_t& wakeCount, uint32_t wakeCapacity);
  // Whether the process slot's process still runs (the calling process always does).
  bool ProcessAlive(uint32_t processSlot) const;
  // The window slot's windows removed (with the foreground handed on) - used by the
  // sweep, thread ends and DestroyWindow.
  void RemoveWindowRecord(uint32_t index);
  // The front-most visible top-level window other than `except`, else the desktop.
  uint32_t NextForeground(uint32_t except) const;

  void AfterFork();

private:
  CWindowTable() = default;
  bool Attach();
  bool Register();
  void CleanupProcess(uint32_t slot, uint32_t* wakeTids, uint32_t& wakeCount, uint32_t wakeCapacity);
  void InitDesktop();

  SharedWindowTable* m_table = nullptr;
  uint32_t m_processSlot = 0;
  uint32_t m_pid = 0;
};

// Holds the table's robust lock; a lock left by a process that died is taken over.
class CWindowLock {
public:
  explicit CWindowLock(CWindowTable& table);
  ~CWindowLock();
  CWindowLock(const CWindowLock&) = delete;
  CWindowLock& operator=(const CWindowLock&) = delete;

private:
  CWindowTable& m_table;
};

// Collects threads to wake (their input events set) once the lock is let go.
class CWakeList {
public:
  void Add(uint32_t tid);
  void WakeAll();
  uint32_t* Tids() { return m_tids; }
  uint32_t& Count() { return m_count; }
  static constexpr uint32_t Capacity() { return kCapacity; }

private:
  static constexpr uint32_t kCapacity = 64;
  uint32_t m_tids[kCapacity] = {};
  uint32_t m_count = 0;
};

inline HWND ToHwnd(uint32_t handle) { return reinterpret_cast<HWND>(static_cast<uintptr_t>(handle)); }
inline uint32_t ToHandle(HWND window) {
  return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(window) & ~static_cast<uintptr_t>(1));
}

int64_t NowMs();
uint32_t CurrentTid();

}  // namespace Platform::Windows
