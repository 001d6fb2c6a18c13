/*
 * Shows the live instances of a primitive as placed, tinted copies of one shared scene graph.
 * Activation finds the graph in the data's scene handle, and initInstance hangs a chain above it:
 * attribute set, transform, time transform, then the shared root. Updates then just write the
 * matrix, colour and time bias that the chain already refers to, and deactivateInstance unhooks
 * the chain so that a reused record can be linked afresh. The link from _sceneRoot to the info's
 * root shows or hides all copies at once, and spawn manages it as visibility changes.
 */
#include <cmath>

#include "core/object/containers/element_pool.h"
#include "effects/vfx/vfx_clock.h"
#include "effects/vfx/vfx_manager.h"
#include "effects/vfx/vfx_placed_steps.h"
#include "effects/vfx/vfx_primitive_data.h"
#include "effects/vfx/vfx_runtime_objects.h"
#include "render/attrs/attr.h"
#include "render/attrs/state_attrs.h"
#include "render/scene/scene_nodes.h"
#include "render/transform/transform_nodes.h"

// Model copies: every instance's chain of four nodes over the shared
// model. The nodes come from the manager's object pools the first time a
// record is used and stay with the record (counted) while it is pooled.

namespace Vfx {

using namespace Placed;

namespace {

constexpr const char* kTakeNodes =
    "void Vfx::kwVfxModel::initInstance(Vfx::kwVfxManager *, kwFloat, Vfx::kwVfxPrimitiveInstance *, kwFloat)";

// Null when the primitive has no data or data of another class; the type test has to come before
// the static_cast, which checks nothing itself.
const kwVfxModelData* modelData(const kwVfxPrimitive* primitive) {
  const kwVfxPrimitiveData* data = primitive != nullptr ? primitive->_source : nullptr;
  return data != nullptr && data->isOfType(kwVfxModelData::getClassMetaSafe()) ? static_cast<const kwVfxModelData*>(data)
                                                                              : nullptr;
}

// An object of the pool with a reference of the caller's, or null.
template <class T>
T* takeNode(Core::kwObjectPool* pool) {
  Core::kwObject* object = pool != nullptr ? pool->allocate() : nullptr;
  if (object == nullptr) return nullptr;
  Core::kwObjectAddRef(object);
  // The cast is unchecked, so T has to be the class this pool hands out.
  return static_cast<T*>(object);
}

// Gives a node taken by takeNode back to its pool.
void returnNode(Core::kwObjectPool* pool, Core::kwObject* node) {
  // Null is accepted so that initInstance can hand back all four nodes without asking which of
  // them it got.
  if (node == nullptr) return;
  node->release();
  if (pool != nullptr) pool->deallocate(node);
}

// The group's parent, or null.
Sg::kwNode* parentOf(const Sg::kwNode* node) { return node->getParentCount() > 0 ? node->getParent(0) : nullptr; }

}  // namespace

int kwVfxModel::activate(kwVfxManager* manager, kwVfxPrimitiveInfo* info, kwVfxPrimitiveData* data) {
  const int result = kwVfxPlacedPrimitive::activate(manager, info, data);
  const kwVfxModelData* model = modelData(this);
  if (result != 0 || model == nullptr) return result;
  Core::kwObject* scene = model->_sceneHandle.getObject();
  Sg::kwNode* root = scene != nullptr && scene->isOfType(Sg::kwSceneInfo::getClassMetaSafe())
                         ? static_cast<Sg::kwSceneInfo*>(scene)->_sceneGraph
                         : nullptr;
  // _modelRoot is a counted reference that deactivate gives up. It may end up null, and instances
  // then get their chain with no model below it.
  Core::kwObjectReplaceRef(_modelRoot, root);
  _modelRoot = root;
  if (_modelRoot != nullptr && info != nullptr && info->_sceneRoot != nullptr && _sceneRoot != nullptr) {
    info->_sceneRoot->appendChild(_sceneRoot);
  }
  return result;
}

void kwVfxModel::deactivate(kwVfxManager* manager, kwVfxPrimitiveInfo* info) {
  kwVfxPlacedPrimitive::deactivate(manager, info);
  if (_sceneRoot != nullptr) {
    if (info != nullptr && info->_sceneRoot != nullptr) info->_sceneRoot->removeChild(_sceneRoot);
    // Other parents may still hold the root, so it is taken from them one by one. A parent that is
    // no group, or a negative result from removeChild, ends the loop, which would otherwise find
    // the same parent again.
    while (Sg::kwNode* parent = parentOf(_sceneRoot)) {
      auto* group = dynamic_cast<Sg::kwGroup*>(parent);
      if (group == nullptr || group->removeChild(_sceneRoot) < 0) break;
    }
  }
  Core::kwObjectReleaseAndClear(_modelRoot);
}

void kwVfxModel::initInstance(kwVfxManager* manager, float t, kwVfxPrimitiveInstance* record, float fraction) {
  kwVfxPlacedPrimitive::initInstance(manager, t, record, fraction);
  auto* instance = static_cast<kwVfxModelInstance*>(record);
  // The four node pointers are set together, so a null _transform means this record has no nodes
  // yet; a reused record skips straight to the linking.
  if (instance->_transform == nullptr) {
    auto* attrSet = takeNode<Sg::kwOverrideAttrSet>(manager->_overrideAttrSetPool);
    auto* colour = takeNode<Attrs::kwColorAttr>(manager->_colorAttrPool);
    auto* transform = takeNode<Sg::kwSimpleTransform>(manager->_transformPool);
    auto* time = takeNode<Sg::kwTimeTransform>(manager->_timeTransformPool);
    if (attrSet == nullptr || colour == nullptr || transform == nullptr || time == nullptr) {
      // All four or none: the instance lives on without a copy.
      returnNode(manager->_overrideAttrSetPool, attrSet);
      returnNode(manager->_colorAttrPool, colour);
      returnNode(manager->_transformPool, transform);
      returnNode(manager->_timeTransformPool, time);
      manager->recordOutOfMemory("_kwVfxModelInstanceCount", "%s %s", kTakeNodes, "kwVfxModel");
      // Leaves before any linking. The other methods cope with such a record: deactivateInstance
      // tests _attrSet, and updateInstance tests _colorAttr and _timeTransform.
      return;
    }
    instance->_attrSet = attrSet;
    instance->_colorAttr = colour;
    instance->_transform = transform;
    instance->_timeTransform = time;
    time->_scale = 0.0f;  // the copy's time is its bias alone
    colour->_readOnlyCopy = true;
  }
  if (_sceneRoot != nullptr) _sceneRoot->appendChild(instance->_attrSet);
  if (instance->_attrSet->_attributes != nullptr) instance->_attrSet->_attributes->append(instance->_colorAttr);
  instance->_attrSet->appendChild(instance->_transform);
  // The node points into the record instead of holding a copy, so updateInstance moves the model
  // by writing _matrix. The record must stay where it is while the node is in use.
  instance->_transform->_matrix = &instance->_matrix;
  instance->_transform->appendChild(instance->_timeTransform);
  // The same root becomes a child of every linked copy's time transform, so it has many parents
  // and must not be changed for one instance.
  if (_modelRoot != nullptr) instance->_timeTransform->appendChild(_modelRoot);
  // A reused record still carries the bias of its last life; the copy's time has to start at zero
  // again.
  instance->_timeTransform->_bias = 0.0f;
}

void kwVfxModel::deactivateInstance(kwVfxManager* /*manager*/, kwVfxPrimitiveInstance* record) {
  auto* instance = static_cast<kwVfxModelInstance*>(record);
  // Null for an instance that got no nodes at birth.
  if (instance->_attrSet == nullptr) return;
  if (_sceneRoot != nullptr) _sceneRoot->removeChild(instance->_attrSet);
  if (instance->_attrSet->_attributes != nullptr) instance->_attrSet->_attributes->removeAll();
  // Each level is emptied because initInstance appends again on reuse; a link left here would be
  // there twice. The nodes themselves stay with the record.
  instance->_attrSet->removeAllChildren();
  instance->_transform->removeAllChildren();
  instance->_timeTransform->removeAllChildren();
}

void kwVfxModel::spawn(kwVfxManager* manager, float t, bool allowed) {
  kwVfxPlacedPrimitive::spawn(manager, t, allowed);
  const kwVfxModelData* data = modelData(this);
  if (_sceneRoot == nullptr || data == nullptr) return;
  Sg::kwNode* parent = parentOf(_sceneRoot);
  // The base spawn step has already run, so being hidden or culled takes the copies out of the
  // scene without stopping that step.
  if (!data->isVisible() || isCulled()) {
    if (auto* group = dynamic_cast<Sg::kwGroup*>(parent)) group->removeChild(_sceneRoot);
    return;
  }
  // A root that still has a parent is in the scene already; appending it again would add a second
  // link.
  if (_modelRoot == nullptr || parent != nullptr || manager->_primitiveInfoTable == nullptr) return;
  Core::kwSmartPointer<kwVfxPrimitiveInfo> info;
  // The info passed to activate is not kept, so it is looked up again by the class of the data.
  if (manager->_primitiveInfoTable->lookupPrimitive(
          Core::kwSmartPointer<Core::kwMetaObject>(kwVfxModelData::getClassMetaSafe()), info) &&
      info.get()->_sceneRoot != nullptr) {
    info.get()->_sceneRoot->appendChild(_sceneRoot);
  }
}

void kwVfxModel::updateInstance(kwVfxManager* manager, Sg::kwProcGeometryHelper* helper,
                                kwVfxPrimitiveInstance* record) {
  kwVfxPlacedPrimitive::updateInstance(manager, helper, record);
  const kwVfxModelData* data = modelData(this);
  if (data == nullptr) return;
  auto* instance = static_cast<kwVfxModelInstance*>(record);
  Utils::kwRandomState& random = instance->_rng;
  const float t = lifeFraction(instance);
  const Math::kwVec4f colour = kwVfxEvaluateColor(data->_red, data->_green, data->_blue, data->_alpha, t, random);
  Math::kwMatrix44f m;
  computeInstanceMatrix(m, manager, t, instance);
  float scale[3];
  if (data->useUniformScale()) {
    // One evaluation serves all three axes, so a random part of the curve cannot make them differ.
    scale[0] = scale[1] = scale[2] = curveAt(data->_scale, t, random);
  } else {
    scale[0] = curveAt(data->_scale, t, random);
    scale[1] = curveAt(data->_scaleY, t, random);
    scale[2] = curveAt(data->_scaleZ, t, random);
  }
  // Rows 0 to 2 are the model's own axes, so the scale acts before the rotation, and the position
  // in row 3 is untouched. A scale of (2, 1, 1) doubles row 0 alone.
  for (int row = 0; row < 3; ++row) {
    for (int c = 0; c < 4; ++c) m.m[row][c] *= scale[row];
  }
  instance->_matrix = m;
  if (instance->_colorAttr != nullptr) instance->_colorAttr->_color = colour;
  if (instance->_timeTransform != nullptr) {
    // With the time scale at 0, the bias is the model's whole time: it adds up the frame deltas
    // since birth, so copies born at different moments play at different points.
    instance->_timeTransform->_bias = kwVfxWrappedAdd(instance->_timeTransform->_bias, manager->_timeInfo->_delta);
  }
}

}  // namespace Vfx
