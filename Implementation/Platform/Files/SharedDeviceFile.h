// A fixed-size block of memory shared by every process of the device: the file
// <root>/.device/<name> (owner-only) mapped into each process, or private memory when no
// device is set up. The layer's device-wide tables (kernel objects, windows) live in one.
#pragma once

#include <cstddef>
#include <functional>

namespace Platform {

// Maps the block, creating the file zero-filled when it is new. underLock runs while
// the file is locked exclusively (so exactly one process initialises a fresh block) and
// answers false to refuse the block, which is then unmapped. what names the table in
// messages. Null with the last error set on failure.
void* MapSharedDeviceFile(const char* name, size_t bytes, const char* what,
                          const std::function<bool(void* memory)>& underLock);

} // namespace Platform
