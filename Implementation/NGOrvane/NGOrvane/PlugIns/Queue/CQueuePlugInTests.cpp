// The queue step alone behind the plug-in test harness: copies sent on in arrival order
// from a worker thread, the capacity and the held sender, removing a path while
// packets wait, the last length, and several paths fed and removed concurrently.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "CQueuePlugIn.h"
#include "CSourceQueue.h"
#include "CXmlNode.h"
#include "ModuleDescriptor.h"
#include "PlugInTestHarness.h"
#include "Registry/PlatformRegistry.h"
#include "RegistryNames.h"
#include "Testing/DeviceFixture.h"
#include "Testing/WaitUntil.h"

namespace {

using PlugInTesting::CPlugInTestHarness;
using PlugInTesting::CRecordingHost;
using PlugInTesting::SentPacket;
using namespace std::chrono_literals;

// The harness's recording host behind a gate: while the gate is closed a worker that
// sends waits inside SendData, so the test decides when the queue drains.
class CGatedHost final : public IPlugInHost {
public:
  // Keeps only a reference, so the target has to outlive the gate.
  explicit CGatedHost(CRecordingHost& target) : m_target(target) {}

  uint32_t SendData(DataPacket* packet) override {
    {
      std::unique_lock hold(m_lock);
      // Counted before the wait, so that WaitEntered also sees a worker held at the closed gate.
      // Workers and the test wait on the same condition variable, hence notify_all.
      ++m_entered;
      m_changed.notify_all();
      m_changed.wait(hold, [&] { return m_open; });
    }
    // Runs after the lock is released, so the callback may call the plug-in and workers of
    // different paths do not block each other. It also runs before the target records the packet:
    // once WaitForSent returns, the callback for that packet is done.
    if (OnSend) OnSend(*packet);
    return m_target.SendData(packet);
  }
  uint32_t PlayFeedback(const FeedbackSettings* settings) override { return m_target.PlayFeedback(settings); }
  // Not gated: a path being removed can log its warning whatever the state of the gate.
  uint32_t Log(uint32_t level, const WCHAR* text) override { return m_target.Log(level, text); }
  uint32_t Notify(uint32_t event, uint32_t size, const void* data) override {
    return m_target.Notify(event, size, data);
  }
  int32_t GetStepRouter(uint32_t path, uint32_t step) override { return m_target.GetStepRouter(path, step); }

  // Holds back only sends that arrive later; one that has passed the gate goes on to the target.
  void Close() {
    std::lock_guard hold(m_lock);
    m_open = false;
  }
  void Open() {
    std::lock_guard hold(m_lock);
    m_open = true;
    m_changed.notify_all();
  }
  // True once count sends have reached the gate.
  bool WaitEntered(int count) {
    std::unique_lock hold(m_lock);
    // Gives up with false after ten seconds, so a worker that never sends fails the test instead
    // of hanging it.
    return m_changed.wait_for(hold, 10s, [&] { return m_entered >= count; });
  }

  // Runs on the worker for every packet that passes the gate (set before sending).
  std::function<void(const DataPacket&)> OnSend;

private:
  CRecordingHost& m_target;
  std::mutex m_lock;
  std::condition_variable m_changed;
  // Open from the start, so tests that do not need to hold a worker can ignore the gate.
  bool m_open = true;
  // Counts over the whole test and is not reset by Close or Open, so a later round must add the
  // sends of earlier ones.
  int m_entered = 0;
};

class CQueuePlugInTest : public Platform::Testing::CDeviceTest {
protected:
  // Init gets the gate directly instead of going through the harness, so the workers' sends pass
  // the gate before they reach the recording host.
  void SetUp() override { ASSERT_EQ(m_plugIn.Init(&m_gate), 0u); }
  void TearDown() override {
    // The gate opens first because Deinit joins the workers: one still waiting in SendData would
    // never finish, and Deinit would never return.
    m_gate.Open();
    m_plugIn.Deinit();  // the workers go before the harness's host does
  }

