// Editing the text of an edit control: typing, deleting, replacing the selection.
#include "Controls/CEditControl.h"

#include <algorithm>

#include "Controls/PlatformControls.h"
#include "Input/PlatformInput.h"

namespace Platform::Controls {
namespace {

// Holds the text with an anchor and a caret, and the lesser and greater of the two bound the
// selection. Keys and typed characters move the caret or end in ReplaceSelection or EraseRange,
// which leave a bare caret and report what happened as a Change. A line break is the pair CR LF,
// which single steps and the cut at the limit treat as one. The limit is applied in
// ReplaceSelection alone, so SetText can load a longer text.
constexpr DWORD kLargestLimit = 0x7FFFFFFE;

}  // namespace

CEditControl::CEditControl(DWORD style) : m_style(style), m_limit(kEditDefaultLimit) {}

bool CEditControl::Multiline() const { return (m_style & ES_MULTILINE) != 0; }
bool CEditControl::ReadOnly() const { return (m_style & ES_READONLY) != 0; }

void CEditControl::SetText(std::u16string_view text) {
  m_text.assign(text);
  m_anchor = m_caret = 0;
}

size_t CEditControl::SelectionStart() const { return std::min(m_anchor, m_caret); }
size_t CEditControl::SelectionEnd() const { return std::max(m_anchor, m_caret); }

void CEditControl::SetSelection(intptr_t start, intptr_t end) {
  const size_t length = m_text.size();
  auto clamp = [length](intptr_t value) {
    // Negative or too large positions mean the end of the text: with "hello", (0, -1) gives anchor
    // 0 and caret 5.
    return value < 0 || static_cast<size_t>(value) > length ? length : static_cast<size_t>(value);
  };
  // A start of -1 drops the selection where the caret stands and ignores the end.
  if (start == -1) {
    m_anchor = m_caret;
    return;
  }
  m_anchor = clamp(start);
  m_caret = clamp(end);
}

void CEditControl::SetLimit(DWORD limit) { m_limit = limit == 0 || limit > kLargestLimit ? kLargestLimit : limit; }

CEditControl::Change CEditControl::ReplaceSelection(std::u16string_view text) {
  const size_t from = SelectionStart();
  const size_t to = SelectionEnd();
  const size_t kept = m_text.size() - (to - from);
  // Selected characters make room: limit 10, 10 units of text and 3 selected leave 7 kept and room
  // for 3. The comparison keeps the unsigned difference from wrapping when the text already
  // exceeds the limit.
  const size_t room = kept >= m_limit ? 0 : m_limit - kept;
  Change change;
  if (text.size() > room) {
    // A line break is never cut in half.
    size_t cut = room;
    // With room 3, "ab\r\n" would be cut between its last two units, so only "ab" goes in.
    if (cut > 0 && text[cut - 1] == u'\r' && text[cut] == u'\n') --cut;
    text = text.substr(0, cut);
    change.truncated = true;
  }
  // The truncated flag may still be set here. With a selection, text cut down to nothing still
  // deletes the selection.
  if (text.empty() && from == to) return change;
  m_text.replace(from, to - from, text);
  m_anchor = m_caret = from + text.size();
  change.changed = true;
  return change;
}

CEditControl::Change CEditControl::TypeCharacter(WCHAR character) {
  // Stands before the read-only check, because selecting does not change the text.
  if (character == 1) {  // Control+A
    m_anchor = 0;
    m_caret = m_text.size();
    return {};
  }
  if (ReadOnly()) return {};
  switch (character) {
    case 8:  // Backspace
      if (SelectionStart() != SelectionEnd()) return EraseRange(SelectionStart(), SelectionEnd());
      // At position 0 Before also gives 0, and EraseRange takes the empty range as no change.
      return EraseRange(Before(m_caret), m_caret);
    case 10:  // Control+Return
    case 13: return Multiline() ? ReplaceSelection(u"\r\n") : Change{};
    case 9: return Multiline() ? ReplaceSelection(u"\t") : Change{};
    default:
      if (character < 0x20 || character == 0x7F) return {};
      return ReplaceSelection(std::u16string_view(&character, 1));
  }
}

CEditControl::Change CEditControl::KeyDown(UINT virtualKey) {
  switch (virtualKey) {
    case VK_LEFT:
      m_anchor = m_caret = SelectionStart() != SelectionEnd() ? SelectionStart() : Before(m_caret);
      return {};
    case VK_RIGHT: m_anchor = m_caret = SelectionStart() != SelectionEnd() ? SelectionEnd() : After(m_caret); return {};
    case VK_HOME: {
      size_t start = 0;
      if (Multiline() && m_caret > 0) {
        // The search starts left of the caret, so a caret already at the start of a line stays
        // there. The check for 0 above keeps m_caret - 1 from wrapping.
        const size_t lineFeed = m_text.rfind(u'\n', m_caret - 1);
        start = lineFeed == std::u16string::npos ? 0 : lineFeed + 1;
      }
      m_anchor = m_caret = start;
      return {};
    }
    case VK_END: {
      size_t end = Multiline() ? m_text.find(u'\r', m_caret) : std::u16string::npos;
      m_anchor = m_caret = end == std::u16string::npos ? m_text.size() : end;
      return {};
    }
    case VK_DELETE:
      if (ReadOnly()) return {};
      if (SelectionStart() != SelectionEnd()) return EraseRange(SelectionStart(), SelectionEnd());
      return EraseRange(m_caret, After(m_caret));
    default: return {};
  }
}

CEditControl::Change CEditControl::EraseRange(size_t from, size_t to) {
  if (from >= to) return {};
  m_text.erase(from, to - from);
  m_anchor = m_caret = from;
  return Change{true, false};
}

size_t CEditControl::Before(size_t position) const {
  if (position == 0) return 0;
  // In "a\r\nb", stepping back from 3 gives 1, and After(1) gives 3 again.
  if (position >= 2 && m_text[position - 1] == u'\n' && m_text[position - 2] == u'\r') return position - 2;
  return position - 1;
}

size_t CEditControl::After(size_t position) const {
  if (position >= m_text.size()) return m_text.size();
  if (m_text[position] == u'\r' && position + 1 < m_text.size() && m_text[position + 1] == u'\n') return position + 2;
  return position + 1;
}

}  // namespace Platform::Controls
