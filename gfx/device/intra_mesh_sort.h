#pragma once

#include <cstdint>

#include "core/runtime/threads/job_batch.h"

// The job kind "IntraMeshSorting": reorders the primitives of one batch of
// 16-bit triangle or quad indices by the squared distance of their
// centroids from an eye point, in place (mode 2 nearest first, any other
// mode farthest first; equal keys keep their order). Other primitive types,
// batches of fewer than two primitives and batches of more than 1000
// primitives (the key table's size) are left as they are.

namespace Gfx {

// The job record, copied into the batch.
struct kwIntraMeshSortJobData {
  const uint8_t* _positionBase;  // first vertex's position: three floats
  uint32_t _positionStride;      // bytes from one position to the next
  uint16_t* _indices;
  uint32_t _indexCount;
  int _primitiveType;            // KW_GFX_DRAW
  float _eye[3];
  int _sortMode;
};
static_assert(sizeof(kwIntraMeshSortJobData) <= Core::kJqBatchDataSize, "the job record must fit a batch");

constexpr int kwIntraMeshSortMaxPrimitives = 1000;

// Sorts one batch on the calling thread.
void kwIntraMeshSortJob(const kwIntraMeshSortJobData* job);
// The job kind (count word 1, flags 0).
const Core::jqJobType* kwGetIntraMeshSortJobType();

}  // namespace Gfx