  // Pushes on a thread of its own; the future holds ProcessData's answer.
  std::future<uint32_t> PushAsync(uint8_t path, std::u16string text) {
    // The launch policy forces a real thread, since a deferred call would run only when asked for
    // its result. The text is captured by value because the caller's string may be gone by then.
    return std::async(std::launch::async, [this, path, text] { return m_harness.PushText(path, 1, text); });
  }
  std::vector<std::u16string> SentTexts() {
    std::vector<std::u16string> texts;
    for (const SentPacket& packet : m_harness.Host().Sent()) texts.push_back(packet.Text());
    return texts;
  }
  static bool Returns(std::future<uint32_t>& push) { return push.wait_for(10s) == std::future_status::ready; }
  // A held sender retries every 5 ms, so 200 ms covers about 40 attempts; a push that only had to
  // wait for a moment would be through by then.
  static bool StillHeld(std::future<uint32_t>& push) { return push.wait_for(200ms) == std::future_status::timeout; }

  // Members are destroyed in reverse order, so the plug-in goes last and its destructor calls
  // Deinit once more. TearDown has already emptied the list and cleared the host, so that second
  // call does not reach the destroyed gate.
  CQueuePlugIn m_plugIn;
  CPlugInTestHarness m_harness{m_plugIn};
  CGatedHost m_gate{m_harness.Host()};
};

TEST_F(CQueuePlugInTest, DescribesItselfAndKeepsNoTemplate) {
  EXPECT_EQ(std::u16string(m_plugIn.GetName()), u"Queue Plug-In");
  EXPECT_EQ(m_plugIn.GetVersion(), 0x10006u);
  EXPECT_EQ(m_plugIn.GetType(), static_cast<uint32_t>(KindProcess));

  CXmlDocument definition;
  // The children stand for a template left from before; GetConfigDefinition must remove them and
  // add none.
  ASSERT_EQ(definition.Parse("<PlugIn id='QUEUE'><QueueSize type='integer'/><Other/></PlugIn>"), 1);
  EXPECT_EQ(m_plugIn.GetConfigDefinition(&definition), 0u);
  EXPECT_EQ(definition.GetChildCount(), 0);

  CXmlDocument written;
  m_plugIn.GetConfig(&written);
  EXPECT_EQ(written.GetChildCount(), 0) << "nothing to write without a configuration";
  EXPECT_EQ(m_harness.Configure("<PlugIn id='QUEUE'/>"), 0u);
  m_plugIn.GetConfig(&written);
  EXPECT_EQ(written.GetChildCount(), 1);
  // Null answers 1 but still takes effect: the kept element is released. The document is not
  // emptied between the calls, so the count staying at 1 shows that the last GetConfig added
  // nothing.
  EXPECT_EQ(m_harness.Configure(nullptr), 1u);
  m_plugIn.GetConfig(&written);
  EXPECT_EQ(written.GetChildCount(), 1) << "a null configuration drops the kept element";
}

TEST_F(CQueuePlugInTest, SendsCopiesInArrivalOrderFromItsWorker) {
  struct Case {
    uint8_t encoding;
    uint8_t controlCode;
    std::u16string text;
    // DataLength counts characters while the copy is measured in bytes: 5000 UTF-16 characters
    // make 10000 bytes, and three byte-encoded ones make 3.
    size_t bytes;
  };
  const Case cases[] = {
      {EncodingUtf16, 0, u"abc", 6},
      {EncodingBytes, 0, u"abc", 3},
      {EncodingUtf16, 1, u"", 0},
      {EncodingBytes, 0xF, u"x", 1},
      {EncodingUtf16, 0, std::u16string(5000, u'\u20AC'), 10000},
  };
  ASSERT_EQ(m_harness.Register(3), 0u);
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    // The producer's buffers live only during the call, as on a real input.
    auto header = std::make_unique<DataPacket>();
    // The extra byte gives the empty packet a buffer too, so there is something to overwrite in
    // that case as well.
    auto data = std::make_unique<uint8_t[]>(c.bytes + 1);
    for (size_t k = 0; k < c.text.size(); ++k) {
      if (c.encoding == EncodingBytes) {
        data[k] = static_cast<uint8_t>(c.text[k]);
      } else {
        std::memcpy(&data[2 * k], &c.text[k], 2);
      }
    }
    header->DataPath = 3;
    header->DataPathIndex = 1;
    header->Source = SourceMSR;
    // The case number travels in the packet, so the checks below can tell that each delivery is
    // the right one in the right place.
    header->Device = static_cast<uint8_t>(i);
    header->Codec = 42;
    // The masks keep both values within four bits; the case with control code 0xF uses the largest
    // one.
    header->PacketEncoding = c.encoding & 15u;
    header->ControlCode = c.controlCode & 15u;
    header->DataLength = static_cast<uint32_t>(c.text.size());
    header->Data = data.get();
    EXPECT_EQ(m_harness.Push(*header), 0u);
    std::memset(data.get(), 0xEE, c.bytes + 1);  // whatever is left behind is overwritten, then freed
    data.reset();
    header.reset();
  }
  // Push returns as soon as the copy is queued, so the deliveries have to be waited for before
  // they are compared.
  ASSERT_TRUE(m_harness.Host().WaitForSent(std::size(cases)));
  const auto sent = m_harness.Host().Sent();
  ASSERT_EQ(sent.size(), std::size(cases));
  for (size_t i = 0; i < sent.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(sent[i].Text(), cases[i].text);
    EXPECT_EQ(sent[i].Bytes.size(), cases[i].bytes);
    EXPECT_EQ(sent[i].DataPath, 3u);
    EXPECT_EQ(sent[i].DataPathIndex, 1u) << "sent on from the queue's own step";
    EXPECT_EQ(sent[i].Source, SourceMSR);
    EXPECT_EQ(sent[i].Device, i);
    EXPECT_EQ(sent[i].Codec, 42u);
    EXPECT_EQ(sent[i].PacketEncoding, cases[i].encoding);
    EXPECT_EQ(sent[i].ControlCode, cases[i].controlCode);
    EXPECT_NE(sent[i].Thread, GetCurrentThreadId());
    // A single worker is what keeps a path's order; two threads could overtake each other between
    // taking a packet and sending it.
    EXPECT_EQ(sent[i].Thread, sent[0].Thread) << "one worker per path";
  }
}

