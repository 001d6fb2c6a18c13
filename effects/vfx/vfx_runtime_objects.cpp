#include "effects/vfx/vfx_runtime_objects.h"

#include "core/object/fields/memory_ref_kind.h"
#include "effects/vfx/vfx_primitive_instance.h"
#include "render/scene/scene_nodes.h"
#include "render/transform/transform_nodes.h"

namespace Vfx {

namespace {

// The instance list's _data holds raw pointers: the records are plain
// memory of the instance pools, never counted.
void instanceListElements(Core::kwMetaObject* meta) {
  Core::kwReplaceElementField(meta, "_data", Core::kwRawRefMetaField::getGenericMetaFieldSafe(), false,
                              &kwVfxPrimitiveInstanceList::_dataMetaField);
}

}  // namespace

Math::kwMatrix44f kwVfxIdentity() {
  Math::kwMatrix44f m;
  m.makeIdentity();
  return m;
}

KW_REGISTER_CLASS(kwVfxRuntimeObject, KW_NO_FIELDS, ::Core::kwAbstract{})
KW_REGISTER_CLASS(kwVfxBolt, KW_FIELDS_kwVfxBolt)
KW_REGISTER_CLASS(kwVfxPrimitive, KW_FIELDS_kwVfxPrimitive, ::Core::kwAbstract{})
KW_REGISTER_CLASS(kwVfxLine, KW_FIELDS_kwVfxLine)
KW_REGISTER_CLASS(kwVfxBezier, KW_NO_FIELDS)
KW_REGISTER_CLASS(kwVfxCylinder, KW_NO_FIELDS)
KW_REGISTER_CLASS(kwVfxDecal, KW_FIELDS_kwVfxDecal)
KW_REGISTER_CLASS(kwVfxPlacedPrimitive, KW_FIELDS_kwVfxPlacedPrimitive)
KW_REGISTER_CLASS(kwVfxModel, KW_FIELDS_kwVfxModel)
KW_REGISTER_CLASS(kwVfxSprite, KW_NO_FIELDS)
KW_REGISTER_CLASS(kwVfxSubEffect, KW_FIELDS_kwVfxSubEffect)
KW_REGISTER_CLASS(kwVfxTrail, KW_NO_FIELDS)
KW_REGISTER_CLASS(kwVfxSpawnLocation, KW_FIELDS_kwVfxSpawnLocation)
KW_REGISTER_CLASS(kwVfxVolumetricSpawnLocation, KW_NO_FIELDS, ::Core::kwAbstract{})
KW_REGISTER_CLASS(kwVfxBoxSpawnLocation, KW_NO_FIELDS)
KW_REGISTER_CLASS(kwVfxCylindricalSpawnLocation, KW_NO_FIELDS)
KW_REGISTER_CLASS(kwVfxSphericalSpawnLocation, KW_NO_FIELDS)
KW_REGISTER_CLASS(kwVfxCompositeSpawnLocation, KW_FIELDS_kwVfxCompositeSpawnLocation)
KW_REGISTER_CLASS(kwVfxSpawnRate, KW_FIELDS_kwVfxSpawnRate, ::Core::kwAbstract{})
KW_REGISTER_CLASS(kwVfxRangedCurveSpawnRate, KW_NO_FIELDS)
KW_REGISTER_CLASS(kwVfxRangedCurveSpawnCount, KW_FIELDS_kwVfxRangedCurveSpawnCount)
KW_REGISTER_CLASS(kwVfxPrimitiveList, KW_NO_FIELDS, ::Core::kwHolds<kwVfxPrimitive>{})
KW_REGISTER_CLASS(kwVfxSpawnLocationList, KW_NO_FIELDS, ::Core::kwHolds<kwVfxSpawnLocation>{})
KW_REGISTER_CLASS(kwVfxSpawnedEffectHandleList, KW_NO_FIELDS)
KW_REGISTER_CLASS(kwVfxPrimitiveInstanceList, KW_NO_FIELDS, ::Core::kwClassStep{&instanceListElements})
KW_REGISTER_CLASS(kwVfxSpawnedEffect, KW_FIELDS_kwVfxSpawnedEffect,
                  ::Core::kwClassStep{&kwVfxSpawnedEffectBitFieldStep})
KW_REGISTER_CLASS(kwVfxSpawnedEffectList, KW_NO_FIELDS, ::Core::kwHolds<kwVfxSpawnedEffect>{})
KW_REGISTER_CLASS(kwVfxTimeInfo, KW_FIELDS_kwVfxTimeInfo)

}  // namespace Vfx
