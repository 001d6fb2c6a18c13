/*
 * Runs a frame from update to draw and holds what it is made of: window, cameras, models, lights,
 * pass tree and attribute queue. renderFrame brings the pass manager up to date, then walks the
 * passes between the pre and post attributes, either recording them for a draw thread or drawing
 * directly. Use of the device is counted by takeVisualContext and releaseVisualContext, which also
 * settle it against the draw thread. setup makes the queue and cameras and activates the renderer;
 * shutdown stops the thread before it lets the window go. Renderer, at the end, picks the renderer
 * info whose passes the context installs and feeds the debug display.
 */
#include "render/context/render_context.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <thread>

#include "core/io/objects/object_directory.h"
#include "core/object/handles/handle_name.h"
#include "core/object/handles/object_handle_manager.h"
#include "core/object/meta/meta_enum.h"
#include "core/object/meta/meta_registry.h"
#include "core/object/meta/object.h"
#include "core/runtime/platform/device_kind.h"
#include "core/runtime/settings/registry.h"
#include "core/runtime/text/report.h"
#include "core/runtime/threads/thread.h"
#include "gfx/device/gfx_enums.h"
#include "gfx/device/gl/gl_dispatch.h"
#include "gfx/device/surface.h"
#include "gfx/device/video_format.h"
#include "gfx/device/visual_context.h"
#include "gfx/display/input_context.h"
#include "gfx/display/window.h"
#include "math/colour_format.h"
#include "render/anim/blend_matrices.h"
#include "render/attrs/attr_queue.h"
#include "render/camera/render_camera.h"
#include "render/passes/fullscreen_pass.h"
#include "render/camera/render_picker.h"
#include "gfx/image/image2.h"
#include "render/attrs/state_attrs.h"
#include "render/attrs/texture_attrs.h"
#include "render/scene/font_classes.h"
#include "render/sprite/sprite_manager.h"
#include "render/text/text_manager.h"
#include "render/lights/render_lights.h"
#include "render/model/model.h"

using namespace Core;

