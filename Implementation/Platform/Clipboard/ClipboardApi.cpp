// OpenClipboard, CloseClipboard, EmptyClipboard, SetClipboardData, GetClipboardData and
// IsClipboardFormatAvailable over the device-wide record, with CF_TEXT and
// CF_UNICODETEXT made from each other, and the text helpers of the layer.
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "Clipboard/CClipboardStore.h"
#include "Clipboard/PlatformClipboard.h"
#include "Text/PlatformText.h"

using Platform::Clipboard::CClipboardStore;

namespace {

// The blocks the process has handed to the clipboard (freed when it closes it) and the
// blocks the clipboard has handed out (freed when the process opens it again).
struct ProcessBlocks {
  // Covers both lists. The process's threads share them, though a clipboard open belongs to one
  // thread at a time.
  std::mutex lock;
  std::vector<HLOCAL> given;
  std::vector<HLOCAL> handedOut;
};

// Made on first use and kept behind a pointer, so no destructor takes the lists away from a thread
// that still calls the clipboard while the process exits.
ProcessBlocks& Blocks() {
  static ProcessBlocks* blocks = new ProcessBlocks;  // never destroyed
  return *blocks;
}

// Called with the lock held. The list is cleared after the frees, so the next open or close cannot
// free the same addresses again.
void FreeAll(std::vector<HLOCAL>& list) {
  for (HLOCAL block : list) LocalFree(block);
  list.clear();
}

// Keeps the low 32 bits with the lowest one cleared: 0x1235 and 0x1234 both give 0x1234, and a
// null window gives 0.
uint32_t HandleValue(HWND window) {
  return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(window) & ~static_cast<uintptr_t>(1));
}

// Text up to its terminator (or the end of the bytes).
std::u16string UnicodeText(const std::vector<uint8_t>& bytes) {
  // Whole units only: 7 bytes give 3 units and the odd last byte is dropped.
  std::u16string text(bytes.size() / 2, u'\0');
  if (!text.empty()) std::memcpy(text.data(), bytes.data(), text.size() * 2);
  const size_t end = text.find(u'\0');
  if (end != std::u16string::npos) text.resize(end);
  return text;
}

// Bytes without a terminator are taken whole; with one, what follows it is dropped.
std::string EightBitText(const std::vector<uint8_t>& bytes) {
  std::string text(bytes.begin(), bytes.end());
  const size_t end = text.find('\0');
  if (end != std::string::npos) text.resize(end);
  return text;
}

// The format's bytes, made from the other text format when only that one is there.
std::optional<std::vector<uint8_t>> FormatBytes(CClipboardStore& store, UINT format) {
  std::optional<std::vector<uint8_t>> bytes = store.Take(format);
  // Only a missing format leads on to a conversion. Any other failure, such as a clipboard that is
  // not open, goes back at once with its error untouched.
  if (bytes || GetLastError() != ERROR_NOT_FOUND) return bytes;
  if (format == CF_TEXT) {
    std::optional<std::vector<uint8_t>> unicode = store.Take(CF_UNICODETEXT);
    if (!unicode) return std::nullopt;
    const std::string text = Platform::ToUtf8(UnicodeText(*unicode));
    std::vector<uint8_t> result(text.begin(), text.end());
    result.push_back(0);
    return result;
  }
  if (format == CF_UNICODETEXT) {
    std::optional<std::vector<uint8_t>> eightBit = store.Take(CF_TEXT);
    if (!eightBit) return std::nullopt;
    std::u16string text = Platform::ToUtf16(EightBitText(*eightBit));
    // Added before the size is worked out, so "abc" makes (3 + 1) * 2 = 8 bytes.
    text.push_back(u'\0');
    std::vector<uint8_t> result(text.size() * 2);
    std::memcpy(result.data(), text.data(), result.size());
    return result;
  }
  // Other formats have no counterpart; the caller sees the ERROR_NOT_FOUND of the first Take.
  return std::nullopt;
}

}  // namespace

extern "C" BOOL OpenClipboard(HWND window) {
  CClipboardStore* store = CClipboardStore::Get();
  if (store == nullptr || !store->Open(HandleValue(window))) return FALSE;
  ProcessBlocks& blocks = Blocks();
  std::lock_guard<std::mutex> guard(blocks.lock);
  // Reached only after a successful open, so a refused one leaves earlier GetClipboardData
  // pointers readable. Opening again in the thread that already holds the clipboard succeeds too,
  // and ends those pointers as well.
  FreeAll(blocks.handedOut);
  return TRUE;
}

extern "C" BOOL CloseClipboard() {
  CClipboardStore* store = CClipboardStore::Get();
  if (store == nullptr || !store->Close()) return FALSE;
  ProcessBlocks& blocks = Blocks();
  std::lock_guard<std::mutex> guard(blocks.lock);
  // Only the given blocks go. Those handed out outlive the close, and a failed close frees
  // nothing.
  FreeAll(blocks.given);
  return TRUE;
}

extern "C" BOOL EmptyClipboard() {
  CClipboardStore* store = CClipboardStore::Get();
  // Blocks given since the open stay in the process's list even though their formats are gone;
  // CloseClipboard frees them.
  return store != nullptr && store->Empty() ? TRUE : FALSE;
}

