#pragma once

#include "core/object/containers/object_list.h"
#include "core/object/fields/ref_kinds.h"
#include "core/object/fields/string_kind.h"
#include "core/object/fields/value_kinds.h"
#include "core/object/meta/named_object.h"
#include "core/object/registration/class_registration_macros.h"
#include "core/object/registration/field_settings.h"
#include "gfx/device/gfx_containers.h"
#include "render/attrs/attr.h"
#include "render/attrs/state_attrs.h"
#include "render/scene/scene_nodes.h"

// Render passes: a tree of named passes, walked once per frame by the
// render context (begin traversal on every pass of the frame, then end
// traversal), with frame markers dividing the tree into sections rendered
// one per frame in turn.
//
// First form: the pass base, the frame marker, the manager with its
// visitors and the current-frame walk, and a scene pass that walks its
// scenes and models with its render traversal and submits its viewport
// (from its camera), its default render state and the walk's display list.
// Render targets, materials, occlusion data and lights on passes come with
// the scene render pass and the pass tree's data.

namespace Render {

class kwRenderContext;
class kwModel;
class kwRenderLight;
class kwRenderPassList;

#define KW_FIELDS_kwRenderPass(F)                                                                 \
  F(_active, kwBoolMetaField)                                                                     \
  F(_passStartEventAttr, kwObjectRefMetaField, kwRefersTo<Attrs::kwAttr>())                       \
  F(_passEndEventAttr, kwObjectRefMetaField, kwRefersTo<Attrs::kwAttr>())                         \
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

  bool _active = false;
  Attrs::kwAttr* _passStartEventAttr = nullptr;  // counted; optional
  Attrs::kwAttr* _passEndEventAttr = nullptr;    // counted; optional
  kwRenderPassList* _children = nullptr;         // created with the pass
};

KW_GFX_OBJECT_LIST(kwRenderPassList, kwRenderPass)

// Divides the pass tree into sections, one rendered per frame.
class kwFrameMarker : public kwRenderPass {
  KW_CLASS(kwFrameMarker, kwRenderPass, KW_NO_FIELDS)
  kwFrameMarker() = default;
};

class kwRenderTraversal;

#define KW_FIELDS_kwSceneRenderPass(F)                                                                      \
  F(_cameraName, kwStringMetaField)                                                                         \
  F(_traversal, kwObjectRefMetaField, kwRefersTo<kwRenderTraversal>(), kwNotPersistent())                    \
  F(_frustCullState, kwBoolMetaField, kwDefault(true))                                                      \
  F(_scenes, kwObjectRefMetaField, kwRefersTo<Sg::kwNodeList>(), kwConstruct(), kwReconstruct(), kwNotPersistent()) \
  F(_viewport, kwObjectRefMetaField, kwRefersTo<Attrs::kwViewportAttr>(), kwConstruct(), kwReconstruct())   \
  F(_defaultRenderState, kwObjectRefMetaField, kwRefersTo<Attrs::kwAttrList>(), kwConstruct(), kwReconstruct()) \
  F(_overrideRenderState, kwObjectRefMetaField, kwRefersTo<Attrs::kwAttrList>(), kwConstruct(), kwReconstruct())

// A pass that draws its scenes through a camera. Each frame it takes the
// viewport and matrices of its camera, walks every scene root (models add
// their root node) with its render traversal, and submits the viewport,
// its default render state, the walk's display list and its override
// render state.
class kwSceneRenderPass : public kwRenderPass {
  KW_CLASS(kwSceneRenderPass, kwRenderPass, KW_FIELDS_kwSceneRenderPass)
  kwSceneRenderPass() = default;
  void beginTraverse(kwRenderContext* context) override;
  void endTraverse(kwRenderContext* context) override;
  void addModel(kwModel* model) override;
  void removeModel(kwModel* model) override;
  void onFileLoaded() override;
  void userRelease() override;

  // Adds a scene root (counted); false for null or one already there.
  bool addScene(Sg::kwNode* node);
  // The traversal, made on first use.
  kwRenderTraversal* getTraversal();