TEST_F(CQueuePlugInTest, PacketsItCannotQueueAreReportedNotDelivered) {
  EXPECT_EQ(m_plugIn.ProcessData(nullptr), 0u);
  EXPECT_EQ(m_harness.PushText(0, 1, u"abc"), 1u) << "no queue for the path";
  ASSERT_EQ(m_harness.Register(0), 0u);
  DataPacket claimsData;
  claimsData.DataPath = 0;
  claimsData.DataLength = 4;  // but no data
  // Path 0 has a queue at this point, so the 1 comes from the copy that cannot be made and not
  // from the search for the path.
  EXPECT_EQ(m_harness.Push(claimsData), 1u);
  EXPECT_EQ(m_harness.PushText(1, 1, u"abc"), 1u) << "another path";
  EXPECT_EQ(m_harness.Unregister(0), 0u);
  EXPECT_EQ(m_harness.PushText(0, 1, u"abc"), 1u) << "the path is gone";
  EXPECT_EQ(m_harness.Unregister(0), 0u) << "unregistering twice is harmless";
  // Needs no wait: the path's worker was joined when it was unregistered, so nothing can arrive
  // later.
  EXPECT_TRUE(m_harness.Host().Sent().empty());
}

// The capacity a path's queue takes from its step element or the registry.
TEST_F(CQueuePlugInTest, CapacityComesFromTheQueueElementOrTheRegistry) {
  struct Case {
    const char* name;
    const char* step;  // null: a queue step without a Queue element
    // Wider than a DWORD so that -1 can mean "no value" without taking a number the registry could
    // hold.
    int64_t registry;  // -1: no registry value
    uint32_t capacity;
  };
  // The presence of a Queue element decides, not its QueueSize: an element without a size gives
  // 200 even with 7 in the registry. Zero and negative sizes fall back to 200 as well.
  const Case cases[] = {
      {"QueueSize 5", "<Queue><QueueSize>5</QueueSize></Queue>", -1, 5},
      {"QueueSize 0 keeps the default", "<Queue><QueueSize>0</QueueSize></Queue>", -1, 200},
      {"QueueSize -3 keeps the default", "<Queue><QueueSize>-3</QueueSize></Queue>", -1, 200},
      {"Queue element wins over the registry", "<Queue><Enabled>1</Enabled></Queue>", 7, 200},
      {"no element reads the registry", nullptr, 7, 7},
      {"registry 0 keeps the default", nullptr, 0, 200},
      {"no registry value", nullptr, -1, 200},
  };
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, RegistryNames::kQueueKey, 0, nullptr, 0, 0, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.registry < 0) {
      RegDeleteValueW(key, RegistryNames::kQueueSizeValue);
    } else {
      const DWORD value = static_cast<DWORD>(c.registry);
      ASSERT_EQ(RegSetValueExW(key, RegistryNames::kQueueSizeValue, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                               sizeof value),
                ERROR_SUCCESS);
    }
    CXmlDocument step;
    if (c.step != nullptr) {
      ASSERT_EQ(step.Parse(c.step), 1);
    }
    // Built directly and never started, so no worker runs and only the choice of the capacity is
    // tested.
    CSourceQueue queue(m_plugIn, 0);
    queue.SetSize(c.step != nullptr ? &step : nullptr);
    EXPECT_EQ(queue.Capacity(), c.capacity);
  }
  RegDeleteValueW(key, RegistryNames::kQueueSizeValue);
  RegCloseKey(key);
}

