#pragma once

#include <atomic>
#include <cstddef>
#include <map>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/io/objects/info.h"
#include "core/object/containers/hash_tables.h"
#include "core/object/containers/singleton.h"
#include "core/object/fields/value_kinds.h"
#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"
#include "core/utils/frame_time.h"
#include "render/attrs/attr.h"
#include "render/debug/debug_geometry_manager.h"
#include "render/lights/render_lights.h"
#include "render/model/model.h"
#include "render/sprite/sprite_manager.h"
#include "render/text/text_manager.h"
#include "render/context/renderer_meta_fields.h"
#include "render/debug/debug_grid.h"
#include "render/passes/render_pass.h"

namespace Display {
class kwWindow;
}  // namespace Display
namespace Gfx {
class kwVisualContext;
}  // namespace Gfx
namespace Core {
class kwThread;
}  // namespace Core
namespace Sg {
class kwBitmapFont;
}  // namespace Sg
namespace Attrs {
class kwTextureAttr2;
class kwAttrQueue;
}  // namespace Attrs

// The render context: the one object through which the engine renders. It
// draws through the visual context of its window (a Display::kwWindow the
// engine holder opens on the view's drawable layer), owns the renderer (the
// pass tree), the named cameras, the pre- and post-render attributes and,
// in threaded mode, the draw thread "kwRenderContext_threadDraw" that
// applies frame N through the attribute queue while the main thread records
// frame N + 1.
//
// A frame: pre-render attributes; every pass of the current frame section
// begins, then ends its traversal (recording through submitAttr); the
// post-render attributes; then the queue's submit (threaded) or the present
// on the calling thread (direct).
//
// Taking the visual context (takeVisualContext) nests: the outermost take
// makes it current on the calling thread (after a flush when threaded), the
// outermost release gives it up.
//
// The models it draws (addModel) are handed to every pass of the renderer,
// also to the passes of a renderer info installed later.
//
// Before a frame, when the pass tree changed or the back buffer took a new
// size, the pass manager rebuilds the render targets.
namespace Render {

// The built-in font: the text of a KWX object file holding one bitmap font
// (written by the build's font generator).
extern const char kwBuiltInFontText[];
extern const size_t kwBuiltInFontTextSize;

class kwRenderCamera;
class kwModel;
class kwSprite;
class kwSpriteManager;
class kwText;
class kwTextManager;
class kwRenderLight;

#define KW_RENDERER_INFO_PASSES(X)                                                                                \
  X(_rendererDefault) X(_rendererDx9) X(_rendererWii) X(_rendererQuern) X(_rendererIpodTouch3)                   \
  X(_rendererIpodTouch4) X(_rendererIphone3gs) X(_rendererIphone4) X(_rendererIphone4s) X(_rendererIphone5)       \
  X(_rendererIpad) X(_rendererIpad2) X(_rendererIpad3) X(_rendererXenon) X(_rendererPs3) X(_rendererOsx)          \
  X(_rendererDx11) X(_rendererCafe) X(_rendererNull)

#define KW_FIELDS_kwRendererInfo(F)                                                                  \
  F(_rendererDefault, kwObjectRefMetaField, kwRefersTo<kwRenderPass>())                              \
  F(_rendererDx9, kwObjectRefMetaField, kwRefersTo<kwRenderPass>())                                  \
  F(_rendererWii, kwObjectRefMetaField, kwRefersTo<kwRenderPass>())                                  \
  F(_rendererQuern, kwObjectRefMetaField, kwRefersTo<kwRenderPass>())                                \
  F(_rendererIpodTouch3, kwObjectRefMetaField, kwRefersTo<kwRenderPass>())                           \
  F(_rendererIpodTouch4, kwObjectRefMetaField, kwRefersTo<kwRenderPass>())                           \
  F(_rendererIphone3gs, kwObjectRefMetaField, kwRefersTo<kwRenderPass>())                            \
  F(_rendererIphone4, kwObjectRefMetaField, kwRefersTo<kwRenderPass>())                              \
  F(_rendererIphone4s, kwObjectRefMetaField, kwRefersTo<kwRenderPass>())                             \
  F(_rendererIphone5, kwObjectRefMetaField, kwRefersTo<kwRenderPass>())                              \
  F(_rendererIpad, kwObjectRefMetaField, kwRefersTo<kwRenderPass>())                                 \
  F(_rendererIpad2, kwObjectRefMetaField, kwRefersTo<kwRenderPass>())                                \
  F(_rendererIpad3, kwObjectRefMetaField, kwRefersTo<kwRenderPass>())                                \
  F(_rendererXenon, kwObjectRefMetaField, kwRefersTo<kwRenderPass>())                                \
  F(_rendererPs3, kwObjectRefMetaField, kwRefersTo<kwRenderPass>())                                  \
  F(_rendererOsx, kwObjectRefMetaField, kwRefersTo<kwRenderPass>())                                  \
  F(_rendererDx11, kwObjectRefMetaField, kwRefersTo<kwRenderPass>())                                 \
  F(_rendererCafe, kwObjectRefMetaField, kwRefersTo<kwRenderPass>())                                 \
  F(_rendererNull, kwObjectRefMetaField, kwRefersTo<kwRenderPass>())                                 \
  F(_defaultModelClass, kwStringMetaField)

// The root render pass per graphics platform and device.
class kwRendererInfo : public Core::kwInfo {
  KW_CLASS(kwRendererInfo, Core::kwInfo, KW_FIELDS_kwRendererInfo)
  kwRendererInfo() = default;
  // The pass for the platform (KW_GFX_PLATFORM) and device
  // (KW_CORE_DEVICE); `_rendererDefault` when that choice is null.
  kwRenderPass* getRenderPass(int platform, int device) const;
  void onFileLoaded() override;

#define KW_RENDERER_INFO_MEMBER(member) kwRenderPass* member = nullptr;
  KW_RENDERER_INFO_PASSES(KW_RENDERER_INFO_MEMBER)
#undef KW_RENDERER_INFO_MEMBER
  Core::kwStringRef _defaultModelClass;
};

#define KW_FIELDS_kwRenderer(F)                                                                               \
  F(_debugGeometry, kwObjectRefMetaField, kwRefersTo<kwDebugGeometryManager>(), kwConstruct(), kwReconstruct()) \
  F(_passManager, kwObjectRefMetaField, kwRefersTo<kwRenderPassManager>(), kwConstruct(), kwReconstruct())    \
  F(_spriteManager, kwObjectRefMetaField, kwRefersTo<kwSpriteManager>(), kwConstruct(), kwReconstruct())      \
  F(_textManager, kwObjectRefMetaField, kwRefersTo<kwTextManager>(), kwConstruct(), kwReconstruct())          \
  F(_active, kwBoolMetaField)                                                                                 \
  F(_models, kwObjectRefMetaField, kwRefersTo<kwModelList>(), kwConstruct(), kwReconstruct())                 \
  F(_lights, kwObjectRefMetaField, kwRefersTo<kwRenderLightList>(), kwConstruct(), kwReconstruct())

// The context's per-frame work: the pass tree.
class kwRenderer : public Core::kwObject {
  KW_CLASS(kwRenderer, Core::kwObject, KW_FIELDS_kwRenderer)
  kwRenderer() = default;
  void userRelease() override;
  // Activates every pass not active yet; the first activation marks the
  // renderer active.
  void activate();
  void deactivate();
  // Installs the pass as the only child of the manager's root (activated
  // when the manager is); a tree that holds itself or nests too deep is
  // refused (reported) and the root stays empty. The old tree's targets
  // are released and the remembered frame marker dropped.
  void setRootPass(kwRenderPass* pass);

