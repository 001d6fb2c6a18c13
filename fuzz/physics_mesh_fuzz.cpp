// libFuzzer target: the bytes describe a geometry node, which a mesh
// collider's strider reads and a BVH triangle mesh is built over; every
// triangle the mesh gives is then walked.
//
// Input: byte 0 the primitive type (any value), byte 1 the index size
// (1, 2 or 4; anything else: no index buffer), bytes 2-3 the face count
// (little-endian, as the attribute's primitive count), byte 4 the vertex
// count; the rest are the index data, as many whole indices as there are.
//
// Built and run by scripts/fuzz.sh (fuzz/CMakeLists.txt).

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include <BulletCollision/CollisionShapes/btBvhTriangleMeshShape.h>
#include <BulletCollision/CollisionShapes/btTriangleCallback.h>

#include "components/physics/world/bullet_memory.h"
#include "components/physics/world/model_mesh_strider.h"
#include "core/io/core_storage_services.h"
#include "core/runtime/memory/core_startup.h"
#include "core/runtime/text/report.h"
#include "gfx/device/vertex_buffer.h"
#include "gfx/device/visual_context.h"
#include "render/attrs/geometry_attr.h"
#include "render/scene/scene_nodes.h"

namespace {

using namespace Gfx;

int quietReports(int, const char*) { return 0; }

bool started() {
  static const bool ready = [] {
    Core::kwInstallCoreStorageServices();
    Core::kwCoreInit(Core::kwCoreHeaderVersion);
    Core::kwSetReportCallback(&quietReports);
    kwRegisterStartupGraphicsClasses();
    kwIndexFormat::getClassMetaSafe();
    kwVertexFormat::getClassMetaSafe();
    installBulletAllocator();
    return true;
  }();
  return ready;
}

template <class T>
T* make() {
  return static_cast<T*>(T::getClassMetaSafe()->createInstance(nullptr));
}

struct Sum : btTriangleCallback {
  double total = 0;
  void processTriangle(btVector3* t, int, int) override { total += t[0].x() + t[1].y() + t[2].z(); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!started() || size < 5) return 0;
  const int primitive = data[0];
  const int indexSize = data[1];
  const int faces = data[2] | (data[3] << 8);
  const unsigned vertexCount = data[4];
  const uint8_t* indexBytes = data + 5;
  const size_t indexByteCount = size - 5;

  kwVertexElement elements[2] = {};
  elements[0]._type = KW_VERTEX_TYPE_FLOAT3;
  elements[0]._usage = KW_VERTEX_USAGE_POSITION;
  auto* format = make<kwVertexFormat>();
  if (format == nullptr || format->setElements(elements) != Keel::kSuccess) {
    if (format != nullptr) format->release();
    return 0;
  }
  auto* vertices = make<kwVertexBuffer>();
  const KW_GFX_DRAW draw = static_cast<KW_GFX_DRAW>(primitive);
  if (vertexCount > 0 && vertices->allocateData(vertices->configure(vertexCount, format, draw)) == 0) {
    kwVertexLock lock;
    if (vertices->lock(lock, kwVertexLock::kLockWrite) == 0) {
      const kwVertexElement* e = vertices->_format->getElements();
      for (unsigned v = 0; v < vertexCount; ++v) {
        const float xyz[3] = {float(v % 7), float(v % 5), float(v % 3)};
        std::memcpy(vertices->_format->getElementPointer(e, v, lock._streams[0]), xyz, sizeof(xyz));
      }
      vertices->unlock(lock);
    }
  }
  auto* attr = make<Attrs::kwGeometryAttr>();
  attr->setVertexBuffer(vertices);
  if (indexSize == 1 || indexSize == 2 || indexSize == 4) {
    auto* indices = make<kwIndexBuffer>();
    unsigned counts[1] = {static_cast<unsigned>(indexByteCount / indexSize)};
    const char* name = indexSize == 1 ? "i8" : indexSize == 2 ? "i16" : "i32";
    if (counts[0] > 0 &&
        !indices->allocateData(indices->configure(counts, 1, kwIndexFormat::findByName(name), draw, vertices->_format))) {
      kwIndexArrayLock lock;
      if (indices->lock(lock, 1) == 0) {
        const size_t room = static_cast<size_t>(lock._end - lock._start);
        std::memcpy(lock._start, indexBytes, std::min(room, static_cast<size_t>(counts[0]) * indexSize));
        indices->unlock(lock);
      }
    }
    attr->setIndexBuffer(indices);
    indices->release();
  }
  attr->setPrimitiveCount(faces);
  auto* geometry = make<Sg::kwGeometry>();
  geometry->_attributes->append(attr);

  {
    ModelMeshStrider strider;
    strider.setScene(geometry);
    if (strider.getTriangleCount() > 0) {
      btBvhTriangleMeshShape shape(&strider, true, true);
      Sum sum;
      shape.processAllTriangles(&sum, btVector3(-100, -100, -100), btVector3(100, 100, 100));
    }
  }
  attr->release();
  geometry->release();
  vertices->release();
  format->release();
  return 0;
}