namespace Render {

// The values are bits, kThreadAll being kThreadDraw | kThreadTraversal, so code that asks for the
// draw thread tests `& kThreadDraw` and not equality.
#define KW_ENUM_RENDER_THREAD_MODE(E) E(kThreadNone, 0) E(kThreadDraw, 1) E(kThreadTraversal, 2) E(kThreadAll, 3)
#define KW_ENUM_RENDER_COLOR_MODE(E) E(kFlatColor, 0) E(kLinearVerticalAToB, 1)
#define KW_ENUM_RENDER_CAMERA_MODE(E) E(kPerspective, 0) E(kOrthographic, 1)
// One row per enum: the getter to define, the name it is registered under and its table of
// entries. A new row gives a getter, but the enum is registered only once that getter is called.
#define KW_RENDER_ENUMS(G)                                               \
  G(kwThreadModeGetMetaEnum, "ThreadMode", KW_ENUM_RENDER_THREAD_MODE)   \
  G(kwColorModeGetMetaEnum, "ColorMode", KW_ENUM_RENDER_COLOR_MODE)      \
  G(kwCameraModeGetMetaEnum, "CameraMode", KW_ENUM_RENDER_CAMERA_MODE)
#define KW_RENDER_ENUM_NAME(name, value) #name,
#define KW_RENDER_ENUM_VALUE(name, value) value,
// Names and values are expanded from the same table, so entry i of one belongs to entry i of the
// other, and the count is taken from the array. The pointer is static: the first call registers
// the enum and later calls return the same one.
#define KW_RENDER_ENUM_GETTER(getter, registeredName, TABLE)                                                        \
  Core::kwMetaEnum* getter() {                                                                                      \
    static Core::kwMetaEnum* metaEnum = nullptr;                                                                    \
    if (metaEnum == nullptr) {                                                                                      \
      static const char* const names[] = {TABLE(KW_RENDER_ENUM_NAME)};                                             \
      static const int32_t values[] = {TABLE(KW_RENDER_ENUM_VALUE)};                                                \
      metaEnum = Core::kwMetaEnum::registerEnum(registeredName, names, values,                                      \
                                                static_cast<int>(sizeof(values) / sizeof(values[0])), false, nullptr); \
    }                                                                                                               \
    return metaEnum;                                                                                                \
  }
KW_RENDER_ENUMS(KW_RENDER_ENUM_GETTER)
#undef KW_RENDER_ENUM_GETTER
#undef KW_RENDER_ENUM_VALUE
#undef KW_RENDER_ENUM_NAME

KW_REGISTER_CLASS(kwRendererInfo, KW_FIELDS_kwRendererInfo)
KW_REGISTER_CLASS(kwRenderer, KW_FIELDS_kwRenderer)
namespace {

// The classes renderer files name: registering the render context
// registers them.
void registerRenderFileClasses() {
  // The returned metas are dropped: the calls are made for the registration they cause. A class
  // that renderer files name but nothing else has touched yet would otherwise be unknown when such
  // a file is read.
  kwRendererInfo::getClassMetaSafe();
  kwSceneRenderPass::getClassMetaSafe();
  kwFrameMarker::getClassMetaSafe();
  kwRenderTarget::getClassMetaSafe();
  kwRenderTargetList::getClassMetaSafe();
  kwRenderTargetInputData::getClassMetaSafe();
  kwRenderTargetInputDataList::getClassMetaSafe();
  kwImageInputData::getClassMetaSafe();
  kwImageInputDataList::getClassMetaSafe();
  kwRenderTargetOutputData::getClassMetaSafe();
  kwColorModeGetMetaEnum();
  kwCameraModeGetMetaEnum();
  kwPs3LocationGetMetaEnum();
  Attrs::kwClearAttr::getClassMetaSafe();
  Attrs::kwViewportAttr::getClassMetaSafe();
  Attrs::kwNamedEventAttr::getClassMetaSafe();
  Attrs::kwDisplayListAttr::getClassMetaSafe();
  kwRegisterDerivedPassClasses();
}

}  // namespace

KW_REGISTER_CLASS(kwRenderContext, KW_FIELDS_kwRenderContext, kwPostRegistration{&registerRenderFileClasses})

void kwRegisterGraphicsClasses() {
  Gfx::kwRegisterStartupGraphicsClasses();
  Gfx::kwVisualContext::getClassMetaSafe();
  Display::kwWindow::getClassMetaSafe();
  Display::kwInputContext::getClassMetaSafe();
}

// ---- Renderer info ----

kwRenderPass* kwRendererInfo::getRenderPass(int platform, int device) const {
  // Falls back in two steps. A device without a case of its own takes _rendererQuern, and whatever
  // slot was chosen gives way to _rendererDefault when it is null. So an iPad 2 with an empty
  // _rendererIpad2 gets _rendererDefault, not _rendererQuern. The result is null when the default
  // is empty too.
  kwRenderPass* chosen = nullptr;
  switch (platform) {
    case Gfx::KW_GFX_PLATFORM_DX: chosen = _rendererDx9; break;
    case Gfx::KW_GFX_PLATFORM_WII: chosen = _rendererWii; break;
    case Gfx::KW_GFX_PLATFORM_QUERN:
      switch (device) {
        case KW_CORE_DEVICE_IPODTOUCH3: chosen = _rendererIpodTouch3; break;
        case KW_CORE_DEVICE_IPODTOUCH4: chosen = _rendererIpodTouch4; break;
        case KW_CORE_DEVICE_IPHONE3GS: chosen = _rendererIphone3gs; break;
        case KW_CORE_DEVICE_IPHONE4: chosen = _rendererIphone4; break;
        case KW_CORE_DEVICE_IPHONE4S: chosen = _rendererIphone4s; break;
        case KW_CORE_DEVICE_IPHONE5: chosen = _rendererIphone5; break;
        case KW_CORE_DEVICE_IPAD: chosen = _rendererIpad; break;
        case KW_CORE_DEVICE_IPAD2: chosen = _rendererIpad2; break;
        case KW_CORE_DEVICE_IPAD3: chosen = _rendererIpad3; break;
        default: chosen = _rendererQuern; break;
      }
      break;
    case Gfx::KW_GFX_PLATFORM_XENON: chosen = _rendererXenon; break;
    case Gfx::KW_GFX_PLATFORM_PS3: chosen = _rendererPs3; break;
    case Gfx::KW_GFX_PLATFORM_OSX: chosen = _rendererOsx; break;
    case Gfx::KW_GFX_PLATFORM_DX11: chosen = _rendererDx11; break;
    case Gfx::KW_GFX_PLATFORM_CAFE: chosen = _rendererCafe; break;
    case Gfx::KW_GFX_PLATFORM_NULL: chosen = _rendererNull; break;
    default: chosen = _rendererDefault; break;
  }
  return chosen != nullptr ? chosen : _rendererDefault;
}

// The member list is expanded here with a check per pass, so a pass added to
// KW_RENDERER_INFO_PASSES is covered without a change to this method. The stringized member name
// goes along with it.
void kwRendererInfo::onFileLoaded() {
  kwInfo::onFileLoaded();
#define KW_RENDERER_INFO_CHECK(member) Attrs::kwKeepTypedRef(member, "kwRendererInfo", #member);
  KW_RENDERER_INFO_PASSES(KW_RENDERER_INFO_CHECK)
#undef KW_RENDERER_INFO_CHECK
}

// ---- Renderer ----

void kwRenderer::userRelease() {
  // The passes and their targets are given up while the pass manager is still held; the base class
  // release comes after that.
  deactivate();
  kwObject::userRelease();
}

// Has no guard against a second call, unlike deactivate: the passes are visited again and the
// rebuild flag is set again. That flag makes the next updateRenderer rebuild even if the back
// buffer has kept its size.
void kwRenderer::activate() {
  if (_passManager != nullptr) {
    kwRenderPassActivator activator;
    _passManager->visitRenderPasses(activator, nullptr, true);
    _passManager->_active = true;
    _passManager->_rebuildNeeded = true;
  }
  _active = true;
}

// A second call does nothing, which matters because the context's shutdown deactivates the
// renderer and userRelease does so again. The passes are deactivated before their render targets
// are released.
void kwRenderer::deactivate() {
  if (!_active) return;
  if (_passManager != nullptr) {
    _passManager->deactivatePasses();
    _passManager->releaseRenderTargets(kwRenderContext::findInstance());
    _passManager->_active = false;
  }
  _active = false;
}

// The installed pass becomes the child of the manager's own top pass, which stays in place. The
// order matters: the old tree must still be complete when the remover walks it, and the new one
// must be in place before the adder does. A null pass just leaves the tree empty.
void kwRenderer::setRootPass(kwRenderPass* pass) {
  kwRenderPassManager* manager = _passManager;
  if (manager == nullptr || manager->_passes == nullptr || manager->_passes->_children == nullptr) return;
  // The old tree gives back every model and light the renderer draws.
  kwRenderPassAssetRemover remover(this);
  manager->visitRenderPasses(remover, nullptr, false);
  // An inactive manager skips this; activation and the rebuild flag take care of the targets
  // later.
  if (manager->_active) manager->releaseRenderTargets(kwRenderContext::findInstance());
  manager->_passes->_children->removeAll();
  // The remembered marker belonged to the old tree (and holds no reference).
  manager->_lastFrameMarker = nullptr;
  if (pass != nullptr) {
    // Appending the top pass to its own children would close the tree into a loop that a visit
    // could not leave. A pass refused here or by checkTree does not bring the old children back:
    // they are gone, and the steps below run on the empty tree.
    if (pass == manager->_passes) {
      Core::kwReportError("kwRenderer: the root pass cannot be its own child; no pass is installed.");
    } else if (kwRenderPassManager::checkTree(pass, "kwRenderer")) {
      manager->_passes->_children->append(pass);
      // With an active manager, activate has already run and will not come back for this pass, so
      // the new tree is activated here. In an inactive one it waits for kwRenderer::activate.
      if (manager->_active) {
        kwRenderPassActivator activator;
        manager->visitRenderPasses(activator, pass, true);
      }
    }
  }
  // Without the flag, updateRenderer would see an unchanged back buffer size and skip the rebuild
  // for the new tree.
  manager->_rebuildNeeded = true;
  // The new one takes them.
  kwRenderPassAssetAdder adder(this);
  manager->visitRenderPasses(adder, nullptr, false);
}

// ---- Render context ----

void kwRenderContext::userRelease() {
  // Goes first because it joins the draw thread; the models, fonts and queue released below must
  // not go while that thread could still be drawing with them.
  shutdown();
  // The debug, sprite and text models leave the context with their
  // managers, while the context is still whole.
  if (_renderer != nullptr) {
    Core::kwObjectReleaseAndClear(_renderer->_debugGeometry);
    Core::kwObjectReleaseAndClear(_renderer->_spriteManager);
    Core::kwObjectReleaseAndClear(_renderer->_textManager);
  }
  Core::kwObjectReleaseAndClear(_defaultFont);
  releaseModels();
  releaseLights();
  releaseCameras();
  Core::kwObjectReleaseAndClear(_attrQueue);
  kwTSingleton::userRelease();
}

// The built-in value is 0x800000 bytes, 8 MiB. The comparison with the minimum is made on signed
// numbers, so a setting of -1 gives the minimum; converted to unsigned first, it would ask for
// 4294967295 bytes.
unsigned kwRenderContext::getDrawThreadStackSize() {
  int bytes = 0x800000;
  if (Core::kwRegistry* registry = Core::kwRegistry::getCurrent()) registry->getInt("Render/@drawThreadStackSize", bytes);
  return bytes < static_cast<int>(kMinimumDrawThreadStack) ? kMinimumDrawThreadStack : static_cast<unsigned>(bytes);
}

// The taken count belongs to the old window's device, so that device is released and the count
// starts again at 0. A taker that calls releaseVisualContext after the change finds 0 there and
// does nothing.
void kwRenderContext::setWindow(Display::kwWindow* window) {
  if (window == _window) return;
  if (_visualContextTaken > 0) {
    if (Gfx::kwVisualContext* vc = getVisualContext()) vc->releaseCurrent();
    _visualContextTaken = 0;
  }
  // The new window gets its reference before the old one loses its own, so nothing the old window
  // alone kept alive can disappear in between.
  Core::kwObjectAddRef(window);
  Core::kwObjectRelease(_window);
  _window = window;
  if (_window != nullptr) _window->getSize(&_width, &_height);
}

// Null without a window and also while the window is closed. Callers ask again at each use and
// test the result, so closing the window turns their device work off without further bookkeeping.
Gfx::kwVisualContext* kwRenderContext::getVisualContext() const {
  return _window != nullptr && _window->isOpen() ? _window->getVisualContext() : nullptr;
}

// May be called again: a queue and cameras that exist are kept. The size is read before
// makeCameras, which uses it for the viewports when there is no device to ask.
void kwRenderContext::setup() {
  if (_window != nullptr) _window->getSize(&_width, &_height);
  if (_attrQueue == nullptr) {
    _attrQueue = Attrs::kwAttrQueue::getInstance();
    Core::kwObjectAddRef(_attrQueue);
  }
  makeCameras();
  if (_renderer != nullptr) _renderer->activate();
  _userTimeState = true;
  _active = true;
}

// Returns 0 on success and 1 on two different failures. If no window could be made, nothing is set
// up; if the window did not open, the context is set up all the same and only lacks a device.
// Without a native handle no opening is tried and the result is 0.
int kwRenderContext::setup(const kwWindowConfiguration& configuration, Core::kwMemoryPool* pool) {
  Gfx::kwVideoFormat format;
  format._name = configuration.name;
  format._width = configuration.width;
  format._height = configuration.height;
  format._word4 = 1;
  format._multisampleType = configuration.multisampleType;
  format._colorFormat = configuration.colorFormat;
  format._depthFormat = configuration.depthFormat;
  auto* window = static_cast<Display::kwWindow*>(Display::kwWindow::getClassMetaSafe()->createInstance(pool));
  if (window == nullptr) return 1;
  window->setSize(configuration.width, configuration.height);
  window->setNativeWindowHandle(configuration.layer);
  // setWindow reads the size before the window is opened. The setup() call below reads it again,
  // so a size that changes on opening still reaches the cameras.
  setWindow(window);
  int result = 0;
  if (window->_givenWindowHandle != nullptr && !window->open(&format)) {
    kwReportWarning("kwRenderContext: the window could not open its visual context; frames are not drawn.");
    result = 1;
  }
  Core::kwObjectRelease(window);  // the context holds it
  setup();
  return result;
}

// Gives the context its three standard cameras. The device's viewport is preferred; without a
// device they cover the context's own size from 0,0.
void kwRenderContext::makeCameras() {
  int x = 0;
  int y = 0;
  int width = _width;
  int height = _height;
  if (Gfx::kwVisualContext* vc = getVisualContext()) {
    float nearValue = 0.0f;
    float farValue = 1.0f;
    vc->getViewport(&x, &y, &width, &height, &nearValue, &farValue);
  }
  for (const char* name : {"main", "debug", "hud"}) {
    if (getCamera(name) != nullptr) continue;  // a registered camera stays
    auto* camera = static_cast<kwRenderCamera*>(kwRenderCamera::getClassMetaSafe()->createInstance(getMemoryPool()));
    if (camera == nullptr) continue;
    // The eye stands 5 units back on z and looks at the origin. _viewMatrix is computed from these
    // three vectors here and does not follow them, so later changes to them need another
    // makeLookAt.
    camera->_pos = Math::kwVec3f(0.0f, 0.0f, -5.0f);
    camera->_lookAtPos = Math::kwVec3f(0.0f, 0.0f, 0.0f);
    camera->_up = Math::kwVec3f(0.0f, 1.0f, 0.0f);
    camera->_viewMatrix.makeLookAt(camera->_pos, camera->_lookAtPos, camera->_up);
    if (!camera->_fixedViewport) {
      camera->_viewportX = x;
      camera->_viewportY = y;
      camera->_viewportWidth = width;
      camera->_viewportHeight = height;
    }
    const bool hud = std::string(name) == "hud";
    if (hud) {
      // One unit per pixel, with y growing downwards and x running to the negative side: 640 x 480
      // gives left 0, right -640, bottom 480, top 0. The zero edges matter, because
      // setProjectionToScreenSize keeps the edge at 0 and the sign of the other one.
      // Renderer::fitHudCamera sets other extents once it runs.
      camera->_mode = kRenderCameraOrthographic;
      camera->_left = 0.0f;
      camera->_right = -static_cast<float>(width);
      camera->_bottom = static_cast<float>(height);
      camera->_top = 0.0f;
      camera->_projectionMatrix.makeOrthographicProjection(camera->_left, camera->_right, camera->_bottom, camera->_top,
                                                           camera->_near, camera->_far);
    } else {
      camera->_fov = 45.0f;
      // A viewport without height would divide by zero, so it gets an aspect of 1. At 0,0 with 640
      // x 480 the aspect is 1.333.
      const float h = static_cast<float>(height - y);
      camera->_aspect = h != 0.0f ? static_cast<float>(width - x) / h : 1.0f;
      camera->_near = 0.1f;
      camera->_far = 10000.0f;
      camera->_mode = kRenderCameraPerspective;
      // A vertical field of view of pi/4; the horizontal one follows from
      // the aspect (a negative horizontal angle asks for that).
      camera->_projectionMatrix.makePerspectiveProjection(-0.017453292f, 0.7853982f, camera->_aspect, camera->_near,
                                                          camera->_far);
    }
    camera->setName(name);
    // The camera table takes a reference of its own, so the one from createInstance is given back
    // right after.
    addCamera(camera, name);
    Core::kwObjectRelease(camera);
  }
}

// The size is kept even without a window, for cameras and sprites. Taking the device first flushes
// a running draw thread, so the back buffer is not replaced in the middle of a frame. The passes
// follow in updateRenderer, which compares the back buffer's size with the one they were built
// for.
void kwRenderContext::resize(int width, int height) {
  _width = width;
  _height = height;
  if (_window == nullptr) return;
  _window->setSize(width, height);
  Gfx::kwVisualContext* vc = getVisualContext();
  if (vc == nullptr) return;
  takeVisualContext();
  vc->resizeBackBuffer(width, height);
  releaseVisualContext();
}

// In draw thread mode the attribute is recorded and takes effect when the queue draws the frame;
// otherwise it is applied before this returns. Inside a direct frame the device is already taken,
// so the take and release here only move the count; outside one they make the device current and
// release it again.
void kwRenderContext::submitAttr(Attrs::kwAttr* attr) {
  if (attr == nullptr) return;
  if ((_threadMode & kThreadDraw) != 0 && _attrQueue != nullptr) {
    _attrQueue->appendToList(_attrQueue->_attrList, attr);
    return;
  }
  Gfx::kwVisualContext* vc = getVisualContext();
  if (vc == nullptr) return;
  takeVisualContext();
  attr->apply(vc);
  releaseVisualContext();
}

// The attribute waits in list 0 until the next frame that is recorded or drawn, and is submitted
// once.
void kwRenderContext::addPreRenderAttr(Attrs::kwAttr* attr) {
  if (attr != nullptr && _preRenderAttrs0 != nullptr) _preRenderAttrs0->append(attr);
}

void kwRenderContext::addPostRenderAttr(Attrs::kwAttr* attr) {
  if (attr != nullptr && _postRenderAttrs0 != nullptr) _postRenderAttrs0->append(attr);
}

void kwRenderContext::applyRenderAttrs(Attrs::kwAttrList* list) {
  if (list == nullptr) return;
  for (int i = 0; i < list->getCount(); ++i) submitAttr(list->getAt(i));
}

// List 1 keeps what was just submitted through the following frame, as a draw thread may still be
// working with it. An attribute added before frame 1 moves to list 1 after that frame and is
// dropped after frame 2, when the lists have changed places again.
void kwRenderContext::rotateRenderAttrs() {
  std::swap(_preRenderAttrs0, _preRenderAttrs1);
  if (_preRenderAttrs0 != nullptr) _preRenderAttrs0->removeAll();
  std::swap(_postRenderAttrs0, _postRenderAttrs1);
  if (_postRenderAttrs0 != nullptr) _postRenderAttrs0->removeAll();
}

// The back buffer's size decides, and the context's own size stands in without a device. The
// rebuild runs when the manager is flagged or either dimension differs from the one remembered, so
// a frame without changes costs two comparisons.
void kwRenderContext::updateRenderer() {
  kwRenderPassManager* manager = _renderer != nullptr ? _renderer->_passManager : nullptr;
  if (manager == nullptr) return;
  Gfx::kwVisualContext* vc = getVisualContext();
  Gfx::kwSurface* surface = vc != nullptr ? vc->getBackBufferColorSurface() : nullptr;
  const int width = surface != nullptr ? surface->_width : _width;
  const int height = surface != nullptr ? surface->_height : _height;
  if (manager->_rebuildNeeded || manager->_backBufferWidth != width || manager->_backBufferHeight != height) {
    manager->_backBufferWidth = width;
    manager->_backBufferHeight = height;
    // The default bind is pointed at the device's present back buffer surfaces before the rebuild,
    // because a resize may have replaced the ones it held.
    if (_defaultSurfaceBind != nullptr && vc != nullptr) {
      Gfx::kwSurface* color = vc->getBackBufferColorSurface();
      Gfx::kwSurface* depth = vc->getBackBufferDepthSurface();
      Core::kwObjectReplaceRef(_defaultSurfaceBind->_colorSurfaces[0], color);
      _defaultSurfaceBind->_colorSurfaces[0] = color;
      Core::kwObjectReplaceRef(_defaultSurfaceBind->_depthSurface, depth);
      _defaultSurfaceBind->_depthSurface = depth;
    }
    manager->rebuild(this);
  }
}

// The passes of the current frame section.
void kwRenderContext::walkPasses() {
  kwRenderPassManager* manager = _renderer != nullptr ? _renderer->_passManager : nullptr;
  if (manager != nullptr) manager->renderCurrentFrame(this);
}

// Two paths share the same order of attributes and passes. With a draw thread they are recorded
// and handed over by submit; without one they run between beginScene and endScene on this thread.
// _frameCount grows in either case, even when nothing is drawn, so it is not the number
// getFramesDrawn reports.
void kwRenderContext::renderFrame() {
  ++_frameCount;
  Sg::kwResetBlendMatricesFrame();
  _renderPackages = 0;
  if (_frameTime != nullptr) _frameTime->update();
  updateRenderer();
  if ((_threadMode & kThreadDraw) != 0 && _attrQueue != nullptr) {
    // Comes before anything is recorded, so a class registered since the last frame has its
    // default in place before one of its attributes is used.
    synchronizeAttributeDefaults(getVisualContext());
    updateDebugGeometry();
    applyRenderAttrs(_preRenderAttrs0);
    walkPasses();
    applyRenderAttrs(_postRenderAttrs0);
    _attrQueue->submit();
    // The queue gave the context up on this thread; a taker keeps it.
    if (_visualContextTaken > 0) {
      if (Gfx::kwVisualContext* vc = getVisualContext()) vc->makeCurrent();
    }
    rotateRenderAttrs();
    return;
  }
  Gfx::kwVisualContext* vc = getVisualContext();
  // Without a device, or when beginScene fails below, the attribute lists are not rotated: what
  // was added stays in list 0 for the next frame that does begin.
  if (vc == nullptr) return;
  takeVisualContext();
  synchronizeAttributeDefaults(vc);
  if (vc->beginScene()) {
    updateDebugGeometry();
    applyRenderAttrs(_preRenderAttrs0);
    walkPasses();
    applyRenderAttrs(_postRenderAttrs0);
    _directDrawCalls = vc->_drawCallCount;
    vc->endScene();
    ++_directFramesDrawn;
    vc->advanceFrame();
    rotateRenderAttrs();
  }
  releaseVisualContext();
}

// _classesSynchronized is the index of the first class not yet looked at, so a frame handles just
// the classes that are new. With 300 classes done and 5 registered since, it visits 300 to 304. A
// different device, or a registry with fewer classes than before, starts again from 0.
void kwRenderContext::synchronizeAttributeDefaults(Gfx::kwVisualContext* vc) {
  Core::kwMetaRegistry* registry = Core::kwMetaRegistry::get();
  if (vc == nullptr || registry == nullptr) return;
  const int count = registry->getProcessedCount();
  if (vc != _synchronizedFor || count < _classesSynchronized) {
    _synchronizedFor = vc;
    _classesSynchronized = 0;
  }
  Core::kwMetaObject* attrClass = Attrs::kwAttr::getClassMetaSafe();
  const bool threaded = (_threadMode & kThreadDraw) != 0 && _attrQueue != nullptr;
  for (; _classesSynchronized < count; ++_classesSynchronized) {
    Core::kwMetaObject* meta = registry->getMetaObject(_classesSynchronized);
    // Skips classes that are not attributes, abstract ones and those with an instantiate function.
    // The index moves past them too, so they are not tested again until a restart.
    if (meta == nullptr || !meta->isOfType(attrClass) || meta->isAbstract() ||
        (meta->_properties & Core::kwMetaHasInstantiateFunction) != 0) {
      continue;
    }
    Core::kwObject* made = meta->createInstance(getMemoryPool());
    if (made == nullptr) continue;
    auto* attr = static_cast<Attrs::kwAttr*>(made);
    attr->_cachedUnitID = 0;
    // With a draw thread the device is not this thread's to use, so the default is left with the
    // queue for the next frame. Otherwise it goes to the device at once.
    if (threaded) {
      _attrQueue->synchronizeBeforeNextFrame(attr);
    } else {
      attr->synchronizeDefault(vc);
    }
    made->release();
  }
}

// The direct path and the queue count separately, and the sum keeps the total right across changes
// of setMultithreaded.
int kwRenderContext::getFramesDrawn() const {
  return _directFramesDrawn + (_attrQueue != nullptr ? _attrQueue->_framesDrawn.load() : 0);
}

int kwRenderContext::getLastDrawCalls() const {
  if ((_threadMode & kThreadDraw) != 0 && _attrQueue != nullptr) return _attrQueue->_lastDrawCalls.load();
  return _directDrawCalls;
}

std::vector<std::pair<std::string, int>> kwRenderContext::getLastPassDrawCalls() const {
  Gfx::kwVisualContext* vc = getVisualContext();
  return vc != nullptr ? vc->getLastFrameSectionDrawCalls() : std::vector<std::pair<std::string, int>>();
}

// Body of the draw thread; `user` is the context given to setUserData. The active flag is read
// between frames, so stopping takes both a cleared flag and a drawFrame that returns.
void* kwRenderContext::threadDraw(void* user) {
  auto* context = static_cast<kwRenderContext*>(user);
  // The device belongs to this thread from now on: the transient arrays it
  // makes while drawing (blended copies) get buffer objects of their own
  // instead of space in the dynamic area the main thread is filling.
  if (Gfx::kwVisualContext* vc = context->getVisualContext()) {
    vc->_deviceOwner = Gfx::kwBaseVisualContext::getCurrentThreadId();
  }
  // Pairs with the acquire load in setMultithreaded: once the main thread sees true, it also sees
  // the _deviceOwner written above.
  context->_threadDrawOwnsDevice.store(true, std::memory_order_release);
  while (context->_threadDrawActive.load()) context->_attrQueue->drawFrame();
  return nullptr;
}

// Turning the thread on hands the device from this thread to the new one, and a thread that cannot
// be made or started puts everything back to direct drawing. Turning it off drains the queue and
// joins the thread before the device is used here again. Asking for the present state does
// nothing.
void kwRenderContext::setMultithreaded(bool on) {
  if (on == ((_threadMode & kThreadDraw) != 0)) return;
  Gfx::kwVisualContext* vc = getVisualContext();
  if (!on) {
    // Must run while _threadDrawActive is still set, since flushFrame uses that flag to decide
    // whether to flush the queue or the device.
    flushFrame();
    if (_threadDrawActive.load()) {
      // Cleared before the wake. Woken first, the thread could read the old value, go back to
      // waiting in drawFrame, and the join would not end.
      _threadDrawActive = false;
      _attrQueue->wakeToStop();  // the draw thread returns without a frame and sees the flag
      if (_threadDraw != nullptr) _threadDraw->join();
      _attrQueue->setThreaded(0);
      _attrQueue->shutdown();
      _attrQueue->setVisualContext(nullptr);
      if (vc != nullptr) {
        vc->_isThreaded = false;
        vc->_deviceOwner = 0;
      }
    }
    Core::kwObjectReleaseAndClear(_threadDraw);
    _threadMode = kThreadNone;
    _multithreaded = false;
    // The queue dropped what it had not yet synchronized: all again here.
    _classesSynchronized = 0;
    // A caller may have the device taken across the switch; it is made current on this thread
    // again, as that caller expects.
    if (vc != nullptr && _visualContextTaken > 0) vc->makeCurrent();
    return;
  }
  _threadMode = kThreadDraw;
  _multithreaded = true;
  // Without a device or a queue there is nothing to draw on a thread: the
  // mode is kept, and frames are recorded and dropped by the queue.
  if (_attrQueue == nullptr) {
    _attrQueue = Attrs::kwAttrQueue::getInstance();
    Core::kwObjectAddRef(_attrQueue);
  }
  if (_attrQueue == nullptr) return;
  // A graphics context can be current on one thread at a time, so this thread lets go before the
  // draw thread takes over.
  if (vc != nullptr) vc->releaseCurrent();
  _attrQueue->setVisualContext(vc);
  _attrQueue->init();
  _attrQueue->setThreaded(1);
  if (vc != nullptr) vc->_isThreaded = true;
  // Set before the start: a thread that found the flag false would leave its loop without drawing
  // a frame.
  _threadDrawActive = true;
  Core::kwObjectReleaseAndClear(_threadDraw);
  _threadDraw = Core::kwThread::create(getMemoryPool());
  // The steps above are undone one by one, and the mode returns to kThreadNone so that submitAttr
  // and renderFrame take the direct path again.
  if (_threadDraw == nullptr) {
    kwReportError("kwRenderContext: no draw thread could be made; frames are drawn on the main thread.");
    _threadDrawActive = false;
    _attrQueue->setThreaded(0);
    _attrQueue->shutdown();
    _attrQueue->setVisualContext(nullptr);
    if (vc != nullptr) vc->_isThreaded = false;
    _threadMode = kThreadNone;
    _multithreaded = false;
    return;
  }
  _threadDraw->setUserData(this);
  _threadDraw->setFunction(&kwRenderContext::threadDraw);
  _threadDraw->setStackSize(getDrawThreadStackSize());
  _threadDraw->setName("kwRenderContext_threadDraw");
  // Cleared before the start, because a true left from an earlier thread would end the wait below
  // too soon.
  _threadDrawOwnsDevice.store(false, std::memory_order_relaxed);
  // Zero means the thread started. The wait holds the main thread until threadDraw has set itself
  // as the device's owner.
  if (_threadDraw->start() == 0) {
    // Nothing is made for the device before the thread has taken it.
    while (!_threadDrawOwnsDevice.load(std::memory_order_acquire)) std::this_thread::yield();
  } else {
    kwReportError("kwRenderContext: the draw thread did not start; frames are drawn on the main thread.");
    _threadDrawActive = false;
    Core::kwObjectReleaseAndClear(_threadDraw);
    _attrQueue->setThreaded(0);
    _attrQueue->shutdown();
    _attrQueue->setVisualContext(nullptr);
    if (vc != nullptr) vc->_isThreaded = false;
    _threadMode = kThreadNone;
    _multithreaded = false;
  }
}

// The queue's flush may leave the device current elsewhere, so a caller that has it taken gets it
// back on this thread. The direct path brackets its work with a take and release, and so works
// with or without a taker outside.
void kwRenderContext::flushFrame() {
  if (_threadDrawActive.load() && _attrQueue != nullptr) {
    _attrQueue->flush();
    if (_visualContextTaken > 0) {
      if (Gfx::kwVisualContext* vc = getVisualContext()) vc->makeCurrent();
    }
    return;
  }
  Gfx::kwVisualContext* vc = getVisualContext();
  if (vc == nullptr) return;
  takeVisualContext();
  vc->flushDraw();
  vc->advanceFrame();
  vc->advanceFrame();
  releaseVisualContext();
}

// Takes nest and must be paired with releases. Only the step from 0 to 1 flushes the draw thread
// and makes the device current: a direct renderFrame raises the count to 1, submitAttr inside it
// goes to 2 and back, and the release at the frame's end reaches 0. The count also moves without a
// device, so pairs stay balanced.
void kwRenderContext::takeVisualContext() {
  if (_visualContextTaken++ != 0) return;
  if (_threadDrawActive.load() && _attrQueue != nullptr) _attrQueue->flush();
  if (Gfx::kwVisualContext* vc = getVisualContext()) vc->makeCurrent();
}

// Shares its count with takeVisualContext and is ended by the same release. It waits for the draw
// in progress instead of flushing the queue. Called while the device is already taken, it does
// neither.
void kwRenderContext::takeVisualContextKeepingFrame() {
  if (_visualContextTaken++ != 0) return;
  if (_threadDrawActive.load() && _attrQueue != nullptr) _attrQueue->waitForDraw();
  if (Gfx::kwVisualContext* vc = getVisualContext()) vc->makeCurrent();
}

// Setting or shutting down a window puts the count to 0 under a taker, so a release that comes
// late must not push it below that.
void kwRenderContext::releaseVisualContext() {
  if (_visualContextTaken <= 0) return;
  if (--_visualContextTaken != 0) return;
  if (Gfx::kwVisualContext* vc = getVisualContext()) vc->releaseCurrent();
}

void kwRenderContext::finish() {
  Gfx::kwVisualContext* vc = getVisualContext();
  if (vc == nullptr) return;
  // glFinish acts on the context current on the calling thread, so the device is taken for the
  // call; with a draw thread that also flushes the queue.
  takeVisualContext();
  if (Gfx::kwGl != nullptr) Gfx::kwGl->glFinish();
  releaseVisualContext();
}

// A null info, or one without a pass for this platform, leads to setRootPass(nullptr) and an empty
// tree. The device is held for the whole switch because passes and render targets are let go and
// activated there; taking it also keeps the draw thread from drawing with the old tree meanwhile.
void kwRenderContext::setRendererInfo(kwRendererInfo* info) {
  Gfx::kwVisualContext* vc = getVisualContext();
  if (vc != nullptr) takeVisualContext();
  kwRenderPass* pass = info != nullptr ? info->getRenderPass(Gfx::kwGetGfxPlatform(), kwDetectDevice()) : nullptr;
  // The old tree gives the models and lights back, the new one takes them.
  if (_renderer != nullptr) _renderer->setRootPass(pass);
  if (vc != nullptr) releaseVisualContext();
}

// Returns a copy without null entries, so a loop over it is not upset if the list changes. The
// pointers carry no reference and are good only while the list, or someone else, holds the models.
std::vector<kwModel*> kwRenderContext::models() const {
  std::vector<kwModel*> out;
  kwModelList* list = _renderer != nullptr ? _renderer->_models : nullptr;
  for (int i = 0; list != nullptr && i < list->getCount(); ++i) {
    if (kwModel* model = list->getAt(i)) out.push_back(model);
  }
  return out;
}

std::vector<kwRenderLight*> kwRenderContext::lights() const {
  std::vector<kwRenderLight*> out;
  kwRenderLightList* list = _renderer != nullptr ? _renderer->_lights : nullptr;
  for (int i = 0; list != nullptr && i < list->getCount(); ++i) {
    if (kwRenderLight* light = list->getAt(i)) out.push_back(light);
  }
  return out;
}

// Walks the whole pass tree once per model. It reads the renderer's list, so it has to run before
// that list is emptied.
void kwRenderContext::passModels(bool add) {
  kwRenderPassManager* manager = _renderer != nullptr ? _renderer->_passManager : nullptr;
  if (manager == nullptr) return;
  for (kwModel* model : models()) {
    if (add) {
      RenderPassModelAdder adder(model);
      manager->visitRenderPasses(adder, nullptr, false);
    } else {
      RenderPassModelRemover remover(model);
      manager->visitRenderPasses(remover, nullptr, false);
    }
  }
}

// The same model may be added more than once. _modelEntries counts its entries in the list, which
// is why it is raised only after append has reported success with 0. Models added before a pass
// tree exists reach it later through the adder in setRootPass.
void kwRenderContext::addModel(kwModel* model) {
  kwModelList* list = _renderer != nullptr ? _renderer->_models : nullptr;
  if (model == nullptr || list == nullptr || list->append(model) != 0) return;
  ++_renderer->_modelEntries[model];
  if (kwRenderPassManager* manager = _renderer->_passManager) {
    RenderPassModelAdder adder(model);
    manager->visitRenderPasses(adder, nullptr, false);
  }
}

void kwRenderContext::removeModel(kwModel* model) {
  kwModelList* list = _renderer != nullptr ? _renderer->_models : nullptr;
  if (model == nullptr || list == nullptr) return;
  // A model held once is looked for from both ends (an unload removes from
  // the end); one held more often loses its first entry.
  auto entries = _renderer->_modelEntries.find(model);
  // The count decides the search. At 0 the list is not searched at all; at 1 both directions lead
  // to the same entry, so the faster search will do; above 1 the search from the front is needed
  // to hit the first.
  const int held = entries != _renderer->_modelEntries.end() ? entries->second : 0;
  const int at = held == 0 ? -1 : (held == 1 ? list->findFromEnds(model) : list->find(model));
  Core::kwObjectAddRefNonNull(model);  // kept until the passes let it go
  if (at >= 0) {
    list->remove(at);
    // Erasing at the last entry keeps the map to models that are in the list: one held twice goes
    // to 1, then disappears. The passes below are visited in any case, even for a model the list
    // did not hold.
    if (held == 1) {
      _renderer->_modelEntries.erase(entries);
    } else {
      --entries->second;
    }
  }
  if (kwRenderPassManager* manager = _renderer->_passManager) {
    RenderPassModelRemover remover(model);
    manager->visitRenderPasses(remover, nullptr, false);
  }
  Core::kwObjectRelease(model);
}

// Unlike a model, a light is listed at most once, and it is taken only while the renderer is
// active; before that the call has no effect.
void kwRenderContext::addLight(kwRenderLight* light) {
  if (light == nullptr || _renderer == nullptr || !_renderer->_active || _renderer->_lights == nullptr) return;
  if (_renderer->_lights->find(light) >= 0) return;
  _renderer->_lights->append(light);
  if (kwRenderPassManager* manager = _renderer->_passManager) {
    RenderPassLightAdder adder(light);
    manager->visitRenderPasses(adder, nullptr, false);
  }
}

// A light that is not in the list ends the call here, so the passes are not visited for it, in
// contrast to removeModel.
void kwRenderContext::removeLight(kwRenderLight* light) {
  kwRenderLightList* list = _renderer != nullptr ? _renderer->_lights : nullptr;
  const int at = light != nullptr && list != nullptr ? list->find(light) : -1;
  if (at < 0) return;
  Core::kwObjectAddRefNonNull(light);  // kept until the passes let it go
  list->remove(at);
  if (kwRenderPassManager* manager = _renderer->_passManager) {
    RenderPassLightRemover remover(light);
    manager->visitRenderPasses(remover, nullptr, false);
  }
  Core::kwObjectRelease(light);
}

void kwRenderContext::passLights(bool add) {
  kwRenderPassManager* manager = _renderer != nullptr ? _renderer->_passManager : nullptr;
  if (manager == nullptr) return;
  for (kwRenderLight* light : lights()) {
    if (add) {
      RenderPassLightAdder adder(light);
      manager->visitRenderPasses(adder, nullptr, false);
    } else {
      RenderPassLightRemover remover(light);
      manager->visitRenderPasses(remover, nullptr, false);
    }
  }
}

bool kwRenderContext::hasLight(const kwRenderLight* light) const {
  return light != nullptr && _renderer != nullptr && _renderer->_lights != nullptr &&
         _renderer->_lights->find(const_cast<kwRenderLight*>(light)) >= 0;
}

// The passes are told first, since passLights finds the lights through the list that is emptied
// next.
void kwRenderContext::releaseLights() {
  passLights(false);
  if (_renderer != nullptr && _renderer->_lights != nullptr) _renderer->_lights->removeAll();
}

void kwRenderContext::releaseModels() {
  passModels(false);
  if (_renderer != nullptr && _renderer->_models != nullptr) _renderer->_models->removeAll();
  // Cleared with the list, so that the counts removeModel relies on match the entries again.
  if (_renderer != nullptr) _renderer->_modelEntries.clear();
}

// The order carries the meaning: the draw thread ends first, the device is released, and the
// renderer is deactivated while the window still exists, so its targets go before the device does.
// Cameras, models and lights stay; userRelease drops them.
void kwRenderContext::shutdown() {
  setMultithreaded(false);
  if (Gfx::kwVisualContext* vc = getVisualContext(); vc != nullptr && _visualContextTaken > 0) vc->releaseCurrent();
  _visualContextTaken = 0;
  for (Attrs::kwAttrList* list : {_preRenderAttrs0, _preRenderAttrs1, _postRenderAttrs0, _postRenderAttrs1}) {
    if (list != nullptr) list->removeAll();
  }
  if (_renderer != nullptr) _renderer->deactivate();
  Core::kwObjectReleaseAndClear(_window);
  // Forgotten so that the next device gets every default again, even if it happens to have the
  // same address as this one.
  _synchronizedFor = nullptr;
  _classesSynchronized = 0;
  _userTimeState = false;
  _active = false;
}

// A name holds one camera: another one replaces it, and the same one again changes nothing. A null
// camera just removes the name. The hash is computed once and serves the lookup, the removal and
// the insertion.
void kwRenderContext::addCamera(kwRenderCamera* camera, const char* name) {
  if (_cameras == nullptr || name == nullptr || name[0] == '\0') return;
  const Core::kwStringRef key(name);
  const unsigned hash = Core::kwHashTraits<Core::kwStringRef>::hash(key);
  Core::kwSmartPointer<Core::kwObject> found;
  if (_cameras->lookupWithHash(key, hash, found)) {
    if (found.get() == camera) return;
    _cameras->remove(key, hash);
  }
  if (camera == nullptr) return;
  if (_cameras->getCapacity() == 0) _cameras->setCapacity(8);  // a table made empty grows from here
  _cameras->insert(key, Core::kwSmartPointer<Core::kwObject>(camera), hash);
}

// The table stores plain objects, so the type is checked before the cast. The smart pointer ends
// with this call; the result is borrowed, and lives as long as the table or another owner keeps
// it.
kwRenderCamera* kwRenderContext::getCamera(const char* name) const {
  if (_cameras == nullptr || name == nullptr || name[0] == '\0') return nullptr;
  Core::kwSmartPointer<Core::kwObject> found;
  if (!_cameras->lookup(Core::kwStringRef(name), found)) return nullptr;
  Core::kwObject* object = found.get();
  return object != nullptr && object->isOfType(kwRenderCamera::getClassMetaSafe()) ? static_cast<kwRenderCamera*>(object)
                                                                                   : nullptr;
}

void kwRenderContext::releaseCameras() {
  if (_cameras != nullptr) _cameras->clear();
}

kwDebugGeometryManager* kwRenderContext::getDebugGeometryManager() {
  return _renderer != nullptr ? _renderer->_debugGeometry : nullptr;
}

// Loaded on first use and held until userRelease; callers borrow it. A failed load is not
// remembered, so the next call tries again.
Sg::kwBitmapFont* kwRenderContext::getDefaultFont() {
  if (_defaultFont != nullptr) return _defaultFont;
  // The classes the font's file names.
  for (Core::kwMetaObject* meta : {Attrs::kwTextureBindAttr2::getClassMetaSafe(), Attrs::kwTextureAttr2::getClassMetaSafe(),
                                   Attrs::kwBlendStateAttr::getClassMetaSafe(), Gfx::kwImage2::getClassMetaSafe(),
                                   Sg::kwCharMetrics::getClassMetaSafe(), Sg::kwCharMetricsList::getClassMetaSafe()}) {
    (void)meta;
  }
  auto* font = static_cast<Sg::kwBitmapFont*>(Sg::kwBitmapFont::getClassMetaSafe()->createInstance(getMemoryPool()));
  if (font == nullptr) return nullptr;
  if (font->loadFont(kwBuiltInFontText, kwBuiltInFontTextSize) != 0) {
    font->release();
    return nullptr;
  }
  _defaultFont = font;
  return _defaultFont;
}

// The manager is initialized when it is first asked for. _spritesStarted records this, and until
// it is set updateDebugGeometry leaves sprites out of the frame.
kwSpriteManager* kwRenderContext::getSpriteManager() {
  kwSpriteManager* manager = _renderer != nullptr ? _renderer->_spriteManager : nullptr;
  if (manager != nullptr && !_spritesStarted) {
    manager->initialize(_renderer, this);
    _spritesStarted = true;
  }
  return manager;
}

kwTextManager* kwRenderContext::getTextManager() {
  kwTextManager* manager = _renderer != nullptr ? _renderer->_textManager : nullptr;
  if (manager != nullptr && !_textsStarted) {
    // The default font is loaded here, on the first request for texts. The initialize call made
    // each frame in updateDebugGeometry passes null in its place.
    manager->initialize(_renderer, this, getDefaultFont());
    _textsStarted = true;
  }
  return manager;
}

kwSprite* kwRenderContext::createSprite() {
  kwSpriteManager* manager = getSpriteManager();
  return manager != nullptr ? manager->createSprite() : nullptr;
}

void kwRenderContext::destroySprite(kwSprite* sprite) {
  // Looks at the manager directly and not through getSpriteManager, which would start it just to
  // destroy something.
  if (_spritesStarted && _renderer != nullptr && _renderer->_spriteManager != nullptr) {
    _renderer->_spriteManager->destroySprite(sprite);
  }
}

kwText* kwRenderContext::createText() {
  kwTextManager* manager = getTextManager();
  return manager != nullptr ? manager->createText() : nullptr;
}

void kwRenderContext::destroyText(kwText* text) {
  if (_textsStarted && _renderer != nullptr && _renderer->_textManager != nullptr) {
    _renderer->_textManager->destroyText(text);
  }
}

// Runs before the passes are walked, so what the managers build here can be drawn in the same
// frame. Sprites and texts take part only after their first request.
void kwRenderContext::updateDebugGeometry() {
  // The frame's sprites and texts, then the debug geometry.
  if (kwSpriteManager* sprites = _spritesStarted && _renderer != nullptr ? _renderer->_spriteManager : nullptr) {
    sprites->initialize(_renderer, this);
    sprites->update(_width, _height);
  }
  if (kwTextManager* texts = _textsStarted && _renderer != nullptr ? _renderer->_textManager : nullptr) {
    texts->initialize(_renderer, this, nullptr);
    texts->update();
  }
  kwDebugGeometryManager* debug = getDebugGeometryManager();
  if (debug == nullptr) return;
  // Activation waits until the renderer is active and is followed at once by the update, so no
  // frame is lost between the two.
  if (!debug->isActive() && _renderer != nullptr && _renderer->_active) debug->activate(_renderer, this);
  if (debug->isActive()) debug->update();
}

KW_REGISTER_CLASS(kwRendererInfoList, KW_NO_FIELDS, Core::kwHolds<kwRendererInfo>{})

}  // namespace Render