  kwDebugGeometryManager* _debugGeometry = nullptr;  // created with the renderer
  kwRenderPassManager* _passManager = nullptr;       // created with the renderer
  kwSpriteManager* _spriteManager = nullptr;         // created with the renderer; started on first use
  kwTextManager* _textManager = nullptr;             // created with the renderer; started on first use
  bool _active = false;
  kwModelList* _models = nullptr;                    // created with the renderer; the context's, in the order added
  kwRenderLightList* _lights = nullptr;              // created with the renderer; the context's, in the order added
  std::unordered_map<const kwModel*, int> _modelEntries;  // how many entries of _models hold each model
};

// The graphics classes engine start-up registers, in its order: those the
// device's start-up asks for, the visual context, the window and the input
// context.
void kwRegisterGraphicsClasses();

// What the window opens with: its size in pixels, the drawable layer
// (null: no window opens, frames are not drawn), multisampling and the
// colour and depth formats.
struct kwWindowConfiguration {
  const char* name = "Kilnworks";
  int width = 0;
  int height = 0;
  void* layer = nullptr;
  int multisampleType = 0;
  const char* colorFormat = "r8g8b8a8";
  const char* depthFormat = "d24s8";
};

// _threadMode values; only bit 0 (drawing on the draw thread) is acted upon.
enum kwRenderThreadMode : int { kThreadNone = 0, kThreadDraw = 1, kThreadTraversal = 2, kThreadAll = 3 };

// The render enums as reflected enums ("ThreadMode", "ColorMode",
// "CameraMode"; "Ps3Location" is the render targets').
Core::kwMetaEnum* kwThreadModeGetMetaEnum();
Core::kwMetaEnum* kwColorModeGetMetaEnum();
Core::kwMetaEnum* kwCameraModeGetMetaEnum();

#define KW_FIELDS_kwRenderContext(F)                                                                    \
  F(_window, Core::kwObjectRefMetaField, Core::kwRefersTo<Display::kwWindow>(), Core::kwNotPersistent()) \
  F(_attrQueue, Core::kwObjectRefMetaField, Core::kwRefersTo<Attrs::kwAttrQueue>(), Core::kwNotPersistent()) \
  F(_defaultFont, Core::kwObjectRefMetaField, Core::kwRefersTo<Sg::kwBitmapFont>(), Core::kwNotPersistent()) \
  F(_width, Core::kwIntMetaField, Core::kwNotPersistent())                                              \
  F(_height, Core::kwIntMetaField, Core::kwNotPersistent())                                             \
  F(_multithreaded, Core::kwBoolMetaField, Core::kwNotPersistent())                                     \
  F(_frameCount, Core::kwIntMetaField, Core::kwNotPersistent())                                         \
  F(_visualContextTaken, Core::kwIntMetaField, Core::kwNotPersistent())                                 \
  F(_frameTime, Core::kwObjectRefMetaField, Core::kwRefersTo<Utils::kwFrameTime>(), Core::kwConstruct(), Core::kwNotPersistent()) \
  F(_userTimeState, Core::kwBoolMetaField, Core::kwNotPersistent())                                     \
  F(_userTime, Core::kwFloatMetaField, Core::kwNotPersistent())                                         \
  F(_renderer, Core::kwObjectRefMetaField, Core::kwRefersTo<kwRenderer>(), Core::kwConstruct(), Core::kwNotPersistent()) \
  F(_threadMode, Core::kwEnumMetaField, Core::kwEnumOf{&::Render::kwThreadModeGetMetaEnum}, Core::kwNotPersistent()) \
  F(_threadDraw, Core::kwObjectRefMetaField, Core::kwRefersTo<Core::kwThread>(), Core::kwNotPersistent()) \
  F(_defaultSurfaceBind, Core::kwObjectRefMetaField, Core::kwRefersTo<Attrs::kwSurfaceBindAttr>(), Core::kwConstruct(), Core::kwNotPersistent()) \
  F(_preRenderAttrs0, Core::kwObjectRefMetaField, Core::kwRefersTo<Attrs::kwAttrList>(), Core::kwConstruct(), Core::kwNotPersistent()) \
  F(_preRenderAttrs1, Core::kwObjectRefMetaField, Core::kwRefersTo<Attrs::kwAttrList>(), Core::kwConstruct(), Core::kwNotPersistent()) \
  F(_postRenderAttrs0, Core::kwObjectRefMetaField, Core::kwRefersTo<Attrs::kwAttrList>(), Core::kwConstruct(), Core::kwNotPersistent()) \
  F(_postRenderAttrs1, Core::kwObjectRefMetaField, Core::kwRefersTo<Attrs::kwAttrList>(), Core::kwConstruct(), Core::kwNotPersistent()) \
  F(_active, Core::kwBoolMetaField, Core::kwNotPersistent())                                            \
  F(_cameras, Core::kwObjectRefMetaField, Core::kwRefersTo<Core::kwStringObjectHashTable>(), Core::kwConstruct(), \
    Core::kwNotPersistent())                                                                            \
  F(_useGlobalSurfaceMemory, Core::kwBoolMetaField)                                                     \
  F(_visualContextConfigurationCallback, Core::kwRawRefMetaField, Core::kwNotPersistent())

class kwRenderContext : public Core::kwTSingleton<kwRenderContext> {
  KW_CLASS_VIA(kwRenderContext, Core::kwSingleton, Core::kwTSingleton<kwRenderContext>, KW_FIELDS_kwRenderContext)
 public:
  explicit kwRenderContext(Core::kwMemoryPool* pool = nullptr) : kwTSingleton(pool) {}
  void userRelease() override;

