// DataPath: one data path of the active profile, an ordered chain of steps. Step 0 is
// the input, the last step the output; between them an optional queue step and the
// process steps. A path's position in the data-path manager is the index that packets
// carry in DataPacket::DataPath; a step's position is what DataPathIndex counts.
#pragma once

#include <cstdint>
#include <vector>

#include "XmlHandle.h"

struct DataPathStep {
  int32_t RouterIndex = -1;
  CXmlHandle Element;  // the step's own element of the path (process PlugIn, Queue), or none
};

struct DataPath {
  bool Started = false;
  bool Disabled = false;  // Path/Enabled was 0: the path keeps its index but never starts
  std::vector<DataPathStep> Steps;
};
