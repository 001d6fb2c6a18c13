/*
 * Loads the UI's root file and builds the start state, advances the UI by one step a frame, and
 * takes that state down again. A frame runs in a fixed order of input, click chain, widget
 * updates, event queue, scene removal and drawing, so what one stage queues can take effect in a
 * later stage of the same frame. The stages share the instance's lists, which the small add, queue
 * and remove methods fill between or during frames. Objects are kept for a draw thread only
 * between initialize and shutdown, because the reaper lists take nothing while _initialized is
 * false.
 */
#include "ui/instance/trellis_instance.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <utility>
#include <vector>

#include "core/io/objects/object_directory.h"
#include "core/object/containers/smart_pointer.h"
#include "core/object/handles/object_handle_manager.h"
#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"
#include "core/runtime/memory/core_startup.h"
#include "core/runtime/settings/registry.h"
#include "core/runtime/text/report.h"
#include "core/runtime/text/string_utils.h"
#include "render/context/render_context.h"
#include "ui/action/trellis_animation.h"
#include "ui/action/trellis_event.h"
#include "ui/functional/trellis_debug_menu.h"
#include "ui/functional/trellis_domain.h"
#include "ui/functional/trellis_menu.h"
#include "ui/instance/trellis_preview.h"
#include "ui/scripted/trellis_scripted_common.h"
#include "ui/visual/trellis_kw_visual.h"
#include "ui/visual/trellis_loader.h"
#include "ui/visual/trellis_scene.h"
#include "ui/visual/trellis_visual_system.h"

KW_REGISTER_CLASS(TrellisInstance, KW_FIELDS_TrellisInstance)

namespace {

// The built-in screen formats, in the order they are made and searched.
struct ScreenFormatRow {
  const char* name;
  float width;
  float height;
  float safePercent;
};
constexpr ScreenFormatRow kScreenFormats[] = {
    {"hiDef720", 1280.0f, 720.0f, 0.05f},     {"stdDef", 720.0f, 480.0f, 0.05f},
    {"iPhoneStdDef", 480.0f, 320.0f, 0.0f},  {"iPhoneRetinaDef", 960.0f, 640.0f, 0.0f},
    {"iPhone5Def", 1136.0f, 640.0f, 0.0f},   {"iPadStdDef", 1024.0f, 768.0f, 0.0f},
    {"iPadRetinaDef", 2048.0f, 1536.0f, 0.0f},
};

const char* const kEventBudgetSetting = "Trellis/@maxEventsPerUpdate";
constexpr int kDefaultEventBudget = 4096;

// The events one update (or one unload of a sender) may complete; more wait
// for the next update (reported once), so data whose events keep firing
// one another never holds the frame.
int gEventBudget = kDefaultEventBudget;
bool gEventBudgetReported = false;

// The flag is never cleared, so the warning appears once per run of the program, however many
// updates reach the limit.
void reportEventBudget() {
  if (gEventBudgetReported) return;
  gEventBudgetReported = true;
  Core::kwReportWarning("Trellis: more than %d UI events completed in one update; the rest wait for the next one "
                        "(setting \"%s\").",
                        gEventBudget, kEventBudgetSetting);
}

bool sameSize(float a, float b) { return std::fabs(a - b) <= 5e-7f; }

}  // namespace

// ---- Start-up ----

