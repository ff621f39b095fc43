// Labels read by the scanner device from the stand-in scanner library and delivered
// through the scanner input: text, joined and binary labels, short and out-of-range
// label records, a cancelled read, and a shutdown while labels keep coming.
#include <gtest/gtest.h>

#include <dirent.h>
#include <atomic>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "ScannerDeviceTestSupport.h"

namespace {

using Platform::Scanner::ScanLabel;
using Platform::Scanner::ScannerLabel;
using Platform::Testing::WaitUntil;
using ScannerDeviceTesting::Label;
using ScannerDeviceTesting::Result;
using ScannerDeviceTesting::Status;

class CScannerReadTest : public ScannerDeviceTesting::CScannerInputTest {};

struct DeliveryCase {
  const char* name;
  ScannerLabel label;
  std::optional<std::u16string> text;  // nullopt: refused
  uint8_t codec;
};

ScannerLabel With(ScannerLabel label, int64_t ScannerLabel::*field, int64_t value) {
  label.*field = value;
  return label;
}

TEST_F(CScannerReadTest, TextLabelsAreDeliveredOrRefused) {
  const std::vector<std::string> segments = {"fgh", "ijkl"};
  const DeliveryCase cases[] = {
      {"text", Label(3, "0123456789"), u"0123456789", 3},
      {"joined", Label(3, "ABCDE", segments), u"ABCDEfghijkl", 3},
      {"macro pdf", Label(71, "ABCDE", segments), u"ABCDE", 71},
      {"macro micro pdf", Label(75, "ABCDE", segments), u"ABCDE", 75},
      {"joined utf-8", Label(3, "A", {"\xC3\xA9!"}), u"A\u00E9!", 3},
      {"joined up to a NUL", Label(3, "AB", {std::string("cd\0ef", 5)}), u"ABcd", 3},
      {"filled below 36", With(Label(3, "ABC"), &ScannerLabel::usedSize, 30), u"ABC", 255},
      {"filled below 20", With(Label(3, "ABC"), &ScannerLabel::usedSize, 18), u"", 255},
      {"filled below 16", With(Label(3, "ABC"), &ScannerLabel::usedSize, 12), u"", 255},
      {"length beyond the buffer", With(Label(3, "ABC"), &ScannerLabel::length, 100000), std::nullopt, 0},
      {"data offset beyond the buffer", With(Label(3, "ABC"), &ScannerLabel::dataOffset, 0xFFFFFFF0), std::nullopt, 0},
      {"filled beyond the buffer", With(Label(3, "ABC"), &ScannerLabel::usedSize, 0x7FFFFFFF), std::nullopt, 0},
      {"segment count beyond the buffer", With(Label(3, "AB", segments), &ScannerLabel::segmentCount, 1000000),
       std::nullopt, 0},
      {"segments beyond the buffer", With(Label(3, "AB", segments), &ScannerLabel::segmentOffset, 0x7FFFFFF0),
       std::nullopt, 0},
  };
  Start("<Device desc='SCN1:'><Enabled>1</Enabled></Device>");
  for (const DeliveryCase& c : cases) {
    SCOPED_TRACE(c.name);
    Host().Clear();
    ASSERT_TRUE(Scan(u"SCN1:", c.label));
    // A good label after each case shows what the case delivered, if anything.
    ASSERT_TRUE(Scan(u"SCN1:", Label(3, "#")));
    ASSERT_TRUE(Host().WaitForSent(c.text ? 2 : 1));
    const auto sent = Host().Sent();
    ASSERT_EQ(sent.size(), c.text ? 2u : 1u);
    EXPECT_EQ(sent.back().Text(), u"#");
    if (c.text) {
      EXPECT_EQ(sent[0].Text(), *c.text);
      EXPECT_EQ(sent[0].DataLength, c.text->size());
      EXPECT_EQ(sent[0].Codec, c.codec);
      EXPECT_EQ(sent[0].PacketEncoding, EncodingUtf16);
      EXPECT_EQ(sent[0].Source, SourceScanner);
      EXPECT_EQ(sent[0].Device, 0);
      EXPECT_EQ(sent[0].DataPath, 0);
      EXPECT_EQ(ErrorCount(), 0u);
    } else {
      EXPECT_TRUE(HasLogContaining(LogError, u"Scanner : SCN1: label refused"));
    }
  }
}

class CScannerBinaryTest : public ScannerDeviceTesting::CScannerInputTest,
                           public ::testing::WithParamInterface<const char*> {};

TEST_P(CScannerBinaryTest, BinaryLabelsAreMaskedOnlyInModeTwo) {
  const bool masked = GetParam()[0] == '2';
  Start(std::string("<Device desc='SCN1:'><Enabled>1</Enabled><AllocateForBinary>") + GetParam() +
        "</AllocateForBinary></Device>");
  ASSERT_TRUE(Scan(u"SCN1:", Label(3, "\xC1\x42", {"\xC3"})));
  ASSERT_TRUE(Host().WaitForSent(1));
  const auto sent = Host().Sent().at(0);
  const std::vector<uint8_t> expected =
      masked ? std::vector<uint8_t>{0x41, 0x42, 0x43} : std::vector<uint8_t>{0xC1, 0x42, 0xC3};
  EXPECT_EQ(sent.Bytes, expected);
  EXPECT_EQ(sent.DataLength, 3u);
  EXPECT_EQ(sent.PacketEncoding, EncodingBytes);
}

INSTANTIATE_TEST_SUITE_P(AllocateForBinary, CScannerBinaryTest, ::testing::Values("1", "2"));

TEST_F(CScannerReadTest, TextBufferIsNeverMasked) {
  Start("<Device desc='SCN1:'><Enabled>1</Enabled><AllocateForBinary>0</AllocateForBinary></Device>");
  ASSERT_TRUE(Scan(u"SCN1:", Label(3, "\xC3\x81")));
  ASSERT_TRUE(Host().WaitForSent(1));
  EXPECT_EQ(Host().Sent().at(0).Text(), u"\u00C1");
}

TEST_F(CScannerReadTest, CancelledReadPlaysAndLogsNothing) {
  Start("<Device desc='SCN1:'><Enabled>1</Enabled><Feedback><BadDecode><Beeper/></BadDecode></Feedback></Device>");
  ASSERT_TRUE(WaitForRead(u"SCN1:"));
  Host().Clear();
  ASSERT_TRUE(Scan(u"SCN1:", Result(SCAN_E_READ_CANCELLED)));
  ASSERT_TRUE(Scan(u"SCN1:", Label(3, "after")));
  ASSERT_TRUE(Host().WaitForSent(1));
  const auto feedback = Host().Feedback();
  ASSERT_EQ(feedback.size(), 1u);  // the good decode of the label
  EXPECT_EQ(feedback[0].Flags, static_cast<uint32_t>(FeedbackLED | FeedbackWaveFile));
  EXPECT_EQ(ErrorCount(), 0u);

  // Any other failure plays the bad decode and is logged.
  ASSERT_TRUE(Scan(u"SCN1:", Result(0xA0000030)));
  ASSERT_TRUE(WaitUntil([&] { return Host().Feedback().size() == 2; }));
  EXPECT_EQ(Host().Feedback()[1].Flags, static_cast<uint32_t>(FeedbackBeeper));
  EXPECT_TRUE(WaitUntil([&] { return HasLog(LogError, u"Scanner : SCN1: Scanning failed. Error : a0000030."); }));
}

TEST_F(CScannerReadTest, SoftTriggerRearmsSilentlyAndStopEndsThePause) {
  Start(
      "<Device desc='SCN1:'><Enabled>1</Enabled><SoftTrigger><Enabled>1</Enabled><Timeout>5000</Timeout>"
      "</SoftTrigger></Device>");
  ASSERT_TRUE(WaitForRead(u"SCN1:"));
  EXPECT_EQ(Status(u"SCN1:").softTrigger, 1u);
  // Past the read time-out (5000 ms) the trigger is armed again without a report.
  std::this_thread::sleep_for(std::chrono::milliseconds(6000));
  EXPECT_TRUE(Status(u"SCN1:").readPending);
  EXPECT_EQ(ErrorCount(), 0u);
  EXPECT_TRUE(Host().Feedback().empty());

  ASSERT_TRUE(Scan(u"SCN1:", Label(3, "soft")));
  ASSERT_TRUE(Host().WaitForSent(1));
  ASSERT_TRUE(WaitUntil([&] { return HasLog(LogMessage, u"Scanner : SCN1: Scanning successfull."); }));
  // The 5000 ms pause after the read ends at once when the input stops.
  const auto begin = std::chrono::steady_clock::now();
  m_harness.reset();
  EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::milliseconds(3000));
}

