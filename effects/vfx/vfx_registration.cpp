/*
 * Brings the effect module's reflection data into being at start-up. One function registers the
 * enums and then asks class after class for its meta object, which is what makes a class register
 * itself; the returned pointers are not used. The calls run in the written order on the calling
 * thread, and nothing is kept here between calls. What a class registers (fields, named functions,
 * extra steps) stands with that class; for the runtime objects it is the KW_REGISTER_CLASS lines
 * in vfx_runtime_objects.cpp.
 */
#include "effects/vfx/vfx_registration.h"

#include "effects/vfx/vfx_decal_matrix_attr.h"
#include "effects/vfx/vfx_effect.h"
#include "effects/vfx/vfx_enums.h"
#include "effects/vfx/vfx_manager.h"
#include "effects/vfx/vfx_primitive_data.h"
#include "effects/vfx/vfx_primitive_instance.h"
#include "effects/vfx/vfx_runtime_objects.h"
#include "effects/vfx/vfx_spawn_data.h"
#include "effects/vfx/vfx_value_kinds.h"

namespace Vfx {

// A class added to the module needs its own entry in the list below as well as its
// KW_REGISTER_CLASS line, since this step asks for the listed classes by type and does not search
// for others.
void kwRegisterVfxClasses() {
  // Comes before the classes, so that a class which looks up one of these enums while it registers
  // already finds it.
  kwRegisterVfxEnums();
  // The work happens while the braced list is built: its elements are evaluated from left to
  // right, and all of them before the first pass of the loop. Every element must have the very
  // same pointer type, or the list's type cannot be deduced. Parents do not always come first:
  // kwVfxSpawnedEffect stands before its parent kwVfxPrimitiveList, and runtime classes stand
  // before the data classes they are made from.
  for (Core::kwMetaObject* meta : {
           // Value and record kinds.
           kwRangedFloatMetaField::getClassMetaSafe(), kwRangedVectorMetaField::getClassMetaSafe(),
           kwRangedQuadraticMetaField::getClassMetaSafe(), kwVfxRangedCurveMetaField::getClassMetaSafe(),
           kwVfxAnimatedFrameInstanceMetaField::getClassMetaSafe(), kwVfxCurveKeyframeMetaField::getClassMetaSafe(),
           // Runtime classes, lists and pools.
           kwVfxRuntimeObject::getClassMetaSafe(), kwVfxBolt::getClassMetaSafe(), kwVfxPrimitive::getClassMetaSafe(),
           kwVfxLine::getClassMetaSafe(), kwVfxBezier::getClassMetaSafe(), kwVfxCylinder::getClassMetaSafe(),
           kwVfxDecal::getClassMetaSafe(), kwVfxPlacedPrimitive::getClassMetaSafe(), kwVfxModel::getClassMetaSafe(),
           kwVfxSprite::getClassMetaSafe(), kwVfxSubEffect::getClassMetaSafe(), kwVfxTrail::getClassMetaSafe(),
           kwVfxSpawnLocation::getClassMetaSafe(), kwVfxVolumetricSpawnLocation::getClassMetaSafe(),
           kwVfxBoxSpawnLocation::getClassMetaSafe(), kwVfxCylindricalSpawnLocation::getClassMetaSafe(),
           kwVfxSphericalSpawnLocation::getClassMetaSafe(), kwVfxCompositeSpawnLocation::getClassMetaSafe(),
           kwVfxSpawnRate::getClassMetaSafe(), kwVfxRangedCurveSpawnRate::getClassMetaSafe(),
           kwVfxRangedCurveSpawnCount::getClassMetaSafe(), kwVfxSpawnedEffect::getClassMetaSafe(),
           kwVfxTimeInfo::getClassMetaSafe(), kwVfxPrimitiveList::getClassMetaSafe(),
           kwVfxSpawnedEffectList::getClassMetaSafe(), kwVfxSpawnLocationList::getClassMetaSafe(),
           kwVfxSpawnedEffectHandleList::getClassMetaSafe(), kwVfxPrimitiveInstanceList::getClassMetaSafe(),
           kwVfxPrimitiveInstancePool::getClassMetaSafe(), kwVfxLineInstancePool::getClassMetaSafe(),
           kwVfxCylinderInstancePool::getClassMetaSafe(), kwVfxBezierInstancePool::getClassMetaSafe(),
           kwVfxDecalInstancePool::getClassMetaSafe(), kwVfxPlacedPrimitiveInstancePool::getClassMetaSafe(),
           kwVfxSpriteInstancePool::getClassMetaSafe(), kwVfxTrailInstancePool::getClassMetaSafe(),
           kwVfxSubEffectInstancePool::getClassMetaSafe(), kwVfxModelInstancePool::getClassMetaSafe(),
           kwVfxDecalMatrixAttr::getClassMetaSafe(),
           // The effect data.
           kwVfxEffect::getClassMetaSafe(), kwVfxPrimitiveDataList::getClassMetaSafe(),
           kwVfxPrimitiveData::getClassMetaSafe(), kwVfxAnimatedFrame::getClassMetaSafe(),
           kwVfxBudget::getClassMetaSafe(), kwVfxSpawnLocationData::getClassMetaSafe(),
           kwVfxVolumetricSpawnLocationData::getClassMetaSafe(), kwVfxBoxSpawnLocationData::getClassMetaSafe(),
           kwVfxCylindricalSpawnLocationData::getClassMetaSafe(), kwVfxSphericalSpawnLocationData::getClassMetaSafe(),
           kwVfxCompositeSpawnLocationData::getClassMetaSafe(), kwVfxSpawnLocationDataList::getClassMetaSafe(),
           kwVfxSpawnRateData::getClassMetaSafe(), kwVfxRangedCurveSpawnCountData::getClassMetaSafe(),
           kwVfxRangedCurveSpawnRateData::getClassMetaSafe(), kwVfxLineData::getClassMetaSafe(),
           kwVfxBezierData::getClassMetaSafe(), kwVfxCylinderData::getClassMetaSafe(),
           kwVfxDecalData::getClassMetaSafe(), kwVfxPlacedPrimitiveData::getClassMetaSafe(),
           kwVfxModelData::getClassMetaSafe(), kwVfxSpriteData::getClassMetaSafe(),
           kwVfxSubEffectData::getClassMetaSafe(), kwVfxTrailData::getClassMetaSafe(),
           // The manager's classes.
           kwVfxRuntimeObjectPool::getClassMetaSafe(), kwVfxRuntimeObjectInfo::getClassMetaSafe(),
           kwVfxPrimitiveInfo::getClassMetaSafe(), kwMetaObjectVfxRuntimeObjectInfoHashTable::getClassMetaSafe(),
           kwMetaObjectPrimitiveInfoHashTable::getClassMetaSafe(),
           kwNonRefCountedMetaObjectGroupHashTable::getClassMetaSafe(), kwVfxManager::getClassMetaSafe()}) {
    (void)meta;
  }
}

}  // namespace Vfx