// One packet is in the worker's hands; then the queue takes `capacity` more, and the
// next sender is held until the worker makes room.
TEST_F(CQueuePlugInTest, AFullQueueHoldsTheSenderUntilThereIsRoom) {
  struct Case {
    const char* name;
    const char* first;
    const char* again;  // registered a second time with this element, or not
    int capacity;
  };
  const Case cases[] = {
      {"QueueSize 5", "<Queue><QueueSize>5</QueueSize></Queue>", nullptr, 5},
      {"registered again with QueueSize 2", "<Queue><QueueSize>5</QueueSize></Queue>",
       "<Queue><QueueSize>2</QueueSize></Queue>", 2},
  };
  uint8_t path = 0;
  int entered = 0;  // sends that reached the gate in earlier cases
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    m_harness.Host().Clear();
    m_gate.Close();
    ASSERT_EQ(m_harness.Register(path, c.first), 0u);
    if (c.again != nullptr) {
      // The second registration finds the existing queue and only changes its size, so 2 replaces
      // 5 and no second worker appears.
      ASSERT_EQ(m_harness.Register(path, c.again), 0u);
    }
    std::vector<std::u16string> expected{u"p0"};
    ASSERT_EQ(m_harness.PushText(path, 1, u"p0"), 0u);
    // The worker must have taken p0 out before the queue is filled, or p0 would use one of the
    // places. With capacity 5, p0 is at the gate, p1 to p5 wait and "last" is held: seven packets,
    // so the next case waits for the eighth entry.
    ASSERT_TRUE(m_gate.WaitEntered(entered + 1)) << "the worker holds the first packet";
    for (int i = 1; i <= c.capacity; ++i) {
      // Builds a one-digit name, which works for capacities up to 9.
      expected.push_back(u"p" + std::u16string(1, static_cast<char16_t>(u'0' + i)));
      auto push = PushAsync(path, expected.back());
      // Checked before get, which would block without limit if the sender were held.
      ASSERT_TRUE(Returns(push)) << "room for packet " << i;
      EXPECT_EQ(push.get(), 0u);
    }
    expected.push_back(u"last");
    auto held = PushAsync(path, u"last");
    EXPECT_TRUE(StillHeld(held)) << "the queue is full";
    m_gate.Open();
    ASSERT_TRUE(Returns(held));
    EXPECT_EQ(held.get(), 0u);
    ASSERT_TRUE(m_harness.Host().WaitForSent(expected.size()));
    EXPECT_EQ(SentTexts(), expected) << "nothing lost, in order, once";
    EXPECT_EQ(m_harness.Unregister(path), 0u);
    entered += static_cast<int>(expected.size());
    // Each case takes a new path and so starts with a new queue.
    ++path;
  }
}

