#pragma once

#include <vector>

#include "core/object/containers/object_list.h"
#include "core/object/containers/string_ref_list.h"
#include "core/object/fields/ref_kinds.h"
#include "core/object/fields/string_kind.h"
#include "core/object/fields/value_kinds.h"
#include "core/object/meta/named_object.h"
#include "core/object/registration/class_registration_macros.h"
#include "core/object/registration/field_settings.h"
#include "gfx/device/gfx_containers.h"
#include "render/attrs/attr.h"
#include "render/attrs/shader_param_attrs.h"
#include "render/attrs/state_attrs.h"
#include "render/passes/render_target.h"
#include "render/passes/render_traversal.h"
#include "render/traversal/box_culling.h"
#include "core/runtime/platform/timer.h"
#include "render/scene/material_classes.h"
#include "render/scene/scene_nodes.h"
#include "render/scene/voxel_space_node.h"

// Render passes: a tree of named passes, walked once per frame by the
// render context (begin traversal on every pass of the frame, then end
// traversal), with frame markers dividing the tree into sections rendered
// one per frame in turn. The manager also rebuilds the passes' render
// targets (render_target.h) when the tree or the back buffer changes.

namespace Render {

class kwRenderContext;
class kwRenderer;
class kwModel;
class kwRenderLight;
class kwRenderPassList;

#define KW_FIELDS_kwRenderPass(F)                                                                 \
  F(_active, kwBoolMetaField)                                                                     \
  F(_passStartEventAttr, kwObjectRefMetaField, kwRefersTo<Attrs::kwNamedEventAttr>(), kwConstruct(), kwReconstruct(), \
    kwNotPersistent())                                                                            \
  F(_passEndEventAttr, kwObjectRefMetaField, kwRefersTo<Attrs::kwNamedEventAttr>(), kwConstruct(), kwReconstruct(), \
    kwNotPersistent())                                                                            \
  F(_children, kwObjectRefMetaField, kwRefersTo<kwRenderPassList>(), kwConstruct(), kwReconstruct())

class kwRenderPass : public Core::kwNamedObject {
  KW_CLASS(kwRenderPass, Core::kwNamedObject, KW_FIELDS_kwRenderPass)
  kwRenderPass() = default;

  // Operations after those of kwObject, in slot order.
  virtual void activate() { _active = true; }
  virtual void deactivate() {}
  virtual void onSizeChange() {}
  virtual void finalize() {}
  virtual void beginTraverse(kwRenderContext* /*context*/) {}
  virtual void endTraverse(kwRenderContext* /*context*/) {}
  virtual void addModel(kwModel* /*model*/) {}
  virtual void removeModel(kwModel* /*model*/) {}
  virtual void addLight(kwRenderLight* /*light*/) {}
  virtual void removeLight(kwRenderLight* /*light*/) {}
  void onFileLoaded() override;
  // Brackets what the pass submits in a frame: the start event carries the
  // pass's name, the end event none (the device counts the draw calls
  // between them under the name).
  void submitStartEvent(kwRenderContext* context);
  void submitEndEvent(kwRenderContext* context);

