#pragma once

#include <cstdint>

#include "core/object/containers/typed_data_list.h"
#include "core/object/containers/vector.h"
#include "core/object/meta/named_object.h"
#include "gfx/device/gfx_containers.h"
#include "gfx/device/gfx_enums.h"
#include "math/meta/math_meta_fields.h"
#include "math/vec3.h"

// The vertex data a shader takes (one entry per active attribute of a
// program) and the morph targets of a mesh.

namespace Gfx {

#define KW_FIELDS_kwVertexData(F)                                                                 \
  F(_data, kwObjectRefMetaField, kwRefersTo<Core::kwDataList>())                                  \
  F(_componentType, kwEnumMetaField, kwEnumOf{&KW_VERTEX_COMPONENT_TYPE_getMetaEnum})            \
  F(_componentSize, kwIntMetaField, kwDefault(1))

class kwVertexData : public Core::kwNamedObject {
  KW_CLASS(kwVertexData, Core::kwNamedObject, KW_FIELDS_kwVertexData)
  kwVertexData() = default;
  Core::kwDataList* _data = nullptr;
  int _componentType = 0;  // KW_VERTEX_COMPONENT_TYPE
  int _componentSize = 1;
};
KW_GFX_OBJECT_LIST(kwVertexDataList, kwVertexData)

#define KW_FIELDS_kwMorphTarget(F)                                                                     \
  F(_indexList, kwVectorMetaField, kwVectorOf<Core::kwUnsignedShortMetaField>(), kwNotCounted())       \
  F(_positionDeltas, kwVectorMetaField, kwVectorOf<Math::kwVec3fMetaField>(), kwNotCounted())          \
  F(_normalDeltas, kwVectorMetaField, kwVectorOf<Math::kwVec3fMetaField>(), kwNotCounted())

// The vertices a morph target moves and by how much.
class kwMorphTarget : public Core::kwObject {
  KW_CLASS(kwMorphTarget, Core::kwObject, KW_FIELDS_kwMorphTarget)
  kwMorphTarget() = default;
  Core::kwVector<uint16_t> _indexList;
  Core::kwVector<Math::kwVec3f> _positionDeltas;
  Core::kwVector<Math::kwVec3f> _normalDeltas;
};
KW_GFX_OBJECT_LIST(kwMorphTargetList, kwMorphTarget)

}  // namespace Gfx
