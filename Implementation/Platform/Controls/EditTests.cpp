// The edit control: typing, deleting, the selection and the limit (as tables of typed
// characters), and the window: its messages, the parent's notifications (also when the
// parent changes the control while it is told), pasting, the focus, the whole text.
#include <gtest/gtest.h>

#include <vector>

#include "Clipboard/PlatformClipboard.h"
#include "Controls/CEditControl.h"
#include "Controls/PlatformControls.h"
#include "Input/PlatformInput.h"
#include "Testing/DeviceFixture.h"
#include "Windows/WindowsHooks.h"

namespace {

using Platform::Controls::CEditControl;

// Each row starts from an empty control of its style. The caret is an offset in UTF-16 units, so
// the CR LF made by one Return counts as two.
struct TypingCase {
  const char* name;
  DWORD style;
  std::u16string typed;
  std::u16string expected;
  size_t caret;
};

// Typing goes through TypeCharacter one UTF-16 unit at a time, so a surrogate pair arrives as two
// calls and leaves the caret at 2. For "a\rb" in a multi-line control the text becomes a, CR, LF,
// b and the caret ends at 4.
TEST(EditControl, TypedCharactersMakeTheText) {
  const TypingCase cases[] = {
      {"plain", 0, u"abc", u"abc", 3},
      {"backspace", 0, u"ab\bc", u"ac", 2},
      {"backspace at the start", 0, u"\b\ba", u"a", 1},
      {"return in a multi-line control", ES_MULTILINE, u"a\rb", u"a\r\nb", 4},
      {"control+return in a multi-line control", ES_MULTILINE, u"a\nb", u"a\r\nb", 4},
      {"backspace removes a whole line break", ES_MULTILINE, u"a\r\b", u"a", 1},
      {"tab in a multi-line control", ES_MULTILINE, u"a\tb", u"a\tb", 3},
      {"return and tab in a single-line control", 0, u"a\rb\tc\n", u"abc", 3},
      {"control+a then typing replaces everything", 0, u"abc\x01x", u"x", 1},
      {"other control characters", 0, std::u16string(u"a\x03\x1b\x7f", 4) + std::u16string(1, u'\0') + u"b", u"ab", 2},
      {"read-only", ES_READONLY, u"abc", u"", 0},
      {"beyond the basic plane", 0, u"\xD83D\xDE00", u"\xD83D\xDE00", 2},
  };
  for (const TypingCase& test : cases) {
    // The trace names the row in a failure message, since all rows share the same expectations
    // below.
    SCOPED_TRACE(test.name);
    CEditControl edit(test.style);
    for (char16_t c : test.typed) edit.TypeCharacter(c);
    EXPECT_EQ(edit.Text(), test.expected);
    // Both ends must equal the caret, which also proves that typing leaves no selection behind, as
    // after Control+A followed by x.
    EXPECT_EQ(edit.SelectionStart(), test.caret);
    EXPECT_EQ(edit.SelectionEnd(), test.caret);
  }
}

// The steps build on each other: each call starts from the text and caret that the one before it
// left.
TEST(EditControl, SelectionIsReplacedAndKeysMoveTheCaret) {
  CEditControl edit(ES_MULTILINE);
  edit.SetText(u"hello");
  // Offsets 1 to 3 cover "el", so "XY" goes between "h" and "lo" and the caret lands at 1 + 2 = 3.
  edit.SetSelection(3, 1);  // either end may come first
  EXPECT_TRUE(edit.ReplaceSelection(u"XY").changed);
  EXPECT_EQ(edit.Text(), u"hXYlo");
  EXPECT_EQ(edit.SelectionStart(), 3u);
  edit.SetSelection(0, -1);
  EXPECT_EQ(edit.SelectionEnd(), 5u);
  // The caret is at 5 because the call before selected everything with its end at the end of the
  // text.
  edit.SetSelection(-1, 0);  // no selection: the caret stays at the end
  EXPECT_EQ(edit.SelectionStart(), 5u);
  EXPECT_EQ(edit.SelectionEnd(), 5u);
  edit.SetSelection(2, 99);
  EXPECT_EQ(edit.SelectionEnd(), 5u);

  // The units are a, b, CR, LF, c, d, so the second line starts at offset 4 and the line break
  // fills offsets 2 and 3.
  edit.SetText(u"ab\r\ncd");
  edit.SetSelection(6, 6);
  edit.KeyDown(VK_HOME);
  EXPECT_EQ(edit.SelectionStart(), 4u);
  edit.KeyDown(VK_LEFT);  // over the line break at once
  EXPECT_EQ(edit.SelectionStart(), 2u);
  // The caret stands at 2, just before CR LF, and one Delete joins the two lines.
  edit.KeyDown(VK_DELETE);
  EXPECT_EQ(edit.Text(), u"abcd");
  edit.KeyDown(VK_HOME);
  EXPECT_EQ(edit.SelectionStart(), 0u);
  edit.KeyDown(VK_END);
  EXPECT_EQ(edit.SelectionStart(), 4u);
  edit.KeyDown(VK_RIGHT);
  EXPECT_EQ(edit.SelectionStart(), 4u);
}

// The limit binds typing and ReplaceSelection, while SetText may go past it and leaves it
// unchanged.
TEST(EditControl, LimitCutsTypedTextButNotSetText) {
  CEditControl edit(ES_MULTILINE);
  EXPECT_EQ(edit.Limit(), Platform::kEditDefaultLimit);
  edit.SetLimit(4);
  for (char16_t c : std::u16string(u"abcde")) edit.TypeCharacter(c);
  EXPECT_EQ(edit.Text(), u"abcd");
  edit.SetText(u"abc");
  // SetText put the selection at the start, so the caret has to be moved behind "abc" before the
  // insertion.
  edit.SetSelection(3, 3);
  // With 3 of 4 units used there is room for one. CR LF needs two, so it is dropped whole, and the
  // x after it is not moved up into the free place.
  const CEditControl::Change change = edit.ReplaceSelection(u"\r\nx");
  EXPECT_TRUE(change.truncated);
  EXPECT_EQ(edit.Text(), u"abc");  // a line break is never cut in half
  edit.SetText(u"longer than the limit");
  EXPECT_EQ(edit.Text(), u"longer than the limit");
  edit.SetLimit(0);
  EXPECT_EQ(edit.Limit(), 0x7FFFFFFEu);
}

// ---------------------------------------------------------------- the window

class CEditWindowTest : public Platform::Testing::CDeviceTest {
protected:
  // The class is registered by a static initializer, once per process, because registering the
  // same name again for the next test would fail. s_test is set before the window exists, so the
  // procedure can find the fixture from the first message on.
  void SetUp() override {
    static const ATOM registered = [] {
      WNDCLASSW windowClass{};
      windowClass.lpfnWndProc = &ParentProcedure;
      windowClass.lpszClassName = u"EditTestParent";
      return RegisterClassW(&windowClass);
    }();
    ASSERT_NE(registered, 0);
    s_test = this;
    m_parent = CreateWindowExW(0, u"EditTestParent", u"Parent", WS_OVERLAPPED | WS_VISIBLE, 0, 0, 200, 200, nullptr,
                               nullptr, nullptr, nullptr);
    ASSERT_NE(m_parent, nullptr);
  }
  // The fixture pointer is cleared after the window is destroyed, and the procedure checks it for
  // null before recording anything.
  void TearDown() override {
    DestroyWindow(m_parent);
    s_test = nullptr;
  }

