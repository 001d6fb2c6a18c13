/*
 * Ties the runtime effect classes to the reflection system and publishes the named functions
 * through which the manager's type registry learns how to handle them. Small templates build, per
 * class, an array of name and function pairs; kFunctions wraps such a set as a registration step,
 * and the KW_REGISTER_CLASS lines at the end attach it to its class. Names are looked up along the
 * class chain, so a class lists just what differs from its parent, and a missing entry means that
 * the parent's answer holds. The behaviour of the objects themselves is not implemented here.
 */
#include "effects/vfx/vfx_runtime_objects.h"

#include <array>

#include "core/object/fields/memory_ref_kind.h"
#include "effects/vfx/vfx_manager.h"
#include "effects/vfx/vfx_primitive_instance.h"
#include "effects/vfx/vfx_type_registry.h"
#include "render/scene/scene_nodes.h"
#include "render/transform/transform_nodes.h"

namespace Vfx {

namespace {

// The instance list's _data holds raw pointers: the records are plain
// memory of the instance pools, never counted.
void instanceListElements(Core::kwMetaObject* meta) {
  // Runs as a class step when kwVfxPrimitiveInstanceList registers. The last argument is that
  // class's own static slot, which starts out null.
  Core::kwReplaceElementField(meta, "_data", Core::kwRawRefMetaField::getGenericMetaFieldSafe(), false,
                              &kwVfxPrimitiveInstanceList::_dataMetaField);
}

}  // namespace

// Returned by value because the field list of kwVfxBolt needs an expression for the default of
// _matrix, while makeIdentity changes a matrix in place. The bolt's constructor also sets the
// identity, so a new bolt agrees with its reflected default.
Math::kwMatrix44f kwVfxIdentity() {
  Math::kwMatrix44f m;
  m.makeIdentity();
  return m;
}

// ---- The classes' functions ----

namespace {

// The root is made from no data, so there is nothing to register; the entry exists so that a
// lookup of the name ends in a callable function.
void registerNothing(kwVfxManager* /*manager*/) {}
// Null stands for no data class.
Core::kwMetaObject* noDataType() { return nullptr; }
kwMetaObjectVfxRuntimeObjectInfoHashTable* noTable(kwVfxManager* /*manager*/) { return nullptr; }
// The tables belong to a manager while the published functions belong to a class, so the table is
// read from the manager at the time of the call. Without a manager the answer is null, the same as
// noTable gives.
kwMetaObjectVfxRuntimeObjectInfoHashTable* boltTable(kwVfxManager* m) { return m != nullptr ? m->_boltInfoTable : nullptr; }
// Serves all primitive kinds: PrimitiveFunctions publishes no table of its own, so their lookup
// climbs to kwVfxPrimitive.
kwMetaObjectVfxRuntimeObjectInfoHashTable* primitiveTable(kwVfxManager* m) {
  return m != nullptr ? m->_primitiveInfoTable : nullptr;
}
kwMetaObjectVfxRuntimeObjectInfoHashTable* spawnLocationTable(kwVfxManager* m) {
  return m != nullptr ? m->_spawnLocationInfoTable : nullptr;
}
kwMetaObjectVfxRuntimeObjectInfoHashTable* spawnRateTable(kwVfxManager* m) {
  return m != nullptr ? m->_spawnRateInfoTable : nullptr;
}

// The end of the chain for all runtime classes: the answers here hold for a class when neither it
// nor a nearer parent publishes the name.
struct RootFunctions {
  static std::array<kwVfxFunctionEntry, 3> entries() {
    return {kwVfxEntry("registerVfxType", &registerNothing), kwVfxEntry("getDataType", &noDataType),
            kwVfxEntry("getTypeInfoTable", &noTable)};
  }
};

// registerVfxType and getDataType of a class R made from data D, with the
// family table T when R is a family root.
template <class D, class R, auto Table = nullptr>
struct RuntimeFunctions {
  static auto entries() {
    // The choice must be made at compile time, as the two arrays differ in size and so in return
    // type. Without a table the name is left out rather than published as null, which would hide
    // the parent's: kwVfxBoxSpawnLocation climbs past kwVfxVolumetricSpawnLocation to
    // spawnLocationTable. kwVfxBolt passes itself as both D and R, so its data class is kwVfxBolt.
    if constexpr (Table == nullptr) {
      return std::array<kwVfxFunctionEntry, 2>{kwVfxEntry("registerVfxType", &kwVfxRegisterRuntimeObject<D, R>),
                                               kwVfxEntry("getDataType", &kwVfxClassOf<D>)};
    } else {
      return std::array<kwVfxFunctionEntry, 3>{kwVfxEntry("registerVfxType", &kwVfxRegisterRuntimeObject<D, R>),
                                               kwVfxEntry("getDataType", &kwVfxClassOf<D>),
                                               kwVfxEntry("getTypeInfoTable", Table)};
    }
  }
};

// Defaults for every primitive kind. The kinds below replace the registration, the data class and
// update, and some the vertex figure; the buffer size, the instances per job and the pointer cache
// size are set here alone, so a change to them reaches all kinds.
struct PrimitiveRootFunctions {
  static std::array<kwVfxFunctionEntry, 9> entries() {
    return {kwVfxEntry("registerVfxType",
                       &kwVfxRegisterPrimitive<kwVfxPrimitiveData, kwVfxPrimitive, kwVfxPrimitiveInstancePool>),
            kwVfxEntry("getDataType", &kwVfxClassOf<kwVfxPrimitiveData>),
            kwVfxEntry("getTypeInfoTable", &primitiveTable),
            kwVfxEntry("getVertsPerInstance", &kwVfxConstant<0>),
            kwVfxEntry("getSpuPghBufferSize", &kwVfxConstant<65536>),
            kwVfxEntry("getInstancesPerJob", &kwVfxConstant<256>),
            kwVfxEntry("instancesGetUniquePgh", &kwVfxFlag<false>),
            kwVfxEntry("getSpuPointerCacheSize", &kwVfxConstant<10240>),
            kwVfxEntry("update", &kwVfxPrimitive::updateInline)};
  }
};

// A primitive class R made from data D with records of pool P, batches of
// job kind K; Verts < 0 keeps the parent's figure.
template <class D, class R, class P, const Core::jqJobType* K, int Verts, bool Unique = false>
struct PrimitiveFunctions {
  static auto entries() {
    // These three depend on D, R, P or K and must be published by each kind; an inherited update
    // would run the parent's batches.
    const kwVfxFunctionEntry common[] = {kwVfxEntry("registerVfxType", &kwVfxRegisterPrimitive<D, R, P>),
                                         kwVfxEntry("getDataType", &kwVfxClassOf<D>),
                                         kwVfxEntry("update", &kwVfxUpdatePrimitives<R, K>)};
    // Placed primitives and models pass -1 and so inherit 0 from kwVfxPrimitive. Unique has no
    // effect in this branch.
    if constexpr (Verts < 0) {
      return std::array<kwVfxFunctionEntry, 3>{common[0], common[1], common[2]};
    } else if constexpr (!Unique) {
      // The figure includes two vertices for joining strips: a Bezier has 18 samples x 2 + 2 = 38,
      // a trail 61 x 2 + 2 = 124. If a kind's updateInstance writes a different number, change its
      // figure too.
      return std::array<kwVfxFunctionEntry, 4>{common[0], common[1], common[2],
                                               kwVfxEntry("getVertsPerInstance", &kwVfxConstant<Verts>)};
    } else {
      return std::array<kwVfxFunctionEntry, 5>{common[0], common[1], common[2],
                                               kwVfxEntry("getVertsPerInstance", &kwVfxConstant<Verts>),
                                               kwVfxEntry("instancesGetUniquePgh", &kwVfxFlag<true>)};
    }
  }
};

// One constant step per function set S, holding the address of kwVfxFunctions<S>; S supplies its
// array through a static entries().
template <class S>
constexpr ::Core::kwClassStep kFunctions{&kwVfxFunctions<S>};

using BoltFunctions = RuntimeFunctions<kwVfxBolt, kwVfxBolt, &boltTable>;
using LineFunctions = PrimitiveFunctions<kwVfxLineData, kwVfxLine, kwVfxLineInstancePool, &kwVfxUpdateLineJob, 12>;
using BezierFunctions =
    PrimitiveFunctions<kwVfxBezierData, kwVfxBezier, kwVfxBezierInstancePool, &kwVfxUpdateBezierJob, 38>;
using CylinderFunctions =
    PrimitiveFunctions<kwVfxCylinderData, kwVfxCylinder, kwVfxCylinderInstancePool, &kwVfxUpdateCylinderJob, 50>;
using DecalFunctions =
    PrimitiveFunctions<kwVfxDecalData, kwVfxDecal, kwVfxDecalInstancePool, &kwVfxUpdateDecalJob, 16, true>;
using PlacedFunctions = PrimitiveFunctions<kwVfxPlacedPrimitiveData, kwVfxPlacedPrimitive,
                                           kwVfxPlacedPrimitiveInstancePool, &kwVfxUpdatePlacedPrimitiveJob, -1>;
using ModelFunctions =
    PrimitiveFunctions<kwVfxModelData, kwVfxModel, kwVfxModelInstancePool, &kwVfxUpdateModelJob, -1>;
using SpriteFunctions =
    PrimitiveFunctions<kwVfxSpriteData, kwVfxSprite, kwVfxSpriteInstancePool, &kwVfxUpdateSpriteJob, 10>;
using SubEffectFunctions =
    PrimitiveFunctions<kwVfxSubEffectData, kwVfxSubEffect, kwVfxSubEffectInstancePool, &kwVfxUpdateSubEffectJob, 0>;
using TrailFunctions =
    PrimitiveFunctions<kwVfxTrailData, kwVfxTrail, kwVfxTrailInstancePool, &kwVfxUpdateTrailJob, 124>;
using SpawnLocationFunctions = RuntimeFunctions<kwVfxSpawnLocationData, kwVfxSpawnLocation, &spawnLocationTable>;
using VolumetricFunctions = RuntimeFunctions<kwVfxVolumetricSpawnLocationData, kwVfxVolumetricSpawnLocation>;
using BoxFunctions = RuntimeFunctions<kwVfxBoxSpawnLocationData, kwVfxBoxSpawnLocation>;
using CylindricalFunctions = RuntimeFunctions<kwVfxCylindricalSpawnLocationData, kwVfxCylindricalSpawnLocation>;
using SphericalFunctions = RuntimeFunctions<kwVfxSphericalSpawnLocationData, kwVfxSphericalSpawnLocation>;
using CompositeFunctions = RuntimeFunctions<kwVfxCompositeSpawnLocationData, kwVfxCompositeSpawnLocation>;
using SpawnRateFunctions = RuntimeFunctions<kwVfxSpawnRateData, kwVfxSpawnRate, &spawnRateTable>;
using RateFunctions = RuntimeFunctions<kwVfxRangedCurveSpawnRateData, kwVfxRangedCurveSpawnRate>;
using CountFunctions = RuntimeFunctions<kwVfxRangedCurveSpawnCountData, kwVfxRangedCurveSpawnCount>;

}  // namespace

// Abstract classes still publish functions, because their children inherit them. The lists, the
// spawned effect and the time info do not derive from kwVfxRuntimeObject and publish none. A
// member absent from its class's field list, such as _placed or _sprite, is not reflected.
KW_REGISTER_CLASS(kwVfxRuntimeObject, KW_NO_FIELDS, ::Core::kwAbstract{}, kFunctions<RootFunctions>)
KW_REGISTER_CLASS(kwVfxBolt, KW_FIELDS_kwVfxBolt, kFunctions<BoltFunctions>)
KW_REGISTER_CLASS(kwVfxPrimitive, KW_FIELDS_kwVfxPrimitive, ::Core::kwAbstract{}, kFunctions<PrimitiveRootFunctions>)
KW_REGISTER_CLASS(kwVfxLine, KW_FIELDS_kwVfxLine, kFunctions<LineFunctions>)
KW_REGISTER_CLASS(kwVfxBezier, KW_NO_FIELDS, kFunctions<BezierFunctions>)
KW_REGISTER_CLASS(kwVfxCylinder, KW_NO_FIELDS, kFunctions<CylinderFunctions>)
KW_REGISTER_CLASS(kwVfxDecal, KW_FIELDS_kwVfxDecal, kFunctions<DecalFunctions>)
KW_REGISTER_CLASS(kwVfxPlacedPrimitive, KW_FIELDS_kwVfxPlacedPrimitive, kFunctions<PlacedFunctions>)
KW_REGISTER_CLASS(kwVfxModel, KW_FIELDS_kwVfxModel, kFunctions<ModelFunctions>)
KW_REGISTER_CLASS(kwVfxSprite, KW_NO_FIELDS, kFunctions<SpriteFunctions>)
KW_REGISTER_CLASS(kwVfxSubEffect, KW_FIELDS_kwVfxSubEffect, kFunctions<SubEffectFunctions>)
KW_REGISTER_CLASS(kwVfxTrail, KW_NO_FIELDS, kFunctions<TrailFunctions>)
KW_REGISTER_CLASS(kwVfxSpawnLocation, KW_FIELDS_kwVfxSpawnLocation, kFunctions<SpawnLocationFunctions>)
KW_REGISTER_CLASS(kwVfxVolumetricSpawnLocation, KW_NO_FIELDS, ::Core::kwAbstract{}, kFunctions<VolumetricFunctions>)
KW_REGISTER_CLASS(kwVfxBoxSpawnLocation, KW_NO_FIELDS, kFunctions<BoxFunctions>)
KW_REGISTER_CLASS(kwVfxCylindricalSpawnLocation, KW_NO_FIELDS, kFunctions<CylindricalFunctions>)
KW_REGISTER_CLASS(kwVfxSphericalSpawnLocation, KW_NO_FIELDS, kFunctions<SphericalFunctions>)
KW_REGISTER_CLASS(kwVfxCompositeSpawnLocation, KW_FIELDS_kwVfxCompositeSpawnLocation, kFunctions<CompositeFunctions>)
KW_REGISTER_CLASS(kwVfxSpawnRate, KW_FIELDS_kwVfxSpawnRate, ::Core::kwAbstract{}, kFunctions<SpawnRateFunctions>)
KW_REGISTER_CLASS(kwVfxRangedCurveSpawnRate, KW_NO_FIELDS, kFunctions<RateFunctions>)
KW_REGISTER_CLASS(kwVfxRangedCurveSpawnCount, KW_FIELDS_kwVfxRangedCurveSpawnCount, kFunctions<CountFunctions>)
KW_REGISTER_CLASS(kwVfxPrimitiveList, KW_NO_FIELDS, ::Core::kwHolds<kwVfxPrimitive>{})
KW_REGISTER_CLASS(kwVfxSpawnLocationList, KW_NO_FIELDS, ::Core::kwHolds<kwVfxSpawnLocation>{})
KW_REGISTER_CLASS(kwVfxSpawnedEffectHandleList, KW_NO_FIELDS)
KW_REGISTER_CLASS(kwVfxPrimitiveInstanceList, KW_NO_FIELDS, ::Core::kwClassStep{&instanceListElements})
KW_REGISTER_CLASS(kwVfxSpawnedEffect, KW_FIELDS_kwVfxSpawnedEffect,
                  ::Core::kwClassStep{&kwVfxSpawnedEffectBitFieldStep})
KW_REGISTER_CLASS(kwVfxSpawnedEffectList, KW_NO_FIELDS, ::Core::kwHolds<kwVfxSpawnedEffect>{})
KW_REGISTER_CLASS(kwVfxTimeInfo, KW_FIELDS_kwVfxTimeInfo)

}  // namespace Vfx