  // The window the context draws in (one reference; null drops it). Its
  // size in pixels becomes the context's.
  virtual void setWindow(Display::kwWindow* window);
  Display::kwWindow* getWindow() const { return _window; }
  bool hasWindow() const { return _window != nullptr; }
  // The window's visual context once the window is open, else null.
  Gfx::kwVisualContext* getVisualContext() const;
  // After the window opened: the size follows the window, the cameras
  // "main", "debug" and "hud" are made (registered ones stay), the renderer
  // is activated and the context takes its time from _userTime.
  virtual void setup();
  // Makes the window (in the pool), opens it on the configuration's layer
  // and sets up: 0, or 1 when the window could not be opened (reported; the
  // context is still set up and draws nothing).
  int setup(const kwWindowConfiguration& configuration, Core::kwMemoryPool* pool);
  // The back buffers and the window take the new size.
  virtual void resize(int width, int height);
  virtual void renderFrame();
  // Switches drawing on the draw thread on or off (nothing when the mode
  // does not change).
  virtual void setMultithreaded(bool on);
  // Completes all outstanding drawing (dropping what a draw thread has not
  // drawn yet) and advances the device two frames.
  virtual void flushFrame();
  virtual void takeVisualContext();
  // As takeVisualContext, but the outermost take only waits for the draw
  // thread to finish the submitted frame: the frame being recorded keeps
  // its attributes and the device its dynamic geometry (made already by
  // the systems' updates). Given up by releaseVisualContext.
  void takeVisualContextKeepingFrame();
  virtual void releaseVisualContext();
  // Waits until the graphics processor has finished the submitted work.
  virtual void finish();
  // Switches the draw thread off, lets the visual context go and drops the
  // window.
  virtual void shutdown();

