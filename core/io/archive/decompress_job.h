#pragma once

#include <cstdint>

#include "core/runtime/threads/job_batch.h"

// The "Decompress" job: one compressed archive block decoded on a job-queue
// worker.
//
// Input: the block payload as it sits in the archive (the 16-bit
// little-endian length c, for LZMA the five property bytes, then c bytes of
// compressed data). Output: exactly the block's uncompressed length.
//
// The job always ends by storing its result into the task's done flag with
// an atomic release store: kwDecompressDone when the block decoded to exactly
// the output size from exactly c input bytes, kwDecompressFailed otherwise
// (an unknown mode, c past the input, a decoder error, a short or long
// result). A failed block therefore finishes its task instead of leaving the
// read waiting.
//
// The decoders allocate from the system heap: jobs run on any worker thread,
// and the heap is the one allocator here that every thread may use at once.

namespace Core {

enum kwDecompressFlag : int32_t {
  kwDecompressRunning = 0,
  kwDecompressDone = 1,
  kwDecompressFailed = 2,
};

// The job's data, copied into the batch (40 bytes on a 64-bit host).
struct kwDecompressJobData {
  const uint8_t* _input;
  uint8_t* _output;
  uint32_t _inputSize;   // bytes of the block's space in the archive (payload and padding)
  uint32_t _outputSize;  // the block's uncompressed length
  int32_t* _doneFlag;    // kwDecompressFlag, stored atomically by the job
  uint32_t _mode;        // kwArchiveCompression: 1 deflate, 2 LZMA
};
static_assert(sizeof(kwDecompressJobData) <= kJqBatchDataSize, "the job data must fit a batch");

// The registered job kind "Decompress" (count word 1).
const jqJobType* kwGetDecompressJobType();

// Decodes one block payload; 0 on success (see above), 1 on any failure.
// Never writes past output + outputSize or reads past input + inputSize.
int kwDecompressBlock(const uint8_t* input, uint32_t inputSize, uint8_t* output, uint32_t outputSize,
                      uint32_t mode);

// Runs the job's work on the calling thread (the kernel's body).
void kwRunDecompressJob(const kwDecompressJobData& data);

// Jobs that have run since start (statistics; nothing depends on it).
uint64_t kwGetDecompressJobCount();

}  // namespace Core
