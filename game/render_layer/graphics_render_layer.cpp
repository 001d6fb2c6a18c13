/*
 * Connects the framework's RenderLayer interface to the render library, the renderer, the scene
 * graph and the input devices. installGraphicsRenderLayer makes the single `gLayer` object the
 * active layer, sets the screenshot hook and installs the framework classes that live in the
 * render library. setupRenderContext later gives Renderer its callbacks for project files, object
 * directories and debug menus, then sets up the window. The layer keeps no data of its own: its
 * methods look up the current context or renderer when called, and many of them do nothing if
 * there is no context.
 */
#include "game/render_layer/graphics_render_layer.h"

#include <string>

#include "core/io/objects/object_directory.h"
#include "core/object/meta/meta_object.h"
#include "core/object/meta/object.h"
#include "core/io/file_path.h"
#include "core/runtime/platform/device_kind.h"
#include "devtools/gui/gui_context.h"
#include "devtools/gui/gui_menus.h"
#include "devtools/gui/gui_panels.h"
#include "framework/app/device_system.h"
#include "framework/app/project.h"
#include "framework/game/game.h"
#include "gfx/device/gfx_enums.h"
#include "render/framework/renderer_settings.h"
#include "framework/systems/data_loading.h"
#include "framework/systems/render_layer.h"
#include "gfx/display/input_context.h"
#include "gfx/display/window.h"
#include "gfx/image/image2.h"
#include "render/camera/render_camera.h"
#include "render/debug/debug_geometry_manager.h"
#include "render/context/render_context.h"
#include "render/context/render_registration.h"
#include "framework/registration/framework_classes.h"
#include "render/context/screenshot.h"
#include "render/passes/deferred_lighting.h"
#include "render/passes/masked_passes.h"
#include "render/model/model.h"
#include "render/scene/scene_nodes.h"
#include "render/scene/scene_registration.h"
#include "core/runtime/text/string_utils.h"

