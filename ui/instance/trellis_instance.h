#pragma once

#include "core/object/containers/object_list.h"
#include "core/object/containers/singleton.h"
#include "core/object/fields/handle_kind.h"
#include "core/object/fields/ref_kinds.h"
#include "core/object/fields/value_kinds.h"
#include "core/object/handles/handle.h"
#include "core/object/registration/class_registration_macros.h"
#include "math/meta/math_meta_fields.h"
#include "math/vec3.h"
#include "ui/instance/trellis_enums.h"
#include "ui/visual/trellis_visual_system.h"

// The UI instance: the one object through which the whole UI runs. It owns
// the root of the UI object files, the open domains, the three menu
// collections with their active menus, the active scenes, the event queue,
// the script-defined widgets, the visual system, the screen formats and the
// UI's input object.
//
// Once a frame (update): the reaper lists, input and focus routing, the
// widgets under the pointer in depth order and every widget's update, the
// event queue (only its head advances), scene removal, and the draw of the
// active scenes into the scene root, whose scene-graph group the frame
// render draws as the model "hud". Main thread only.
//
// The uncounted lists (_scriptedObjects, _animations, _clickableObjects)
// hold plain pointers: their members are owned elsewhere and leave the
// lists before they die.

class TrellisRoot;
class TrellisDomain;
class TrellisDomainList;
class TrellisMenu;
class TrellisMenuList;
class TrellisSceneList;
class TrellisScene;
class TrellisCamera;
class TrellisEvent;
class TrellisEventList;
class TrellisNonRefCountedScriptedCommonList;
class TrellisNonRefCountedAnimationList;
class TrellisAnimation;
class TrellisVisual;
class TrellisVisualSystem;
class TrellisPreview;
class TrellisScreenFormat;
class TrellisScreenFormatList;
class TrellisBoxList;
class TrellisInput;
class TrellisLoader;
class TrellisFieldValuePool;
class TrellisDebugMenu;
class TrellisScriptedCommon;
class TrellisFunctional;
class TrellisObject;
namespace Core {
class kwObjectDirectory;
class kwMemoryPool;
}
namespace Render {
class kwRenderer;
}

#define KW_TRELLIS_MADE ::Core::kwConstruct(), ::Core::kwReconstruct()

