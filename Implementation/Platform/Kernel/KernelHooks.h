// Kernel hooks for the other areas of the platform layer (not for the system's code).
//
// - Waitable handles of other areas: a handle object that derives from IKernelWaitable
//   (besides HandleObject) can be passed to the waits; they wait on the kernel handle it
//   names, typically an unnamed event that the area keeps and sets (CreateEventW with no
//   name, SetEvent / ResetEvent from any thread).
// - Process objects: the process area creates one per child it starts and marks it
//   ended when it reaps the child; waits on it and GetExitCodeProcess work from there.
// - Thread input events: each thread may have an input event (auto-reset, created on
//   first use). MsgWaitForMultipleObjects returns WAIT_OBJECT_0 + count when it is set;
//   the window area sets it, from any process of the device, when it posts to the
//   thread's empty queue or while the thread waits in GetMessageW, and for every send.
#pragma once

#include "Base/BaseHooks.h"
#include "Base/PlatformTypes.h"

namespace Platform {

class IKernelWaitable {
public:
  virtual ~IKernelWaitable() = default;
  // A kernel handle (event, queue, thread, process) owned by the object; the waits use it.
  virtual HANDLE KernelWaitHandle() const = 0;
};

// A new handle, in the calling process, to the process object of pid, created when none
// exists (STILL_ACTIVE, not signalled). Null with the last error set on failure.
HANDLE CreateProcessObject(DWORD pid);
// A further handle to the existing process object of pid; null (ERROR_INVALID_PARAMETER)
// when there is none.
HANDLE OpenProcessObject(DWORD pid);
// Records the 32-bit exit code a process gives for itself (called in that process just
// before it ends, e.g. by ExitProcess); the object is not signalled yet.
void RecordProcessExitCode(DWORD pid, DWORD exitCode);
// The process has ended: signals its object. The exit code is the one recorded by
// RecordProcessExitCode, else fallbackExitCode (what the parent learned from waitpid).
void MarkProcessEnded(DWORD pid, DWORD fallbackExitCode);
// Pid and exit code (STILL_ACTIVE while it runs) of a process handle; FALSE with
// ERROR_INVALID_HANDLE when the handle is not a process object.
BOOL QueryProcessObject(HANDLE process, DWORD* pid, DWORD* exitCode);

// The calling thread's input event (created on first use; closed when the thread ends).
HANDLE GetThreadInputEvent();
// Sets the input event of thread threadId (any process of the device). FALSE when that
// thread has none: a thread makes its input event before it first looks at its message
// queue, so a message posted before that is found in the queue.
BOOL SetThreadInputEvent(DWORD threadId);

}  // namespace Platform
