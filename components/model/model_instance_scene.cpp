// The entity's own top of a shared model scene, and the material
// replacements acting on its copies of material nodes.

#include <algorithm>
#include <unordered_set>
#include <vector>

#include "components/model/model_component.h"
#include "render/anim/animation_combiner.h"
#include "render/scene/material_classes.h"
#include "render/transform/transform_nodes.h"

namespace {

bool isExactly(const Sg::kwNode* node, Core::kwMetaObject* meta) { return node != nullptr && node->getMeta() == meta; }

Sg::kwGroup* asGroup(Sg::kwNode* node) {
  return node != nullptr && node->isOfType(Sg::kwGroup::getClassMetaSafe()) ? static_cast<Sg::kwGroup*>(node) : nullptr;
}

// Depth first, pre-order, children in order: the first node of the class
// (or derived). Each node is looked at once, however often it is shared.
Sg::kwNode* findNodeOfType(Sg::kwNode* root, Core::kwMetaObject* type) {
  std::unordered_set<const Sg::kwNode*> seen;
  std::vector<Sg::kwNode*> stack{root};
  while (!stack.empty()) {
    Sg::kwNode* node = stack.back();
    stack.pop_back();
    if (node == nullptr || !seen.insert(node).second) continue;
    if (node->isOfType(type)) return node;
    if (Sg::kwGroup* group = asGroup(node)) {
      for (int i = group->getChildCount() - 1; i >= 0; --i) stack.push_back(group->getChild(i));
    }
  }
  return nullptr;
}

bool hasChildExactly(const Sg::kwGroup* group, Core::kwMetaObject* meta) {
  for (int i = 0; i < group->getChildCount(); ++i) {
    if (isExactly(group->getChild(i), meta)) return true;
  }
  return false;
}

template <class T>
void shareRef(T*& field, T* value) {
  Core::kwObjectReplaceRef(field, value);
  field = value;
}

}  // namespace

void ModelComponent::attach(Sg::kwGroup* target, Sg::kwNode* child) {
  if (target == nullptr || target->appendChild(child) < 0) _instanceIncomplete = true;
}

// Every child of the source appended to the target (shared).
void ModelComponent::shareChildren(Sg::kwGroup* target, const Sg::kwGroup* source) {
  for (int i = 0; i < source->getChildCount(); ++i) {
    if (Sg::kwNode* child = source->getChild(i)) attach(target, child);
  }
}

bool ModelComponent::wantsMaterialCopies() const {
  return _materialAssignments.getObject() != nullptr || _useMaterialOverrides;
}

void ModelComponent::makeMaterialLists() {
  Core::kwObjectReleaseAndClear(_materialNodeSourceHandles);
  Core::kwObjectReleaseAndClear(_materialNodes);
  _materialNodeSourceHandles = Sg::kwFxMaterialHandleList::instantiateFromPool(getMemoryPool());
  _materialNodes = MaterialNodeList::instantiateFromPool(getMemoryPool());
  if (!hasMaterialLists()) _instanceIncomplete = true;
}

Sg::kwFxMaterialNode* ModelComponent::copyMaterialNode(const Sg::kwFxMaterialNode* source) {
  auto* copy = Sg::kwFxMaterialNode::instantiateFromPool(getMemoryPool());
  if (copy == nullptr) return nullptr;
  copy->setName(source->getName().c_str());
  copy->_materialInstance = source->_materialInstance;
  return copy;
}

void ModelComponent::recordMaterialCopy(const Sg::kwFxMaterialNode* source, Sg::kwFxMaterialNode* copy) {
  if (!hasMaterialLists()) return;
  // The two lists stay parallel: a copy whose pair cannot be kept spoils
  // the top.
  if (_materialNodeSourceHandles->append(source->_materialInstance) != 0) {
    _instanceIncomplete = true;
    return;
  }
  if (_materialNodes->append(copy) != 0) {
    _materialNodeSourceHandles->remove(_materialNodeSourceHandles->getCount() - 1);
    _instanceIncomplete = true;
  }
}

void ModelComponent::copyChildrenWithMaterials(Sg::kwGroup* target, Sg::kwGroup* source) {
  const bool record = wantsMaterialCopies();
  if (record && !hasMaterialLists()) makeMaterialLists();
  Core::kwMetaObject* materialNode = Sg::kwFxMaterialNode::getClassMetaSafe();
  for (int i = 0; i < source->getChildCount(); ++i) {
    Sg::kwNode* child = source->getChild(i);
    if (child == nullptr) continue;
    if (!isExactly(child, materialNode)) {
      attach(target, child);
      continue;
    }
    auto* shared = static_cast<Sg::kwFxMaterialNode*>(child);
    Sg::kwFxMaterialNode* copy = copyMaterialNode(shared);
    if (copy == nullptr) {
      _instanceIncomplete = true;
      continue;
    }
    attach(target, copy);
    if (record) recordMaterialCopy(shared, copy);
    shareChildren(copy, shared);
    Core::kwObjectRelease(copy);
  }
}

