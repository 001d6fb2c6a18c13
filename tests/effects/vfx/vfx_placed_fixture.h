#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "core/object/handles/object_handle_manager.h"
#include "effects/vfx/vfx_primitive_data.h"
#include "effects/vfx/vfx_spawn_data.h"
#include "tests/effects/vfx/vfx_manager_fixture.h"

// The placed family's tests: placed data of any kind on a plain spawn
// location, bolts the test moves, a camera, and the vertices the recording
// builder received (position, colour, first texture coordinate: 24 bytes).

namespace VfxTest {

struct Vertex {
  float x, y, z;
  uint32_t colour;
  float u, v;
};

class PlacedFixture : public ManagerFixture {
 protected:
  // Data of kind D born `count` at the first step (none when 0), living
  // `life` seconds, on a spawn location without offsets; its primitive
  // spawns for 100 seconds.
  template <class D>
  D* placed(float count, float life = 10.0f) {
    auto* data = made<D>();
    data->_instanceLifeSpan = Vfx::kwRangedFloat{life, 0.0f};
    data->_lifeSpan = 100.0f;
    auto* location = make<Vfx::kwVfxSpawnLocationData>();
    data->_spawnLocation = location;
    if (count > 0.0f) {
      Vfx::kwVfxSpawnRateData* rate = countOf(count);
      Core::kwObjectAddRef(rate);
      data->_spawnRate = rate;
    }
    return data;
  }
  // A rate of `perSecond` instances (no live minimum) for the data.
  void rate(Vfx::kwVfxPrimitiveData* data, float perSecond) {
    auto* rate = made<Vfx::kwVfxRangedCurveSpawnRateData>();
    rate->_rateCurve = Vfx::kwVfxRangedCurve::constant(perSecond);
    rate->_minCount = 0;
    Core::kwObjectAddRef(rate);
    Core::kwObjectRelease(data->_spawnRate);
    data->_spawnRate = rate;
  }
  // A handle naming the object (a runtime name).
  static Core::kwHandle handleOf(Core::kwObject* object) {
    Core::kwHandle handle;
    Core::kwObjectHandleManager::getInstance()->addRuntime(handle, object);
    return handle;
  }
  // A bolt of the manager at a point, moving at a velocity.
  Vfx::kwVfxBolt* boltAt(const Math::kwVec3f& at, const Math::kwVec3f& velocity = {0.0f, 0.0f, 0.0f}) {
    Vfx::kwVfxBolt* bolt = manager->createBolt(nullptr, nullptr);
    EXPECT_NE(bolt, nullptr);
    Math::kwMatrix44f m;
    m.makeIdentity();
    m.m[3][0] = at.x;
    m.m[3][1] = at.y;
    m.m[3][2] = at.z;
    bolt->setMatrix(m);
    bolt->_velocity = velocity;
    return bolt;
  }
  Core::kwHandle spawnOn(Vfx::kwVfxEffect* effect, Vfx::kwVfxBolt* bolt) {
    Core::kwHandle handle;
    manager->spawnEffect(handle, effect, bolt, nullptr, 0xFFFF);
    return handle;
  }
  // A camera at eye looking along dir (up z); orthographic (nothing
  // culled) unless perspective.
  void camera(const Math::kwVec3f& eye, const Math::kwVec3f& dir, bool perspective = false) {
    Math::kwMatrix44f view;
    view.makeLookAtDirection(eye, dir, Math::kwVec3f(0.0f, 0.0f, 1.0f));
    Math::kwMatrix44f projection;
    if (perspective) {
      projection.makePerspectiveProjection(1.0471976f, -1.0f, 1.0f, 0.1f, 1000.0f);
    } else {
      projection.makeOrthographicProjection(-100.0f, 100.0f, -100.0f, 100.0f, 0.1f, 1000.0f);
    }
    manager->setCamera(view, projection);
  }
  // The first primitive of the spawned effect.
  template <class P = Vfx::kwVfxPlacedPrimitive>
  P* primitiveOf(const Core::kwHandle& handle, int i = 0) {
    Vfx::kwVfxSpawnedEffect* s = spawned(handle);
    return s != nullptr && i < s->getCount() ? static_cast<P*>(s->getAt(i)) : nullptr;
  }
  template <class R = Vfx::kwVfxPlacedPrimitiveInstance>
  static R* instanceOf(Vfx::kwVfxPrimitive* primitive, int i) {
    return static_cast<R*>((*primitive->_instances)[i]);
  }
  // The vertices batch b received (as many as were written).
  std::vector<Vertex> vertices(size_t b) const {
    std::vector<Vertex> out;
    const RecordingBuilder* recorder = builder();
    if (b >= recorder->batches.size()) return out;
    const RecordingBuilder::Batch& batch = recorder->batches[b];
    const std::vector<unsigned char>& bytes = recorder->buffers[batch.buffer];
    const int n = batch.written < 0 ? 0 : batch.written;
    for (int i = 0; i < n; ++i) {
      Vertex v;
      const unsigned char* at = bytes.data() + static_cast<size_t>(i) * 24;
      std::memcpy(&v.x, at, 12);
      std::memcpy(&v.colour, at + 12, 4);
      std::memcpy(&v.u, at + 16, 8);
      out.push_back(v);
    }
    return out;
  }
  // Vertices written in all of the frame's batches.
  int writtenVertices() const {
    int n = 0;
    for (const RecordingBuilder::Batch& b : builder()->batches) n += b.written < 0 ? 0 : b.written;
    return n;
  }
};

}  // namespace VfxTest