KW_REGISTER_CLASS(Renderer, KW_FIELDS_Renderer)

Render::kwDebugPrimitive* buildDebugGridLines(const DebugGrid& grid) {
  // Builds the grid as pairs of points in the plane z = 0, two per line. The caller owns the
  // returned reference. Fewer than 2 cells, or more than 65536, give an empty primitive; null
  // means it could not be created.
  auto* primitive =
      static_cast<Render::kwDebugPrimitive*>(Render::kwDebugPrimitive::getClassMetaSafe()->createInstance(nullptr));
  if (primitive == nullptr) return nullptr;
  primitive->_primType = Gfx::KW_GFX_DRAW_LINES;
  const int n = grid._gridCells;
  const float s = grid._gridSpacing;
  if (n < 2) return primitive;
  if (n > 65536) {
    Core::kwReportWarning("Renderer: a debug grid of %d cells is more than 65536; no grid is drawn.", n);
    return primitive;
  }
  const float lo = -0.5f * static_cast<float>(n) * s, hi = 0.5f * static_cast<float>(n) * s;
  // Red in the lowest byte, alpha in the highest.
  constexpr uint32_t kAxis = 0xFFB0F0FFu, kMajor = 0xFF808080u, kMinor = 0xFF404040u;
  auto line = [primitive](float x0, float y0, float x1, float y1, uint32_t color) {
    primitive->add(Math::kwVec3f(x0, y0, 0.0f), color);
    primitive->add(Math::kwVec3f(x1, y1, 0.0f), color);
  };
  // Lines are drawn in mirrored pairs around the axes. With 4 cells of spacing 1 they reach from
  // -2 to 2, steps is 2, and 2 * (2 + 4 * 1) = 12 points are prepared: the two axes and four lines
  // at -1 and 1. The outer edges at -2 and 2 get no line.
  const int steps = n / 2;
  primitive->prepare(steps > 0 ? 2 * (2 + 4 * (steps - 1)) : 0);
  uint32_t color = kAxis;
  for (int i = 0; i < steps; ++i) {
    if (i == 0) {
      line(0.0f, lo, 0.0f, hi, kAxis);
      line(lo, 0.0f, hi, 0.0f, kAxis);
      continue;
    }
    // A line that is a multiple of neither increment keeps the colour of
    // the line before it.
    if (grid._majorIncrement >= 1 && i % grid._majorIncrement == 0)
      color = kMajor;
    else if (grid._minorIncrement >= 1 && i % grid._minorIncrement == 0)
      color = kMinor;
    const float d = static_cast<float>(i) * s;
    line(d, lo, d, hi, color);
    line(lo, d, hi, d, color);
    line(-d, lo, -d, hi, color);
    line(lo, -d, hi, -d, color);
  }
  return primitive;
}

