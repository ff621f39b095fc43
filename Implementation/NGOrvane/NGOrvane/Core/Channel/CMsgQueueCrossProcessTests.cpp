// The channel between real processes on a throw-away device, with the peer program
// OVChannelPeer.exe: documents echoed whole and in order, an unnamed queue handed over
// by handle value, a reader that is gone and a writer that stopped mid-document.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>

#include "CMsgQueue.h"
#include "CXmlNode.h"
#include "ChannelTestDocuments.h"
#include "Testing/DeviceFixture.h"

namespace {

using namespace std::string_literals;
using ChannelTest::MakeDocument;
using ChannelTest::TextOf;
using Platform::Testing::CDeviceProgram;
using Clock = std::chrono::steady_clock;

const std::u16string kPeer = u"\\Program Files\\Orvane\\OVChannelPeer.exe";

class CMsgQueueCrossProcessTest : public Platform::Testing::CDeviceTest {};

std::u16string Wide(const std::string& text) { return std::u16string(text.begin(), text.end()); }

std::u16string QueueName(const char* tag) {
  return Wide("OVChannelXTest_" + std::string(tag) + "_" + std::to_string(GetCurrentProcessId()));
}

// The peer's ready event, held open from before the peer starts: the peer sets it and
// closes its own handle at once, so an event opened only afterwards would be a new one.
class CReadyEvent {
public:
  explicit CReadyEvent(const std::u16string& name)
      : m_event(CreateEventW(nullptr, TRUE, FALSE, (name + u"_ready").c_str())) {}
  ~CReadyEvent() { CloseHandle(m_event); }
  CReadyEvent(const CReadyEvent&) = delete;
  CReadyEvent& operator=(const CReadyEvent&) = delete;
  bool Await() const { return m_event != nullptr && WaitForSingleObject(m_event, 10000) == WAIT_OBJECT_0; }

private:
  HANDLE m_event;
};

// The next document from reader, waiting for its first message as a client waits for the
// answer event.
bool ReadNext(CMsgQueue& reader, CXmlNode& document) {
  return WaitForSingleObject(reader.GetHandle(), 10000) == WAIT_OBJECT_0 && reader.ReadDocument(&document);
}

TEST_F(CMsgQueueCrossProcessTest, PeerEchoesDocumentsWholeAndInOrderAndRefusesGarbage) {
  const std::u16string in = QueueName("in");
  const std::u16string out = QueueName("out");
  const CReadyEvent ready(in);
  CDeviceProgram peer(kPeer, u"echo " + in + u" " + out);
  ASSERT_TRUE(peer.Started()) << peer.Error();
  ASSERT_TRUE(ready.Await());
  CMsgQueue commands;
  CMsgQueue answers;
  ASSERT_TRUE(commands.CreateWriter(in.c_str()));
  ASSERT_TRUE(answers.CreateReader(out.c_str()));

  for (size_t length : {30u, 1023u, 1024u, 2500u, 40000u}) {
    SCOPED_TRACE(length);
    CXmlDocument request;
    ASSERT_TRUE(MakeDocument(request, length));
    ASSERT_TRUE(commands.WriteDocument(&request));
    CXmlDocument answer;
    ASSERT_TRUE(ReadNext(answers, answer));
    EXPECT_EQ(TextOf(answer), TextOf(request));
  }
  // Text that is no document, and a document without its end, are refused there.
  for (const std::string& frame : {"not xml\0"s, "<a><b/>\0"s}) {
    ASSERT_TRUE(commands.Write(frame.data(), static_cast<DWORD>(frame.size())));
    CXmlDocument answer;
    ASSERT_TRUE(ReadNext(answers, answer));
    EXPECT_EQ(TextOf(answer), "<refused/>");
  }
  CXmlDocument quit;
  ASSERT_EQ(quit.Parse("<quit/>"), 1);
  ASSERT_TRUE(commands.WriteDocument(&quit));
  EXPECT_EQ(peer.Wait(), std::optional<DWORD>(0));
  commands.Close();
  answers.Close();
}

TEST_F(CMsgQueueCrossProcessTest, PrivateReaderIsReachedThroughItsHandleValue) {
  CMsgQueue notifications;
  ASSERT_TRUE(notifications.CreatePrivateReader());
  const std::u16string process = Wide(std::to_string(GetCurrentProcessId()));
  const std::u16string queue = Wide(std::to_string(notifications.GetHandleValue()));

  CDeviceProgram engine(kPeer, u"notify " + process + u" " + queue + u" 3000");
  CXmlDocument received;
  ASSERT_TRUE(ReadNext(notifications, received));
  CXmlDocument expected;
  ASSERT_TRUE(MakeDocument(expected, 3000));
  EXPECT_EQ(TextOf(received), TextOf(expected));
  EXPECT_EQ(engine.Wait(), std::optional<DWORD>(0));

  // The value names no queue of another process, nor a queue that was closed.
  const std::u16string otherProcess = Wide(std::to_string(GetCurrentProcessId() + 1));
  CDeviceProgram wrongProcess(kPeer, u"notify " + otherProcess + u" " + queue + u" 40");
  EXPECT_EQ(wrongProcess.Wait(), std::optional<DWORD>(2));
  notifications.Close();
  CDeviceProgram closed(kPeer, u"notify " + process + u" " + queue + u" 40");
  EXPECT_EQ(closed.Wait(), std::optional<DWORD>(2));
}

TEST_F(CMsgQueueCrossProcessTest, WriteFailsWithinItsTimeOutWhenTheReaderIsGone) {
  const std::u16string name = QueueName("gone");
  const CReadyEvent ready(name);
  std::optional<CDeviceProgram> reader(std::in_place, kPeer, u"hold-reader " + name);
  ASSERT_TRUE(ready.Await());
  CMsgQueue writer;
  ASSERT_TRUE(writer.CreateWriter(name.c_str()));
  reader.reset();  // ended and collected

  CXmlDocument document;
  ASSERT_TRUE(MakeDocument(document, 3000));
  const Clock::time_point start = Clock::now();
  EXPECT_FALSE(writer.WriteDocument(&document));  // the second message finds no room
  const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
  EXPECT_GE(elapsed, 190);
  EXPECT_LT(elapsed, 5000);
  writer.Close();
}

TEST_F(CMsgQueueCrossProcessTest, DocumentOfAWriterThatStoppedMidWayIsRefused) {
  const std::u16string name = QueueName("partial");
  CMsgQueue reader;
  ASSERT_TRUE(reader.CreateReader(name.c_str()));
  CDeviceProgram writer(kPeer, u"write-partial " + name);
  ASSERT_EQ(writer.Wait(), std::optional<DWORD>(0));
  CXmlDocument node;
  ASSERT_EQ(node.Parse("<keep/>"), 1);
  EXPECT_FALSE(ReadNext(reader, node));
  EXPECT_EQ(TextOf(node), "<keep/>");
  reader.Close();
}

}  // namespace
