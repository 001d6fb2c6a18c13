#pragma once

#include <cstddef>

namespace Core {
class kwMemoryPool;
}  // namespace Core

// Blocks of the script memory pool (pool id 40, "DotNet") for frames,
// argument blocks and threads.
//
// A block remembers the pool it came from in a hidden 16-byte tag in front
// of it, so that it goes back to that pool even when the pool bound to the
// id has changed in between (pool frames come and go). Blocks are 16-byte
// aligned.

namespace DotNet {

// The pool bound to the script pool id for the calling thread.
Core::kwMemoryPool* getScriptPool();
// A block of size bytes, or null when the pool has no memory.
void* allocateScriptBlock(size_t size);
// Frees a block of allocateScriptBlock (null does nothing).
void freeScriptBlock(void* block);

}  // namespace DotNet
