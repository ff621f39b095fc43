// Merging a scanner definition template file into the built-in template: groups the
// template lacks are copied, known decoders, reader and interface types and
// parameters (matched by id or value) are updated, new ones added. The file is read
// through the XML library only when it exists and is of a sane size.
#include "CXmlNode.h"
#include "Files/PlatformFiles.h"
#include "ScannerDefinitionTemplate.h"
#include "ScannerParamXml.h"
#include "XmlHandle.h"

namespace {

using ScannerParamXml::Find;

// The first child of that name whose attribute has the value (ASCII case ignored).
CXmlHandle FindWith(CXmlNode* parent, const char* name, const char* attribute, const char* value) {
  CXmlHandle child = ScannerParamXml::NewHandle(parent);
  if (child && parent->FindChildWithAttribute(child.get(), name, attribute, value) == 0) child.reset();
  return child;
}

void Copy(CXmlNode* parent, CXmlNode* source) { parent->AddCopy(nullptr, source); }

// The target takes the source's name, text, attributes and children, and nothing of its own.
void ReplaceContent(CXmlNode* target, CXmlNode* source) {
  target->Clear(1);
  target->CopyContent(source);
  ScannerParamXml::ForEachChild(source, nullptr, [&](CXmlNode* child, int32_t) { Copy(target, child); });
}

// The source's child of that name merged into the target's (copied when the target has none).
void MergeChild(CXmlNode* target, CXmlNode* source, const char* name, const char* key) {
  const CXmlHandle from = Find(source, name);
  if (!from) return;
  const CXmlHandle into = Find(target, name);
  if (into) {
    into->Merge(from.get(), key);
  } else {
    Copy(target, from.get());
  }
}

// The source's child of that name replaces the target's content (copied when the target has none).
void ReplaceChild(CXmlNode* target, CXmlNode* source, const char* name) {
  const CXmlHandle from = Find(source, name);
  if (!from) return;
  if (const CXmlHandle into = Find(target, name)) {
    ReplaceContent(into.get(), from.get());
  } else {
    Copy(target, from.get());
  }
}

void MergeDecoder(CXmlNode* decoders, CXmlNode* decoder) {
  const char* id = decoder->GetAttribute("id", nullptr);
  const CXmlHandle known = id != nullptr ? FindWith(decoders, "Decoder", "id", id) : CXmlHandle();
  if (!known) {
    Copy(decoders, decoder);
    return;
  }
  ReplaceChild(known.get(), decoder, "Enabled");
  MergeChild(known.get(), decoder, "Params", "id");
  MergeChild(known.get(), decoder, "Length", nullptr);
  MergeChild(known.get(), decoder, "SubDecoders", "id");
}

void MergeDecoders(CXmlNode* decoders, CXmlNode* file) {
  ReplaceChild(decoders, file, "EnableAll");
  if (const CXmlHandle upcEan = Find(file, "UPCEAN")) {
    if (const CXmlHandle known = Find(decoders, "UPCEAN")) {
      MergeChild(known.get(), upcEan.get(), "Params", "id");
      MergeChild(known.get(), upcEan.get(), "SubDecoders", "id");
    } else {
      Copy(decoders, upcEan.get());
    }
  }
  ScannerParamXml::ForEachChild(file, "Decoder", [&](CXmlNode* decoder, int32_t) { MergeDecoder(decoders, decoder); });
}

// ReaderType or InterfaceType children matched by their value attribute: new ones (and
// those without a value) are copied, known ones have their Params merged by id.
void MergeTyped(CXmlNode* group, CXmlNode* file, const char* typeName) {
  ScannerParamXml::ForEachChild(file, typeName, [&](CXmlNode* type, int32_t) {
    const char* value = type->GetAttribute("value", nullptr);
    const CXmlHandle known = value != nullptr ? FindWith(group, typeName, "value", value) : CXmlHandle();
    if (!known) {
      Copy(group, type);
      return;
    }
    const CXmlHandle from = Find(type, "Params");
    const CXmlHandle into = Find(known.get(), "Params");
    if (from && into) into->Merge(from.get(), "id");
  });
}

// Calls merge(template's group, file's group) when both have the group; copies the
// file's group when only it has one.
template <typename MergeGroup>
void MergeGroupOf(CXmlNode* templateRoot, CXmlNode* fileRoot, const char* name, MergeGroup merge) {
  const CXmlHandle from = Find(fileRoot, name);
  if (!from) return;
  if (const CXmlHandle into = Find(templateRoot, name)) {
    merge(into.get(), from.get());
  } else {
    Copy(templateRoot, from.get());
  }
}

// The file's size, or false when it cannot be opened or its size cannot be told.
bool FileSize(const WCHAR* path, uint64_t* size) {
  HANDLE file =
      CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE || file == nullptr) return false;
  DWORD high = 0;
  SetLastError(ERROR_SUCCESS);
  const DWORD low = GetFileSize(file, &high);
  const bool known = !(low == INVALID_FILE_SIZE && GetLastError() != ERROR_SUCCESS);
  CloseHandle(file);
  *size = (static_cast<uint64_t>(high) << 32) | low;
  return known;
}

}  // namespace

namespace ScannerDefinitionTemplate {

void Merge(CXmlNode* templateRoot, CXmlNode* fileRoot) {
  if (templateRoot == nullptr || fileRoot == nullptr) return;
  MergeGroupOf(templateRoot, fileRoot, "ScanParams",
               [](CXmlNode* into, CXmlNode* from) { into->Merge(from, nullptr); });
  MergeGroupOf(templateRoot, fileRoot, "Decoders", MergeDecoders);
  MergeGroupOf(templateRoot, fileRoot, "ReaderParams",
               [](CXmlNode* into, CXmlNode* from) { MergeTyped(into, from, "ReaderType"); });
  MergeGroupOf(templateRoot, fileRoot, "InterfaceParams",
               [](CXmlNode* into, CXmlNode* from) { MergeTyped(into, from, "InterfaceType"); });
  MergeGroupOf(templateRoot, fileRoot, "VKNAttributes", [](CXmlNode* into, CXmlNode* from) {
    const CXmlHandle fromParams = Find(from, "Params");
    const CXmlHandle intoParams = Find(into, "Params");
    if (fromParams && intoParams) intoParams->Merge(fromParams.get(), "id");
  });
}

bool MergeFromFile(CXmlNode* templateRoot, const WCHAR* path) {
  if (templateRoot == nullptr || path == nullptr) return false;
  uint64_t size = 0;
  if (!FileSize(path, &size) || size > MaxFileBytes) return false;
  const CXmlHandle file(CreateXmlDocument());
  if (!file || file->LoadFile(path) == 0 || file->GetNameLength() == 0) return false;
  Merge(templateRoot, file.get());
  return true;
}

}  // namespace ScannerDefinitionTemplate
