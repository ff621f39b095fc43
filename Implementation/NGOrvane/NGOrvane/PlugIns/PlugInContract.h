// Everything a plug-in library compiles against: packets, identifiers, descriptors,
// feedback settings and the four interfaces.
#pragma once

#include "DataPacket.h"
#include "FeedbackSettings.h"
#include "IOVClassFactory.h"
#include "IPlugIn.h"
#include "IPlugInHost.h"
#include "IServiceModule.h"
#include "ModuleDescriptor.h"
#include "ModuleId.h"