#define KW_FIELDS_TrellisInstance(F)                                                                             \
  F(_root, Core::kwObjectRefMetaField, Core::kwRefersTo<TrellisRoot>())                                          \
  F(_rootDir, Core::kwObjectRefMetaField, Core::kwRefersTo<Core::kwObjectDirectory>(), Core::kwNotPersistent())  \
  F(_initialized, Core::kwBoolMetaField)                                                                         \
  F(_openDomains, Core::kwObjectRefMetaField, Core::kwRefersTo<TrellisDomainList>(), KW_TRELLIS_MADE)            \
  F(_systemMenuQueue, Core::kwObjectRefMetaField, Core::kwRefersTo<TrellisMenuList>(), KW_TRELLIS_MADE)          \
  F(_notificationQueue, Core::kwObjectRefMetaField, Core::kwRefersTo<TrellisMenuList>(), KW_TRELLIS_MADE)        \
  F(_standardMenuList, Core::kwObjectRefMetaField, Core::kwRefersTo<TrellisMenuList>(), KW_TRELLIS_MADE)         \
  F(_standardActiveMenu, Core::kwObjectRefMetaField, Core::kwRefersTo<TrellisMenu>())                            \
  F(_systemActiveMenu, Core::kwObjectRefMetaField, Core::kwRefersTo<TrellisMenu>())                              \
  F(_notificationActiveMenu, Core::kwObjectRefMetaField, Core::kwRefersTo<TrellisMenu>())                        \
  F(_activeSceneList, Core::kwObjectRefMetaField, Core::kwRefersTo<TrellisSceneList>(), KW_TRELLIS_MADE)         \
  F(_toRemoveSceneList, Core::kwObjectRefMetaField, Core::kwRefersTo<TrellisSceneList>(), KW_TRELLIS_MADE)       \
  F(_activeCamera, Core::kwObjectRefMetaField, Core::kwRefersTo<TrellisCamera>())                                \
  F(_eventQueue, Core::kwObjectRefMetaField, Core::kwRefersTo<TrellisEventList>(), KW_TRELLIS_MADE,              \
    Core::kwNotPersistent())                                                                                     \
  F(_scriptedObjects, Core::kwObjectRefMetaField, Core::kwRefersTo<TrellisNonRefCountedScriptedCommonList>(),    \
    KW_TRELLIS_MADE, Core::kwNotPersistent())                                                                    \
  F(_animations, Core::kwObjectRefMetaField, Core::kwRefersTo<TrellisNonRefCountedAnimationList>(),              \
    KW_TRELLIS_MADE, Core::kwNotPersistent())                                                                    \
  F(_sceneRoot, Core::kwObjectRefMetaField, Core::kwRefersTo<TrellisVisual>(), KW_TRELLIS_MADE,                  \
    Core::kwNotPersistent())                                                                                     \
  F(_visualSystem, Core::kwObjectRefMetaField, Core::kwRefersTo<TrellisVisualSystem>(), KW_TRELLIS_MADE)         \
  F(_preview, Core::kwHandleMetaField, Core::kwRefersTo<TrellisPreview>())                                       \
  F(_format, Core::kwObjectRefMetaField, Core::kwRefersTo<TrellisScreenFormat>())                                \
  F(_formatList, Core::kwObjectRefMetaField, Core::kwRefersTo<TrellisScreenFormatList>(), KW_TRELLIS_MADE)       \
  F(_trajectory, Core::kwObjectRefMetaField, Core::kwRefersTo<TrellisBoxList>(), KW_TRELLIS_MADE)                \
  F(_input, Core::kwObjectRefMetaField, Core::kwRefersTo<TrellisInput>(), KW_TRELLIS_MADE)                       \
  F(_loader, Core::kwObjectRefMetaField, Core::kwRefersTo<TrellisLoader>(), KW_TRELLIS_MADE)                     \
  F(_frameDelta, Core::kwFloatMetaField, Core::kwNotPersistent())                                                \
  F(_fieldValuePool, Core::kwObjectRefMetaField, Core::kwRefersTo<TrellisFieldValuePool>(), KW_TRELLIS_MADE,     \
    Core::kwNotPersistent())                                                                                     \
  F(_debugMenu, Core::kwObjectRefMetaField, Core::kwRefersTo<TrellisDebugMenu>(), Core::kwNotPersistent())       \
  F(_up, Math::kwVec3fMetaField, Core::kwDefault(Math::kwVec3f(0.0f, 0.0f, 1.0f)))                               \
  F(_placeTopLevelSceneAtOrigin, Core::kwBoolMetaField)                                                          \
  F(_threadedRender, Core::kwBoolMetaField)                                                                      \
  F(_reaperList1, Core::kwObjectRefMetaField, Core::kwRefersTo<Core::kwObjectList>(), KW_TRELLIS_MADE)           \
  F(_reaperList2, Core::kwObjectRefMetaField, Core::kwRefersTo<Core::kwObjectList>(), KW_TRELLIS_MADE)           \
  F(_renderer, Core::kwHandleMetaField, Core::kwRefersTo<Render::kwRenderer>(), Core::kwNotPersistent())         \
  F(_expectedResolutionX, Core::kwFloatMetaField, Core::kwNotPersistent())                                       \
  F(_expectedResolutionY, Core::kwFloatMetaField, Core::kwNotPersistent())                                       \
  F(_overrideResolutionX, Core::kwFloatMetaField, Core::kwNotPersistent())                                       \
  F(_overrideResolutionY, Core::kwFloatMetaField, Core::kwNotPersistent())                                       \
  F(_saffrelIsRunning, Core::kwBoolMetaField, Core::kwNotPersistent())                                           \
  F(_clickableObjects, Core::kwObjectRefMetaField, Core::kwRefersTo<TrellisNonRefCountedScriptedCommonList>(),   \
    KW_TRELLIS_MADE, Core::kwNotPersistent())

class TrellisInstance : public Core::kwTSingleton<TrellisInstance> {
  KW_CLASS_VIA(TrellisInstance, Core::kwSingleton, Core::kwTSingleton<TrellisInstance>, KW_FIELDS_TrellisInstance)
  explicit TrellisInstance(Core::kwMemoryPool* pool = nullptr) : kwTSingleton(pool) {}