void TrellisInstance::initialize(const char* path) {
  Core::kwMemoryPool* pool = getMemoryPool();
  // 1. The root file.
  Core::kwObjectDirectory* directory = _loader != nullptr ? _loader->load(path, pool, 0) : nullptr;
  // The old directory goes only after the new load has returned. A failed load leaves _rootDir
  // null.
  Core::kwObjectRelease(_rootDir);
  _rootDir = directory;  // takes the loader's reference
  // 2. Its first root, else an empty one.
  if (directory != nullptr) {
    Core::kwObject* root = directory->getObjectByType(TrellisRoot::getClassMetaSafe(), 0);
    Trellis::replaceRef(_root, static_cast<TrellisRoot*>(root));
  }
  // The test is on _root and not on the load, so a root that is already set stays in use when no
  // directory came back.
  if (_root == nullptr) _root = TrellisRoot::instantiateFromPool(pool);
  // 3. The visual system.
  if (_visualSystem != nullptr) _visualSystem->init();
  // 4. The debug menu.
  Core::kwObjectRelease(_debugMenu);
  // The reference from creation stays in the field, so no release follows here, unlike the formats
  // in createScreenFormats, which a list holds.
  _debugMenu = TrellisDebugMenu::instantiateFromPool(pool);
  if (_debugMenu != nullptr) _debugMenu->setUpDebugMenu();
  // 5. The live-edit preview's handle (unresolved until a tool binds it).
  if (Core::kwObjectHandleManager* handles = Core::kwObjectHandleManager::getInstance()) {
    handles->getHandleForName(_preview, Core::kwHandleName(Core::kwName("dynamic"), Core::kwName("TrellisPreview")));
  }
  // 6. The field-value pool.
  if (_fieldValuePool != nullptr) {
    _fieldValuePool->setCapacity(64, pool);
    _fieldValuePool->_resetMode = false;
  }
  // 7 and 8. The screen formats and the one that fits the screen.
  createScreenFormats();
  // Needs both earlier steps: the list must be filled, and the visual system supplies the screen
  // size to compare with.
  chooseScreenFormat();
  // 9. The editor client's profile.
  const char* profile = Core::kwGetCoreStartupValues().configurationProfile;
  _saffrelIsRunning = profile != nullptr && Core::kwStrcmp(profile, "saffrelClient") == 0;
  // 10. The settings, each with the current value as default and nothing
  // written back.
  readSettings();
  // 11.
  _initialized = true;
}

void TrellisInstance::createScreenFormats() {
  if (_formatList == nullptr) return;
  Core::kwMemoryPool* pool = getMemoryPool();
  Core::kwObjectHandleManager* handles = Core::kwObjectHandleManager::getInstance();
  for (const ScreenFormatRow& row : kScreenFormats) {
    TrellisScreenFormat* format = TrellisScreenFormat::instantiateFromPool(pool);
    // A format that cannot be made is skipped and the rest still follow, so list positions need
    // not match the table's rows. chooseScreenFormat therefore looks for its default by name.
    if (format == nullptr) continue;
    format->_name = Core::kwStringRef(row.name);
    format->_bound = Math::kwVec2f(row.width, row.height);
    format->_screenSafePercent = row.safePercent;
    _formatList->append(format);
    if (handles != nullptr) {
      Core::kwHandle bound;
      handles->add(bound, format, Core::kwHandleName(Core::kwName("dynamic"), Core::kwName(row.name)), false);
    }
    format->release();  // the list holds it
  }
}

// Picks hiDef720 as the fallback, then lets the first format with the screen's size, in either
// orientation, replace it. A 640 by 960 screen takes iPhoneRetinaDef through the swapped
// comparison, while 1920 by 1080 matches no built-in row and keeps hiDef720. Without a visual
// system the size is 0 by 0, which also ends in the fallback. An empty list leaves _format as it
// was.
void TrellisInstance::chooseScreenFormat() {
  if (_formatList == nullptr || _formatList->getCount() == 0) return;
  TrellisScreenFormat* chosen = nullptr;
  for (int i = 0; i < _formatList->getCount(); ++i) {
    TrellisScreenFormat* format = _formatList->getAt(i);
    if (format != nullptr && format->_name == Core::kwStringRef("hiDef720")) {
      chosen = format;
      break;
    }
  }
  const float w = _visualSystem != nullptr ? _visualSystem->_screenWidthMain : 0.0f;
  const float h = _visualSystem != nullptr ? _visualSystem->_screenHeightMain : 0.0f;
  for (int i = 0; i < _formatList->getCount(); ++i) {
    TrellisScreenFormat* format = _formatList->getAt(i);
    if (format == nullptr) continue;
    const Math::kwVec2f& b = format->_bound;
    if ((sameSize(b.x, w) && sameSize(b.y, h)) || (sameSize(b.y, w) && sameSize(b.x, h))) {
      chosen = format;
      break;
    }
  }
  Trellis::replaceRef(_format, chosen);
}

