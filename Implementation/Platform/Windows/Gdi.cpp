// Painting stand-ins: brushes, pens, fonts, bitmaps and device contexts as entries of
// the handle table, text measured with a fixed-pitch rule, and the texts a window
// draws noted in its paint record. Nothing reaches a screen.
#include <memory>
#include <string>
#include <vector>

#include "Base/BaseHooks.h"
#include "Windows/GdiObjects.h"
#include "Windows/LocalWindows.h"
#include "Windows/PlatformWindows.h"

namespace Platform::Windows {
namespace {

// Drawing calls check their handles, update a little state and report success, so callers run as
// they would with a display. CreateWindowDC fills a context with stock objects, SelectObject swaps
// the handles in its slots, and the text calls look the selected font up again at each call to get
// a height. DrawTextW passes what it draws to CLocalWindows, but only for a context tied to a
// window. Contexts hold handles, not pointers, so a selected object can disappear from the table
// while its handle stays in the slot. The rectangle helpers at the end touch no shared state.
constexpr int kDefaultFontHeight = 16;
constexpr int kDotsPerInch = 96;

enum class Kind { Brush, Pen, Font, Bitmap };

class CGdiObject : public Platform::HandleObject {
public:
  CGdiObject(Kind kind, bool stock) : m_kind(kind), m_stock(stock) {}
  Kind GetKind() const { return m_kind; }
  bool Stock() const { return m_stock; }