  // ---- Start-up, frame and shut-down (see the source for the steps) ----
  // Loads the root file and builds the start state: the root (an empty one
  // when the file does not load or holds none), the visual system, the
  // debug menu, the preview handle, the field-value pool, the screen formats
  // and the one that fits the screen, the profile switch and the settings.
  void initialize(const char* path);
  // One frame of the UI; the step in seconds (a step that is not finite
  // counts as 0).
  void update(float step);
  // Releases the state the instance built.
  void shutdown();

  void setExpectedResolution(float x, float y) {
    _expectedResolutionX = x;
    _expectedResolutionY = y;
  }
  // The override when non-zero, else the visual system's main screen size.
  float getScreenWidth() const {
    if (_overrideResolutionX > 5e-7f || _overrideResolutionX < -5e-7f) return _overrideResolutionX;
    return _visualSystem != nullptr ? _visualSystem->_screenWidthMain : 0.0f;
  }
  float getScreenHeight() const {
    if (_overrideResolutionY > 5e-7f || _overrideResolutionY < -5e-7f) return _overrideResolutionY;
    return _visualSystem != nullptr ? _visualSystem->_screenHeightMain : 0.0f;
  }
  // The renderer _renderer names, else the render context's; the caller
  // holds the reference it gets (null without either).
  Render::kwRenderer* getRenderer();
  // With _threadedRender (and initialised) the object survives two more
  // updates for a draw thread that replays the frame before; otherwise
  // nothing is kept and the caller's release frees it at once.
  void addToReaperList(Core::kwObject* object);
  void buildIntoSceneRoot(TrellisVisual* visual);

  // ---- Scenes, events, widgets, animations ----
  void addActiveScene(TrellisScene* scene);
  void removeActiveScene(TrellisScene* scene);
  void queueEvent(TrellisEvent* event);
  void dequeueEvent(TrellisEvent* event);
  // Ends every queued event whose sender is the object, at once (whatever
  // the frame step): the rest of its sequence, its event actions, its
  // sender's eventComplete.
  void runEventsOfSender(Core::kwObject* object);
  void addScriptedObject(TrellisScriptedCommon* widget);
  void removeScriptedObject(TrellisScriptedCommon* widget);
  TrellisAnimation* findAnimation(const char* name) const;
  bool isClickable(const TrellisScriptedCommon* widget) const;
  void setInputEnabled(bool enabled);
  void setPlayerInputEnabled(int player, bool enabled);

  // ---- Domains, menus and focus (trellis_instance_menus.cpp) ----
  //
  // Domains and menus are found by their handle names, ignoring case, in
  // the domains of the root in list order. A standard menu lives in the
  // standard list (opening order), a notification in the notification
  // queue (arrival order), a system menu in the system queue (falling
  // priority, a newcomer before equal ones); each type has one active menu.
  // A menu counts as open when it, or an instance of it, is active in the
  // collection of its type. Names that match nothing and null menus make
  // every operation do nothing; nothing here reports.
  void openDomain(const char* name, Core::kwMemoryPool* pool = nullptr);
  void closeDomain(const char* name);
  // Runs the queued events as far as they complete without time passing
  // (a menu a pending event opens is then open), closes every open menu of
  // the domain and drops its system menus queued but never opened.
  void closeDomainMenus(const char* name);
  // The open domain of the name, with a reference (the caller's), or null.
  TrellisDomain* findOpenDomain(const char* name);
  bool isDomainOpen(const TrellisDomain* domain) const;
  TrellisMenu* findMenu(const char* name) const;
  bool isMenuOpen(const TrellisMenu* menu) const;
  void openMenu(TrellisMenu* menu, const Core::kwHandle& externalObject, TrellisFunctional* focusOverride);
  void openMenuByName(const char* name, const Core::kwHandle& externalObject);
  // A copy of the first menu of the name, opened in the standard list; the
  // copy (the list holds it), or null.
  TrellisMenu* openMenuInstance(const char* name, const Core::kwHandle& externalObject);
  void closeMenu(int menuType, TrellisMenu* menu);
  void closeOpenMenu(TrellisMenu* menu);
  void closeMenuInstance(TrellisMenu* menu);
  void closeMenuByName(const char* name);
  void closeMenuInstances();
  void removeMenuFromQueue(TrellisMenu* menu);
  void changeActiveMenu(TrellisMenu* menu, TrellisMenu* previous);
  void giveFocus(TrellisFunctional* target, TrellisMenu* menu, int player);
  // Drops every hold the instance keeps on the object (a file that holds
  // it is being unloaded): its place in the menu collections and active
  // slots, among the active scenes, the widgets and the open domains.
  void forgetObject(Core::kwObject* object);
  // Hit tests for the scripts.
  bool isPointInsideAnyMenu(const Math::kwVec3f& point, bool ignoreVisibility);
  bool isPointStoppedByAnyMenu(const Math::kwVec3f& point, bool ignoreVisibility);

