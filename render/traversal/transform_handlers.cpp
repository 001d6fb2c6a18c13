/*
 * Visits the transform nodes of a walk: each visitor changes one piece of inherited state, walks
 * the node's children, then puts that state back so siblings see the parent's value. Time
 * transforms replace the instance's time, which transforms below them use when they sample their
 * inputs. Matrix nodes end in one of two helpers, which multiply the node's matrix with the
 * inherited one into a copied attribute and keep it pushed on a render package stack while the
 * children are walked.
 */
#include "core/runtime/text/report.h"
#include "render/transform/transform_nodes.h"
#include "render/traversal/common_traversal.h"

namespace Sg {

namespace {

// The model-view visit of a matrix: the matrix times the current
// model-view for the subtree; the output pool is given back when the
// subtree wrote nothing.
int visitModelViewMatrix(kwCommonTraversalInstance* in, kwGroup* node, const Math::kwMatrix44f& matrix) {
  // Marked ahead of copyAttr, so the rewind at the end covers the matrix attribute as well as what
  // the subtree wrote.
  const kwCommonTraversalInstance::OutputMark mark = in->markOutput();
  in->refreshTopMvm();
  const Math::kwMatrix44f* keptMvm = in->_topMvm;
  Attrs::kwAttr* keptAttr = in->_topMvmAttr;
  kwCommonTraversal* traversal = in->getCommonTraversal();
  auto* mvm = traversal != nullptr ? in->copyAttr(traversal->_defaultMvmAttr) : nullptr;
  int result = kTraversalAbort;
  if (mvm != nullptr) {
    mvm->_m.multiply(matrix, *keptMvm);
    in->_topMvm = &mvm->_m;
    in->_topMvmAttr = mvm;
    // Cleared on every change of _topMvm, here and on the way out, so no composite outlives the
    // matrix it was set under.
    in->_compositeTopMvmAttr = nullptr;
    in->_rpBuilder.pushAttr(mvm, kStackModelView, false);
    result = in->traverseChildren(node->_childList);
    in->_rpBuilder.popAttr(kStackModelView);
  }
  in->_topMvm = keptMvm;
  in->_topMvmAttr = keptAttr;
  in->_compositeTopMvmAttr = nullptr;
  in->rewindIfUnused(mark);
  return result;
}

int visitTextureMatrix(kwCommonTraversalInstance* in, kwTransform* node, const Math::kwMatrix44f& matrix) {
  // Targets 9 to 16 map to stacks 53 to 60 and texture units 0 to 7; target 10, for example, gives
  // stack 54 and unit 1.
  const int stack = node->_target + 44;
  const kwCommonTraversalInstance::OutputMark mark = in->markOutput();
  kwCommonTraversal* traversal = in->getCommonTraversal();
  auto* attr = traversal != nullptr ? in->copyAttr(traversal->_defaultTextureMatrixAttr) : nullptr;
  if (attr == nullptr) return kTraversalAbort;
  // Read before the push below; afterwards the stack's effective value would be this node's own
  // attribute.
  Attrs::kwAttr* top = in->_rpBuilder.getEffectiveValue(stack);
  const Math::kwMatrix44f parent =
      top != nullptr ? static_cast<Attrs::kwTextureMatrixAttr*>(top)->_m : Attrs::kwAttrIdentity;
  attr->_m.multiply(matrix, parent);
  attr->_cachedUnitID = static_cast<int16_t>(node->_target - kTransformTargetFirstTexture);
  attr->_isProjective = false;
  in->_rpBuilder.pushAttr(attr, stack, false);
  const int result = in->traverseChildren(node->_childList);
  in->_rpBuilder.popAttr(stack);
  in->rewindIfUnused(mark);
  return result;
}

}  // namespace

int kwVisitTimeTransform(kwTraversalInstance* base, kwNode* node) {
  auto* transform = static_cast<kwTimeTransform*>(node);
  const float kept = base->_time;
  // The first argument receives the local time, so the incoming time is passed from the saved
  // copy.
  transform->getLocalTime(base->_time, kept);
  const int result = base->traverseChildren(transform->_childList);
  base->_time = kept;
  return result;
}

int kwVisitSimpleTransform(kwTraversalInstance* base, kwNode* node) {
  auto* in = static_cast<kwCommonTraversalInstance*>(base);
  auto* transform = static_cast<kwSimpleTransform*>(node);
  in->_currentModelNodeAddress = reinterpret_cast<uintptr_t>(node);
  // Without a matrix the node is the identity.
  return visitModelViewMatrix(in, transform, transform->_matrix != nullptr ? *transform->_matrix : kSceneIdentity);
}

int kwVisitTransform(kwTraversalInstance* base, kwNode* node) {
  auto* in = static_cast<kwCommonTraversalInstance*>(base);
  auto* transform = static_cast<kwTransform*>(node);
  const int target = transform->_target;
  const bool texture = target >= kTransformTargetFirstTexture && target <= kTransformTargetLastTexture;
  if (!texture && target != kTransformTargetModelView) {
    // Reported once per traversal instance; later bad targets are skipped silently, and the walk
    // goes on with the siblings.
    if (!in->_targetReported) {
      Core::kwReportError("Common traversal: transform %s feeds matrix target %d (0 or 9 to 16 are known); its subtree is "
                          "not drawn.",
                          transform->getName().c_str(), target);
      in->_targetReported = true;
    }
    return kTraversalContinue;
  }
  if (transform->_transformInput == nullptr && transform->_transformInput3 == nullptr) {
    // Without a source the matrix is the node's own (what getMatrixAt
    // gives), read in place.
    return texture ? visitTextureMatrix(in, transform, transform->_m) : visitModelViewMatrix(in, transform, transform->_m);
  }
  // Sampled at the instance's current time, which an enclosing time transform may have remapped.
  Math::kwMatrix44f m;
  transform->getMatrixAt(in->_time, m);
  return texture ? visitTextureMatrix(in, transform, m) : visitModelViewMatrix(in, transform, m);
}

}  // namespace Sg
