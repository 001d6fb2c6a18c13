#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "effects/vfx/vfx_primitive_data.h"
#include "effects/vfx/vfx_runtime_objects.h"
#include "effects/vfx/vfx_spawn_data.h"
#include "math/matrix44.h"
#include "tests/effects/vfx/vfx_manager_fixture.h"

// The line family and the decal on a manager with the recording builder: a
// camera at (0, -10, 0) looking along +y (up +z), effects of one kind of
// primitive data with a count of instances born at once, and the vertices
// the frame's helpers received.

namespace VfxTest {

// One vertex as the recording builder's format holds it (position,
// colour, first texture coordinate).
struct RecordedVertex {
  Math::kwVec3f p;
  uint32_t colour;
  float u;
  float v;
};

class LineFamilyFixture : public ManagerFixture {
 protected:
  void startWithCamera(bool useJobQueue = false) {
    start(nullptr, false, useJobQueue);
    Math::kwMatrix44f view;
    view.makeLookAtDirection(Math::kwVec3f(0.0f, -10.0f, 0.0f), Math::kwVec3f(0.0f, 1.0f, 0.0f),
                             Math::kwVec3f(0.0f, 0.0f, 1.0f));
    Math::kwMatrix44f projection;
    projection.makePerspectiveProjection(1.5707964f, -1.0f, 1.0f, 0.1f, 1000.0f);
    manager->setCamera(view, projection);
  }

  // A spawn location placing its point at the offset (no range).
  Vfx::kwVfxSpawnLocationData* pointAt(float x, float y, float z) {
    auto* location = made<Vfx::kwVfxSpawnLocationData>();
    location->_offsetPos._low = Math::kwVec3f(x, y, z);
    return location;
  }
  template <class D>
  D* kindData(float count = 1.0f, float life = 10.0f) {
    auto* data = made<D>();
    data->_instanceLifeSpan = Vfx::kwRangedFloat{life, 0.0f};
    data->_lifeSpan = 1.0f;
    Vfx::kwVfxSpawnRateData* rate = countOf(count);
    Core::kwObjectAddRef(rate);
    data->_spawnRate = rate;
    return data;
  }
  // Line-family data from `from` to `to` on their bolts.
  template <class D>
  D* segment(const Math::kwVec3f& from, const Math::kwVec3f& to, float count = 1.0f) {
    D* data = kindData<D>(count);
    Vfx::kwVfxSpawnLocationData* start = pointAt(from.x, from.y, from.z);
    Vfx::kwVfxSpawnLocationData* end = pointAt(to.x, to.y, to.z);
    Core::kwObjectAddRef(start);
    Core::kwObjectAddRef(end);
    data->_startSpawnLocation = start;
    data->_endSpawnLocation = end;
    return data;
  }
  // Spawns the effect of the data on bolts at the two placements (the
  // second null: both at the first; the first null: the identity).
  Core::kwHandle play(Vfx::kwVfxPrimitiveData* data, const Math::kwMatrix44f* second = nullptr,
                      const Math::kwMatrix44f* first = nullptr) {
    Math::kwMatrix44f identity;
    identity.makeIdentity();
    Core::kwHandle handle;
    const Math::kwMatrix44f& at = first != nullptr ? *first : identity;
    manager->spawnEffectBetween(handle, effectOf({data}), at, second != nullptr ? second : &at, 0xFFFF);
    return handle;
  }
  Vfx::kwVfxPrimitive* primitiveOf(const Core::kwHandle& handle) {
    Vfx::kwVfxSpawnedEffect* s = spawned(handle);
    return s != nullptr && s->getCount() > 0 ? s->getAt(0) : nullptr;
  }
  template <class I>
  I* instanceOf(const Core::kwHandle& handle, int i = 0) {
    Vfx::kwVfxPrimitive* p = primitiveOf(handle);
    if (p == nullptr || p->_instances == nullptr || i >= p->_instances->getCount()) return nullptr;
    return static_cast<I*>((*p->_instances)[i]);
  }

  // The vertices each helper of the frame received, in order; cleared.
  std::vector<std::vector<RecordedVertex>> helpers() {
    std::vector<std::vector<RecordedVertex>> out;
    RecordingBuilder* recorder = builder();
    const int stride = recorder->stride;
    for (const RecordingBuilder::Batch& batch : recorder->batches) {
      std::vector<RecordedVertex> vertices;
      const std::vector<unsigned char>& bytes = recorder->buffers[batch.buffer];
      for (int i = 0; i < batch.written; ++i) {
        RecordedVertex v;
        const unsigned char* at = bytes.data() + static_cast<size_t>(i) * static_cast<size_t>(stride);
        std::memcpy(&v.p, at, 12);
        std::memcpy(&v.colour, at + 12, 4);
        std::memcpy(&v.u, at + 16, 4);
        std::memcpy(&v.v, at + 20, 4);
        vertices.push_back(v);
      }
      out.push_back(vertices);
    }
    recorder->clear();
    return out;
  }
  // The frame's vertices, all helpers together.
  std::vector<RecordedVertex> vertices() {
    std::vector<RecordedVertex> all;
    for (const std::vector<RecordedVertex>& h : helpers()) all.insert(all.end(), h.begin(), h.end());
    return all;
  }
  // A frame; its vertices.
  std::vector<RecordedVertex> frameVertices(float dt = 0.1f) {
    builder()->clear();
    frame(dt);
    return vertices();
  }
};

inline void expectNear(const Math::kwVec3f& a, const Math::kwVec3f& b, const char* what, int index,
                       float tolerance = 1e-4f) {
  EXPECT_NEAR(a.x, b.x, tolerance) << what << " " << index;
  EXPECT_NEAR(a.y, b.y, tolerance) << what << " " << index;
  EXPECT_NEAR(a.z, b.z, tolerance) << what << " " << index;
}

inline Math::kwVec3f cross(const Math::kwVec3f& a, const Math::kwVec3f& b) {
  return Math::kwVec3f(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}
inline Math::kwVec3f unit(const Math::kwVec3f& v) {
  const float l = std::sqrt(v.dot(v));
  return Math::kwVec3f(v.x / l, v.y / l, v.z / l);
}

}  // namespace VfxTest
