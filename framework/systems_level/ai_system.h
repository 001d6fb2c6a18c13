#pragma once

#include <cstddef>
#include <cstdint>

#include "core/object/containers/vector.h"
#include "core/object/fields/ref_kinds.h"
#include "core/object/fields/static_kind.h"
#include "core/object/fields/value_kinds.h"
#include "core/object/fields/vector_kind.h"
#include "core/object/meta/named_object.h"
#include "framework/systems_level/game_system.h"
#include "framework/registration/later_class_ref.h"
#include "gfx/image/image2.h"
#include "math/meta/math_meta_fields.h"
#include "math/vec2.h"
#include "math/vec3.h"

class dtNavMesh;
class dtNavMeshQuery;
class NavigationMeshInfo;

// The level's navigation: one navigation mesh and its query, replaced whole
// each time the navigation-mesh component hands the system new mesh data.
//
// The mesh is built on a copy of the info's data that the mesh owns: the
// info keeps its block untouched, a file unloaded later never reaches a live
// mesh, and one info may feed several meshes. Data that is not a whole, consistent single-tile mesh of the
// navigation library's own version is refused: the system then holds no
// mesh and no query.
//
// Main thread only. The navigation library's allocator is process-wide: each
// system's initialize() installs the framework's (pool 44) again.

// Bytes and alignment of the navigation library's query filter, held inline.
inline constexpr int kAiNavFilterSize = 260;
inline constexpr int kAiNavFilterAlignment = 4;

#define KW_AI_STATIC(F, name, kind)                                                                           \
  F(name, Core::kwStaticMetaField,                                                                            \
    Core::kwFieldStep<Core::kwStaticMetaField>{&Core::kwStaticStorage<&AISystem::name, &AISystem::_classMeta, kind>})

#define KW_FIELDS_AISystem(F)                                                                               \
  F(_navMesh, Core::kwRawRefMetaField, Core::kwNotPersistent())                                             \
  F(_navQuery, Core::kwRawRefMetaField, Core::kwNotPersistent())                                            \
  F(_filter, Core::kwStructMetaField, Core::kwStructSize{kAiNavFilterSize, kAiNavFilterAlignment}, Core::kwNotPersistent()) \
  KW_AI_STATIC(F, _polyPickExt, Math::kwVec3fMetaField)                                                     \
  KW_AI_STATIC(F, _neighbourhoodRadius, Core::kwFloatMetaField)

class AISystem : public GameSystem {
  KW_CLASS(AISystem, GameSystem, KW_FIELDS_AISystem)
 public:
  explicit AISystem(Core::kwMemoryPool* pool = nullptr);
  ~AISystem() override;
  void userRelease() override;

  // Installs the framework allocator of the navigation library and opens the
  // filter (every polygon flag included, none excluded).
  void initialize() override;
  // Frees the query and the mesh (each only when set).
  void deinitialize() override;
  void update(float step, ELiveEditState state) override;

  // The same as deinitialize().
  void clearNavigationMesh();
  // Replaces the mesh and query with ones built on the info's data; the
  // status of the query's initialisation (a failure status, with no mesh
  // and no query kept, when the data is refused).
  uint32_t setNavigationMesh(NavigationMeshInfo* info);

  // The navigation library's allocator: pool 44, the default alignment.
  static void* navigationAlloc(size_t size, int hint);
  static void navigationFree(void* block);

  // The filter's include and exclude flags.
  uint16_t getIncludeFlags() const;
  uint16_t getExcludeFlags() const;

  // Nodes of the query's search pool.
  static constexpr int kQueryNodes = 2048;

  dtNavMesh* _navMesh = nullptr;
  dtNavMeshQuery* _navQuery = nullptr;
  alignas(kAiNavFilterAlignment) unsigned char _filter[kAiNavFilterSize] = {};
  static Math::kwVec3f _polyPickExt;
  static inline float _neighbourhoodRadius = 2.5f;
};