  bool _active = false;
  Attrs::kwNamedEventAttr* _passStartEventAttr = nullptr;  // created with the pass
  Attrs::kwNamedEventAttr* _passEndEventAttr = nullptr;    // created with the pass
  kwRenderPassList* _children = nullptr;                   // created with the pass
};

KW_GFX_OBJECT_LIST(kwRenderPassList, kwRenderPass)

// Divides the pass tree into sections, one rendered per frame.
class kwFrameMarker : public kwRenderPass {
  KW_CLASS(kwFrameMarker, kwRenderPass, KW_NO_FIELDS)
  kwFrameMarker() = default;
};

class kwRenderCamera;

#define KW_FIELDS_kwSceneRenderPass(F)                                                                               \
  F(_inputRenderTargetData, kwObjectRefMetaField, kwRefersTo<kwRenderTargetInputDataList>(), kwConstruct(),         \
    kwReconstruct())                                                                                                 \
  F(_inputImageData, kwObjectRefMetaField, kwRefersTo<kwImageInputDataList>(), kwConstruct(), kwReconstruct())      \
  F(_outputRenderTargetData, kwObjectRefMetaField, kwRefersTo<kwRenderTargetOutputData>())                          \
  F(_defaultRenderState, kwObjectRefMetaField, kwRefersTo<Attrs::kwAttrList>(), kwConstruct(), kwReconstruct())     \
  F(_overrideRenderState, kwObjectRefMetaField, kwRefersTo<Attrs::kwAttrList>(), kwConstruct(), kwReconstruct())    \
  F(_defaultRenderStateApplied, kwBoolMetaField, kwNotPersistent())                                                \
  F(_modelNode, kwObjectRefMetaField, kwRefersTo<Sg::kwModelNode>(), kwConstruct(), kwReconstruct(),                \
    kwNotPersistent())                                                                                               \
  F(_scenes, kwObjectRefMetaField, kwRefersTo<Sg::kwGroup>(), kwConstruct(), kwReconstruct(), kwNotPersistent())    \
  F(_staticScenes, kwObjectRefMetaField, kwRefersTo<Sg::kwVoxelSpaceNode>(), kwConstruct(), kwReconstruct(),        \
    kwNotPersistent())                                                                                               \
  F(_staticSceneRebuildTimer, kwObjectRefMetaField, kwRefersTo<Core::kwTimer>(), kwConstruct(), kwReconstruct(),    \
    kwNotPersistent())                                                                                               \
  F(_staticSceneRebuildTimeout, kwFloatMetaField, kwDefault(5.0f), kwNotPersistent())                               \
  F(_traversalType, kwObjectRefMetaField, kwRefersTo<Core::kwMetaObject>(), kwNotCounted())                         \
  F(_traversal, kwObjectRefMetaField, kwRefersTo<kwRenderTraversal>(), kwNotPersistent())                           \
  F(_frustCullState, kwBoolMetaField, kwDefault(true))                                                              \
  F(_clearMode, kwUnsignedIntMetaField)                                                                             \
  F(_clearColor, Math::kwVec4fMetaField, kwDefault(Math::kwVec4f(0.0f, 0.0f, 0.0f, 1.0f)))                          \
  F(_clearDepth, kwFloatMetaField, kwDefault(1.0f))                                                                 \
  F(_clearStencil, kwUnsignedIntMetaField)                                                                          \
  F(_clearHiStencil, kwEnumMetaField, kwEnumOf{&::Gfx::KW_GFX_HISTENCIL_CLEAR_getMetaEnum},                         \
    kwDefault(static_cast<int>(Gfx::KW_GFX_HISTENCIL_CLEAR_PASS)))                                                   \
  F(_clear, kwObjectRefMetaField, kwRefersTo<Attrs::kwClearAttr>(), kwConstruct(), kwReconstruct(), kwNotPersistent()) \
  F(_cameraName, kwStringMetaField, kwDefault("main"))                                                              \
  F(_updateProjectionOnSizeChange, kwBoolMetaField, kwDefault(true))                                                \
  F(_updateViewportOnSizeChange, kwBoolMetaField, kwDefault(true))                                                  \
  F(_viewport, kwObjectRefMetaField, kwRefersTo<Attrs::kwViewportAttr>(), kwConstruct(), kwReconstruct(),           \
    kwNotPersistent())                                                                                               \
  F(_nearZ, kwFloatMetaField)                                                                                       \
  F(_farZ, kwFloatMetaField, kwDefault(1.0f))                                                                       \
  F(_flushHiZStencil, kwBoolMetaField)                                                                              \
  F(_asynchronousHiZFlush, kwBoolMetaField)                                                                         \
  F(_hiZStencilFlushAttr, kwObjectRefMetaField, kwRefersTo<Attrs::kwHiZStencilFlushAttr>(), kwConstruct(),         \
    kwReconstruct(), kwNotPersistent())                                                                              \
  F(_sceneCameraName, kwStringMetaField, kwDefault("main"))                                                         \
  F(_enableReconstructionConstants, kwBoolMetaField)                                                                \
  F(_reconstructionCameraScale, kwFloatMetaField, kwDefault(1.0f))                                                  \
  F(_modelClasses, kwObjectRefMetaField, kwRefersTo<Core::kwStringRefList>(), kwConstruct(), kwReconstruct())       \
  F(_modelFlags, kwUnsignedIntMetaField, kwDefault(1u))                                                             \
  F(_material, kwHandleMetaField, kwRefersTo<Sg::kwFxMaterial>())                                                  \
  F(_overrideMaterial, kwBoolMetaField, kwDefault(true))                                                            \
  F(_preferredMaterialTechniqueName, kwStringMetaField)                                                             \
  F(_useDefaultMaterialTechnique, kwBoolMetaField, kwDefault(true))                                                 \
  F(_renderOpaque, kwBoolMetaField, kwDefault(true))                                                                \
  F(_renderAlphaTest, kwBoolMetaField, kwDefault(true))                                                             \
  F(_renderTransparent, kwBoolMetaField, kwDefault(true))                                                           \
  F(_enableVelocity, kwBoolMetaField)                                                                               \
  F(_sorterMode, kwUnsignedIntMetaField, kwDefault(0x248u))                                                         \
  F(_useZSort, kwBoolMetaField)                                                                                     \
  F(_traversalJobWeights, kwHandleMetaField, kwRefersTo<kwRenderTraversalJobWeights>())                             \
  F(_occlusionData, kwHandleMetaField, kwRefersTo<Sg::kwOcclusionData>())                                          \
  F(_viewPositionReconstructionAttr, kwObjectRefMetaField, kwRefersTo<kwViewPositionReconstructionAttr>(),          \
    kwNotPersistent())

// A pass that draws its scenes through a camera. It owns a small scene
// graph: `_modelNode` (named like the pass) holding, optionally through one
// pass material node, `_scenes` (the dynamic models' nodes) and
// `_staticScenes` (the static models' nodes, kept in a voxel tree rebuilt
// lazily before a walk). The model node's attribute list carries the
// default render state and the input bindings, its override list the
// override state; both are merged from the files' lists once per pass.
// Each frame it takes the viewport and matrices of its camera and walks
// `_modelNode` with its render traversal; its end of traversal submits, in
// this order, its surface binding (its output data's, else the context's
// default), its viewport, its clear (when `_clearMode` is not 0), the
// walk's display list and, when asked for, the HiZ flush.
//
// A model joins the pass when its flags meet `_modelFlags`, its class is
// one of `_modelClasses` (an empty list accepts nothing) and, for a pass
// that does not use the default technique nor force its own material, it
// has the preferred technique.
class kwSceneRenderPass : public kwRenderPass {
  KW_CLASS(kwSceneRenderPass, kwRenderPass, KW_FIELDS_kwSceneRenderPass)
  kwSceneRenderPass() = default;
  void onConstructed(bool constructing) override;
  // Marks the pass active and, with reconstruction constants, takes the
  // reconstruction attribute of unit 0 (copied when queued).
  void activate() override;
  void onSizeChange() override;
  void beginTraverse(kwRenderContext* context) override;
  void endTraverse(kwRenderContext* context) override;
  void addModel(kwModel* model) override;
  void removeModel(kwModel* model) override;
  void onFileLoaded() override;
  void userRelease() override;

