// Test support for the window area: a window class whose procedure records every
// message it receives (per window, in order), answers chosen messages with chosen
// results, and otherwise passes them to DefWindowProcW; and a message pump with a
// time limit.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "Windows/PlatformWindows.h"

namespace WindowsTest {

struct Seen {
  UINT message;
  WPARAM wParam;
  bool operator==(const Seen& other) const = default;
};

// wParam values that a table does not check.
constexpr WPARAM kAny = ~static_cast<WPARAM>(0);

// The class "RecorderWindow" of the calling process (registered once).
const char16_t* RecorderClass();

// Messages received by window so far (all threads); Clear forgets them.
std::vector<Seen> SeenBy(HWND window);
void Clear(HWND window);
// The window that most recently received WM_NCCREATE (also when its creation failed).
HWND LastCreated();
void ClearAll();
// Answers for the next message(s) of that number to any recorder window (instead of
// DefWindowProcW); an action, when given, runs first on the window's thread.
void Answer(UINT message, LRESULT result, std::function<void(HWND, WPARAM, LPARAM)> action = {});
void ForgetAnswers();

// Compares what a window saw with a table; kAny in the table matches any wParam.
::testing::AssertionResult SawSequence(HWND window, const std::vector<Seen>& expected);

// Handles messages of the calling thread until done() or timeoutMs; whether done().
bool PumpUntil(const std::function<bool()>& done, DWORD timeoutMs = 5000);

HWND MakeWindow(const char16_t* title, DWORD style = 0, HWND parent = nullptr, int id = 0);

std::string Name(UINT message);

}  // namespace WindowsTest
