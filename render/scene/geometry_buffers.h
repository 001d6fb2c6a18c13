#pragma once

#include <cstdint>

#include "core/object/fields/ref_kinds.h"
#include "core/object/fields/value_kinds.h"
#include "core/object/meta/object.h"
#include "core/object/registration/class_registration_macros.h"
#include "gfx/device/gfx_enums.h"
#include "gfx/device/vertex_format.h"
#include "math/matrix44.h"
#include "math/vec3.h"
#include "render/scene/scene_nodes.h"

// Batches of lines or triangles (position, normal, colour) collected into
// one vertex buffer owned by the batch, and turned into a small tree for a
// scene: an override attribute set over an attribute set over one geometry
// node drawing the buffer. The buffer is sized when the batch opens (at
// least `_vertexCapacity` vertices) and never grows: a box that does not
// fit is not written. Both attribute sets' attributes carry over into every
// new batch. Main thread only.
//
// Per frame: set `_vertexCapacity`, `begin(0)`, any number of `addBox` or
// `addCorners`, `flush`, then add the returned tree to a group. After a
// flush `_vertexCapacity` is the closed batch's vertex count.

namespace Gfx {
class kwVertexBuffer;
}

namespace Sg {

#define KW_FIELDS_kwGeometryBuffer(F)                                                                               \
  F(_vertexFormat, kwObjectRefMetaField, kwRefersTo<::Gfx::kwVertexFormat>())                                       \
  F(_primitiveType, kwEnumMetaField, kwEnumOf{&::Gfx::KW_GFX_DRAW_getMetaEnum}, kwDefault(3))                       \
  F(_rootNode, kwObjectRefMetaField, kwRefersTo<::Sg::kwAttrSet>(), kwConstruct(), kwReconstruct())                  \
  F(_overrideAttrs, kwObjectRefMetaField, kwRefersTo<::Sg::kwOverrideAttrSet>(), kwConstruct(), kwReconstruct())     \
  F(_vertexBuffer, kwObjectRefMetaField, kwRefersTo<::Gfx::kwVertexBuffer>(), kwNotPersistent())                    \
  F(_vertexCapacity, kwIntMetaField, kwNotPersistent())                                                             \
  F(_vertexCount, kwIntMetaField, kwNotPersistent())                                                                \
  F(_lastBeginResult, kwBoolMetaField, kwNotPersistent())

class kwGeometryBuffer : public Core::kwObject {
  KW_CLASS(kwGeometryBuffer, Core::kwObject, KW_FIELDS_kwGeometryBuffer)
  kwGeometryBuffer() = default;

  // A new format (position, normal, colour) for the running platform and
  // the primitive type (lines or triangles).
  void configure(Gfx::KW_GFX_DRAW primitiveType);
  // Opens a batch when none is open and reserves n vertices: 0 when they
  // were reserved, 1 when they do not fit or n is 0.
  int begin(int n);
  void addBox(const Math::kwVec3f& centre, float halfSize, const Math::kwMatrix44f& matrix, const float colour[4]);
  // Corner i has x from bit 2, y from bit 1, z from bit 0 (set: the
  // larger). cornersOnly writes the z = +h face alone, untransformed.
  void addCorners(const Math::kwVec3f corners[8], const Math::kwMatrix44f& matrix, const float colour[4],
                  bool cornersOnly);
  // Closes the batch; a new reference to the override set of its tree.
  kwOverrideAttrSet* flush();
  void userRelease() override;

  Gfx::kwVertexFormat* _vertexFormat = nullptr;  // counted
  int _primitiveType = Gfx::KW_GFX_DRAW_TRIANGLES;
  kwAttrSet* _rootNode = nullptr;                // made with the buffer
  kwOverrideAttrSet* _overrideAttrs = nullptr;   // made with the buffer
  Gfx::kwVertexBuffer* _vertexBuffer = nullptr;  // counted; the open batch's
  int _vertexCapacity = 0;
  int _vertexCount = 0;
  bool _lastBeginResult = false;
  // The open batch's lock and where the next values go (host records).
  Gfx::kwVertexLock _vertexLock;
  Gfx::kwVertexElementAccessor _positionIterator, _colorIterator, _uvIterator, _normalIterator;
  Gfx::kwVertexElementAccessor _positionIteratorBegin, _colorIteratorBegin, _uvIteratorBegin, _normalIteratorBegin;

 private:
  void writeVertex(const Math::kwVec3f& position, const uint8_t* packedColour, const Math::kwVec3f& normal);
};

// The effect manager's debug buffers: a geometry buffer by another name.
class kwDebugGeometryBuffer : public kwGeometryBuffer {
  KW_CLASS(kwDebugGeometryBuffer, kwGeometryBuffer, KW_NO_FIELDS)
  kwDebugGeometryBuffer() = default;
};

}  // namespace Sg
