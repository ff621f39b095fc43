// The scanner definition template: every setting the scanner input knows, with its
// default, type and bounds, built into the program and optionally extended by the
// template file Config\ScnTempDfn.xml of the program folder. The scanner devices write
// their part of the definition document from it.
//
//   CXmlNode* templ = CreateXmlDocument();
//   ScannerDefinitionTemplate::Build(templ, u"Scanner Input Plug-In");
//   ScannerDefinitionTemplate::MergeFromFile(templ, path);
#pragma once

#include <cstdint>

#include "Base/PlatformTypes.h"

class CXmlNode;

namespace ScannerDefinitionTemplate {

// A template file larger than this is not read.
inline constexpr uint32_t MaxFileBytes = 1024 * 1024;

// Writes the built-in template into root: PlugIn id="SCANNER" desc=<desc> with
// ScanParams, Decoders, ReaderParams, InterfaceParams and VKNAttributes.
void Build(CXmlNode* root, const WCHAR* desc);

// Merges the children of a template file's root into the template.
void Merge(CXmlNode* templateRoot, CXmlNode* fileRoot);

// Loads the file at path (when it exists, is at most MaxFileBytes long and parses into
// a named root element) and merges it into the template. False, with the template
// unchanged, when the file is missing, too large or malformed.
bool MergeFromFile(CXmlNode* templateRoot, const WCHAR* path);

}  // namespace ScannerDefinitionTemplate