Sg::kwNode* ModelComponent::buildInstanceScene(Sg::kwNode* root, bool& changed) {
  changed = false;
  if (root == nullptr) return nullptr;
  Core::kwObjectAddRef(root);
  Sg::kwGroup* shared = asGroup(root);
  if (shared == nullptr) return root;
  Sg::kwNode* actorFound = findNodeOfType(root, Anim::kwActor2::getClassMetaSafe());
  const bool materials =
      findNodeOfType(root, Sg::kwFxMaterialNode::getClassMetaSafe()) != nullptr && wantsMaterialCopies();
  if (actorFound == nullptr && !materials) return root;

  // The root's own copy; its children come below.
  Sg::kwGroup* copy = nullptr;
  if (isExactly(root, Sg::kwTransform::getClassMetaSafe())) {
    auto* from = static_cast<Sg::kwTransform*>(root);
    auto* made = Sg::kwTransform::instantiateFromPool(getMemoryPool());
    if (made != nullptr) {
      made->setName(from->getName().c_str());
      made->setMatrix(from->_m);
      shareRef(made->_transformInput, from->_transformInput);
      shareRef(made->_transformInput3, from->_transformInput3);
    }
    copy = made;
  } else if (isExactly(root, Sg::kwGroup::getClassMetaSafe())) {
    copy = Sg::kwGroup::instantiateFromPool(getMemoryPool());
  }
  // The copy answers for the shared root's bounds.
  if (copy != nullptr) shareRef(copy->_bound, root->_bound);

  // Gives up the entity's own top: the shared root is used.
  auto sharedRoot = [&]() -> Sg::kwNode* {
    Core::kwObjectRelease(copy);
    changed = false;
    return root;
  };

  if (actorFound != nullptr) {
    Anim::kwActor2* source = nullptr;
    if (isExactly(root, Anim::kwActor2::getClassMetaSafe())) {
      source = static_cast<Anim::kwActor2*>(root);
    } else if (copy != nullptr && shared->getChildCount() > 0 &&
               isExactly(shared->getChild(0), Anim::kwActor2::getClassMetaSafe())) {
      source = static_cast<Anim::kwActor2*>(shared->getChild(0));
    }
    // An actor neither at the root nor as its first child (or below a root
    // with no copy to hold a new one) is not instanced.
    if (source == nullptr) return sharedRoot();
    auto* actor = Anim::kwActor2::instantiateFromPool(getMemoryPool());
    if (actor == nullptr) return sharedRoot();
    actor->setName(source->getName().c_str());
    actor->_flags = source->_flags;
    shareRef(actor->_bound, source->_bound);
    if (auto* combiner = Anim::kwAnimationCombiner2::instantiateFromPool(getMemoryPool())) {
      combiner->setSkeleton(source->_animationSystem != nullptr ? source->_animationSystem->getSkeleton() : nullptr);
      actor->setAnimationSystem(combiner);
      Core::kwObjectRelease(combiner);
    } else {
      _instanceIncomplete = true;
    }
    shareRef(_actor, actor);
    Sg::kwNode* result = actor;
    if (source == root) {
      Core::kwObjectReleaseAndClear(copy);  // the new actor takes the root's place
    } else {
      attach(copy, actor);
      result = copy;
    }
    Core::kwObjectRelease(actor);  // `_actor` and the copy hold it
    Core::kwObjectAddRef(result);
    Core::kwObjectRelease(copy);
    Core::kwObjectRelease(root);
    if (!materials) {
      shareChildren(actor, source);
      return result;
    }
    changed = true;
    if (hasChildExactly(source, Sg::kwFxMaterialNode::getClassMetaSafe())) {
      copyChildrenWithMaterials(actor, source);
      return result;
    }
    if (source->getChildCount() == 1 && isExactly(source->getChild(0), Sg::kwBlendMatrixSelect::getClassMetaSafe())) {
      auto* from = static_cast<Sg::kwBlendMatrixSelect*>(source->getChild(0));
      auto* skinning = Sg::kwBlendMatrixSelect::instantiateFromPool(getMemoryPool());
      if (skinning != nullptr) {
        if (from->_blendMatrixIndices != nullptr && skinning->_blendMatrixIndices != nullptr &&
            skinning->_blendMatrixIndices->append(from->_blendMatrixIndices->getCount(),
                                                  from->_blendMatrixIndices->getData()) != 0) {
          _instanceIncomplete = true;
        }
        skinning->_usePrevious = from->_usePrevious;
        skinning->_skeletonTransform = from->_skeletonTransform;
        skinning->_skeletonInverseTransform = from->_skeletonInverseTransform;
        if (from->_attributes != nullptr && skinning->_attributes != nullptr) {
          for (int i = 0; i < from->_attributes->getCount(); ++i) {
            if (skinning->_attributes->append(from->_attributes->getAt(i)) != 0) _instanceIncomplete = true;
          }
        }
        attach(actor, skinning);
        copyChildrenWithMaterials(skinning, from);
        Core::kwObjectRelease(skinning);
      } else {
        _instanceIncomplete = true;
      }
      return result;
    }
    // No material nodes where they can be copied: the shared root, and the
    // entity's actor drives nothing.
    Core::kwObjectRelease(result);
    Core::kwObjectAddRef(root);
    changed = false;
    return root;
  }

  // No actor: material copies only.
  changed = true;
  if (copy != nullptr) {
    if (!hasChildExactly(shared, Sg::kwFxMaterialNode::getClassMetaSafe())) return sharedRoot();
    copyChildrenWithMaterials(copy, shared);
    Core::kwObjectRelease(root);
    return copy;
  }
  if (!isExactly(root, Sg::kwFxMaterialNode::getClassMetaSafe())) return sharedRoot();
  auto* from = static_cast<Sg::kwFxMaterialNode*>(root);
  Sg::kwFxMaterialNode* material = copyMaterialNode(from);
  if (material == nullptr) return sharedRoot();
  if (!hasMaterialLists()) makeMaterialLists();
  recordMaterialCopy(from, material);
  shareChildren(material, from);
  Core::kwObjectRelease(root);
  return material;
}

