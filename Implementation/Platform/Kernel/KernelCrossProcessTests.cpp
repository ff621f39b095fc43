// Kernel objects between real processes on one throw-away device: events, queues
// (named and handed over by handle value), time-outs, abandoned mutexes and the
// references of processes that ended.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "Kernel/KernelTestSupport.h"
#include "Kernel/PlatformKernel.h"

namespace {

using KernelTest::CChild;
using KernelTest::UniqueName;

// Cuts each UTF-16 unit to one char, so it keeps only ASCII text intact. The object names pass
// through here because a child takes its arguments as narrow strings.
std::string Narrow(const std::u16string& text) { return std::string(text.begin(), text.end()); }

// The queue holds one message of at most 1024 bytes, so a second write has to wait until the first
// message is read. The tests of order and time-out lean on this.
MSGQUEUEOPTIONS QueueOptions(bool read) {
  return MSGQUEUEOPTIONS{sizeof(MSGQUEUEOPTIONS), MSGQUEUE_NOPRECOMMIT | MSGQUEUE_ALLOW_BROKEN, 1, 1024,
                         read ? TRUE : FALSE};
}

// Waits for a child's "ready" event.
void AwaitReady(const std::u16string& name) {
  // Creating the event opens it if the child was first, so either side may start earlier. It is
  // manual-reset and stays set, so a signal given before this wait is not missed.
  HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, name.c_str());
  ASSERT_NE(ready, nullptr);
  ASSERT_EQ(WaitForSingleObject(ready, 10000), WAIT_OBJECT_0);
  CloseHandle(ready);
}

// Uses the steady clock, so a change of the system time cannot upset the bounds checked on waits.
int64_t ElapsedMs(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - since).count();
}

TEST(KernelCrossProcess, NamedEventSetInOneProcessWakesAWaiterInAnother) {
  // Child sets, parent waits.
  const std::u16string name = UniqueName("evt1");
  // Created before the child starts, so the event already exists under this name when the child
  // sets it.
  HANDLE event = CreateEventW(nullptr, TRUE, FALSE, name.c_str());
  ASSERT_NE(event, nullptr);
  CChild setter({"set-event", Narrow(name)});
  EXPECT_EQ(WaitForSingleObject(event, 10000), WAIT_OBJECT_0);
  EXPECT_EQ(setter.Wait(), 0);

  // Parent sets, child waits (the child opens the same object by name).
  const std::u16string other = UniqueName("evt2");
  HANDLE second = CreateEventW(nullptr, FALSE, FALSE, other.c_str());
  CChild waiter({"wait-event", Narrow(other), "10000"});
  // Gives the child time to reach its wait, so that the set wakes a real waiter. If the child is
  // slower, the auto-reset event stays signalled until its wait takes it, and the test still
  // passes.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_TRUE(SetEvent(second));
  EXPECT_EQ(waiter.Wait(), 0);
  CloseHandle(event);
  CloseHandle(second);
}

TEST(KernelCrossProcess, LongDocumentTravelsInOrderThroughOneMessageQueue) {
  const std::u16string name = UniqueName("doc");
  // 51217 bytes make 51 messages: 50 full ones and a last one of 17 bytes, so a short final piece
  // is covered too.
  constexpr size_t kBytes = 50 * 1024 + 17;
  std::vector<unsigned char> document(kBytes);
  // The letters repeat every 23 bytes, which does not divide 1024. Each piece starts 12 letters
  // further on than the one before (1024 = 44 * 23 + 12), so swapped neighbours would change the
  // text.
  for (size_t i = 0; i + 1 < kBytes; ++i) document[i] = static_cast<unsigned char>('A' + i % 23);
  document[kBytes - 1] = 0;

  MSGQUEUEOPTIONS options = QueueOptions(false);
  HANDLE writer = CreateMsgQueue(name.c_str(), &options);
  ASSERT_NE(writer, nullptr);
  CChild reader({"read-document", Narrow(name), std::to_string(kBytes)});
  for (size_t offset = 0; offset < kBytes; offset += 1024) {
    const DWORD piece = static_cast<DWORD>(std::min<size_t>(1024, kBytes - offset));
    // With a single slot, each write after the first waits for the reader to take the piece before
    // it, here for up to five seconds.
    ASSERT_TRUE(WriteMsgQueue(writer, document.data() + offset, piece, 5000, 0)) << offset << " " << GetLastError();
  }
  EXPECT_EQ(reader.Wait(), 0);
  CloseMsgQueue(writer);
}

