// The text, selection and limit of one edit control and what typing does to them; the
// window procedure (EditWindow.cpp) drives it and tells the parent about changes.
//
// The selection is an anchor and a caret (either may come first); typed or pasted text
// replaces it and leaves the caret after the new text. In a multi-line control a line
// break is CR LF and Backspace or Delete next to one removes both characters.
#pragma once

#include <string>
#include <string_view>

#include "Base/PlatformTypes.h"

namespace Platform::Controls {

class CEditControl {
public:
  explicit CEditControl(DWORD style);

  struct Change {
    bool changed = false;
    bool truncated = false;  // text was cut at the limit
  };

  const std::u16string& Text() const { return m_text; }
  bool Multiline() const;
  bool ReadOnly() const;

  // Replaces the whole text (no limit); the selection goes to the start.
  void SetText(std::u16string_view text);
  // A character typed into the control (WM_CHAR), other than the paste key.
  Change TypeCharacter(WCHAR character);
  // Replaces the selection with text, cut at the limit.
  Change ReplaceSelection(std::u16string_view text);
  // Left, Right, Home, End and Delete.
  Change KeyDown(UINT virtualKey);

  // start -1: no selection (the caret stays); end -1 (or beyond the text): to the end.
  void SetSelection(intptr_t start, intptr_t end);
  size_t SelectionStart() const;
  size_t SelectionEnd() const;

  void SetLimit(DWORD limit);  // 0: the largest limit
  DWORD Limit() const { return m_limit; }

private:
  Change EraseRange(size_t from, size_t to);
  // The position one character before / after position, keeping CR LF together.
  size_t Before(size_t position) const;
  size_t After(size_t position) const;

  DWORD m_style;
  std::u16string m_text;
  size_t m_anchor = 0;
  size_t m_caret = 0;
  DWORD m_limit;
};

}  // namespace Platform::Controls