namespace {

// Without a menu hook nothing counts as clicked, and the debug switches keep their values.
bool menuClicked(const char* path) { return Renderer::sMenuOption != nullptr && Renderer::sMenuOption(path); }

}  // namespace

// Runs on each update, so the HUD follows a resized window without being told. For 640 x 480 the
// extents become left 640, right 0, bottom 480, top 0, one unit per pixel, and the near and far
// planes are left as they are.
void Renderer::fitHudCamera() {
  Render::kwRenderContext* context = Render::kwRenderContext::findInstance();
  Display::kwWindow* window = context != nullptr ? context->getWindow() : nullptr;
  Render::kwRenderCamera* hud = context != nullptr ? context->getCamera("hud") : nullptr;
  if (window == nullptr || hud == nullptr) return;
  int w = 0, h = 0;
  window->getSize(&w, &h);
  hud->_left = static_cast<float>(w);
  hud->_right = 0.0f;
  hud->_bottom = static_cast<float>(h);
  hud->_top = 0.0f;
  hud->_mode = Render::kRenderCameraOrthographic;
  hud->_projectionMatrix.makeOrthographicProjection(hud->_left, hud->_right, hud->_bottom, hud->_top, hud->_near,
                                                    hud->_far);
  // Eye and target share the same x, so the view stays straight along z while the camera moves
  // with the window's width.
  hud->_pos = Math::kwVec3f(static_cast<float>(w), 0.0f, -5.0f);
  hud->_lookAtPos = Math::kwVec3f(static_cast<float>(w), 0.0f, 0.0f);
  hud->_up = Math::kwVec3f(0.0f, 1.0f, 0.0f);
  hud->_viewMatrix.makeLookAt(hud->_pos, hud->_lookAtPos, hud->_up);
}