namespace {

// Gives back a file the renderer loaded (its environment map).
void unloadRendererFile(const char* path) { unloadObjectDirectory(path); }

// The renderer infos of the project's renderer files that are loaded (none
// is loaded here) and have a pass for this platform and device.
bool projectRenderers(Renderer::ProjectRenderers& out) {
  // False means there is no project or it has no renderer settings. True can still come with an
  // empty `infos`, for instance when the file list is null or none of its files is loaded.
  Project* project = Project::findInstance();
  RendererSettings* settings = project != nullptr ? project->getRendererSettings() : nullptr;
  if (settings == nullptr) return false;
  out.deviceKind = DeviceSystem::getDeviceKind();
  const char* name = settings->_defaultRendererName.c_str();
  out.defaultName = name != nullptr ? name : "";
  RendererSettingsFileList* files = settings->_rendererFileNames;
  for (int i = 0; files != nullptr && i < files->getCount(); ++i) {
    RendererSettingsFileObject* entry = files->getAt(i);
    const char* text = entry != nullptr ? entry->_path.c_str() : nullptr;
    if (text == nullptr || *text == '\0') continue;
    // A path object is created per entry to change the extension: the directory is looked up under
    // the entry's path with the extension kwz, whatever extension the settings hold.
    auto* path = static_cast<Core::kwFilePath*>(Core::kwFilePath::getClassMetaSafe()->createInstance(nullptr));
    if (path == nullptr) continue;
    Core::kwObjectDirectory* directory = nullptr;
    // The lookup runs only if both path calls return 0; otherwise `directory` stays null and the
    // entry is skipped like a file that is not loaded.
    if (path->set(text) == 0 && path->setExtension("kwz") == 0) directory = findObjectDirectory(path->getPath());
    // Released before the null test below, so the skipped entries give their path back too.
    path->release();
    if (directory == nullptr) continue;
    // A file can hold several renderer infos; the index goes up until getObjectByType returns
    // null.
    for (int k = 0;; ++k) {
      auto* info = static_cast<Render::kwRendererInfo*>(
          directory->getObjectByType(Render::kwRendererInfo::getClassMetaSafe(), k));
      if (info == nullptr) break;
      if (info->getRenderPass(Gfx::kwGetGfxPlatform(), Core::kwDetectDevice()) != nullptr) out.infos.push_back(info);
    }
  }
  return true;
}

// A file the renderer needs (its environment map), loaded in a loading
// scope; given back through unloadRendererFile.
Core::kwObjectDirectory* loadRendererDirectory(const char* path) {
  // The scope object lives until the function returns, so the whole load runs inside it. Removing
  // the variable, or making it an unnamed temporary, would end the scope before the load.
  LoadingScope scope;
  return loadOptionalObjectDirectory(path, nullptr, true);
}

// Without a debug GUI, or when the menu gives no widget, the entry counts as not clicked, so the
// renderer can ask without checking for a GUI itself.
bool rendererMenuRadio(const char* path, bool selected) {
  Gui::kwGuiContext* gui = Gui::kwGuiContext::findInstance();
  Gui::kwGuiMenuRadioWidget* radio = gui != nullptr ? gui->menuRadio(path, selected) : nullptr;
  return radio != nullptr && radio->get_Clicked();
}

// The renderer's debug menu entries, on the debug GUI.
bool rendererMenuOption(const char* path) {
  Gui::kwGuiContext* gui = Gui::kwGuiContext::findInstance();
  Gui::kwGuiMenuOptionWidget* option = gui != nullptr ? gui->menu(path) : nullptr;
  return option != nullptr && option->get_Clicked(true);
}

// Depth-first search that tests a node before its children and stops at the first match. For a
// group A with children B and D, where B is a group holding C, the order is A, B, C, D. The start
// node can be the result, and a null child is passed over by the first check. Only groups are
// descended into, and the recursion goes as deep as the tree.
template <class Test>
Sg::kwNode* findNode(Sg::kwNode* node, const Test& test) {
  if (node == nullptr) return nullptr;
  if (test(node)) return node;
  if (!node->isOfType(Sg::kwGroup::getClassMetaSafe())) return nullptr;
  auto* group = static_cast<Sg::kwGroup*>(node);
  for (int i = 0; i < group->getChildCount(); ++i) {
    if (Sg::kwNode* found = findNode(group->getChild(i), test)) return found;
  }
  return nullptr;
}

// The current render context, or null when there is none; callers test the result on each call
// instead of keeping the pointer.
Render::kwRenderContext* context() { return Render::kwRenderContext::findInstance(); }

// The layer the framework calls instead of using the render library directly. It has no data
// members: state lives in the render context, Renderer and the input context that the caller
// passes in.
class GraphicsRenderLayer final : public RenderLayer {
 public:
  // The render library's start (and with it the scene-graph library's):
  // every class of both, whatever the program's link pulls in.
  void registerRenderClasses() override { Render::kwRegisterRenderLibrary(); }
  Core::kwMetaObject* getRendererClassMeta() override { return Renderer::getClassMetaSafe(); }
  void registerGraphicsClasses() override { Render::kwRegisterGraphicsClasses(); }
  // The returned meta objects are dropped; the calls are made only for their effect of getting
  // these classes registered.
  void registerFieldClasses() override {
    Display::kwInputContext::getClassMetaSafe();
    Gfx::kwImage2::getClassMetaSafe();
    Render::kwRenderCamera::getClassMetaSafe();
    Sg::kwNode::getClassMetaSafe();
  }

