#pragma once

#include <cstdint>

#include "core/object/containers/memory_block.h"
#include "core/object/fields/memory_ref_kind.h"
#include "math/matrix44.h"
#include "math/meta/math_meta_fields.h"
#include "math/vec4.h"
#include "render/attrs/attr.h"

// The transforms of a draw as attributes: model-view, projection and view
// matrices, the previous frame's model-view matrix, per-unit texture
// matrices and their switch, the bone matrices of a skinned draw and the
// morph-target weights. Each hands its data to the visual context, which
// derives the dependent shader constants.
//
// Matrix kinds of setMatrix: 0 projection, 1 model-view, 2 to 17 the
// texture matrices of units 0 to 15, 19 view.

namespace Attrs {

inline constexpr Math::kwMatrix44f kwAttrIdentity{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

#define KW_FIELDS_kwMatrixAttr(F) F(_m, Math::kwMatrix44fMetaField, kwDefault(kwAttrIdentity))

class kwModelViewMatrixAttr : public kwVisualAttribute {
  KW_CLASS(kwModelViewMatrixAttr, kwVisualAttribute, KW_FIELDS_kwMatrixAttr)
  kwModelViewMatrixAttr() = default;
  void apply(Gfx::kwVisualContext* vc) override;
  void synchronizeDefault(Gfx::kwVisualContext* vc) override;
  bool getStaticHandleParameters(int* first, int* end) const override;
  Math::kwMatrix44f _m = kwAttrIdentity;
};

class kwProjectionMatrixAttr : public kwVisualAttribute {
  KW_CLASS(kwProjectionMatrixAttr, kwVisualAttribute, KW_FIELDS_kwMatrixAttr)
  kwProjectionMatrixAttr() = default;
  void apply(Gfx::kwVisualContext* vc) override;
  void synchronizeDefault(Gfx::kwVisualContext* vc) override;
  bool getStaticHandleParameters(int* first, int* end) const override;
  Math::kwMatrix44f _m = kwAttrIdentity;
};

class kwViewMatrixAttr : public kwVisualAttribute {
  KW_CLASS(kwViewMatrixAttr, kwVisualAttribute, KW_FIELDS_kwMatrixAttr)
  kwViewMatrixAttr() = default;
  void apply(Gfx::kwVisualContext* vc) override;
  void synchronizeDefault(Gfx::kwVisualContext* vc) override;
  bool getStaticHandleParameters(int* first, int* end) const override;
  Math::kwMatrix44f _m = kwAttrIdentity;
};

#define KW_FIELDS_kwPreviousModelViewMatrixAttr(F)                    \
  F(_m, Math::kwMatrix44fMetaField, kwDefault(kwAttrIdentity))        \
  F(_tag, kwUnsignedIntMetaField)

// The drawn object's model-view matrix under a tag that names it across
// frames (0: no history).
class kwPreviousModelViewMatrixAttr : public kwVisualAttribute {
  KW_CLASS(kwPreviousModelViewMatrixAttr, kwVisualAttribute, KW_FIELDS_kwPreviousModelViewMatrixAttr)
  kwPreviousModelViewMatrixAttr() = default;
  void apply(Gfx::kwVisualContext* vc) override;
  bool getStaticHandleParameters(int* first, int* end) const override;
  Math::kwMatrix44f _m = kwAttrIdentity;
  uint32_t _tag = 0;
};

#define KW_FIELDS_kwTextureMatrixAttr(F)                              \
  F(_m, Math::kwMatrix44fMetaField, kwDefault(kwAttrIdentity))        \
  F(_unitID, kwIntMetaField, kwDefault(-1))                           \
  F(_outputElementCount, kwShortMetaField, kwDefault<short>(-1))      \
  F(_isProjective, kwBoolMetaField)

// A texture unit's matrix; units 16 and up have no matrix and are ignored.
class kwTextureMatrixAttr : public kwVisualAttribute {
  KW_CLASS(kwTextureMatrixAttr, kwVisualAttribute, KW_FIELDS_kwTextureMatrixAttr)
  kwTextureMatrixAttr() = default;
  void apply(Gfx::kwVisualContext* vc) override;
  void synchronizeDefault(Gfx::kwVisualContext* vc) override;
  int getUnitCount(Gfx::kwCapabilityManager* capabilities) override;
  bool getStaticHandleParameters(int* first, int* end) const override;
  void onFileLoaded() override;

  // The shader constant these attributes drive.
  static constexpr const char* kTextureMatrixName = "kw_matrix_texture";
  static constexpr int kMatrixUnits = 16;

  Math::kwMatrix44f _m = kwAttrIdentity;
  int _unitID = -1;
  int16_t _outputElementCount = -1;
  bool _isProjective = false;
};

#define KW_FIELDS_kwTextureMatrixStateAttr(F) \
  F(_enabled, kwBoolMetaField)                \
  F(_unitID, kwIntMetaField, kwDefault(-1))

// Switches a texture unit's matrix on or off.
class kwTextureMatrixStateAttr : public kwVisualAttribute {
  KW_CLASS(kwTextureMatrixStateAttr, kwVisualAttribute, KW_FIELDS_kwTextureMatrixStateAttr)
  kwTextureMatrixStateAttr() = default;
  void apply(Gfx::kwVisualContext* vc) override;
  void synchronizeDefault(Gfx::kwVisualContext* vc) override;
  int getUnitCount(Gfx::kwCapabilityManager* capabilities) override;
  void onFileLoaded() override;

  // The shader state these attributes drive.
  static constexpr const char* kStateName = "kw_texturematrix_enabled";

  bool _enabled = false;
  int _unitID = -1;
};

#define KW_FIELDS_kwBlendMatricesAttr(F)                                                                         \
  F(_matrixCache, kwMemoryRefMetaField, kwElementsOf<Math::kwMatrix44fMetaField>(), kwDestruct(), kwAlignment{16}) \
  F(_currentMatrixCount, kwUnsignedIntMetaField)                                                                 \
  F(_tag, kwUnsignedLongMetaField)                                                                               \
  F(_usePrevious, kwBoolMetaField)

// The bone matrices of a skinned draw (the first `_currentMatrixCount` of
// the cache; the cache may be larger).
class kwBlendMatricesAttr : public kwVisualAttribute {
  KW_CLASS(kwBlendMatricesAttr, kwVisualAttribute, KW_FIELDS_kwBlendMatricesAttr)
  kwBlendMatricesAttr() = default;
  void apply(Gfx::kwVisualContext* vc) override;
  bool getStaticHandleParameters(int* first, int* end) const override;
  // Copies the matrices into the cache (grown, 16-byte aligned); 1 when no
  // memory could be had (the attribute then has no matrices).
  int setMatrices(unsigned count, const Math::kwMatrix44f* matrices);
  // The cached matrices that may be used (the count, at most what the
  // cache holds).
  unsigned getUsableCount() const;

  Core::kwMemory _matrixCache;
  uint32_t _currentMatrixCount = 0;
  uint64_t _tag = 0;
  bool _usePrevious = false;
};

#define KW_FIELDS_kwMorphTargetWeightAttr(F)             \
  F(_weights, kwFloatArrayMetaField, kwNum(32))          \
  F(_weightCount, kwIntMetaField)

// Morph-target weights; a count of 0 switches morphing off.
class kwMorphTargetWeightAttr : public kwVisualAttribute {
  KW_CLASS(kwMorphTargetWeightAttr, kwVisualAttribute, KW_FIELDS_kwMorphTargetWeightAttr)
  kwMorphTargetWeightAttr() = default;
  void apply(Gfx::kwVisualContext* vc) override;
  bool getStaticHandleParameters(int* first, int* end) const override;
  static constexpr int kMaxWeights = 32;
  float _weights[kMaxWeights] = {};
  int _weightCount = 0;
};

#define KW_FIELDS_kwPreviousMorphTargetWeightAttr(F) \
  F(_weights, Math::kwVec4fMetaField)                \
  F(_tag, kwUnsignedIntMetaField)

class kwPreviousMorphTargetWeightAttr : public kwVisualAttribute {
  KW_CLASS(kwPreviousMorphTargetWeightAttr, kwVisualAttribute, KW_FIELDS_kwPreviousMorphTargetWeightAttr)
  kwPreviousMorphTargetWeightAttr() = default;
  void apply(Gfx::kwVisualContext* vc) override;
  bool getStaticHandleParameters(int* first, int* end) const override;
  Math::kwVec4f _weights{0.0f, 0.0f, 0.0f, 0.0f};
  uint32_t _tag = 0;
};

}  // namespace Attrs