  Core::kwStringRef _cameraName;
  kwRenderTraversal* _traversal = nullptr;  // made on first use
  bool _frustCullState = true;
  Sg::kwNodeList* _scenes = nullptr;        // created with the pass
  Attrs::kwDisplayListAttr* _displayList = nullptr;  // the last walk's (owned by the traversal's sorter)
  int _packageCount = 0;                    // render packages of the last walk
  Attrs::kwViewportAttr* _viewport = nullptr;    // created with the pass
  Attrs::kwAttrList* _defaultRenderState = nullptr;
  Attrs::kwAttrList* _overrideRenderState = nullptr;
};

// ---- Walking the tree ----

struct kwRenderPassVisitor {
  virtual ~kwRenderPassVisitor() = default;
  virtual void visit(kwRenderPass* pass) = 0;
};

#define KW_FIELDS_kwRenderPassManager(F)                                                           \
  F(_backBufferWidth, kwIntMetaField)                                                              \
  F(_backBufferHeight, kwIntMetaField)                                                             \
  F(_passes, kwObjectRefMetaField, kwRefersTo<kwRenderPass>(), kwConstruct(), kwReconstruct())     \
  F(_lastFrameMarker, kwObjectRefMetaField, kwRefersTo<kwRenderPass>(), kwNotPersistent())         \
  F(_rebuildNeeded, kwBoolMetaField)                                                               \
  F(_active, kwBoolMetaField)                                                                      \
  F(_renderTargetTotalSize, kwIntMetaField)                                                        \
  F(_renderTargetMemoryAllocated, kwIntMetaField)

// The pass tree under its root `_passes`.
//
// First form: no render targets (the target policies and the rebuild only
// record the back-buffer size); the render targets complete it.
class kwRenderPassManager : public Core::kwObject {
  KW_CLASS(kwRenderPassManager, Core::kwObject, KW_FIELDS_kwRenderPassManager)
  kwRenderPassManager() = default;

  // Every pass below `start` (the root when null), the start included:
  // pre-order visits a pass before its children, post-order after them.
  void visitRenderPasses(kwRenderPassVisitor& visitor, kwRenderPass* start = nullptr, bool preOrder = true);
  // `before` ahead of each pass's children and `after` behind them.
  void visitRenderPassesBidirectional(kwRenderPassVisitor& before, kwRenderPassVisitor& after, kwRenderPass* start = nullptr);
  // Deactivates every pass.
  void deactivatePasses();
  // Stores the back-buffer size (the render targets would be rebuilt here).
  void rebuild(int width, int height);

  // Pass trees from files may hold themselves; deeper trees are cut here
  // (reported).
  static constexpr int kMaxDepth = 64;

  int _backBufferWidth = 0;
  int _backBufferHeight = 0;
  kwRenderPass* _passes = nullptr;           // the root; created with the manager
  kwRenderPass* _lastFrameMarker = nullptr;  // counted; null: the next frame starts at the root
  bool _rebuildNeeded = true;
  bool _active = false;
  int _renderTargetTotalSize = 0;
  int _renderTargetMemoryAllocated = 0;

 private:
  void walk(kwRenderPass* pass, kwRenderPassVisitor* before, kwRenderPassVisitor* after, int depth);
};

// Activates the passes that are not active yet.
struct kwRenderPassActivator final : kwRenderPassVisitor {
  void visit(kwRenderPass* pass) override {
    if (!pass->_active) pass->activate();
  }
};

// The passes of the current frame: the section after the remembered frame
// marker (from the root when there is none) up to the next marker.
// State 0 searching for the marker, 1 inside the frame, 2 the frame is
// complete. A remembered marker no longer in the tree leaves the walk
// searching: nothing is rendered.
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
  void visit(kwRenderPass* pass) { pass->endTraverse(context); }
};
// Only tracks the frame markers.
struct kwRenderPassEndTraversePassesPost {
  kwRenderContext* context;
  void visit(kwRenderPass*) {}
};

}  // namespace Render
