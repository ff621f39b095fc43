// The letter form of a ModuleId as the "id" attribute of an element ("SCANNER").
#pragma once

#include "ModuleId.h"

class CXmlNode;

// False when the element has no "id" attribute; a value longer than 11 characters is cut.
bool ReadModuleId(CXmlNode* element, ModuleId* id);
// Sets "id" to the letters of id, up to its first zero byte.
void WriteModuleId(CXmlNode* element, const ModuleId& id);
