/*
 * Turns plain lists of numbers into vertex and index buffers and reads one element back as floats,
 * so that tests can compare geometry by value. Both builders configure and allocate a buffer, lock
 * it, write through the layout that the format or the lock gives, and unlock it. The vertex buffer
 * is made first, since the index buffer is laid out for a vertex format. The caller owns the
 * buffer it gets.
 */
#pragma once

#include <cstring>
#include <initializer_list>
#include <vector>

#include "gfx/device/vertex_buffer.h"
#include "render/attrs/geometry_attr.h"
#include "tests/gfx/device/vertex_test_helpers.h"

// Small geometry for the attribute tests: float3 positions (and normals),
// triangle lists, 16-bit indices.

namespace Attrs::Geo {

inline Gfx::kwVertexBuffer* vertices(const std::vector<float>& positions, const std::vector<float>& normals = {}) {
  using namespace Gfx;
  kwVertexFormat* format =
      normals.empty() ? Vx::makeFormat({{KW_VERTEX_TYPE_FLOAT3, KW_VERTEX_USAGE_POSITION}})
                      : Vx::makeFormat({{KW_VERTEX_TYPE_FLOAT3, KW_VERTEX_USAGE_POSITION}, {KW_VERTEX_TYPE_FLOAT3, KW_VERTEX_USAGE_NORMAL}});
  auto* buffer = static_cast<kwVertexBuffer*>(kwVertexBuffer::getClassMetaSafe()->createInstance(nullptr));
  // Three floats make one vertex, so 12 floats give 4; an incomplete triple at the end is dropped.
  const unsigned count = static_cast<unsigned>(positions.size() / 3);
  if (buffer->allocateData(buffer->configure(count, format, KW_GFX_DRAW_TRIANGLES)) != 0) return buffer;
  format->release();
  kwVertexLock lock;
  if (buffer->lock(lock, kwVertexLock::kLockWrite) != 0) return buffer;
  const kwVertexFormat* f = buffer->_format;
  const kwVertexElement* e = f->getElements();
  for (unsigned v = 0; v < count; ++v) {
    for (int k = 0; k < f->getElementCount(); ++k) {
      // Whatever is not a position is taken for a normal, so a format with normals needs as many
      // triples there as in the positions. The 12 bytes copied are one float3.
      const float* from = e[k]._usage == KW_VERTEX_USAGE_POSITION ? &positions[v * 3] : &normals[v * 3];
      std::memcpy(f->getElementPointer(&e[k], v, lock._streams[e[k]._stream]), from, 12);
    }
  }
  buffer->unlock(lock);
  return buffer;
}

inline Gfx::kwIndexBuffer* indices(const std::vector<uint16_t>& values, Gfx::kwVertexFormat* vertexFormat) {
  using namespace Gfx;
  auto* buffer = static_cast<kwIndexBuffer*>(kwIndexBuffer::getClassMetaSafe()->createInstance(nullptr));
  unsigned counts[1] = {static_cast<unsigned>(values.size())};
  if (buffer->allocateData(buffer->configure(counts, 1, kwIndexFormat::findByName("i16"), KW_GFX_DRAW_TRIANGLES, vertexFormat))) {
    return buffer;
  }
  kwIndexArrayLock lock;
  if (buffer->lock(lock, 1) != 0) return buffer;
  uint8_t* at = lock._start + lock._headerSize;
  for (uint16_t value : values) {
    kwWriteIndex(at, lock._indexSize, value);
    // The step is at least one index, even where the lock reports no indices per vertex.
    at += static_cast<size_t>(lock._indexSize) * (lock._indicesPerVertex > 0 ? lock._indicesPerVertex : 1);
  }
  buffer->unlock(lock);
  return buffer;
}

// Positions (or normals) read back from a buffer.
inline std::vector<float> read(Gfx::kwVertexBuffer* buffer, int usage) {
  using namespace Gfx;
  std::vector<float> out;
  kwVertexLock lock;
  if (buffer->lock(lock, kwVertexLock::kLockRead) != 0) return out;
  const kwVertexFormat* f = buffer->_format;
  const kwVertexElement* e = f->findElement(usage);
  // Without an element of this usage the loop is skipped, and the result is as empty as after a
  // failed lock.
  for (unsigned v = 0; e != nullptr && v < lock._vertexCount; ++v) {
    float xyz[3];
    std::memcpy(xyz, f->getElementPointer(e, v, lock._streams[e->_stream]), 12);
    out.insert(out.end(), xyz, xyz + 3);
  }
  buffer->unlock(lock);
  return out;
}

}  // namespace Attrs::Geo
