// The scanner device's control thread with the stand-in scanner and trigger libraries:
// a single-scan cycle started by the trigger, a single-scan read that times out, a
// broken read that closes and re-opens the scanner, and a wireless scanner lost and back.
#include <gtest/gtest.h>

#include <string>

#include "DeviceInfo/PlatformTrigger.h"
#include "ScannerDeviceTestSupport.h"
#include "WindowNames.h"
#include "Windows/PlatformWindows.h"

namespace {

using Platform::Scanner::ScanLabel;
using Platform::Testing::WaitUntil;
using ScannerDeviceTesting::Label;
using ScannerDeviceTesting::Result;
using ScannerDeviceTesting::Status;

class CScannerControlTest : public ScannerDeviceTesting::CScannerInputTest {
protected:
  // Presses the trigger until the cycle has opened the scanner: a press that comes
  // before the control thread waits for it is dropped, as on the device.
  static bool PressTrigger() {
    return WaitUntil([] {
      if (Platform::PullTrigger(true) == 0) return false;
      return WaitUntil([] { return Status(u"SCN1:").open; }, 200);
    });
  }
  // The cycle is over: the scanner closed and the cycle no longer running.
  bool WaitForCycleEnd() const {
    CScannerDevice* device = Device(u"SCN1:");
    return device != nullptr &&
           WaitUntil([&] { return !Status(u"SCN1:").open && !device->IsSingleScanCycleRunning(); });
  }
};

constexpr const char* kSingleScan =
    "<Device desc='SCN1:'><Enabled>1</Enabled><SingleScanMode>1</SingleScanMode>"
    "<Feedback><BadDecode><Beeper><Freq>2500</Freq><Time>40</Time></Beeper></BadDecode></Feedback></Device>";

TEST_F(CScannerControlTest, TriggerPressReadsOneLabelAndCloses) {
  Start(kSingleScan);
  ASSERT_TRUE(WaitUntil([] { return FindWindowW(WindowNames::kScannerClass, WindowNames::kScannerClass) != nullptr; }));
  HWND window = FindWindowW(WindowNames::kScannerClass, nullptr);
  EXPECT_FALSE(IsWindowVisible(window));
  EXPECT_FALSE(Status(u"SCN1:").open);  // closed between cycles

  ASSERT_TRUE(PressTrigger());
  ASSERT_TRUE(Scan(u"SCN1:", Label(3, "single")));
  ASSERT_TRUE(Host().WaitForSent(1));
  EXPECT_EQ(Host().Sent()[0].Text(), u"single");
  EXPECT_TRUE(WaitForCycleEnd());
  Platform::PullTrigger(false);
  // Without another press nothing reads.
  EXPECT_FALSE(ScanLabel(u"SCN1:", Label(3, "unread"), 1500));
  EXPECT_EQ(Host().Sent().size(), 1u);

  // The trigger message posted straight to the window starts the next cycle.
  ASSERT_TRUE(WaitUntil([&] {
    PostMessageW(window, ScannerTriggerMessage, 1, 0);
    return WaitUntil([] { return Status(u"SCN1:").open; }, 200);
  }));
  ASSERT_TRUE(Scan(u"SCN1:", Label(3, "again")));
  ASSERT_TRUE(Host().WaitForSent(2));
  EXPECT_EQ(Host().Sent()[1].Text(), u"again");
  EXPECT_TRUE(WaitForCycleEnd());

  // So does the engine's single-scan request; status 0 ends a cycle without a read.
  ASSERT_EQ(m_harness->Configure("<SingleScanMode status='1'/>"), 0u);
  ASSERT_TRUE(Scan(u"SCN1:", Label(3, "requested")));
  ASSERT_TRUE(Host().WaitForSent(3));
  EXPECT_EQ(Host().Sent()[2].Text(), u"requested");
  EXPECT_TRUE(WaitForCycleEnd());
  ASSERT_EQ(m_harness->Configure("<SingleScanMode status='1'/>"), 0u);
  ASSERT_TRUE(WaitForRead(u"SCN1:"));
  ASSERT_TRUE(WaitUntil([&] { return Device(u"SCN1:")->IsSingleScanCycleRunning(); }));
  ASSERT_EQ(m_harness->Configure("<SingleScanMode status='0'/>"), 0u);
  EXPECT_TRUE(WaitForCycleEnd());
  EXPECT_EQ(Host().Sent().size(), 3u);
}

TEST_F(CScannerControlTest, ModeChangeSwitchesTheRunningDevice) {
  Start(kSingleScan);
  ASSERT_TRUE(WaitUntil([] { return FindWindowW(WindowNames::kScannerClass, nullptr) != nullptr; }));
  ASSERT_EQ(m_harness->Unregister(0), 0u);
  Start("<Device desc='SCN1:'><Enabled>1</Enabled><SingleScanMode>0</SingleScanMode></Device>");
  // Normal mode: open and reading without a trigger, the trigger window gone.
  ASSERT_TRUE(Scan(u"SCN1:", Label(3, "normal")));
  ASSERT_TRUE(Host().WaitForSent(1));
  EXPECT_TRUE(WaitUntil([] { return FindWindowW(WindowNames::kScannerClass, nullptr) == nullptr; }));
  EXPECT_TRUE(Status(u"SCN1:").open);

  ASSERT_EQ(m_harness->Unregister(0), 0u);
  Start(kSingleScan);
  // Back in single-scan mode the scanner closes until the trigger is pressed.
  EXPECT_TRUE(WaitUntil([] { return !Status(u"SCN1:").open; }));
  ASSERT_TRUE(PressTrigger());
  ASSERT_TRUE(Scan(u"SCN1:", Label(3, "single")));
  ASSERT_TRUE(Host().WaitForSent(2));
  Platform::PullTrigger(false);
}

TEST_F(CScannerControlTest, SingleScanTimeOutPlaysBadDecodeAndCloses) {
  Start(kSingleScan);
  ASSERT_TRUE(PressTrigger());
  ASSERT_TRUE(WaitForRead(u"SCN1:"));
  EXPECT_EQ(Status(u"SCN1:").softTrigger, 1u);
  // The read time-out (5000 ms) ends the read without a label.
  ASSERT_TRUE(
      WaitUntil([&] { return HasLog(LogError, u"Scanner : SCN1: Scanning failed. Error : a000001e."); }, 30000));
  ASSERT_TRUE(WaitUntil([] { return !Status(u"SCN1:").open; }));
  bool badDecode = false;
  for (const auto& feedback : Host().Feedback()) badDecode |= feedback.BeeperFreq == 2500;
  EXPECT_TRUE(badDecode);
  EXPECT_TRUE(Host().Sent().empty());
  Platform::PullTrigger(false);
}

TEST_F(CScannerControlTest, BrokenReadClosesAndReopens) {
  Start("<Device desc='SCN1:'><Enabled>1</Enabled></Device>");
  ASSERT_TRUE(Scan(u"SCN1:", Result(SCAN_E_DISCONNECTED)));
  EXPECT_TRUE(WaitUntil([&] {
    return HasLog(LogError,
                  u"Scan read failed with error a000001b. Closing the scanner SCN1: and try to enable again.");
  }));
  EXPECT_TRUE(WaitUntil([&] { return HasLog(LogMessage, u"Scanner SCN1: is closed."); }));
  // The control thread opens the scanner again and reading goes on.
  ASSERT_TRUE(Scan(u"SCN1:", Label(3, "after")));
  ASSERT_TRUE(Host().WaitForSent(1));
  EXPECT_EQ(Host().Sent()[0].Text(), u"after");
  EXPECT_TRUE(HasLog(LogMessage, u"Scanner : SCN1: Enabled."));
}

TEST_F(CScannerControlTest, FailedEnableIsRetried) {
  ASSERT_TRUE(Platform::Scanner::SetEnableError(u"SCN1:", 0xA0000030));
  Start("<Device desc='SCN1:'><Enabled>1</Enabled></Device>");
  ASSERT_TRUE(WaitUntil([&] { return HasLog(LogError, u"Scanner : SCN1: Failed to Enable. Error : a0000030"); }));
  EXPECT_FALSE(Status(u"SCN1:").open);
  ASSERT_TRUE(Platform::Scanner::SetEnableError(u"SCN1:", 0));
  // The next attempt, 5000 ms later, opens it.
  ASSERT_TRUE(Scan(u"SCN1:", Label(3, "retried")));
  ASSERT_TRUE(Host().WaitForSent(1));
  EXPECT_EQ(Host().Sent()[0].Text(), u"retried");
}

TEST_F(CScannerControlTest, WirelessScannerLostAndBackResumes) {
  Platform::Scanner::ScannerSetup ring;
  ring.name = u"SCN2:";
  ring.friendlyName = u"Bluetooth Ring Scanner";
  ring.kind = SCAN_KIND_WIRELESS;
  ASSERT_TRUE(Platform::Scanner::AddScanner(ring));
  Start("<Device desc='SCN1:'><Enabled>0</Enabled></Device><Device desc='SCN2:'><Enabled>1</Enabled></Device>");
  CScannerDevice* device = Device(u"SCN2:");
  ASSERT_NE(device, nullptr);
  ASSERT_TRUE(device->IsWireless());
  ASSERT_TRUE(WaitForRead(u"SCN2:"));
  ASSERT_TRUE(WaitUntil([] { return Status(u"SCN2:").notifyWindow != nullptr; }));

  ASSERT_TRUE(Platform::Scanner::RemoveScanner(u"SCN2:"));
  ASSERT_TRUE(WaitUntil([&] { return device->GetState() == ScannerLost; }));
  ASSERT_TRUE(Platform::Scanner::ReturnScanner(u"SCN2:"));
  ASSERT_TRUE(WaitUntil([&] { return device->GetState() == ScannerReading; }));

  ASSERT_TRUE(Scan(u"SCN2:", Label(3, "ring")));
  ASSERT_TRUE(Host().WaitForSent(1));
  EXPECT_EQ(Host().Sent()[0].Text(), u"ring");
  EXPECT_EQ(Host().Sent()[0].Device, 1);
}

}  // namespace
