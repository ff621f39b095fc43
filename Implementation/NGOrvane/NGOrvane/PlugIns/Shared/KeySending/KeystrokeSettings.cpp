// Reading and writing the keystroke output's settings and its settings template.
#include "KeystrokeSettings.h"

#include <cstring>
#include <initializer_list>

#include "CXmlNode.h"
#include "Registry/PlatformRegistry.h"
#include "RegistryNames.h"

namespace {

using RegistryNames::kKeystrokeKey;

// A handle on a child of element, or null; released with the element's ReleaseHandle.
class CChild {
public:
  // A null name skips the search and keeps a blank handle for Added to fill. When the search finds
  // nothing the handle is given back at once, so a named child tests true only if it exists.
  CChild(CXmlNode* parent, const char* name) : m_parent(parent), m_node(parent->CreateHandle()) {
    if (m_node != nullptr && name != nullptr && parent->FindChild(m_node, name) == 0) Drop();
  }
  // An index without a child leaves the object empty, just like a name that is not found.
  CChild(CXmlNode* parent, int32_t index) : m_parent(parent), m_node(parent->CreateHandle()) {
    if (m_node != nullptr && parent->GetChild(m_node, index) == 0) Drop();
  }
  // A new child element named name.
  static CChild Added(CXmlNode* parent, const char* name) {
    CChild child(parent, static_cast<const char*>(nullptr));
    if (child.m_node != nullptr && parent->AddChild(child.m_node, name, nullptr) == 0) child.Drop();
    return child;
  }
  // The source gives up its handle, so that only one of the two destructors releases it.
  CChild(CChild&& other) noexcept : m_parent(other.m_parent), m_node(other.m_node) { other.m_node = nullptr; }
  CChild(const CChild&) = delete;
  CChild& operator=(const CChild&) = delete;
  CChild& operator=(CChild&&) = delete;
  ~CChild() { Drop(); }

  CXmlNode* Get() const { return m_node; }
  explicit operator bool() const { return m_node != nullptr; }

private:
  // Clearing m_node makes a second call harmless: a constructor may drop the handle before the
  // destructor runs. The parent must outlive this object, because it takes the handle back.
  void Drop() {
    if (m_node != nullptr) m_parent->ReleaseHandle(m_node);
    m_node = nullptr;
  }
  CXmlNode* m_parent;
  CXmlNode* m_node;
};

// An absent element leaves the flag as it was. A present one turns it on only with the value 1, so
// 2 or -1 turns it off.
void ReadFlag(CXmlNode* element, const char* name, uint32_t& flag) {
  CChild child(element, name);
  if (child) flag = child.Get()->GetValueInt() == 1 ? 1u : 0u;
}

struct Attribute {
  const char* name;
  const char* text;  // or null for number
  int32_t number;
};

// The result is empty when the element could not be added, so callers that nest further elements
// test it first. An attribute with text ignores its number, as in {"type", "bool", 0}.
CChild AddSetting(CXmlNode* element, const char* name, std::initializer_list<Attribute> attributes) {
  CChild child = CChild::Added(element, name);
  if (child) {
    for (const Attribute& attribute : attributes) {
      if (attribute.text != nullptr)
        child.Get()->SetAttribute(attribute.name, attribute.text, 1);
      else
        child.Get()->SetAttributeInt(attribute.name, attribute.number, 1);
    }
  }
  return child;
}

void AddIntChild(CXmlNode* element, const char* name, int32_t value) {
  CChild child = CChild::Added(element, name);
  if (child) child.Get()->SetValueInt(value);
}

}  // namespace

uint32_t ReadKeystrokeRegistryDefault() {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kKeystrokeKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return 1;
  DWORD value = 1;
  DWORD type = 0;
  DWORD size = sizeof(value);
  const LONG result =
      RegQueryValueExW(key, RegistryNames::kSendAsEventValue, nullptr, &type, reinterpret_cast<LPBYTE>(&value), &size);
  // Closed before the result is looked at, so both returns below leave no key open.
  RegCloseKey(key);
  // The type and size are checked as well, since a value of another type could have put unrelated
  // bytes into the buffer.
  if (result != ERROR_SUCCESS || type != REG_DWORD || size != sizeof(value)) return 1;
  return value == 0 ? 0u : 1u;
}

KeystrokeSettings DefaultKeystrokeSettings() {
  KeystrokeSettings settings;
  settings.Keystroke = ReadKeystrokeRegistryDefault();
  return settings;
}

