/*
 * Sorts a batch's primitives with an insertion sort that moves keys and index groups together. The
 * job kernel unpacks the record from its batch and calls the same function that can be run
 * directly. The record holds bare pointers, so the index and position memory must last until the
 * job has run.
 */
#include "gfx/device/intra_mesh_sort.h"

#include <cstring>

#include "gfx/device/gfx_enums.h"

namespace Gfx {

namespace {

struct Key {
  int primitive;
  float key;
};

void sortKernel(Core::jqBatch* batch) {
  kwIntraMeshSortJobData job;
  std::memcpy(&job, batch->data, sizeof job);
  kwIntraMeshSortJob(&job);
}

Core::jqJobType gIntraMeshSortJobType("IntraMeshSorting", 1, &sortKernel);

}  // namespace

const Core::jqJobType* kwGetIntraMeshSortJobType() { return &gIntraMeshSortJobType; }

void kwIntraMeshSortJob(const kwIntraMeshSortJobData* job) {
  if (job == nullptr || job->_indices == nullptr || job->_positionBase == nullptr) return;
  int corners = 0;
  float scale = 0.0f;
  if (job->_primitiveType == KW_GFX_DRAW_TRIANGLES) {
    corners = 3;
    scale = 0.33333334f;
  } else if (job->_primitiveType == KW_GFX_DRAW_QUADS) {
    corners = 4;
    scale = 0.25f;
  } else {
    return;
  }
  // Leftover indices stay where they are: 10 triangle indices make 3 triangles and the tenth is
  // not touched.
  const uint32_t primitives = job->_indexCount / static_cast<uint32_t>(corners);
  // A batch beyond the key table is left unsorted.
  if (primitives < 2 || primitives > static_cast<uint32_t>(kwIntraMeshSortMaxPrimitives)) return;
  Key keys[kwIntraMeshSortMaxPrimitives];
  for (uint32_t p = 0; p < primitives; ++p) {
    float sum[3] = {0.0f, 0.0f, 0.0f};
    for (int c = 0; c < corners; ++c) {
      float position[3];
      std::memcpy(position, job->_positionBase + static_cast<size_t>(job->_indices[p * corners + c]) * job->_positionStride,
                  sizeof position);
      sum[0] += position[0];
      sum[1] += position[1];
      sum[2] += position[2];
    }
    const float dx = sum[0] * scale - job->_eye[0];
    const float dy = sum[1] * scale - job->_eye[1];
    const float dz = sum[2] * scale - job->_eye[2];
    // Squared distances sort in the same order as distances, so no root is taken.
    keys[p] = Key{static_cast<int>(p), dx * dx + dy * dy + dz * dz};
  }
  const bool nearestFirst = job->_sortMode == 2;
  uint16_t group[4];
  for (uint32_t i = 1; i < primitives; ++i) {
    const Key moving = keys[i];
    // The shifts below overwrite slot i, so its indices are set aside first.
    std::memcpy(group, job->_indices + i * corners, sizeof(uint16_t) * corners);
    uint32_t j = i;
    // The strict comparisons keep equal keys in order. A batch already sorted takes one pass, a
    // reversed one of 1000 takes 1000 x 999 / 2 shifts.
    while (j > 0 && (nearestFirst ? keys[j - 1].key > moving.key : keys[j - 1].key < moving.key)) {
      keys[j] = keys[j - 1];
      std::memcpy(job->_indices + j * corners, job->_indices + (j - 1) * corners, sizeof(uint16_t) * corners);
      --j;
    }
    keys[j] = moving;
    std::memcpy(job->_indices + j * corners, group, sizeof(uint16_t) * corners);
  }
}

}  // namespace Gfx