  // Threaded: recorded into the queue; direct: applied at once.
  void submitAttr(Attrs::kwAttr* attr);
  // Attributes for the start (pre) or the end (post) of the next frame,
  // applied in exactly one frame (counted until the frame after).
  void addPreRenderAttr(Attrs::kwAttr* attr);
  void addPostRenderAttr(Attrs::kwAttr* attr);
  // Chooses the root pass for the running platform and device and
  // installs it.
  void setRendererInfo(kwRendererInfo* info);
  kwRenderer* getRenderer() const { return _renderer; }
  // The surface binding of passes without output data: the back buffer's
  // colour and depth surfaces (taken at every rebuild).
  Attrs::kwSurfaceBindAttr* getDefaultSurfaceBind() const { return _defaultSurfaceBind; }
  Attrs::kwAttrQueue* getAttrQueue() const { return _attrQueue; }

  // Keeps the camera (counted) under the name, replacing an earlier one of
  // that name (null: the name is dropped).
  virtual void addCamera(kwRenderCamera* camera, const char* name);
  // The camera of that name, or null (also for an empty name).
  kwRenderCamera* getCamera(const char* name) const;
  // Keeps the model (counted) and hands it to every pass, from the next
  // frame on; nothing for null or a model already kept.
  void addModel(kwModel* model);
  // Takes the model off every pass and lets it go; nothing for a model not
  // kept.
  void removeModel(kwModel* model);
  int getModelCount() const { return _renderer != nullptr && _renderer->_models != nullptr ? _renderer->_models->getCount() : 0; }
  // The same for lights and the renderer's light list, only while the
  // renderer is active (nothing otherwise, for null or a light kept).
  void addLight(kwRenderLight* light);
  void removeLight(kwRenderLight* light);
  int getLightCount() const { return _renderer != nullptr && _renderer->_lights != nullptr ? _renderer->_lights->getCount() : 0; }
  bool hasLight(const kwRenderLight* light) const;
  // What passes see as the time: _userTime while _userTimeState is set,
  // else the render frame clock's seconds.
  float getTime() const { return _userTimeState || _frameTime == nullptr ? _userTime : _frameTime->_seconds; }