TEST_F(CQueuePlugInTest, UnregisteringDiscardsWaitingPacketsAndReleasesHeldSenders) {
  ASSERT_EQ(m_harness.Register(0, "<Queue><QueueSize>1</QueueSize></Queue>"), 0u);
  m_gate.Close();
  ASSERT_EQ(m_harness.PushText(0, 1, u"in flight"), 0u);
  ASSERT_TRUE(m_gate.WaitEntered(1));
  ASSERT_EQ(m_harness.PushText(0, 1, u"waiting"), 0u);
  auto held = PushAsync(0, u"held");
  EXPECT_TRUE(StillHeld(held));

  // Needs a thread of its own: it joins a worker that stands at the gate, and this thread has to
  // open that gate.
  auto unregister = std::async(std::launch::async, [this] { return m_harness.Unregister(0); });
  // The gate is still closed here, so the sender must be released by the stop itself, at its next
  // retry, and not by the end of the delivery in flight.
  ASSERT_TRUE(Returns(held));
  EXPECT_EQ(held.get(), 1u) << "the path stopped before the packet found room";
  EXPECT_TRUE(unregister.wait_for(200ms) == std::future_status::timeout) << "waits for the delivery in flight";
  m_gate.Open();
  ASSERT_TRUE(unregister.wait_for(10s) == std::future_status::ready);
  EXPECT_EQ(unregister.get(), 0u);

  // Leaves time for a wrongly kept packet to show up before the list is compared.
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(SentTexts(), std::vector<std::u16string>{u"in flight"}) << "the waiting packet is discarded";
  // The length goes with its queue: "in flight" was sent on with nine characters, but a path
  // without a queue answers 0.
  EXPECT_EQ(m_plugIn.GetLastDataLength(0), 0u);

  // A new registration is a fresh queue.
  ASSERT_EQ(m_harness.Register(0), 0u);
  EXPECT_EQ(m_plugIn.GetLastDataLength(0), 0u);
  ASSERT_EQ(m_harness.PushText(0, 1, u"again"), 0u);
  // Two in total, because the host still holds "in flight" from before the removal.
  ASSERT_TRUE(m_harness.Host().WaitForSent(2));
  EXPECT_EQ(SentTexts().back(), u"again");
}

TEST_F(CQueuePlugInTest, LastDataLengthIsThatOfThePacketBeingSentOn) {
  // Starts at a length that no packet here has, so the check also fails if the callback never
  // runs.
  std::atomic<uint32_t> seenDuringSend{99};
  // Asks on the worker in the middle of the delivery, so the length has to be stored before the
  // packet goes to the host.
  m_gate.OnSend = [&](const DataPacket& packet) { seenDuringSend = m_plugIn.GetLastDataLength(packet.DataPath); };
  ASSERT_EQ(m_harness.Register(2), 0u);
  EXPECT_EQ(m_plugIn.GetLastDataLength(2), 0u) << "before any packet";
  EXPECT_EQ(m_plugIn.GetLastDataLength(9), 0u) << "a path it does not serve";
  ASSERT_EQ(m_harness.PushText(2, 1, u"twelve chars"), 0u);
  ASSERT_TRUE(m_harness.Host().WaitForSent(1));
  // Characters, not bytes: the twelve UTF-16 characters take 24 bytes.
  EXPECT_EQ(seenDuringSend.load(), 12u);
  EXPECT_EQ(m_plugIn.GetLastDataLength(2), 12u);
  ASSERT_EQ(m_harness.PushBytes(2, 1, "abc"), 0u);
  ASSERT_TRUE(m_harness.Host().WaitForSent(2));
  EXPECT_EQ(m_plugIn.GetLastDataLength(2), 3u);
}

