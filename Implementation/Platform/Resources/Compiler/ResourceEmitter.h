// Writes a parsed resource file as the C++ source that is compiled into the module, and
// the dependency file that makes the build re-run the compiler when an image changes.
#pragma once

#include <filesystem>
#include <string>

#include "ResourceScript.h"

namespace ResourceCompiler {

// The generated source: constant tables in an unnamed namespace and a load-time
// constructor that registers them with the platform (Resources/ResourceTable.h).
std::string EmitSource(const ResourceScript& script, const std::string& resourceFileName);

// A make-style rule "<output>: <resource file> <image files>".
std::string EmitDepfile(const std::filesystem::path& output, const std::filesystem::path& resourceFile,
                        const ResourceScript& script);

}  // namespace ResourceCompiler