  // The font texts are drawn with when they name none: the built-in font,
  // loaded on first use (null when it cannot be read).
  Sg::kwBitmapFont* getDefaultFont();
  // Screen sprites and texts (their managers made on first use and updated
  // with every frame after that). Creation gives null when a pool is
  // empty.
  kwSprite* createSprite();
  void destroySprite(kwSprite* sprite);
  kwText* createText();
  void destroyText(kwText* text);
  kwSpriteManager* getSpriteManager();
  kwTextManager* getTextManager();
  // The debug geometry of the frames (made on first use; its primitives
  // are queued once the renderer is active and drawn by the next frame).
  kwDebugGeometryManager* getDebugGeometryManager();
  // Frames presented (by either thread) and the draw calls of the last one.
  int getFramesDrawn() const;
  int getLastDrawCalls() const;
  // The draw calls of each pass in the last frame drawn, by pass name in
  // drawing order (a pass drawn twice counts once, summed).
  std::vector<std::pair<std::string, int>> getLastPassDrawCalls() const;
  // Render packages the scene passes drew in the last frame.
  int getLastRenderPackages() const { return _renderPackages; }
  void addRenderPackages(int count) { _renderPackages += count; }

  // The draw thread's stack: "Render/@drawThreadStackSize", never below
  // 0x20000 bytes (the GL driver and the sanitizers need more: the default
  // is 8 MiB).
  static unsigned getDrawThreadStackSize();
  static constexpr unsigned kMinimumDrawThreadStack = 0x20000;

  int _width = 0;
  int _height = 0;
  bool _multithreaded = false;  // bit 0 of _threadMode
  int _frameCount = 0;
  int _visualContextTaken = 0;
  Utils::kwFrameTime* _frameTime = nullptr;  // the render frame clock, created with the context, advanced every frame
  bool _userTimeState = false;  // the time comes from _userTime
  float _userTime = 0.0f;       // set by the engine holder every frame
  kwRenderer* _renderer = nullptr;  // created with the context
  int _threadMode = kThreadNone;
  Attrs::kwSurfaceBindAttr* _defaultSurfaceBind = nullptr;  // the back buffer's surfaces; created with the context
  Attrs::kwAttrList* _preRenderAttrs0 = nullptr;   // applied at the start of the next frame
  Attrs::kwAttrList* _preRenderAttrs1 = nullptr;   // the previous frame's (kept alive)
  Attrs::kwAttrList* _postRenderAttrs0 = nullptr;
  Attrs::kwAttrList* _postRenderAttrs1 = nullptr;
  bool _active = false;  // between setup and shutdown
  Core::kwStringObjectHashTable* _cameras = nullptr;  // render cameras by name; created with the context
  bool _useGlobalSurfaceMemory = false;
  void* _visualContextConfigurationCallback = nullptr;  // configures the visual context; not called here
  Display::kwWindow* _window = nullptr;       // counted
  Attrs::kwAttrQueue* _attrQueue = nullptr;   // counted
  Core::kwThread* _threadDraw = nullptr;      // counted
  Sg::kwBitmapFont* _defaultFont = nullptr;   // counted; made on first use

 private:
  static void* threadDraw(void* context);
  void walkPasses();
  void applyRenderAttrs(Attrs::kwAttrList* list);
  void rotateRenderAttrs();
  void makeCameras();
  void updateRenderer();
  // Gives each attribute class its first application on the visual context
  // (synchronizeDefault of a fresh attribute: shader-constant indices looked
  // up, defaults read from the device), once per class and visual context,
  // on the thread that applies attributes: the draw thread when there is
  // one (through the queue, before the frame draws), else here with the
  // visual context taken. Classes registered later are given theirs at the
  // next frame.
  void synchronizeAttributeDefaults(Gfx::kwVisualContext* vc);
  int _classesSynchronized = 0;  // classes of the meta registry looked at
  const Gfx::kwVisualContext* _synchronizedFor = nullptr;

