#include "render/passes/render_pass.h"

#include "core/object/registration/class_registration.h"
#include "core/runtime/text/report.h"
#include "render/camera/render_camera.h"
#include "render/context/render_context.h"
#include "render/model/model.h"
#include "render/passes/render_traversal.h"
#include "render/traversal/sorter.h"

using namespace Core;

namespace Render {

KW_REGISTER_CLASS(kwRenderPass, KW_FIELDS_kwRenderPass)
KW_REGISTER_CLASS(kwRenderPassList, KW_NO_FIELDS, kwHolds<kwRenderPass>{})
KW_REGISTER_CLASS(kwFrameMarker, KW_NO_FIELDS)
KW_REGISTER_CLASS(kwSceneRenderPass, KW_FIELDS_kwSceneRenderPass)
KW_REGISTER_CLASS(kwRenderPassManager, KW_FIELDS_kwRenderPassManager)

void kwRenderPass::onFileLoaded() {
  kwNamedObject::onFileLoaded();
  Attrs::kwKeepTypedRef(_passStartEventAttr, "kwRenderPass", "_passStartEventAttr");
  Attrs::kwKeepTypedRef(_passEndEventAttr, "kwRenderPass", "_passEndEventAttr");
  Attrs::kwKeepTypedRef(_children, "kwRenderPass", "_children");
}

void kwSceneRenderPass::onFileLoaded() {
  kwRenderPass::onFileLoaded();
  Attrs::kwKeepTypedRef(_viewport, "kwSceneRenderPass", "_viewport");
  Attrs::kwKeepTypedRef(_defaultRenderState, "kwSceneRenderPass", "_defaultRenderState");
  Attrs::kwKeepTypedRef(_overrideRenderState, "kwSceneRenderPass", "_overrideRenderState");
}

void kwSceneRenderPass::userRelease() {
  Core::kwObjectReleaseAndClear(_traversal);
  kwRenderPass::userRelease();
}

kwRenderTraversal* kwSceneRenderPass::getTraversal() {
  if (_traversal == nullptr) {
    _traversal = static_cast<kwRenderTraversal*>(kwRenderTraversal::getClassMetaSafe()->createInstance(getMemoryPool()));
  }
  return _traversal;
}

bool kwSceneRenderPass::addScene(Sg::kwNode* node) {
  if (node == nullptr) return false;
  // A pass read from a file has no scene list yet (the list is not stored).
  if (_scenes == nullptr) {
    _scenes = static_cast<Sg::kwNodeList*>(Sg::kwNodeList::getClassMetaSafe()->createInstance(getMemoryPool()));
  }
  if (_scenes == nullptr || _scenes->find(node) >= 0) return false;
  _scenes->append(node);
  return true;
}

void kwSceneRenderPass::addModel(kwModel* model) {
  if (model != nullptr) addScene(model->_transform);
}

void kwSceneRenderPass::removeModel(kwModel* model) {
  if (model == nullptr || _scenes == nullptr) return;
  const int at = _scenes->find(model->_transform);
  if (at >= 0) _scenes->remove(at);
}

void kwSceneRenderPass::beginTraverse(kwRenderContext* context) {
  _displayList = nullptr;
  _packageCount = 0;
  kwRenderCamera* camera = context != nullptr ? context->getCamera(_cameraName.c_str()) : nullptr;
  if (camera != nullptr && _viewport != nullptr && camera->_viewportWidth > 0 && camera->_viewportHeight > 0) {
    _viewport->_x = camera->_viewportX;
    _viewport->_y = camera->_viewportY;
    _viewport->_w = camera->_viewportWidth;
    _viewport->_h = camera->_viewportHeight;
  }
  if (camera == nullptr || _scenes == nullptr || _scenes->getCount() == 0) return;
  kwRenderTraversal* traversal = getTraversal();
  if (traversal == nullptr) return;
  traversal->_frustCullState = _frustCullState;
  traversal->setViewMatrix(camera->_viewMatrix);
  traversal->setProjectionMatrix(camera->_projectionMatrix);
  traversal->recycleInstances();
  traversal->chooseJobKind(context->_threadMode);
  traversal->_userTimeState = true;
  traversal->_time = context->getTime();
  for (int i = 0; i < _scenes->getCount(); ++i) {
    if (Sg::kwNode* root = _scenes->getAt(i)) traversal->traverse(root);
  }
}

void kwSceneRenderPass::endTraverse(kwRenderContext* context) {
  if (context == nullptr) return;
  if (_traversal != nullptr && _scenes != nullptr && _scenes->getCount() > 0) {
    _displayList = _traversal->finishTraversal();
    if (_traversal->_sorter != nullptr) _packageCount = _traversal->_sorter->_lastPackageCount;
    context->addRenderPackages(_packageCount);
    }
  if (_viewport != nullptr && _viewport->_w > 0 && _viewport->_h > 0) context->submitAttr(_viewport);
  auto submitList = [&](Attrs::kwAttrList* list) {
    if (list == nullptr) return;
    for (int i = 0; i < list->getCount(); ++i) {
      if (Attrs::kwAttr* attr = list->getAt(i)) context->submitAttr(attr);
    }
  };
  submitList(_defaultRenderState);
  if (_displayList != nullptr) context->submitAttr(_displayList);
  submitList(_overrideRenderState);
}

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

void kwRenderPassManager::deactivatePasses() {
  struct Deactivator final : kwRenderPassVisitor {
    void visit(kwRenderPass* pass) override { pass->deactivate(); }
  } deactivator;
  visitRenderPasses(deactivator, nullptr, false);
}

void kwRenderPassManager::rebuild(int width, int height) {
  _backBufferWidth = width;
  _backBufferHeight = height;
  _rebuildNeeded = false;
}

}  // namespace Render
