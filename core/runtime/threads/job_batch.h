#pragma once

#include <cstddef>
#include <cstdint>

// Job kinds and batches of the job queue.
//
// A job kind is a static object, one per kind of work, made at static
// initialisation time and never freed. A batch is one unit of work: the kind,
// an optional completion counter and up to 112 bytes of arguments for the
// kind's kernel, copied by value into and out of the queue.

namespace Core {

struct jqBatch;
using jqKernel = void (*)(jqBatch* batch);

struct jqJobType {
  // Bit 0 of flags: flush the queue at once after each submit.
  static constexpr uint32_t kFlushAfterSubmit = 1u;

  jqJobType(const char* name, uint32_t countWord, jqKernel kernel) : name(name), countWord(countWord), kernel(kernel) {}

  const char* name;    // shown in profiling events
  uint32_t countWord;  // copied into every batch of this kind
  jqKernel kernel;
  uint32_t flags = 0;
};

constexpr size_t kJqBatchDataSize = 112;

struct jqBatch {
  const jqJobType* kind;
  int32_t* counter;   // completion counter (changed atomically), or null
  uint32_t count;     // the kind's count word, set when pushed
  uint32_t flags;     // ORed with the kind's flags when pushed
  alignas(8) unsigned char data[kJqBatchDataSize];  // the kernel's arguments
};

}  // namespace Core