  std::atomic<bool> _threadDrawActive{false};
  // Set by the draw thread once it owns the device (its identifier is in
  // the visual context's `_deviceOwner`); the starter waits for it.
  std::atomic<bool> _threadDrawOwnsDevice{false};
  int _directFramesDrawn = 0;
  int _directDrawCalls = 0;
  int _renderPackages = 0;  // this frame's, counted by the scene passes
  // Snapshots of the renderer's lists (walks may change them).
  std::vector<kwModel*> models() const;
  std::vector<kwRenderLight*> lights() const;
  void releaseLights();
  void passLights(bool add);
  // Hands every kept model to the passes of the current tree (add) or takes
  // them off (remove).
  void passModels(bool add);
  void releaseModels();
  bool _spritesStarted = false;  // the renderer's sprite manager was asked for
  bool _textsStarted = false;    // the renderer's text manager was asked for
  void updateDebugGeometry();
  void releaseCameras();
};

}  // namespace Render

// A new line primitive (the caller releases it) with the grid's end points
// and their colours packed red in the lowest byte: nothing below 2 cells,
// the two axes first, then per step out the lines x = is, y = is, x = -is
// and y = -is. An increment below 1 matches no line; a grid of more than
// 65536 cells is reported and left empty.
Render::kwDebugPrimitive* buildDebugGridLines(const DebugGrid& grid);

namespace Render {
class kwRenderPicker;
// The renderer infos the framework renderer offers.
class kwRendererInfoList : public Core::kwTObjectList<kwRendererInfo> {
  KW_CLASS_VIA(kwRendererInfoList, ::Core::kwObjectList, ::Core::kwTObjectList<kwRendererInfo>, KW_NO_FIELDS)
  explicit kwRendererInfoList(Core::kwMemoryPool* pool = nullptr) : Core::kwTObjectList<kwRendererInfo>(pool) {}
};
}  // namespace Render

#define KW_FIELDS_Renderer(F)                                                                                    \
  F(_renderer, Core::kwObjectRefMetaField, Core::kwRefersTo<::Render::kwRendererInfo>(), Core::kwNotCounted())   \
  F(_rendererInfos, Core::kwObjectRefMetaField, Core::kwRefersTo<::Render::kwRendererInfoList>(),                \
    Core::kwConstruct(), Core::kwReconstruct(), Core::kwNotPersistent())                                         \
  F(_debugGridEnabled, Core::kwBoolMetaField)                                                                    \
  F(_debugOrientationEnabled, Core::kwBoolMetaField)                                                             \
  F(_debugGrid, DebugGridMetaField)                                                                              \
  F(_environmentMap, Core::kwObjectRefMetaField, Core::kwRefersTo<::Core::kwObjectDirectory>(), Core::kwNotCounted(), \
    Core::kwNotPersistent())                                                                                     \
  F(_environmentMapFilename, Core::kwStringMetaField, Core::kwDefault("loosetextures-shared:/skyboxes/rays.kwz"), \
    Core::kwNotPersistent())                                                                                     \
  F(_dummyTexture, Core::kwObjectRefMetaField, Core::kwRefersTo<::Attrs::kwTextureAttr2>(), Core::kwNotPersistent()) \
  F(_overrides, RenderStateOverridesMetaField, Core::kwNotPersistent())                                          \
  F(_prevOverrides, RenderStateOverridesMetaField, Core::kwNotPersistent())                                      \
  F(_picker, Core::kwObjectRefMetaField, Core::kwRefersTo<::Render::kwRenderPicker>())                           \
  F(_initialized, Core::kwBoolMetaField, Core::kwNotPersistent())                                                \
  F(_updateCount, Core::kwIntMetaField, Core::kwNotPersistent())                                                 \
  F(_screenshotCount, Core::kwIntMetaField, Core::kwNotPersistent())

// The framework renderer: installs the project's renderer and offers the
// developer toggles of the debug menu ("Pyrewell/Rendering/Show Grid" and
// "Hide Grid", "Show Origin" and "Hide Origin"), acting in the frame they
// are clicked: the grid and an origin gizmo of one eighth of the "main"
// camera's distance from the origin are queued with the debug geometry
// for that frame.
//
// With the project's renderer settings, initialize offers the renderer
// infos of its loaded renderer files (`_rendererInfos`, each held) and sets
// the one the device and project choose; "Pyrewell/Rendering/Set
// Renderer/" switches them. A project without renderer settings (or whose
// listed files are not loaded, or whose names match no info) offers none
// and sets none: the render context keeps the root pass it has. Updates
// and screenshots are counted for the tools.
//
// `_picker` holds a picking object for the tools (counted; null until one
// is set).
class Renderer : public Core::kwTSingleton<Renderer> {
  KW_CLASS_VIA(Renderer, Core::kwSingleton, Core::kwTSingleton<Renderer>, KW_FIELDS_Renderer)
 public:
  explicit Renderer(Core::kwMemoryPool* pool = nullptr) : kwTSingleton(pool) {}
  virtual void initialize();
  virtual void update(float);
  // Saves the last presented frame as a time-stamped PNG file and shows it
  // in the debug GUI (render/context/screenshot.h); counted.
  virtual void takeScreenshot();
  // Gives the environment map back, takes the renderer info out of the
  // render context (the passes belong to the renderer files) and offers
  // no renderer any more.
  virtual void deinitialize();

