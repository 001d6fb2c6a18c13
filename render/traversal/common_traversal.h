#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "core/object/fields/ref_kinds.h"
#include "core/object/handles/handle.h"
#include "core/object/fields/string_kind.h"
#include "core/object/fields/value_kinds.h"
#include "core/object/registration/class_registration_macros.h"
#include "core/runtime/memory/ptr_memory_pool.h"
#include "core/runtime/memory/stream.h"
#include "math/matrix44.h"
#include "math/meta/math_meta_fields.h"
#include "render/attrs/matrix_attrs.h"
#include "render/attrs/state_attrs.h"
#include "render/scene/render_package_builder.h"
#include "render/scene/traversal.h"

// The walk of one scene for one render pass: it culls children by their
// bounds against the view, keeps one stack of render-state attributes per
// stack index, and writes a render package for every visible geometry node
// (its geometry attributes, the state in effect, a render type and a sort
// key) for the sorter, which turns them into one display list at the end of
// the walk. Nodes dispatch through the handler table; the handlers are in
// node_handlers.cpp and transform_handlers.cpp.
//
// Each thread keeps the package builders its walks used: a walk (the
// calling one or a job) takes one at its start and gives it back at its end,
// so the stacks are set up once per thread and layout rather than once per
// walk, and stay in the memory that thread last wrote.
//
// Material nodes rebuild a dirty material under `_materialLock` (a job
// instance records command 5 for the main thread instead), push its
// animated state, choose the effect's technique and push the technique's
// attributes and the material's list for it.
//
// With `_occlusionState` on and occlusion data that is `_enabled`, a child
// whose box the data reports hidden is skipped (bit 1 of the test state).
//
// Blend-matrix commands (1) are replayed by the shared blend matrices
// (render/anim/blend_matrices.h), which copy the selected palette matrices.
//
// A material node whose handle is one of the instance's
// `_materialRedirectSources` draws with the handle at the same index of
// `_materialRedirectTargets` instead (lists filled by the instance's owner;
// reset empties them).
//
// Packages are transparent under an enabled blend state, alpha-tested
// under an enabled alpha test (when the sorter keeps those types), and a
// sort-depth offset w moves a distance key by w|w|.
//
// View-space light records (command 0) are replayed by
// render/traversal/view_space_lights.*. Packages grouped by the texture of
// unit 0 take the serial number of that stack's attribute as their key
// word (a 64-bit address does not fit the 32-bit key word).

namespace Core {
class kwSemaphore;
}

namespace Math {
class kwAABox;
}

namespace Sg {

class kwAttrStackManager;
class kwFxMaterial;
class kwOcclusionData;
class kwSorter;
class kwCommonTraversal;
class kwBlendMatrixTraversalInfo;

// The node's bound when it is a box that is not empty; else null.
const Math::kwAABox* kwTraversalBoxOf(const kwNode* node);

// A walk cut into fewer jobs than this has them order their own packages
// for the sorter to merge (at most three merge passes).
inline constexpr int kMergedRunLimit = 8;

// Stack indices the walk reads and writes.
inline constexpr int kStackModelView = 1;
inline constexpr int kStackProjection = 2;
inline constexpr int kStackView = 3;
inline constexpr int kStackBlendMatrices = 4;
inline constexpr int kStackBlendState = 6;
inline constexpr int kStackAlphaState = 7;
inline constexpr int kStackSortDepthOffset = 14;
inline constexpr int kStackColor = 15;
inline constexpr int kStackTexture0 = 20;
inline constexpr int kStackTextureMatrix0 = 53;
inline constexpr int kStackPreviousModelView = 118;

// Geometry attributes one geometry node may draw.
inline constexpr int kMaxGeometryItems = 1024;

// Test-state bits.
inline constexpr uint32_t kTestFrustum = 1u;
inline constexpr uint32_t kTestOcclusion = 2u;

// Deferred commands of the walk.
inline constexpr uint32_t kCommonCmdBlendMatrices = 1;
inline constexpr uint32_t kCommonCmdMaterialRebuild = 5;

// Geometry node flag: drawn by nothing.
inline constexpr int kGeometryHiddenFlag = 0x20;

#define KW_FIELDS_kwCommonTraversalInstance(F)          \
  F(_blendMatrixPaletteLength, kwIntMetaField)          \
  F(_boneMatrixPaletteLength, kwIntMetaField)           \
  F(_useTransparentRenderPackages, kwBoolMetaField)     \
  F(_useAlphaTestRenderPackages, kwBoolMetaField)       \
  F(_useOpaqueDistance, kwBoolMetaField)                \
  F(_useTransparentDistance, kwBoolMetaField)           \
  F(_useAlphaTestDistance, kwBoolMetaField)             \
  F(_useZSort, kwBoolMetaField)                         \
  F(_enablePreviousAttr, kwBoolMetaField)               \
  F(_preferredMaterialTechniqueGlobalIndex, kwIntMetaField, kwDefault(-1)) \
  F(_useDefaultMaterialTechnique, kwBoolMetaField, kwDefault(true))

class kwCommonTraversalInstance : public kwTraversalInstance {
  KW_CLASS(kwCommonTraversalInstance, kwTraversalInstance, KW_FIELDS_kwCommonTraversalInstance)
  kwCommonTraversalInstance() = default;

