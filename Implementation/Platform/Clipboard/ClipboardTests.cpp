// The clipboard within a process (the calls, their errors, the text formats, a holder
// that is another thread) and between processes: text put there by one process is read
// by another, an open clipboard refuses others until closed or its holder is gone, and
// Control+V in the text application pastes it.
#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "Clipboard/PlatformClipboard.h"
#include "Input/InputTestSupport.h"
#include "Input/PlatformInput.h"
#include "Kernel/PlatformKernel.h"
#include "Text/PlatformText.h"

namespace {

using Platform::Testing::CDeviceProgram;
using Platform::Testing::RunDeviceProgram;

class CClipboardTest : public Platform::Testing::CDeviceTest {};

// The zeroed last unit ends the text. Once SetClipboardData accepts the block the test must not
// free it; after a refusal it must.
HLOCAL TextBlock(std::u16string_view text) {
  HLOCAL block = LocalAlloc(LMEM_ZEROINIT, (text.size() + 1) * 2);
  if (block != nullptr) std::memcpy(block, text.data(), text.size() * 2);
  return block;
}

TEST_F(CClipboardTest, TextGoesOnAndComesOffAsTheCallsSay) {
  ASSERT_TRUE(OpenClipboard(nullptr));
  ASSERT_TRUE(EmptyClipboard());
  // False means that neither text format is left, since either one would count for the other.
  EXPECT_FALSE(IsClipboardFormatAvailable(CF_UNICODETEXT));
  HLOCAL block = TextBlock(u"Caf\u00e9 42");
  EXPECT_EQ(SetClipboardData(CF_UNICODETEXT, block), block);
  EXPECT_TRUE(CloseClipboard());
  // The second close fails because the first one really let go.
  EXPECT_FALSE(CloseClipboard());
  EXPECT_EQ(GetLastError(), ERROR_CLIPBOARD_NOT_OPEN);

  EXPECT_TRUE(IsClipboardFormatAvailable(CF_UNICODETEXT));
  EXPECT_TRUE(IsClipboardFormatAvailable(CF_TEXT));  // made from the Unicode text
  ASSERT_TRUE(OpenClipboard(nullptr));
  // This pointer and the 8-bit one below are separate blocks, so both stay readable until the next
  // open.
  auto* unicode = static_cast<const char16_t*>(GetClipboardData(CF_UNICODETEXT));
  ASSERT_NE(unicode, nullptr);
  EXPECT_EQ(std::u16string(unicode), u"Caf\u00e9 42");
  auto* eightBit = static_cast<const char*>(GetClipboardData(CF_TEXT));
  ASSERT_NE(eightBit, nullptr);
  // Only Unicode text was set, so this went through the conversion: U+00E9 becomes the two bytes
  // C3 A9.
  EXPECT_STREQ(eightBit, "Caf\xc3\xa9 42");
  // Neither text format, so no conversion is tried and the format counts as absent.
  EXPECT_EQ(GetClipboardData(2), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_NOT_FOUND);
  EXPECT_TRUE(CloseClipboard());

  // An 8-bit text alone gives the Unicode text too.
  ASSERT_TRUE(OpenClipboard(nullptr));
  EmptyClipboard();
  // Three letters and the terminator.
  HLOCAL ascii = LocalAlloc(LPTR, 4);
  std::memcpy(ascii, "abc", 4);
  EXPECT_NE(SetClipboardData(CF_TEXT, ascii), nullptr);
  CloseClipboard();
  std::u16string text;
  // Asks for CF_UNICODETEXT while only CF_TEXT is there, so the other direction of the conversion
  // is taken.
  EXPECT_TRUE(Platform::ReadClipboardText(&text));
  EXPECT_EQ(text, u"abc");
}

TEST_F(CClipboardTest, CallsOnAClosedClipboardOrWithABadBlockFail) {
  EXPECT_FALSE(EmptyClipboard());
  EXPECT_EQ(GetLastError(), ERROR_CLIPBOARD_NOT_OPEN);
  // Used for the refused calls below and still the test's own after each of them.
  HLOCAL block = TextBlock(u"x");
  EXPECT_EQ(SetClipboardData(CF_UNICODETEXT, block), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_CLIPBOARD_NOT_OPEN);
  EXPECT_EQ(GetClipboardData(CF_UNICODETEXT), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_CLIPBOARD_NOT_OPEN);

  ASSERT_TRUE(OpenClipboard(nullptr));
  // An address LocalAlloc never gave: the size lookup refuses it before a byte is read.
  char16_t notABlock[4] = u"abc";
  EXPECT_EQ(SetClipboardData(CF_UNICODETEXT, notABlock), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  // The block is good here, so the error can only come from the format.
  EXPECT_EQ(SetClipboardData(0, block), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  // LocalAlloc allows 5 MiB, but the clipboard holds at most 4 MiB in all, so the refusal comes
  // from the store.
  HLOCAL huge = LocalAlloc(LMEM_FIXED, 5u * 1024u * 1024u);
  EXPECT_EQ(SetClipboardData(CF_UNICODETEXT, huge), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_MEMORY);
  CloseClipboard();
  // A null answer shows that the block was still allocated: had a failed call handed it over,
  // CloseClipboard would have freed it and the handle would come back instead.
  EXPECT_EQ(LocalFree(block), nullptr);
  EXPECT_EQ(LocalFree(huge), nullptr);
  EXPECT_EQ(LocalFree(notABlock), notABlock);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST_F(CClipboardTest, AnotherThreadThatHoldsItKeepsOthersOutUntilItIsGone) {
  std::thread holder([] { ASSERT_TRUE(OpenClipboard(nullptr)); });  // ends without closing
  // The join makes sure the holder has ended before the next open is tried.
  holder.join();
  ASSERT_TRUE(OpenClipboard(nullptr));  // the holder has ended
  std::thread other([] {
    EXPECT_FALSE(OpenClipboard(nullptr));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    // This thread keeps the clipboard until the join below, so the wait runs its full 50 ms and
    // fails.
    EXPECT_FALSE(Platform::OpenClipboardWaiting(nullptr, 50));
  });
  other.join();
  EXPECT_TRUE(OpenClipboard(nullptr));  // opening again in the same thread is fine
  // One close answers both opens, as the next thread shows by opening the clipboard at once.
  EXPECT_TRUE(CloseClipboard());
  std::thread after([] {
    EXPECT_TRUE(OpenClipboard(nullptr));
    EXPECT_TRUE(CloseClipboard());
  });
  after.join();
}

TEST_F(CClipboardTest, TextSetInOneProcessIsReadInAnother) {
  // The child has ended by the time its exit code is known, so the read below shows that the text
  // outlives the process that set it. The euro sign checks that text beyond ASCII survives the
  // trip.
  EXPECT_EQ(RunDeviceProgram(u"\\Windows\\OVInputTest.exe", u"clip-set from the child \u20ac"),
            std::optional<DWORD>(0));
  std::u16string text;
  ASSERT_TRUE(Platform::ReadClipboardText(&text));
  EXPECT_EQ(text, u"from the child \u20ac");

  ASSERT_TRUE(Platform::WriteClipboardText(u"from the test"));
  EXPECT_EQ(RunDeviceProgram(u"\\Windows\\OVInputTest.exe", u"clip-expect from the test"), std::optional<DWORD>(0));
  // A different text gives 2, which shows that the 0 above came from a real comparison.
  EXPECT_EQ(RunDeviceProgram(u"\\Windows\\OVInputTest.exe", u"clip-expect something else"), std::optional<DWORD>(2));
}

TEST_F(CClipboardTest, AClipboardOpenInAnotherProcessIsRefusedUntilClosedOrItsHolderEnds) {
  // The process identifier in the name keeps test runs at the same time from sharing one event.
  const std::u16string eventName = u"ClipboardHeld" + Platform::ToUtf16(std::to_string(GetCurrentProcessId()));
  // Manual reset and unset at first: once set, it stays set until ResetEvent.
  HANDLE held = CreateEventW(nullptr, TRUE, FALSE, eventName.c_str());
  ASSERT_NE(held, nullptr);
  {
    CDeviceProgram holder(u"\\Windows\\OVInputTest.exe", u"clip-hold " + eventName + u" 500");
    ASSERT_TRUE(holder.Started());
    // Without this wait the test could open the clipboard before the child does, and the refusal
    // below would fail by chance.
    ASSERT_EQ(WaitForSingleObject(held, 10000), WAIT_OBJECT_0);
    EXPECT_FALSE(OpenClipboard(nullptr));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    // 10000 is only the upper limit; the call returns soon after the holder lets go.
    EXPECT_TRUE(Platform::OpenClipboardWaiting(nullptr, 10000));  // once the holder closes it
    EXPECT_TRUE(CloseClipboard());
    EXPECT_EQ(holder.Wait(), std::optional<DWORD>(0));
  }
  // Still set from the first holder; left so, the next wait would end before the second holder has
  // the clipboard open.
  ResetEvent(held);
  {
    CDeviceProgram holder(u"\\Windows\\OVInputTest.exe", u"clip-hold " + eventName + u" 60000");
    ASSERT_EQ(WaitForSingleObject(held, 10000), WAIT_OBJECT_0);
    EXPECT_FALSE(OpenClipboard(nullptr));
    // Ends the holder with no chance to close. The 9 read back shows that it was this call that
    // ended it, and the wait makes sure it is gone before the last open.
    TerminateProcess(holder.Process(), 9);
    EXPECT_EQ(holder.Wait(), std::optional<DWORD>(9));
  }
  EXPECT_TRUE(OpenClipboard(nullptr));  // its holder is gone
  EXPECT_TRUE(CloseClipboard());
  CloseHandle(held);
}

TEST_F(CClipboardTest, ControlVInTheTextApplicationPastesTheClipboard) {
  InputTest::CTextApp app;
  ASSERT_TRUE(app.Ready());
  ASSERT_TRUE(Platform::WriteClipboardText(u"pasted text"));
  ASSERT_TRUE(Platform::TypeText(u"[\x16]"));  // [, Control+V, ]
  // One bracket, 11 pasted characters and one bracket make 13. The brackets show that the paste
  // lands in order between the typed keys.
  EXPECT_EQ(app.WaitForText(13), u"[pasted text]");
}

}  // namespace