  // Which fields mean something depends on the kind: colour for brushes and pens, font for fonts,
  // width and height for bitmaps. The others keep their zero defaults.
  COLORREF colour = 0;
  LOGFONTW font{};
  int width = 0;
  int height = 0;

private:
  Kind m_kind;
  bool m_stock;
};

class CDeviceContext : public Platform::HandleObject {
public:
  explicit CDeviceContext(uint32_t windowHandle) : window(windowHandle) {}
  // Zero means that no window is behind the context, and DrawTextW then notes nothing.
  uint32_t window;
  HGDIOBJ selected[4] = {};  // by Kind
  COLORREF textColour = 0;
  COLORREF backColour = RGB(255, 255, 255);
  int backMode = OPAQUE;
  POINT position{};
};

struct CStockObjects {
  HGDIOBJ objects[SYSTEM_FONT + 1] = {};
  HGDIOBJ defaultBitmap = nullptr;
};

// A bitmap made here is 1 by 1, the size Windows gives the bitmap of a fresh memory context.
// CreateBitmap and CreateFontIndirectW build their objects themselves because they have more to
// fill in before the handle exists.
HGDIOBJ MakeObject(Kind kind, bool stock, COLORREF colour = 0) {
  auto object = std::make_shared<CGdiObject>(kind, stock);
  object->colour = colour;
  if (kind == Kind::Bitmap) object->width = object->height = 1;
  return Platform::InsertHandle(object);
}

// The static is initialised once even when several threads arrive together, so each stock number
// keeps one handle for the life of the process.
const CStockObjects& Stock() {
  static CStockObjects* stock = [] {
    auto* made = new CStockObjects;  // the process's stock objects, never freed
    // Indexed by the stock number itself, so the order must follow WHITE_BRUSH (0) to NULL_BRUSH
    // (5). The last entry only fills the slot of the null brush.
    const COLORREF brushes[] = {RGB(255, 255, 255), RGB(192, 192, 192), RGB(128, 128, 128),
                                RGB(64, 64, 64),    RGB(0, 0, 0),       RGB(0, 0, 0)};
    for (int i = WHITE_BRUSH; i <= NULL_BRUSH; ++i) made->objects[i] = MakeObject(Kind::Brush, true, brushes[i]);
    made->objects[WHITE_PEN] = MakeObject(Kind::Pen, true, RGB(255, 255, 255));
    made->objects[BLACK_PEN] = MakeObject(Kind::Pen, true, 0);
    made->objects[NULL_PEN] = MakeObject(Kind::Pen, true, 0);
    made->objects[SYSTEM_FONT] = MakeObject(Kind::Font, true);
    // This bitmap has no stock number, so GetStockObject cannot return it; callers meet it as the
    // previous object when they select their first bitmap.
    made->defaultBitmap = MakeObject(Kind::Bitmap, true);
    return made;
  }();
  return *stock;
}

std::shared_ptr<CDeviceContext> Context(HDC dc) { return Platform::LookupHandleAs<CDeviceContext>(dc); }
std::shared_ptr<CGdiObject> Object(HGDIOBJ object) { return Platform::LookupHandleAs<CGdiObject>(object); }

// A negative lfHeight asks for a character height and a positive one for a cell height; both are
// reduced to their magnitude here, so -12 and 12 measure alike. A font that is no longer in the
// table, or one with height 0, counts as 16.
int FontHeight(const CDeviceContext& dc) {
  auto font = Object(dc.selected[static_cast<int>(Kind::Font)]);
  if (!font || font->font.lfHeight == 0) return kDefaultFontHeight;
  return font->font.lfHeight < 0 ? -font->font.lfHeight : font->font.lfHeight;
}

// Half the height, so 16 gives 8. The floor of 1 matters because DrawTextW divides by this value,
// and a font of height 1 would otherwise give 0.
int CharWidth(int height) { return height / 2 > 0 ? height / 2 : 1; }

// A negative count reads up to the terminator, while any other count takes exactly that many
// units, so the caller must have them readable.
std::u16string TextOf(LPCWSTR text, int count) {
  if (text == nullptr) return {};
  if (count < 0) return std::u16string(text);
  return std::u16string(text, static_cast<size_t>(count));
}

// Lines of the text as DrawTextW lays them out; widths in characters.
std::vector<size_t> LayOut(const std::u16string& text, UINT format, size_t maxChars) {
  std::vector<size_t> lines;
  if ((format & DT_SINGLELINE) != 0) {
    lines.push_back(text.size());
    return lines;
  }
  size_t start = 0;
  // The bound includes text.size() so that a trailing line break yields a last empty line: "a\n"
  // gives lengths 1 and 0. Empty text gives one line of length 0.
  while (start <= text.size()) {
    size_t end = text.find(u'\n', start);
    if (end == std::u16string::npos) end = text.size();
    // The carriage return of a CR LF pair is left out of the width; the test against start keeps
    // the look back inside the current line.
    size_t lineEnd = end > start && text[end - 1] == u'\r' ? end - 1 : end;
    size_t length = lineEnd - start;
    // With maxChars 0 no wrapping happens, as no cut could then move forward and the loop below
    // would not end.
    if ((format & DT_WORDBREAK) != 0 && maxChars > 0) {
      while (length > maxChars) {
        // The search starts at the unit just past the limit, so a word that fills the line exactly
        // stays whole. With maxChars 8, "hello big world" is cut at 5 and then at 9, giving
        // lengths 5, 3 and 5.
        size_t cut = text.rfind(u' ', start + maxChars);
        // Without a usable space after start the word is split at the limit. A space at start
        // itself is refused too, since cutting there would add an empty line.
        if (cut == std::u16string::npos || cut < start || cut == start) cut = start + maxChars;
        lines.push_back(cut - start);
        // The space at the cut belongs to neither line, so it is skipped; after a split inside a
        // word nothing is skipped.
        start = cut < lineEnd && text[cut] == u' ' ? cut + 1 : cut;
        length = lineEnd - start;
      }
    }
    lines.push_back(length);
    if (end == text.size()) break;
    start = end + 1;
  }
  return lines;
}

}  // namespace

// All four slots start out filled, so the first SelectObject of any kind has a previous handle to
// return, which callers keep to restore later.
HDC CreateWindowDC(uint32_t windowHandle) {
  auto dc = std::make_shared<CDeviceContext>(windowHandle);
  const CStockObjects& stock = Stock();
  dc->selected[static_cast<int>(Kind::Brush)] = stock.objects[WHITE_BRUSH];
  dc->selected[static_cast<int>(Kind::Pen)] = stock.objects[BLACK_PEN];
  dc->selected[static_cast<int>(Kind::Font)] = stock.objects[SYSTEM_FONT];
  dc->selected[static_cast<int>(Kind::Bitmap)] = stock.defaultBitmap;
  return Platform::InsertHandle(dc);
}

}  // namespace Platform::Windows

using namespace Platform::Windows;

extern "C" HGDIOBJ GetStockObject(int object) {
  // The table has gaps: a number within the range that Stock() did not fill also comes back as
  // null, without an error code.
  if (object < 0 || object > SYSTEM_FONT) return nullptr;
  return Stock().objects[object];
}

extern "C" HBRUSH CreateSolidBrush(COLORREF colour) { return MakeObject(Kind::Brush, false, colour); }

extern "C" HPEN CreatePen(int, int, COLORREF colour) { return MakeObject(Kind::Pen, false, colour); }