// Works as an overlay: an element that is missing leaves its setting alone, so values from an
// earlier profile would survive if the caller did not restore the defaults first.
void ReadKeystrokeSettings(CXmlNode* element, KeystrokeSettings& settings, CKeystrokeKeyMap& map) {
  if (element == nullptr) return;
  ReadFlag(element, "Keystroke", settings.Keystroke);
  ReadFlag(element, "Ctrlstroke", settings.Ctrlstroke);
  ReadFlag(element, "Escape", settings.Escape);

  if (CChild interChar(element, "InterChar"); interChar) {
    const int32_t value = interChar.Get()->GetValueInt();
    // A value out of range is replaced by 0, not by the nearest limit: 10000 is kept, 10001 and -1
    // both give no pause.
    settings.InterChar = value < 0 || value > MaxInterChar ? 0 : value;
  }
  if (CChild ignore(element, "IgnoreSuggestWords"); ignore) {
    // The length test keeps an empty element from counting as 0. Only an explicit 0 switches the
    // setting off, and nothing here switches it back on.
    if (ignore.Get()->GetValueLength() > 0 && ignore.Get()->GetValueInt() == 0) settings.IgnoreSuggestWords = 0;
  }

  CChild keymap(element, "Keymap");
  // The settings read above stay in force when there is no Keymap.
  if (!keymap) return;
  const int32_t count = keymap.Get()->GetChildCount();
  for (int32_t i = 0; i < count; ++i) {
    CChild mapping(keymap.Get(), i);
    // Only elements named exactly "Mapping"; other names are left for other uses.
    const char* name = mapping ? mapping.Get()->GetName() : nullptr;
    if (name == nullptr || std::strcmp(name, "Mapping") != 0) continue;
    // A Mapping needs both children; with one missing it is skipped and the loop goes on.
    CChild character(mapping.Get(), "Char");
    CChild key(mapping.Get(), "Key");
    if (!character || !key) continue;
    // Char 35 with Key 51 turns the entry of '#' from 0x133 into 0x033, the same key without
    // Shift. A refused pair is passed over, and for a repeated character the last accepted one
    // wins.
    map.Change(character.Get()->GetValueInt(), key.Get()->GetValueInt());
  }
}

// The element must not be null. Each setting is described by a child whose attributes give its
// type, limits and default; only Keystroke's default comes from the caller.
void WriteKeystrokeDefinition(CXmlNode* element, uint32_t keystrokeDefault) {
  // Makes a repeated call rebuild the template instead of adding a second set of children.
  element->RemoveAllChildren();
  AddSetting(element, "Keystroke", {{"type", "bool", 0}, {"default", nullptr, static_cast<int32_t>(keystrokeDefault)}});
  AddSetting(element, "Escape", {{"type", "bool", 0}, {"default", nullptr, 1}});
  // The limit is the constant that ReadKeystrokeSettings checks against, so the template and the
  // reader agree.
  AddSetting(element, "InterChar",
             {{"type", "integer", 0}, {"max", nullptr, MaxInterChar}, {"min", nullptr, 0}, {"default", nullptr, 0}});
  AddSetting(element, "IgnoreSuggestWords", {{"type", "bool", 0}, {"default", nullptr, 1}});
  // Each level is filled only if its parent could be added, because Get would be null otherwise.
  if (CChild keymap = AddSetting(element, "Keymap", {{"type", "dynamiclist", 0}}); keymap) {
    if (CChild mapping = CChild::Added(keymap.Get(), "Mapping"); mapping) {
      AddSetting(mapping.Get(), "Char",
                 {{"type", "integer", 0}, {"max", nullptr, 3839}, {"min", nullptr, 0}, {"default", nullptr, 0}});
      AddSetting(mapping.Get(), "Key",
                 {{"type", "integer", 0}, {"max", nullptr, 65535}, {"min", nullptr, 0}, {"default", nullptr, 0}});
    }
  }
  if (CChild feedback = CChild::Added(element, "Feedback"); feedback) {
    AddSetting(feedback.Get(), "ReceiveData", {{"type", "feedback", 0}});
    AddSetting(feedback.Get(), "SendData", {{"type", "feedback", 0}});
  }
}

// Existing children are not removed, so an element that already holds these settings would get
// them twice.
void WriteKeystrokeSettings(CXmlNode* element, const KeystrokeSettings& settings, const CKeystrokeKeyMap& map) {
  if (settings.Keystroke != 1) AddIntChild(element, "Keystroke", static_cast<int32_t>(settings.Keystroke));
  if (settings.Escape != 1) AddIntChild(element, "Escape", static_cast<int32_t>(settings.Escape));
  if (settings.InterChar != 0) AddIntChild(element, "InterChar", settings.InterChar);
  // A map without its own copy equals the built-in table, so no Keymap element is written.
  if (!map.IsOwned()) return;
  CChild keymap = CChild::Added(element, "Keymap");
  if (!keymap) return;
  const uint16_t* builtIn = BuiltInKeyMap();
  for (uint32_t c = 0; c < KeyMapSize; ++c) {
    // An owned map can hold entries that were set back to the built-in value; these are left out,
    // so the Keymap may even end up empty.
    if (map.Entry(c) == builtIn[c]) continue;
    CChild mapping = CChild::Added(keymap.Get(), "Mapping");
    // A Mapping that cannot be added costs only its own entry; the rest are still tried.
    if (!mapping) continue;
    AddIntChild(mapping.Get(), "Char", static_cast<int32_t>(c));
    AddIntChild(mapping.Get(), "Key", static_cast<int16_t>(map.Entry(c)));
  }
}