void Renderer::update(float) {
  ++_updateCount;
  fitHudCamera();
  updateDebugDisplay();
  updateRendererMenu();
}

// Gives the context the info's passes and looks after the environment map, which goes with the
// renderer named "highfidelity" alone. The choice is remembered even when there is no context yet.
void Renderer::setRenderer(Render::kwRendererInfo* info) {
  if (Render::kwRenderContext* context = Render::kwRenderContext::findInstance()) context->setRendererInfo(info);
  _renderer = info;
  const char* name = info != nullptr ? info->getName().c_str() : nullptr;
  const char* file = _environmentMapFilename.c_str();
  // Set again, the map is loaded again: give back the load held so far.
  if (_environmentMap != nullptr) {
    Core::kwObjectHandleManager* handles = Core::kwObjectHandleManager::findInstance();
    // The name goes before the file is unloaded, so that nobody can still look up an image whose
    // directory is gone.
    if (handles != nullptr) handles->removeName(Core::kwHandleName("images.environmentmap"));
    _environmentMap = nullptr;
    if (sUnloadRendererFile != nullptr && file != nullptr) sUnloadRendererFile(file);
  }
  // The comparison is exact, including case. Any other renderer, a missing load hook or a missing
  // file name leaves _environmentMap null.
  if (name == nullptr || std::strcmp(name, "highfidelity") != 0 || sLoadDirectory == nullptr || file == nullptr) return;
  _environmentMap = sLoadDirectory(file);
  if (_environmentMap == nullptr) return;  // the switch stands without a map
  Core::kwObject* image = _environmentMap->getObjectByType(Gfx::kwImage2::getClassMetaSafe(), 0);
  Core::kwObjectHandleManager* handles = Core::kwObjectHandleManager::getInstance();
  if (image != nullptr && handles != nullptr) {
    Core::kwHandle handle;
    handles->add(handle, image, Core::kwHandleName("images.environmentmap"), false);
  }
}