  void userInstantiate(bool fromFile) override;
  void userDeallocateFields() override;
  void initialize(kwTraversal* traversal) override;
  void registerTraversalFunctions() override;
  void beginTraversal() override;
  void endTraversal() override;
  void reset() override;
  void resetStreams() override;
  void finalize() override;
  bool isOutOfMemory() const override;
  bool heapRanOut() const override;
  bool hasStateChanged() const override;
  void clearStateChanged() override;
  void writeState(Core::kwStream* stream) override;
  void readState(Core::kwStream* stream) override;
  void bindHeaps() override;
  int traverseChildren(kwNodeList* children) final;

  inline kwCommonTraversal* getCommonTraversal() const;
  void setSorter(kwSorter* sorter);

  // The top-matrix cache: refreshed from the effective values of stacks 1
  // and 2, compared by attribute identity only. The model-view top points
  // at the matrix of its attribute (which outlives its subtree), or at the
  // identity.
  void refreshTopMvm() {
    Attrs::kwAttr* a = _rpBuilder.getEffectiveValue(kStackModelView);
    if (a != _topMvmAttr) loadTopMvm(a);
  }
  void loadTopMvm(Attrs::kwAttr* a);
  void refreshTopProj() {
    Attrs::kwAttr* p = _rpBuilder.getEffectiveValue(kStackProjection);
    if (p != _topProjAttr) loadTopProj(p);
  }
  void loadTopProj(Attrs::kwAttr* p);
  const Math::kwMatrix44f& getCompositeMatrix() {
    refreshTopMvm();
    refreshTopProj();
    if (_topMvmAttr != _compositeTopMvmAttr || _topProjAttr != _compositeTopProjAttr || _compositeTopMvmAttr == nullptr) {
      updateCompositeMatrix();
    }
    return _compositeMatrix;
  }
  void updateCompositeMatrix();
  bool getFrustumTestState() const { return (_testState & kTestFrustum) != 0; }
  void setFrustumTestState(bool on) { _testState = on ? (_testState | kTestFrustum) : (_testState & ~kTestFrustum); }

  // A walk-lifetime byte copy of a prototype attribute from the output
  // pool; null when the pool is exhausted.
  template <class T>
  T* copyAttr(const T* prototype) {
    if (prototype == nullptr) return nullptr;
    void* memory = _outputPool.allocate(sizeof(T), alignof(T) < 16 ? 16 : alignof(T));
    if (memory == nullptr) return nullptr;
    std::memcpy(memory, static_cast<const void*>(prototype), sizeof(T));  // a byte copy of a fixed size
    return static_cast<T*>(memory);
  }
  void* copyAttrBytes(const void* prototype, size_t size, size_t alignment);

  // What a subtree wrote, to decide whether its attributes can be given
  // back (package count, command position, state writes, pool mark).
  struct OutputMark {
    int packages;
    const uint8_t* commands;
    int stateCalls;
    void* pool;
  };
  OutputMark markOutput() const {
    return OutputMark{_rpBuilder._packageCount, _outputCmds._writeHead, _writeStateCalls, _outputPool.getMark()};
  }
  // Rewinds the output pool when nothing was written since the mark.
  void rewindIfUnused(const OutputMark& mark) {
    if (_rpBuilder._packageCount == mark.packages && _outputCmds._writeHead == mark.commands &&
        _writeStateCalls == mark.stateCalls) {
      _outputPool.rewind(mark.pool);
    }
  }