  bool setupRenderContext(const RenderWindowSettings& settings) override {
    // The callbacks are set before the context is looked up, so they stay installed even when this
    // method returns false. They are static members of Renderer, so setting up again just
    // overwrites them with the same functions.
    Renderer::sUnloadRendererFile = &unloadRendererFile;
    Renderer::sMenuOption = &rendererMenuOption;
    Renderer::sMenuRadio = &rendererMenuRadio;
    Renderer::sLoadDirectory = &loadRendererDirectory;
    Renderer::sProjectRenderers = &projectRenderers;
    Render::kwRenderContext* render = Render::kwRenderContext::getInstance();
    if (render == nullptr) return false;
    Render::kwWindowConfiguration configuration;
    configuration.name = settings.name;
    configuration.width = settings.width;
    configuration.height = settings.height;
    configuration.multisampleType = settings.multisampleType;
    configuration.layer = settings.layer;
    // The window settings are copied field by field into the library's own configuration; the pool
    // goes separately. The true below says that a context was there to set up; hasRenderContext
    // tells whether it has a window.
    render->setup(configuration, settings.pool);
    return true;
  }
  // A context object can exist without a window, so its presence alone is not enough here. resize
  // makes the same test before it passes on a new size.
  bool hasRenderContext() const override {
    const Render::kwRenderContext* render = context();
    return render != nullptr && render->hasWindow();
  }
  void setUserTime(float time) override {
    if (Render::kwRenderContext* render = context()) render->_userTime = time;
  }
  void takeVisualContext() override {
    if (Render::kwRenderContext* render = context()) render->takeVisualContext();
  }
  void releaseVisualContext() override {
    if (Render::kwRenderContext* render = context()) render->releaseVisualContext();
  }
  void finish() override {
    if (Render::kwRenderContext* render = context()) render->finish();
  }
  void renderFrame() override {
    if (Render::kwRenderContext* render = context()) render->renderFrame();
  }
  void shutdownRenderContext() override {
    if (Render::kwRenderContext* render = context()) render->shutdown();
  }
  void resize(int width, int height) override {
    Render::kwRenderContext* render = context();
    if (render != nullptr && render->hasWindow()) render->resize(width, height);
  }
  void setMultithreaded(bool on) override {
    if (Render::kwRenderContext* render = context()) render->setMultithreaded(on);
  }