void Renderer::updateRendererMenu() {
  if (sMenuRadio == nullptr) return;
  if (_rendererInfos == nullptr) return;
  // A click may switch the renderer; the list itself stays.
  std::vector<Render::kwRendererInfo*> infos;
  for (int i = 0; i < _rendererInfos->getCount(); ++i) infos.push_back(_rendererInfos->getAt(i));
  for (Render::kwRendererInfo* info : infos) {
    if (info == nullptr) continue;
    const char* name = info->getName().c_str();
    char path[256];
    std::snprintf(path, sizeof path, "Pyrewell/Rendering/Set Renderer/%s", name != nullptr ? name : "");
    // The hook is told whether the entry is the current one and answers true on a click.
    // setRenderer changes _renderer at once, so the entries after it in this loop already show the
    // new choice.
    if (sMenuRadio(path, info == _renderer)) setRenderer(info);
  }
}

// Without a context or a "main" camera the eye is at the origin. A null manager is passed on as
// well: the menu switches still work, and nothing is drawn.
void Renderer::updateDebugDisplay() {
  Render::kwRenderContext* context = Render::kwRenderContext::findInstance();
  Render::kwDebugGeometryManager* debug = nullptr;
  Math::kwVec3f eye(0.0f, 0.0f, 0.0f);
  if (context != nullptr) {
    debug = context->getDebugGeometryManager();
    if (Render::kwRenderCamera* main = context->getCamera("main")) eye = main->_pos;
  }
  updateDebugDisplay(debug, eye);
}

