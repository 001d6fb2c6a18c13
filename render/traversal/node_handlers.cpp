/*
 * Walks the scene nodes that carry state or geometry and turns geometry into render packages with
 * a sort key. Models and bone selects replace the top model-view matrix for their subtree, and
 * attribute sets push state around theirs. Geometry, the leaf of the walk, reads the matrix and
 * the effective state to choose a render type and key, then writes the package for the sorter.
 * Handlers share the traversal instance, so each one undoes its own pushes and restores the matrix
 * before it returns, also when the subtree aborts.
 */
#include <cmath>
#include <cstring>
#include <mutex>
#include <unordered_map>

#include "core/runtime/text/report.h"
#include "math/aa_box.h"
#include "render/scene/attr_stack_manager.h"
#include "render/anim/blend_matrices.h"
#include "render/attrs/state_attrs.h"
#include "render/traversal/common_traversal.h"
#include "render/traversal/sorter.h"

namespace Sg {

namespace {

kwCommonTraversalInstance* common(kwTraversalInstance* instance) {
  return static_cast<kwCommonTraversalInstance*>(instance);
}

// For floats that are not negative, the bit patterns rise with the values, so they can be compared
// as integers: 1.0 gives 0x3F800000 and 2.0 gives 0x40000000.
uint32_t floatBits(float f) {
  uint32_t bits = 0;
  std::memcpy(&bits, &f, sizeof bits);
  return bits;
}

// The geometry attributes of a node (null entries left out); false when
// there are more than a node may draw.
bool gatherItems(const Attrs::kwAttrList* list, const void** out, int* count) {
  *count = 0;
  if (list == nullptr) return true;
  const int n = list->getCount();
  if (n > kMaxGeometryItems) return false;
  for (int i = 0; i < n; ++i) {
    if (Attrs::kwAttr* a = list->getAt(i)) out[(*count)++] = a;
  }
  return true;
}

}  // namespace

// Numbers attributes from 1 in the order they are first seen, with 0 for null. The shift makes up
// for the four low bits the sort key drops: the fifth attribute gets 80, and 80 >> 4 is 5 again.
// The lock is needed because the table is shared by all callers.
uint32_t kwAttrSortSerial(const Attrs::kwAttr* attr) {
  if (attr == nullptr) return 0;
  static std::mutex lock;
  static std::unordered_map<const Attrs::kwAttr*, uint32_t> serials;
  std::lock_guard<std::mutex> guard(lock);
  auto [at, added] = serials.try_emplace(attr, static_cast<uint32_t>(serials.size() + 1));
  return at->second << 4;
}

int kwVisitGeometry(kwTraversalInstance* base, kwNode* node) {
  kwCommonTraversalInstance* in = common(base);
  auto* geometry = static_cast<kwGeometry*>(node);
  if (!geometry->_trigger || (geometry->_flags & kGeometryHiddenFlag) != 0) return kTraversalContinue;
  const void* items[kMaxGeometryItems];
  int count = 0;
  // Too many attributes skip this node only. The flag limits the report to one while it stays set.
  if (!gatherItems(geometry->_attributes, items, &count)) {
    if (!in->_itemsReported) {
      Core::kwReportError("Common traversal: geometry node %s holds %d attributes (at most %d are drawn); it is skipped.",
                          geometry->getName().c_str(), geometry->_attributes->getCount(), kMaxGeometryItems);
      in->_itemsReported = true;
    }
    return kTraversalContinue;
  }
  kwCommonTraversal* traversal = in->getCommonTraversal();
  // Must come before the previous-matrix copy and the distance below, which both read the top
  // matrix.
  in->refreshTopMvm();
  bool pushedPrevious = false;
  if (in->_enablePreviousAttr && traversal != nullptr) {
    auto* previous = in->copyAttr(traversal->_defaultPreviousMvmAttr);
    if (previous == nullptr) return kTraversalAbort;
    // The tag mixes the geometry's address with that of the model or bone above it, so one
    // geometry shared by two models hashes different input for each.
    const uint64_t words[2] = {static_cast<uint64_t>(reinterpret_cast<uintptr_t>(node)),
                               static_cast<uint64_t>(in->_currentModelNodeAddress)};
    uint8_t bytes[16];
    // Bytes are taken from the lowest up, whatever the machine's byte order: i = 9 reads bits 8 to
    // 15 of the second word.
    for (int i = 0; i < 16; ++i) bytes[i] = static_cast<uint8_t>(words[i / 8] >> (8 * (i % 8)));
    previous->_tag = kwFnv1a(bytes, sizeof bytes);
    previous->_m = *in->_topMvm;
    in->_rpBuilder.pushAttr(previous, kStackPreviousModelView, false);
    pushedPrevious = true;
  }
  // Blended state draws transparent, alpha-tested state alpha-tested.
  auto enabledOn = [in](int stack, Core::kwMetaObject* stateClass) {
    Attrs::kwAttr* a = in->_rpBuilder.getEffectiveValue(stack);
    // The class check guards the casts below, since the stack's value may be of another class.
    if (a == nullptr || a->getMeta() != stateClass) return false;
    return stack == kStackBlendState ? static_cast<Attrs::kwBlendStateAttr*>(a)->_enabled
                                     : static_cast<Attrs::kwAlphaStateAttr*>(a)->_enabled;
  };
  uint32_t renderType = RENDER_TYPE_OPAQUE;
  // Blending is asked first, so geometry with both states enabled is transparent as long as
  // transparent packages are in use.
  if (in->_useTransparentRenderPackages && enabledOn(kStackBlendState, Attrs::kwBlendStateAttr::getClassMetaSafe())) {
    renderType = RENDER_TYPE_TRANSPARENT;
  } else if (in->_useAlphaTestRenderPackages &&
             enabledOn(kStackAlphaState, Attrs::kwAlphaStateAttr::getClassMetaSafe())) {
    renderType = RENDER_TYPE_ALPHATEST;
  }
  uint32_t k = 0;
  const bool distance = in->_useOpaqueDistance || (in->_useTransparentDistance && renderType == RENDER_TYPE_TRANSPARENT) ||
                        (in->_useAlphaTestDistance && renderType == RENDER_TYPE_ALPHATEST);
  if (distance) {
    // Without a box, the distance is measured to the node's local origin.
    Math::kwVec3f c(0.0f, 0.0f, 0.0f);
    if (const Math::kwAABox* box = in->boxOf(node)) {
      c = Math::kwVec3f((box->_min.x + box->_max.x) * 0.5f, (box->_min.y + box->_max.y) * 0.5f,
                        (box->_min.z + box->_max.z) * 0.5f);
    }
    const Math::kwMatrix44f& m = *in->_topMvm;
    float v[3];
    // The point is a row vector, with the translation in row 3: (1, 0, 0) gives row 0 plus row 3.
    for (int j = 0; j < 3; ++j) v[j] = c.x * m.m[0][j] + c.y * m.m[1][j] + c.z * m.m[2][j] + m.m[3][j];
    // Squares keep the order of distances without a root, and make depths of -3 and 3 equal.
    float d = in->_useZSort ? v[2] * v[2] : v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
    Attrs::kwAttr* offset = in->_rpBuilder.getEffectiveValue(kStackSortDepthOffset);
    if (offset != nullptr && in->_sortDepthOffsetClass == nullptr) {
      in->_sortDepthOffsetClass = Attrs::kwSortDepthOffsetAttr::getClassMetaSafe();
    }
    if (offset != nullptr && offset->getMeta() == in->_sortDepthOffsetClass) {
      const float w = static_cast<Attrs::kwSortDepthOffsetAttr*>(offset)->_sortDepthOffset;
      // Squares the offset but keeps its sign. It is added to the squared distance, so an offset
      // of -2 turns 25 into 21, which is not the 9 of a distance shortened from 5 to 3.
      d += w * std::fabs(w);
    }
    // Written as a negation so that NaN becomes zero too, along with negative sums whose bits
    // would sort wrongly.
    if (!(d > 0.0f)) d = 0.0f;
    k = floatBits(d);
    // The sorter draws high keys first. Plain bits therefore draw transparent packages from far to
    // near, and the complement draws the others from near to far.
    if (renderType != RENDER_TYPE_TRANSPARENT) k = ~k;
  } else {
    // Siblings mostly draw with the same texture: the last serial is kept
    // (serials never change once given).
    const Attrs::kwAttr* texture = in->_rpBuilder.getEffectiveValue(kStackTexture0);
    if (texture != in->_lastSerialAttr) {
      in->_lastSerial = kwAttrSortSerial(texture);
      in->_lastSerialAttr = texture;
    }
    k = in->_lastSerial;
  }
  // The material's key fills the top four bits and outranks distance or texture. With key 3 and a
  // transparent squared distance of 4.0 (0x40800000), the result is 0x34080000. Values that differ
  // only in the four dropped bits get equal keys.
  const uint32_t key = (in->_sortKey << 28) | (k >> 4);
  int result = kTraversalContinue;
  if (count > 0 && !in->_rpBuilder.writeRenderPackage(items, items + count, renderType, key, in->_sorter)) {
    result = kTraversalAbort;
  }
  // Also reached after a failed write, so the stack is balanced on abort.
  if (pushedPrevious) in->_rpBuilder.popAttr(kStackPreviousModelView);
  return result;
}

// A list with nothing to push (none, or empty).
inline bool holdsNothing(const Attrs::kwAttrList* list) { return list == nullptr || list->getCount() == 0; }

int kwVisitAttrSet(kwTraversalInstance* base, kwNode* node) {
  kwCommonTraversalInstance* in = common(base);
  auto* set = static_cast<kwAttrSet*>(node);
  if (holdsNothing(set->_attributes)) {
    // Nothing pushed: only what the subtree may have left is undone.
    const int mark = in->_rpBuilder.getPushDepth();
    const int result = in->traverseChildren(set->_childList);
    if (in->_rpBuilder.getPushDepth() != mark) in->_rpBuilder.popToMark(mark);
    return result;
  }
  const int mark = in->_rpBuilder.pushAttrList(set->_attributes, false);
  const int result = in->traverseChildren(set->_childList);
  in->_rpBuilder.popToMark(mark);
  return result;
}

int kwVisitOverrideAttrSet(kwTraversalInstance* base, kwNode* node) {
  kwCommonTraversalInstance* in = common(base);
  auto* set = static_cast<kwAttrSet*>(node);
  const int mark = in->_rpBuilder.pushAttrList(set->_attributes, true);
  const int result = in->traverseChildren(set->_childList);
  in->_rpBuilder.popToMark(mark);
  return result;
}

int kwVisitBlendMatrixSelect(kwTraversalInstance* base, kwNode* node) {
  kwCommonTraversalInstance* in = common(base);
  auto* select = static_cast<kwBlendMatrixSelect*>(node);
  kwCommonTraversal* traversal = in->getCommonTraversal();
  auto* attr = traversal != nullptr ? in->copyAttr(traversal->_defaultBlendMatricesAttr) : nullptr;
  if (attr == nullptr) return kTraversalAbort;
  attr->_tag = kwBlendMatrixTag(node, in->_blendMatrixPalette);
  attr->_usePrevious = in->_enablePreviousAttr;
  const Core::kwIntList* indices = select->_blendMatrixIndices;
  // An empty or missing index list is passed as two null pointers. Otherwise the command points
  // into the node's own list, which must stay unchanged until the command has been read.
  const int* begin = indices != nullptr && indices->getCount() > 0 ? &(*indices)[0] : nullptr;
  const int* end = begin != nullptr ? begin + indices->getCount() : nullptr;
  if (!in->writeCommand(kCommonCmdBlendMatrices) || !in->writePointer(attr) ||
      !in->writePointer(in->_blendMatrixPalette) || !in->writePointer(begin) || !in->writePointer(end) ||
      !in->writeWord(static_cast<uint32_t>(in->_blendMatrixPalette != nullptr ? in->_blendMatrixPaletteLength : 0))) {
    return kTraversalAbort;
  }
  // Packages below refer to the same attribute the command names, so both must use this one copy.
  in->_rpBuilder.pushAttr(attr, kStackBlendMatrices, false);
  const int result = kwVisitAttrSet(base, node);
  in->_rpBuilder.popAttr(kStackBlendMatrices);
  return result;
}

int kwVisitBoneSelect(kwTraversalInstance* base, kwNode* node) {
  kwCommonTraversalInstance* in = common(base);
  auto* select = static_cast<kwModelViewMatrixBoneSelect*>(node);
  in->_currentModelNodeAddress = reinterpret_cast<uintptr_t>(node);
  const int index = select->_matrixIndex;
  // Valid indices run from 0 to length - 1: index 4 in a palette of 4 is reported and its subtree
  // skipped.
  if (in->_boneMatrixPalette == nullptr || index < 0 || index >= in->_boneMatrixPaletteLength) {
    if (!in->_paletteReported) {
      Core::kwReportError("Common traversal: bone select %s names matrix %d of a palette of %d; its subtree is not drawn.",
                          select->getName().c_str(), index,
                          in->_boneMatrixPalette != nullptr ? in->_boneMatrixPaletteLength : 0);
      in->_paletteReported = true;
    }
    return kTraversalContinue;
  }
  const kwCommonTraversalInstance::OutputMark mark = in->markOutput();
  in->refreshTopMvm();
  const Math::kwMatrix44f* keptMvm = in->_topMvm;
  Attrs::kwAttr* keptAttr = in->_topMvmAttr;
  kwCommonTraversal* traversal = in->getCommonTraversal();
  auto* mvm = traversal != nullptr ? in->copyAttr(traversal->_defaultMvmAttr) : nullptr;
  // Stays the result when no matrix copy can be had.
  int result = kTraversalAbort;
  if (mvm != nullptr) {
    // The bone matrix comes first and the parent's second, in line with the row vectors of
    // kwVisitGeometry.
    mvm->_m.multiply(in->_boneMatrixPalette[index], *keptMvm);
    in->_topMvm = &mvm->_m;
    in->_topMvmAttr = mvm;
    in->_compositeTopMvmAttr = nullptr;
    in->_rpBuilder.pushAttr(mvm, kStackModelView, false);
    result = in->traverseChildren(select->_childList);
    in->_rpBuilder.popAttr(kStackModelView);
  }
  in->_topMvm = keptMvm;
  in->_topMvmAttr = keptAttr;
  in->_compositeTopMvmAttr = nullptr;
  in->rewindIfUnused(mark);
  return result;
}

int kwVisitModelNode(kwTraversalInstance* base, kwNode* node) {
  kwCommonTraversalInstance* in = common(base);
  auto* model = static_cast<kwModelNode*>(node);
  // Tested before anything is marked, copied or pushed, so a hidden model leaves the instance
  // untouched.
  if (!model->isVisibleGame() || !model->isVisibleCull()) return kTraversalContinue;
  in->_currentModelNodeAddress = reinterpret_cast<uintptr_t>(node);
  const kwCommonTraversalInstance::OutputMark mark = in->markOutput();
  // One mark covers the matrix and both attribute lists, however many entries they push.
  const int pushMark = in->_rpBuilder.getPushDepth();
  in->refreshTopMvm();
  const Math::kwMatrix44f* keptMvm = in->_topMvm;
  Attrs::kwAttr* keptAttr = in->_topMvmAttr;
  kwCommonTraversal* traversal = in->getCommonTraversal();
  auto* mvm = traversal != nullptr ? in->copyAttr(traversal->_defaultMvmAttr) : nullptr;
  int result = kTraversalAbort;
  if (mvm != nullptr) {
    mvm->_m.multiply(model->_matrix, *keptMvm);
    in->_topMvm = &mvm->_m;
    in->_topMvmAttr = mvm;
    in->_compositeTopMvmAttr = nullptr;
    in->_rpBuilder.pushAttr(mvm, kStackModelView, false);
    if (!holdsNothing(model->_attributes)) in->_rpBuilder.pushAttrList(model->_attributes, false);
    // Pushed after the plain attributes and with accumulate set, as the override attribute set
    // does.
    if (!holdsNothing(model->_overrideAttributes)) in->_rpBuilder.pushAttrList(model->_overrideAttributes, true);
    result = in->traverseChildren(model->_childList);
    in->_rpBuilder.popToMark(pushMark);
  }
  // Runs on the failure path as well. The top matrix points into this visit's copy, so it must be
  // put back before the rewind below.
  in->_topMvm = keptMvm;
  in->_topMvmAttr = keptAttr;
  in->_compositeTopMvmAttr = nullptr;
  in->rewindIfUnused(mark);
  return result;
}

}  // namespace Sg
