/*
 * Runs a culling walk over a scene graph, from set-up to the hand-over of its packages.
 * beginInstance gives the walk a package builder and pushes the view's matrices; traverseChildren
 * then tests each child's box and either calls the child's handler or gives the child to the job
 * scheduler. endInstance pops the matrices and closes the output streams, finalize passes the
 * packages to the sorter, and finishTraversal has the sorter flush them into a display list. Walk
 * state is carried over by writeState and readState, which must keep the same field order.
 * Builders are kept per thread, while the material lock is shared by all threads.
 */
#include "render/traversal/common_traversal.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>

#include "core/object/meta/meta_object.h"
#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"
#include "core/runtime/text/report.h"
#include "gfx/device/capability_manager.h"
#include "math/aa_box.h"
#include "core/runtime/memory/pool_ids.h"
#include "core/runtime/threads/semaphore.h"
#include "render/anim/blend_matrices.h"
#include "render/scene/attr_stack_manager.h"
#include "render/scene/material_classes.h"
#include "render/scene/traversal_job_scheduler.h"
#include "render/transform/transform_nodes.h"
#include "render/traversal/box_culling.h"
#include "render/traversal/sorter.h"
#include "render/traversal/view_space_lights.h"

using namespace Core;

namespace Sg {

// Each byte is mixed in before the multiplication, which wraps modulo 2^32. The single byte 0x61
// turns 0x811c9dc5 into 0x811c9da4, and the product is 0xe40c292c. With size 0 nothing is read and
// the starting value is returned, so `data` may then be null.
uint32_t kwFnv1a(const void* data, size_t size) {
  const auto* bytes = static_cast<const uint8_t*>(data);
  uint32_t hash = 0x811c9dc5u;
  for (size_t i = 0; i < size; ++i) {
    hash ^= bytes[i];
    hash *= 16777619u;
  }
  return hash;
}

namespace {

constexpr int kAttrStreamBlock = 2048;
constexpr int kPackageStreamBlock = 1024;
constexpr int kOutputPoolChunk = 1024;

// A material a job instance met dirty, rebuilt on the main thread.
void replayMaterialRebuild(kwTraversalInstance* /*instance*/, Core::kwStream* stream) {
  // The command carries nothing but the material's address, so the material has to outlive the
  // replay. If the pointer cannot be read, nothing is rebuilt.
  void* material = nullptr;
  if (kwTraversalInstance::readPointer(stream, &material)) kwRebuildMaterial(static_cast<kwFxMaterial*>(material));
}

void releaseMaterialLock() {
  Core::kwObjectRelease(kwCommonTraversal::_materialLock);
  // With the pointer cleared, a kwRebuildMaterial call that finds no lock returns before it
  // touches the material.
  kwCommonTraversal::_materialLock = nullptr;
}

void setUpCommonTraversal() {
  // The slot numbers are the command numbers the walk writes into its stream, so each function
  // must sit at the constant its writer uses.
  kwTraversal::setCommandFunction(static_cast<int>(kCommonCmdViewSpaceLights), &kwReplayViewSpaceLights);
  kwTraversal::setCommandFunction(static_cast<int>(kCommonCmdBlendMatrices), &kwReplayBlendMatrixCommand);
  kwSetUpBlendMatrices();
  kwTraversal::setCommandFunction(static_cast<int>(kCommonCmdMaterialRebuild), &replayMaterialRebuild);
  // Node classes get their numbers before the first handler table.
  kwGeometry::getClassMetaSafe();
  kwAttrSet::getClassMetaSafe();
  kwOverrideAttrSet::getClassMetaSafe();
  kwBlendMatrixSelect::getClassMetaSafe();
  kwModelViewMatrixBoneSelect::getClassMetaSafe();
  kwModelNode::getClassMetaSafe();
  kwTransform::getClassMetaSafe();
  kwSimpleTransform::getClassMetaSafe();
  kwTimeTransform::getClassMetaSafe();
  kwFxMaterialNode::getClassMetaSafe();
  kwOverrideFxMaterialNode::getClassMetaSafe();
  kwCommonTraversalInstance::getClassMetaSafe();
  kwSorter::getClassMetaSafe();
  kwViewSpaceLightRecord::getClassMetaSafe();
}

// The builders a thread keeps between walks. Walks nest on a thread (a job
// run while the calling walk waits), so they are lent as a stack: the
// first `lent` slots are out, the rest wait for the next walk.
struct ThreadBuilders {
  std::vector<std::unique_ptr<kwRenderPackageBuilder>> slots;
  size_t lent = 0;
};

// One set per thread, so builders are lent and given back without a lock.
thread_local ThreadBuilders tBuilders;

}  // namespace

void kwCommonTraversalInstance::takeThreadBuilder(kwAttrStackManager* manager) {
  ThreadBuilders& t = tBuilders;
  // Prefer a waiting builder that was set up for this manager.
  size_t pick = t.lent;
  // The search starts at `lent` because the slots before it belong to walks still running on this
  // thread. With no match, `pick` stays at the first waiting slot, or at the end when none waits.
  for (size_t i = t.lent; i < t.slots.size(); ++i) {
    if (t.slots[i]->isInitialised() && t.slots[i]->_manager == manager) {
      pick = i;
      break;
    }
  }
  if (pick == t.slots.size()) t.slots.push_back(std::make_unique<kwRenderPackageBuilder>());
  // Moves the chosen builder to the border, so that the lent slots stay one unbroken run. With
  // slots A, B, C, one lent and C matching, the order becomes A, C, B; C is taken and `lent` goes
  // to 2.
  std::swap(t.slots[pick], t.slots[t.lent]);
  // The instance's own (dropped) builder waits in the slot meanwhile.
  std::swap(_rpBuilder, *t.slots[t.lent]);
  ++t.lent;
  _threadBuilder = true;
  // A builder with the right layout is only rewound, which saves laying out its stacks again. Its
  // stream pointers still have to be set, since they belong to whichever instance used it last.
  // One that ran out of memory is initialised afresh even if the layout matches.
  if (_rpBuilder.matchesLayout(manager) && !_rpBuilder.isOutOfMemory()) {
    _rpBuilder.rewind();
    _rpBuilder._outputAttrs = &_outputAttrs;
    _rpBuilder._outputPackages = &_outputRenderPackages;
  } else {
    _rpBuilder.init(manager, &_outputAttrs, &_outputRenderPackages);
  }
}

void kwCommonTraversalInstance::giveBackThreadBuilder() {
  // endTraversal, reset and userDeallocateFields all come here, so a second call for the same walk
  // must do nothing. Without the flag it would lower `lent` for a builder another walk holds.
  if (!_threadBuilder) return;
  _threadBuilder = false;
  ThreadBuilders& t = tBuilders;
  // A walk that ends on another thread than it began gives the builder to
  // that thread (into a waiting slot).
  size_t slot = 0;
  if (t.lent > 0) {
    // Nested walks end in the reverse order of their start, so the last lent slot is the one this
    // walk took from.
    slot = --t.lent;
  } else if (t.slots.empty()) {
    t.slots.push_back(std::make_unique<kwRenderPackageBuilder>());
  }
  // These pointers lead into this instance, which may be gone or reused by the time the thread
  // lends the builder again.
  _rpBuilder._outputAttrs = _rpBuilder._outputPackages = nullptr;
  _rpBuilder._switchedOffStacks = nullptr;
  std::swap(_rpBuilder, *t.slots[slot]);
  // What the swap brought in is the instance's own builder that waited in the slot or, when the
  // walk ended on another thread, whatever that thread had there.
  _rpBuilder.drop();
}

namespace {

inline const Math::kwAABox* boxOfBound(const kwNode* node) {
  const Math::kwVolume* bound = node->_bound;
  // Null means "no usable box", and testChild then keeps the node. A bound of another shape and an
  // empty box give the same answer as no bound at all.
  if (bound == nullptr) return nullptr;
  static Core::kwMetaObject* const boxClass = Math::kwAABox::getClassMetaSafe();
  Core::kwMetaObject* meta = bound->getMeta();
  // The cast checks nothing; `box` may be read only after the class tests below have shown that
  // the bound is a box.
  const auto* box = static_cast<const Math::kwAABox*>(bound);
  if (meta == boxClass) {
    // The class itself: its emptiness test, without the virtual call.
    const bool empty = box->_min.x > box->_max.x || box->_min.y > box->_max.y || box->_min.z > box->_max.z;
    return empty ? nullptr : box;
  }
  if (!meta->isOfType(boxClass)) return nullptr;
  return box->isEmpty() ? nullptr : box;
}

}  // namespace

const Math::kwAABox* kwTraversalBoxOf(const kwNode* node) { return boxOfBound(node); }

// ---- the culling child test

namespace {

// The child test after the node-flag test (nonzero skips the child).
inline int testChild(kwCommonTraversalInstance* instance, kwNode* node) {
  // Without either test the box is not looked up, and the remembered box stays that of an earlier
  // node. boxOf compares the node before using it, so this does no harm.
  if ((instance->_testState & (kTestFrustum | kTestOcclusion)) == 0) return 0;
  const Math::kwAABox* box = boxOfBound(node);
  // The node's visit (next, unless culled) reads its box again.
  instance->_testedBoxNode = node;
  instance->_testedBox = box;
  // A node without a box is kept and the test state is left as it is, so its descendants are still
  // tested by their own boxes.
  if (box == nullptr) return 0;
  if ((instance->_testState & kTestFrustum) != 0) {
    // The child's own transform has not been applied yet, so the box is taken in the space of the
    // matrices now on top of the stacks, the parent's.
    switch (kwClassifyBox(box->_min, box->_max, instance->getCompositeMatrix())) {
      case kBoxOutside:
        return 1;
      case kBoxInside:
        // A box wholly inside the view holds nothing that could be outside it, so the subtree
        // skips the frustum test. The bit is cleared on the instance itself; traverseChildren puts
        // it back before the next sibling.
        instance->_testState &= ~kTestFrustum;
        break;
      default:
        break;
    }
  }
  if ((instance->_testState & kTestOcclusion) != 0 && instance->_occlusionData != nullptr) {
    // Needed here because the frustum branch, which also refreshes the matrix, may have been
    // skipped.
    instance->refreshTopMvm();
    Math::kwMatrix44f world;
    // The model-view matrix already contains the view, and multiplying by the inverse view takes
    // it out again. What remains is the model-to-world matrix the occlusion data expects. At the
    // root, where model-view equals view, this gives the identity if the stored inverse matches.
    world.multiply(*instance->_topMvm, instance->_inverseViewMatrix);
    // Only the answer 1 hides the child; any other result leaves it visible.
    if (instance->_occlusionData->isBoxOccluded(box->_min, box->_max, world) == 1) return 1;
  }
  return 0;
}

}  // namespace

int kwCommonTraverseChild(kwTraversalInstance* base, kwNode* node) {
  auto* instance = static_cast<kwCommonTraversalInstance*>(base);
  // Every required bit must be set, not just one of them: with 0x3 required, a node with flags 0x1
  // is skipped. A requirement of 0 lets each node through. The node must not be null, which
  // traverseChildren checks before its own inline copy of this test.
  if ((static_cast<uint32_t>(node->_flags) & instance->_requiredNodeFlags) != instance->_requiredNodeFlags) return 1;
  return testChild(instance, node);
}

// Children a walk cutting jobs asks for ahead of the one it queues.
constexpr int kQueueFetchAhead = 8;

// The walk's own child loop: the child test and the handler call inline; a
// walk cutting jobs hands each child to the scheduler directly. A walk with
// another child test takes the general loop.
int kwCommonTraversalInstance::traverseChildren(kwNodeList* children) {
  if (children == nullptr) return kTraversalContinue;
  // The loops below have kwCommonTraverseChild's test built in, so they are valid only while that
  // function is the one installed. A change to the test there must be made in both loops as well.
  if (_traverseChildFunction != &kwCommonTraverseChild) return kwTraversalInstance::traverseChildren(children);
  // testChild may clear the frustum bit for one child's subtree. With a state of 3 and a first
  // child wholly inside, that subtree walks with 2, and the next child must start from 3 again.
  const uint32_t state = _testState;
  int result = kTraversalContinue;
  const int count = children->getCount();
  // The scheduler stays attached for the whole walk that cuts jobs.
  if (kwTraversalJobScheduler* scheduler = _scheduler) {
    for (int i = 0; i < count; ++i) {
      _testState = state;
      // Queuing a child reads only its first fields, too little work to
      // cover the wait for them: the children ahead are asked for.
      if (i + kQueueFetchAhead < count) {
        if (const kwNode* ahead = children->getAt(i + kQueueFetchAhead)) {
          __builtin_prefetch(&ahead->_bound);
          __builtin_prefetch(&ahead->_traversalWeight);
        }
      }
      kwNode* child = children->getAt(i);
      if (child == nullptr) continue;
      if ((static_cast<uint32_t>(child->_flags) & _requiredNodeFlags) != _requiredNodeFlags) continue;
      if (testChild(this, child) != 0) continue;
      result = scheduler->visit(this, child);
      if (result == kTraversalStopList || result == kTraversalAbort) break;
    }
    _testState = state;
    // A stop-list result ends this list only and is reported as continue, so the parent goes on
    // with its own siblings. An abort is passed up and ends each enclosing list too.
    return result == kTraversalAbort ? kTraversalAbort : kTraversalContinue;
  }
  for (int i = 0; i < count; ++i) {
    _testState = state;
    kwNode* child = children->getAt(i);
    if (child == nullptr) continue;
    if ((static_cast<uint32_t>(child->_flags) & _requiredNodeFlags) != _requiredNodeFlags) continue;
    if (testChild(this, child) != 0) continue;
    // The function found is compared, not the class. A table that holds another handler for
    // geometry or transforms therefore still works through the indirect call.
    kwTraversalFunction function = getHandler(child->_handle);
    // The transforms and geometry most scenes are made of are called
    // directly (a predictable branch, no indirect call).
    if (function == &kwVisitGeometry) {
      result = kwVisitGeometry(this, child);
    } else if (function == &kwVisitTransform) {
      result = kwVisitTransform(this, child);
    } else {
      // A class without a handler is passed over together with its subtree, because it is the
      // handler that would walk the children.
      if (function == nullptr) continue;
      result = function(this, child);
    }
    if (result == kTraversalStopList || result == kTraversalAbort) break;
  }
  _testState = state;
  return result == kTraversalAbort ? kTraversalAbort : kTraversalContinue;
}

// ---- kwCommonTraversalInstance

void kwCommonTraversalInstance::userInstantiate(bool fromFile) {
  kwTraversalInstance::userInstantiate(fromFile);
  _rpBuilder.drop();
}

void kwCommonTraversalInstance::userDeallocateFields() {
  // Comes before the streams are reset, as the builder holds pointers to both of them.
  giveBackThreadBuilder();
  _rpBuilder.drop();
  _outputAttrs.reset();
  _outputRenderPackages.reset();
  _outputPool.reset();
  // Swapping with an empty vector frees the storage, whereas the clear() in reset keeps it for the
  // next walk.
  for (std::vector<kwRenderPackageHeader>& run : _runs) std::vector<kwRenderPackageHeader>().swap(run);
  kwTraversalInstance::userDeallocateFields();
}

void kwCommonTraversalInstance::setSorter(kwSorter* sorter) {
  _sorter = sorter;
  // The flags are copies taken from the mode bits, so a later change of the sorter's `_mode` shows
  // only after another call. A mode of 0x28 sets transparent packages (0x28 & 0x18 = 0x08),
  // transparent distance and opaque distance, and leaves both alpha-test flags off. A null sorter
  // turns all of them off.
  const int mode = sorter != nullptr ? sorter->_mode : 0;
  _useTransparentRenderPackages = (mode & 0x18) != 0;
  _useAlphaTestRenderPackages = (mode & 0x304) != 0;
  _useOpaqueDistance = (mode & 0x20) != 0;
  _useTransparentDistance = (mode & 0x08) != 0;
  _useAlphaTestDistance = (mode & 0x100) != 0;
  _useZSort = sorter != nullptr && sorter->_useZSort;
}

void kwCommonTraversalInstance::initialize(kwTraversal* traversal) {
  kwTraversalInstance::initialize(traversal);
  kwCommonTraversal* common = getCommonTraversal();
  // Starts from no tests, so an instance without a traversal culls nothing and the bits of an
  // earlier use are gone.
  _testState = 0;
  if (common != nullptr) {
    if (common->_frustCullState) _testState |= kTestFrustum;
    // Occlusion data that is not enabled (or failed its checks) culls nothing.
    _occlusionData = common->_occlusionState && common->_occlusionData != nullptr && common->_occlusionData->_enabled
                         ? common->_occlusionData
                         : nullptr;
    if (_occlusionData != nullptr) _testState |= kTestOcclusion;
    // The matrices are copied by value. Set on the traversal later, they do not reach an instance
    // that is already initialised.
    _viewMatrix = common->_viewMatrix;
    _inverseViewMatrix = common->_viewMatrixInverse;
    setSorter(common->_sorter);
    _enablePreviousAttr = common->_enablePreviousAttr;
    _preferredMaterialTechniqueGlobalIndex = common->_preferredMaterialTechniqueGlobalIndex;
    _useDefaultMaterialTechnique = common->_useDefaultMaterialTechnique;
    _sortRuns = common->_jobsSortRuns;
  }
  // The two streams and the pool get the same share; without a traversal it is null.
  kwTraversalHeapShare* share = traversal != nullptr ? traversal->heapShare() : nullptr;
  _outputAttrs.initialize(kwTraversal::getHeap(), kAttrStreamBlock, share);
  _outputRenderPackages.initialize(kwTraversal::getHeap(), kPackageStreamBlock, share);
  _outputPool.initialize(kwTraversal::getHeap(), kOutputPoolChunk, share);
}

void kwCommonTraversalInstance::registerTraversalFunctions() {
  kwTraversalInstance::registerTraversalFunctions();
  Core::kwMetaObject* self = kwCommonTraversal::getClassMetaSafe();
  registerFunction(kwGeometry::getClassMetaSafe(), &kwVisitGeometry, self);
  registerFunction(kwBlendMatrixSelect::getClassMetaSafe(), &kwVisitBlendMatrixSelect, self);
  registerFunction(kwAttrSet::getClassMetaSafe(), &kwVisitAttrSet, self);
  registerFunction(kwOverrideAttrSet::getClassMetaSafe(), &kwVisitOverrideAttrSet, self);
  registerFunction(kwTransform::getClassMetaSafe(), &kwVisitTransform, self);
  registerFunction(kwTimeTransform::getClassMetaSafe(), &kwVisitTimeTransform, self);
  registerFunction(kwModelViewMatrixBoneSelect::getClassMetaSafe(), &kwVisitBoneSelect, self);
  registerFunction(kwFxMaterialNode::getClassMetaSafe(), &kwVisitFxMaterialNode, self);
  registerFunction(kwOverrideFxMaterialNode::getClassMetaSafe(), &kwVisitOverrideFxMaterialNode, self);
  registerFunction(kwSimpleTransform::getClassMetaSafe(), &kwVisitSimpleTransform, self);
  registerFunction(kwModelNode::getClassMetaSafe(), &kwVisitModelNode, self);
}

void kwCommonTraversalInstance::beginTraversal() {
  kwTraversalInstance::beginTraversal();
  // traverseChildren compares against this very function to choose its fast loops, so installing
  // another one later sends the walk to the general loop.
  _traverseChildFunction = &kwCommonTraverseChild;
  kwCommonTraversal* common = getCommonTraversal();
  // When the traversal keeps builders between walks, the instance still has its initialised one
  // here and goes on with it. Otherwise one is taken from the thread.
  if (!_rpBuilder.isInitialised() && common != nullptr) {
    if (common->_resetRenderPackageBuilder) {
      takeThreadBuilder(common->_attrStackManager);
    } else {
      _rpBuilder.init(common->_attrStackManager, &_outputAttrs, &_outputRenderPackages);
    }
    for (int i = 0; i < kRenderTypeCount; ++i) _rpBuilder._renderTypeEnabled[i] = common->_renderTypeEnabled[i];
  }
}

void kwCommonTraversalInstance::endTraversal() {
  // The streams are closed before prepareRuns reads the packages back.
  _outputAttrs.closeBlock();
  _outputRenderPackages.closeBlock();
  // Has to be saved before the builder goes back to its thread, since afterwards `_rpBuilder` is a
  // different builder and knows nothing of the failure.
  _builderOutOfMemory = _builderOutOfMemory || _rpBuilder.isOutOfMemory();
  // A job reads its packages (and orders them, when the frame's runs are
  // few enough to merge) on its own worker, before the join.
  if (_isJob) prepareRuns(_sortRuns);
  kwCommonTraversal* common = getCommonTraversal();
  if (common == nullptr || common->_resetRenderPackageBuilder) {
    giveBackThreadBuilder();
    _rpBuilder.drop();
  } else {
    // A builder that stays with the instance must not carry this walk's sorter or light numbers
    // into the next; -1 marks a light map entry as unset.
    _rpBuilder._currentSorter = nullptr;
    std::fill(_rpBuilder._lightMap.begin(), _rpBuilder._lightMap.end(), -1);
  }
  kwTraversalInstance::endTraversal();
}

void kwCommonTraversalInstance::reset() {
  kwTraversalInstance::reset();
  _outputPool.reset();
  // The caches compare attributes by address only, and the pool just reset may hand out the same
  // addresses again. Left in place, an old pointer could match a new attribute and bring back a
  // stale matrix.
  _topMvmAttr = _topProjAttr = _compositeTopMvmAttr = _compositeTopProjAttr = nullptr;
  _testedBoxNode = nullptr;
  _testedBox = nullptr;
  _builderOutOfMemory = false;
  // `_topMvm` pointed into an attribute that may have lived in the pool, so it goes back to the
  // shared identity.
  _topMvm = &Attrs::kwAttrIdentity;
  _topProj = _compositeMatrix = Attrs::kwAttrIdentity;
  _boneMatrixPalette = _blendMatrixPalette = nullptr;
  _boneMatrixPaletteLength = _blendMatrixPaletteLength = 0;
  _currentModelNodeAddress = 0;
  _sorter = nullptr;
  _occlusionData = nullptr;
  _materialRedirectSources.clear();
  _materialRedirectTargets.clear();
  _runsReady = false;
  _runSorter = nullptr;
  for (std::vector<kwRenderPackageHeader>& run : _runs) run.clear();
  giveBackThreadBuilder();
  _rpBuilder.drop();
}

const Core::kwHandle& kwCommonTraversalInstance::redirectMaterial(const Core::kwHandle& handle) const {
  // Only indices present in both lists count, so a longer list's surplus is ignored. The first
  // match wins and is not looked up again: with A to B and B to C, A draws with B. The result
  // refers to a list element or to the argument itself, so neither may change or vanish while it
  // is in use.
  const size_t pairs = std::min(_materialRedirectSources.size(), _materialRedirectTargets.size());
  for (size_t i = 0; i < pairs; ++i) {
    if (_materialRedirectSources[i] == handle) return _materialRedirectTargets[i];
  }
  return handle;
}

void kwCommonTraversalInstance::resetStreams() {
  kwTraversalInstance::resetStreams();
  // Only the streams are emptied here. Attributes in the output pool stay until reset.
  _outputAttrs.reset();
  _outputRenderPackages.reset();
}

void kwCommonTraversalInstance::prepareRuns(bool sort) {
  // Cleared first, so that each early return leaves the runs marked unusable and finalize falls
  // back to the stream.
  _runsReady = false;
  _runSorter = nullptr;
  if (isOutOfMemory()) return;
  if (!kwSorter::readRuns(&_outputRenderPackages, &_runSorter, _runs)) return;
  if (sort && _runSorter != nullptr) _runSorter->sortRuns(_runs);
  // Serves as a stamp: finalize trusts the runs only while the stream still ends here, so packages
  // written afterwards are not lost.
  _runsWriteHead = _outputRenderPackages._writeHead;
  _runsReady = true;
}

void kwCommonTraversalInstance::finalize() {
  // Tested before the base class replays anything: commands of an incomplete walk could refer to
  // output that was never written.
  if (isOutOfMemory()) {
    // The walk's output is lost for this frame.
    _outputCmds.reset();
    _outputRenderPackages.reset();
    _runsReady = false;
    return;
  }
  kwTraversalInstance::finalize();
  // The runs a job sorted at its end, unless the replay wrote more. Beside
  // jobs, the calling walk's packages (few: the jobs hold most) are ordered
  // here, so that the sorter merges all the frame's runs; a walk alone
  // leaves its packages to the sorter's own sort.
  const bool runsCurrent = _runsReady && _runsWriteHead == _outputRenderPackages._writeHead;
  if (!runsCurrent && _traversal != nullptr && _traversal->_instances.size() > 1) prepareRuns(_sortRuns);
  // Asked again because prepareRuns may have just made the runs current, or may have failed to.
  if (_runsReady && _runsWriteHead == _outputRenderPackages._writeHead) {
    if (_runSorter != nullptr) {
      for (int type = 0; type < kRenderTypeCount; ++type) {
        _runSorter->appendRun(type, _runs[type].data(), _runs[type].size());
      }
    }
  } else {
    // prepareRuns may already have read the stream, so the read position is cleared for
    // collectPackages to begin at the first package.
    _outputRenderPackages._readHead = _outputRenderPackages._readChunkBegin = _outputRenderPackages._readChunkEnd =
        nullptr;
    kwSorter::collectPackages(&_outputRenderPackages);
  }
  _runsReady = false;
  _outputRenderPackages.reset();
}

bool kwCommonTraversalInstance::isOutOfMemory() const {
  return kwTraversalInstance::isOutOfMemory() || _outputAttrs._outOfMemory || _outputRenderPackages._outOfMemory ||
         _outputPool._outOfMemory || _rpBuilder.isOutOfMemory() || _builderOutOfMemory;
}

bool kwCommonTraversalInstance::heapRanOut() const {
  // Leaves the builder out on purpose of the test in isOutOfMemory: a walk that used up its pushes
  // is out of memory there, but no heap ran dry.
  return kwTraversalInstance::heapRanOut() || _outputAttrs._outOfMemory || _outputRenderPackages._outOfMemory ||
         _outputPool._outOfMemory;
}

bool kwCommonTraversalInstance::hasStateChanged() const {
  // Compares with the test state last noted by clearStateChanged; a bit cleared and put back in
  // between does not count as a change.
  return kwTraversalInstance::hasStateChanged() || _testState != _oldTestState;
}

void kwCommonTraversalInstance::clearStateChanged() {
  kwTraversalInstance::clearStateChanged();
  _oldTestState = _testState;
}

void kwCommonTraversalInstance::writeState(Core::kwStream* stream) {
  if (stream == nullptr) return;
  // rewindIfUnused compares this count. A written state holds addresses of attributes in the
  // output pool, which must therefore not be rewound below them.
  ++_writeStateCalls;
  auto word = [&](uint32_t w) { stream->write(&w, sizeof w); };
  auto pointer = [&](const void* p) { stream->write(&p, sizeof p); };
  stream->write(&_time, sizeof _time);
  word(_testState);
  word(_sortKey);
  int kept = 0;
  // Compacts the dirty list while walking it. `kept` never passes `i`, so an entry is overwritten
  // only after it has been read.
  for (int i = 0; i < _rpBuilder._dirtyCount; ++i) {
    const int stack = _rpBuilder._dirty[static_cast<size_t>(i)];
    kwRenderPackageBuilder::StackEntry& e = _rpBuilder._stacks[static_cast<size_t>(stack)];
    // An entry with nothing accumulated points at itself, which is why the address of the entry is
    // compared with the node pointer.
    const bool accumulated = e.accumulated != reinterpret_cast<const kwRenderPackageBuilder::StackNode*>(&e);
    Attrs::kwAttr* value = e.accumulated->value;
    // A stack back at its baseline is not written, because readState unwinds to the baseline
    // before it pushes anything.
    if (value == e.baseline && !accumulated) {
      // Out of the dirty list: its next change lists it again.
      e.dirtyIncrement = e.rearm;
      continue;
    }
    _rpBuilder._dirty[static_cast<size_t>(kept++)] = static_cast<int16_t>(stack);
    pointer(value);
    // The low 16 bits hold the stack and bit 16 the accumulated flag. Stack 20 accumulated is
    // written as 65556; readState gets 20 from the low bits and 1 from the shift.
    word(static_cast<uint32_t>(stack) | (accumulated ? 1u << 16 : 0u));
  }
  _rpBuilder._dirtyCount = kept;
  // A null attribute ends the list. Its word is still written, since readState reads pointer and
  // word as a pair before it looks at the pointer.
  pointer(nullptr);
  word(0);
  pointer(_sorter);
  pointer(_boneMatrixPalette);
  pointer(_blendMatrixPalette);
  // The blend length goes before the bone length, the reverse of the two palette pointers above.
  // readState relies on exactly this order.
  word(static_cast<uint32_t>(_blendMatrixPaletteLength));
  word(static_cast<uint32_t>(_boneMatrixPaletteLength));
  pointer(reinterpret_cast<const void*>(_currentModelNodeAddress));
}

void kwCommonTraversalInstance::readState(Core::kwStream* stream) {
  if (stream == nullptr) return;
  // The stream lists only stacks that differ from their baseline, so changes left from earlier
  // must go first or they would mix with the state read.
  _rpBuilder.unwindDirtyStacks();
  uint32_t w = 0;
  void* p = nullptr;
  if (!readValue(stream, &_time, sizeof _time) || !readWord(stream, &_testState) || !readWord(stream, &_sortKey)) {
    return;
  }
  for (;;) {
    if (!readPointer(stream, &p) || !readWord(stream, &w)) return;
    if (p == nullptr) break;
    const int stack = static_cast<int>(w & 0xffffu);
    auto* attr = static_cast<Attrs::kwAttr*>(p);
    // The value is already in effect, so a push would only add a level with the same attribute.
    if (_rpBuilder.getEffectiveValue(stack) == attr) continue;
    _rpBuilder.pushAttr(attr, stack, (w >> 16) != 0);
  }
  void* sorter = nullptr;
  void* bones = nullptr;
  void* blend = nullptr;
  uint32_t blendLength = 0;
  uint32_t boneLength = 0;
  void* model = nullptr;
  // All six values go into locals first. If the stream ends early, the sorter, palettes and model
  // address keep their old values, though the time, test state, sort key and stacks may already
  // have changed.
  if (!readPointer(stream, &sorter) || !readPointer(stream, &bones) || !readPointer(stream, &blend) ||
      !readWord(stream, &blendLength) || !readWord(stream, &boneLength) || !readPointer(stream, &model)) {
    return;
  }
  // setSorter also works out the package and distance flags, so a plain assignment would leave
  // them describing the old sorter.
  if (sorter != _sorter) setSorter(static_cast<kwSorter*>(sorter));
  _boneMatrixPalette = static_cast<const Math::kwMatrix44f*>(bones);
  _blendMatrixPalette = static_cast<const Math::kwMatrix44f*>(blend);
  _blendMatrixPaletteLength = static_cast<int>(blendLength);
  _boneMatrixPaletteLength = static_cast<int>(boneLength);
  _currentModelNodeAddress = reinterpret_cast<uintptr_t>(model);
}

void kwCommonTraversalInstance::bindHeaps() {
  kwTraversalInstance::bindHeaps();
  _outputAttrs._heap = kwTraversal::getHeap();
  _outputRenderPackages._heap = kwTraversal::getHeap();
}

void kwCommonTraversalInstance::loadTopMvm(Attrs::kwAttr* a) {
  // Points into the attribute rather than copying the matrix, so the attribute has to live as long
  // as it is on top. The projection in loadTopProj is copied instead.
  _topMvm = a != nullptr ? &static_cast<Attrs::kwModelViewMatrixAttr*>(a)->_m : &Attrs::kwAttrIdentity;
  _topMvmAttr = a;
  // Null marks the composite as stale, and getCompositeMatrix multiplies again at its next call.
  // With no model-view attribute at all it stays null, so the product is then made anew each time.
  _compositeTopMvmAttr = nullptr;
}

void kwCommonTraversalInstance::loadTopProj(Attrs::kwAttr* p) {
  _topProj = p != nullptr ? static_cast<Attrs::kwProjectionMatrixAttr*>(p)->_m : Attrs::kwAttrIdentity;
  _topProjAttr = p;
  _compositeTopProjAttr = nullptr;
}

void kwCommonTraversalInstance::updateCompositeMatrix() {
  _compositeMatrix.multiply(*_topMvm, _topProj);
  // Records which two attributes the product was made from. Changing a matrix inside one of them
  // goes unnoticed; a new attribute has to be pushed instead.
  _compositeTopMvmAttr = _topMvmAttr;
  _compositeTopProjAttr = _topProjAttr;
}

void* kwCommonTraversalInstance::copyAttrBytes(const void* prototype, size_t size, size_t alignment) {
  if (prototype == nullptr) return nullptr;
  void* memory = _outputPool.allocate(size, alignment);
  if (memory == nullptr) return nullptr;
  // Copies bytes without running a constructor. Pointers in the prototype are shared and no
  // reference is counted, so the copy must not release them. `size` must not exceed the
  // prototype's real size.
  std::memcpy(memory, prototype, size);
  return memory;
}

// ---- kwCommonTraversal

void kwCommonTraversal::userInstantiate(bool fromFile) {
  kwTraversal::userInstantiate(fromFile);
  // Made only when none is set yet; userRelease gives the reference back.
  if (_blendMatrixTraversalInfo == nullptr) _blendMatrixTraversalInfo = kwMakeBlendMatrixInfoFor(getMemoryPool());
  for (bool& enabled : _renderTypeEnabled) enabled = true;
}

void kwCommonTraversal::userRelease() {
  Core::kwObjectReleaseAndClear(_occlusionData);
  Core::kwObjectReleaseAndClear(_blendMatrixTraversalInfo);
  kwTraversal::userRelease();
}

Core::kwMetaObject* kwCommonTraversal::getInstanceMeta() const { return kwCommonTraversalInstance::getClassMetaSafe(); }

void kwCommonTraversal::setVisualContext(Core::kwObject* vc) {
  _vc = vc;
  // The context is kept even without a stack manager, but no managers are made and nothing is laid
  // out.
  if (_attrStackManager == nullptr) return;
  if (_attrStackManager->_defaultManager == nullptr) {
    _attrStackManager->_defaultManager = static_cast<Attrs::kwAttrDefaultManager*>(
        Attrs::kwGenericAttrDefaultManager::getClassMetaSafe()->createInstance(getMemoryPool()));
  }
  if (_attrStackManager->_capabilityManager == nullptr) {
    _attrStackManager->_capabilityManager = static_cast<Gfx::kwCapabilityManager*>(
        Gfx::kwCapabilityManager::getClassMetaSafe()->createInstance(getMemoryPool()));
  }
  // Comes last, when both managers exist for the layout. A second call finds them in place and
  // only registers again.
  _attrStackManager->registerAllAttributes();
}

void kwCommonTraversal::beginInstance(kwTraversalInstance* base, kwNode* root) {
  auto* instance = static_cast<kwCommonTraversalInstance*>(base);
  // Set before the walk makes its jobs, which copy it when they are made.
  // The flush merges sorted runs in log2(runs) passes, where its radix sort
  // takes a counting pass and up to four more: a walk cut into more jobs
  // leaves them unsorted.
  const int budget = jobBudget(root);
  // The weight divided by the budget estimates the number of jobs. With a budget of 1000, a weight
  // of 7000 gives 7 and the jobs sort; 8000 gives 8, which is not below the limit, and they do
  // not. The tests before it also keep the division away from a budget of 0.
  _jobsSortRuns = root != nullptr && budget > 0 && root->_traversalWeight / budget < kMergedRunLimit;
  instance->_sortRuns = _jobsSortRuns;
  instance->beginTraversal();
  if (instance->_rpBuilder.isInitialised()) {
    // Each copy is tried only if the one before it succeeded, so a non-null `view` proves all
    // three. Either all are pushed or none is.
    auto* mvm = instance->copyAttr(_defaultMvmAttr);
    auto* proj = mvm != nullptr ? instance->copyAttr(_defaultProjAttr) : nullptr;
    auto* view = proj != nullptr ? instance->copyAttr(_defaultViewAttr) : nullptr;
    if (view != nullptr) {
      // No model transform applies at the root yet, so model-view starts as the plain view matrix.
      mvm->_m = _viewMatrix;
      proj->_m = _projMatrix;
      view->_m = _viewMatrix;
      instance->_rpBuilder.pushAttr(mvm, kStackModelView, false);
      instance->_rpBuilder.pushAttr(proj, kStackProjection, false);
      instance->_rpBuilder.pushAttr(view, kStackView, false);
    }
  }
  // The name is looked up once per walk and the number is stored on both the traversal and this
  // instance, so material nodes need no string lookup. An empty name gives -1.
  _preferredMaterialTechniqueGlobalIndex = _preferredMaterialTechniqueName.isEmpty()
                                               ? -1
                                               : kwEffect::getGlobalTechniqueIndex(_preferredMaterialTechniqueName.c_str());
  instance->_preferredMaterialTechniqueGlobalIndex = _preferredMaterialTechniqueGlobalIndex;
  instance->_useDefaultMaterialTechnique = _useDefaultMaterialTechnique;
}

void kwRebuildMaterial(kwFxMaterial* material) {
  if (material == nullptr) return;
  // The flag is read without the lock first (the common case: clean), and
  // again under it; both reads and the clearing write are atomic.
  std::atomic_ref<int> dirty(material->_dirty);
  // Pairs with the release store below: a thread that reads 0 here also sees the attributes the
  // rebuilding thread wrote.
  if (dirty.load(std::memory_order_acquire) == 0) return;
  static std::once_flag made;
  // Several threads may meet their first dirty material together; call_once lets one make the lock
  // while the others wait for it.
  std::call_once(made, [] {
    if (kwCommonTraversal::_materialLock == nullptr) {
      kwCommonTraversal::_materialLock = Core::kwSemaphore::create(Core::kwGetMemoryPool(Core::kwPoolIdStatic), 1, 1);
    }
  });
  Core::kwSemaphore* lock = kwCommonTraversal::_materialLock;
  if (lock == nullptr) return;  // reported by the semaphore; the material stays dirty
  lock->wait(true);
  // Another thread may have rebuilt the material while this one waited, and the work is then not
  // repeated.
  if (dirty.load(std::memory_order_acquire) != 0) {
    material->updateInstanceAttrs();
    // Cleared only after the update. Done earlier, it would let another thread pass the unlocked
    // test and use half-built attributes.
    dirty.store(0, std::memory_order_release);
  }
  lock->releaseHeld();
}

void kwCommonTraversal::endInstance(kwTraversalInstance* base, kwNode* /*root*/) {
  auto* instance = static_cast<kwCommonTraversalInstance*>(base);
  if (instance->_rpBuilder.isInitialised()) {
    // Popped in the reverse order of beginInstance, and before endTraversal, which may give the
    // builder away.
    instance->_rpBuilder.popAttr(kStackView);
    instance->_rpBuilder.popAttr(kStackProjection);
    instance->_rpBuilder.popAttr(kStackModelView);
  }
  instance->endTraversal();
}

void kwCommonTraversal::recycleInstances() {
  kwTraversal::recycleInstances();
  if (_sorter != nullptr) _sorter->reset();
  // A private cache turns over with the instances; the shared one once a frame.
  if (_blendMatrixTraversalInfo != nullptr && _blendMatrixTraversalInfo != kwGetSharedBlendMatrixInfo()) {
    _blendMatrixTraversalInfo->rotate();
  }
}

Attrs::kwDisplayListAttr* kwCommonTraversal::finishTraversal() {
  // Has to run before the flush, as the packages reach the sorter only when the instances are
  // finalised. This happens even without a sorter, and the result is then null.
  kwTraversal::finishTraversal();
  if (_sorter == nullptr) return nullptr;
  _sorter->flush(_attrStackManager);
  // The list belongs to the sorter, and no reference is added for the caller.
  return _sorter->_dlist;
}

void kwCommonTraversal::setViewMatrix(const Math::kwMatrix44f& m) {
  _viewMatrix = m;
  Math::kwMatrix44f inverse;
  // Inverts into a local first, so a matrix that cannot be inverted leaves the previous inverse in
  // place.
  if (inverse.invert(m) == Keel::kSuccess) _viewMatrixInverse = inverse;
}

// Takes effect at the next beginInstance, which copies it into the projection attribute it pushes.
void kwCommonTraversal::setProjectionMatrix(const Math::kwMatrix44f& m) { _projMatrix = m; }

KW_REGISTER_CLASS(kwCommonTraversalInstance, KW_FIELDS_kwCommonTraversalInstance)
KW_REGISTER_CLASS(kwCommonTraversal, KW_FIELDS_kwCommonTraversal, kwPostRegistration{&setUpCommonTraversal},
                  kwShutdownCallback{&releaseMaterialLock})

}  // namespace Sg