void Renderer::updateDebugDisplay(Render::kwDebugGeometryManager* debug, const Math::kwVec3f& eye) {
  // Only the entry for the opposite state is asked for, Show while the grid is off and Hide while
  // it is on. A click takes effect in this same call, as the drawing below reads the new value.
  if (!_debugGridEnabled) {
    if (menuClicked("Pyrewell/Rendering/Show Grid")) _debugGridEnabled = true;
  } else if (menuClicked("Pyrewell/Rendering/Hide Grid")) {
    _debugGridEnabled = false;
  }
  Render::kwDebugGeometryParams params;
  // The shapes are asked for one frame, which is why they are added again on each update; turning
  // a switch off is enough to make them vanish.
  params._numFrames = 1;
  params._zTest = true;
  if (_debugGridEnabled && debug != nullptr) {
    if (Render::kwDebugPrimitive* grid = buildDebugGridLines(_debugGrid)) {
      const int points = grid->_positions.getCount();
      // Points 0 and 1 form the first line, 2 and 3 the second. The bound on k + 1 keeps an
      // unpaired last point from being read past.
      for (int k = 0; k + 1 < points; k += 2) {
        Render::kwDebugLine line;
        line._v0 = grid->_positions[k];
        line._v1 = grid->_positions[k + 1];
        line._color0.unpackColor(Math::KW_MATH_COLORSPACE_FORMAT_RGBA, grid->_colors[k]);
        line._color1.unpackColor(Math::KW_MATH_COLORSPACE_FORMAT_RGBA, grid->_colors[k + 1]);
        debug->addLine(line, &params);
      }
      grid->release();
    }
  }
  if (!_debugOrientationEnabled) {
    if (menuClicked("Pyrewell/Rendering/Show Origin")) _debugOrientationEnabled = true;
  } else if (menuClicked("Pyrewell/Rendering/Hide Origin")) {
    _debugOrientationEnabled = false;
  }
  if (_debugOrientationEnabled && debug != nullptr) {
    // The axes are an eighth of the camera's distance long, so they keep about the same size on
    // screen as it moves: from (0, 0, -5) they are 0.625 units.
    Render::kwDebugOrientation origin;
    origin._v0 = Math::kwVec3f(0.0f, 0.0f, 0.0f);
    origin._transform = Render::kIdentity;
    // FLT_MIN keeps the root defined with the camera at the origin.
    origin._length = std::sqrt(eye.x * eye.x + eye.y * eye.y + eye.z * eye.z + FLT_MIN) * 0.125f;
    debug->addOrientation(origin, &params);
  }
}