  // Appends a scene root to `_scenes` (a root added twice is held twice);
  // false for null.
  bool addScene(Sg::kwNode* node);
  // Rebuilds `_staticScenes` when its tree is not valid.
  void updateStaticScenes();
  // The traversal, made on first use as a `_traversalType` (a render
  // traversal class; any other class is reported once and leaves the pass
  // without traversal).
  kwRenderTraversal* getTraversal();
  // The output size: the first colour target's computed size, else the
  // depth target's, else (and without output data) the back buffer's.
  void getOutputSize(kwRenderContext* context, int& width, int& height) const;
  // The attribute of class T (or derived) with the unit in the model
  // node's attribute list (getOverrideAttr: its override list), made and
  // appended there when there is none.
  template <class T>
  T* getAttr(int unit) {
    return static_cast<T*>(getAttr(T::getClassMetaSafe(), unit));
  }
  template <class T>
  T* getOverrideAttr(int unit) {
    return static_cast<T*>(findOrAddAttr(getOverrideRenderStateList(), T::getClassMetaSafe(), unit));
  }
  Attrs::kwAttr* getAttr(Core::kwMetaObject* attrClass, int unit) {
    return findOrAddAttr(getDefaultRenderStateList(), attrClass, unit);
  }
  // The model node's attribute lists.
  Attrs::kwAttrList* getDefaultRenderStateList();
  Attrs::kwAttrList* getOverrideRenderStateList();
  // The material node of exactly class T on the chain from the model node
  // through first children down to the scene roots; when there is none, a
  // new T takes over the model node's children and becomes its only child.
  template <class T>
  T* getExtraNode() {
    return static_cast<T*>(getExtraNode(T::getClassMetaSafe()));
  }
  Sg::kwGroup* getExtraNode(Core::kwMetaObject* nodeClass);
  // The clear alone (nothing for `_clearMode` 0).
  void submitClear(kwRenderContext* context);
  // The first render-target input on the unit, or null.
  kwRenderTargetInputData* findInputRenderTargetData(int unit) const;
  // The view-position reconstruction constant of a camera's projection and
  // viewport scaled by s; zero (reported) for a null camera.
  static Math::kwVec4f calculateViewspaceReconstructionConstant(kwRenderCamera* camera, float s);

