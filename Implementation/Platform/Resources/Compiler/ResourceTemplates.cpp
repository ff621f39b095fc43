// Building the binary menu and dialog templates.
#include "ResourceTemplates.h"

namespace ResourceCompiler {
namespace {

// Serializes a tree of menu items or one dialog into a byte vector. Both builders append fields in
// strict order to a local Writer, then move its bytes out. Nothing is patched afterwards, so flags
// and counts must be known before they are written.
constexpr uint16_t kPopup = 0x10;
constexpr uint16_t kEnd = 0x80;
constexpr uint16_t kGrayed = 0x01;
constexpr uint16_t kChecked = 0x08;
constexpr uint16_t kSeparator = 0x800;
constexpr uint32_t kSetFont = 0x40;

class Writer {
public:
  void Word(uint16_t value) {
    m_bytes.push_back(static_cast<uint8_t>(value & 0xFF));
    m_bytes.push_back(static_cast<uint8_t>(value >> 8));
  }
  void Dword(uint32_t value) {
    // Low word first: 0x12345678 becomes 78 56 34 12.
    Word(static_cast<uint16_t>(value & 0xFFFF));
    Word(static_cast<uint16_t>(value >> 16));
  }
  void Short(int16_t value) { Word(static_cast<uint16_t>(value)); }
  void Text(const std::u16string& text) {
    for (char16_t unit : text) Word(unit);
    Word(0);
  }
  // Pads relative to the start of the buffer: 30 bytes grow to 32, and 32 stay.
  void AlignTo4() {
    while (m_bytes.size() % 4 != 0) m_bytes.push_back(0);
  }
  std::vector<uint8_t> Take() { return std::move(m_bytes); }

private:
  std::vector<uint8_t> m_bytes;
};

void WriteMenuLevel(Writer& out, const std::vector<MenuItem>& items) {
  for (size_t i = 0; i < items.size(); ++i) {
    const MenuItem& item = items[i];
    // Set per level, so a popup's last child ends only its own level. A grayed popup in last place
    // gets 0x80 | 0x01 | 0x10 = 0x91.
    uint16_t flags = i + 1 == items.size() ? kEnd : 0;
    if (item.grayed) flags |= kGrayed;
    if (item.checked) flags |= kChecked;
    if (item.kind == MenuItem::Kind::Popup) flags |= kPopup;
    if (item.kind == MenuItem::Kind::Separator) flags |= kSeparator;
    out.Word(flags);
    // Separators still carry an id and a text; only popups omit the id.
    if (item.kind != MenuItem::Kind::Popup) out.Word(item.id);
    out.Text(item.text);
    if (item.kind == MenuItem::Kind::Popup) WriteMenuLevel(out, item.children);
  }
}

}  // namespace

std::vector<uint8_t> BuildMenuTemplate(const std::vector<MenuItem>& items) {
  Writer out;
  out.Word(0);
  out.Word(0);
  WriteMenuLevel(out, items);
  return out.Take();
}

std::vector<uint8_t> BuildDialogTemplate(const Dialog& dialog) {
  Writer out;
  const uint32_t style = dialog.hasFont ? dialog.style | kSetFont : dialog.style;
  out.Dword(style);
  out.Dword(dialog.exStyle);
  out.Word(static_cast<uint16_t>(dialog.controls.size()));
  out.Short(dialog.x);
  out.Short(dialog.y);
  out.Short(dialog.cx);
  out.Short(dialog.cy);
  out.Word(0);
  out.Word(0);
  out.Text(dialog.title);
  // Tests the written style, not hasFont, so the font fields always agree with the bit a reader
  // sees.
  if (style & kSetFont) {
    out.Word(dialog.fontPoints);
    out.Text(dialog.fontFace);
  }
  for (const DialogControl& control : dialog.controls) {
    // Aligning before each control leaves no padding after the last one.
    out.AlignTo4();
    out.Dword(control.style);
    out.Dword(control.exStyle);
    out.Short(control.x);
    out.Short(control.y);
    out.Short(control.cx);
    out.Short(control.cy);
    out.Word(control.id);
    if (control.classAtom != 0) {
      out.Word(0xFFFF);
      out.Word(control.classAtom);
    } else {
      out.Text(control.className);
    }
    out.Text(control.text);
    out.Word(0);
  }
  return out.Take();
}

}  // namespace ResourceCompiler