  kwRenderPackageBuilder _rpBuilder;
  // True while _rpBuilder is one of the walking thread's kept builders
  // (taken at the start of the walk, given back at its end or reset).
  bool _threadBuilder = false;
  // The walk's builder ran out of pushes: kept past the end of the walk,
  // when the builder goes back to its thread, so the frame drops the output.
  bool _builderOutOfMemory = false;
  // Takes the walking thread's next kept builder into _rpBuilder, set up
  // for the manager's layout (rewound when it already has it).
  void takeThreadBuilder(kwAttrStackManager* manager);
  void giveBackThreadBuilder();
  Core::kwStream _outputAttrs;
  Core::kwStream _outputRenderPackages;
  Core::kwPtrMemoryPool _outputPool;
  const Math::kwMatrix44f* _boneMatrixPalette = nullptr;
  const Math::kwMatrix44f* _blendMatrixPalette = nullptr;
  int _blendMatrixPaletteLength = 0;
  int _boneMatrixPaletteLength = 0;
  Attrs::kwAttr* _topMvmAttr = nullptr;
  Attrs::kwAttr* _topProjAttr = nullptr;
  const Math::kwMatrix44f* _topMvm = &Attrs::kwAttrIdentity;
  Math::kwMatrix44f _topProj = Attrs::kwAttrIdentity;
  Math::kwMatrix44f _compositeMatrix = Attrs::kwAttrIdentity;
  Attrs::kwAttr* _compositeTopMvmAttr = nullptr;
  Attrs::kwAttr* _compositeTopProjAttr = nullptr;
  kwSorter* _sorter = nullptr;  // not counted (the traversal holds it)
  Math::kwMatrix44f _viewMatrix = Attrs::kwAttrIdentity;
  Math::kwMatrix44f _inverseViewMatrix = Attrs::kwAttrIdentity;
  bool _useTransparentRenderPackages = false;
  bool _useAlphaTestRenderPackages = false;
  bool _useOpaqueDistance = false;
  bool _useTransparentDistance = false;
  bool _useAlphaTestDistance = false;
  bool _useZSort = false;
  const kwOcclusionData* _occlusionData = nullptr;  // the traversal's, while occlusion culling is on
  uintptr_t _currentModelNodeAddress = 0;
  bool _enablePreviousAttr = false;
  int _preferredMaterialTechniqueGlobalIndex = -1;
  bool _useDefaultMaterialTechnique = true;
  uint32_t _oldTestState = 0;
  std::vector<Core::kwHandle> _materialRedirectSources;  // parallel to the targets
  std::vector<Core::kwHandle> _materialRedirectTargets;
  // The handle a material node draws with: its redirect target, else itself.
  const Core::kwHandle& redirectMaterial(const Core::kwHandle& handle) const;
  // The box the child test last found (null: none) and its node.
  const kwNode* _testedBoxNode = nullptr;
  const Math::kwAABox* _testedBox = nullptr;
  // The box of a node: the child test's when it was this node's.
  const Math::kwAABox* boxOf(const kwNode* node) {
    return node == _testedBoxNode ? _testedBox : kwTraversalBoxOf(node);
  }
  // The class of the sort-depth offset attribute (looked up on first use).
  Core::kwMetaObject* _sortDepthOffsetClass = nullptr;
  // The sort serial last looked up, and its attribute.
  const Attrs::kwAttr* _lastSerialAttr = nullptr;
  uint32_t _lastSerial = 0;
  // The walk's packages, read from `_outputRenderPackages` at its end
  // (on the walking thread) and put in drawing order for the sorter's
  // buckets that sort, so that the sorter after the join merges them;
  // `_runsWriteHead` is where the stream ended then.
  // With sort false the runs stay in walk order, and the sorter sorts the
  // bucket whole.
  void prepareRuns(bool sort);
  bool _sortRuns = false;  // the traversal's _jobsSortRuns when made
  std::vector<kwRenderPackageHeader> _runs[kRenderTypeCount];
  kwSorter* _runSorter = nullptr;
  const uint8_t* _runsWriteHead = nullptr;
  bool _runsReady = false;
  bool _paletteReported = false;
  bool _itemsReported = false;
  bool _targetReported = false;
  // Instances lie side by side in their pool and jobs walk them on
  // different threads at once: the fields a walk writes per node must not
  // share a cache line with the next instance's first fields.
  char _linePadding[64] = {};
};

#define KW_FIELDS_kwCommonTraversal(F)                                                                                \
  F(_attrStackManager, kwObjectRefMetaField, kwRefersTo<::Sg::kwAttrStackManager>())                                  \
  F(_sorter, kwObjectRefMetaField, kwRefersTo<::Sg::kwSorter>())                                                      \
  F(_viewMatrix, ::Math::kwMatrix44fMetaField, kwDefault(::Attrs::kwAttrIdentity))                                    \
  F(_viewMatrixInverse, ::Math::kwMatrix44fMetaField, kwDefault(::Attrs::kwAttrIdentity))                             \
  F(_projMatrix, ::Math::kwMatrix44fMetaField, kwDefault(::Attrs::kwAttrIdentity))                                    \
  F(_defaultMvmAttr, kwObjectRefMetaField, kwRefersTo<::Attrs::kwModelViewMatrixAttr>(), kwConstruct(), kwReconstruct()) \
  F(_defaultProjAttr, kwObjectRefMetaField, kwRefersTo<::Attrs::kwProjectionMatrixAttr>(), kwConstruct(), kwReconstruct()) \
  F(_defaultViewAttr, kwObjectRefMetaField, kwRefersTo<::Attrs::kwViewMatrixAttr>(), kwConstruct(), kwReconstruct())   \
  F(_defaultTextureMatrixAttr, kwObjectRefMetaField, kwRefersTo<::Attrs::kwTextureMatrixAttr>(), kwConstruct(),       \
    kwReconstruct())                                                                                                  \
  F(_defaultBlendMatricesAttr, kwObjectRefMetaField, kwRefersTo<::Attrs::kwBlendMatricesAttr>(), kwConstruct(),       \
    kwReconstruct())                                                                                                  \
  F(_defaultPreviousMvmAttr, kwObjectRefMetaField, kwRefersTo<::Attrs::kwPreviousModelViewMatrixAttr>(), kwConstruct(), \
    kwReconstruct())                                                                                                  \
  F(_defaultColorAttr, kwObjectRefMetaField, kwRefersTo<::Attrs::kwColorAttr>(), kwConstruct(), kwReconstruct())      \
  F(_occlusionState, kwBoolMetaField)                                                                                 \
  F(_frustCullState, kwBoolMetaField)                                                                                 \
  F(_enablePreviousAttr, kwBoolMetaField)                                                                             \
  F(_preferredMaterialTechniqueName, kwStringMetaField)                                                               \
  F(_preferredMaterialTechniqueGlobalIndex, kwIntMetaField, kwDefault(-1))                                            \
  F(_useDefaultMaterialTechnique, kwBoolMetaField, kwDefault(true))                                                   \
  F(_occlusionData, kwObjectRefMetaField, kwRefersTo<::Sg::kwOcclusionData>())                                        \
  F(_resetRenderPackageBuilder, kwBoolMetaField, kwDefault(true))

class kwCommonTraversal : public kwTraversal {
  KW_CLASS(kwCommonTraversal, kwTraversal, KW_FIELDS_kwCommonTraversal)
  kwCommonTraversal() = default;

