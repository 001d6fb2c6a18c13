/*
 * Registers the nine primitive data classes with the object system and supplies the functions
 * behind their property fields. Registration passes each class its field table plus steps that
 * finish fields the table can't describe alone, such as bit fields and a subclass's own copy of an
 * inherited field. The setters do more than store: they normalise axes, raise a flag or derive a
 * scene handle from a model name. Motion path names go through the same model lookup as model
 * names, then on to a search of the scene graph for a transform node.
 */
#include "effects/vfx/vfx_primitive_data.h"

#include <cmath>
#include <cstring>

#include "core/io/file_path.h"
#include "core/object/handles/handle_name.h"
#include "core/object/handles/name.h"
#include "core/runtime/memory/pool_ids.h"
#include "render/scene/material_classes.h"
#include "render/scene/scene_nodes.h"
#include "render/transform/transform_nodes.h"

namespace Vfx {

namespace {

// The subclass's own copy of an inherited field, in the inherited field's
// place (the parent keeps its field).
template <class K>
void ownCopy(Core::kwMetaObject* meta, const char* name) {
  Core::kwOverride<K>(name).applyToClass(meta);
}

// The own copy of the line data's _isBillboard: the same bit of
// _lineFlags, read and written as a bool, default true.
void ownBillboardBit(Core::kwMetaObject* meta) {
  // The copy is made before the lookup below, so that the lookup finds this class's field. In the
  // other order the shift, storage and default would be written to the parent's field.
  ownCopy<Core::kwBitFieldMetaField>(meta, "_isBillboard");
  auto* bit = dynamic_cast<Core::kwBitFieldMetaField*>(meta->getMetaFieldByName("_isBillboard"));
  Core::kwMetaField* storage = meta->getMetaFieldByName("_lineFlags");
  // Missing either field, the copy stays as ownCopy made it, with no shift, storage or default set
  // here.
  if (bit == nullptr || storage == nullptr) return;
  // Shift 5 and width 1 pick mask 0x20: the initial _lineFlags of 0x20 reads as (0x20 >> 5) & 1 =
  // 1.
  bit->_shift = 5;
  bit->_bits = 1;
  bit->bindStorage(storage);
  // If the pool yields no object, only the bool assignment field is left out; the default below is
  // still set.
  if (Core::kwBoolMetaField* assignment =
          Core::kwBoolMetaField::instantiateFromPool(Core::kwGetMemoryPool(Core::kwPoolIdMetaData))) {
    bit->setAssignmentMetaField(assignment);
    Core::kwObjectRelease(assignment);
  }
  bit->setDefault(true);
}

// Changes only the meta object. The values stay in the members inherited from kwVfxLineData, so no
// second offset or flag word exists in an instance.
void bezierOwnFields(Core::kwMetaObject* meta) {
  ownCopy<kwVfxRangedCurveMetaField>(meta, "_startOffset");
  ownCopy<kwVfxRangedCurveMetaField>(meta, "_endOffset");
  ownBillboardBit(meta);
}

// Normalised as the effect code normalises: divided by sqrt(x^2 + y^2 + z^2
// + FLT_MIN), so a zero vector stays zero.
Math::kwVec3f normalisedByReciprocal(const Math::kwVec3f& v) {
  // For (0, 3, 4) the added term vanishes beside 25, giving length 5 and (0, 0.6, 0.8). For zero
  // the length is about 1.08e-19, so the division stays finite. A vector whose squared length is
  // near FLT_MIN comes out shorter than one.
  const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z + 1.17549435e-38f);
  const float inverse = 1.0f / length;
  return Math::kwVec3f(v.x * inverse, v.y * inverse, v.z * inverse);
}

}  // namespace

// A bit field step is passed just for the classes whose own table has bit fields. The cylinder has
// none, but passes ownBillboardBit for its copy of the inherited bit.
KW_REGISTER_CLASS(kwVfxLineData, KW_FIELDS_kwVfxLineData, ::Core::kwClassStep{&kwVfxLineDataBitFieldStep})
KW_REGISTER_CLASS(kwVfxBezierData, KW_FIELDS_kwVfxBezierData, ::Core::kwClassStep{&kwVfxBezierDataBitFieldStep},
                  ::Core::kwClassStep{&bezierOwnFields})
KW_REGISTER_CLASS(kwVfxCylinderData, KW_FIELDS_kwVfxCylinderData, ::Core::kwClassStep{&ownBillboardBit})
KW_REGISTER_CLASS(kwVfxDecalData, KW_FIELDS_kwVfxDecalData, ::Core::kwClassStep{&kwVfxDecalDataBitFieldStep})
KW_REGISTER_CLASS(kwVfxPlacedPrimitiveData, KW_FIELDS_kwVfxPlacedPrimitiveData,
                  ::Core::kwClassStep{&kwVfxPlacedPrimitiveDataBitFieldStep})
KW_REGISTER_CLASS(kwVfxModelData, KW_FIELDS_kwVfxModelData, ::Core::kwClassStep{&kwVfxModelDataBitFieldStep})
KW_REGISTER_CLASS(kwVfxSpriteData, KW_FIELDS_kwVfxSpriteData, ::Core::kwClassStep{&kwVfxSpriteDataBitFieldStep})
KW_REGISTER_CLASS(kwVfxSubEffectData, KW_FIELDS_kwVfxSubEffectData)
KW_REGISTER_CLASS(kwVfxTrailData, KW_FIELDS_kwVfxTrailData, ::Core::kwClassStep{&kwVfxTrailDataBitFieldStep})

// ---- Placed data ----