TEST(KernelCrossProcess, UnnamedQueueHandedOverByHandleValue) {
  MSGQUEUEOPTIONS options = QueueOptions(true);
  HANDLE privateQueue = CreateMsgQueue(nullptr, &options);
  ASSERT_NE(privateQueue, nullptr);
  const auto value = reinterpret_cast<uintptr_t>(privateQueue);
  EXPECT_LT(value, 0x100000u);
  // The queue has no name, so the child gets this process's id and the handle value as decimal
  // text, and needs both to find it.
  CChild writer({"write-private", std::to_string(GetCurrentProcessId()), std::to_string(value), "hello"});
  char buffer[1024] = {};
  DWORD read = 0;
  DWORD flags = 0;
  ASSERT_TRUE(ReadMsgQueue(privateQueue, buffer, sizeof(buffer), &read, 10000, &flags)) << GetLastError();
  // Five letters and the terminating zero.
  EXPECT_EQ(read, 6u);
  EXPECT_STREQ(buffer, "hello");
  EXPECT_EQ(writer.Wait(), 0);

  // The value does not name a queue of another process, nor of a process that ended.
  CChild wrongProcess({"write-private", std::to_string(GetCurrentProcessId() + 1), std::to_string(value), "x"});
  EXPECT_EQ(wrongProcess.Wait(), 2);
  CloseMsgQueue(privateQueue);
  // The process id is right this time, but the queue behind the value has been closed, so the same
  // exit code 2 is expected.
  CChild closed({"write-private", std::to_string(GetCurrentProcessId()), std::to_string(value), "x"});
  EXPECT_EQ(closed.Wait(), 2);
}

TEST(KernelCrossProcess, WriterTimesOutWhenTheReaderDoesNotRead) {
  const std::u16string name = UniqueName("stall");
  const std::u16string ready = UniqueName("stall_ready");
  CChild reader({"hold-reader", Narrow(name), Narrow(ready)});
  // The reader has to hold its end first. The create below then opens an existing queue and
  // reports ERROR_ALREADY_EXISTS.
  AwaitReady(ready);
  MSGQUEUEOPTIONS options = QueueOptions(false);
  HANDLE writer = CreateMsgQueue(name.c_str(), &options);
  ASSERT_NE(writer, nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  char message[1024] = {1};
  ASSERT_TRUE(WriteMsgQueue(writer, message, sizeof(message), 200, 0));  // fills the one slot

  auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(WriteMsgQueue(writer, message, sizeof(message), 200, 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_TIMEOUT));
  int64_t elapsed = ElapsedMs(start);
  // The lower bound allows 10 ms of timer rounding under the 200 ms time-out; the upper one leaves
  // room for a busy machine.
  EXPECT_GE(elapsed, 190);
  EXPECT_LT(elapsed, 1000);

  // The reader is gone: a queue that allows a broken end still times out.
  reader.Kill();
  // Waits until the process has really ended, so the next write cannot meet a reader that is still
  // alive.
  reader.Wait();
  start = std::chrono::steady_clock::now();
  EXPECT_FALSE(WriteMsgQueue(writer, message, sizeof(message), 200, 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_TIMEOUT));
  EXPECT_GE(ElapsedMs(start), 190);
  CloseMsgQueue(writer);
}

TEST(KernelCrossProcess, MutexOfAKilledProcessIsAbandoned) {
  // Killed before the wait starts.
  {
    const std::u16string name = UniqueName("mtx1");
    const std::u16string ready = UniqueName("mtx1_ready");
    CChild holder({"hold-mutex", Narrow(name), Narrow(ready)});
    AwaitReady(ready);
    HANDLE mutex = CreateMutexW(nullptr, FALSE, name.c_str());
    ASSERT_NE(mutex, nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    // Times out because the child owns the mutex, which shows that opening it by name did not make
    // this thread an owner.
    EXPECT_EQ(WaitForSingleObject(mutex, 100), WAIT_TIMEOUT);
    holder.Kill();
    holder.Wait();
    EXPECT_EQ(WaitForSingleObject(mutex, 5000), WAIT_ABANDONED);
    EXPECT_TRUE(ReleaseMutex(mutex));  // the abandoned mutex was acquired
    // Abandonment is reported once. After the release the mutex is an ordinary free one, and the
    // wait returns WAIT_OBJECT_0.
    EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0);
    EXPECT_TRUE(ReleaseMutex(mutex));
    CloseHandle(mutex);
  }
  // Killed while a wait is in progress; the index of the mutex is reported.
  {
    const std::u16string name = UniqueName("mtx2");
    const std::u16string ready = UniqueName("mtx2_ready");
    CChild holder({"hold-mutex", Narrow(name), Narrow(ready)});
    AwaitReady(ready);
    HANDLE mutex = CreateMutexW(nullptr, FALSE, name.c_str());
    // Never set, and placed at index 0, so the mutex is at index 1 and the result must be
    // WAIT_ABANDONED_0 + 1.
    HANDLE never = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    // The thread holds a reference to holder, so it must be joined before this block ends.
    std::thread killer([&holder] {
      std::this_thread::sleep_for(std::chrono::milliseconds(150));
      holder.Kill();
    });
    const auto start = std::chrono::steady_clock::now();
    HANDLE both[] = {never, mutex};
    EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 10000), WAIT_ABANDONED_0 + 1);
    // The kill comes after about 150 ms. An end within two seconds shows that it woke the wait,
    // not the ten-second time-out.
    EXPECT_LT(ElapsedMs(start), 2000);
    killer.join();
    EXPECT_TRUE(ReleaseMutex(mutex));
    CloseHandle(mutex);
    CloseHandle(never);
  }
}

