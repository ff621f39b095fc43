// Threads: pthreads whose end is a kernel object, so any wait can wait for them.
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <memory>

#include "Kernel/KernelHandle.h"
#include "Kernel/KernelNames.h"
#include "Kernel/KernelThreadState.h"
#include "Kernel/PlatformKernel.h"

namespace {

using namespace Platform::Kernel;

// What the new thread needs; shared by the creator (until it has the thread id) and
// the thread.
struct StartBlock {
  LPTHREAD_START_ROUTINE start = nullptr;
  LPVOID parameter = nullptr;
  uint32_t selfHandle = 0;  // internal handle entry that keeps the thread object alive
  std::atomic<uint32_t> tid{0};
};

// Set by ExitThread; read by the thread's end guard.
thread_local DWORD t_exitCode = 0;
thread_local bool t_exitCodeSet = false;

// Records the end of a thread of CreateThread: abandons what it owns, signals its
// object and gives back the thread's own reference. Runs also when ExitThread unwinds.
class CThreadEnd {
public:
  explicit CThreadEnd(uint32_t selfHandle) : m_selfHandle(selfHandle) {}
  ~CThreadEnd() {
    RunThreadCleanup();
    CKernelTable* table = CKernelTable::Get();
    if (table == nullptr) return;
    WakeList wake;
    {
      CTableLock lock(*table);
      SharedHandle& entry = table->Shared().handles[m_selfHandle];
      if (entry.object != 0) {
        SharedObject& object = table->Shared().objects[entry.object - 1];
        if (object.signalled == 0) {  // TerminateThread may have ended it already
          object.exitCode = m_exitCode;
          object.signalled = 1;
        }
        wake.Add(object);
        table->ReleaseHandle(m_selfHandle, wake);
      }
    }
    table->Wake(wake);
  }
  void SetExitCode(DWORD code) { m_exitCode = code; }

private:
  uint32_t m_selfHandle;
  DWORD m_exitCode = 0;
};

void* ThreadMain(void* argument) {
  auto* holder = static_cast<std::shared_ptr<StartBlock>*>(argument);
  std::shared_ptr<StartBlock> own = std::move(*holder);
  delete holder;
  const LPTHREAD_START_ROUTINE start = own->start;
  const LPVOID parameter = own->parameter;
  CThreadEnd end(own->selfHandle);
  own->tid.store(CurrentTid(), std::memory_order_release);
  own->tid.notify_all();
  own.reset();
  struct ExitCodeGuard {
    CThreadEnd& end;
    ~ExitCodeGuard() {
      if (t_exitCodeSet) end.SetExitCode(t_exitCode);
    }
  } guard{end};
  t_exitCode = start(parameter);
  t_exitCodeSet = true;
  return nullptr;
}

DWORD InitThread(CKernelTable& table, SharedObject& object, const void*) {
  object.pid = table.Pid();
  object.exitCode = STILL_ACTIVE;
  return ERROR_SUCCESS;
}

}  // namespace

extern "C" HANDLE CreateThread(SECURITY_ATTRIBUTES*, size_t stackSize, LPTHREAD_START_ROUTINE start, LPVOID parameter,
                               DWORD creationFlags, LPDWORD threadId) {
  if (start == nullptr || creationFlags != 0) {
    SetLastError(start == nullptr ? ERROR_INVALID_PARAMETER : ERROR_NOT_SUPPORTED);
    return nullptr;
  }
  HANDLE handle = CreateOrOpen(CreateRequest{ObjectType::Thread, nullptr, 0, false, InitThread, nullptr});
  if (handle == nullptr) return nullptr;
  CKernelTable* table = CKernelTable::Get();
  auto block = std::make_shared<StartBlock>();
  block->start = start;
  block->parameter = parameter;
  int self = -1;
  {
    CTableLock lock(*table);
    const uint32_t object = table->Shared().handles[HandleIndexOf(handle)].object - 1;
    self = table->AllocHandle(object, kAccessInternal);
  }
  if (self < 0) {
    CloseHandle(handle);
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  block->selfHandle = static_cast<uint32_t>(self);

  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
  if (stackSize != 0) {
    const size_t least = static_cast<size_t>(PTHREAD_STACK_MIN);
    pthread_attr_setstacksize(&attributes, stackSize < least ? least : stackSize);
  }
  auto* argument = new std::shared_ptr<StartBlock>(block);
  pthread_t thread;
  const int result = pthread_create(&thread, &attributes, ThreadMain, argument);
  pthread_attr_destroy(&attributes);
  if (result != 0) {
    delete argument;
    WakeList wake;
    {
      CTableLock lock(*table);
      table->ReleaseHandle(static_cast<uint32_t>(self), wake);
    }
    table->Wake(wake);
    CloseHandle(handle);
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  block->tid.wait(0, std::memory_order_acquire);
  const uint32_t tid = block->tid.load(std::memory_order_acquire);
  {
    CTableLock lock(*table);
    // Through the creator's handle: the thread may have ended and let go of its own.
    table->Shared().objects[table->Shared().handles[HandleIndexOf(handle)].object - 1].tid = tid;
  }
  if (threadId != nullptr) *threadId = tid;
  SetLastError(ERROR_SUCCESS);
  return handle;
}

extern "C" BOOL GetExitCodeThread(HANDLE thread, LPDWORD exitCode) {
  std::shared_ptr<CKernelHandle> handle = ResolveHandle(thread);
  CKernelTable* table = handle ? CKernelTable::Get() : nullptr;
  if (table == nullptr) return FALSE;
  if (exitCode == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  CTableLock lock(*table);
  SharedObject* object = ObjectOf(*table, *handle, ObjectType::Thread);
  if (object == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  *exitCode = object->signalled != 0 ? object->exitCode : STILL_ACTIVE;
  return TRUE;
}

extern "C" void ExitThread(DWORD exitCode) {
  t_exitCode = exitCode;
  t_exitCodeSet = true;
  // Unwinds the thread's stack (destructors run), then ends it; the end guard of a
  // thread of CreateThread signals its handle with this code.
  pthread_exit(nullptr);
}

extern "C" BOOL TerminateThread(HANDLE thread, DWORD exitCode) {
  std::shared_ptr<CKernelHandle> handle = ResolveHandle(thread);
  CKernelTable* table = handle ? CKernelTable::Get() : nullptr;
  if (table == nullptr) return FALSE;
  WakeList wake;
  bool self = false;
  {
    CTableLock lock(*table);
    SharedObject* object = ObjectOf(*table, *handle, ObjectType::Thread);
    if (object == nullptr) {
      SetLastError(ERROR_INVALID_HANDLE);
      return FALSE;
    }
    self = object->tid == CurrentTid() && object->pid == table->Pid();
    if (!self && object->signalled == 0) {
      object->exitCode = exitCode;
      object->signalled = 1;
      wake.Add(*object);
    }
  }
  table->Wake(wake);
  if (self) ExitThread(exitCode);
  return TRUE;
}

extern "C" DWORD GetCurrentThreadId() { return CurrentTid(); }

extern "C" DWORD GetCurrentProcessId() { return static_cast<DWORD>(getpid()); }