void TrellisInstance::readSettings() {
  Core::kwRegistry* registry = Core::kwRegistry::getCurrent();
  if (registry == nullptr) return;
  registry->getFloat("Trellis/@expectedResolutionX", _expectedResolutionX, 0);
  registry->getFloat("Trellis/@expectedResolutionY", _expectedResolutionY, 0);
  // The two aspect ratio limits are statics of TrellisVisual, so they apply to all visuals and not
  // just to this instance's.
  registry->getFloat("Trellis/@minAutoscaleAspectRatio", TrellisVisual::_minAutoscaleAspectRatio, 0);
  registry->getFloat("Trellis/@maxAutoscaleAspectRatio", TrellisVisual::_maxAutoscaleAspectRatio, 0);
  int budget = kDefaultEventBudget;
  registry->getInt(kEventBudgetSetting, budget, 0);
  // A budget of 0 would stop runEventQueue before its first event on every update, so zero and
  // negative settings fall back to 4096.
  gEventBudget = budget > 0 ? budget : kDefaultEventBudget;
}

// ---- The frame ----

void TrellisInstance::update(float step) {
  // Holds a reference for the whole frame, so that a handler or script that lets go of the
  // instance cannot destroy it while the later stages still use its fields.
  Core::kwSmartPointer<TrellisInstance> self(this);
  // 1. The reaper lists: what was added two updates ago goes now.
  if (_threadedRender && _reaperList1 != nullptr && _reaperList2 != nullptr) {
    // Empty first, then swap. An object added to list 2 before update N moves to list 1 in update
    // N and is released at the start of update N+1. Swapping first would release it in update N,
    // while a draw thread may still need it.
    _reaperList1->removeAll();
    std::swap(_reaperList1, _reaperList2);
  }
  // 2. A step that is not a number (a script's) counts as none.
  _frameDelta = std::isfinite(step) ? step : 0.0f;
  // Input comes before the click chain is rebuilt, so isClickable, when asked by an input handler,
  // still answers from the previous update's chain.
  routeInput();
  updateClickables();
  // 5. Every registered widget.
  if (_scriptedObjects != nullptr) {
    // The count is read again on each turn, so a widget appended by another widget's update is
    // updated in this same frame.
    for (int i = 0; i < _scriptedObjects->getCount(); ++i) {
      if (TrellisScriptedCommon* widget = _scriptedObjects->getAt(i)) widget->update();
    }
  }
  // Events run after the widgets, so one queued by a widget can start this frame. Scene removal
  // follows, so a scene that an event takes out is not drawn again.
  runEventQueue();
  removeScenes();
  drawScenes();
}

// Offers input in falling order of claim: system menu, notification, then the active standard menu
// or, without one, the open domains. The smart pointers hold each menu, list and object through
// its handler, which may close or remove the very thing being handled.
void TrellisInstance::routeInput() {
  // 1. A system menu takes all input.
  if (_systemMenuQueue != nullptr && _systemMenuQueue->getCount() > 0) {
    Core::kwSmartPointer<TrellisMenu> head = _systemMenuQueue->getAt(0);
    if (!head) return;  // a null head: no input for anyone
    head->update();
    Core::kwSmartPointer<TrellisFunctionalList> objects = head->_activeMenuObjectList;
    for (int i = 0; objects && i < objects->getCount(); ++i) {
      Core::kwSmartPointer<TrellisFunctional> object = objects->getAt(i);
      if (object) object->handleEvents(true);
    }
    // Leaves even when the menu has no object list, so nothing below a queued system menu is
    // updated or handled here.
    return;
  }
  // 2. The head notification takes key input first.
  bool consumed = false;
  if (_notificationQueue != nullptr && _notificationQueue->getCount() > 0) {
    Core::kwSmartPointer<TrellisMenu> head = _notificationQueue->getAt(0);
    if (head) {
      head->update();
      consumed = head->handleEvents(true);
      // Checked after update and handleEvents, since either may ask for the pop. The local
      // reference keeps the menu alive through the close.
      if (head->_shouldPop) closeMenu(Trellis::eMT_Notification, nullptr);
    }
  }
  // 3. Then the active standard menu, else every open domain.
  if (_standardActiveMenu != nullptr) {
    Core::kwSmartPointer<TrellisMenu> menu = _standardActiveMenu;
    menu->update();
    Core::kwSmartPointer<TrellisFunctionalList> objects = menu->_activeMenuObjectList;
    for (int i = 0; objects && i < objects->getCount(); ++i) {
      Core::kwSmartPointer<TrellisFunctional> object = objects->getAt(i);
      // Objects are still called when the notification consumed the input; they then get false and
      // can do the rest of their handling.
      if (object) object->handleEvents(!consumed);
    }
  } else if (_openDomains != nullptr) {
    for (int i = 0; i < _openDomains->getCount(); ++i) {
      Core::kwSmartPointer<TrellisDomain> domain = _openDomains->getAt(i);
      if (domain) domain->handleEvents(!consumed);
    }
  }
}