  kwRenderTargetInputDataList* _inputRenderTargetData = nullptr;  // created with the pass
  kwImageInputDataList* _inputImageData = nullptr;                // created with the pass
  kwRenderTargetOutputData* _outputRenderTargetData = nullptr;    // counted; null: the back buffer
  Attrs::kwAttrList* _defaultRenderState = nullptr;   // merged into the model node once
  Attrs::kwAttrList* _overrideRenderState = nullptr;  // merged into the model node's overrides once
  bool _defaultRenderStateApplied = false;
  Sg::kwModelNode* _modelNode = nullptr;              // created with the pass
  Sg::kwGroup* _scenes = nullptr;                     // created with the pass
  Sg::kwVoxelSpaceNode* _staticScenes = nullptr;      // created with the pass
  Core::kwTimer* _staticSceneRebuildTimer = nullptr;  // created with the pass
  float _staticSceneRebuildTimeout = 5.0f;            // seconds
  Core::kwMetaObject* _traversalType = nullptr;  // not counted; null: kwRenderTraversal
  kwRenderTraversal* _traversal = nullptr;  // made on first use
  bool _frustCullState = true;
  uint32_t _clearMode = 0;  // 0: no clear
  Math::kwVec4f _clearColor{0.0f, 0.0f, 0.0f, 1.0f};
  float _clearDepth = 1.0f;
  uint32_t _clearStencil = 0;
  int _clearHiStencil = Gfx::KW_GFX_HISTENCIL_CLEAR_PASS;
  Attrs::kwClearAttr* _clear = nullptr;  // created with the pass
  Core::kwStringRef _cameraName{"main"};
  bool _updateProjectionOnSizeChange = true;
  bool _updateViewportOnSizeChange = true;
  Attrs::kwViewportAttr* _viewport = nullptr;  // created with the pass
  float _nearZ = 0.0f;
  float _farZ = 1.0f;
  bool _flushHiZStencil = false;
  bool _asynchronousHiZFlush = false;
  Attrs::kwHiZStencilFlushAttr* _hiZStencilFlushAttr = nullptr;  // created with the pass
  Core::kwStringRef _sceneCameraName{"main"};
  bool _enableReconstructionConstants = false;
  float _reconstructionCameraScale = 1.0f;
  Core::kwStringRefList* _modelClasses = nullptr;  // created with the pass
  uint32_t _modelFlags = 1;
  Core::kwHandle _material;  // optional: drawn over the whole pass
  bool _overrideMaterial = true;
  Core::kwStringRef _preferredMaterialTechniqueName;
  bool _useDefaultMaterialTechnique = true;
  bool _renderOpaque = true;
  bool _renderAlphaTest = true;
  bool _renderTransparent = true;
  bool _enableVelocity = false;
  uint32_t _sorterMode = 0x248;
  bool _useZSort = false;
  Core::kwHandle _traversalJobWeights;  // optional
  Core::kwHandle _occlusionData;        // optional
  kwViewPositionReconstructionAttr* _viewPositionReconstructionAttr = nullptr;  // counted; in the default render state
  // Whether the pass takes the model (the filter of addModel).
  bool acceptsModel(const kwModel* model) const;
  static constexpr uint32_t kStaticModelFlag = 0x20;
  Attrs::kwDisplayListAttr* _displayList = nullptr;  // the last walk's (owned by the traversal's sorter)
  int _packageCount = 0;                             // render packages of the last walk
  bool _traversalTypeReported = false;
  bool _traversed = false;  // beginTraverse walked the graph this frame