  // The debug toggles of one frame: menu entries through the menu hook,
  // shapes queued on `debug` (null: none), `eye` the "main" camera's
  // position.
  void updateDebugDisplay(Render::kwDebugGeometryManager* debug, const Math::kwVec3f& eye);
  void updateDebugDisplay();
  // The renderer for a device kind: the first info named "highfidelity" on
  // a PC (KW_CORE_DEVICE_DESKTOP), "mobile" on every other device; a
  // non-empty project default that names an info wins on every device.
  // Names compare case-sensitively, a null name as empty; null when none
  // matches.
  static Render::kwRendererInfo* chooseRendererInfo(Render::kwRendererInfo* const* infos, int count, int deviceKind,
                                                    const char* projectDefault);
  // Fits the orthographic "hud" camera to the window: x from the window's
  // width to 0, y from its height to 0, looking from (width, 0, -5) along
  // +z with y up (a point (x, y) of the window lands on its pixel).
  void fitHudCamera();
  // Hands the info to the render context and makes it the current one.
  void setRenderer(Render::kwRendererInfo* info);
  // One radio entry "Pyrewell/Rendering/Set Renderer/<name>" per offered
  // renderer, the current one selected; a clicked entry is set (again, when
  // it is current).
  void updateRendererMenu();

  // What the project offers (the hook the framework sets): the renderer
  // infos of its renderer files that are loaded and have a pass for this
  // platform and device, in order, its default renderer name and the
  // device kind; false when the project has no renderer settings.
  struct ProjectRenderers {
    std::vector<Render::kwRendererInfo*> infos;  // not counted (the loaded files hold them)
    std::string defaultName;
    int deviceKind = 0;
  };
  using ProjectHook = bool (*)(ProjectRenderers& out);
  static inline ProjectHook sProjectRenderers = nullptr;
  // Loads an object file inside a loading scope (the hook the framework
  // sets; null or a failed load: null); the unload hook gives it back.
  using DirectoryHook = Core::kwObjectDirectory* (*)(const char* path);
  static inline DirectoryHook sLoadDirectory = nullptr;
  // Shows a radio entry at a path in this frame; true when it was clicked.
  using RadioHook = bool (*)(const char* path, bool selected);
  static inline RadioHook sMenuRadio = nullptr;

  // Gives back a file the directory hook loaded (set with it).
  using UnloadHook = void (*)(const char* path);
  static inline UnloadHook sUnloadRendererFile = nullptr;
  // Shows the debug menu entry at a path in this frame; true when it was
  // clicked (the hook the framework sets; null: no menu).
  using MenuHook = bool (*)(const char* path);
  static inline MenuHook sMenuOption = nullptr;

  bool _initialized = false;
  int _updateCount = 0;
  int _screenshotCount = 0;
  bool _debugGridEnabled = false;
  bool _debugOrientationEnabled = false;
  DebugGrid _debugGrid = kwDefaultDebugGrid();
  Render::kwRendererInfo* _renderer = nullptr;           // not counted (a loaded file holds it)
  // Loaded exactly while the current renderer is "highfidelity"; its first
  // image is the handle "images.environmentmap".
  Core::kwObjectDirectory* _environmentMap = nullptr;  // not counted (the load holds it)
  Core::kwStringRef _environmentMapFilename{"loosetextures-shared:/skyboxes/rays.kwz"};
  Render::kwRendererInfoList* _rendererInfos = nullptr;  // made with the renderer; the renderers offered
  Attrs::kwTextureAttr2* _dummyTexture = nullptr;        // counted; a spare texture attribute
  RenderStateOverrides _overrides;
  RenderStateOverrides _prevOverrides;
  Render::kwRenderPicker* _picker = nullptr;  // counted; the tools' picking object
};