  // For a child window the menu parameter carries the identifier, which comes back in the low word
  // of WM_COMMAND. Tests with several controls pass different ids to tell their notifications
  // apart.
  HWND MakeEdit(DWORD style, int id = 7) {
    return CreateWindowExW(0, u"EDIT", u"", WS_CHILD | WS_VISIBLE | style, 0, 0, 100, 20, m_parent,
                           reinterpret_cast<HMENU>(static_cast<uintptr_t>(id)), nullptr, nullptr);
  }
  // WM_GETTEXT counts the terminator in its capacity, hence the extra unit. The resize to the
  // returned count drops it again.
  static std::u16string TextOf(HWND edit) {
    std::u16string text(static_cast<size_t>(SendMessageW(edit, WM_GETTEXTLENGTH, 0, 0)) + 1, u'\0');
    text.resize(
        static_cast<size_t>(SendMessageW(edit, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()))));
    return text;
  }
  // Looks the title up in the device's window list instead of asking the control, so it checks the
  // mirrored copy. The fallback text keeps a missing record apart from an empty title.
  static std::u16string RecordTitle(HWND window) {
    for (const Platform::WindowRecord& record : Platform::ListWindows())
      if (record.window == window) return record.title;
    return u"(no record)";
  }

  // Stores the wParam of every WM_COMMAND, and with m_trim set also edits the control from inside
  // its own notification.
  static LRESULT CALLBACK ParentProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_COMMAND && s_test != nullptr) {
      s_test->m_notifications.push_back(wParam);
      // Like a program that keeps its field short: over 10 characters, the first 5 go.
      if (s_test->m_trim && HIWORD(wParam) == EN_CHANGE) {
        HWND edit = reinterpret_cast<HWND>(lParam);
        // The replacement below sends EN_CHANGE again and re-enters this procedure. By then 11
        // characters have become 6, so the nested call does nothing more and the recursion ends.
        if (SendMessageW(edit, WM_GETTEXTLENGTH, 0, 0) > 10) {
          SendMessageW(edit, EM_SETSEL, 0, 5);
          SendMessageW(edit, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(u""));
          // The caret after the text: select everything, then nothing.
          SendMessageW(edit, EM_SETSEL, 0, -1);
          SendMessageW(edit, EM_SETSEL, static_cast<WPARAM>(-1), -1);
        }
      }
      return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
  }

  // Static because a window procedure is a plain function that receives no fixture pointer.
  static CEditWindowTest* s_test;
  HWND m_parent = nullptr;
  // The identifier is in the low word and the code in the high word, kept in order of arrival.
  std::vector<WPARAM> m_notifications;
  bool m_trim = false;
};