void kwVfxGetRotationAxis(const Core::kwObject* owner, void* value) {
  *static_cast<Math::kwVec3f*>(value) = static_cast<const kwVfxPlacedPrimitiveData*>(owner)->_rotationAxisInternal;
}
void kwVfxSetRotationAxis(Core::kwObject* owner, const void* value) {
  auto* data = static_cast<kwVfxPlacedPrimitiveData*>(owner);
  data->_rotationAxisInternal = normalisedByReciprocal(*static_cast<const Math::kwVec3f*>(value));
  // On a new object this turns 0x01014C60 into 0x01014D60. The setter never clears the bit.
  data->_placedPrimitiveFlags |= 1u << 8;  // _isRotated, whatever the vector was
}

void kwVfxGetBillboardAxis(const Core::kwObject* owner, void* value) {
  *static_cast<Math::kwVec3f*>(value) = static_cast<const kwVfxPlacedPrimitiveData*>(owner)->_orientationInfo;
}
// Replaces whatever Euler angles were held, since both properties share _orientationInfo.
void kwVfxSetBillboardAxis(Core::kwObject* owner, const void* value) {
  static_cast<kwVfxPlacedPrimitiveData*>(owner)->_orientationInfo = normalisedByReciprocal(*static_cast<const Math::kwVec3f*>(value));
}

void kwVfxGetEulerAngles(const Core::kwObject* owner, void* value) {
  *static_cast<Math::kwVec3f*>(value) = static_cast<const kwVfxPlacedPrimitiveData*>(owner)->_orientationInfo;
}
// Angles must not be normalised: (0, 90, 0) would become (0, 1, 0).
void kwVfxSetEulerAngles(Core::kwObject* owner, const void* value) {
  static_cast<kwVfxPlacedPrimitiveData*>(owner)->_orientationInfo = *static_cast<const Math::kwVec3f*>(value);
}

Core::kwHandle kwVfxSceneInfoHandle(const char* modelPath) {
  Core::kwHandle handle;
  if (modelPath == nullptr || modelPath[0] == '\0') return handle;
  Core::kwFilePath* path = Core::kwFilePath::instantiate(nullptr);
  if (path == nullptr) return handle;
  // A nonzero result from set, or a path with no file part, leaves the handle empty.
  if (path->set(modelPath) == 0 && path->getFile()[0] != '\0') {
    handle = Core::kwHandle(Core::kwHandleName(Core::kwName(path->getFile()), Core::kwName("kwSceneInfo0")));
  }
  // Released after the handle name is built from getFile(), and on the failing branch too.
  Core::kwObjectRelease(path);
  return handle;
}

void kwVfxLoadMotionPath(kwVfxPlacedPrimitiveData* data) {
  if (data == nullptr) return;
  // Dropped first, so that any early return below leaves an empty path and not the one of the
  // previous names.
  data->_motionPath.release();
  if (data->_motionModelName.isEmpty() || data->_motionPathName.isEmpty()) return;
  Core::kwHandle scene = kwVfxSceneInfoHandle(data->_motionModelName.c_str());
  Core::kwObject* object = scene.getObject();
  // The type is checked before the static_cast, as the handle finds its object by name alone.
  if (object == nullptr || !object->isOfType(Sg::kwSceneInfo::getClassMetaSafe())) return;
  Sg::kwNode* root = static_cast<Sg::kwSceneInfo*>(object)->_sceneGraph;
  Sg::kwNode* node = root != nullptr ? Sg::kwNode::findNode(root, data->_motionPathName.c_str(),
                                                            Sg::kwTransform::getClassMetaSafe())
                                     : nullptr;
  if (node != nullptr) data->_motionPath.assignObject(node);
}

void kwVfxMotionPathNamesChanged(Core::kwObject* owner) {
  if (owner != nullptr && owner->isOfType(kwVfxPlacedPrimitiveData::getClassMetaSafe())) {
    kwVfxLoadMotionPath(static_cast<kwVfxPlacedPrimitiveData*>(owner));
  }
}

// ---- Model data ----

void kwVfxGetModelName(const Core::kwObject* owner, void* value) {
  *static_cast<Core::kwStringRef*>(value) = static_cast<const kwVfxModelData*>(owner)->_modelNameInternal;
}
void kwVfxSetModelName(Core::kwObject* owner, const void* value) {
  auto* data = static_cast<kwVfxModelData*>(owner);
  data->_modelNameInternal = *static_cast<const Core::kwStringRef*>(value);
  // Name and handle change together here. An empty or unusable name assigns an empty handle, so
  // the previous model's scene does not linger.
  data->_sceneHandle = kwVfxSceneInfoHandle(data->_modelNameInternal.c_str());
}

void kwVfxGetModelScale(const Core::kwObject* owner, void* value) {
  // Copies the curve byte for byte, so value must span a whole kwVfxRangedCurve, and the curve
  // must stay trivially copyable.
  std::memcpy(value, &static_cast<const kwVfxModelData*>(owner)->_scale, sizeof(kwVfxRangedCurve));
}
void kwVfxSetModelScale(Core::kwObject* owner, const void* value) {
  std::memcpy(&static_cast<kwVfxModelData*>(owner)->_scale, value, sizeof(kwVfxRangedCurve));
}

// ---- Sprite data ----

void kwVfxGetSpriteSize2(const Core::kwObject* owner, void* value) {
  std::memcpy(value, &static_cast<const kwVfxSpriteData*>(owner)->_size2, sizeof(kwVfxRangedCurve));
}
void kwVfxSetSpriteSize2(Core::kwObject* owner, const void* value) {
  // Leaves _useAspectRatioForHeight alone, so the same number can mean a height or a ratio,
  // depending on that flag.
  std::memcpy(&static_cast<kwVfxSpriteData*>(owner)->_size2, value, sizeof(kwVfxRangedCurve));
}

}  // namespace Vfx