// Rebuilds the chain from nothing. For example, widgets A, B and C at depths 2, 1 and 2, met in
// that order, give A, then B A, then B C A. If B lets clicks pierce and C does not, the chain is
// cut to B C and A cannot be clicked.
void TrellisInstance::updateClickables() {
  if (_clickableObjects == nullptr) return;
  _clickableObjects->removeAll();
  if (_scriptedObjects == nullptr) return;
  // Sorted by rising depth; a widget goes before the entries of equal depth
  // already listed. Each widget's depth is read once, into a list beside
  // the chain (main thread only).
  static std::vector<float> depths;
  depths.clear();
  for (int i = 0; i < _scriptedObjects->getCount(); ++i) {
    TrellisScriptedCommon* widget = _scriptedObjects->getAt(i);
    if (widget == nullptr || !widget->isMouseInside()) continue;
    const float depth = widget->getAbsolutePositionZ();
    // Entry i of depths belongs to entry i of _clickableObjects, so the position found in one list
    // is valid in the other. Both lists must be emptied together and receive the same insertions.
    const size_t low = static_cast<size_t>(std::lower_bound(depths.begin(), depths.end(), depth) - depths.begin());
    depths.insert(depths.begin() + static_cast<std::ptrdiff_t>(low), depth);
    if (static_cast<int>(low) == _clickableObjects->getCount()) {
      _clickableObjects->append(widget);
    } else {
      _clickableObjects->insert(static_cast<int>(low), widget);
    }
  }
  // The chain a click reaches: up to and including the first widget that
  // stops it.
  for (int i = 0; i < _clickableObjects->getCount(); ++i) {
    if (!_clickableObjects->getAt(i)->getClicksCanPierce()) {
      const int after = i + 1;
      // The arguments are a start and a count: with five entries and the stopper at position 1,
      // remove(2, 3) drops the last three. The guard skips the call when the stopper is already
      // last.
      if (after < _clickableObjects->getCount()) _clickableObjects->remove(after, _clickableObjects->getCount() - after);
      break;
    }
  }
}

// Advances the head until one needs more time, the queue is empty or the budget is spent. Nothing
// here removes a finished head: the loop relies on a completed event having left position 0, and
// one still there would be run again and use up the budget.
void TrellisInstance::runEventQueue() {
  if (_eventQueue == nullptr) return;
  int completed = 0;
  while (_eventQueue->getCount() > 0) {
    Core::kwSmartPointer<TrellisEvent> head = _eventQueue->getAt(0);
    if (!head) {
      _eventQueue->remove(0);
      continue;
    }
    // Tested before the head advances, so with a budget of 4096 the next event is not started at
    // all. Null entries are dropped above without being counted.
    if (completed >= gEventBudget) {
      reportEventBudget();
      return;
    }
    // Only the head advances; a running sequence holds up the rest.
    if (!head->updateSequence()) return;
    ++completed;
  }
}

void TrellisInstance::removeScenes() {
  if (_toRemoveSceneList == nullptr || _activeSceneList == nullptr) return;
  for (int i = 0; i < _toRemoveSceneList->getCount(); ++i) {
    // A scene may be listed here without being active, or be listed twice; the search then finds
    // nothing and the entry is skipped.
    const int at = _activeSceneList->find(_toRemoveSceneList->getAt(i));
    if (at >= 0) _activeSceneList->remove(at);
  }
  _toRemoveSceneList->removeAll();
}