void ModelComponent::applyMaterialAssignment(const Core::kwHandle& source, const Core::kwHandle& target) {
  if (!hasMaterialLists()) return;
  Core::kwHandle wanted = source;
  const Core::kwHandle::Data* record = wanted.getInternalData();
  if (record == nullptr) return;
  const int count = std::min(_materialNodeSourceHandles->getCount(), _materialNodes->getCount());
  for (int i = 0; i < count; ++i) {
    Core::kwHandle from = (*_materialNodeSourceHandles)[i];
    if (from.getInternalData() != record) continue;
    if (Sg::kwFxMaterialNode* copy = _materialNodes->getAt(i)) copy->_materialInstance = target;
  }
}

namespace {

bool sceneHasMaterialNode(const Render::kwModel* model) {
  return model != nullptr && model->_scene != nullptr &&
         findNodeOfType(model->_scene, Sg::kwFxMaterialNode::getClassMetaSafe()) != nullptr;
}

}  // namespace

void ModelComponent::reloadMaterialAssignments() {
  Core::kwObject* object = _materialAssignments.getObject();
  auto* assignments = object != nullptr && object->isOfType(MaterialSlotAssignmentList::getClassMetaSafe())
                          ? static_cast<MaterialSlotAssignmentList*>(object)
                          : nullptr;
  if (assignments != nullptr && _model != nullptr && _model->_scene != nullptr) {
    if (!hasMaterialLists() && sceneHasMaterialNode(_model)) {
      // Taken again with copies (which applies the list on the way).
      setModel(_modelFilename.c_str(), true);
    }
    if (hasMaterialLists()) {
      for (int i = 0; i < assignments->getCount(); ++i) {
        if (const MaterialSlotAssignment* a = assignments->getAt(i)) {
          applyMaterialAssignment(a->_sourceMaterial, a->_targetMaterial);
        }
      }
    }
  }
  _dirtyMaterialSlots = false;
}

void ModelComponent::setMaterialOverride(const Core::kwHandle& source, const Core::kwHandle& target) {
  if (!hasMaterialLists() && sceneHasMaterialNode(_model)) {
    _useMaterialOverrides = true;
    setModel(_modelFilename.c_str(), true);
  }
  if (hasMaterialLists()) applyMaterialAssignment(source, target);
}

void ModelComponent::clearMaterialOverrides() {
  if (_materialAssignments.getObject() != nullptr) {
    reloadMaterialAssignments();
    return;
  }
  _useMaterialOverrides = false;
  // The scene again from the shared file, without copies.
  if (_model != nullptr) setModel(_modelFilename.c_str(), true);
}
