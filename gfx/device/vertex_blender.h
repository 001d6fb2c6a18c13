#pragma once

#include "core/object/meta/object.h"
#include "core/object/registration/class_registration_macros.h"
#include "core/runtime/text/string_ref.h"
#include "gfx/device/gfx_containers.h"
#include "math/matrix44.h"

// Vertex blenders: software skinning of up to four bones per vertex.
// One instance of every concrete blender class exists, in the blender list
// (in the order the classes registered) and under the handle name
// ("vertexblender", getName()); a vertex format takes the first blender
// whose rating is above every earlier one and above 0. Only the default
// blender blends; the custom ones rate every format 0 and fail every blend.
//
// Blenders hold no state: any thread holding both locks may blend.

namespace Gfx {

class kwVertexFormat;
struct kwVertexLock;

class kwVertexBlender : public Core::kwObject {
  KW_CLASS(kwVertexBlender, Core::kwObject, KW_NO_FIELDS)
  kwVertexBlender() = default;
  // The class name without "kwVertexBlender" ("Default", "Custom_P32N32").
  virtual Core::kwStringRef getName() const;
  virtual int rateFormat(const kwVertexFormat* format) const;
  // Blends the source (locked for reading) into the destination (locked
  // for writing, in the source format's software-blended twin) with the
  // blend matrices and the normal matrices (one per bone); 0 success, 1
  // failure (the caller then draws the source).
  virtual int blend(kwVertexLock& destination, const kwVertexLock& source, const Math::kwMatrix44f* matrices,
                    const Math::kwMatrix44f* normalMatrices, int matrixCount) const;
};

// Rates formats with blend weights and blend indices 1. Mend: a vertex
// whose blend index is at or beyond the matrix count fails the blend (1),
// so nothing is read past the matrix arrays.
class kwVertexBlenderDefault : public kwVertexBlender {
  KW_CLASS(kwVertexBlenderDefault, kwVertexBlender, KW_NO_FIELDS)
  kwVertexBlenderDefault() = default;
  int rateFormat(const kwVertexFormat* format) const override;
  int blend(kwVertexLock& destination, const kwVertexLock& source, const Math::kwMatrix44f* matrices,
            const Math::kwMatrix44f* normalMatrices, int matrixCount) const override;
};

#define KW_GFX_VERTEX_BLENDER(Name)               \
  class Name : public kwVertexBlender {           \
    KW_CLASS(Name, kwVertexBlender, KW_NO_FIELDS) \
    Name() = default;                             \
  };
KW_GFX_VERTEX_BLENDER(kwVertexBlenderCustom_P32)
KW_GFX_VERTEX_BLENDER(kwVertexBlenderCustom_P32N32)
KW_GFX_VERTEX_BLENDER(kwVertexBlenderCustom_P32N32B32T32)
KW_GFX_VERTEX_BLENDER(kwVertexBlenderCustom_P32NCompressed)
KW_GFX_VERTEX_BLENDER(kwVertexBlenderCustom_P32NBTCompressed)
#undef KW_GFX_VERTEX_BLENDER
KW_GFX_OBJECT_LIST(kwVertexBlenderList, kwVertexBlender)

// The blender list (null before kwVertexBlender registered or after the
// Core shut down).
kwVertexBlenderList* kwGetVertexBlenders();
// The registry (kwVertexBlender's registration runs them).
void kwCreateVertexBlenders();
void kwRegisterVertexBlender(Core::kwMetaObject* meta);
void kwReleaseVertexBlenders();

}  // namespace Gfx
