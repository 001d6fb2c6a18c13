/*
 * Edits the single-child chain that runs from a model's root node down to its scene. setNode swaps
 * the scene at the bottom and leaves the extra nodes in place, while getExtraNode slips a new
 * group in directly under the root. Both walk the chain with firstChild and detach with
 * removeAllChildren, so they rely on each chain node having just one child.
 */
#include "render/model/model.h"

#include "core/object/meta/meta_object.h"
#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"
#include "render/attrs/attr_queue.h"

namespace Render {

namespace {

// Gives null for a null node as well as for a leaf, so the walks below end without checks of their
// own.
Sg::kwNode* firstChild(Sg::kwNode* node) {
  if (node == nullptr || !node->hasChildren()) return nullptr;
  return static_cast<Sg::kwGroup*>(node)->getChild(0);
}

}  // namespace

bool kwModel::setNode(Sg::kwNode* node) {
  if (_scene != nullptr) {
    Sg::kwNode* keep = _scene;  // the model's reference outlives the removal
    if (keep->getParentCount() > 0) {
      if (Sg::kwNode* parent = keep->getParent(0); parent != nullptr && parent->getMeta()->isOfType(Sg::kwGroup::getClassMetaSafe())) {
        static_cast<Sg::kwGroup*>(parent)->removeAllChildren();
      }
    }
    _scene = nullptr;
    Core::kwObjectRelease(keep);
    // The techniques and the geometry flag describe the scene that has just gone, so they are
    // dropped with it.
    Core::kwObjectReleaseAndClear(_techniques);
    _hasNonMaterialGeometry = false;
  }
  if (node == nullptr) return true;
  Sg::kwNode* deepest = _transform;
  while (Sg::kwNode* next = firstChild(deepest)) deepest = next;
  if (deepest != nullptr && deepest->getMeta()->isOfType(Sg::kwGroup::getClassMetaSafe()) &&
      static_cast<Sg::kwGroup*>(deepest)->appendChild(node) < 0) {
    return false;  // a full pool: the model keeps no scene
  }
  Core::kwObjectAddRef(node);
  _scene = node;
  return true;
}

Sg::kwNode* kwModel::getExtraNode(Core::kwMetaObject* nodeClass) {
  if (nodeClass == nullptr || _transform == nullptr) return nullptr;
  // Stopping at the scene keeps a node inside it from being taken for an extra node when its class
  // matches.
  for (Sg::kwNode* at = firstChild(_transform); at != nullptr && at != _scene; at = firstChild(at)) {
    if (at->getMeta() == nodeClass) return at;
  }
  auto* made = static_cast<Sg::kwNode*>(nodeClass->createInstance(getMemoryPool()));
  if (made == nullptr) return nullptr;
  if (!made->getMeta()->isOfType(Sg::kwGroup::getClassMetaSafe())) {
    made->release();
    return nullptr;
  }
  auto* group = static_cast<Sg::kwGroup*>(made);
  if (_transform->hasChildren()) {
    // The old chain goes under the new group before the root drops it, so a parent holds it
    // throughout.
    group->appendChild(_transform->getChild(0));
    _transform->removeAllChildren();
  }
  _transform->appendChild(group);
  group->release();  // the root holds it
  return group;
}

void kwModel::setTransformMatrix(const Math::kwMatrix44f* matrix) {
  if (_transform == nullptr) return;
  _transform->_matrix = matrix != nullptr ? *matrix : Sg::kSceneIdentity;
}

void kwModel::userRelease() {
  if (_attrQueue != nullptr && _attrQueue->isThreaded() && _transform != nullptr) {
    _attrQueue->deferRelease(_transform->_attributes);
    _attrQueue->deferRelease(_transform->_overrideAttributes);
  }
  kwNamedObject::userRelease();
}

KW_REGISTER_CLASS(kwModel, KW_FIELDS_kwModel)
KW_REGISTER_CLASS(kwModelList, KW_NO_FIELDS, Core::kwHolds<kwModel>{})

}  // namespace Render