// The device kind proposes a name and the project's default overrules it if an info has that name;
// an unknown default leaves the proposal standing. On a desktop with the default "mobile",
// "mobile" wins if it exists. Null entries are skipped, the first match counts, and null means
// neither name was found.
Render::kwRendererInfo* Renderer::chooseRendererInfo(Render::kwRendererInfo* const* infos, int count, int deviceKind,
                                                     const char* projectDefault) {
  auto find = [infos, count](const char* name) -> Render::kwRendererInfo* {
    for (int i = 0; i < count; ++i) {
      if (infos[i] == nullptr) continue;
      const char* own = infos[i]->getName().c_str();
      if (std::strcmp(own != nullptr ? own : "", name) == 0) return infos[i];
    }
    return nullptr;
  };
  Render::kwRendererInfo* choice = find(deviceKind == Core::KW_CORE_DEVICE_DESKTOP ? "highfidelity" : "mobile");
  if (projectDefault != nullptr && *projectDefault != '\0') {
    if (Render::kwRendererInfo* named = find(projectDefault)) choice = named;
  }
  return choice;
}

void Renderer::initialize() {
  _initialized = true;
  _debugGrid = kwDefaultDebugGrid();
  // Emptied before the settings are asked for, so a second initialize does not list the infos
  // twice and a project without settings offers none.
  if (_rendererInfos != nullptr) _rendererInfos->removeAll();
  ProjectRenderers project;
  // No renderer settings: nothing is offered or set.
  if (sProjectRenderers == nullptr || !sProjectRenderers(project)) return;
  if (_rendererInfos == nullptr) {
    _rendererInfos = static_cast<Render::kwRendererInfoList*>(
        Render::kwRendererInfoList::getClassMetaSafe()->createInstance(getMemoryPool()));
  }
  if (_rendererInfos != nullptr) {
    // Null infos are kept out of the menu's list. chooseRendererInfo below gets the project's own
    // vector and skips them itself.
    for (Render::kwRendererInfo* info : project.infos) {
      if (info != nullptr) _rendererInfos->append(info);
    }
  }
  Render::kwRendererInfo* choice = chooseRendererInfo(project.infos.data(), static_cast<int>(project.infos.size()),
                                                      project.deviceKind, project.defaultName.c_str());
  // No info of that name: the render context keeps its root pass.
  if (choice != nullptr) setRenderer(choice);
}

void Renderer::deinitialize() {
  _initialized = false;
  if (_environmentMap != nullptr) {
    if (Core::kwObjectHandleManager* handles = Core::kwObjectHandleManager::findInstance())
      handles->removeName(Core::kwHandleName("images.environmentmap"));
    // Cleared here, after its name is removed and before the file is unloaded, so the
    // setRendererInfo call below finds no stale map in this object.
    _environmentMap = nullptr;
    if (sUnloadRendererFile != nullptr) sUnloadRendererFile(_environmentMapFilename.c_str());
  }
  // The passes belong to the renderer files: none stays in the context.
  if (_renderer != nullptr) {
    // Done only if a renderer was set here, so a root pass installed by someone else stays. It
    // comes before the infos are dropped, while the passes being taken out are still held by them.
    if (Render::kwRenderContext* context = Render::kwRenderContext::findInstance()) context->setRendererInfo(nullptr);
  }
  if (_rendererInfos != nullptr) _rendererInfos->removeAll();
  _renderer = nullptr;
}