  // Both pointers must be valid, since they are written in every case: without a context the size
  // is 0 by 0.
  void getRenderSize(int* width, int* height) const override {
    const Render::kwRenderContext* render = Render::kwRenderContext::getInstance();
    *width = render != nullptr ? render->_width : 0;
    *height = render != nullptr ? render->_height : 0;
  }
  // The new camera is handed to the caller and not kept here; it joins the context only through
  // addCamera.
  Render::kwRenderCamera* createCamera(Core::kwMemoryPool* pool) override {
    return static_cast<Render::kwRenderCamera*>(Render::kwRenderCamera::getClassMetaSafe()->createInstance(pool));
  }
  void addCamera(Render::kwRenderCamera* camera, const char* name) override {
    if (Render::kwRenderContext* render = Render::kwRenderContext::getInstance()) render->addCamera(camera, name);
  }
  void addModel(Render::kwModel* model) override {
    if (Render::kwRenderContext* render = context()) render->addModel(model);
  }
  void removeModel(Render::kwModel* model) override {
    if (Render::kwRenderContext* render = context()) render->removeModel(model);
  }
  void addLight(Render::kwRenderLight* light) override {
    if (Render::kwRenderContext* render = context()) render->addLight(light);
  }
  void removeLight(Render::kwRenderLight* light) override {
    if (Render::kwRenderContext* render = context()) render->removeLight(light);
  }
  void addDebugBox(const Math::kwVec3f& min, const Math::kwVec3f& max, const Math::kwVec4f& color) override {
    // The identity matrix leaves `min` and `max` as the caller gave them. It is built once, on the
    // first call, and reused for later boxes. Without a context or a debug geometry manager the
    // box is dropped.
    static const Math::kwMatrix44f kIdentity(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
    Render::kwRenderContext* render = Render::kwRenderContext::getInstance();
    Render::kwDebugGeometryManager* debug = render != nullptr ? render->getDebugGeometryManager() : nullptr;
    if (debug != nullptr) debug->addAABox(Render::kwDebugAABox(min, max, kIdentity, color));
  }

  // Names are compared without regard to case, so "Door" finds "door". If several nodes match, the
  // first in findNode's order is returned; a null name finds nothing.
  Sg::kwNode* findNodeByName(Sg::kwNode* node, const char* name) override {
    if (name == nullptr) return nullptr;
    return findNode(node, [name](Sg::kwNode* n) { return Core::kwStricmp(n->getName().c_str(), name) == 0; });
  }
  // The start node is tested too: a search for a group type that starts at a group of that type
  // returns the start node, not one below it.
  Sg::kwNode* findNodeByType(Sg::kwNode* node, const Core::kwMetaObject* meta) override {
    if (meta == nullptr) return nullptr;
    return findNode(node, [meta](Sg::kwNode* n) { return n->isOfType(meta); });
  }
  // Only the first scene info of the directory, index 0, is used. The result is null if there is
  // no directory, no scene info or no graph in it.
  Sg::kwNode* getSceneGraph(Core::kwObjectDirectory* directory) override {
    auto* info = directory != nullptr ? static_cast<Sg::kwSceneInfo*>(
                                            directory->getObjectByType(Sg::kwSceneInfo::getClassMetaSafe(), 0))
                                      : nullptr;
    return info != nullptr ? info->_sceneGraph : nullptr;
  }
  void setModelNode(Render::kwModel* model, Sg::kwNode* scene) override {
    if (model != nullptr) model->setNode(scene);
  }

  void initializeRenderer() override { Renderer::getInstance()->initialize(); }
  void updateRenderer(float dt) override { Renderer::getInstance()->update(dt); }
  void takeScreenshot() override { Renderer::getInstance()->takeScreenshot(); }
  // Uses findInstance where the other renderer calls use getInstance, so shutting down when no
  // renderer exists does nothing.
  void deinitializeRenderer() override {
    if (Renderer* renderer = Renderer::findInstance()) renderer->deinitialize();
  }

  Display::kwInputContext* createInputContext(Core::kwMemoryPool* pool, bool* hasDevices) override {
    // Cleared first, so the caller reads a defined value even when the creation below fails.
    if (hasDevices != nullptr) *hasDevices = false;
    auto* input = static_cast<Display::kwInputContext*>(Display::kwInputContext::getClassMetaSafe()->createInstance(pool));
    if (input == nullptr) return nullptr;
    if (Render::kwRenderContext* render = context()) {
      Display::kwWindow* window = render->getWindow();
      // The input context holds a counted reference to its window. The new one is taken before the
      // old one is given back, so the count cannot reach zero in between if both are the same
      // window.
      if (window != nullptr) Core::kwObjectAddRef(window);
      Core::kwObjectRelease(input->_window);
      input->_window = window;
    }
    // Runs after the window is in place. If it fails, the input context is still returned, so a
    // caller has to read `hasDevices`, and not just test the pointer, to know whether devices were
    // made.
    const bool made = input->createDevices() == Keel::kSuccess;
    if (hasDevices != nullptr) *hasDevices = made;
    return input;
  }
  void updateInputContext(Display::kwInputContext* input) override {
    if (input != nullptr) input->update();
  }
  // The render context's window comes first; the one held by the input context is used only if the
  // render context has none or does not exist. On false, `width` and `height` are left untouched.
  bool getWindowSize(const Display::kwInputContext* input, int* width, int* height) const override {
    const Render::kwRenderContext* render = context();
    const Display::kwWindow* window = render != nullptr ? render->getWindow() : nullptr;
    if (window == nullptr && input != nullptr) window = input->_window;
    if (window == nullptr) return false;
    window->getSize(width, height);
    return true;
  }
  // An input context can be without a mouse, which counts as the pointer being outside.
  bool isMouseInClientArea(const Display::kwInputContext* input) const override {
    return input != nullptr && input->_mouse != nullptr && input->_mouse->_mouseInClientArea;
  }
  // Gives back the devices only; the input context itself is not released here and stays with the
  // caller.
  void releaseInputDevices(Display::kwInputContext* input) override {
    if (input != nullptr) input->releaseDevices();
  }
  float* touchHardwareSignals(const Display::kwInputContext* input) override {
    return Display::kwInputContext::getTouchHardwareSignals(input);
  }
};

// setRenderLayer gets the address of this object, which has static storage, so the pointer is good
// for the whole run and nobody has to free it.
GraphicsRenderLayer gLayer;

}  // namespace

// A screenshot shown in the debug GUI: a popup under the file name's path
// (it keeps itself on screen until its close tab is tapped) holding the
// picture under "<name>/Image".
void showScreenshotInDebugGui(const char* fileName, Gfx::kwImage2* image) {
  Gui::kwGuiContext* gui = Gui::kwGuiContext::getInstance();
  if (gui == nullptr || fileName == nullptr) return;
  Gui::kwGuiWidget* widget = gui->addMenuWidget(fileName, Gui::kwGuiPopupWidget::getClassMetaSafe(), "\\/");
  // The widget is used only if it really is a popup; for null or another type the cast gives null
  // and the settings are skipped, while the picture below is still added.
  if (auto* popup = dynamic_cast<Gui::kwGuiPopupWidget*>(widget)) {
    popup->_autoFreshen = true;
    popup->_string = Core::kwStringRef("");
  }
  // For "shot.png" the picture's path is "shot.png/Image", which places it inside the popup added
  // above.
  const std::string imagePath = std::string(fileName) + "/Image";
  Gui::kwGuiWidget* picture = gui->addMenuWidget(imagePath.c_str(), Gui::kwGuiSpriteWidget::getClassMetaSafe(), "\\/");
  if (auto* sprite = dynamic_cast<Gui::kwGuiSpriteWidget*>(picture)) sprite->setImage(image);
}

void installGraphicsRenderLayer() {
  setRenderLayer(&gLayer);
  // The render library calls back through this hook, so it can show a screenshot without depending
  // on the debug GUI code here.
  Render::kwSetScreenshotShowHook(&showScreenshotInDebugGui);
  // The framework's passes, lights and post-effect classes live in the
  // render library.
  installFrameworkClass("PostEffectHelpers", &PostEffectHelpers::getClassMetaSafe);
  // Each line pairs a class name with the address of that class's accessor, not with its result,
  // so nothing here calls the accessors. The string and the class on a line have to stay in step:
  // the compiler does not check one against the other.
  installFrameworkClass("kwScreenSpaceCascadeShadowRenderPass", &kwScreenSpaceCascadeShadowRenderPass::getClassMetaSafe);
  installFrameworkClass("kwMaskedFullScreenRenderPass", &kwMaskedFullScreenRenderPass::getClassMetaSafe);
  installFrameworkClass("kwDeferredAmbientRenderPass", &kwDeferredAmbientRenderPass::getClassMetaSafe);
  installFrameworkClass("kwDeferredShadingRenderPass", &kwDeferredShadingRenderPass::getClassMetaSafe);
  installFrameworkClass("kwDeferredLightPool", &kwDeferredLightPool::getClassMetaSafe);
  installFrameworkClass("kwDeferredLightList", &kwDeferredLightList::getClassMetaSafe);
  installFrameworkClass("kwDeferredLight", &kwDeferredLight::getClassMetaSafe);
  installFrameworkClass("kwDeferredLightAttr", &kwDeferredLightAttr::getClassMetaSafe);
  installFrameworkClass("AmbientOcclusionRenderPass", &AmbientOcclusionRenderPass::getClassMetaSafe);
  installFrameworkClass("AmbientOcclusionRenderData", &AmbientOcclusionRenderData::getClassMetaSafe);
}
