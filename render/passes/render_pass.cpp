/*
 * Builds and drives a tree of render passes, from the scene graph of one pass to the surfaces that
 * passes share. A scene pass keeps a model node with groups for moving and static models below it;
 * beginTraverse walks that node through a traversal, and endTraverse submits the resulting display
 * list after its surfaces, viewport and clear. The pass manager walks the tree with small visitor
 * objects, children in list order, and every step of a rebuild or a frame is such a walk. Rebuild
 * releases the old targets, numbers the passes to find target lifetimes, allocates, and only then
 * writes surfaces and textures into the attributes the passes submit. Rendering runs one full
 * begin walk and then one end walk, and remembers a frame marker to tell where the next frame
 * resumes.
 */
#include "render/passes/render_pass.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>

#include "core/object/registration/class_registration.h"
#include "core/runtime/text/report.h"
#include "gfx/device/surface.h"
#include "gfx/device/visual_context.h"
#include "render/camera/render_camera.h"
#include "render/context/render_context.h"
#include "render/lights/render_lights.h"
#include "render/model/model.h"
#include "render/passes/render_traversal.h"
#include "render/traversal/sorter.h"

using namespace Core;

namespace Render {

namespace {

// Registration keeps every field of the passes within 16-bit offsets (the
// field records store them so); 64-bit pointers make the passes grow.
template <class T>
constexpr bool kwFitsFieldOffsets() {
  // Offsets run from 0 to 65535, so a type of 65535 bytes passes and one of 65536 bytes stops the
  // build.
  return sizeof(T) < 65536;
}
static_assert(kwFitsFieldOffsets<kwSceneRenderPass>(), "scene pass fields must stay below 64 KiB");
static_assert(kwFitsFieldOffsets<kwRenderPassManager>(), "pass manager fields must stay below 64 KiB");
static_assert(kwFitsFieldOffsets<kwRenderTarget>(), "render target fields must stay below 64 KiB");

}  // namespace

KW_REGISTER_CLASS(kwRenderPass, KW_FIELDS_kwRenderPass)
KW_REGISTER_CLASS(kwRenderPassList, KW_NO_FIELDS, kwHolds<kwRenderPass>{})
KW_REGISTER_CLASS(kwFrameMarker, KW_NO_FIELDS)
KW_REGISTER_CLASS(kwSceneRenderPass, KW_FIELDS_kwSceneRenderPass)
KW_REGISTER_CLASS(kwRenderTargetMemPolicy, KW_NO_FIELDS)
KW_REGISTER_CLASS(kwRenderPassManager, KW_FIELDS_kwRenderPassManager)

void kwRenderPass::onFileLoaded() {
  kwNamedObject::onFileLoaded();
  // The typed check names the class and field so that a mismatch in the loaded data can be traced
  // to its slot.
  Attrs::kwKeepTypedRef(_children, "kwRenderPass", "_children");
}

// Submits nothing when either the context or the event attribute is absent, so a pass without
// events needs no special case at the call site.
void kwRenderPass::submitStartEvent(kwRenderContext* context) {
  if (context == nullptr || _passStartEventAttr == nullptr) return;
  // Named once: a recorded frame may still be applying it.
  if (_passStartEventAttr->_eventName != getName()) _passStartEventAttr->_eventName = getName();
  context->submitAttr(_passStartEventAttr);
}

void kwRenderPass::submitEndEvent(kwRenderContext* context) {
  if (context != nullptr && _passEndEventAttr != nullptr) context->submitAttr(_passEndEventAttr);
}

// ---- Scene pass ----

void kwSceneRenderPass::onConstructed(bool constructing) {
  kwRenderPass::onConstructed(constructing);
  if (_clear != nullptr) {
    _clear->_clearMode = 3;
    _clear->_color = Math::kwVec4f(0.0f, 0.0f, 0.0f, 1.0f);
  }
  // The flag is copied here and again in endTraverse just before the submit, so a later change of
  // the setting still reaches the attribute.
  if (_hiZStencilFlushAttr != nullptr) _hiZStencilFlushAttr->_asynchronous = _asynchronousHiZFlush;
  // The child count guards against a second append: the two groups go in only while the model node
  // is empty. ensureSceneGraph uses the same test, so whichever of the two runs first does the
  // linking.
  if (_modelNode != nullptr && _modelNode->getChildCount() == 0) {
    if (_scenes != nullptr) _modelNode->appendChild(_scenes);
    if (_staticScenes != nullptr) _modelNode->appendChild(_staticScenes);
  }
}

void kwSceneRenderPass::onFileLoaded() {
  kwRenderPass::onFileLoaded();
  Attrs::kwKeepTypedRef(_inputRenderTargetData, "kwSceneRenderPass", "_inputRenderTargetData");
  Attrs::kwKeepTypedRef(_inputImageData, "kwSceneRenderPass", "_inputImageData");
  Attrs::kwKeepTypedRef(_outputRenderTargetData, "kwSceneRenderPass", "_outputRenderTargetData");
  Attrs::kwKeepTypedRef(_defaultRenderState, "kwSceneRenderPass", "_defaultRenderState");
  Attrs::kwKeepTypedRef(_overrideRenderState, "kwSceneRenderPass", "_overrideRenderState");
  // Comes after the typed references are settled, because ensureSceneGraph fills only slots that
  // are null and leaves whatever the file supplied.
  ensureSceneGraph();
  // The derived passes' own attributes and constants.
  kwMakeMissingConstructedRefs(this);
}

void kwSceneRenderPass::userRelease() {
  // The traversal and the reconstruction attribute are references this pass took itself, in
  // getTraversal and activate, so it gives them back here.
  Core::kwObjectReleaseAndClear(_traversal);
  Core::kwObjectReleaseAndClear(_viewPositionReconstructionAttr);
  // The model nodes of the models hold the groups as parents: let go of
  // them before the groups go.
  if (_scenes != nullptr) _scenes->removeAllChildren();
  if (_staticScenes != nullptr) _staticScenes->removeAllChildren();
  if (_modelNode != nullptr) _modelNode->removeAllChildren();
  // The base release runs last, because the lines above still need the group pointers to detach
  // the children.
  kwRenderPass::userRelease();
}

// Creates whatever the pass still lacks and leaves existing objects alone, so it can be called at
// any time and as often as needed. The getters, addScene and activate rely on that instead of
// demanding an earlier setup call. A failed creation leaves the slot null, which is why callers
// test the members again afterwards.
void kwSceneRenderPass::ensureSceneGraph() {
  Core::kwMemoryPool* pool = getMemoryPool();
  auto make = [pool](auto*& slot) {
    using T = std::remove_pointer_t<std::remove_reference_t<decltype(slot)>>;
    // The type is taken from the slot itself, so the instance comes from the class of the member's
    // declared pointer type and from the pool that holds the pass.
    if (slot == nullptr) slot = static_cast<T*>(T::getClassMetaSafe()->createInstance(pool));
  };
  make(_modelNode);
  make(_scenes);
  make(_staticScenes);
  make(_staticSceneRebuildTimer);
  // A pass read from a file gets no transient attributes with it.
  if (_clear == nullptr) {
    make(_clear);
    if (_clear != nullptr) {
      _clear->_clearMode = 3;
      _clear->_color = Math::kwVec4f(0.0f, 0.0f, 0.0f, 1.0f);
    }
  }
  make(_viewport);
  if (_hiZStencilFlushAttr == nullptr) {
    make(_hiZStencilFlushAttr);
    if (_hiZStencilFlushAttr != nullptr) _hiZStencilFlushAttr->_asynchronous = _asynchronousHiZFlush;
  }
  // The pass rewrites these every frame while the draw thread may still
  // apply last frame's: they are recorded as copies.
  for (Attrs::kwAttr* perFrame : {static_cast<Attrs::kwAttr*>(_clear), static_cast<Attrs::kwAttr*>(_viewport),
                                  static_cast<Attrs::kwAttr*>(_hiZStencilFlushAttr)}) {
    if (perFrame != nullptr) perFrame->_readOnlyCopy = true;
  }
  make(_inputRenderTargetData);
  make(_inputImageData);
  make(_modelClasses);
  // After getExtraNode has put a node between the model node and the groups, the model node has
  // that node as a child. The count is then not 0, and the groups are not linked a second time
  // beside it.
  if (_modelNode != nullptr && _modelNode->getChildCount() == 0) {
    if (_scenes != nullptr) _modelNode->appendChild(_scenes);
    if (_staticScenes != nullptr) _modelNode->appendChild(_staticScenes);
  }
}

// The list belongs to the model node, above both scene groups, so its state covers moving and
// static models alike. The caller gets a borrowed pointer, or null if the model node could not be
// made.
Attrs::kwAttrList* kwSceneRenderPass::getDefaultRenderStateList() {
  ensureSceneGraph();
  return _modelNode != nullptr ? _modelNode->_attributes : nullptr;
}

Attrs::kwAttrList* kwSceneRenderPass::getOverrideRenderStateList() {
  ensureSceneGraph();
  return _modelNode != nullptr ? _modelNode->_overrideAttributes : nullptr;
}

// Returns the first attribute in the list that is of the class, or of one derived from it, and
// sits on the unit; otherwise creates and appends one. The result is borrowed from the list, so a
// caller that keeps it must add its own reference, as activate does.
Attrs::kwAttr* kwSceneRenderPass::findOrAddAttr(Attrs::kwAttrList* list, Core::kwMetaObject* attrClass, int unit) {
  if (list == nullptr || attrClass == nullptr) return nullptr;
  // Narrowing makes units that differ by a multiple of 65536 equal: 65537 becomes 1 and finds the
  // attribute stored with unit 1.
  const auto wanted = static_cast<int16_t>(unit);  // unit ids compare as 16-bit values
  for (int i = 0; i < list->getCount(); ++i) {
    Attrs::kwAttr* attr = list->getAt(i);
    if (attr != nullptr && attr->isOfType(attrClass) && attr->_cachedUnitID == wanted) return attr;
  }
  auto* attr = static_cast<Attrs::kwAttr*>(attrClass->createInstance(getMemoryPool()));
  if (attr == nullptr) return nullptr;
  attr->_cachedUnitID = wanted;
  list->append(attr);
  attr->release();  // the list holds it
  return attr;
}

// Returns the node of the given class that sits between the model node and the scene groups,
// inserting it if there is none. The children [Scenes, Static] become [Node], with Node holding
// [Scenes, Static]. A second class goes in on top of the first, so the chain grows from the model
// node downwards and the groups stay at the bottom.
Sg::kwGroup* kwSceneRenderPass::getExtraNode(Core::kwMetaObject* nodeClass) {
  ensureSceneGraph();
  if (_modelNode == nullptr || nodeClass == nullptr || !nodeClass->isOfType(Sg::kwGroup::getClassMetaSafe())) {
    return nullptr;
  }
  // Down the first children until a scene root.
  Sg::kwGroup* at = _modelNode;
  for (int depth = 0; depth < kwRenderPassManager::kMaxDepth && at->getChildCount() > 0; ++depth) {
    Sg::kwNode* first = at->getChild(0);
    // Reaching a scene group ends the search, so models added below it are never mistaken for an
    // extra node.
    if (first == nullptr || first == _scenes || first == _staticScenes) break;
    // The class must match exactly. A node of a derived class is passed over and searched through,
    // so asking for a plain material node does not return an override node.
    if (first->getMeta() == nodeClass) return static_cast<Sg::kwGroup*>(first);
    if (!first->isOfType(Sg::kwGroup::getClassMetaSafe())) break;
    at = static_cast<Sg::kwGroup*>(first);
  }
  auto* node = static_cast<Sg::kwGroup*>(nodeClass->createInstance(getMemoryPool()));
  if (node == nullptr) return nullptr;
  // The children are appended to the new node before the model node drops them, so a parent holds
  // them throughout the move. In the opposite order the model node's list would be empty when the
  // loop reads it.
  for (int i = 0; i < _modelNode->getChildCount(); ++i) node->appendChild(_modelNode->getChild(i));
  _modelNode->removeAllChildren();
  _modelNode->appendChild(node);
  node->release();  // the model node holds it
  return node;
}

void kwSceneRenderPass::nameSceneGraph() {
  const std::string name = getName().c_str();
  if (_modelNode != nullptr) _modelNode->setName(name.c_str());
  if (_scenes != nullptr) _scenes->setName((name + "  Scenes").c_str());
  if (_staticScenes != nullptr) _staticScenes->setName((name + "  Static Scenes").c_str());
}

// Adds the pass's configured state to the model node's lists once. The flag is needed because
// activate can run many times, and a second merge would append the same attributes again. State
// put into _defaultRenderState or _overrideRenderState after the first merge is not picked up
// here.
void kwSceneRenderPass::mergeRenderState() {
  if (_defaultRenderStateApplied) return;
  auto merge = [](Attrs::kwAttrList* from, Attrs::kwAttrList* into) {
    if (from == nullptr || into == nullptr) return;
    for (int i = 0; i < from->getCount(); ++i) {
      if (Attrs::kwAttr* attr = from->getAt(i)) into->append(attr);
    }
  };
  merge(_defaultRenderState, getDefaultRenderStateList());
  merge(_overrideRenderState, getOverrideRenderStateList());
  _defaultRenderStateApplied = true;
}

// Points the texture bindings of both input kinds at their textures and puts the bindings in the
// default state list, so they apply to whatever the pass draws. Safe to repeat: the textures are
// refreshed on each call, while find keeps a binding from being listed twice.
void kwSceneRenderPass::bindInputs() {
  Attrs::kwAttrList* list = getDefaultRenderStateList();
  if (list == nullptr) return;
  // Bindings stay in the list across activations: each is appended once.
  auto bind = [list](Attrs::kwTextureBindAttr2* binding) {
    if (binding != nullptr && list->find(binding) < 0) list->append(binding);
  };
  if (_inputRenderTargetData != nullptr) {
    for (int i = 0; i < _inputRenderTargetData->getCount(); ++i) {
      kwRenderTargetInputData* input = _inputRenderTargetData->getAt(i);
      // An input without _autoBind is left out of the state list; its texture still gets its
      // handle from kwRenderPassSetInputTargetAttrs.
      if (input == nullptr || !input->_autoBind || input->_textureBind == nullptr) continue;
      // The references are exchanged while the slot still shows the old texture, and the pointer
      // is stored afterwards. With the two lines swapped, the old texture would no longer be known
      // when its reference is due for release.
      Core::kwObjectReplaceRef(input->_textureBind->_texture, input->_texture);
      input->_textureBind->_texture = input->_texture;
      bind(input->_textureBind);
    }
  }
  if (_inputImageData != nullptr) {
    for (int i = 0; i < _inputImageData->getCount(); ++i) {
      kwImageInputData* input = _inputImageData->getAt(i);
      if (input == nullptr || input->_texture == nullptr || input->_textureBind == nullptr) continue;
      // The attributes keep the unit in 16 bits, and a plain cast would wrap: 40000 would turn
      // into -25536 and bind to the wrong unit. Only the offending input is skipped; the ones
      // after it are still bound.
      if (input->_unitID < INT16_MIN || input->_unitID > INT16_MAX) {
        kwReportError("kwSceneRenderPass %s: texture unit %d of an image input is out of range; the input is skipped.",
                      getName().c_str(), input->_unitID);
        continue;
      }
      Attrs::kwTextureAttr2* texture = input->_texture;
      texture->_cachedUnitID = static_cast<int16_t>(input->_unitID);
      texture->_imageHandle = input->_image;
      texture->_source = 0;
      texture->_magFilter = input->_magFilter;
      texture->_minFilter = input->_minFilter;
      texture->_wrapS = input->_wrapS;
      texture->_wrapT = input->_wrapT;
      texture->_wrapR = input->_wrapR;
      input->_textureBind->_cachedUnitID = static_cast<int16_t>(input->_unitID);
      input->_textureBind->_unitID = input->_unitID;
      Core::kwObjectReplaceRef(input->_textureBind->_texture, texture);
      input->_textureBind->_texture = texture;
      bind(input->_textureBind);
    }
  }
}

// Marks the static tree as out of date without rebuilding it. Adding a hundred static models
// therefore costs one rebuild, done by updateStaticScenes when the next traversal begins.
void kwSceneRenderPass::staticScenesChanged() {
  if (_staticScenes != nullptr) _staticScenes->invalidate();
  if (_staticSceneRebuildTimer != nullptr) _staticSceneRebuildTimer->reset();
}

void kwSceneRenderPass::updateStaticScenes() {
  if (_staticScenes != nullptr && !_staticScenes->_validTree) _staticScenes->rebuild();
}

// Brings the pass into a drawable state and may run again after a deactivation. The scene graph
// must exist before the render state, names and bindings are written to it, and the static tree is
// invalidated so that the first beginTraverse rebuilds it. Steps that would pile up on repetition
// are guarded by a flag, a find or a null test.
void kwSceneRenderPass::activate() {
  kwRenderPass::activate();
  ensureSceneGraph();
  kwRenderContext* context = kwRenderContext::findInstance();
  if (kwRenderTraversal* traversal = getTraversal()) {
    traversal->setVisualContext(context != nullptr ? context->getVisualContext() : nullptr);
  }
  mergeRenderState();
  nameSceneGraph();
  if (_staticSceneRebuildTimer != nullptr) _staticSceneRebuildTimer->start();
  staticScenesChanged();
  bindInputs();
  if (!_material.isNull()) {
    // The material acts through a node above the scene groups, so it covers the whole pass. On a
    // repeated activation getExtraNode finds the same node, and only its name and material are set
    // again.
    Sg::kwFxMaterialNode* node = _overrideMaterial ? getExtraNode<Sg::kwOverrideFxMaterialNode>()
                                                   : getExtraNode<Sg::kwFxMaterialNode>();
    if (node != nullptr) {
      node->setName((std::string(getName().c_str()) + " Material").c_str());
      node->_materialInstance = _material;
    }
  }
  if (_enableReconstructionConstants && _viewPositionReconstructionAttr == nullptr) {
    _viewPositionReconstructionAttr = getAttr<kwViewPositionReconstructionAttr>(0);
    if (_viewPositionReconstructionAttr != nullptr) {
      // The attribute is borrowed from a state list, so the pass takes a reference of its own,
      // which userRelease gives back. It is recorded as a copy because beginTraverse rewrites its
      // constants each frame.
      Core::kwObjectAddRef(_viewPositionReconstructionAttr);
      _viewPositionReconstructionAttr->_readOnlyCopy = true;
    }
  }
}

// Creates the traversal on first use and returns the same one from then on. The sorter mode,
// render type switches and technique settings are copied only at creation, so changing them on the
// pass later does not reach an existing traversal through this method; _frustCullState is the
// exception, as beginTraverse copies it again. Returns null if the configured type cannot be used.
kwRenderTraversal* kwSceneRenderPass::getTraversal() {
  if (_traversal != nullptr) return _traversal;
  Core::kwMetaObject* type = _traversalType != nullptr ? _traversalType : kwRenderTraversal::getClassMetaSafe();
  if (!type->isOfType(kwRenderTraversal::getClassMetaSafe()) || type->isAbstract()) {
    // beginTraverse asks for the traversal every frame, so the flag keeps a wrong type from being
    // reported each time.
    if (!_traversalTypeReported) {
      kwReportError("kwSceneRenderPass %s: \"%s\" is not a traversal class; the pass draws no scenes.", getName().c_str(),
                    type->getName().c_str());
      _traversalTypeReported = true;
    }
    return nullptr;
  }
  _traversal = static_cast<kwRenderTraversal*>(type->createInstance(getMemoryPool()));
  if (_traversal == nullptr) return nullptr;
  _traversal->setHeapShareName(getName().c_str());
  _traversal->_frustCullState = _frustCullState;
  if (Sg::kwSorter* sorter = _traversal->_sorter) {
    // The pass submits its own clear in endTraverse, so the sorter is told not to add one.
    sorter->_addClearAttr = false;
    sorter->_mode = 0;
    sorter->updateSortFlags();
    sorter->_useZSort = _useZSort;
  }
  _traversal->_renderTypeEnabled[0] = _renderOpaque;
  _traversal->_renderTypeEnabled[1] = _renderAlphaTest;
  _traversal->_renderTypeEnabled[2] = _renderTransparent;
  if (Sg::kwSorter* sorter = _traversal->_sorter) {
    // The configured mode bits are added to the mode reset to 0 above, and the sort flags must be
    // updated again because they were last computed for that zero mode.
    sorter->_mode |= static_cast<int>(_sorterMode);
    sorter->updateSortFlags();
  }
  _traversal->_userTimeState = true;
  _traversal->_preferredMaterialTechniqueName = _preferredMaterialTechniqueName;
  _traversal->_useDefaultMaterialTechnique = _useDefaultMaterialTechnique;
  _traversal->_enablePreviousAttr = _enableVelocity;
  return _traversal;
}

bool kwSceneRenderPass::addScene(Sg::kwNode* node) {
  if (node == nullptr) return false;
  ensureSceneGraph();
  return _scenes != nullptr && _scenes->appendChild(node) >= 0;
}

// Decides whether a model belongs in this pass. It must share at least one bit with _modelFlags,
// pass the technique test where that applies, and have its class listed in _modelClasses. With
// _modelFlags of 6, a model with flags 2 passes and one with flags 1 does not; a mask of 0 or a
// missing class list accepts nothing.
bool kwSceneRenderPass::acceptsModel(const kwModel* model) const {
  if (model == nullptr || (model->_flags & _modelFlags) == 0) return false;
  const bool forcesMaterial = !_material.isNull() && _overrideMaterial;
  // The technique test applies only when the model's own techniques decide how it is drawn. It is
  // skipped if the pass allows the default technique, forces its own material, or if the model
  // lists no techniques or has geometry without a material.
  if (!_useDefaultMaterialTechnique && !forcesMaterial && model->_techniques != nullptr &&
      !model->_hasNonMaterialGeometry) {
    // The model's techniques: a list of technique names.
    if (!model->_techniques->isOfType(Core::kwStringRefList::getClassMetaSafe()) ||
        static_cast<const Core::kwStringRefList*>(model->_techniques)->find(_preferredMaterialTechniqueName) < 0) {
      return false;
    }
  }
  // Interned names: the comparison is exact.
  return _modelClasses != nullptr && _modelClasses->find(model->_class) >= 0;
}

// Sorts an accepted model into the static or the moving group by its flag. Only the static group
// needs its tree invalidated.
void kwSceneRenderPass::addModel(kwModel* model) {
  if (!acceptsModel(model) || model->_transform == nullptr) return;
  if ((model->_flags & kStaticModelFlag) != 0) {
    ensureSceneGraph();
    if (_staticScenes == nullptr) return;
    _staticScenes->appendChild(model->_transform);
    staticScenesChanged();
  } else {
    addScene(model->_transform);
  }
}

// Looks in the group chosen by the model's current flags, so the static flag must not change
// between addModel and removeModel. No acceptance test is made: removing a model the group does
// not hold leaves the static tree valid.
void kwSceneRenderPass::removeModel(kwModel* model) {
  if (model == nullptr || model->_transform == nullptr) return;
  if ((model->_flags & kStaticModelFlag) != 0) {
    if (_staticScenes != nullptr && _staticScenes->removeChild(model->_transform) >= 0) staticScenesChanged();
  } else if (_scenes != nullptr) {
    _scenes->removeChild(model->_transform);
  }
}

// Finds the size the pass draws at, taking the first source that exists: colour target 0, the
// depth target, the back buffer, the context. A pass that writes only a 1024 by 1024 depth target
// therefore reports 1024 by 1024, not the window size. Without a context or a target the result is
// 0 by 0.
void kwSceneRenderPass::getOutputSize(kwRenderContext* context, int& width, int& height) const {
  if (_outputRenderTargetData != nullptr) {
    const kwRenderTarget* target = _outputRenderTargetData->getColorTarget(0);
    if (target == nullptr) target = _outputRenderTargetData->_depthTarget;
    if (target != nullptr) {
      width = target->_computedWidth;
      height = target->_computedHeight;
      return;
    }
  }
  Gfx::kwVisualContext* vc = context != nullptr ? context->getVisualContext() : nullptr;
  Gfx::kwSurface* surface = vc != nullptr ? vc->getBackBufferColorSurface() : nullptr;
  width = surface != nullptr ? surface->_width : (context != nullptr ? context->_width : 0);
  height = surface != nullptr ? surface->_height : (context != nullptr ? context->_height : 0);
}

// Fits the pass's camera to the output size. Projection and viewport have separate switches, and a
// camera with a fixed viewport keeps it even when its projection is updated.
void kwSceneRenderPass::onSizeChange() {
  kwRenderContext* context = kwRenderContext::findInstance();
  kwRenderCamera* camera = context != nullptr ? context->getCamera(_cameraName.c_str()) : nullptr;
  if (camera == nullptr) return;
  int width = 0;
  int height = 0;
  getOutputSize(context, width, height);
  if (_updateProjectionOnSizeChange) camera->setProjectionToScreenSize(width, height);
  if (_updateViewportOnSizeChange && !camera->_fixedViewport) {
    camera->_viewportX = 0;
    camera->_viewportY = 0;
    camera->_viewportWidth = width;
    camera->_viewportHeight = height;
  }
}

kwRenderTargetInputData* kwSceneRenderPass::findInputRenderTargetData(int unit) const {
  if (_inputRenderTargetData == nullptr) return nullptr;
  for (int i = 0; i < _inputRenderTargetData->getCount(); ++i) {
    kwRenderTargetInputData* input = _inputRenderTargetData->getAt(i);
    if (input != nullptr && input->_unitID == unit) return input;
  }
  return nullptr;
}

// Computes a scale (x, y) and an offset (z, w) that turn a pixel position into the view-space x
// and y of a point at unit depth. The inverse projection's diagonal supplies the factors from clip
// space to view space. Both s * w and s * h must differ from 0 and 1, because the code divides by
// them and by them less one.
Math::kwVec4f kwSceneRenderPass::calculateViewspaceReconstructionConstant(kwRenderCamera* camera, float s) {
  if (camera == nullptr) {
    kwReportError("%s: Null camera!",
                  "static Math::kwVec4f Render::kwSceneRenderPass::calculateViewspaceReconstructionConstant("
                  "Render::kwRenderCamera *, kwFloat)");
    return Math::kwVec4f(0.0f, 0.0f, 0.0f, 0.0f);
  }
  Math::kwMatrix44f p{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  p.invert(camera->_projectionMatrix);
  const float w = static_cast<float>(camera->_viewportWidth);
  const float h = static_cast<float>(camera->_viewportHeight);
  // Algebraically f is 2 / (s * w) and e is -2 / (s * h); e is negative because rows count
  // downwards while clip-space y points up. For s = 1 and a 1280 by 720 viewport, f is 0.0015625
  // and e about -0.0027778.
  const float f = (2.0f - 1.0f / (0.5f * s * w)) / (s * w - 1.0f);
  const float e = (1.0f / (0.5f * s * h) - 2.0f) / (s * h - 1.0f);
  // The offsets reduce to 1 / w - 1 and 1 - 1 / h, the centre of the first pixel. At 1280 by 720
  // that is about -0.99922 and 0.99861, so pixel 0 lands half a pixel inside the edge of clip
  // space.
  return Math::kwVec4f(p.m[0][0] * f, p.m[1][1] * e, p.m[0][0] * (0.5f * s * f - 1.0f),
                       p.m[1][1] * (0.5f * s * e + 1.0f));
}

// Prepares this frame's camera data and starts the traversal; endTraverse collects the result.
// Without a camera the matrices are identity and the viewport keeps its last values. Without a
// context, traversal or model node nothing is traversed, and endTraverse still submits surfaces
// and clear if it has a context.
void kwSceneRenderPass::beginTraverse(kwRenderContext* context) {
  // Reset before any early return, so a frame that starts no traversal cannot submit the display
  // list of the frame before.
  _displayList = nullptr;
  _packageCount = 0;
  if (_enableReconstructionConstants && _viewPositionReconstructionAttr != nullptr && !_sceneCameraName.isEmpty() &&
      context != nullptr) {
    if (kwRenderCamera* sceneCamera = context->getCamera(_sceneCameraName.c_str())) {
      _viewPositionReconstructionAttr->_reconstructionConstants =
          calculateViewspaceReconstructionConstant(sceneCamera, _reconstructionCameraScale);
    }
  }
  kwRenderCamera* camera = context != nullptr ? context->getCamera(_cameraName.c_str()) : nullptr;
  if (camera != nullptr && _viewport != nullptr) {
    _viewport->_x = camera->_viewportX;
    _viewport->_y = camera->_viewportY;
    _viewport->_w = camera->_viewportWidth;
    _viewport->_h = camera->_viewportHeight;
    _viewport->_nearZ = _nearZ;
    _viewport->_farZ = _farZ;
  }
  // Must come before traverse, which walks the static group and needs its tree to be valid.
  updateStaticScenes();
  kwRenderTraversal* traversal = getTraversal();
  if (traversal == nullptr || _modelNode == nullptr || context == nullptr) return;
  traversal->_frustCullState = _frustCullState;
  const Math::kwMatrix44f identity{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  traversal->setViewMatrix(camera != nullptr ? camera->_viewMatrix : identity);
  traversal->setProjectionMatrix(camera != nullptr ? camera->_projectionMatrix : identity);
  traversal->recycleInstances();
  if (kwObject* weights = _traversalJobWeights.getObject();
      weights != nullptr && weights->isOfType(kwRenderTraversalJobWeights::getClassMetaSafe())) {
    traversal->_minWeight = static_cast<kwRenderTraversalJobWeights*>(weights)->_minWeight;
    traversal->_maxWeight = static_cast<kwRenderTraversalJobWeights*>(weights)->_maxWeight;
  }
  kwObject* occlusion = _occlusionData.getObject();
  if (occlusion != nullptr && occlusion->isOfType(Sg::kwOcclusionData::getClassMetaSafe()) &&
      static_cast<Sg::kwOcclusionData*>(occlusion)->_enabled) {
    traversal->_occlusionState = true;
    Core::kwObjectReplaceRef(traversal->_occlusionData, static_cast<Sg::kwOcclusionData*>(occlusion));
    traversal->_occlusionData = static_cast<Sg::kwOcclusionData*>(occlusion);
  } else {
    // Only the state switch goes off. The traversal keeps its reference to the last occlusion data
    // until other data replaces it.
    traversal->_occlusionState = false;
  }
  traversal->chooseJobKind(context->_threadMode);
  traversal->_userTimeState = true;
  traversal->_time = context->getTime();
  traversal->traverse(_modelNode);
  // Tells endTraverse that there is a traversal to finish; it clears the flag again, so one
  // traverse is matched by one finishTraversal.
  _traversed = true;
}

// Copies the pass's clear settings into the attribute on each call, replacing the defaults set at
// creation. A _clearMode of 0 submits no clear at all.
void kwSceneRenderPass::submitClear(kwRenderContext* context) {
  if (context == nullptr || _clearMode == 0 || _clear == nullptr) return;
  _clear->_clearMode = _clearMode;
  _clear->_color = _clearColor;
  _clear->_depth = _clearDepth;
  _clear->_stencil = _clearStencil;
  _clear->_hiStencil = _clearHiStencil;
  context->submitAttr(_clear);
}

// Finishes the traversal and submits the pass in the order the device needs: surfaces, viewport,
// clear, draws, Hi-Z flush. The clear must follow the surface binding, or it would hit the
// surfaces of the previous pass.
void kwSceneRenderPass::endTraverse(kwRenderContext* context) {
  if (context == nullptr) return;
  if (_traversal != nullptr && _traversed) {
    _traversed = false;
    _displayList = _traversal->finishTraversal();
    if (_traversal->_sorter != nullptr) _packageCount = _traversal->_sorter->_lastPackageCount;
    context->addRenderPackages(_packageCount);
  }
  Attrs::kwSurfaceBindAttr* bind =
      _outputRenderTargetData != nullptr ? _outputRenderTargetData->_surfaceBind : context->getDefaultSurfaceBind();
  if (bind != nullptr && (bind->_colorSurfaces[0] != nullptr || bind->_depthSurface != nullptr)) {
    context->submitAttr(bind);
  }
  // An empty viewport is not submitted, so a pass whose camera has not been sized leaves the
  // current viewport in place.
  if (_viewport != nullptr && _viewport->_w > 0 && _viewport->_h > 0) context->submitAttr(_viewport);
  submitClear(context);
  if (_displayList != nullptr) context->submitAttr(_displayList);
  if (_flushHiZStencil && _hiZStencilFlushAttr != nullptr) {
    _hiZStencilFlushAttr->_asynchronous = _asynchronousHiZFlush;
    context->submitAttr(_hiZStencilFlushAttr);
  }
}

// ---- Pass-manager visitors ----

namespace {

// Lets visitors treat a mixed tree uniformly: other kinds of pass, and null, come back as null and
// are skipped.
kwSceneRenderPass* asScenePass(kwRenderPass* pass) {
  return pass != nullptr && pass->isOfType(kwSceneRenderPass::getClassMetaSafe()) ? static_cast<kwSceneRenderPass*>(pass)
                                                                                   : nullptr;
}

// Exchanges the references before overwriting the slot, the same order as for textures in
// bindInputs. Passing null just lets go of the old surface.
void setSurface(Gfx::kwSurface*& slot, Gfx::kwSurface* surface) {
  Core::kwObjectReplaceRef(slot, surface);
  slot = surface;
}

}  // namespace

// Offers every model and light of the renderer to the pass, which decides for itself what to take.
// The pass is not tested for null because walk never visits a null one.
void kwRenderPassAssetAdder::visit(kwRenderPass* pass) {
  if (renderer == nullptr) return;
  for (int i = 0; renderer->_models != nullptr && i < renderer->_models->getCount(); ++i) {
    if (kwModel* model = renderer->_models->getAt(i)) pass->addModel(model);
  }
  for (int i = 0; renderer->_lights != nullptr && i < renderer->_lights->getCount(); ++i) {
    if (kwRenderLight* light = renderer->_lights->getAt(i)) pass->addLight(light);
  }
}

void kwRenderPassAssetRemover::visit(kwRenderPass* pass) {
  if (renderer == nullptr) return;
  for (int i = 0; renderer->_models != nullptr && i < renderer->_models->getCount(); ++i) {
    if (kwModel* model = renderer->_models->getAt(i)) pass->removeModel(model);
  }
  for (int i = 0; renderer->_lights != nullptr && i < renderer->_lights->getCount(); ++i) {
    if (kwRenderLight* light = renderer->_lights->getAt(i)) pass->removeLight(light);
  }
}

void kwRenderPassBindSurfaces::visit(kwRenderPass* pass) {
  kwSceneRenderPass* scene = asScenePass(pass);
  if (scene == nullptr || scene->_outputRenderTargetData == nullptr || context == nullptr) return;
  context->submitAttr(scene->_outputRenderTargetData->_surfaceBind);
}

// Writes the created surfaces into the pass's surface binding, so it must run after the surfaces
// exist. Slots without a target are left as they are; kwRenderPassClearTargetAttrs has emptied
// them earlier in the rebuild.
void kwRenderPassSetOutputTargetAttrs::visit(kwRenderPass* pass) {
  kwSceneRenderPass* scene = asScenePass(pass);
  if (scene == nullptr || scene->_outputRenderTargetData == nullptr) return;
  kwRenderTargetOutputData* output = scene->_outputRenderTargetData;
  Attrs::kwSurfaceBindAttr* bind = output->_surfaceBind;
  if (bind == nullptr) return;
  if (output->_outputToBackbufferColorSurface) {
    setSurface(bind->_colorSurfaces[0], vc != nullptr ? vc->getBackBufferColorSurface() : nullptr);
  } else if (output->_colorTargets != nullptr) {
    const int count = std::min(output->_colorTargets->getCount(), Attrs::kwSurfaceBindAttr::kColorSurfaces);
    for (int k = 0; k < count; ++k) {
      kwRenderTarget* target = output->_colorTargets->getAt(k);
      // Colour slots are filled without gaps up to the first null target: for [A, null, C] only A
      // is bound.
      if (target == nullptr) break;
      setSurface(bind->_colorSurfaces[k], target->_surface);
    }
  }
  if (output->_outputToBackbufferDepthSurface) {
    setSurface(bind->_depthSurface, vc != nullptr ? vc->getBackBufferDepthSurface() : nullptr);
  } else if (output->_depthTarget != nullptr) {
    setSurface(bind->_depthSurface, output->_depthTarget->_surface);
  }
}

void kwRenderPassSetInputTargetAttrs::visit(kwRenderPass* pass) {
  kwSceneRenderPass* scene = asScenePass(pass);
  if (scene == nullptr || scene->_inputRenderTargetData == nullptr) return;
  for (int i = 0; i < scene->_inputRenderTargetData->getCount(); ++i) {
    kwRenderTargetInputData* input = scene->_inputRenderTargetData->getAt(i);
    kwRenderTarget* target = input != nullptr ? input->getTarget() : nullptr;
    if (target == nullptr || input->_texture == nullptr) continue;
    if (input->_unitID < INT16_MIN || input->_unitID > INT16_MAX) {
      kwReportError("kwSceneRenderPass %s: texture unit %d of a render-target input is out of range; the input is "
                    "skipped.",
                    scene->getName().c_str(), input->_unitID);
      continue;
    }
    Attrs::kwTextureAttr2* texture = input->_texture;
    texture->_source = Gfx::KW_GFX_TEXTURE_SOURCE_BUFFER;
    // A handle of -1 stands for no texture, the same value kwRenderPassClearTargetAttrs writes on
    // release.
    texture->setTexHandle(target->_surfaceTexture != nullptr ? target->_surfaceTexture->getTexHandle() : -1);
    texture->_magFilter = input->_magFilter;
    texture->_minFilter = input->_minFilter;
    texture->_wrapS = input->_wrapS;
    texture->_wrapT = input->_wrapT;
    texture->_cachedUnitID = static_cast<int16_t>(input->_unitID);
    if (input->_textureBind != nullptr) input->_textureBind->_cachedUnitID = static_cast<int16_t>(input->_unitID);
  }
}

// Gives a pass that has depth output but no colour output a placeholder colour target. It stays in
// the colour list afterwards, so the next rebuild finds target 0 present and adds no second one.
void kwRenderPassCreateMissingColorTargets::visit(kwRenderPass* pass) {
  kwSceneRenderPass* scene = asScenePass(pass);
  if (scene == nullptr || scene->_outputRenderTargetData == nullptr) return;
  kwRenderTargetOutputData* output = scene->_outputRenderTargetData;
  if (output->_depthTarget == nullptr && !output->_outputToBackbufferDepthSurface) return;
  if (output->getColorTarget(0) != nullptr || output->_outputToBackbufferColorSurface) return;
  if (output->_colorTargets == nullptr) return;
  auto* target =
      static_cast<kwRenderTarget*>(kwRenderTarget::getClassMetaSafe()->createInstance(scene->getMemoryPool()));
  if (target == nullptr) return;
  // The placeholder is only drawn to and never read, so it asks for no texture; the depth target
  // becomes its parent where the pass has one of its own.
  target->_createTexture = false;
  if (output->_depthTarget != nullptr) target->_parentTarget.assignObject(output->_depthTarget);
  if (output->_colorTargets->getCount() == 0) {
    output->_colorTargets->append(target);
  } else {
    output->_colorTargets->setAt(0, target);
  }
  target->release();  // the list holds it
}

// Removes the texture handles and surface references from the attributes, so that no attribute
// still points at a target once the targets are released.
void kwRenderPassClearTargetAttrs::visit(kwRenderPass* pass) {
  kwSceneRenderPass* scene = asScenePass(pass);
  if (scene == nullptr) return;
  if (scene->_inputRenderTargetData != nullptr) {
    for (int i = 0; i < scene->_inputRenderTargetData->getCount(); ++i) {
      kwRenderTargetInputData* input = scene->_inputRenderTargetData->getAt(i);
      if (input != nullptr && input->_texture != nullptr) input->_texture->setTexHandle(-1);
    }
  }
  if (scene->_outputRenderTargetData != nullptr && scene->_outputRenderTargetData->_surfaceBind != nullptr) {
    Attrs::kwSurfaceBindAttr* bind = scene->_outputRenderTargetData->_surfaceBind;
    for (Gfx::kwSurface*& surface : bind->_colorSurfaces) setSurface(surface, nullptr);
    setSurface(bind->_depthSurface, nullptr);
  }
}

// Records the first and last pass index that uses, writes and reads a target. A negative value
// means not seen yet, and indices must arrive in rising order for the last values to hold. A
// target written by pass 2 and read by pass 5 gets first use 2 and last use 5.
void kwRenderTargetSetLifetimes::visit(kwRenderTarget* target, kwSceneRenderPass*, int i, bool write) {
  if (target->_firstUse < 0) target->_firstUse = i;
  target->_lastUse = i;
  if (write) {
    if (target->_firstWrite < 0) target->_firstWrite = i;
    target->_lastWrite = i;
    return;
  }
  if (target->_firstRead < 0) {
    target->_firstRead = i;
    // A target read before any write carries content over from outside this walk, so it is marked
    // global. Because walkTargets visits inputs before outputs, a pass that is the first to both
    // read and write a target also makes it global.
    target->_global = target->_firstWrite < 0;
  }
  target->_lastRead = i;
}

void kwRenderTargetGetSizes::visit(kwRenderTarget* target, kwSceneRenderPass*, int, bool) {
  // A target is visited once per use, so one written by a pass and read by two others comes by
  // three times but is added to the total once.
  if (std::find(seen.begin(), seen.end(), target) != seen.end()) return;
  seen.push_back(target);
  total += target->getSurfaceSize();
}

// ---- Pass manager ----

void kwRenderPassManager::userRelease() {
  // The passes are deactivated before their targets are released, and both need the tree, so this
  // happens ahead of the base release.
  if (_active) {
    kwRenderPassDeactivator deactivator;
    visitRenderPasses(deactivator, nullptr, true);
    releaseRenderTargets(kwRenderContext::findInstance());
    _active = false;
  }
  // The marker is a plain pointer without a reference, so it is cleared and not released.
  _lastFrameMarker = nullptr;
  kwObject::userRelease();
}

// Visits the pass, then its children in list order, then the pass again with the second visitor;
// either visitor may be null. The depth limit ends the recursion if a pass contains itself.
void kwRenderPassManager::walk(kwRenderPass* pass, kwRenderPassVisitor* before, kwRenderPassVisitor* after, int depth) {
  if (pass == nullptr) return;
  if (depth >= kMaxDepth) {
    kwReportError("kwRenderPassManager: the pass tree nests deeper than %d passes (a pass holds itself?); the rest is "
                  "not walked.",
                  kMaxDepth);
    return;
  }
  if (before != nullptr) before->visit(pass);
  if (pass->_children != nullptr) {
    for (int i = 0; i < pass->_children->getCount(); ++i) walk(pass->_children->getAt(i), before, after, depth + 1);
  }
  if (after != nullptr) after->visit(pass);
}

void kwRenderPassManager::visitRenderPasses(kwRenderPassVisitor& visitor, kwRenderPass* start, bool preOrder) {
  walk(start != nullptr ? start : _passes, preOrder ? &visitor : nullptr, preOrder ? nullptr : &visitor, 0);
}

void kwRenderPassManager::visitRenderPassesBidirectional(kwRenderPassVisitor& before, kwRenderPassVisitor& after,
                                                         kwRenderPass* start) {
  walk(start != nullptr ? start : _passes, &before, &after, 0);
}

// Visits targets children first, in the order of a post-order pass walk, and for each scene pass
// its inputs before its outputs. Lifetimes depend on that order, since it decides whether a read
// comes before a write.
void kwRenderPassManager::walkTargets(kwRenderTargetVisitor& visitor, kwRenderPass* pass, int& index, int depth) {
  if (pass == nullptr || depth >= kMaxDepth) return;
  if (pass->_children != nullptr) {
    for (int i = 0; i < pass->_children->getCount(); ++i) walkTargets(visitor, pass->_children->getAt(i), index, depth + 1);
  }
  kwSceneRenderPass* scene = asScenePass(pass);
  if (scene == nullptr) return;
  if (scene->_inputRenderTargetData != nullptr) {
    for (int i = 0; i < scene->_inputRenderTargetData->getCount(); ++i) {
      kwRenderTargetInputData* input = scene->_inputRenderTargetData->getAt(i);
      if (kwRenderTarget* target = input != nullptr ? input->getTarget() : nullptr) visitor.visit(target, scene, index, false);
    }
  }
  if (kwRenderTargetOutputData* output = scene->_outputRenderTargetData) {
    if (output->_colorTargets != nullptr) {
      const int count = std::min(output->_colorTargets->getCount(), Attrs::kwSurfaceBindAttr::kColorSurfaces);
      for (int k = 0; k < count; ++k) {
        if (kwRenderTarget* target = output->_colorTargets->getAt(k)) visitor.visit(target, scene, index, true);
      }
    }
    if (output->_depthTarget != nullptr) visitor.visit(output->_depthTarget, scene, index, true);
  }
  // Only scene passes take an index. A scene pass with two scene children numbers them 0 and 1 and
  // itself 2, while a plain grouping pass takes no number.
  ++index;
}

// The index is counted on from the caller's value, so a caller starting a new walk must set it to
// 0 to get the same numbers as the walk before.
void kwRenderPassManager::visitRenderTargets(kwRenderTargetVisitor& visitor, kwRenderPass* start, int& index) {
  walkTargets(visitor, start != nullptr ? start : _passes, index, 0);
}

void kwRenderPassManager::deactivatePasses() {
  kwRenderPassDeactivator deactivator;
  visitRenderPasses(deactivator, nullptr, true);
}

namespace {

void bindBackBuffer(Gfx::kwVisualContext* vc) {
  if (vc == nullptr) return;
  vc->setSurfaces(vc->getBackBufferColorSurface(), vc->getBackBufferDepthSurface());
}

}  // namespace

// Replaces all render targets and rewires the passes to them. The order matters: placeholders come
// first so that they get lifetimes and surfaces, lifetimes come before the policies allocate,
// surfaces are created before attributes refer to them, and sizes are passed on once the targets
// are in place.
void kwRenderPassManager::rebuild(kwRenderContext* context) {
  Gfx::kwVisualContext* vc = context != nullptr ? context->getVisualContext() : nullptr;
  // The rebuild comes in the middle of a frame whose dynamic geometry
  // (effects, texts, the UI) is made already: the draw thread finishes the
  // submitted frame first, and the frame being recorded keeps what it has.
  if (vc != nullptr) context->takeVisualContextKeepingFrame();
  // This call takes and releases the visual context again inside the take above, so the two must
  // nest. keepFrame is true whenever there is a visual context, which spares the frame being
  // recorded.
  releaseRenderTargets(context, vc != nullptr);
  {
    kwRenderPassCreateMissingColorTargets placeholders;
    visitRenderPasses(placeholders, nullptr, false);
    int index = 0;
    kwRenderTargetSetLifetimes lifetimes;
    visitRenderTargets(lifetimes, nullptr, index);
    index = 0;
    kwRenderTargetActivator activator(vc);
    visitRenderTargets(activator, nullptr, index);
    index = 0;
    kwRenderTargetGetSizes sizes;
    visitRenderTargets(sizes, nullptr, index);
    _renderTargetTotalSize = sizes.total;
  }
  if (_renderTargetTexturePolicy != nullptr) _renderTargetMemoryAllocated = _renderTargetTexturePolicy->allocate(this);
  if (_renderTargetSurfacePolicy != nullptr) _renderTargetSurfacePolicy->allocate(this);
  {
    int index = 0;
    kwRenderTargetSurfaceCreator creator(vc);
    visitRenderTargets(creator, nullptr, index);
    kwRenderPassSetOutputTargetAttrs outputs(vc);
    visitRenderPasses(outputs, nullptr, false);
    kwRenderPassSetInputTargetAttrs inputs;
    visitRenderPasses(inputs, nullptr, false);
    kwRenderPassOnSizeChange sizeChange;
    visitRenderPasses(sizeChange, nullptr, false);
    kwRenderPassBindSurfaces binder(context);
    visitRenderPasses(binder, nullptr, false);
    kwRenderPassFinalize finalizer;
    visitRenderPasses(finalizer, nullptr, false);
  }
  // The binder walk submitted the passes' surfaces, so the back buffer is bound again before the
  // visual context is given back.
  bindBackBuffer(vc);
  _rebuildNeeded = false;
  if (vc != nullptr) context->releaseVisualContext();
}

// Unbinds, empties and frees the targets in that order. The back buffer is bound first so that the
// device no longer draws into a surface about to go; without a visual context only the bookkeeping
// is undone. Unless keepFrame is set, the recorded frame is flushed, since it may refer to the old
// targets.
void kwRenderPassManager::releaseRenderTargets(kwRenderContext* context, bool keepFrame) {
  Gfx::kwVisualContext* vc = context != nullptr ? context->getVisualContext() : nullptr;
  if (vc != nullptr) {
    context->takeVisualContext();
    bindBackBuffer(vc);
    context->releaseVisualContext();
    if (!keepFrame) context->flushFrame();
  }
  // The attributes let go of their surfaces before the targets are deactivated and the policies
  // free their memory.
  kwRenderPassClearTargetAttrs clear;
  visitRenderPasses(clear, nullptr, false);
  int index = 0;
  kwRenderTargetDeactivator deactivator;
  visitRenderTargets(deactivator, nullptr, index);
  if (_renderTargetTexturePolicy != nullptr) _renderTargetTexturePolicy->release();
  if (_renderTargetSurfacePolicy != nullptr) _renderTargetSurfacePolicy->release();
}

namespace {

// Searches for a pass among its own ancestors, which path holds from the root down. Only a true
// cycle is refused: with path [A, B], a child A of B fails, while a pass shared by two branches is
// accepted because it is popped before the second branch is entered.
bool checkBelow(kwRenderPass* pass, std::vector<kwRenderPass*>& path, const char* owner) {
  if (pass == nullptr) return true;
  if (std::find(path.begin(), path.end(), pass) != path.end()) {
    kwReportError("%s: the pass \"%s\" holds itself in its children; the pass tree is refused.", owner,
                  pass->getName().c_str());
    return false;
  }
  // Allows one level less than walk does, so an accepted tree never reaches walk's depth limit
  // when it is walked from its own root.
  if (static_cast<int>(path.size()) >= kwRenderPassManager::kMaxDepth - 1) {
    kwReportError("%s: the pass tree nests deeper than %d passes; it is refused.", owner,
                  kwRenderPassManager::kMaxDepth - 1);
    return false;
  }
  if (pass->_children == nullptr) return true;
  path.push_back(pass);
  for (int i = 0; i < pass->_children->getCount(); ++i) {
    if (!checkBelow(pass->_children->getAt(i), path, owner)) return false;
  }
  path.pop_back();
  return true;
}

struct FindPass final : kwRenderPassVisitor {
  // Once set, found stays set, because the walk goes on through the rest of the tree after a
  // match.
  void visit(kwRenderPass* pass) override { found = found || pass == wanted; }
  kwRenderPass* wanted = nullptr;
  bool found = false;
};

}  // namespace

bool kwRenderPassManager::checkTree(kwRenderPass* pass, const char* owner) {
  std::vector<kwRenderPass*> path;
  return checkBelow(pass, path, owner);
}

// Compares addresses only and never reads through the given pointer, so it can also be asked about
// a pass that has since left the tree.
bool kwRenderPassManager::contains(kwRenderPass* pass) {
  if (pass == nullptr) return false;
  FindPass finder;
  finder.wanted = pass;
  visitRenderPasses(finder, nullptr, true);
  return finder.found;
}

// Renders one frame in two complete walks: the begin walk runs to its end before the end walk
// starts. Both use the same starting marker, so they cover the same stretch of the tree, and
// _lastFrameMarker is replaced only after the second walk.
void kwRenderPassManager::renderCurrentFrame(kwRenderContext* context) {
  // A remembered marker no longer in the tree would keep every frame
  // empty: the frame starts at the root instead.
  if (_lastFrameMarker != nullptr && !contains(_lastFrameMarker)) _lastFrameMarker = nullptr;
  kwRenderPassVisitCurrentFramePasses<kwRenderPassBeginTraversePasses> begin(context, _lastFrameMarker);
  visitRenderPasses(begin, nullptr, false);
  kwRenderPassVisitCurrentFramePasses<kwRenderPassEndTraversePassesPre> endPre(context, _lastFrameMarker);
  kwRenderPassVisitCurrentFramePasses<kwRenderPassEndTraversePassesPost> endPost(context, _lastFrameMarker);
  visitRenderPassesBidirectional(endPre, endPost, nullptr);
  // The marker at which the end walk stopped is where the next frame resumes; null means that the
  // tree was finished and the next frame starts at the root. The cast relies on endMarker
  // returning frame markers only.
  kwRenderPass* next = endPre.endMarker();
  _lastFrameMarker = next != nullptr ? static_cast<kwFrameMarker*>(next) : nullptr;
}

}  // namespace Render
