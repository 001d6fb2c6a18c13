#pragma once

#include <cstdint>

#include "core/object/containers/memory_block.h"
#include "core/object/containers/typed_data_list.h"
#include "core/object/containers/vector.h"
#include "core/object/meta/meta_object.h"
#include "core/object/meta/named_object.h"
#include "gfx/device/gfx_containers.h"
#include "gfx/device/gfx_enums.h"
#include "math/vec3.h"

// Vertex formats, the vertex data a shader takes, platform vertex formats,
// the element converters, morph targets and vertex blenders.
//
// First form: registered with the fields the class registration names;
// the vertex-format step completes the element and stream records (their
// meta fields), the layout, the tables and the converters (the 102 meta
// functions of kwVertexConversion), and the blender step the blending.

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

class kwVertexBlender;
class kwVertexFormatPlatform;

#define KW_FIELDS_kwVertexFormatPlatformMetaObject(F) F(_format, kwObjectRefMetaField, kwRefersTo<Core::kwObject>())

// Meta objects of the platform vertex formats.
class kwVertexFormatPlatformMetaObject : public Core::kwMetaObject {
  KW_CLASS(kwVertexFormatPlatformMetaObject, Core::kwMetaObject, KW_FIELDS_kwVertexFormatPlatformMetaObject)
  kwVertexFormatPlatformMetaObject() = default;
  Core::kwObject* _format = nullptr;
};

class kwVertexFormatPlatform : public Core::kwObject {
  KW_CLASS(kwVertexFormatPlatform, Core::kwObject, KW_NO_FIELDS)
  kwVertexFormatPlatform() = default;
};

class kwVertexFormatQuern : public kwVertexFormatPlatform {
  KW_CLASS(kwVertexFormatQuern, kwVertexFormatPlatform, KW_NO_FIELDS)
  kwVertexFormatQuern() = default;
};

class kwVertexFormat;

#define KW_FIELDS_kwVertexFormat(F)                                                                          \
  F(_elements, kwMemoryRefMetaField, kwElementsOf<Core::kwUnsignedCharMetaField>(), kwDestruct())            \
  F(_streams, kwMemoryRefMetaField, kwElementsOf<Core::kwUnsignedCharMetaField>(), kwDestruct())             \
  F(_platformData, kwMemoryRefMetaField, kwElementsOf<Core::kwUnsignedCharMetaField>(), kwDestruct())        \
  F(_platform, kwEnumMetaField, kwEnumOf{&KW_GFX_PLATFORM_getMetaEnum})                                      \
  F(_softwareBlendedFormat, kwObjectRefMetaField, kwRefersTo<kwVertexFormat>())                              \
  F(_softwareBlendedMultistreamFormat, kwObjectRefMetaField, kwRefersTo<kwVertexFormat>())                   \
  F(_blender, kwObjectRefMetaField, kwRefersTo<kwVertexBlender>())                                           \
  F(_platformFormat, kwObjectRefMetaField, kwRefersTo<kwVertexFormatPlatform>(), kwDeepCopy{1})              \
  F(_enableSoftwareBlending, kwBoolMetaField, kwDefault(true))

class kwVertexFormat : public Core::kwObject {
  KW_CLASS(kwVertexFormat, Core::kwObject, KW_FIELDS_kwVertexFormat)
  kwVertexFormat() = default;
  Core::kwMemory _elements;      // element records, ended by type 44
  Core::kwMemory _streams;       // stream records
  Core::kwMemory _platformData;
  int _platform = 0;             // KW_GFX_PLATFORM
  kwVertexFormat* _softwareBlendedFormat = nullptr;
  kwVertexFormat* _softwareBlendedMultistreamFormat = nullptr;
  kwVertexBlender* _blender = nullptr;
  kwVertexFormatPlatform* _platformFormat = nullptr;  // shared on full copy
  bool _enableSoftwareBlending = true;
};

#define KW_FIELDS_kwVertexConversion(F) F(_expose, kwBoolMetaField)

class kwVertexConversion : public Core::kwObject {
  KW_CLASS(kwVertexConversion, Core::kwObject, KW_FIELDS_kwVertexConversion)
  kwVertexConversion() = default;
  bool _expose = false;
};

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

class kwVertexBlender : public Core::kwObject {
  KW_CLASS(kwVertexBlender, Core::kwObject, KW_NO_FIELDS)
  kwVertexBlender() = default;
};

#define KW_GFX_VERTEX_BLENDER(Name)                  \
  class Name : public kwVertexBlender {              \
    KW_CLASS(Name, kwVertexBlender, KW_NO_FIELDS)    \
    Name() = default;                                \
  };
KW_GFX_VERTEX_BLENDER(kwVertexBlenderDefault)
KW_GFX_VERTEX_BLENDER(kwVertexBlenderCustom_P32)
KW_GFX_VERTEX_BLENDER(kwVertexBlenderCustom_P32N32)
KW_GFX_VERTEX_BLENDER(kwVertexBlenderCustom_P32N32B32T32)
KW_GFX_VERTEX_BLENDER(kwVertexBlenderCustom_P32NCompressed)
KW_GFX_VERTEX_BLENDER(kwVertexBlenderCustom_P32NBTCompressed)
#undef KW_GFX_VERTEX_BLENDER
KW_GFX_OBJECT_LIST(kwVertexBlenderList, kwVertexBlender)

}  // namespace Gfx
