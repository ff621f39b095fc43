// The channel in one process on a throw-away device: the exact messages a document
// becomes, documents read back whole, frames the reader refuses, the 200 ms time-outs
// and a Close from another thread while Wait is under way.
#include "CMsgQueue.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "CXmlNode.h"
#include "ChannelTestDocuments.h"
#include "Testing/DeviceFixture.h"

namespace {

using namespace std::string_literals;
using ChannelTest::MakeDocument;
using ChannelTest::TextOf;
using Clock = std::chrono::steady_clock;

class CMsgQueueTest : public Platform::Testing::CDeviceTest {};

std::u16string QueueName(const char* tag) {
  static int counter = 0;
  const std::string name = "OVChannelTest_" + std::string(tag) + "_" + std::to_string(++counter);
  return std::u16string(name.begin(), name.end());
}

int64_t MsSince(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

MSGQUEUEOPTIONS WriteOptions(DWORD maxMessage) {
  return MSGQUEUEOPTIONS{sizeof(MSGQUEUEOPTIONS), MSGQUEUE_NOPRECOMMIT | MSGQUEUE_ALLOW_BROKEN, 1, maxMessage, FALSE};
}

std::vector<std::string> Chunks(const std::string& bytes) {
  std::vector<std::string> pieces;
  for (size_t at = 0; at < bytes.size(); at += CMsgQueue::kMessageBytes)
    pieces.push_back(bytes.substr(at, CMsgQueue::kMessageBytes));
  return pieces;
}

// "<a x='xxx...'/>" and its NUL, textLength bytes before the NUL.
std::string Frame(size_t textLength) { return "<a x='" + std::string(textLength - 9, 'x') + "'/>" + "\0"s; }

// True when nothing waits in the queue behind reader.
bool QueueEmpty(const CMsgQueue& reader) { return WaitForSingleObject(reader.GetHandle(), 0) == WAIT_TIMEOUT; }

TEST_F(CMsgQueueTest, DocumentBecomesMessagesOf1024BytesEndingInItsNul) {
  struct Case {
    size_t textLength;
    std::vector<DWORD> messages;
  };
  const Case cases[] = {
      {40, {41}},        {1022, {1023}},       {1023, {1024}},          {1024, {1024, 1}},
      {1025, {1024, 2}}, {2047, {1024, 1024}}, {2048, {1024, 1024, 1}}, {5000, {1024, 1024, 1024, 1024, 905}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.textLength);
    const std::u16string name = QueueName("frames");
    CMsgQueue reader;
    CMsgQueue writer;
    ASSERT_TRUE(reader.CreateReader(name.c_str()));
    ASSERT_TRUE(writer.CreateWriter(name.c_str()));
    CXmlDocument document;
    ASSERT_TRUE(MakeDocument(document, c.textLength));
    BOOL written = FALSE;
    std::thread sender([&] { written = writer.WriteDocument(&document); });
    std::string wire;
    std::vector<DWORD> sizes;
    unsigned char buffer[CMsgQueue::kMessageBytes];
    DWORD read = 0;
    DWORD flags = 0;
    while (ReadMsgQueue(reader.GetHandle(), buffer, sizeof buffer, &read, 2000, &flags)) {
      sizes.push_back(read);
      wire.append(reinterpret_cast<const char*>(buffer), read);
      if (read > 0 && buffer[read - 1] == 0) break;
    }
    sender.join();
    EXPECT_TRUE(written);
    EXPECT_EQ(sizes, c.messages);
    EXPECT_EQ(wire, TextOf(document) + "\0"s);
    reader.Close();
    writer.Close();
  }
}

TEST_F(CMsgQueueTest, DocumentsArriveWholeAndInOrder) {
  const std::u16string name = QueueName("roundtrip");
  CMsgQueue reader;
  CMsgQueue writer;
  ASSERT_TRUE(reader.CreateReader(name.c_str()));
  ASSERT_TRUE(writer.CreateWriter(name.c_str()));
  // Up to the largest document the channel carries: its text and NUL fill the bound.
  const size_t lengths[] = {12, 1023, 1024, 3000, 20000, CMsgQueue::kMaxDocumentBytes - 1};
  std::vector<std::string> sent;
  std::thread sender([&] {
    for (size_t length : lengths) {
      CXmlDocument document;
      if (!MakeDocument(document, length) || !writer.WriteDocument(&document)) return;
      sent.push_back(TextOf(document));
    }
  });
  std::vector<std::string> received;
  for (size_t i = 0; i < std::size(lengths); ++i) {
    CXmlDocument document;
    // Each document is read as it is written; the first message may take a moment.
    ASSERT_EQ(WaitForSingleObject(reader.GetHandle(), 5000), WAIT_OBJECT_0) << i;
    ASSERT_TRUE(reader.ReadDocument(&document)) << lengths[i];
    received.push_back(TextOf(document));
  }
  sender.join();
  EXPECT_EQ(received, sent);
  EXPECT_TRUE(QueueEmpty(reader));
  reader.Close();
  writer.Close();
}

TEST_F(CMsgQueueTest, ReaderTakesOnlyWholeWellFormedFramesAndStaysInStep) {
  struct Case {
    const char* what;
    std::vector<std::string> messages;
    BOOL expected;
    DWORD maxMessage = CMsgQueue::kMessageBytes;  // of the queue as its creator made it
  };
  const Case cases[] = {
      {"one message", {"<a x='1'/>\0"s}, TRUE},
      {"split anywhere", {"<a x", "='1'/>\0"s}, TRUE},
      {"text and NUL fill the bound", Chunks(Frame(CMsgQueue::kMaxDocumentBytes - 1)), TRUE},
      {"cut short", {"<a x='1'/>"}, FALSE},
      {"NUL only", {"\0"s}, FALSE},
      {"empty message", {""}, FALSE},
      {"not XML", {"hello world\0"s}, FALSE},
      {"unclosed element", {"<a><b></a>\0"s}, FALSE},
      {"second root", {"<a/><b/>\0"s}, FALSE},
      {"NUL inside", {"<a/>\0<b"s, "/>\0"s}, FALSE},
      {"invalid UTF-8", {"<a x='\xff'/>\0"s}, FALSE},
      {"past the bound", Chunks(Frame(CMsgQueue::kMaxDocumentBytes)), FALSE},
      {"message longer than the read buffer", {Frame(1999)}, FALSE, 4096},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::u16string name = QueueName("frames");
    MSGQUEUEOPTIONS options = WriteOptions(c.maxMessage);
    HANDLE raw = CreateMsgQueue(name.c_str(), &options);
    ASSERT_NE(raw, nullptr);
    CMsgQueue reader;
    ASSERT_TRUE(reader.CreateReader(name.c_str()));
    std::thread sender([&] {
      for (const std::string& message : c.messages)
        if (!WriteMsgQueue(raw, const_cast<char*>(message.data()), static_cast<DWORD>(message.size()), 5000, 0)) return;
    });
    CXmlDocument node;
    ASSERT_EQ(node.Parse("<keep x='1'/>"), 1);
    EXPECT_EQ(reader.ReadDocument(&node), c.expected);
    sender.join();
    if (!c.expected) {
      EXPECT_EQ(TextOf(node), "<keep x='1'/>");  // a refused frame changes nothing
    }
    // Every message of the frame was taken: the next document reads as it was sent.
    const std::string next = "<next/>\0"s;
    ASSERT_TRUE(WriteMsgQueue(raw, const_cast<char*>(next.data()), static_cast<DWORD>(next.size()), 1000, 0));
    CXmlDocument following;
    EXPECT_TRUE(reader.ReadDocument(&following));
    EXPECT_EQ(TextOf(following), "<next/>");
    reader.Close();
    CloseMsgQueue(raw);
  }
}

TEST_F(CMsgQueueTest, EmptyObjectAndEdgeArguments) {
  CMsgQueue queue;
  CXmlDocument document;
  ASSERT_EQ(document.Parse("<a/>"), 1);
  EXPECT_EQ(queue.GetHandle(), nullptr);
  EXPECT_FALSE(queue.Write("x", 1));
  EXPECT_FALSE(queue.Write(nullptr, 0));
  EXPECT_FALSE(queue.WriteDocument(&document));
  EXPECT_FALSE(queue.ReadDocument(&document));
  EXPECT_EQ(queue.Wait(), 1u);
  queue.Drain();
  queue.Close();

  const std::u16string name = QueueName("edges");
  CMsgQueue reader;
  ASSERT_TRUE(queue.CreateWriter(name.c_str()));
  ASSERT_TRUE(reader.CreateReader(name.c_str()));
  const HANDLE first = queue.GetHandle();
  EXPECT_TRUE(queue.CreateWriter(u"OVChannelTest_other"));  // already open: nothing happens
  EXPECT_TRUE(queue.CreatePrivateReader());
  EXPECT_EQ(queue.GetHandle(), first);
  EXPECT_EQ(queue.GetHandleValue(), static_cast<DWORD>(reinterpret_cast<uintptr_t>(first)));

  EXPECT_TRUE(queue.Write(nullptr, 0));  // nothing to write
  EXPECT_FALSE(queue.WriteDocument(nullptr));
  CXmlDocument tooLong;
  ASSERT_TRUE(MakeDocument(tooLong, CMsgQueue::kMaxDocumentBytes));
  EXPECT_FALSE(queue.WriteDocument(&tooLong));
  EXPECT_TRUE(QueueEmpty(reader));  // none of these wrote anything
  EXPECT_FALSE(reader.ReadDocument(nullptr));

  queue.Close();
  EXPECT_EQ(queue.GetHandle(), nullptr);
  ASSERT_TRUE(queue.CreateWriter(name.c_str()));  // usable again after Close
  EXPECT_TRUE(queue.WriteDocument(&document));
  CXmlDocument back;
  EXPECT_TRUE(reader.ReadDocument(&back));
  EXPECT_EQ(TextOf(back), "<a/>");
  queue.Close();
  reader.Close();
}

TEST_F(CMsgQueueTest, ReadsAndWritesGiveUpAfterTheirTimeOut) {
  const std::u16string name = QueueName("timeouts");
  CMsgQueue reader;
  CMsgQueue writer;
  ASSERT_TRUE(reader.CreateReader(name.c_str()));
  ASSERT_TRUE(writer.CreateWriter(name.c_str()));

  // Nothing to read.
  CXmlDocument node;
  Clock::time_point start = Clock::now();
  EXPECT_FALSE(reader.ReadDocument(&node));
  EXPECT_GE(MsSince(start), 190);

  // No one reads: the first message fills the queue, the second cannot be placed.
  CXmlDocument document;
  ASSERT_TRUE(MakeDocument(document, 3000));
  start = Clock::now();
  EXPECT_FALSE(writer.WriteDocument(&document));
  const int64_t writeMs = MsSince(start);
  EXPECT_GE(writeMs, 190);
  EXPECT_LT(writeMs, 5000);
  // The reader then finds a document without its end and refuses it.
  ASSERT_EQ(node.Parse("<keep/>"), 1);
  start = Clock::now();
  EXPECT_FALSE(reader.ReadDocument(&node));
  EXPECT_GE(MsSince(start), 190);
  EXPECT_EQ(TextOf(node), "<keep/>");
  EXPECT_TRUE(QueueEmpty(reader));
  reader.Close();
  writer.Close();
}

TEST_F(CMsgQueueTest, WaitReportsReadableAndReturnsSoonAfterAClose) {
  const std::u16string name = QueueName("wait");
  CMsgQueue reader;
  CMsgQueue writer;
  ASSERT_TRUE(reader.CreateReader(name.c_str()));
  ASSERT_TRUE(writer.CreateWriter(name.c_str()));
  CXmlDocument document;
  ASSERT_EQ(document.Parse("<a/>"), 1);
  ASSERT_TRUE(writer.WriteDocument(&document));
  EXPECT_EQ(reader.Wait(), 0u);
  reader.Drain();
  EXPECT_TRUE(QueueEmpty(reader));

  // The engine's main thread closes the queue while the command thread waits.
  DWORD waited = 0;
  Clock::time_point returned;
  std::thread commandThread([&] {
    waited = reader.Wait();
    returned = Clock::now();
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const Clock::time_point closed = Clock::now();
  reader.Close();
  commandThread.join();
  EXPECT_NE(waited, 0u);
  EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(returned - closed).count(), 2000);
  writer.Close();
}

TEST_F(CMsgQueueTest, DrainThrowsAwayWhatWaitsWithoutWaiting) {
  const std::u16string name = QueueName("drain");
  CMsgQueue reader;
  CMsgQueue writer;
  ASSERT_TRUE(reader.CreateReader(name.c_str()));
  ASSERT_TRUE(writer.CreateWriter(name.c_str()));
  // A stale answer, the start of a document whose writer gave up.
  ASSERT_TRUE(writer.Write("<late", 5));
  reader.Drain();
  EXPECT_TRUE(QueueEmpty(reader));
  // Ten drains of the empty queue: with a 200 ms read each they would take 2 s.
  const Clock::time_point start = Clock::now();
  for (int i = 0; i < 10; ++i) reader.Drain();
  EXPECT_LT(MsSince(start), 1000);
  CXmlDocument document;
  ASSERT_EQ(document.Parse("<fresh/>"), 1);
  ASSERT_TRUE(writer.WriteDocument(&document));
  CXmlDocument back;
  EXPECT_TRUE(reader.ReadDocument(&back));
  EXPECT_EQ(TextOf(back), "<fresh/>");
  reader.Close();
  writer.Close();
}

}  // namespace