 private:
  Attrs::kwAttr* findOrAddAttr(Attrs::kwAttrList* list, Core::kwMetaObject* attrClass, int unit);
  // Makes what a file leaves out: the scene graph's spine, the clear, the
  // viewport and the flush attributes, the input and class lists.
  void ensureSceneGraph();
  void nameSceneGraph();
  void mergeRenderState();
  void bindInputs();
  void staticScenesChanged();
};

// ---- Walking the tree ----

struct kwRenderPassVisitor {
  virtual ~kwRenderPassVisitor() = default;
  virtual void visit(kwRenderPass* pass) = 0;
};

// A target seen by a target walk: the scene pass that uses it, its index
// in post-order, and whether the pass writes it.
struct kwRenderTargetVisitor {
  virtual ~kwRenderTargetVisitor() = default;
  virtual void visit(kwRenderTarget* target, kwSceneRenderPass* pass, int index, bool write) = 0;
};

class kwRenderPassManager;

// Memory for the render targets, supplied by a project (none is built in;
// without one its steps are skipped).
class kwRenderTargetMemPolicy : public Core::kwObject {
  KW_CLASS(kwRenderTargetMemPolicy, Core::kwObject, KW_NO_FIELDS)
  kwRenderTargetMemPolicy() = default;
  // Bytes allocated for the manager's targets.
  virtual int allocate(kwRenderPassManager* /*manager*/) { return 0; }
  virtual void release() {}
};

#define KW_FIELDS_kwRenderPassManager(F)                                                                     \
  F(_backBufferWidth, kwIntMetaField)                                                                        \
  F(_backBufferHeight, kwIntMetaField)                                                                       \
  F(_passes, kwObjectRefMetaField, kwRefersTo<kwRenderPass>(), kwConstruct(), kwReconstruct())               \
  F(_lastFrameMarker, kwObjectRefMetaField, kwRefersTo<kwFrameMarker>(), kwNotCounted(), kwNotPersistent())  \
  F(_renderTargetTexturePolicy, kwObjectRefMetaField, kwRefersTo<kwRenderTargetMemPolicy>())                 \
  F(_renderTargetSurfacePolicy, kwObjectRefMetaField, kwRefersTo<kwRenderTargetMemPolicy>())                 \
  F(_rebuildNeeded, kwBoolMetaField)                                                                         \
  F(_active, kwBoolMetaField)                                                                                \
  F(_renderTargetTotalSize, kwIntMetaField)                                                                  \
  F(_renderTargetMemoryAllocated, kwIntMetaField)

// The pass tree under its root `_passes`, and the render targets of its
// scene passes.
class kwRenderPassManager : public Core::kwObject {
  KW_CLASS(kwRenderPassManager, Core::kwObject, KW_FIELDS_kwRenderPassManager)
  kwRenderPassManager() = default;
  void userRelease() override;

  // Every pass below `start` (the root when null), the start included:
  // pre-order visits a pass before its children, post-order after them.
  void visitRenderPasses(kwRenderPassVisitor& visitor, kwRenderPass* start = nullptr, bool preOrder = true);
  // `before` ahead of each pass's children and `after` behind them.
  void visitRenderPassesBidirectional(kwRenderPassVisitor& before, kwRenderPassVisitor& after, kwRenderPass* start = nullptr);
  // The targets of the scene passes, children first: each pass's inputs
  // (reads), then its colour targets and depth target (writes); `index`
  // counts the scene passes in post-order.
  void visitRenderTargets(kwRenderTargetVisitor& visitor, kwRenderPass* start, int& index);
  // Deactivates the active passes (pre-order).
  void deactivatePasses();
  // Rebuilds the render targets for the context's back buffer (the
  // context may be null: targets then take no back-buffer size).
  void rebuild(kwRenderContext* context);
  // Releases the render targets after flushing the context's frames; with
  // `keepFrame` the caller holds the visual context (taken keeping the
  // frame being recorded) and nothing is flushed.
  void releaseRenderTargets(kwRenderContext* context, bool keepFrame = false);
  // Whether the tree below `pass` can be walked: false (reported) for a
  // pass that holds itself or one of its ancestors, or a tree nesting
  // deeper than kMaxDepth.
  static bool checkTree(kwRenderPass* pass, const char* owner);
  // Whether the pass is in the tree.
  bool contains(kwRenderPass* pass);
  // The passes of this frame's section (begin walk post-order, end walk
  // parents first); remembers the marker that closed the section.
  void renderCurrentFrame(kwRenderContext* context);