void TrellisInstance::drawScenes() {
  // Must precede the box set-up, because getScreenWidth and getScreenHeight read the size this
  // call brings up to date unless an override is set.
  if (_visualSystem != nullptr) _visualSystem->updateScreenSize();
  if (_sceneRoot != nullptr) {
    if (TrellisBox* box = _sceneRoot->_box) {
      box->_fullTransform = Math::kwMatrix44f(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
      box->_width = getScreenWidth();
      box->_height = getScreenHeight();
    }
    _sceneRoot->clearScene();
  }
  // Taken once before the loop, so all active scenes get the same answer; the flag itself is
  // cleared after the last one.
  const bool refresh = _visualSystem != nullptr && _visualSystem->_dirty;
  if (_activeSceneList != nullptr) {
    Core::kwSmartPointer<TrellisVisual> root = _sceneRoot;
    for (int i = 0; i < _activeSceneList->getCount(); ++i) {
      Core::kwSmartPointer<TrellisScene> scene = _activeSceneList->getAt(i);
      if (!scene) continue;
      // Sent before update, so the scene knows of the change when it updates and is then built.
      if (refresh) scene->raiseEventRecursive(TrellisVisualEventDirty::getClassMetaSafe());
      scene->update();
      // Without a scene root the scenes still update, but nothing is built.
      if (root) scene->buildScene(root.get());
    }
  }
  if (_visualSystem != nullptr) _visualSystem->_dirty = false;
}

// ---- Shut-down ----

void TrellisInstance::shutdown() {
  Core::kwSmartPointer<TrellisInstance> self(this);
  // Cleared first, so addToReaperList takes in nothing that the following steps let go of.
  _initialized = false;
  Trellis::releaseAndClear(_debugMenu);
  Trellis::releaseAndClear(_systemActiveMenu);
  Trellis::releaseAndClear(_notificationActiveMenu);
  Trellis::releaseAndClear(_standardActiveMenu);
  // The collections go with the instance, but a menu still open holds its
  // focus holders, itself among them, which its Deactivate would have let go
  // of: without this the menu would outlive the instance.
  for (TrellisMenuList* list : {_standardMenuList, _systemMenuQueue, _notificationQueue}) {
    for (int i = 0; list != nullptr && i < list->getCount(); ++i) {
      TrellisMenu* menu = list->getAt(i);
      if (menu != nullptr && menu->_activeMenuObjectList != nullptr) menu->_activeMenuObjectList->removeAll();
    }
  }
  if (_visualSystem != nullptr) _visualSystem->shutdown();
  Trellis::releaseAndClear(_sceneRoot);
  // The casts give the four lists one common pointer type, which the braced list needs. A null
  // list stays null and is skipped.
  for (Core::kwObjectList* list : {static_cast<Core::kwObjectList*>(_activeSceneList),
                                   static_cast<Core::kwObjectList*>(_toRemoveSceneList),
                                   static_cast<Core::kwObjectList*>(_trajectory),
                                   static_cast<Core::kwObjectList*>(_eventQueue)}) {
    if (list != nullptr) list->removeAll();
  }
  if (_scriptedObjects != nullptr) _scriptedObjects->removeAll();
  if (_animations != nullptr) _animations->removeAll();
  Trellis::releaseAndClear(_root);
  if (_loader != nullptr) {
    // The loader gets the directory while the field still holds its reference, which is dropped
    // last.
    _loader->unload(_rootDir);
    _loader->unloadAll();
  }
  Trellis::releaseAndClear(_rootDir);
}

// ---- Screen, renderer, reaper ----

Render::kwRenderer* TrellisInstance::getRenderer() {
  Render::kwRenderer* renderer = Trellis::resolve<Render::kwRenderer>(_renderer);
  if (renderer == nullptr) {
    if (const Render::kwRenderContext* context = Render::kwRenderContext::findInstance()) renderer = context->getRenderer();
  }
  // Taken for both sources, so the caller releases the result in the same way wherever it came
  // from.
  Core::kwObjectAddRef(renderer);
  return renderer;
}

void TrellisInstance::addToReaperList(Core::kwObject* object) {
  if (object != nullptr && _initialized && _threadedRender && _reaperList2 != nullptr) _reaperList2->append(object);
}

void TrellisInstance::buildIntoSceneRoot(TrellisVisual* visual) {
  if (visual != nullptr && _sceneRoot != nullptr) visual->buildScene(_sceneRoot);
}

// ---- Scenes, events, widgets ----

void TrellisInstance::addActiveScene(TrellisScene* scene) {
  if (scene == nullptr || _activeSceneList == nullptr) return;
  if (_activeSceneList->find(scene) < 0) _activeSceneList->append(scene);
  // With one removal pending, adding the scene again cancels it; otherwise the next removeScenes
  // would take out a scene that was just asked for.
  if (_toRemoveSceneList != nullptr) {
    const int at = _toRemoveSceneList->find(scene);
    if (at >= 0) _toRemoveSceneList->remove(at);
  }
}

// Only notes the wish, so the active list does not change under a loop that walks it. A request
// made while scenes are drawn takes effect in the next update.
void TrellisInstance::removeActiveScene(TrellisScene* scene) {
  if (scene != nullptr && _toRemoveSceneList != nullptr) _toRemoveSceneList->append(scene);
}

void TrellisInstance::queueEvent(TrellisEvent* event) {
  if (event != nullptr && _eventQueue != nullptr) _eventQueue->append(event);
}

void TrellisInstance::dequeueEvent(TrellisEvent* event) {
  if (_eventQueue == nullptr) return;
  const int at = _eventQueue->find(event);
  if (at >= 0) _eventQueue->remove(at);
}

// Goes through the whole queue and not just its head, so the sender's events finish ahead of other
// senders' events that were queued earlier.
void TrellisInstance::runEventsOfSender(Core::kwObject* object) {
  if (object == nullptr || _eventQueue == nullptr) return;
  // Completing an event may drop the last other reference to the sender, whose address is still
  // compared on later turns.
  Core::kwSmartPointer<Core::kwObject> keep(object);
  int completed = 0;
  for (int i = 0; i < _eventQueue->getCount();) {
    Core::kwSmartPointer<TrellisEvent> event = _eventQueue->getAt(i);
    if (!event || event->_sender.getObject() != object) {
      ++i;
      continue;
    }
    // The count is local, so this call has a budget of its own beside the update's. With a budget
    // of 2, two events complete and a third is left in the queue.
    if (completed++ >= gEventBudget) {
      reportEventBudget();
      return;
    }
    // Ended at once whatever the step, so a zero step never loops; the
    // same position is examined again.
    event->complete();
  }
}

void TrellisInstance::addScriptedObject(TrellisScriptedCommon* widget) {
  if (widget != nullptr && _scriptedObjects != nullptr) _scriptedObjects->append(widget);
}

void TrellisInstance::removeScriptedObject(TrellisScriptedCommon* widget) {
  if (_scriptedObjects == nullptr) return;
  const int at = _scriptedObjects->find(widget);
  if (at >= 0) _scriptedObjects->remove(at);
}

// Returns the first match in list order. The pointer carries no reference, unlike the one from
// getRenderer, so the caller must not release it.
TrellisAnimation* TrellisInstance::findAnimation(const char* name) const {
  if (_animations == nullptr || name == nullptr) return nullptr;
  for (int i = 0; i < _animations->getCount(); ++i) {
    TrellisAnimation* animation = _animations->getAt(i);
    // The same interned text, or equal characters (case-sensitive).
    if (animation != nullptr && animation->_name.get() != nullptr && Core::kwStrcmp(animation->_name.get(), name) == 0) {
      return animation;
    }
  }
  return nullptr;
}

// True for a widget that was under the pointer, and not behind one that stops clicks, when
// updateClickables last ran.
bool TrellisInstance::isClickable(const TrellisScriptedCommon* widget) const {
  return _clickableObjects != nullptr && _clickableObjects->find(widget) >= 0;
}

void TrellisInstance::setInputEnabled(bool enabled) {
  if (_input != nullptr) _input->_enabled = enabled;
}

void TrellisInstance::setPlayerInputEnabled(int player, bool enabled) {
  // The switch applies to the player that resolvePrimary returns, which may differ from the number
  // passed in.
  if (_input != nullptr) _input->setPlayerEnabled(_input->resolvePrimary(player), enabled);
}
