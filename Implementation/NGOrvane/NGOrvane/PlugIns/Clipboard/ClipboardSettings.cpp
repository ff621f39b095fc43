// Reading the clipboard output's settings and writing its settings template.
#include "ClipboardSettings.h"

#include <algorithm>
#include <initializer_list>
#include <iterator>
#include <optional>
#include <string>
#include <utility>

#include "CXmlNode.h"
#include "Text/PlatformText.h"
#include "WindowNames.h"

namespace {

constexpr const WCHAR* kDefaultRemoteClass = WindowNames::kRemoteClipboardClass;

bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The integer that text holds: white space, an optional sign, at least one digit,
// white space. Nothing for any other text, so that a word or an empty value is a
// fault rather than 0. Values beyond the 32-bit range are clamped to it.
std::optional<int64_t> ReadNumber(const char* text) {
  if (text == nullptr) return std::nullopt;
  while (IsSpace(*text)) ++text;
  bool negative = false;
  if (*text == '+' || *text == '-') negative = *text++ == '-';
  if (*text < '0' || *text > '9') return std::nullopt;
  int64_t value = 0;
  for (; *text >= '0' && *text <= '9'; ++text) value = std::min<int64_t>(value * 10 + (*text - '0'), int64_t{1} << 32);
  while (IsSpace(*text)) ++text;
  if (*text != '\0') return std::nullopt;
  return negative ? -value : value;
}

std::optional<int64_t> ReadNumber(CXmlNode& node) { return ReadNumber(node.GetValue()); }

// A flag's child: 0 or 1 is taken, anything else is reported.
void ReadFlag(CXmlNode* parent, const char* name, uint32_t& flag, const WCHAR* invalid,
              const std::function<void(const WCHAR*)>& log) {
  CXmlNode child;
  if (parent->FindChild(&child, name) == 0) return;
  const std::optional<int64_t> value = ReadNumber(child);
  if (value == 0 || value == 1)
    flag = static_cast<uint32_t>(*value);
  else
    log(invalid);
}

// A delay's child: 0 up to max is taken, anything else is reported.
void ReadDelay(CXmlNode* parent, const char* name, uint32_t max, uint32_t& delay, const WCHAR* invalid,
               const std::function<void(const WCHAR*)>& log) {
  CXmlNode child;
  if (parent->FindChild(&child, name) == 0) return;
  const std::optional<int64_t> value = ReadNumber(child);
  if (value && *value >= 0 && *value <= max)
    delay = static_cast<uint32_t>(*value);
  else
    log(invalid);
}

// The Char children of CtrlChar: id 0-31, value 0 (pasted as text) or 1 (typed).
void ReadControlCharacters(CXmlNode* ctrlChar, ClipboardSettings& settings,
                           const std::function<void(const WCHAR*)>& log) {
  const int32_t count = ctrlChar->GetChildCount();
  for (int32_t i = 0; i < count; ++i) {
    CXmlNode child;
    if (ctrlChar->GetChild(&child, i) == 0 || child.IsName("Char") == 0) continue;
    const std::optional<int64_t> id = ReadNumber(child.GetAttribute("id", nullptr));
    if (!id || *id < 0 || *id >= ClipboardControlKeys) {
      log(u"Clipboard: Control character id is invalid or missing.");
      continue;
    }
    const std::optional<int64_t> state = ReadNumber(child);
    if (state == 0)
      settings.ControlKeys[static_cast<size_t>(*id)] = 0;
    else if (state != 1)
      log(u"Clipboard: Invalid control character state  configuration.");
  }
}

void ReadRemoteClass(CXmlNode* element, ClipboardSettings& settings) {
  CXmlNode child;
  if (element->FindChild(&child, "RemoteClipboardWindowClass") == 0 || child.GetValueLength() == 0) return;
  // The size is in bytes: values of up to 129 UTF-8 bytes fit, longer ones keep the
  // default.
  WCHAR value[RemoteClassSize] = {};
  if (child.GetValueW(value, RemoteClassSize) == 0 || value[0] == 0) return;
  std::copy_n(value, RemoteClassSize, settings.RemoteClipboardWindowClass);
  settings.RemoteClipboardWindowClass[RemoteClassSize - 1] = 0;
}

// A new child of parent named name, with the attributes given as name/value text pairs.
bool AddSetting(CXmlNode* parent, CXmlNode& child, const char* name,
                std::initializer_list<std::pair<const char*, const char*>> attributes) {
  if (parent->AddChild(&child, name, nullptr) == 0) return false;
  for (const auto& [attribute, value] : attributes) child.SetAttribute(attribute, value, 1);
  return true;
}

}  // namespace

ClipboardSettings::ClipboardSettings() {
  std::copy_n(BuiltInKeyMap(), ClipboardControlKeys, ControlKeys);
  std::fill(std::begin(RemoteClipboardWindowClass), std::end(RemoteClipboardWindowClass), WCHAR{0});
  std::copy_n(kDefaultRemoteClass, lstrlenW(kDefaultRemoteClass), RemoteClipboardWindowClass);
}

void ReadClipboardSettings(CXmlNode* element, ClipboardSettings& settings,
                           const std::function<void(const WCHAR*)>& log) {
  if (element == nullptr) return;
  ReadFlag(element, "Escape", settings.Escape, u"Clipboard: Enable Escape flag is invalid.", log);
  ReadDelay(element, "PostPasteDelay", MaxPostPasteDelay, settings.PostPasteDelay,
            u"Clipboard: Invalid Post Paste Delay configuration.", log);

  CXmlNode keys;
  if (element->FindChild(&keys, "SendCtrlAsKS") != 0) {
    ReadDelay(&keys, "InterCharDelay", MaxInterCharDelay, settings.InterCharDelay,
              u"Clipboard: Invalid inter char delay configuration.", log);
    CXmlNode ctrlChar;
    if (keys.FindChild(&ctrlChar, "CtrlChar") != 0) {
      ReadFlag(&ctrlChar, "EnableAll", settings.EnableAll,
               u"Clipboard: Invalid enable all control characters configuration.", log);
      if (settings.EnableAll == 0) ReadControlCharacters(&ctrlChar, settings, log);
    }
  }
  ReadRemoteClass(element, settings);
}

void WriteClipboardDefinition(CXmlNode* element) {
  element->RemoveAllChildren();
  CXmlNode child;
  AddSetting(element, child, "Escape", {{"type", "bool"}, {"default", "1"}});
  CXmlNode keys;
  if (AddSetting(element, keys, "SendCtrlAsKS", {})) {
    CXmlNode ctrlChar;
    if (AddSetting(&keys, ctrlChar, "CtrlChar", {})) {
      AddSetting(&ctrlChar, child, "EnableAll", {{"type", "bool"}, {"default", "1"}});
      for (uint32_t id = 0; id < ClipboardControlKeys; ++id) {
        const std::string text = std::to_string(id);
        AddSetting(&ctrlChar, child, "Char", {{"id", text.c_str()}, {"type", "bool"}, {"default", "1"}});
      }
    }
    AddSetting(&keys, child, "InterCharDelay",
               {{"type", "integer"}, {"default", "10"}, {"min", "0"}, {"max", "10000"}});
  }
  AddSetting(element, child, "PostPasteDelay",
             {{"type", "integer"}, {"default", "10"}, {"min", "0"}, {"max", "30000"}});
  CXmlNode feedback;
  if (AddSetting(element, feedback, "Feedback", {})) {
    AddSetting(&feedback, child, "ReceiveData", {{"type", "feedback"}});
    AddSetting(&feedback, child, "SendData", {{"type", "feedback"}});
  }
}