  void userInstantiate(bool fromFile) override;
  void beginInstance(kwTraversalInstance* instance, kwNode* root) override;
  void endInstance(kwTraversalInstance* instance, kwNode* root) override;
  void recycleInstances() override;
  Core::kwMetaObject* getInstanceMeta() const override;

  // Appended operations.
  // Makes the default and capability managers (unbound here) where missing
  // and has the stack manager lay its stacks out from every attribute
  // class.
  virtual void setVisualContext(Core::kwObject* vc);
  // Replays every instance, hands their packages to the sorter and
  // returns its display list.
  virtual Attrs::kwDisplayListAttr* finishTraversal();
  virtual void setViewMatrix(const Math::kwMatrix44f& m);
  virtual void setProjectionMatrix(const Math::kwMatrix44f& m);

  void userRelease() override;

  kwAttrStackManager* _attrStackManager = nullptr;  // counted
  kwSorter* _sorter = nullptr;                      // counted
  Core::kwObject* _vc = nullptr;                    // not counted
  Math::kwMatrix44f _viewMatrix = Attrs::kwAttrIdentity;
  Math::kwMatrix44f _viewMatrixInverse = Attrs::kwAttrIdentity;
  Math::kwMatrix44f _projMatrix = Attrs::kwAttrIdentity;
  Attrs::kwModelViewMatrixAttr* _defaultMvmAttr = nullptr;
  Attrs::kwProjectionMatrixAttr* _defaultProjAttr = nullptr;
  Attrs::kwViewMatrixAttr* _defaultViewAttr = nullptr;
  Attrs::kwTextureMatrixAttr* _defaultTextureMatrixAttr = nullptr;
  Attrs::kwBlendMatricesAttr* _defaultBlendMatricesAttr = nullptr;
  Attrs::kwPreviousModelViewMatrixAttr* _defaultPreviousMvmAttr = nullptr;
  Attrs::kwColorAttr* _defaultColorAttr = nullptr;
  bool _occlusionState = false;
  bool _frustCullState = false;
  bool _enablePreviousAttr = false;
  Core::kwStringRef _preferredMaterialTechniqueName;
  int _preferredMaterialTechniqueGlobalIndex = -1;
  bool _useDefaultMaterialTechnique = true;
  kwOcclusionData* _occlusionData = nullptr;  // counted
  bool _resetRenderPackageBuilder = true;
  bool _renderTypeEnabled[kRenderTypeCount] = {true, true, true};
  // Whether the current walk's jobs put their packages in drawing order
  // (set at the start of each walk: few enough jobs that the sorter's merge
  // of their runs beats its sort).
  bool _jobsSortRuns = false;
  // The copy cache of command 1: the shared one, else the traversal's own
  // (counted).
  kwBlendMatrixTraversalInfo* _blendMatrixTraversalInfo = nullptr;
  // Serialises material rebuilds (made on first use, released at shutdown).
  inline static Core::kwSemaphore* _materialLock = nullptr;
};

kwCommonTraversal* kwCommonTraversalInstance::getCommonTraversal() const {
  return static_cast<kwCommonTraversal*>(_traversal);
}

// Rebuilds a material that is still dirty under the material lock (the
// flag is tested again inside it) and clears the flag.
void kwRebuildMaterial(kwFxMaterial* material);

// The walk's child test (culling).
int kwCommonTraverseChild(kwTraversalInstance* instance, kwNode* node);

// Node handlers (node_handlers.cpp, transform_handlers.cpp).
int kwVisitGeometry(kwTraversalInstance* instance, kwNode* node);
int kwVisitAttrSet(kwTraversalInstance* instance, kwNode* node);
int kwVisitOverrideAttrSet(kwTraversalInstance* instance, kwNode* node);
int kwVisitBlendMatrixSelect(kwTraversalInstance* instance, kwNode* node);
int kwVisitBoneSelect(kwTraversalInstance* instance, kwNode* node);
int kwVisitModelNode(kwTraversalInstance* instance, kwNode* node);
int kwVisitFxMaterialNode(kwTraversalInstance* instance, kwNode* node);
int kwVisitOverrideFxMaterialNode(kwTraversalInstance* instance, kwNode* node);
int kwVisitTransform(kwTraversalInstance* instance, kwNode* node);
int kwVisitSimpleTransform(kwTraversalInstance* instance, kwNode* node);
int kwVisitTimeTransform(kwTraversalInstance* instance, kwNode* node);

// The sort-key word of an attribute: a serial number in the order walks
// first meet attributes (shifted left by 4), so keys repeat from run to run
// where addresses would not; 0 for null. Safe across threads.
uint32_t kwAttrSortSerial(const Attrs::kwAttr* attr);

// The 32-bit FNV-1a hash of bytes.
uint32_t kwFnv1a(const void* data, size_t size);

}  // namespace Sg
