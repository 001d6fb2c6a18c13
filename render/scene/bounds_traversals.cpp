/*
 * Computes bounding volumes for a node tree with two kinds of walk, each made of handlers
 * registered per node class. The calculate walk leaves the nodes alone and gathers the result on a
 * stack of volumes, with the caller's result volume at the bottom. The create walk works from the
 * leaves up and stores a volume on the nodes themselves, dropping it where there is nothing to
 * bound. Both carry bone and blend matrix palettes on the walk's instance, which select nodes read
 * or swap for their subtree.
 */
#include "render/scene/bounds_traversals.h"

#include <vector>

#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"
#include "math/aa_box.h"
#include "math/volume.h"
#include "math/volume_list.h"
#include "render/scene/node_bounds.h"
#include "render/scene/scene_nodes.h"
#include "render/scene/voxel_space_node.h"
#include "render/transform/transform_nodes.h"

using namespace Core;

namespace Sg {

namespace {

// The palettes of either instance class (the two share their fields).
struct Palettes {
  // Pointers to the instance's fields, not copies of them, so that withBlendSelect can swap the
  // blend palette in place.
  const Math::kwMatrix44f** bone;
  int* boneLength;
  const Math::kwMatrix44f** blend;
  int* blendLength;
};

// An instance that is not of the create class is taken to be of the calculate class, so these
// helpers may be used by these two walks only.
Palettes palettesOf(kwTraversalInstance* instance) {
  if (instance->isOfType(kwTraversalCreateBoundsInstance::getClassMetaSafe())) {
    auto* i = static_cast<kwTraversalCreateBoundsInstance*>(instance);
    return {&i->_boneMatrixPalette, &i->_boneMatrixPaletteLength, &i->_blendMatrixPalette, &i->_blendMatrixPaletteLength};
  }
  auto* i = static_cast<kwTraversalCalculateBoundsInstance*>(instance);
  return {&i->_boneMatrixPalette, &i->_boneMatrixPaletteLength, &i->_blendMatrixPalette, &i->_blendMatrixPaletteLength};
}

// The matrix a bone select uses, or null (no palette, index outside it).
const Math::kwMatrix44f* boneMatrix(kwTraversalInstance* instance, int index) {
  Palettes p = palettesOf(instance);
  // A blend palette, once set, takes precedence over the bone palette. The length has to come from
  // the same palette: with 3 blend matrices, index 3 gives null even if the bone palette is
  // longer.
  const Math::kwMatrix44f* palette = *p.blend != nullptr ? *p.blend : *p.bone;
  const int length = *p.blend != nullptr ? *p.blendLength : *p.boneLength;
  if (palette == nullptr || index < 0 || index >= length) return nullptr;
  return palette + index;
}

// Runs the subtree with the palette the select's indices pick from the
// current one; without a palette the subtree runs as it is.
template <class Walk>
int withBlendSelect(kwTraversalInstance* instance, kwBlendMatrixSelect* node, Walk walk) {
  // Nested selects compose, because the indices refer to the palette in force here. With indices
  // {4, 1}, matrix 0 of the subtree is matrix 4 of the outer palette and matrix 1 is its matrix 1.
  Palettes p = palettesOf(instance);
  const Math::kwMatrix44f* outer = *p.blend != nullptr ? *p.blend : *p.bone;
  const int outerLength = *p.blend != nullptr ? *p.blendLength : *p.boneLength;
  if (outer == nullptr) return walk();
  const int n = node->_blendMatrixIndices != nullptr ? node->_blendMatrixIndices->getCount() : 0;
  std::vector<Math::kwMatrix44f> selected;
  selected.reserve(static_cast<size_t>(n));
  for (int k = 0; k < n; ++k) {
    const int index = (*node->_blendMatrixIndices)[k];
    // Leaving here needs no clean-up, since the instance's palette has not been swapped yet.
    if (index < 0 || index >= outerLength) return kTraversalAbort;  // an index outside the palette
    selected.push_back(outer[index]);
  }
  // Saves the blend fields themselves and not `outer`, which may be the bone palette. Restoring a
  // null blend palette is what makes the bone palette count again.
  const Math::kwMatrix44f* savedPalette = *p.blend;
  const int savedLength = *p.blendLength;
  *p.blend = selected.data();
  *p.blendLength = n;
  // `selected` lives only in this call, so the instance must not keep pointing at it. The palette
  // is put back whatever the walk returns, an abort included.
  const int result = walk();
  *p.blend = savedPalette;
  *p.blendLength = savedLength;
  return result;
}

// Copies a volume into another (of any class).
void copyVolume(Math::kwVolume* to, const Math::kwVolume* from) {
  if (to == from) return;
  if (to->getMeta() == from->getMeta()) {
    to->copyFieldsFrom(const_cast<Math::kwVolume*>(from));
  } else {
    to->empty();
    to->extendBy(from);
  }
}

// ---- calculate

kwTraversalCalculateBounds* calc(kwTraversalInstance* instance) {
  return static_cast<kwTraversalCalculateBounds*>(instance->_traversal);
}

// The top of the stack is where a handler leaves its node's bound. Handlers find it empty, as
// traverse and calcGroupChildren clear it before they visit a node.
Math::kwVolume* currentVolume(kwTraversalCalculateBounds* t) {
  const int n = t->_boundList->getCount();
  return n > 0 ? t->_boundList->getAt(n - 1) : nullptr;
}

// A new volume of the walk's class on top of the stack (null when none can
// be made).
Math::kwVolume* pushVolume(kwTraversalCalculateBounds* t) {
  Core::kwMetaObject* type = t->_boundingVolumeType;
  if (type == nullptr) return nullptr;
  auto* v = static_cast<Math::kwVolume*>(type->createInstance(t->getMemoryPool()));
  if (v == nullptr) return nullptr;
  v->empty();
  t->_boundList->append(v);
  // The list's reference now keeps the volume alive, so the returned pointer must not be used
  // after popVolume.
  v->release();
  return v;
}

void popVolume(kwTraversalCalculateBounds* t) { t->_boundList->remove(t->_boundList->getCount() - 1); }

int calcGroupChildren(kwTraversalInstance* instance, kwGroup* group) {
  kwTraversalCalculateBounds* t = calc(instance);
  // Must be read before the push, which puts the children's volume on top.
  Math::kwVolume* current = currentVolume(t);
  Math::kwVolume* v = pushVolume(t);
  if (current == nullptr || v == nullptr) {
    if (v != nullptr) popVolume(t);
    return kTraversalAbort;
  }
  int result = kTraversalContinue;
  for (int i = 0; i < group->getChildCount(); ++i) {
    kwNode* child = group->getChild(i);
    if (child == nullptr) continue;
    // One scratch volume serves all the children: it is cleared, filled by the child's handler and
    // merged into `current`. Without the clearing, a child that writes nothing would pass on its
    // sibling's bound.
    v->empty();
    result = instance->traverseNode(child);
    // Leaves before the merge, so the child that stopped the walk adds nothing, while the siblings
    // before it stay merged.
    if (result == kTraversalStopList || result == kTraversalAbort) break;
    current->extendBy(v);
  }
  popVolume(t);
  return result;
}

int calcGroup(kwTraversalInstance* instance, kwNode* node) {
  kwTraversalCalculateBounds* t = calc(instance);
  Math::kwVolume* current = currentVolume(t);
  // A bound already stored on the node stands for the whole subtree, and the children are not
  // visited. Changes below the node therefore show up only once its stored bound is dropped or
  // renewed.
  if (node->_bound != nullptr && current != nullptr) {
    copyVolume(current, node->_bound);
    return kTraversalContinue;
  }
  return calcGroupChildren(instance, static_cast<kwGroup*>(node));
}

int calcGeometry(kwTraversalInstance* instance, kwNode* node) {
  kwTraversalCalculateBounds* t = calc(instance);
  Math::kwVolume* current = currentVolume(t);
  if (current == nullptr) return kTraversalAbort;
  if (node->_bound != nullptr) {
    copyVolume(current, node->_bound);
  } else {
    // `current` is empty at this point, so it ends up holding this geometry alone.
    kwBoundsOfAttrSet(current, static_cast<kwAttrSet*>(node), t->_boundingVolumeScale);
  }
  return kTraversalContinue;
}

// Runs the children into a volume of their own, lets `apply` carry it into
// the node's parent space (false empties it) and copies it up.
template <class Apply>
int calcTransformed(kwTraversalInstance* instance, kwNode* node, Apply apply) {
  kwTraversalCalculateBounds* t = calc(instance);
  Math::kwVolume* current = currentVolume(t);
  if (current == nullptr) return kTraversalAbort;
  // A stored bound is copied as it stands, without `apply`, so it has to be in the parent's space
  // already.
  if (node->_bound != nullptr) {
    copyVolume(current, node->_bound);
    return kTraversalContinue;
  }
  // Once pushed, `v` is what calcGroupChildren sees as the current volume, and it pushes a further
  // one for the children. A transform right under the result volume thus makes the stack three
  // deep.
  Math::kwVolume* v = pushVolume(t);
  if (v == nullptr) return kTraversalAbort;
  const int result = calcGroupChildren(instance, static_cast<kwGroup*>(node));
  // `current` is still empty here after an abort, because the partial union sits in `v` and goes
  // away with the pop.
  if (result != kTraversalAbort) apply(current, v);
  popVolume(t);
  return result;
}

int calcSimpleTransform(kwTraversalInstance* instance, kwNode* node) {
  return calcTransformed(instance, node, [node](Math::kwVolume* current, Math::kwVolume* v) {
    kwBoundsOfSimpleTransform(v, static_cast<kwSimpleTransform*>(node));
    copyVolume(current, v);
  });
}

int calcModelNode(kwTraversalInstance* instance, kwNode* node) {
  return calcTransformed(instance, node, [node](Math::kwVolume* current, Math::kwVolume* v) {
    kwBoundsOfModelNode(v, static_cast<kwModelNode*>(node));
    copyVolume(current, v);
  });
}

int calcTransform(kwTraversalInstance* instance, kwNode* node) {
  auto* transform = static_cast<kwTransform*>(node);
  return calcTransformed(instance, node, [transform](Math::kwVolume* current, Math::kwVolume* v) {
    if (transform->_target != 0) {
      current->extendBy(v);  // a texture-matrix transform does not move geometry
    } else if (kwBoundsOfTransform(v, transform) == 0) {
      // A return of 0 means that no bound could be carried over, so this subtree adds nothing to
      // its parent.
      current->empty();
    } else {
      copyVolume(current, v);
    }
  });
}

int calcBoneSelect(kwTraversalInstance* instance, kwNode* node) {
  kwTraversalCalculateBounds* t = calc(instance);
  Math::kwVolume* current = currentVolume(t);
  if (current == nullptr) return kTraversalAbort;
  if (node->_bound != nullptr) {
    copyVolume(current, node->_bound);
    return kTraversalContinue;
  }
  // Looked up after the stored bound, so a node that has one needs no palette. Without a usable
  // matrix the whole walk aborts.
  const Math::kwMatrix44f* m = boneMatrix(instance, static_cast<kwModelViewMatrixBoneSelect*>(node)->_matrixIndex);
  if (m == nullptr) return kTraversalAbort;
  const int result = calcGroupChildren(instance, static_cast<kwGroup*>(node));
  // Transforming in place is correct because `current` holds nothing but this node's children;
  // bounds of siblings are merged in by the parent later.
  if (result != kTraversalAbort) current->transform(*m);
  return result;
}

// The indices are checked before calcGroup looks for a stored bound, so a bad index aborts the
// walk even when the node has one.
int calcBlendSelect(kwTraversalInstance* instance, kwNode* node) {
  return withBlendSelect(instance, static_cast<kwBlendMatrixSelect*>(node),
                         [&] { return calcGroup(instance, node); });
}

// ---- create

kwTraversalCreateBounds* create(kwTraversalInstance* instance) {
  return static_cast<kwTraversalCreateBounds*>(instance->_traversal);
}

// The node's volume of the walk's class (its own when of that class),
// emptied; null when none can be made.
Math::kwVolume* ensureVolume(kwTraversalCreateBounds* t, kwNode* node) {
  Core::kwMetaObject* type = t->_boundingVolumeType;
  if (type == nullptr) return nullptr;
  Math::kwVolume* v = node->_bound;
  // The class has to match exactly; a volume of a derived class is replaced too.
  if (v == nullptr || v->getMeta() != type) {
    // The new volume comes from the node's pool, since it stays with the node after the walk. It
    // is made before the old one is released, so on failure the node keeps what it had.
    v = static_cast<Math::kwVolume*>(type->createInstance(node->getMemoryPool()));
    if (v == nullptr) return nullptr;
    Core::kwObjectRelease(node->_bound);
    node->_bound = v;  // the creation reference
  }
  v->empty();
  return v;
}

// A null bound is how this walk marks a node with nothing to bound; createGroup passes over such
// children.
void dropBound(kwNode* node) { Core::kwObjectReleaseAndClear(node->_bound); }

int createGroup(kwTraversalInstance* instance, kwNode* node) {
  auto* group = static_cast<kwGroup*>(node);
  // The children go first, because the union below reads the bounds they store. On an abort this
  // node keeps its earlier bound, while children already finished have new ones.
  const int result = instance->traverseChildren(group->_childList);
  if (result == kTraversalAbort) return kTraversalAbort;
  Math::kwVolume* v = ensureVolume(create(instance), node);
  if (v == nullptr) return kTraversalAbort;
  bool any = false;
  // Unites the children's bounds: of three children with one unbounded, the other two count. After
  // an early stop short of an abort, children not reached take part with the bound they already
  // had.
  for (int i = 0; i < group->getChildCount(); ++i) {
    kwNode* child = group->getChild(i);
    if (child == nullptr || child->_bound == nullptr) continue;
    v->extendBy(child->_bound);
    any = true;
  }
  if (!any || v->isEmpty()) dropBound(node);
  return result;
}

int createGeometry(kwTraversalInstance* instance, kwNode* node) {
  kwTraversalCreateBounds* t = create(instance);
  Math::kwVolume* v = ensureVolume(t, node);
  if (v == nullptr) return kTraversalAbort;
  kwBoundsOfAttrSet(v, static_cast<kwAttrSet*>(node), t->_boundingVolumeScale);
  // An empty volume is removed, so that a stored bound means there is something inside.
  if (v->isEmpty()) dropBound(node);
  return kTraversalContinue;
}

template <class Apply>
int createTransformed(kwTraversalInstance* instance, kwNode* node, Apply apply) {
  // Builds the bound as for a plain group, in the children's space, and then carries it over in
  // place. With _transformBounds off it stays in the children's space.
  const int result = createGroup(instance, node);
  if (result == kTraversalAbort || !create(instance)->_transformBounds || node->_bound == nullptr) return result;
  // Drops the bound when `apply` reports failure, and also when the transformed volume turns out
  // empty.
  if (!apply(node->_bound) || node->_bound->isEmpty()) dropBound(node);
  return result;
}

int createSimpleTransform(kwTraversalInstance* instance, kwNode* node) {
  return createTransformed(instance, node, [node](Math::kwVolume* v) {
    kwBoundsOfSimpleTransform(v, static_cast<kwSimpleTransform*>(node));
    return true;
  });
}

int createModelNode(kwTraversalInstance* instance, kwNode* node) {
  return createTransformed(instance, node, [node](Math::kwVolume* v) {
    kwBoundsOfModelNode(v, static_cast<kwModelNode*>(node));
    return true;
  });
}

int createTransform(kwTraversalInstance* instance, kwNode* node) {
  auto* transform = static_cast<kwTransform*>(node);
  return createTransformed(instance, node, [transform](Math::kwVolume* v) {
    if (transform->_target != 0) return true;  // texture matrices keep the untransformed bound
    return kwBoundsOfTransform(v, transform) != 0;
  });
}

int createBoneSelect(kwTraversalInstance* instance, kwNode* node) {
  // Looked up before the children run, so a missing matrix aborts with the subtree untouched. The
  // pointer stays good during the walk: a nested blend select swaps the palette pointer, not the
  // matrices behind it.
  const Math::kwMatrix44f* m = boneMatrix(instance, static_cast<kwModelViewMatrixBoneSelect*>(node)->_matrixIndex);
  if (m == nullptr) return kTraversalAbort;
  const int result = createGroup(instance, node);
  // Applied whether _transformBounds is on or off, unlike the transforms of createTransformed.
  if (result != kTraversalAbort && node->_bound != nullptr) node->_bound->transform(*m);
  return result;
}

int createBlendSelect(kwTraversalInstance* instance, kwNode* node) {
  return withBlendSelect(instance, static_cast<kwBlendMatrixSelect*>(node),
                         [&] { return createGroup(instance, node); });
}

void setUpBoundsTraversals() {
  // The array itself is not used; it is there for the calls that fill it.
  Core::kwMetaObject* nodes[] = {kwGroup::getClassMetaSafe(),       kwGeometry::getClassMetaSafe(),
                                 kwSimpleTransform::getClassMetaSafe(), kwModelNode::getClassMetaSafe(),
                                 kwTransform::getClassMetaSafe(),   kwModelViewMatrixBoneSelect::getClassMetaSafe(),
                                 kwBlendMatrixSelect::getClassMetaSafe()};
  (void)nodes;
  Math::kwAABox::getClassMetaSafe();
  // Registered first: its own walk handler must not replace the groups'
  // handlers of these traversals.
  kwVoxelSpaceNode::getClassMetaSafe();
}

// Runs after its traversal class is registered, hence the direct use of _classMeta. The handlers
// cast the node and the traversal without checking, so a handler must be paired with a node class
// that fits its cast and be registered for `self` alone.
void registerCalculate() {
  setUpBoundsTraversals();
  Core::kwMetaObject* self = kwTraversalCalculateBounds::_classMeta;
  kwTraversal::registerNodeHandler(kwGroup::getClassMetaSafe(), &calcGroup, self);
  kwTraversal::registerNodeHandler(kwVoxelSpaceNode::getClassMetaSafe(), &calcGroup, self);
  kwTraversal::registerNodeHandler(kwGeometry::getClassMetaSafe(), &calcGeometry, self);
  kwTraversal::registerNodeHandler(kwSimpleTransform::getClassMetaSafe(), &calcSimpleTransform, self);
  kwTraversal::registerNodeHandler(kwModelNode::getClassMetaSafe(), &calcModelNode, self);
  kwTraversal::registerNodeHandler(kwTransform::getClassMetaSafe(), &calcTransform, self);
  kwTraversal::registerNodeHandler(kwModelViewMatrixBoneSelect::getClassMetaSafe(), &calcBoneSelect, self);
  kwTraversal::registerNodeHandler(kwBlendMatrixSelect::getClassMetaSafe(), &calcBlendSelect, self);
  kwTraversalCalculateBoundsInstance::getClassMetaSafe();
}

// Mirrors registerCalculate. A node class that needs its own handling has to be added to both, or
// the two walks will disagree about its bound.
void registerCreate() {
  setUpBoundsTraversals();
  Core::kwMetaObject* self = kwTraversalCreateBounds::_classMeta;
  kwTraversal::registerNodeHandler(kwGroup::getClassMetaSafe(), &createGroup, self);
  kwTraversal::registerNodeHandler(kwVoxelSpaceNode::getClassMetaSafe(), &createGroup, self);
  kwTraversal::registerNodeHandler(kwGeometry::getClassMetaSafe(), &createGeometry, self);
  kwTraversal::registerNodeHandler(kwSimpleTransform::getClassMetaSafe(), &createSimpleTransform, self);
  kwTraversal::registerNodeHandler(kwModelNode::getClassMetaSafe(), &createModelNode, self);
  kwTraversal::registerNodeHandler(kwTransform::getClassMetaSafe(), &createTransform, self);
  kwTraversal::registerNodeHandler(kwModelViewMatrixBoneSelect::getClassMetaSafe(), &createBoneSelect, self);
  kwTraversal::registerNodeHandler(kwBlendMatrixSelect::getClassMetaSafe(), &createBlendSelect, self);
  kwTraversalCreateBoundsInstance::getClassMetaSafe();
}

}  // namespace

// ---- kwTraversalCalculateBounds

Core::kwMetaObject* kwTraversalCalculateBounds::getInstanceMeta() const {
  return kwTraversalCalculateBoundsInstance::getClassMetaSafe();
}

void kwTraversalCalculateBounds::onConstructed(bool constructing) {
  kwTraversal::onConstructed(constructing);
  // A starting value: traverse replaces it with the class of the result volume.
  _boundingVolumeType = Math::kwAABox::getClassMetaSafe();
}

void kwTraversalCalculateBounds::userRelease() {
  if (_boundList != nullptr) _boundList->removeAll();
  kwTraversal::userRelease();
}

float kwTraversalCalculateBounds::traverse(kwNode* root) {
  // Set before the early return, so a call without a result volume leaves kTraversalContinue and
  // returns 0 seconds with nothing calculated.
  _lastResult = kTraversalContinue;
  if (_resultBound == nullptr || _boundList == nullptr) return 0.0f;
  // The scratch volumes take the class of the result, so merging and copying stay within one
  // class.
  _boundingVolumeType = _resultBound->getMeta();
  _resultBound->empty();
  _boundList->removeAll();
  _boundList->append(_resultBound);
  const float seconds = kwTraversal::traverse(root);
  // Lets go of the result volume, which the caller reads through _resultBound. After an abort it
  // may hold a partial union, so check _lastResult before using it.
  _boundList->removeAll();
  recycleInstances();
  recycleInstances();
  return seconds;
}

void kwTraversalCalculateBounds::beginInstance(kwTraversalInstance* instance, kwNode* root) {
  kwTraversal::beginInstance(instance, root);
  auto* i = static_cast<kwTraversalCalculateBoundsInstance*>(instance);
  // Hands over pointers and lengths, not matrices, so the palettes must stay valid until the walk
  // ends. Blend selects change the instance's fields and leave the traversal's own as they were.
  i->_boneMatrixPalette = _bonePalette;
  i->_boneMatrixPaletteLength = _bonePaletteLength;
  i->_blendMatrixPalette = _blendPalette;
  i->_blendMatrixPaletteLength = _blendPaletteLength;
}

void kwTraversalCalculateBounds::traverseRoot(kwTraversalInstance* instance, kwNode* root) {
  // With a null root nothing is visited, and the result volume stays empty as traverse left it.
  _lastResult = root != nullptr ? instance->traverseNode(root) : kTraversalContinue;
}

// ---- kwTraversalCreateBounds

Core::kwMetaObject* kwTraversalCreateBounds::getInstanceMeta() const {
  return kwTraversalCreateBoundsInstance::getClassMetaSafe();
}

void kwTraversalCreateBounds::onConstructed(bool constructing) {
  kwTraversal::onConstructed(constructing);
  // Unlike in the calculate walk, nothing here replaces this later, so a class set by the caller
  // decides which volumes the nodes get.
  _boundingVolumeType = Math::kwAABox::getClassMetaSafe();
}

void kwTraversalCreateBounds::beginInstance(kwTraversalInstance* instance, kwNode* root) {
  kwTraversal::beginInstance(instance, root);
  auto* i = static_cast<kwTraversalCreateBoundsInstance*>(instance);
  // As in the calculate walk, the instance borrows the caller's matrices for the length of the
  // walk.
  i->_boneMatrixPalette = _bonePalette;
  i->_boneMatrixPaletteLength = _bonePaletteLength;
  i->_blendMatrixPalette = _blendPalette;
  i->_blendMatrixPaletteLength = _blendPaletteLength;
}

void kwTraversalCreateBounds::traverseRoot(kwTraversalInstance* instance, kwNode* root) {
  _lastResult = root != nullptr ? instance->traverseNode(root) : kTraversalContinue;
}

// Both instance classes are registered with one field list; palettesOf relies on the two having
// the same palette fields. The traversals install their node handlers through the
// post-registration hooks.
KW_REGISTER_CLASS(kwTraversalCalculateBoundsInstance, KW_FIELDS_kwTraversalBoundsInstance)
KW_REGISTER_CLASS(kwTraversalCreateBoundsInstance, KW_FIELDS_kwTraversalBoundsInstance)
KW_REGISTER_CLASS(kwTraversalCalculateBounds, KW_FIELDS_kwTraversalCalculateBounds,
                  kwPostRegistration{&registerCalculate})
KW_REGISTER_CLASS(kwTraversalCreateBounds, KW_FIELDS_kwTraversalCreateBounds, kwPostRegistration{&registerCreate})

}  // namespace Sg