CEditWindowTest* CEditWindowTest::s_test = nullptr;

// Six characters are sent, and each one, including Return and Backspace, causes exactly one
// EN_CHANGE, though the final text has five units.
TEST_F(CEditWindowTest, GathersCharactersAndTellsTheParent) {
  HWND edit = MakeEdit(ES_MULTILINE);
  ASSERT_NE(edit, nullptr);
  for (char16_t c : std::u16string(u"ab\rc\bd")) SendMessageW(edit, WM_CHAR, c, 0);
  EXPECT_EQ(TextOf(edit), u"ab\r\nd");
  EXPECT_EQ(RecordTitle(edit), u"ab\r\nd");
  EXPECT_EQ(m_notifications, std::vector<WPARAM>(6, MAKEWPARAM(7, EN_CHANGE)));

  // A capacity of 3 leaves room for two characters and the terminator, and the answer counts only
  // the two.
  WCHAR small[3] = {};
  EXPECT_EQ(SendMessageW(edit, WM_GETTEXT, 3, reinterpret_cast<LPARAM>(small)), 2);
  EXPECT_EQ(std::u16string(small), u"ab");

  m_notifications.clear();
  EXPECT_TRUE(SendMessageW(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(u"set")));
  EXPECT_EQ(TextOf(edit), u"set");
  EXPECT_EQ(RecordTitle(edit), u"set");
  EXPECT_TRUE(m_notifications.empty());  // a multi-line control says nothing about set text
  HWND single = MakeEdit(0, 8);
  SendMessageW(single, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(u"x"));
  EXPECT_EQ(m_notifications, std::vector<WPARAM>{MAKEWPARAM(8, EN_CHANGE)});
}