// Ownership moves only when the block is returned. On each null answer it has not been listed, so
// the caller still has to free it.
extern "C" HANDLE SetClipboardData(UINT format, HANDLE data) {
  if (format == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // LocalSize answers 0 both for a block of no bytes and for an unknown handle, and sets an error
  // only for the second. Clearing the error first keeps an old ERROR_INVALID_HANDLE from getting
  // an empty block refused.
  SetLastError(ERROR_SUCCESS);
  const size_t bytes = LocalSize(data);
  if (bytes == 0 && GetLastError() == ERROR_INVALID_HANDLE) return nullptr;
  CClipboardStore* store = CClipboardStore::Get();
  if (store == nullptr || !store->Put(format, data, bytes)) return nullptr;
  ProcessBlocks& blocks = Blocks();
  std::lock_guard<std::mutex> guard(blocks.lock);
  // One block may be set twice or under two formats; it is listed once so that closing frees it
  // once.
  for (HLOCAL given : blocks.given)
    if (given == data) return data;
  blocks.given.push_back(data);
  return data;
}

extern "C" HANDLE GetClipboardData(UINT format) {
  CClipboardStore* store = CClipboardStore::Get();
  if (store == nullptr) return nullptr;
  std::optional<std::vector<uint8_t>> bytes = FormatBytes(*store, format);
  if (!bytes) return nullptr;
  // Sized to the bytes exactly, so the caller can ask LocalSize for the length. A format of no
  // bytes still gives a non-null block, which keeps it apart from a failure.
  HLOCAL block = LocalAlloc(LMEM_FIXED, bytes->size());
  if (block == nullptr) return nullptr;
  if (!bytes->empty()) std::memcpy(block, bytes->data(), bytes->size());
  ProcessBlocks& blocks = Blocks();
  std::lock_guard<std::mutex> guard(blocks.lock);
  // Each call makes a block of its own, so two gets of one format give two pointers, both valid
  // until the next open.
  blocks.handedOut.push_back(block);
  return block;
}

// Works on a closed clipboard too. The two text cases mirror the conversions in FormatBytes, so a
// conversion added there needs its case here.
extern "C" BOOL IsClipboardFormatAvailable(UINT format) {
  CClipboardStore* store = CClipboardStore::Get();
  if (store == nullptr) return FALSE;
  if (store->Has(format)) return TRUE;
  if (format == CF_TEXT) return store->Has(CF_UNICODETEXT) ? TRUE : FALSE;
  if (format == CF_UNICODETEXT) return store->Has(CF_TEXT) ? TRUE : FALSE;
  return FALSE;
}

namespace Platform {

BOOL OpenClipboardWaiting(HWND window, DWORD timeoutMs) {
  using Clock = std::chrono::steady_clock;
  // A steady clock, so a change of the system time neither stretches nor cuts the wait.
  const Clock::time_point end = Clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    if (OpenClipboard(window)) return TRUE;
    // Only a clipboard held elsewhere is worth another try. The time is checked after the attempt,
    // so a timeout of 0 still tries once, and the last attempt's error is left for the caller.
    if (GetLastError() != ERROR_ACCESS_DENIED || Clock::now() >= end) return FALSE;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

BOOL ReadClipboardText(std::u16string* text, DWORD timeoutMs) {
  if (text == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!OpenClipboardWaiting(nullptr, timeoutMs)) return FALSE;
  HANDLE data = GetClipboardData(CF_UNICODETEXT);
  // Saved before CloseClipboard, which may set an error of its own.
  const DWORD error = GetLastError();
  if (data != nullptr) {
    // The block's size bounds the search, so text without a terminator is read to its end and no
    // further. On failure the caller's string is left as it was.
    const size_t units = LocalSize(data) / 2;
    const auto* characters = static_cast<const char16_t*>(data);
    size_t length = 0;
    while (length < units && characters[length] != 0) ++length;
    text->assign(characters, length);
  }
  CloseClipboard();
  if (data == nullptr) SetLastError(error);
  return data != nullptr ? TRUE : FALSE;
}

BOOL WriteClipboardText(std::u16string_view text, HWND owner, DWORD timeoutMs) {
  if (!OpenClipboardWaiting(owner, timeoutMs)) return FALSE;
  BOOL written = FALSE;
  // From here the old content is gone, even when a later step fails.
  if (EmptyClipboard()) {
    // The zeroed extra unit is the terminator: 13 units of text take (13 + 1) * 2 = 28 bytes.
    HLOCAL block = LocalAlloc(LMEM_ZEROINIT, (text.size() + 1) * sizeof(char16_t));
    if (block != nullptr) {
      if (!text.empty()) std::memcpy(block, text.data(), text.size() * sizeof(char16_t));
      written = SetClipboardData(CF_UNICODETEXT, block) != nullptr ? TRUE : FALSE;
      // A refused block is still ours to free; an accepted one is freed by the CloseClipboard
      // below.
      if (!written) LocalFree(block);
    }
  }
  const DWORD error = GetLastError();
  CloseClipboard();
  if (!written) SetLastError(error);
  return written;
}

}  // namespace Platform
