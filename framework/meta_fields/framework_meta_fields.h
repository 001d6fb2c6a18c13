#pragma once

#include <cstdint>

#include "core/object/fields/compound_kind.h"
#include "core/object/fields/value_kinds.h"
#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"
#include "core/runtime/text/string_ref.h"
#include "effects/vfx/vfx_primitive_instance.h"
#include "framework/systems/data_loading.h"
#include "math/vec2.h"
#include "math/vec3.h"
#include "math/vec4.h"
#include "render/context/renderer_meta_fields.h"

// Field kinds of the framework's plain value structures: XMetaField
// describes one value of X member by member, XArrayMetaField a fixed count
// (`_num`, not stored in files) of them. The compound kind does the rest.
// The renderer's structures (DebugGrid, RenderStateOverrides) have theirs
// with the renderer.

namespace Core {
class kwMemoryPool;
class kwTimer;
}  // namespace Core

// The plain structures (no virtual table).
struct kwCollaborativeDiffusionMapParams {
  Math::kwVec2f _mapMin;
  Math::kwVec2f _mapMax;
  Math::kwVec2f _windowDimensions;
  int _numMapSamplesX = 0;
  int _numMapSamplesY = 0;
  Core::kwStringRef _name;
  Core::kwMemoryPool* _memoryPool = nullptr;  // not counted
};

// A piece of the spline a spline-follow component moves along.
struct SplineSegment {
  float _length = 0.0f;
  int _startControlPoint = 0;
  int _endControlPoint = 0;
  float _startProgress = 0.0f;
  float _endProgress = 0.0f;
  Math::kwVec3f _startPos;
  Math::kwVec3f _endPos;
};


// The timer of an entity benchmark and where its result goes.
struct EntityBenchmarkTimerHelper {
  void* _result = nullptr;
  Core::kwTimer* _timer = nullptr;
};

// Balancer data of a component: how often it is updated and in which frame
// of the period.
struct ComponentUpdateBalancerData {
  uint8_t _frequencyMask = 0;
  uint8_t _schedule = 0;
};

// The instance records of two effect primitives: the common head of every
// effect instance alone.
struct VfxCameraShakeInstance : Vfx::kwVfxPrimitiveInstance {};
struct VfxSoundInstance : Vfx::kwVfxPrimitiveInstance {};

// The empty structures: namespaces of functions kept as types.
namespace FrameworkStructures {
struct VectorOpImpl {};
struct LocalizationLanguages {};
struct IntersectionTests {};
struct ScreenshotManager {};
struct ArkRegistration {};
struct FileSystem {};
struct Model {};
struct Spline {};
struct kwNodeUtility {};
}  // namespace FrameworkStructures

// The largest value a field's 16-bit type size holds.
inline constexpr int kFrameworkMaxTypeSize = 65535;

// The element count of an array kind: not stored in files.
#define KW_FIELDS_FrameworkArrayKind(F) F(_num, Core::kwIntMetaField, Core::kwNotPersistent())

// Declares XMetaField and XArrayMetaField for structure S.
#define KW_FRAMEWORK_COMPOUND(X, S)                                                           \
  class X##MetaField : public Core::kwCompoundMetaField {                                      \
    KW_FIELD_KIND(X##MetaField, Core::kwCompoundMetaField, KW_NO_FIELDS)                       \
    X##MetaField() = default;                                                                  \
    using Structure = S;                                                                       \
    int getTypeSize() const override { return static_cast<int>(sizeof(S)); }                   \
    void userInstantiate(bool fromFile) override;                                              \
    /* Builds the members of S into list, with room for extra more entries. */                 \
    static void addMetaFields(Core::kwMetaFieldList* list, int extra);                         \
  };                                                                                           \
  class X##ArrayMetaField : public X##MetaField {                                              \
    KW_FIELD_KIND(X##ArrayMetaField, X##MetaField, KW_FIELDS_FrameworkArrayKind)               \
    X##ArrayMetaField() = default;                                                             \
    int getArrayCount() const override { return _num > 0 ? _num : 0; }                         \
    int getElementSize() const override { return static_cast<int>(sizeof(S)); }                \
    int getTypeSize() const override { return static_cast<int>(sizeof(S)) * (_num > 0 ? _num : 0); } \
    /* Sets the count; refused (false, reported) when the bytes exceed 65535. */                \
    bool setCount(int count) { return kwFrameworkSetArrayCount(_num, count, sizeof(S), #X); }  \
    int32_t _num = 0;                                                                          \
  };

// The count check of the array kinds.
bool kwFrameworkSetArrayCount(int32_t& num, int count, size_t elementSize, const char* name);

#define KW_FRAMEWORK_COMPOUNDS(M)                                         \
  M(kwCollaborativeDiffusionMapParams, kwCollaborativeDiffusionMapParams) \
  M(SplineSegment, SplineSegment)                                         \
  M(FileLoadTracker, FileLoadTracker)                                     \
  M(FileUnloadTracker, FileUnloadTracker)                                 \
  M(EntityBenchmarkTimerHelper, EntityBenchmarkTimerHelper)               \
  M(ComponentUpdateBalancerData, ComponentUpdateBalancerData)             \
  M(VfxCameraShakeInstance, VfxCameraShakeInstance)                       \
  M(VfxSoundInstance, VfxSoundInstance)                                   \
  M(VectorOpImpl, FrameworkStructures::VectorOpImpl)                      \
  M(LocalizationLanguages, FrameworkStructures::LocalizationLanguages)    \
  M(IntersectionTests, FrameworkStructures::IntersectionTests)            \
  M(ScreenshotManager, FrameworkStructures::ScreenshotManager)            \
  M(ArkRegistration, FrameworkStructures::ArkRegistration)                \
  M(FileSystem, FrameworkStructures::FileSystem)                          \
  M(Model, FrameworkStructures::Model)                                    \
  M(Spline, FrameworkStructures::Spline)                                  \
  M(kwNodeUtility, FrameworkStructures::kwNodeUtility)

KW_FRAMEWORK_COMPOUNDS(KW_FRAMEWORK_COMPOUND)