#define KW_CDM_STATIC(F, name, kind)                                                                               \
  F(name, Core::kwStaticMetaField,                                                                                 \
    Core::kwFieldStep<Core::kwStaticMetaField>{                                                                    \
        &Core::kwStaticStorage<&kwCollaborativeDiffusionMap::name, &kwCollaborativeDiffusionMap::_classMeta, kind>})

// `_visualizationImage` is made with the map (the image its debug view
// draws into).
#define KW_FIELDS_kwCollaborativeDiffusionMap(F)                                                \
  F(_configured, Core::kwBoolMetaField)                                                         \
  F(_enableDebug, Core::kwBoolMetaField)                                                        \
  F(_mapMax, Math::kwVec2fMetaField)                                                            \
  F(_mapMin, Math::kwVec2fMetaField)                                                            \
  F(_mapSpacing, Math::kwVec2fMetaField)                                                        \
  F(_mapDimensions, Math::kwVec2fMetaField)                                                     \
  F(_windowDimensions, Math::kwVec2fMetaField)                                                  \
  F(_windowMin, Math::kwVec2fMetaField)                                                         \
  F(_windowMax, Math::kwVec2fMetaField)                                                         \
  F(_windowStartSampleX, Core::kwIntMetaField)                                                  \
  F(_windowStartSampleY, Core::kwIntMetaField)                                                  \
  F(_mapSamplesX, Core::kwIntMetaField)                                                         \
  F(_mapSamplesY, Core::kwIntMetaField)                                                         \
  F(_windowSamplesX, Core::kwIntMetaField)                                                      \
  F(_windowSamplesY, Core::kwIntMetaField)                                                      \
  F(_visualizationImage, Core::kwObjectRefMetaField, RefersToLater<Gfx::kwImage2>(), Core::kwConstruct()) \
  F(_currentBuffer, Core::kwIntMetaField)                                                       \
  KW_CDM_STATIC(F, _numBuffers, Core::kwIntMetaField)                                           \
  F(_diffusionMap, Core::kwVectorMetaField, Core::kwVectorOf<Core::kwFloatMetaField>())         \
  F(_emitterMap, Core::kwVectorMetaField, Core::kwVectorOf<Core::kwFloatMetaField>())           \
  F(_staticBlockerMap, Core::kwVectorMetaField, Core::kwVectorOf<Core::kwBoolMetaField>())      \
  F(_dynamicBlockerMap, Core::kwVectorMetaField, Core::kwVectorOf<Core::kwFloatMetaField>())

// A reflected data object: registered and stored in files, not read by the
// framework.
class kwCollaborativeDiffusionMap : public Core::kwNamedObject {
  KW_CLASS(kwCollaborativeDiffusionMap, Core::kwNamedObject, KW_FIELDS_kwCollaborativeDiffusionMap)
 public:
  kwCollaborativeDiffusionMap() = default;
  void userRelease() override;

  bool _configured = false;
  bool _enableDebug = false;
  Math::kwVec2f _mapMax{0.0f, 0.0f};
  Math::kwVec2f _mapMin{0.0f, 0.0f};
  Math::kwVec2f _mapSpacing{0.0f, 0.0f};
  Math::kwVec2f _mapDimensions{0.0f, 0.0f};
  Math::kwVec2f _windowDimensions{0.0f, 0.0f};
  Math::kwVec2f _windowMin{0.0f, 0.0f};
  Math::kwVec2f _windowMax{0.0f, 0.0f};
  int _windowStartSampleX = 0;
  int _windowStartSampleY = 0;
  int _mapSamplesX = 0;
  int _mapSamplesY = 0;
  int _windowSamplesX = 0;
  int _windowSamplesY = 0;
  Gfx::kwImage2* _visualizationImage = nullptr;  // counted; made with the map
  int _currentBuffer = 0;
  static inline int _numBuffers = 2;
  Core::kwVector<float> _diffusionMap;
  Core::kwVector<float> _emitterMap;
  Core::kwVector<bool> _staticBlockerMap;
  Core::kwVector<float> _dynamicBlockerMap;
};