// Replacing offsets 1 to 3 of "abcdef" removes "bc" and leaves the caret at 4, behind "XYZ". The
// limit part below relies on that caret.
TEST_F(CEditWindowTest, SelectionMessagesAndTheLimit) {
  HWND edit = MakeEdit(0);
  SendMessageW(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(u"abcdef"));
  SendMessageW(edit, EM_SETSEL, 1, 3);
  DWORD start = 0;
  DWORD end = 0;
  EXPECT_EQ(SendMessageW(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end)),
            MAKELRESULT(1, 3));
  EXPECT_EQ(start, 1u);
  EXPECT_EQ(end, 3u);
  SendMessageW(edit, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(u"XYZ"));
  EXPECT_EQ(TextOf(edit), u"aXYZdef");

  m_notifications.clear();
  SendMessageW(edit, EM_LIMITTEXT, 8, 0);
  EXPECT_EQ(SendMessageW(edit, EM_GETLIMITTEXT, 0, 0), 8);
  // Start -1 keeps the caret at 4. The text has 7 of 8 allowed characters, so only "1" of "123"
  // fits, and the parent hears of the change first and of the cut second.
  SendMessageW(edit, EM_SETSEL, static_cast<WPARAM>(-1), -1);
  SendMessageW(edit, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(u"123"));
  EXPECT_EQ(TextOf(edit), u"aXYZ1def");
  EXPECT_EQ(m_notifications, (std::vector<WPARAM>{MAKEWPARAM(7, EN_CHANGE), MAKEWPARAM(7, EN_MAXTEXT)}));
}

// The parent trims at the 11th, 16th, 21st and 26th character, each time going from 11 characters
// down to 6, so the last six letters remain.
TEST_F(CEditWindowTest, AParentMayChangeTheControlWhileItIsTold) {
  m_trim = true;
  HWND edit = MakeEdit(ES_MULTILINE);
  for (char16_t c : std::u16string(u"abcdefghijklmnopqrstuvwxyz")) SendMessageW(edit, WM_CHAR, c, 0);
  // At 11 characters the first five go, so every sixth character makes room again.
  EXPECT_EQ(TextOf(edit), u"uvwxyz");
  EXPECT_EQ(RecordTitle(edit), u"uvwxyz");
  // The new character is appended, which shows that the parent's selection calls left the caret at
  // the end.
  SendMessageW(edit, WM_CHAR, u'!', 0);
  EXPECT_EQ(TextOf(edit), u"uvwxyz!");
}

// The same two-line clipboard text goes into three kinds of control: multi-line takes all of it,
// single-line stops before the CR, and read-only takes nothing.
TEST_F(CEditWindowTest, PastesTheClipboardText) {
  ASSERT_TRUE(Platform::WriteClipboardText(u"first\r\nsecond"));
  HWND multi = MakeEdit(ES_MULTILINE);
  HWND single = MakeEdit(0, 8);
  SendMessageW(multi, WM_CHAR, u'>', 0);
  SendMessageW(multi, WM_CHAR, 22, 0);  // Control+V
  SendMessageW(single, WM_PASTE, 0, 0);
  EXPECT_EQ(TextOf(multi), u">first\r\nsecond");
  EXPECT_EQ(TextOf(single), u"first");  // one line only
  // Selecting everything first makes the paste replace the old text; an insertion would give
  // "firstfirst".
  SendMessageW(single, EM_SETSEL, 0, -1);
  SendMessageW(single, WM_CHAR, 22, 0);
  EXPECT_EQ(TextOf(single), u"first");

  HWND readOnly = MakeEdit(ES_READONLY, 9);
  SendMessageW(readOnly, WM_PASTE, 0, 0);
  EXPECT_EQ(TextOf(readOnly), u"");
}

TEST_F(CEditWindowTest, TakesTheFocusWhenClickedAndHandsOverItsWholeText) {
  HWND edit = MakeEdit(ES_MULTILINE);
  SendMessageW(edit, EM_LIMITTEXT, 0, 0);
  // The focus is first put elsewhere, so the later check can only pass through the click.
  SetFocus(m_parent);
  SendMessageW(edit, WM_LBUTTONDOWN, 0, 0);
  EXPECT_EQ(GetFocus(), edit);

  // 9000 characters are far more than the 1023 a title holds, so only ReadEditText can return them
  // all. The repeating alphabet makes lost or misplaced pieces visible.
  std::u16string longText;
  for (int i = 0; i < 9000; ++i) longText.push_back(static_cast<char16_t>(u'A' + i % 26));
  SendMessageW(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(longText.c_str()));
  std::u16string read;
  ASSERT_TRUE(Platform::ReadEditText(edit, &read));
  EXPECT_EQ(read, longText);
  EXPECT_EQ(RecordTitle(edit), longText.substr(0, 1023));
  // The parent is a valid window but of another class, so it is refused before any message is sent
  // to it.
  EXPECT_FALSE(Platform::ReadEditText(m_parent, &read));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
}

}  // namespace
