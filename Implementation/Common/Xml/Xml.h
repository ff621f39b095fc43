// The XML document library: trees of CXmlElement reached through CXmlNode handles,
// parsing through Expat, compact text and file output, and the UTF-8/UTF-16/Base64
// conversions.
#pragma once

#include "CXmlNode.h"
#include "XmlConvert.h"
