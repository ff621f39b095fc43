// LocalAlloc, LocalFree and LocalSize: fixed blocks, listed per process so that only
// real blocks are ever read or freed.
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_map>

#include "Clipboard/PlatformMemory.h"

namespace {

struct BlockList {
  std::mutex lock;
  std::unordered_map<void*, size_t> sizes;
};

BlockList& Blocks() {
  static BlockList* blocks = new BlockList;  // never destroyed: blocks may be freed during exit
  return *blocks;
}

constexpr size_t kLargestBlock = size_t{1} << 31;

}  // namespace

extern "C" HLOCAL LocalAlloc(UINT flags, size_t bytes) {
  if ((flags & ~(LMEM_MOVEABLE | LMEM_ZEROINIT)) != 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (bytes > kLargestBlock) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  // A block of no bytes still is a block with an address of its own.
  void* block =
      (flags & LMEM_ZEROINIT) != 0 ? std::calloc(bytes == 0 ? 1 : bytes, 1) : std::malloc(bytes == 0 ? 1 : bytes);
  if (block == nullptr) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  BlockList& blocks = Blocks();
  std::lock_guard<std::mutex> guard(blocks.lock);
  blocks.sizes[block] = bytes;
  return block;
}

extern "C" HLOCAL LocalFree(HLOCAL block) {
  if (block == nullptr) return nullptr;
  BlockList& blocks = Blocks();
  {
    std::lock_guard<std::mutex> guard(blocks.lock);
    if (blocks.sizes.erase(block) == 0) {
      SetLastError(ERROR_INVALID_HANDLE);
      return block;
    }
  }
  std::free(block);
  return nullptr;
}

extern "C" size_t LocalSize(HLOCAL block) {
  BlockList& blocks = Blocks();
  std::lock_guard<std::mutex> guard(blocks.lock);
  auto it = blocks.sizes.find(block);
  if (it == blocks.sizes.end()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  return it->second;
}