extern "C" HFONT CreateFontIndirectW(const LOGFONTW* font) {
  if (font == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto object = std::make_shared<CGdiObject>(Kind::Font, false);
  object->font = *font;
  // The face name comes from the caller and may fill the whole array, so its last unit is forced
  // to zero to keep later readers inside it.
  object->font.lfFaceName[LF_FACESIZE - 1] = 0;
  return Platform::InsertHandle(object);
}

// Only the size is kept; planes, depth and initial bits are ignored, and GetObjectW reports 16
// bits per pixel whatever was asked. Zero sizes are accepted.
extern "C" HBITMAP CreateBitmap(int width, int height, UINT, UINT, LPCVOID) {
  if (width < 0 || height < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto object = std::make_shared<CGdiObject>(Kind::Bitmap, false);
  object->width = width;
  object->height = height;
  return Platform::InsertHandle(object);
}

extern "C" BOOL DeleteObject(HGDIOBJ handle) {
  auto object = Object(handle);
  if (!object) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // Stock objects are shared by the whole process, so deleting one reports success but leaves it
  // in place.
  if (!object->Stock()) Platform::RemoveHandle(handle);
  return TRUE;
}

// The result is the number of bytes written, or 0 for a bad handle, a null or short buffer, or a
// brush or pen. The row size follows from 16 bits per pixel: a width of 10 gives 20 bytes.
extern "C" int GetObjectW(HGDIOBJ handle, int size, LPVOID buffer) {
  auto object = Object(handle);
  if (!object || buffer == nullptr) return 0;
  if (object->GetKind() == Kind::Bitmap && size >= static_cast<int>(sizeof(BITMAP))) {
    BITMAP bitmap{};
    bitmap.bmWidth = object->width;
    bitmap.bmHeight = object->height;
    bitmap.bmWidthBytes = object->width * 2;
    bitmap.bmPlanes = 1;
    bitmap.bmBitsPixel = 16;
    *static_cast<BITMAP*>(buffer) = bitmap;
    return sizeof(BITMAP);
  }
  if (object->GetKind() == Kind::Font && size >= static_cast<int>(sizeof(LOGFONTW))) {
    *static_cast<LOGFONTW*>(buffer) = object->font;
    return sizeof(LOGFONTW);
  }
  return 0;
}

extern "C" HDC CreateCompatibleDC(HDC) { return CreateWindowDC(0); }

extern "C" BOOL DeleteDC(HDC dc) {
  if (!Context(dc)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  Platform::RemoveHandle(dc);
  return TRUE;
}

extern "C" HGDIOBJ SelectObject(HDC dcHandle, HGDIOBJ handle) {
  auto dc = Context(dcHandle);
  auto object = Object(handle);
  if (!dc || !object) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  // The object's own kind picks the slot, so selecting a font never disturbs the brush, pen or
  // bitmap. The reference lets the old handle be read before it is overwritten.
  HGDIOBJ& slot = dc->selected[static_cast<int>(object->GetKind())];
  HGDIOBJ previous = slot;
  slot = handle;
  return previous;
}

extern "C" int GetDeviceCaps(HDC, int index) {
  switch (index) {
    case LOGPIXELSX:
    case LOGPIXELSY: return kDotsPerInch;
    case HORZRES: return GetSystemMetrics(SM_CXSCREEN);
    case VERTRES: return GetSystemMetrics(SM_CYSCREEN);
    case BITSPIXEL: return 16;
    default: return 0;
  }
}

extern "C" COLORREF SetTextColor(HDC dcHandle, COLORREF colour) {
  auto dc = Context(dcHandle);
  // This is CLR_INVALID; it cannot be mistaken for a previous colour made with RGB, whose top byte
  // is zero.
  if (!dc) return 0xFFFFFFFFu;
  COLORREF previous = dc->textColour;
  dc->textColour = colour;
  return previous;
}

extern "C" COLORREF SetBkColor(HDC dcHandle, COLORREF colour) {
  auto dc = Context(dcHandle);
  if (!dc) return 0xFFFFFFFFu;
  COLORREF previous = dc->backColour;
  dc->backColour = colour;
  return previous;
}

extern "C" int SetBkMode(HDC dcHandle, int mode) {
  auto dc = Context(dcHandle);
  if (!dc) return 0;
  int previous = dc->backMode;
  dc->backMode = mode;
  return previous;
}

extern "C" int FillRect(HDC dc, const RECT* rect, HBRUSH brush) {
  return Context(dc) && rect != nullptr && Object(brush) ? 1 : 0;
}

extern "C" BOOL MoveToEx(HDC dcHandle, int x, int y, LPPOINT previous) {
  auto dc = Context(dcHandle);
  if (!dc) return FALSE;
  if (previous != nullptr) *previous = dc->position;
  dc->position = POINT{x, y};
  return TRUE;
}

extern "C" BOOL LineTo(HDC dcHandle, int x, int y) {
  auto dc = Context(dcHandle);
  if (!dc) return FALSE;
  dc->position = POINT{x, y};
  return TRUE;
}

// Returns the text height: the number of lines times the font height. With the 16-high default
// font, a rectangle 100 wide holds 100 / 8 = 12 characters a line.
extern "C" int DrawTextW(HDC dcHandle, LPCWSTR text, int count, LPRECT rect, UINT format) {
  auto dc = Context(dcHandle);
  if (!dc || rect == nullptr) return 0;
  const std::u16string content = TextOf(text, count);
  const int height = FontHeight(*dc);
  const int charWidth = CharWidth(height);
  const LONG available = rect->right - rect->left;
  const size_t maxChars = available > 0 ? static_cast<size_t>(available / charWidth) : 0;
  const std::vector<size_t> lines = LayOut(content, format, maxChars);
  size_t widest = 0;
  for (size_t line : lines) widest = line > widest ? line : widest;
  const int textHeight = static_cast<int>(lines.size()) * height;
  // Measuring leaves before the text is noted, so a caller that measures first and then draws gets
  // one entry in the paint record. The right edge is set from the widest line, even if that makes
  // the rectangle wider than it was.
  if ((format & DT_CALCRECT) != 0) {
    rect->right = rect->left + static_cast<LONG>(widest) * charWidth;
    rect->bottom = rect->top + textHeight;
    return textHeight;
  }
  if (dc->window != 0) CLocalWindows::Instance().NoteText(dc->window, content);
  return textHeight;
}

// Counts units without looking at them, so line breaks are as wide as letters: 5 units in the
// default font give 40 by 16.
extern "C" BOOL GetTextExtentPoint32W(HDC dcHandle, LPCWSTR text, int count, LPSIZE size) {
  auto dc = Context(dcHandle);
  if (!dc || size == nullptr || count < 0 || (text == nullptr && count > 0)) return FALSE;
  const int height = FontHeight(*dc);
  size->cx = count * CharWidth(height);
  size->cy = height;
  return TRUE;
}

extern "C" BOOL BitBlt(HDC dest, int, int, int, int, HDC source, int, int, DWORD) {
  // A null source is accepted because some raster operations, such as PATCOPY, read none; a source
  // that is given must be a live context.
  return Context(dest) && (source == nullptr || Context(source)) ? TRUE : FALSE;
}

extern "C" BOOL StretchBlt(HDC dest, int, int, int, int, HDC source, int, int, int, int, DWORD) {
  return Context(dest) && (source == nullptr || Context(source)) ? TRUE : FALSE;
}

extern "C" BOOL DrawIconEx(HDC dc, int, int, HICON icon, int, int, UINT, HBRUSH, UINT) {
  return Context(dc) && icon != nullptr ? TRUE : FALSE;
}

extern "C" BOOL SetRect(LPRECT rect, int left, int top, int right, int bottom) {
  if (rect == nullptr) return FALSE;
  *rect = RECT{left, top, right, bottom};
  return TRUE;
}

extern "C" BOOL SetRectEmpty(LPRECT rect) { return SetRect(rect, 0, 0, 0, 0); }

extern "C" BOOL CopyRect(LPRECT dest, const RECT* source) {
  if (dest == nullptr || source == nullptr) return FALSE;
  *dest = *source;
  return TRUE;
}

extern "C" BOOL OffsetRect(LPRECT rect, int dx, int dy) {
  if (rect == nullptr) return FALSE;
  rect->left += dx;
  rect->right += dx;
  rect->top += dy;
  rect->bottom += dy;
  return TRUE;
}

extern "C" BOOL IsRectEmpty(const RECT* rect) {
  return rect == nullptr || rect->right <= rect->left || rect->bottom <= rect->top ? TRUE : FALSE;
}

// The right and bottom edges lie outside: a rectangle from 0 to 10 contains 9 but not 10, so
// adjoining rectangles never share a point.
extern "C" BOOL PtInRect(const RECT* rect, POINT point) {
  return rect != nullptr && point.x >= rect->left && point.x < rect->right && point.y >= rect->top &&
                 point.y < rect->bottom
             ? TRUE
             : FALSE;
}