  static constexpr int kMaxDepth = 64;

  int _backBufferWidth = 0;
  int _backBufferHeight = 0;
  kwRenderPass* _passes = nullptr;            // the root; created with the manager
  kwFrameMarker* _lastFrameMarker = nullptr;  // not counted; null: the next frame starts at the root
  kwRenderTargetMemPolicy* _renderTargetTexturePolicy = nullptr;  // counted; optional
  kwRenderTargetMemPolicy* _renderTargetSurfacePolicy = nullptr;  // counted; optional
  bool _rebuildNeeded = false;
  bool _active = false;
  int _renderTargetTotalSize = 0;
  int _renderTargetMemoryAllocated = 0;

 private:
  void walk(kwRenderPass* pass, kwRenderPassVisitor* before, kwRenderPassVisitor* after, int depth);
  void walkTargets(kwRenderTargetVisitor& visitor, kwRenderPass* pass, int& index, int depth);
};

// Activates the passes that are not active yet.
struct kwRenderPassActivator final : kwRenderPassVisitor {
  void visit(kwRenderPass* pass) override {
    if (!pass->_active) pass->activate();
  }
};
struct kwRenderPassDeactivator final : kwRenderPassVisitor {
  void visit(kwRenderPass* pass) override {
    if (pass->_active) pass->deactivate();
  }
};
struct kwRenderPassFinalize final : kwRenderPassVisitor {
  void visit(kwRenderPass* pass) override { pass->finalize(); }
};
struct kwRenderPassOnSizeChange final : kwRenderPassVisitor {
  void visit(kwRenderPass* pass) override { pass->onSizeChange(); }
};
// Submits the output data's surface binding of each scene pass with output
// data.
struct kwRenderPassBindSurfaces final : kwRenderPassVisitor {
  explicit kwRenderPassBindSurfaces(kwRenderContext* context) : context(context) {}
  void visit(kwRenderPass* pass) override;
  kwRenderContext* context;
};
// Fills the surface binding of each scene pass with output data.
struct kwRenderPassSetOutputTargetAttrs final : kwRenderPassVisitor {
  explicit kwRenderPassSetOutputTargetAttrs(Gfx::kwVisualContext* vc) : vc(vc) {}
  void visit(kwRenderPass* pass) override;
  Gfx::kwVisualContext* vc;
};
// Points the textures of the render-target inputs at the targets.
struct kwRenderPassSetInputTargetAttrs final : kwRenderPassVisitor {
  void visit(kwRenderPass* pass) override;
};
// A placeholder colour target (no texture) for a pass that writes only a
// depth target or the back buffer's depth.
struct kwRenderPassCreateMissingColorTargets final : kwRenderPassVisitor {
  void visit(kwRenderPass* pass) override;
};
// Drops what the two attr visitors set.
struct kwRenderPassClearTargetAttrs final : kwRenderPassVisitor {
  void visit(kwRenderPass* pass) override;
};
// One model or light to every pass.
struct RenderPassModelAdder final : kwRenderPassVisitor {
  explicit RenderPassModelAdder(kwModel* model) : model(model) {}
  void visit(kwRenderPass* pass) override { pass->addModel(model); }
  kwModel* model;
};
struct RenderPassModelRemover final : kwRenderPassVisitor {
  explicit RenderPassModelRemover(kwModel* model) : model(model) {}
  void visit(kwRenderPass* pass) override { pass->removeModel(model); }
  kwModel* model;
};
struct RenderPassLightAdder final : kwRenderPassVisitor {
  explicit RenderPassLightAdder(kwRenderLight* light) : light(light) {}
  void visit(kwRenderPass* pass) override { pass->addLight(light); }
  kwRenderLight* light;
};
struct RenderPassLightRemover final : kwRenderPassVisitor {
  explicit RenderPassLightRemover(kwRenderLight* light) : light(light) {}
  void visit(kwRenderPass* pass) override { pass->removeLight(light); }
  kwRenderLight* light;
};

// Every model of the renderer, then every light, to every pass (a new pass
// tree takes what the renderer draws), and away again.
struct kwRenderPassAssetAdder final : kwRenderPassVisitor {
  explicit kwRenderPassAssetAdder(kwRenderer* renderer) : renderer(renderer) {}
  void visit(kwRenderPass* pass) override;
  kwRenderer* renderer;
};
struct kwRenderPassAssetRemover final : kwRenderPassVisitor {
  explicit kwRenderPassAssetRemover(kwRenderer* renderer) : renderer(renderer) {}
  void visit(kwRenderPass* pass) override;
  kwRenderer* renderer;
};

// Target walks.
struct kwRenderTargetSetLifetimes final : kwRenderTargetVisitor {
  void visit(kwRenderTarget* target, kwSceneRenderPass* pass, int index, bool write) override;
};
struct kwRenderTargetActivator final : kwRenderTargetVisitor {
  explicit kwRenderTargetActivator(Gfx::kwVisualContext* vc) : vc(vc) {}
  void visit(kwRenderTarget* target, kwSceneRenderPass*, int, bool) override { target->activate(vc); }
  Gfx::kwVisualContext* vc;
};
// Sums the surface bytes of each distinct target once.
struct kwRenderTargetGetSizes final : kwRenderTargetVisitor {
  void visit(kwRenderTarget* target, kwSceneRenderPass* pass, int index, bool write) override;
  std::vector<kwRenderTarget*> seen;
  int total = 0;
};
struct kwRenderTargetSurfaceCreator final : kwRenderTargetVisitor {
  explicit kwRenderTargetSurfaceCreator(Gfx::kwVisualContext* vc) : vc(vc) {}
  void visit(kwRenderTarget* target, kwSceneRenderPass*, int, bool) override { target->createSurface(vc); }
  Gfx::kwVisualContext* vc;
};
struct kwRenderTargetDeactivator final : kwRenderTargetVisitor {
  void visit(kwRenderTarget* target, kwSceneRenderPass*, int, bool) override { target->reset(); }
};

// The passes of the current frame: the section after the remembered frame
// marker (from the root when there is none) up to the next marker.
// State 0 searching for the marker, 1 inside the frame, 2 the frame is
// complete.
template <class Inner>
struct kwRenderPassVisitCurrentFramePasses final : kwRenderPassVisitor {
  kwRenderPassVisitCurrentFramePasses(kwRenderContext* context, kwRenderPass* marker)
      : inner{context}, marker(marker), state(marker == nullptr ? 1 : 0) {}
  void visit(kwRenderPass* pass) override {
    if (state == 2) return;
    if (pass->isOfType(kwFrameMarker::getClassMetaSafe())) {
      if (state == 1) {
        marker = pass;
        state = 2;
      } else if (pass == marker) {
        state = 1;
      }
      return;
    }
    if (state == 1) inner.visit(pass);
  }
  // The marker that ended the frame, or null when the walk reached the end
  // of the tree inside the frame (or never found the frame).
  kwRenderPass* endMarker() const { return state == 2 ? marker : nullptr; }
  Inner inner;
  kwRenderPass* marker;
  int state;
};

struct kwRenderPassBeginTraversePasses {
  kwRenderContext* context;
  void visit(kwRenderPass* pass) { pass->beginTraverse(context); }
};
struct kwRenderPassEndTraversePassesPre {
  kwRenderContext* context;
  void visit(kwRenderPass* pass) {
    pass->submitStartEvent(context);
    pass->endTraverse(context);
  }
};
// Tracks the frame markers and closes each pass's bracket after its
// children.
struct kwRenderPassEndTraversePassesPost {
  kwRenderContext* context;
  void visit(kwRenderPass* pass) { pass->submitEndEvent(context); }
};

}  // namespace Render