// Producers on several paths with small queues while paths are removed and added
// again: per path the deliveries keep the producer's order, nothing of a removed path
// arrives after its removal, and each queued packet is delivered once.
TEST_F(CQueuePlugInTest, PathsRunInParallelAndCanBeRemovedWhileFed) {
  constexpr uint8_t kPaths = 4;
  constexpr int kPerPath = 300;
  for (uint8_t path = 0; path < kPaths; ++path) {
    ASSERT_EQ(m_harness.Register(path, "<Queue><QueueSize>3</QueueSize></Queue>"), 0u);
  }
  // Set before the workers run: nothing of path 0 may arrive while it is removed.
  std::atomic<bool> path0Registered{true};
  std::atomic<int> lateDeliveries{0};
  m_gate.OnSend = [&](const DataPacket& packet) {
    if (packet.DataPath == 0 && !path0Registered) ++lateDeliveries;
  };
  std::atomic<bool> stop{false};
  std::atomic<int> accepted[kPaths] = {};
  std::vector<std::thread> producers;
  for (uint8_t path = 0; path < kPaths; ++path) {
    producers.emplace_back([&, path] {
      for (int i = 0; i < kPerPath; ++i) {
        // The packet's only character carries its number: 0x1000 for the first, 0x112B for number
        // 299. None of them is zero or a surrogate.
        const std::u16string text(1, static_cast<char16_t>(0x1000 + i));
        // A refused packet is not tried again, so path 0 loses numbers while it is removed and
        // only accepted ones are counted.
        if (m_harness.PushText(path, 1, text) == 0) ++accepted[path];
      }
    });
  }
  // Keeps taking the list lock for lookups while queues are added, removed and fed.
  std::thread reader([&] {
    while (!stop) {
      for (uint8_t path = 0; path < kPaths; ++path) m_plugIn.GetLastDataLength(path);
    }
  });
  // Path 0 is removed and added again while its producer runs.
  for (int round = 0; round < 20; ++round) {
    std::this_thread::sleep_for(2ms);
    m_plugIn.UnregisterDataPath(0);
    // Cleared only after UnregisterDataPath has returned, because a delivery in flight may still
    // end during that call. For the same reason the flag is set again before the path is
    // registered: the new worker may deliver at once.
    path0Registered = false;
    std::this_thread::sleep_for(1ms);
    path0Registered = true;
    m_plugIn.RegisterDataPath(0, nullptr);
  }
  for (auto& producer : producers) producer.join();
  m_plugIn.UnregisterDataPath(0);
  path0Registered = false;
  for (uint8_t path = 1; path < kPaths; ++path) {
    EXPECT_EQ(accepted[path].load(), kPerPath) << "a path that stays registered queues every packet";
  }
  const auto othersDone = [&] {
    size_t others = 0;
    for (const SentPacket& packet : m_harness.Host().Sent()) others += packet.DataPath != 0 ? 1u : 0u;
    // 300 packets on each of three paths make 900. Path 0 is left out because the number it
    // delivers depends on timing.
    return others >= static_cast<size_t>(kPerPath * (kPaths - 1));
  };
  // The result is not looked at here; if the wait runs out, the counts per path below fail.
  Platform::Testing::WaitUntil(othersDone, 10000, 5);
  stop = true;
  reader.join();
  EXPECT_EQ(lateDeliveries.load(), 0);

  const auto sent = m_harness.Host().Sent();
  // Starts at -1 so that number 0 passes the strict comparison.
  int last[kPaths] = {-1, -1, -1, -1};
  int count[kPaths] = {};
  for (const SentPacket& packet : sent) {
    ASSERT_LT(packet.DataPath, kPaths);
    const int sequence = packet.Text().at(0) - 0x1000;
    // Strictly greater rules out both a repeated and an overtaken packet, yet allows the gaps that
    // removals leave on path 0.
    EXPECT_GT(sequence, last[packet.DataPath]) << "path " << int(packet.DataPath) << " in order, once";
    last[packet.DataPath] = sequence;
    ++count[packet.DataPath];
  }
  // Rising numbers and a count of 300 together mean that each packet arrived exactly once.
  for (uint8_t path = 1; path < kPaths; ++path) EXPECT_EQ(count[path], kPerPath);
  EXPECT_LE(count[0], accepted[0].load()) << "removed paths lose waiting packets, never duplicate them";
  const size_t settled = m_harness.Host().Sent().size();
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(m_harness.Host().Sent().size(), settled) << "nothing arrives once the producers are done";
}

}  // namespace