  // ---- Counts of the run (not reflected) ----
  // Menus of every type taken into a collection (instances included; a
  // notification dropped by the duplicate rule and a menu with no scene to
  // show are not counted).
  int getMenusOpened() const { return _menusOpened; }
  // Click hooks run (a scripted button's or a scripted list's onClick).
  int getClicksHandled() const { return _clicksHandled; }
  void countClick() { ++_clicksHandled; }

  // ---- Fields, in registration order ----
  TrellisRoot* _root = nullptr;                            // counted
  Core::kwObjectDirectory* _rootDir = nullptr;             // counted: the root file's directory
  bool _initialized = false;
  TrellisDomainList* _openDomains = nullptr;               // made: in opening order
  TrellisMenuList* _systemMenuQueue = nullptr;             // made: falling priority
  TrellisMenuList* _notificationQueue = nullptr;           // made: arrival order
  TrellisMenuList* _standardMenuList = nullptr;            // made: opening order
  TrellisMenu* _standardActiveMenu = nullptr;              // counted
  TrellisMenu* _systemActiveMenu = nullptr;                // counted
  TrellisMenu* _notificationActiveMenu = nullptr;          // counted
  TrellisSceneList* _activeSceneList = nullptr;            // made: drawn each frame
  TrellisSceneList* _toRemoveSceneList = nullptr;          // made
  TrellisCamera* _activeCamera = nullptr;                  // counted
  TrellisEventList* _eventQueue = nullptr;                 // made
  TrellisNonRefCountedScriptedCommonList* _scriptedObjects = nullptr;  // made; plain pointers
  TrellisNonRefCountedAnimationList* _animations = nullptr;            // made; plain pointers
  TrellisVisual* _sceneRoot = nullptr;                     // made (a TrellisKwVisual)
  TrellisVisualSystem* _visualSystem = nullptr;            // made (a TrellisKwVisualSystem)
  Core::kwHandle _preview;
  TrellisScreenFormat* _format = nullptr;                  // counted
  TrellisScreenFormatList* _formatList = nullptr;          // made
  TrellisBoxList* _trajectory = nullptr;                   // made
  TrellisInput* _input = nullptr;                          // made (the framework's UIInput)
  TrellisLoader* _loader = nullptr;                        // made
  float _frameDelta = 0.0f;                                // seconds of the current update
  TrellisFieldValuePool* _fieldValuePool = nullptr;        // made
  TrellisDebugMenu* _debugMenu = nullptr;                  // counted
  Math::kwVec3f _up{0.0f, 0.0f, 1.0f};
  bool _placeTopLevelSceneAtOrigin = false;                // read by nobody
  bool _threadedRender = false;
  Core::kwObjectList* _reaperList1 = nullptr;              // made: released at the next update
  Core::kwObjectList* _reaperList2 = nullptr;              // made: added this update
  Core::kwHandle _renderer;
  float _expectedResolutionX = 0.0f;
  float _expectedResolutionY = 0.0f;
  float _overrideResolutionX = 0.0f;
  float _overrideResolutionY = 0.0f;
  bool _saffrelIsRunning = false;
  TrellisNonRefCountedScriptedCommonList* _clickableObjects = nullptr;  // made; plain pointers

 private:
  void createScreenFormats();
  void chooseScreenFormat();
  void readSettings();
  void routeInput();
  void updateClickables();
  void runEventQueue();
  void removeScenes();
  void drawScenes();
  // The active slot of a menu type (null for another value).
  TrellisMenu** activeSlotOf(int menuType);
  TrellisMenuList* collectionOf(int menuType) const;
  void countOpened(const TrellisMenu* menu);

  int _menusOpened = 0;
  int _clicksHandled = 0;
};
