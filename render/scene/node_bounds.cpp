/*
 * Grows or moves a bounding volume in place for one scene node at a time. Geometry goes from an
 * attribute set to its geometry attributes, whose positions are scaled and added to the volume,
 * while transform nodes replace the volume by its image under their matrix. The functions keep no
 * state between calls, so the result depends on the order in which the caller applies them.
 */
#include "render/scene/node_bounds.h"

#include "core/object/meta/meta_object.h"
#include "gfx/device/vertex_buffer.h"
#include "math/meta/math_containers.h"
#include "math/quaternion.h"
#include "math/volume.h"
#include "render/attrs/geometry_attr.h"
#include "render/scene/scene_nodes.h"
#include "render/transform/transform_nodes.h"
#include "render/transform/transform_source3.h"

namespace Sg {

// The attribute must not be null, since its buffer is read first. A failed lock leaves the volume
// as it was.
void kwBoundsOfGeometryAttr(Math::kwVolume* volume, const Attrs::kwGeometryAttr* attr, const Math::kwVec3f& scale) {
  Gfx::kwVertexBuffer* buffer = attr->_vertexBuffer;
  if (volume == nullptr || buffer == nullptr) return;
  Gfx::kwVertexLock lock;
  if (buffer->lock(lock, Gfx::kwVertexLock::kLockRead) != 0) return;
  const Gfx::kwVertexElementAccessor positions = lock.begin(Gfx::KW_VERTEX_USAGE_POSITION, 0);
  if (positions._data != nullptr && positions._unpack != nullptr) {
    // Every read stays inside the locked block (a damaged buffer may
    // claim more vertices than its data holds).
    const uint8_t* base = lock._streams[0];
    const uint8_t* limit = base + buffer->_data.getSize();
    for (unsigned i = 0; i < lock._vertexCount; ++i) {
      const uint8_t* at = positions._data + static_cast<size_t>(i) * positions._stride;
      // With 100 bytes of data, a stride of 16 and 12-byte positions from offset 0, vertex 5 ends
      // at 92 and is read; vertex 6 would end at 108 and stops the loop. The break still reaches
      // the unlock below.
      if (at < base || at + positions._size > limit) break;
      Math::kwVec4f p;
      positions._unpack(p, at);
      volume->extendBy(Math::kwVec3f(p.x * scale.x, p.y * scale.y, p.z * scale.z));
    }
  }
  buffer->unlock(lock);
}

void kwBoundsOfAttrSet(Math::kwVolume* volume, const kwAttrSet* set, const Math::kwVec3f& scale) {
  if (volume == nullptr || set == nullptr || set->_attributes == nullptr) return;
  Core::kwMetaObject* geometryClass = Attrs::kwGeometryAttr::getClassMetaSafe();
  for (int i = 0; i < set->_attributes->getCount(); ++i) {
    Attrs::kwAttr* attr = set->_attributes->getAt(i);
    if (attr == nullptr || !attr->isOfType(geometryClass)) continue;
    kwBoundsOfGeometryAttr(volume, static_cast<const Attrs::kwGeometryAttr*>(attr), scale);
  }
}

void kwBoundsOfSimpleTransform(Math::kwVolume* volume, const kwSimpleTransform* node) {
  if (volume != nullptr && node->_matrix != nullptr) volume->transform(*node->_matrix);
}

void kwBoundsOfModelNode(Math::kwVolume* volume, const kwModelNode* node) {
  if (volume != nullptr) volume->transform(node->_matrix);
}

void kwBoundsOfTransformSequence(Math::kwVolume* volume, const kwTransformSource3* source) {
  if (volume == nullptr || source == nullptr) return;
  const int n = source->getKeyCount();
  if (n == 0) return;
  Core::kwMetaObject* meta = volume->getMeta();
  // transform works in place, so the untransformed volume is kept in copy and each further key
  // starts from it through scratch. With three keys the result is K0(V), K1(V) and K2(V) united,
  // not a chain of products.
  auto* copy = static_cast<Math::kwVolume*>(meta->createInstance(nullptr));
  auto* scratch = static_cast<Math::kwVolume*>(meta->createInstance(nullptr));
  if (copy == nullptr || scratch == nullptr) {
    // Without room for the copies the volume covers key 0 alone.
    Core::kwObjectRelease(copy);
    Core::kwObjectRelease(scratch);
    Math::kwMatrix44f m;
    source->getKeyMatrix(0, m);
    volume->transform(m);
    return;
  }
  copy->empty();
  copy->extendBy(volume);
  Math::kwMatrix44f m;
  source->getKeyMatrix(0, m);
  volume->transform(m);
  for (int i = 1; i < n; ++i) {
    scratch->empty();
    scratch->extendBy(copy);
    source->getKeyMatrix(i, m);
    scratch->transform(m);
    volume->extendBy(scratch);
  }
  copy->release();
  scratch->release();
}

int kwBoundsOfTransformInput(Math::kwVolume* /*volume*/, const kwTransformSource* /*source*/) { return 0; }

// The order of the tests is the precedence: a nonzero target, then the keyframed input, then the
// other input, and the node's own matrix last.
int kwBoundsOfTransform(Math::kwVolume* volume, const kwTransform* node) {
  if (node->_target != 0) return 1;
  if (node->_transformInput3 != nullptr) {
    kwBoundsOfTransformSequence(volume, node->_transformInput3);
    return 1;
  }
  if (node->_transformInput != nullptr) return kwBoundsOfTransformInput(volume, node->_transformInput);
  if (volume != nullptr) volume->transform(node->_m);
  return 1;
}

}  // namespace Sg
