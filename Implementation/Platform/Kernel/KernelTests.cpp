// Kernel objects within one process: named-object rules, the wait results and what a
// wait consumes, mutex ownership, queue errors, threads, critical sections and the
// interlocked operations.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "Kernel/KernelHooks.h"
#include "Kernel/KernelTestSupport.h"
#include "Kernel/PlatformKernel.h"

namespace {

using KernelTest::UniqueName;

// The tests call the kernel functions directly and check the returned value, the last error and
// the state left behind, which they probe with waits of zero or short timeout. Where another
// thread or a forked process is needed, it reports through atomics read after a join, or through
// its exit status. The last error has to be read straight after the call under test, and on the
// thread that made it, since a later call may replace it. Named objects take their names from
// UniqueName and live until their last handle is closed, so a test that ends by closing its
// handles leaves no state for the next.
DWORD Err() { return GetLastError(); }

// The defaults describe a queue of one message of at most 1024 bytes; `read` picks the end the
// handle stands for. The initializer is positional, so its order must follow the fields of
// MSGQUEUEOPTIONS, beginning with the size.
MSGQUEUEOPTIONS QueueOptions(bool read, DWORD flags = MSGQUEUE_NOPRECOMMIT | MSGQUEUE_ALLOW_BROKEN,
                             DWORD maxMessages = 1, DWORD maxBytes = 1024) {
  return MSGQUEUEOPTIONS{sizeof(MSGQUEUEOPTIONS), flags, maxMessages, maxBytes, read ? TRUE : FALSE};
}

// Stays set through any number of waits until it is reset. The caller closes the handle.
HANDLE ManualEvent(bool set) { return CreateEventW(nullptr, TRUE, set ? TRUE : FALSE, nullptr); }
// A successful wait clears it, so one set satisfies one wait.
HANDLE AutoEvent(bool set) { return CreateEventW(nullptr, FALSE, set ? TRUE : FALSE, nullptr); }

// Polls by waiting with a zero timeout, so probing an auto-reset event that is set also clears it
// and a second probe gives false. A failed wait reads as false too, which makes a bad handle look
// like a clear event.
bool IsSet(HANDLE event) { return WaitForSingleObject(event, 0) == WAIT_OBJECT_0; }

TEST(KernelEvents, NamedObjectRules) {
  const std::u16string name = UniqueName("named");
  // Manual reset and clear: the checks on the second handle depend on both settings.
  HANDLE first = CreateEventW(nullptr, TRUE, FALSE, name.c_str());
  ASSERT_NE(first, nullptr);
  // A create that finds an existing object still returns a usable handle, so only the last error
  // tells a new object from an old one.
  EXPECT_EQ(Err(), static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_LT(reinterpret_cast<uintptr_t>(first), 0x100000u);

  // Same name in another case: the same object.
  std::u16string upper = name;
  // Only ASCII letters change, 32 being the distance between the cases: 'n' (110) becomes 'N'
  // (78). The digits and underscores of the name stay as they are.
  for (char16_t& c : upper) c = (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 32) : c;
  // Asks for auto reset and initially set, the opposite of the first create, so that settings
  // wrongly applied to the existing object would show.
  HANDLE second = CreateEventW(nullptr, FALSE, TRUE, upper.c_str());
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(Err(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  // Each create hands out a handle of its own, and each needs its own close.
  EXPECT_NE(second, first);
  EXPECT_FALSE(IsSet(second));  // the existing object's settings hold
  SetEvent(second);
  // Both handles reach one state. As the event is manual reset, this probe leaves it set for the
  // check through `opened`.
  EXPECT_TRUE(IsSet(first));

  HANDLE opened = OpenEventW(EVENT_ALL_ACCESS, FALSE, name.c_str());
  ASSERT_NE(opened, nullptr);
  EXPECT_TRUE(IsSet(opened));

  // A name used by another kind.
  EXPECT_EQ(CreateMutexW(nullptr, FALSE, name.c_str()), nullptr);
  // Names are shared by all the kinds tried here: a mutex or a queue cannot take the name of a
  // live event, and gets no handle to it either.
  EXPECT_EQ(Err(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  MSGQUEUEOPTIONS options = QueueOptions(true);
  EXPECT_EQ(CreateMsgQueue(name.c_str(), &options), nullptr);
  EXPECT_EQ(Err(), static_cast<DWORD>(ERROR_INVALID_HANDLE));

  // The object goes with its last handle.
  CloseHandle(first);
  CloseHandle(second);
  CloseHandle(opened);
  // Fails only because all three handles are closed; one left open would keep the object and its
  // name alive.
  EXPECT_EQ(OpenEventW(EVENT_ALL_ACCESS, FALSE, name.c_str()), nullptr);
  EXPECT_EQ(Err(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));

  // Too long a name.
  std::u16string longName(MAX_PATH + 1, u'x');
  EXPECT_EQ(CreateEventW(nullptr, TRUE, FALSE, longName.c_str()), nullptr);
  EXPECT_EQ(Err(), static_cast<DWORD>(ERROR_FILENAME_EXCED_RANGE));
}

// The first kernel call creates the shared file, so an event has to be made before stat can find
// it. The mask 0777 drops the file type bits and leaves the permissions.
TEST(KernelEvents, SharedFileIsOwnerOnly) {
  HANDLE event = ManualEvent(false);  // attaches
  struct stat info {};
  ASSERT_EQ(stat((KernelTest::DeviceRoot() + "/.device/kernel.shm").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  CloseHandle(event);
}

TEST(KernelEvents, EventModifyAndPulse) {
  HANDLE event = ManualEvent(false);
  EXPECT_TRUE(EventModify(event, EVENT_SET));
  EXPECT_TRUE(IsSet(event));
  EXPECT_TRUE(IsSet(event));  // manual reset stays set
  EXPECT_TRUE(EventModify(event, EVENT_RESET));
  EXPECT_FALSE(IsSet(event));
  // An operation code that EventModify does not know is refused with an error rather than ignored.
  EXPECT_FALSE(EventModify(event, 7));
  EXPECT_EQ(Err(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));

  // A pulse releases a thread that waits, and leaves the event clear.
  std::atomic<DWORD> result{WAIT_FAILED};
  std::thread waiter([&] { result = WaitForSingleObject(event, 5000); });
  // A pulse reaches only threads already waiting. Sent before the waiter blocks it would be lost,
  // and the wait would run into its 5 second timeout.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_TRUE(EventModify(event, EVENT_PULSE));
  waiter.join();
  EXPECT_EQ(result.load(), WAIT_OBJECT_0);
  EXPECT_FALSE(IsSet(event));

  HANDLE mutex = CreateMutexW(nullptr, FALSE, nullptr);
  // A live handle of the wrong kind and a value that is no handle give the same error.
  EXPECT_FALSE(SetEvent(mutex));
  EXPECT_EQ(Err(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_FALSE(SetEvent(reinterpret_cast<HANDLE>(uintptr_t{0x44})));
  EXPECT_EQ(Err(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  CloseHandle(mutex);
  CloseHandle(event);
}

// Wait-any returns the lowest signalled index and consumes only what it returns;
// wait-all consumes every auto-reset event.
TEST(KernelWaits, ResultsAndConsumption) {
  // `set` is the state of the three events before the wait, `setAfter` the state expected once it
  // has returned.
  struct Case {
    const char* what;
    bool manual[3];
    bool set[3];
    bool waitAll;
    DWORD result;
    bool setAfter[3];
  };
  // In "auto first" all three events are set: index 0 is returned and cleared, while the
  // auto-reset event at index 1 stays set because it was not the one returned. In "all but one"
  // the third event is clear, so the wait-all times out and the auto-reset event at index 0 must
  // still be set: a wait-all takes everything or nothing.
  const Case cases[] = {
      {"none set", {true, false, false}, {false, false, false}, false, WAIT_TIMEOUT, {false, false, false}},
      {"lowest of two", {false, false, true}, {false, true, true}, false, WAIT_OBJECT_0 + 1, {false, false, true}},
      {"manual first", {true, false, false}, {true, true, false}, false, WAIT_OBJECT_0, {true, true, false}},
      {"auto first", {false, false, true}, {true, true, true}, false, WAIT_OBJECT_0, {false, true, true}},
      {"all set", {false, true, false}, {true, true, true}, true, WAIT_OBJECT_0, {false, true, false}},
      {"all but one", {false, true, false}, {true, true, false}, true, WAIT_TIMEOUT, {true, true, false}},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.what);
    HANDLE events[3];
    for (int i = 0; i < 3; ++i) events[i] = test.manual[i] ? ManualEvent(test.set[i]) : AutoEvent(test.set[i]);
    EXPECT_EQ(WaitForMultipleObjects(3, events, test.waitAll ? TRUE : FALSE, 20), test.result);
    for (int i = 0; i < 3; ++i) {
      // The probe may itself clear an auto-reset event, so each event is probed just once, after
      // the wait under test.
      EXPECT_EQ(IsSet(events[i]), test.setAfter[i]) << i;
      CloseHandle(events[i]);
    }
  }
}

TEST(KernelWaits, FailuresAndTimeouts) {
  HANDLE event = ManualEvent(false);
  HANDLE bad[] = {event, reinterpret_cast<HANDLE>(uintptr_t{0x7777770})};
  // One bad handle fails the whole wait, even next to a valid one.
  EXPECT_EQ(WaitForMultipleObjects(2, bad, FALSE, 0), WAIT_FAILED);
  EXPECT_EQ(Err(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_EQ(WaitForSingleObject(nullptr, 0), WAIT_FAILED);
  EXPECT_EQ(Err(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_EQ(WaitForMultipleObjects(0, bad, FALSE, 0), WAIT_FAILED);
  EXPECT_EQ(Err(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));

  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(WaitForSingleObject(event, 150), WAIT_TIMEOUT);
  const auto elapsed = std::chrono::steady_clock::now() - start;
  // The lower bound allows 5 ms of tolerance on the 150 ms timeout; the upper one catches a wait
  // that oversleeps.
  EXPECT_GE(elapsed, std::chrono::milliseconds(145));
  EXPECT_LT(elapsed, std::chrono::milliseconds(1000));

  // A set from another thread ends a long wait at once.
  std::thread setter([event] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    SetEvent(event);
  });
  // The event is clear until the setter runs, so success can only come from the other thread. The
  // 10 seconds are spent only if the wake is lost.
  EXPECT_EQ(WaitForSingleObject(event, 10000), WAIT_OBJECT_0);
  setter.join();
  CloseHandle(event);
}

// Another area's handle that stands on a kernel event can be waited on.
class CWaitableThing : public Platform::HandleObject, public Platform::IKernelWaitable {
public:
  // The object owns this event and closes it in its destructor.
  CWaitableThing() : m_event(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}
  ~CWaitableThing() override { CloseHandle(m_event); }
  // Lends the handle without giving it away: it is valid only while the object lives.
  HANDLE KernelWaitHandle() const override { return m_event; }

private:
  HANDLE m_event;
};

TEST(KernelWaits, HandlesOfOtherAreasThatStandOnAKernelObject) {
  auto thing = std::make_shared<CWaitableThing>();
  HANDLE handle = Platform::InsertHandle(thing);
  HANDLE event = ManualEvent(false);
  HANDLE both[] = {event, handle};
  EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 0), WAIT_TIMEOUT);
  SetEvent(thing->KernelWaitHandle());
  // The result is the index of the outer handle in the array, although the event behind it is what
  // was set.
  EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 0), WAIT_OBJECT_0 + 1);
  // With the local reference gone, the handle must still close properly.
  thing.reset();
  EXPECT_TRUE(CloseHandle(handle));
  CloseHandle(event);
}

TEST(KernelWaits, ForkedChildUsesInheritedHandlesWithoutTakingThem) {
  HANDLE event = ManualEvent(false);
  pid_t child = fork();
  if (child == 0) {
    // The child may use what it inherited; closing its copy leaves the parent's handle.
    const bool ok = SetEvent(event) && CloseHandle(event) && CreateEventW(nullptr, TRUE, FALSE, nullptr) != nullptr;
    // A failed expectation in the child would not reach the parent's test results, so the outcome
    // travels as the exit status. _exit also skips the exit handlers and static destructors
    // inherited from the parent.
    _exit(ok ? 0 : 1);
  }
  int status = -1;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // A raw status of 0 means a normal exit with code 0; death by a signal would give another value.
  EXPECT_EQ(status, 0);
  // The child's set is visible here because both processes work on the same shared object, not on
  // copies.
  EXPECT_TRUE(IsSet(event));
  EXPECT_TRUE(ResetEvent(event));
  EXPECT_TRUE(CloseHandle(event));
}

TEST(KernelWaits, MsgWaitReturnsForTheThreadInputEvent) {
  HANDLE event = ManualEvent(false);
  std::atomic<DWORD> tid{0};
  std::atomic<DWORD> result{WAIT_FAILED};
  std::thread waiter([&] {
    Platform::GetThreadInputEvent();  // made before anyone posts
    // Published after the input event exists: the main thread spins on `tid`, so it cannot post
    // too early.
    tid = GetCurrentThreadId();
    result = MsgWaitForMultipleObjects(1, &event, FALSE, 5000, 0);
  });
  while (tid == 0) std::this_thread::yield();
  // Gives the waiter time to block, so that the post ends a wait in progress.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_TRUE(Platform::SetThreadInputEvent(tid));
  waiter.join();
  // The input event counts as one more entry after the handles passed: with one handle at index 0,
  // it is index 1.
  EXPECT_EQ(result.load(), WAIT_OBJECT_0 + 1);
  EXPECT_FALSE(Platform::SetThreadInputEvent(tid));  // closed with its thread
  SetEvent(event);
  EXPECT_EQ(MsgWaitForMultipleObjects(1, &event, FALSE, 0, 0), WAIT_OBJECT_0);
  CloseHandle(event);
}

// Ownership belongs to a thread, so the checks against a non-owner run on other threads, joined at
// once. The mutex is created owned (count 1) and waited on again (count 2), so two releases
// succeed and a third fails.
TEST(KernelMutexes, OwnershipRecursionAndAbandonment) {
  HANDLE mutex = CreateMutexW(nullptr, TRUE, nullptr);
  ASSERT_NE(mutex, nullptr);
  EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0);  // recursive
  std::atomic<DWORD> other{WAIT_FAILED};
  std::atomic<BOOL> released{TRUE};
  std::atomic<DWORD> releaseError{0};
  std::thread([&] {
    other = WaitForSingleObject(mutex, 50);
    released = ReleaseMutex(mutex);
    // Read inside the thread, since the last error is kept per thread.
    releaseError = GetLastError();
  }).join();
  EXPECT_EQ(other.load(), WAIT_TIMEOUT);
  EXPECT_FALSE(released.load());
  EXPECT_EQ(releaseError.load(), static_cast<DWORD>(ERROR_NOT_OWNER));
  EXPECT_TRUE(ReleaseMutex(mutex));
  EXPECT_TRUE(ReleaseMutex(mutex));
  EXPECT_FALSE(ReleaseMutex(mutex));
  EXPECT_EQ(Err(), static_cast<DWORD>(ERROR_NOT_OWNER));

  // A thread that ends owning the mutex abandons it; the next wait owns it.
  std::thread([&] { other = WaitForSingleObject(mutex, 0); }).join();
  // The thread took the free mutex and ended without releasing it, which sets up the abandoned
  // case below.
  EXPECT_EQ(other.load(), WAIT_OBJECT_0);
  HANDLE event = ManualEvent(false);
  HANDLE both[] = {event, mutex};
  // The abandoned result also carries the index, here 1, and still grants ownership, as the
  // release that follows shows.
  EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 1000), WAIT_ABANDONED_0 + 1);
  EXPECT_TRUE(ReleaseMutex(mutex));
  EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0);  // no longer abandoned
  EXPECT_TRUE(ReleaseMutex(mutex));

  // Named: an existing mutex opens without ownership.
  const std::u16string name = UniqueName("mutex");
  HANDLE named = CreateMutexW(nullptr, FALSE, name.c_str());
  std::thread([&] {
    // The request for initial ownership is ignored because the mutex exists already, so the
    // release below fails.
    HANDLE again = CreateMutexW(nullptr, TRUE, name.c_str());
    // Taken before ReleaseMutex, whose own failure would replace it.
    releaseError = GetLastError();
    released = ReleaseMutex(again);
    CloseHandle(again);
  }).join();
  EXPECT_EQ(releaseError.load(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  EXPECT_FALSE(released.load());
  CloseHandle(named);
  CloseHandle(event);
  CloseHandle(mutex);
}

TEST(KernelQueues, OptionsAndErrors) {
  MSGQUEUEOPTIONS bad = QueueOptions(true);
  // A dwSize other than the size of the structure is rejected.
  bad.dwSize = 8;
  EXPECT_EQ(CreateMsgQueue(nullptr, &bad), nullptr);
  EXPECT_EQ(Err(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(CreateMsgQueue(nullptr, nullptr), nullptr);
  // A largest message of 0 bytes is rejected as well.
  bad = QueueOptions(true, 3, 1, 0);
  EXPECT_EQ(CreateMsgQueue(nullptr, &bad), nullptr);

  // An unnamed queue, and its other end opened through its handle value.
  MSGQUEUEOPTIONS readOptions = QueueOptions(true, 3, 2, 16);
  // Room for 2 messages of at most 16 bytes each; the figures below follow from these limits.
  HANDLE reader = CreateMsgQueue(nullptr, &readOptions);
  ASSERT_NE(reader, nullptr);
  // Asks for 1 message of 1024 bytes, yet the limits of the existing queue hold: 17 bytes are
  // refused and two messages fit.
  MSGQUEUEOPTIONS writeOptions = QueueOptions(false);
  // The process that owns the handle is named by its id here; INVALID_HANDLE_VALUE is accepted for
  // the same purpose in another test.
  HANDLE writer = OpenMsgQueue(reinterpret_cast<HANDLE>(uintptr_t{GetCurrentProcessId()}), reader, &writeOptions);
  ASSERT_NE(writer, nullptr);
  EXPECT_EQ(OpenMsgQueue(INVALID_HANDLE_VALUE, reinterpret_cast<HANDLE>(uintptr_t{8192}), &writeOptions), nullptr);
  EXPECT_EQ(Err(), static_cast<DWORD>(ERROR_INVALID_HANDLE));

  char data[32] = "abcdefghijklmnopqrstuvwxyz";
  char buffer[32] = {};
  DWORD read = 0;
  // A filler that no read here returns, so a later 0 shows that the flags were really written.
  DWORD flags = 99;
  EXPECT_FALSE(WriteMsgQueue(writer, data, 17, 0, 0));  // larger than the largest message
  EXPECT_EQ(Err(), static_cast<DWORD>(ERROR_OUTOFMEMORY));
  EXPECT_FALSE(WriteMsgQueue(reader, data, 4, 0, 0));
  EXPECT_EQ(Err(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_FALSE(ReadMsgQueue(writer, buffer, sizeof(buffer), &read, 0, &flags));
  EXPECT_EQ(Err(), static_cast<DWORD>(ERROR_ACCESS_DENIED));

  // Waitable ends: the write end while there is room, the read end while a message waits.
  EXPECT_EQ(WaitForSingleObject(reader, 0), WAIT_TIMEOUT);
  EXPECT_EQ(WaitForSingleObject(writer, 0), WAIT_OBJECT_0);
  EXPECT_TRUE(WriteMsgQueue(writer, data, 16, 0, MSGQUEUE_MSGALERT));
  // An empty message still takes a slot: after the 16-byte one it fills the queue, and the write
  // end stops being signalled.
  EXPECT_TRUE(WriteMsgQueue(writer, data, 0, 0, 0));
  EXPECT_EQ(WaitForSingleObject(writer, 0), WAIT_TIMEOUT);
  EXPECT_EQ(WaitForSingleObject(reader, 0), WAIT_OBJECT_0);
  // Waits 30 ms for room that nobody makes, then times out.
  EXPECT_FALSE(WriteMsgQueue(writer, data, 1, 30, 0));
  EXPECT_EQ(Err(), static_cast<DWORD>(ERROR_TIMEOUT));

  // A short buffer fails and drops the message; messages keep their order.
  EXPECT_FALSE(ReadMsgQueue(reader, buffer, 8, &read, 0, &flags));
  EXPECT_EQ(Err(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  // Reports the full length of the dropped message, not the 8 bytes of the buffer.
  EXPECT_EQ(read, 16u);
  EXPECT_TRUE(ReadMsgQueue(reader, buffer, sizeof(buffer), &read, 0, &flags));
  // The length 0 identifies the second message, which shows that the 16-byte one is gone.
  EXPECT_EQ(read, 0u);
  EXPECT_EQ(flags, 0u);
  EXPECT_TRUE(WriteMsgQueue(writer, data, 3, 0, MSGQUEUE_MSGALERT));
  EXPECT_TRUE(ReadMsgQueue(reader, buffer, sizeof(buffer), &read, 0, &flags));
  EXPECT_EQ(read, 3u);
  EXPECT_EQ(flags, MSGQUEUE_MSGALERT);
  EXPECT_FALSE(ReadMsgQueue(reader, buffer, sizeof(buffer), &read, 40, &flags));
  EXPECT_EQ(Err(), static_cast<DWORD>(ERROR_TIMEOUT));

  HANDLE event = ManualEvent(false);
  EXPECT_FALSE(CloseMsgQueue(event));
  EXPECT_EQ(Err(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  CloseHandle(event);
  EXPECT_TRUE(CloseMsgQueue(writer));
  EXPECT_TRUE(CloseMsgQueue(reader));
  EXPECT_FALSE(CloseMsgQueue(reader));
}

// Without MSGQUEUE_ALLOW_BROKEN an operation fails when the other end has no handle, instead of
// waiting for one to appear.
TEST(KernelQueues, BrokenQueueWithoutAllowBroken) {
  const std::u16string name = UniqueName("broken");
  MSGQUEUEOPTIONS writeOptions = QueueOptions(false, MSGQUEUE_NOPRECOMMIT, 4, 64);
  HANDLE writer = CreateMsgQueue(name.c_str(), &writeOptions);
  char data[4] = "abc";
  EXPECT_FALSE(WriteMsgQueue(writer, data, 4, 1000, 0));  // no reader: at once
  EXPECT_EQ(Err(), static_cast<DWORD>(ERROR_PIPE_NOT_CONNECTED));
  MSGQUEUEOPTIONS readOptions = QueueOptions(true, MSGQUEUE_NOPRECOMMIT, 4, 64);
  HANDLE reader = CreateMsgQueue(name.c_str(), &readOptions);
  EXPECT_TRUE(WriteMsgQueue(writer, data, 4, 0, 0));
  // The queue lives on through the reader, along with the message not yet read.
  CloseMsgQueue(writer);
  char buffer[64];
  DWORD read = 0;
  DWORD flags = 0;
  EXPECT_TRUE(ReadMsgQueue(reader, buffer, sizeof(buffer), &read, 0, &flags));  // what was written stays
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(ReadMsgQueue(reader, buffer, sizeof(buffer), &read, 5000, &flags));
  EXPECT_EQ(Err(), static_cast<DWORD>(ERROR_PIPE_NOT_CONNECTED));
  // The queue is empty and has no writer, so the read must give up at once rather than use its 5
  // second timeout.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1000));
  CloseMsgQueue(reader);
}

// The queue holds one message, so the producer has to wait for a read before each further write.
// The 200 rounds thus exercise wakes in both directions, and a lost one shows up as a timeout.
TEST(KernelQueues, WaitOnAQueueReturnsWhenAnotherThreadWrites) {
  MSGQUEUEOPTIONS readOptions = QueueOptions(true);
  HANDLE reader = CreateMsgQueue(nullptr, &readOptions);
  MSGQUEUEOPTIONS writeOptions = QueueOptions(false);
  HANDLE writer = OpenMsgQueue(INVALID_HANDLE_VALUE, reader, &writeOptions);
  std::thread producer([writer] {
    char text[] = "x";
    // Two bytes: the letter and its terminating zero.
    for (int i = 0; i < 200; ++i) WriteMsgQueue(writer, text, 2, 5000, 0);
  });
  int received = 0;
  char buffer[1024];
  DWORD read = 0;
  DWORD flags = 0;
  // The timeout ends the loop if a wake is lost, so the test fails on the count instead of
  // hanging.
  while (received < 200 && WaitForSingleObject(reader, 5000) == WAIT_OBJECT_0) {
    if (ReadMsgQueue(reader, buffer, sizeof(buffer), &read, 0, &flags)) ++received;
  }
  // The producer uses `writer`, so it has to finish before the handle is closed.
  producer.join();
  EXPECT_EQ(received, 200);
  CloseMsgQueue(writer);
  CloseMsgQueue(reader);
}

// The parameter carries the exit code itself, not an address.
DWORD ReturnCode(LPVOID parameter) { return static_cast<DWORD>(reinterpret_cast<uintptr_t>(parameter)); }

// Needs no return statement, since ExitThread does not come back.
DWORD CallsExitThread(LPVOID) { ExitThread(77); }

// Stays blocked until the event is set, so the test decides when the thread ends.
DWORD WaitsForEvent(LPVOID parameter) {
  WaitForSingleObject(static_cast<HANDLE>(parameter), INFINITE);
  return 5;
}

TEST(KernelThreads, ExitCodesAndIds) {
  DWORD tid = 0;
  HANDLE returns = CreateThread(nullptr, 0, ReturnCode, reinterpret_cast<LPVOID>(uintptr_t{600}), 0, &tid);
  ASSERT_NE(returns, nullptr);
  EXPECT_NE(tid, 0u);
  EXPECT_NE(tid, GetCurrentThreadId());
  EXPECT_EQ(WaitForSingleObject(returns, 5000), WAIT_OBJECT_0);
  DWORD code = 0;
  EXPECT_TRUE(GetExitCodeThread(returns, &code));
  // 600 needs more than 8 bits: a thread's code is not cut down as a process exit status is.
  EXPECT_EQ(code, 600u);

  // CreateThread raises a stack size below the system minimum to that minimum. The thread id is
  // optional.
  HANDLE exits = CreateThread(nullptr, 64 * 1024, CallsExitThread, nullptr, 0, nullptr);
  EXPECT_EQ(WaitForSingleObject(exits, 5000), WAIT_OBJECT_0);
  EXPECT_TRUE(GetExitCodeThread(exits, &code));
  // ExitThread stores 77 in thread-local variables and unwinds the stack; the guards in ThreadMain
  // then copy it into the thread object and signal it.
  EXPECT_EQ(code, 77u);

  HANDLE gate = ManualEvent(false);
  HANDLE waits = CreateThread(nullptr, 0, WaitsForEvent, gate, 0, nullptr);
  EXPECT_TRUE(GetExitCodeThread(waits, &code));
  // The code reads as STILL_ACTIVE for as long as the thread object is not signalled.
  EXPECT_EQ(code, STILL_ACTIVE);
  EXPECT_EQ(WaitForSingleObject(waits, 20), WAIT_TIMEOUT);
  SetEvent(gate);
  EXPECT_EQ(WaitForSingleObject(waits, 5000), WAIT_OBJECT_0);
  EXPECT_TRUE(GetExitCodeThread(waits, &code));
  EXPECT_EQ(code, 5u);

  // TerminateThread ends it for every waiter with the given code.
  ResetEvent(gate);
  HANDLE stuck = CreateThread(nullptr, 0, WaitsForEvent, gate, 0, nullptr);
  // Only marks the thread object as ended with code 50; the pthread itself stays blocked on the
  // gate. When it later returns 5, its end guard finds the object already signalled and leaves the
  // 50 in place.
  EXPECT_TRUE(TerminateThread(stuck, 50));
  EXPECT_EQ(WaitForSingleObject(stuck, 0), WAIT_OBJECT_0);
  EXPECT_TRUE(GetExitCodeThread(stuck, &code));
  EXPECT_EQ(code, 50u);
  SetEvent(gate);  // lets the host thread finish
  CloseHandle(stuck);

  EXPECT_FALSE(GetExitCodeThread(gate, &code));
  EXPECT_EQ(Err(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  for (HANDLE handle : {returns, exits, waits, gate}) EXPECT_TRUE(CloseHandle(handle));
  Sleep(20);  // the terminated thread's host ends
}

TEST(KernelThreads, HandleClosedAtOnceStillRuns) {
  HANDLE done = ManualEvent(false);
  HANDLE thread = CreateThread(
      nullptr, 0, [](LPVOID event) -> DWORD { return SetEvent(static_cast<HANDLE>(event)) ? 0 : 1; }, done, 0, nullptr);
  // The running thread holds an internal reference to its own object, so closing the creator's
  // handle neither stops it nor frees the object early.
  EXPECT_TRUE(CloseHandle(thread));
  EXPECT_EQ(WaitForSingleObject(done, 5000), WAIT_OBJECT_0);
  // The event is set before the thread function returns, so the pause leaves the thread time to
  // run its end guard.
  Sleep(20);
  CloseHandle(done);
}

TEST(KernelProcesses, ProcessObjectCarriesTheFullExitCode) {
  const DWORD pid = 0x7FFF0001;  // a pid the test only names
  HANDLE process = Platform::CreateProcessObject(pid);
  ASSERT_NE(process, nullptr);
  // Opening by pid gives a second handle to the same object, as the wait through it shows further
  // down.
  HANDLE again = Platform::OpenProcessObject(pid);
  ASSERT_NE(again, nullptr);
  DWORD seenPid = 0;
  DWORD code = 0;
  EXPECT_TRUE(Platform::QueryProcessObject(process, &seenPid, &code));
  EXPECT_EQ(seenPid, pid);
  EXPECT_EQ(code, STILL_ACTIVE);
  EXPECT_EQ(WaitForSingleObject(process, 0), WAIT_TIMEOUT);
  Platform::RecordProcessExitCode(pid, 2000);
  // An 8-bit exit status keeps only 2000 mod 256 = 208. The full code was recorded before the end
  // is marked, and it must win over the shortened one.
  Platform::MarkProcessEnded(pid, 208);
  EXPECT_EQ(WaitForSingleObject(again, 0), WAIT_OBJECT_0);
  // The pid output may be null when only the code is wanted.
  EXPECT_TRUE(Platform::QueryProcessObject(process, nullptr, &code));
  EXPECT_EQ(code, 2000u);
  CloseHandle(process);
  CloseHandle(again);
  // The pid can no longer be opened once both handles are closed.
  EXPECT_EQ(Platform::OpenProcessObject(pid), nullptr);
}

TEST(KernelSync, CriticalSectionIsReentrantAndExcludesOthers) {
  CRITICAL_SECTION section;
  InitializeCriticalSection(&section);
  EnterCriticalSection(&section);
  // The second entry by the owner raises the depth to 2, so the section becomes free only after
  // two leaves.
  EXPECT_TRUE(TryEnterCriticalSection(&section));
  std::atomic<BOOL> other{TRUE};
  // Has to run on another thread, because the owner would simply enter again.
  std::thread([&] { other = TryEnterCriticalSection(&section); }).join();
  EXPECT_FALSE(other.load());
  LeaveCriticalSection(&section);
  std::thread([&] { other = TryEnterCriticalSection(&section); }).join();
  EXPECT_FALSE(other.load());  // still held once
  LeaveCriticalSection(&section);
  std::thread([&] {
    other = TryEnterCriticalSection(&section);
    // The thread that entered must also leave, or the section would still be held when it is
    // deleted.
    if (other) LeaveCriticalSection(&section);
  }).join();
  EXPECT_TRUE(other.load());
  DeleteCriticalSection(&section);
}

// Increment and decrement return the new value, the exchanging calls the old one. The value runs
// 5, 6, 5, 9, 12: InterlockedExchangeAdd returns 9 and leaves 12.
TEST(KernelSync, InterlockedResults) {
  LONG value = 5;
  EXPECT_EQ(InterlockedIncrement(&value), 6);
  EXPECT_EQ(InterlockedDecrement(&value), 5);
  EXPECT_EQ(InterlockedExchange(&value, 9), 5);
  EXPECT_EQ(InterlockedExchangeAdd(&value, 3), 9);
  EXPECT_EQ(value, 12);
  // The new value comes before the comparand: 12 is not 4, so the 1 is not stored. The next call
  // compares with 12 and stores it.
  EXPECT_EQ(InterlockedCompareExchange(&value, 1, 4), 12);  // no match: unchanged
  EXPECT_EQ(value, 12);
  EXPECT_EQ(InterlockedCompareExchange(&value, 1, 12), 12);
  EXPECT_EQ(value, 1);
  LONG top = INT32_MAX;
  EXPECT_EQ(InterlockedIncrement(&top), INT32_MIN);  // wraps as on the device

  volatile LONG counter = 0;
  std::thread workers[4];
  for (std::thread& worker : workers)
    worker = std::thread([&counter] {
      // Four threads of 10000 increments must give exactly 40000; an increment that was not atomic
      // could lose updates and end lower.
      for (int i = 0; i < 10000; ++i) InterlockedIncrement(&counter);
    });
  // The joins order all the increments before the plain read of the counter below.
  for (std::thread& worker : workers) worker.join();
  EXPECT_EQ(counter, 40000);
}

}  // namespace
