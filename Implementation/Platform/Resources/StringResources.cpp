// LoadStringW: strings of a module's string table, by id.
#include <algorithm>

#include "Resources/ModuleResources.h"

namespace {

bool IsHighSurrogate(WCHAR unit) { return unit >= 0xD800 && unit <= 0xDBFF; }

}  // namespace

extern "C" int LoadStringW(HINSTANCE instance, UINT id, LPWSTR buffer, int bufferMax) {
  if (buffer == nullptr || bufferMax < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (bufferMax > 0) buffer[0] = 0;
  const Platform::ResourceString* text = nullptr;
  if (id <= 0xFFFF) {
    if (std::optional<Platform::ModuleResources> module = Platform::FindModuleResources(instance)) {
      text = Platform::FindResourceString(*module, static_cast<WORD>(id));
    }
  } else {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);  // string ids are 16 bits wide
  }
  if (bufferMax == 0) {
    *reinterpret_cast<LPCWSTR*>(buffer) = text != nullptr ? text->text : nullptr;
    return text != nullptr ? static_cast<int>(text->length) : 0;
  }
  if (text == nullptr) return 0;
  size_t count = std::min<size_t>(text->length, static_cast<size_t>(bufferMax) - 1);
  // A cut between the two halves of a surrogate pair would leave half a character.
  if (count < text->length && count > 0 && IsHighSurrogate(text->text[count - 1])) --count;
  std::copy_n(text->text, count, buffer);
  buffer[count] = 0;
  return static_cast<int>(count);
}