size_t ThreadCount() {
  size_t count = 0;
  if (DIR* tasks = opendir("/proc/self/task"); tasks != nullptr) {
    while (const dirent* entry = readdir(tasks)) count += entry->d_name[0] != '.' ? 1 : 0;
    closedir(tasks);
  }
  return count;
}

TEST_F(CScannerReadTest, ShutdownWhileLabelsFlowLeavesNothingRunning) {
  // A first run leaves whatever the platform and the tools start once per process.
  Start("<Device desc='SCN1:'><Enabled>1</Enabled></Device>");
  ASSERT_TRUE(WaitForRead(u"SCN1:"));
  m_harness.reset();
  m_plugIn.reset();
  SetUp();
  const size_t threadsBefore = ThreadCount();

  Start("<Device desc='SCN1:'><Enabled>1</Enabled></Device>");
  ASSERT_TRUE(WaitForRead(u"SCN1:"));
  std::atomic<bool> feeding{true};
  std::thread feeder([&] {
    while (feeding) ScanLabel(u"SCN1:", Label(3, "flow"), 200);
  });
  ASSERT_TRUE(Host().WaitForSent(20));
  m_harness.reset();  // Deinit shuts the scanner down while labels keep coming
  // Counted by the library as each read takes a label, so a take just before the
  // shutdown cannot pass for one after it.
  const DWORD readAtStop = Status(u"SCN1:").labelsRead;
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  feeding = false;
  feeder.join();
  // No read (and so no delivery) after the shutdown, and no thread of the device left.
  EXPECT_EQ(Status(u"SCN1:").labelsRead, readAtStop);
  EXPECT_FALSE(Status(u"SCN1:").open);
  EXPECT_FALSE(Status(u"SCN1:").readPending);
  // A thread that has ended (the feeder just joined) stays listed until the kernel has
  // finished its exit; one still running never leaves.
  EXPECT_TRUE(WaitUntil([&] { return ThreadCount() <= threadsBefore; })) << ThreadCount() << " > " << threadsBefore;
}

}  // namespace