TEST(KernelCrossProcess, ReferencesOfAnEndedProcessAreGivenBack) {
  const std::u16string name = UniqueName("held");
  const std::u16string ready = UniqueName("held_ready");
  CChild holder({"hold-objects", Narrow(name), Narrow(ready)});
  AwaitReady(ready);
  HANDLE seen = OpenEventW(EVENT_ALL_ACCESS, FALSE, name.c_str());
  ASSERT_NE(seen, nullptr);
  // This handle must go before the kill, or this process's own reference would keep the event
  // alive and the open below would succeed.
  CloseHandle(seen);

  holder.Kill();
  holder.Wait();
  // Clears the error, so the code checked below must come from OpenEventW.
  SetLastError(0);
  EXPECT_EQ(OpenEventW(EVENT_ALL_ACCESS, FALSE, name.c_str()), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  HANDLE mutex = CreateMutexW(nullptr, FALSE, (name + u"_m").c_str());
  ASSERT_NE(mutex, nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));  // a new mutex: the old one went
  MSGQUEUEOPTIONS options = QueueOptions(false);
  HANDLE queue = CreateMsgQueue((name + u"_q").c_str(), &options);
  ASSERT_NE(queue, nullptr);
  // ERROR_SUCCESS rather than ERROR_ALREADY_EXISTS shows that the queue was made anew, as with the
  // mutex.
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
  CloseHandle(mutex);
  CloseMsgQueue(queue);
}

TEST(KernelCrossProcess, CommandAndAnswerExchangeAsTheControlApiMakesIt) {
  const std::string prefix = Narrow(UniqueName("api"));
  CChild server({"echo-server", prefix});
  AwaitReady(KernelTest::Wide(prefix + "_ready"));
  for (int round = 0; round < 20; ++round) {
    HANDLE mutex = CreateMutexW(nullptr, FALSE, KernelTest::Wide(prefix + "_mtx").c_str());
    // The server made the mutex before it signalled ready, so this create only opens it.
    ASSERT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    // Held for the whole exchange, so commands and answers of different clients cannot mix.
    ASSERT_EQ(WaitForSingleObject(mutex, 10000), WAIT_OBJECT_0);
    HANDLE answered = CreateEventW(nullptr, TRUE, FALSE, KernelTest::Wide(prefix + "_evt").c_str());
    MSGQUEUEOPTIONS writeOptions = QueueOptions(false);
    MSGQUEUEOPTIONS readOptions = QueueOptions(true);
    HANDLE commands = CreateMsgQueue(KernelTest::Wide(prefix + "_cmd").c_str(), &writeOptions);
    HANDLE answers = CreateMsgQueue(KernelTest::Wide(prefix + "_rsp").c_str(), &readOptions);
    // The event is manual-reset and still set from the round before. It must be cleared before the
    // command is written: cleared later, it could wipe out the signal for this answer.
    ResetEvent(answered);
    std::string command = "<NGOVAPI Command='1' round='" + std::to_string(round) + "'/>";
    // The extra byte sends the terminating zero, which lets the echoed answer be read as a C
    // string.
    ASSERT_TRUE(WriteMsgQueue(commands, command.data(), static_cast<DWORD>(command.size() + 1), 200, 0));
    ASSERT_EQ(WaitForSingleObject(answered, 10000), WAIT_OBJECT_0);
    char answer[1024];
    DWORD read = 0;
    DWORD flags = 0;
    ASSERT_TRUE(ReadMsgQueue(answers, answer, sizeof(answer), &read, 200, &flags));
    // The round number makes each command different, so an answer left over from an earlier round
    // would not match.
    EXPECT_EQ(std::string(answer), command);
    EXPECT_TRUE(ReleaseMutex(mutex));
    CloseMsgQueue(commands);
    CloseMsgQueue(answers);
    CloseHandle(answered);
    CloseHandle(mutex);
  }
  MSGQUEUEOPTIONS writeOptions = QueueOptions(false);
  HANDLE commands = CreateMsgQueue(KernelTest::Wide(prefix + "_cmd").c_str(), &writeOptions);
  // WriteMsgQueue takes a pointer to non-const data, hence the cast. The 5 bytes are four letters
  // and the terminating zero.
  ASSERT_TRUE(WriteMsgQueue(commands, const_cast<char*>("quit"), 5, 200, 0));
  EXPECT_EQ(server.Wait(), 0);
  CloseMsgQueue(commands);
}

}  // namespace
