/*
 * Runs a scrolling list widget for scripts: a fixed set of item scenes, made as instances of one
 * template scene, is laid out in a grid and shows a moving window of a longer data list.
 * Activation makes the list and its scene and runs the script's onInitialize; a layout must exist
 * before input or scrolling does anything. Each update passes pointer and buttons through an idle,
 * clicked and dragging state, which sets a scroll speed; with per-pixel dragging that speed moves
 * the items and steps the data when a line has passed. Scroll amount, cycled flag, times cycled
 * and the list's selected index together describe the position, so they have to change together.
 * Hooks run script code that may drop the list or its scene, hence the repeated null checks.
 */
#include "ui/scripted/trellis_scripted_list.h"

#include <cmath>
#include <cstdio>

#include "core/object/handles/handle.h"
#include "core/object/handles/handle_name.h"
#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"
#include "core/runtime/settings/registry.h"
#include "core/runtime/text/report.h"
#include "core/utils/data_binding.h"
#include "core/utils/data_transform.h"
#include "script/bindings/binding_support.h"
#include "ui/action/trellis_action.h"
#include "ui/action/trellis_actions.h"
#include "ui/action/trellis_animation.h"
#include "ui/action/trellis_event.h"
#include "ui/functional/trellis_list.h"
#include "ui/functional/trellis_list_scene.h"
#include "ui/functional/trellis_menu.h"
#include "ui/instance/trellis_instance.h"
#include "ui/scripted/trellis_script_dispatch.h"
#include "ui/scripted/trellis_scripted_natives.h"
#include "ui/visual/trellis_2d_visuals.h"
#include "ui/visual/trellis_scene.h"
#include "ui/visual/trellis_visual_system.h"

using namespace DotNet;
using TrellisScript::Arg;
using TrellisScript::Hook;
using TrellisScript::Param;

namespace {

// Stores a counted reference in a field. The count swap comes first, while the field still holds
// the old object; assigning earlier would lose the pointer whose reference has to be given up.
template <class T>
void hold(T*& field, T* object) {
  Core::kwObjectReplaceRef(field, object);
  field = object;
}

// Base bodies of the script hooks. They are registered as natives at the end and also given to the
// Hook records below, so a script class without its own version of a hook has one that does
// nothing.
int nListOnInitialize(DotNetMethodCall*, DotNetThread*, DotNetData*) { return kDotNetExitReturnVoid; }
int nListOnDeinitialize(DotNetMethodCall*, DotNetThread*, DotNetData*) { return kDotNetExitReturnVoid; }
int nListOnUpdate(DotNetMethodCall*, DotNetThread*, DotNetData*) { return kDotNetExitReturnVoid; }
int nListOnClick(DotNetMethodCall*, DotNetThread*, DotNetData*) { return kDotNetExitReturnVoid; }
int nListOnPress(DotNetMethodCall*, DotNetThread*, DotNetData*) { return kDotNetExitReturnVoid; }
int nListOnRelease(DotNetMethodCall*, DotNetThread*, DotNetData*) { return kDotNetExitReturnVoid; }
int nListOnFocus(DotNetMethodCall*, DotNetThread*, DotNetData*) { return kDotNetExitReturnVoid; }

// The one table of hook records, constant-initialised, so that the first call needs no set-up. The
// argument lists must agree with what run passes: a single int for the hooks with an index,
// nothing for the others.
const Hook& hook(int which) {
  static constinit const Hook hooks[] = {
      Hook("onInitialize", &nListOnInitialize),           Hook("onDeinitialize", &nListOnDeinitialize),
      Hook("onUpdate", &nListOnUpdate),                   Hook("onClick", &nListOnClick, {Param::kInt}),
      Hook("onPress", &nListOnPress, {Param::kInt}),      Hook("onRelease", &nListOnRelease, {Param::kInt}),
      Hook("onFocus", &nListOnFocus, {Param::kInt}),
  };
  // The index is not checked; it has to be one of the enum constants below.
  return hooks[which];
}
// The order is the order of the records in hook(); a hook added to one must be added at the same
// place in the other.
enum { kHookInitialize, kHookDeinitialize, kHookUpdate, kHookClick, kHookPress, kHookRelease, kHookFocus };

// Sends a hook to the widget's script class. A null index means a hook without arguments, so an
// index of 0 or -1 is still passed on as a real argument.
void run(TrellisScriptedList* self, int which, const int* index = nullptr) {
  if (index == nullptr) {
    TrellisScript::dispatch(self, self->getScriptClass(), hook(which));
    return;
  }
  // The argument lives on this stack frame and is passed by address, so it is good just for the
  // length of the dispatch.
  const Arg arg = Arg::integer(*index);
  TrellisScript::dispatch(self, self->getScriptClass(), hook(which), &arg);
}

// Null when there is no UI instance or it has no input, which the callers test for.
TrellisInput* uiInput() {
  TrellisInstance* ui = TrellisInstance::findInstance();
  return ui != nullptr ? ui->_input : nullptr;
}

// The outputs are set before the input is asked, so without one the pointer reads as resting at
// the origin with nothing pressed.
void listPointerState(Math::kwVec2f& p, bool& down, bool& pressed) {
  p = Math::kwVec2f(0.0f, 0.0f);
  down = pressed = false;
  if (TrellisInput* input = uiInput()) input->getPointerState(p, down, pressed);
}

}  // namespace

// The largest number of item scenes a layout may build. The setting replaces the default of 1024
// when the registry has it; a setting of 0 or below falls back to 1024, so the answer is positive.
int TrellisScriptedList::getItemSceneBudget() {
  int budget = 1024;
  if (Core::kwRegistry* registry = Core::kwRegistry::getCurrent()) registry->getInt("Trellis/@listItemSceneBudget", budget);
  return budget > 0 ? budget : 1024;
}

// ---- Hooks ----

void TrellisScriptedList::onInitialize() { run(this, kHookInitialize); }
// Called at the start of deactivate, before anything is taken down, so the script can still read
// the list.
void TrellisScriptedList::onDeinitialize() { run(this, kHookDeinitialize); }
void TrellisScriptedList::onUpdate() { run(this, kHookUpdate); }
// The click is counted on the UI instance before the script hears of it, and is counted whether or
// not the script class handles the hook.
void TrellisScriptedList::onClick(int index) {
  if (TrellisInstance* ui = TrellisInstance::findInstance()) ui->countClick();
  run(this, kHookClick, &index);
}
void TrellisScriptedList::onPress(int index) { run(this, kHookPress, &index); }
void TrellisScriptedList::onRelease(int index) { run(this, kHookRelease, &index); }
// Sent from the button path in handleIdle with the list's new selected index; pointer input does
// not send it.
void TrellisScriptedList::onFocus(int index) { run(this, kHookFocus, &index); }

// ---- Derived quantities ----

int TrellisScriptedList::itemCount() const { return _list != nullptr ? _list->getItemCount() : 0; }
// The number of item scenes built, not of data items (that is itemCount). It is 0 without a list
// scene, so loops up to it may use _listScene without a check of their own.
int TrellisScriptedList::children() const {
  return _listScene != nullptr && _listScene->_children != nullptr ? _listScene->_children->getCount() : 0;
}
// The widget's visual is the scene of its whole menu, not the list's own scene. Depth is therefore
// taken from the template in getAbsolutePositionZ.
TrellisVisual* TrellisScriptedList::getVisual() const {
  return _parentMenu != nullptr ? _parentMenu->getAssociatedScene(false) : nullptr;
}
// The factors from layout units to screen units. They stay 1 without a visual, so that products
// and quotients with them change nothing.
void TrellisScriptedList::deviceScale(float& sx, float& sy) const {
  sx = sy = 1.0f;
  if (TrellisVisual* v = getVisual()) v->getDeviceAutoScale(sx, sy);
}
// The mean of this frame's time and a thirtieth of a second, which softens the effect of uneven
// frames on drag and damping. A frame of 1/60 s gives (0.01667 + 0.03333) / 2 = 0.025; a missing
// or non-finite frame time counts as 0 and gives about 0.0167.
float TrellisScriptedList::frameFactor() const {
  TrellisInstance* ui = TrellisInstance::findInstance();
  const float delta = ui != nullptr && std::isfinite(ui->_frameDelta) ? ui->_frameDelta : 0.0f;
  return (delta + 1.0f / 30.0f) / 2.0f;
}
// Turns the place of an item scene into the index of the data it shows now. With the window at
// offset 5, item scene 2 shows data index 7; a miss (-1) stays -1.
int TrellisScriptedList::dataIndexOf(int item) const {
  return item < 0 || _listScene == nullptr ? -1 : _listScene->_offset + item;
}
// The place of the first item scene, in child order, that the point hits, or -1. Where items
// overlap the earlier child wins, and the answer still needs dataIndexOf before it means a data
// item.
int TrellisScriptedList::itemUnderPointer(const Math::kwVec2f& p) const {
  const int n = children();
  for (int i = 0; i < n; ++i) {
    TrellisVisual* item = _listScene->_children->getAt(i);
    if (item != nullptr && item->hitTest(Math::kwVec3f(p.x, p.y, 0.0f), false, true)) return i;
  }
  return -1;
}
// Where the list scene is hung: two levels above the template, so that it stands beside the
// template's parent, whose frame createLayout copies. A template less deep in the tree falls back
// to the menu's scene, which may be null.
TrellisVisual* TrellisScriptedList::container() const {
  TrellisVisual* parent = _templateScene != nullptr ? _templateScene->getParent() : nullptr;
  TrellisVisual* grand = parent != nullptr ? parent->getParent() : nullptr;
  return grand != nullptr ? grand : getVisual();
}
// The list comes first, so that the bindings are evaluated against the window it has just moved
// to.
void TrellisScriptedList::refreshData() {
  if (_list != nullptr) _list->update();
  Utils::kwUpdateDataBindings(Utils::kwDataBindingManager::findInstance());
}

// ---- Activation ----

void TrellisScriptedList::activate() {
  // Set before the early returns below, so a widget without a template still counts as active;
  // update then checks the list and its scene for itself.
  _activated = true;
  Core::kwMemoryPool* pool = getMemoryPool();
  // Made only when missing: deactivate can leave the list scene in place for the next activation.
  if (_list == nullptr) _list = TrellisList::instantiateFromPool(pool);
  if (_listScene == nullptr) _listScene = TrellisListScene::instantiateFromPool(pool);
  if (_templateScene == nullptr || _list == nullptr || _listScene == nullptr) return;
  // The script normally makes its layout in this hook, which needs the list and its scene to exist
  // already. The members are tested again afterwards because the hook may have changed them.
  onInitialize();
  if (_list == nullptr || _listScene == nullptr || _templateScene == nullptr) return;  // the script dropped them
  _list->_parent.assignObject(_parentMenu);
  // Without a host that has children the list scene hangs nowhere, but activation still goes on.
  if (TrellisVisual* host = container(); host != nullptr && host->_children != nullptr) host->_children->append(_listScene);
  // Puts an extra menu of the system type in front of the list's children and makes the list its
  // parent.
  if (TrellisMenu* focus = TrellisMenu::instantiateFromPool(pool)) {
    focus->_menuType = Trellis::eMT_System;
    Core::kwObject* const first[] = {focus};
    if (_list->_children != nullptr) {
      _list->_children->insert(0, 1, first);
      _list->setParentOf(focus);
    }
    // Gives up the reference from its creation; from here on the list's children keep the menu.
    Core::kwObjectRelease(focus);
  }
  // Set before the scene opens and is updated, so that places beyond the end of the data are
  // already hidden on the first update.
  _listScene->_hideEmptyScenes = true;
  // The menu opened its scene before its widgets activate: the item scenes
  // made since are opened here, and the template, which only lends them
  // its tree, is closed so that it draws nothing of its own.
  _listScene->activate();
  _listScene->open();
  _templateScene->close();
  // Selects the first item before the first update, so that list, scene and bindings start out
  // from the same place.
  _list->setFocusItem(0, true, false);
  _listScene->update();
  refreshData();
  // Comes last because it rewinds the list and pages it forward, refreshing data on the way. It
  // does nothing when the script made no layout, and a saved position of 0 or less needs no
  // restoring.
  if (_savePosition && _oldScrollPosition > 0.0f) setTotalScrollAmount(_oldScrollPosition);
}

// Takes down what activate built, in an order that lets the script see it whole and keeps the
// scroll position for the next activation.
void TrellisScriptedList::deactivate() {
  onDeinitialize();
  // Kept whether or not _savePosition is set, since that flag is read on activation. Without a
  // layout the position is 0, so an older one is not restored by mistake.
  _oldScrollPosition = hasLayout() ? getTotalScrollAmount() : 0.0f;
  // Takes the bindings made by createDataBinding off the template, which outlives the list;
  // otherwise every new activation would add them to it once more. Bindings the template had from
  // elsewhere stay.
  if (_runtimeDataBinds != nullptr) {
    Utils::kwDataBindingList* bindings = _templateScene != nullptr ? _templateScene->_dataBindingList : nullptr;
    for (int i = 0; bindings != nullptr && i < _runtimeDataBinds->getCount(); ++i) {
      const int at = bindings->find(_runtimeDataBinds->getAt(i));
      if (at >= 0) bindings->removeUnordered(at);
    }
    // Emptied even when the template or its binding list is gone, so that no old binding is looked
    // for next time.
    _runtimeDataBinds->removeAll();
  }
  if (_listScene != nullptr) {
    // The list scene leaves its host before it is deactivated and released, since activate appends
    // it anew.
    if (TrellisVisual* host = container(); host != nullptr && host->_children != nullptr) {
      const int at = host->_children->find(_listScene);
      if (at >= 0) host->_children->removeUnordered(at);
    }
    _listScene->deactivate();
    // When _enableVollmereHacks is set the scene and its items survive, and the next createLayout
    // finds children and reuses them instead of building.
    if (!_enableVollmereHacks) Core::kwObjectReleaseAndClear(_listScene);
  }
  // The list itself is not kept in either case, so contents set with setListContents have to be
  // set again after the next activation.
  if (_list != nullptr) {
    _list->deactivate();
    Core::kwObjectReleaseAndClear(_list);
  }
  _activated = false;
}

// ---- Layout ----

bool TrellisScriptedList::createLayout(int orientation, int spacing, int count) {
  // One line of items along the scroll direction. Vertical with spacing 8 and count 5 becomes gaps
  // 0 and 8 with 1 column and 5 rows; otherwise gaps 8 and 0 with 5 columns and 1 row.
  return orientation == Trellis::kVertical ? createLayout(orientation, 0, spacing, 1, count)
                                           : createLayout(orientation, spacing, 0, count, 1);
}

// Lays out the grid, building the item scenes the first time and reusing them later. It returns
// false without changing the widget when something is missing, the counts or spacing do not fit,
// or the build would exceed the budget.
bool TrellisScriptedList::createLayout(int orientation, int gapX, int gapY, int xCount, int yCount) {
  TrellisScene* item = _templateScene;
  if (item == nullptr || _list == nullptr || _listScene == nullptr) return false;
  const bool isVertical = orientation == Trellis::kVertical;
  const int W = static_cast<int>(item->_width), H = static_cast<int>(item->_height);
  // The distance between lines along the scroll direction, worked out in 64 bits so that a huge
  // gap cannot wrap round before the range check. An item 40 high with gap 8 gives 48; a negative
  // gap is accepted while the sum stays positive.
  const long long spacing = isVertical ? static_cast<long long>(H) + gapY : static_cast<long long>(W) + gapX;
  long long lines = isVertical ? yCount : xCount;
  const long long across = isVertical ? xCount : yCount;
  // A spacing of at least 1 matters beyond this method: the drag code divides by it.
  if (xCount <= 0 || yCount <= 0 || spacing <= 0 || spacing > INT32_MAX) return false;
  // Dragging by pixels shows parts of two lines at the ends, so one line more than the visible
  // count is needed to fill the gap. Five visible rows get six lines of scenes.
  if (_usePerPixelDragging) ++lines;
  // Counts the spare line as well: 4 columns by 5 rows with per-pixel dragging asks for 4 * 6 = 24
  // scenes. A layout that reuses its scenes builds nothing and is not measured.
  if (children() == 0 && across * lines > getItemSceneBudget()) {
    Core::kwReportWarning("TrellisScriptedList: a layout of %lld item scenes is refused (the budget is %d).",
                          across * lines, getItemSceneBudget());
    return false;
  }
  // Nothing was stored before this point, so a refused layout leaves the previous one in force.
  _xCount = xCount;
  _yCount = yCount;
  // The list scene takes over the frame of the template's parent, so that item positions copied
  // from the template mean the same under both.
  if (TrellisVisual* frame = item->getParent()) {
    TrellisListScene* s = _listScene;
    s->_x = frame->_x, s->_y = frame->_y, s->_z = frame->_z, s->_height = frame->_height, s->_width = frame->_width;
    s->_xPivot = frame->_xPivot, s->_yPivot = frame->_yPivot, s->_xAnchor = frame->_xAnchor;
    s->_yAnchor = frame->_yAnchor;
    s->markDirty();
  }
  // The cast loses nothing, as the range was checked above.
  _spacing = static_cast<int>(spacing);
  const int crossStep = isVertical ? W + gapX : H + gapY;
  const int n = itemCount();
  // True when the data fits the visible grid without the spare line: with 1 column and 5 rows, 5
  // items are a short list and 6 are not. It is worked out just for per-pixel dragging.
  if (_usePerPixelDragging) _shortList = n < xCount * yCount + 1;
  _list->_linkedTrellisListScene.assignObject(_listScene);
  // With a scene for every data item there is nothing to page, and the scroll rests at 0.
  // Otherwise it starts a hair under one spacing with the flag off: for 48 that is 47.99, which
  // positionItems turns into an offset of -0.01, and the amount stays below the full spacing at
  // which updateScrolling steps whole lines.
  if (across * lines >= n) {
    _scrollAmount = 0.0f;
    _cycledOffset = true;
  } else {
    _scrollAmount = static_cast<float>(_spacing) - 0.01f;
    _cycledOffset = false;
  }
  _timesCycled = 0;
  // Remembered before the loop, because children() is no longer 0 after it and the region code
  // below still needs to know.
  const bool built = children() == 0;
  if (built) {
    // Lines run along the scroll direction and positions across it, so child i lies in line i /
    // across. positionItems relies on that order.
    for (long long line = 0; line < lines; ++line) {
      float cross = 0.0f;
      const float along = static_cast<float>(line) * static_cast<float>(_spacing);
      for (long long pos = 0; pos < across; ++pos) {
        TrellisScene* scene = TrellisScene::instantiateFromPool(getMemoryPool());
        // Ends this line only; the following lines are still tried.
        if (scene == nullptr) break;
        _listScene->_children->append(scene);
        // The template has to be in place before initialize, since the new scene is an instance of
        // its tree.
        hold(scene->_instanceOriginal, item);
        scene->initialize();
        scene->_x = item->_x + (isVertical ? cross : along);
        scene->_y = item->_y + (isVertical ? along : cross);
        scene->_z = item->_z;
        scene->_xPivot = item->_xPivot, scene->_yPivot = item->_yPivot;
        scene->_xAnchor = item->_xAnchor, scene->_yAnchor = item->_yAnchor;
        scene->_height = item->_height, scene->_width = item->_width;
        scene->_parent.assignObject(_listScene);
        scene->markDirty();
        // The list scene's children hold the item now, so the reference from its creation is given
        // up.
        Core::kwObjectRelease(scene);
        cross += static_cast<float>(crossStep);
      }
    }
    _listScene->initialize();
  } else if (_usePerPixelDragging) {
    // Reused scenes may show any part of the data. The list is walked back to its first item and
    // the offset cleared, to match the scroll state reset above.
    _scrollSpeed = _bufferedScrollSpeed = 0.0f;
    for (int i = _list->_selectedIndex; i > 0; --i) _list->cycle(-1, true);
    _listScene->_offset = 0;
    positionItems();
  }
  _orientation = orientation;
  if (_usePerPixelDragging && (built || !_enableVollmereHacks)) {
    TrellisInstance* ui = TrellisInstance::findInstance();
    // The region depends on placed transforms, so the new scenes are put into the scene root and
    // the visual is updated before scale and placement are read.
    if (ui != nullptr && ui->_sceneRoot != nullptr) ui->buildIntoSceneRoot(_listScene);
    TrellisVisual* visual = getVisual();
    if (visual != nullptr) visual->update();
    float sx = 1.0f, sy = 1.0f;
    deviceScale(sx, sy);
    // The size of the visible grid, without the spare line, plus the scissor margins, in screen
    // units. Three columns 100 wide with gap 10 take 3 * 110 - 10 = 320; margins of 5 on both
    // sides make 330, and a scale of 2 makes 660.
    _screenDimensions = Math::kwVec2f(
        sx * (static_cast<float>(xCount) * (static_cast<float>(gapX) + item->_width) - static_cast<float>(gapX)) +
            sx * (_scissorLeft + _scissorRight),
        sy * (static_cast<float>(yCount) * (static_cast<float>(gapY) + item->_height) - static_cast<float>(gapY)) +
            sy * (_scissorTop + _scissorBottom));
    if (visual != nullptr) visual->update();
    placeRegion();
  }
  return true;
}

// The translation of the template's placed transform, or the origin when the template has not been
// given a box.
Math::kwVec2f TrellisScriptedList::templatePlacement() const {
  if (_templateScene == nullptr || _templateScene->_box == nullptr) return Math::kwVec2f(0.0f, 0.0f);
  const Math::kwMatrix44f& placed = _templateScene->_box->_fullTransform;
  return Math::kwVec2f(placed.m[3][0], placed.m[3][1]);
}

// Moves the clip and hit region to where the template now stands, keeping the size createLayout
// worked out.
void TrellisScriptedList::placeRegion() {
  if (_templateScene == nullptr || _listScene == nullptr) return;
  float sx = 1.0f, sy = 1.0f;
  deviceScale(sx, sy);
  // Kept without the margins, so that updateInput can compare it directly with a fresh placement
  // and skip this work while nothing has moved.
  _regionPlacedAt = templatePlacement();
  _screenTopLeft = Math::kwVec2f(_regionPlacedAt.x - sx * _scissorLeft, _regionPlacedAt.y - sy * _scissorTop);
  // The UI's screen space has y up from the bottom, as the scissor has: the
  // region's corner nearest the origin is the template's placed corner.
  const float g = _screenScale;
  // The scissor gets the region times _screenScale; the members stay unscaled because
  // isClickInsideList compares them with the pointer.
  _listScene->setScissorRegion(Math::kwVec2f(g * _screenTopLeft.x, g * _screenTopLeft.y),
                               Math::kwVec2f(g * _screenDimensions.x, g * _screenDimensions.y));
}

// Places the items from the scroll state. Just the coordinate along the scroll direction is
// written; the other one keeps its value from createLayout.
void TrellisScriptedList::positionItems() {
  if (_templateScene == nullptr || !hasLayout()) return;
  // With the flag off the items stand one spacing further back, so that the first line can slide
  // in from before the template's place. Amount 30 with spacing 48 gives -18 with the flag off and
  // 30 with it on.
  const float x = _cycledOffset ? _scrollAmount : _scrollAmount - static_cast<float>(_spacing);
  const int n = children();
  for (int i = 0; i < n; ++i) {
    TrellisVisual* item = _listScene->_children->getAt(i);
    if (item == nullptr) continue;
    if (vertical()) {
      item->_y = _templateScene->_y + static_cast<float>(_spacing) * static_cast<float>(i / _xCount) + x;
    } else {
      item->_x = _templateScene->_x + static_cast<float>(_spacing) * static_cast<float>(i / _yCount) + x;
    }
    item->markDirty();
  }
}

// Has an effect only while there is a list, so the script must call it between activation and
// deactivation.
void TrellisScriptedList::setListContents(Core::kwObject* contents) {
  if (_list != nullptr) _list->_gameData.assignObject(contents);
}

void TrellisScriptedList::createDataBinding(const char* fieldPath, const char* nameSpace, const char* name,
                                            const char* targetField) {
  // Makes a binding at run time that carries one field of the template's _dataBind object, reached
  // by a field path, to a field of a named UI object. It does nothing when the template, the
  // target or a usable target field is missing.
  if (_templateScene == nullptr || _runtimeDataBinds == nullptr) return;
  Core::kwObject* target = findAnimation(nameSpace, name);
  if (target == nullptr) return;
  const char* field = targetField;
  // Without a field name the target's type decides: sprites take a material and texts take a text.
  // Other types have no default, so the call ends.
  if (field == nullptr || field[0] == '\0') {
    if (target->isOfType(Trellis2DSprite::getClassMetaSafe()) || target->isOfType(TrellisSprite::getClassMetaSafe())) {
      field = "_material";
    } else if (target->isOfType(Trellis2DText::getClassMetaSafe()) || target->isOfType(TrellisText::getClassMetaSafe())) {
      field = "_text";
    } else {
      return;
    }
  }
  Core::kwMemoryPool* pool = getMemoryPool();
  Core::kwSmartPointer<Utils::kwDataBinding> binding(Utils::kwDataBinding::instantiateFromPool(pool));
  Core::kwSmartPointer<Utils::kwDataBindingEntity> destination(Utils::kwDataBindingEntity::instantiateFromPool(pool));
  Core::kwSmartPointer<Utils::kwDataBindingEntity> source(Utils::kwDataBindingEntity::instantiateFromPool(pool));
  Core::kwSmartPointer<Utils::kwDataTransformList> transforms(Utils::kwDataTransformList::instantiateFromPool(pool));
  Core::kwSmartPointer<Utils::kwDataTransformStringFieldAccessor> accessor(
      Utils::kwDataTransformStringFieldAccessor::instantiateFromPool(pool));
  // The smart pointers hold references of their own, so the ones from creation are dropped here.
  // This is done before the test for failed allocations, so that an early return leaves nothing
  // behind.
  for (Core::kwObject* made : {static_cast<Core::kwObject*>(binding.get()), static_cast<Core::kwObject*>(destination.get()),
                               static_cast<Core::kwObject*>(source.get()), static_cast<Core::kwObject*>(transforms.get()),
                               static_cast<Core::kwObject*>(accessor.get())}) {
    Core::kwObjectRelease(made);
  }
  if (!binding || !destination || !source || !transforms || !accessor) return;
  destination->_objectHandle.assignObject(target);
  destination->_fieldName = Core::kwStringRef(field);
  source->_objectHandle.assignObject(_templateScene);
  source->_fieldName = Core::kwStringRef("_dataBind");
  accessor->_fieldName = Core::kwStringRef(fieldPath != nullptr ? fieldPath : "");
  transforms->append(accessor.get());
  hold(binding->_destination, destination.get());
  hold(binding->_source, source.get());
  hold(binding->_transformList, transforms.get());
  // A template without bindings of its own gets a list on first use.
  if (_templateScene->_dataBindingList == nullptr) {
    _templateScene->_dataBindingList = Utils::kwDataBindingList::instantiateFromPool(pool);
  }
  if (_templateScene->_dataBindingList != nullptr) _templateScene->_dataBindingList->append(binding.get());
  // Recorded a second time so that deactivate can tell the bindings made here from those the
  // template came with.
  _runtimeDataBinds->append(binding.get());
}

// ---- Focus animations ----

void TrellisScriptedList::setFocusAnims(const char* nameSpace, const char* gainName, const char* loseName) {
  // Gives the template a gain-focus and a lose-focus event, each with a sequence that plays one
  // animation. All objects are made before any is attached, so a failed allocation leaves the old
  // events alone.
  if (_templateScene == nullptr) return;
  Core::kwMemoryPool* pool = getMemoryPool();
  Core::kwSmartPointer<TrellisVisualEventList> events(TrellisVisualEventList::instantiateFromPool(pool));
  Core::kwSmartPointer<TrellisVisualEventGainFocus> gain(TrellisVisualEventGainFocus::instantiateFromPool(pool));
  Core::kwSmartPointer<TrellisVisualEventLoseFocus> lose(TrellisVisualEventLoseFocus::instantiateFromPool(pool));
  Core::kwSmartPointer<TrellisActionSequence> gainSeq(TrellisActionSequence::instantiateFromPool(pool));
  Core::kwSmartPointer<TrellisActionSequence> loseSeq(TrellisActionSequence::instantiateFromPool(pool));
  for (Core::kwObject* made : {static_cast<Core::kwObject*>(events.get()), static_cast<Core::kwObject*>(gain.get()),
                               static_cast<Core::kwObject*>(lose.get()), static_cast<Core::kwObject*>(gainSeq.get()),
                               static_cast<Core::kwObject*>(loseSeq.get())}) {
    Core::kwObjectRelease(made);
  }
  if (!events || !gain || !lose || !gainSeq || !loseSeq) return;
  events->append(gain.get());
  events->append(lose.get());
  // Replaces the whole event list of the template, including events it had from elsewhere.
  hold(_templateScene->_events, events.get());
  // The events refer to their sequences by handle, so the widget holds the sequences itself.
  hold(_actionSeqGainFocus, gainSeq.get());
  hold(_actionSeqLoseFocus, loseSeq.get());
  struct Pair {
    TrellisVisualEvent* event;
    TrellisActionSequence* sequence;
    const char* name;
  };
  for (const Pair& pair : {Pair{gain.get(), gainSeq.get(), gainName}, Pair{lose.get(), loseSeq.get(), loseName}}) {
    Core::kwObject* found = findAnimation(nameSpace, pair.name);
    // A name that finds no animation leaves that event with an empty sequence; the other event is
    // still set up.
    if (found == nullptr || !found->isOfType(TrellisAnimation::getClassMetaSafe())) continue;
    Core::kwSmartPointer<TrellisActionSequenceEntryList> entries(TrellisActionSequenceEntryList::instantiateFromPool(pool));
    Core::kwSmartPointer<TrellisActionSequenceEntry> entry(TrellisActionSequenceEntry::instantiateFromPool(pool));
    Core::kwSmartPointer<TrellisActionPlayAnimation> play(TrellisActionPlayAnimation::instantiateFromPool(pool));
    for (Core::kwObject* made : {static_cast<Core::kwObject*>(entries.get()), static_cast<Core::kwObject*>(entry.get()),
                                 static_cast<Core::kwObject*>(play.get())}) {
      Core::kwObjectRelease(made);
    }
    if (!entries || !entry || !play) continue;
    // The action is aimed at the template, the scene from which the items are instanced.
    play->_scene.assignObject(_templateScene);
    play->_anim.assignObject(found);
    hold(entry->_action, static_cast<TrellisVisualAction*>(play.get()));
    entries->append(entry.get());
    hold(pair.sequence->_actionEntryList, entries.get());
    pair.event->_actionSequence.assignObject(pair.sequence);
  }
}

// ---- Animations ----

void TrellisScriptedList::playOnItems(TrellisAnimation* animation) {
  // Starts the animation on the item scenes. Children that are not scenes are passed over, and
  // without a list scene there are none to visit.
  if (animation == nullptr) return;
  const int n = children();
  for (int i = 0; i < n; ++i) {
    TrellisVisual* item = _listScene->_children->getAt(i);
    // Played to the animation's end in seconds.
    if (item != nullptr && item->isOfType(TrellisScene::getClassMetaSafe())) {
      static_cast<TrellisScene*>(item)->playAnimation(animation, 0.0f, animation->_lengthFloat, 1.0f);
    }
  }
}

void TrellisScriptedList::playAnimation(const char* nameSpace, const char* name) {
  Core::kwObject* found = findAnimation(nameSpace, name);
  if (found == nullptr || !found->isOfType(TrellisAnimation::getClassMetaSafe())) return;
  auto* animation = static_cast<TrellisAnimation*>(found);
  playOnItems(animation);
  // Also played on the scene that holds the list, so that an animation of the surroundings runs
  // together with the items.
  if (TrellisScene* scene = getParentScene()) scene->playAnimation(animation, 0.0f, -1.0f, 1.0f);
}

void TrellisScriptedList::playAnimation(const char* name) {
  TrellisInstance* ui = TrellisInstance::findInstance();
  // Looks the name up among the UI instance's animations, where the form with a namespace goes
  // through findAnimation.
  TrellisAnimation* animation = ui != nullptr && name != nullptr ? ui->findAnimation(name) : nullptr;
  if (animation == nullptr) return;
  playOnItems(animation);
  if (TrellisScene* scene = getParentScene()) scene->playAnimation(animation, 0.0f, -1.0f, 1.0f);
}

float TrellisScriptedList::getAbsolutePositionZ() const {
  // The template's own depth. The base rule would use getVisual, which is the menu's scene here
  // and would give several lists of one menu the same depth.
  return _templateScene != nullptr && _templateScene->_box != nullptr ? _templateScene->_box->_fullTransform.m[3][2]
                                                                      : 0.0f;
}

// Exchanges the template for its counterpart inside the given instance of the scene. When the
// scene has none, or it is not a scene itself, the old template stays.
void TrellisScriptedList::translateVisualToScene(TrellisScene* scene) {
  if (scene == nullptr) return;
  TrellisVisual* found = scene->lookupInstanceChild(_templateScene);
  if (found != nullptr && found->isOfType(TrellisScene::getClassMetaSafe())) hold(_templateScene, static_cast<TrellisScene*>(found));
}

// ---- Update and input ----

void TrellisScriptedList::update() {
  if (!_activated || _list == nullptr || _listScene == nullptr) return;
  // Holds a reference for the whole update, because a hook may make the script drop its last one
  // and members are still used afterwards.
  Core::kwSmartPointer<TrellisScriptedList> self(this);
  if (hasLayout()) updateInput();
  // Tested again, since a hook called from the input step may have deactivated the widget.
  if (_list != nullptr) _list->update();
  onUpdate();
}

bool TrellisScriptedList::isMouseInside() { return _activated && hasLayout() && isClickInsideList(); }

void TrellisScriptedList::updateInput() {
  TrellisInstance* ui = TrellisInstance::findInstance();
  // The region follows the template where this frame placed it (its
  // scene may have been placed against the screen after the layout).
  if (_usePerPixelDragging && hasLayout()) {
    const Math::kwVec2f now = templatePlacement();
    // Both coordinates are compared exactly: an unmoved template gives the same numbers again, and
    // any change is worth a new region.
    if (now.x != _regionPlacedAt.x || now.y != _regionPlacedAt.y) placeRegion();
  }
  // The states are tested in this order so that a change takes effect in the same frame: a press
  // is handled as clicked at once, and a drag that begins there gets its first step. A return to
  // idle waits for the next frame.
  if (_inputState == Trellis::kIdle && ui != nullptr && ui->isClickable(this)) handleIdle();
  if (_inputState == Trellis::kClicked) handleClicked();
  if (_inputState == Trellis::kDragging) handleDragging();
  // Runs in all three states, because a released list goes on gliding or springing back while
  // idle.
  if (_usePerPixelDragging && _list != nullptr && _listScene != nullptr) updateScrolling();
}

void TrellisScriptedList::handleIdle() {
  Math::kwVec2f p;
  bool down = false, pressed = false;
  listPointerState(p, down, pressed);
  // The start of a press. It ends this frame's idle handling even when it lands outside the list,
  // so buttons are not read together with it.
  if (down && pressed) {
    if (isClickInsideList()) {
      const int hit = itemUnderPointer(p);
      _startClickLocation = p;
      _scrollSpeed = 0.0f;
      _inputState = Trellis::kClicked;
      // With per-pixel dragging a press in a gap or margin is inside the region but hits no item.
      // It can still begin a drag, but no onPress is sent.
      if (hit >= 0) {
        _wasPressedIndex = dataIndexOf(hit);
        onPress(_wasPressedIndex);
      }
    }
    return;
  }
  TrellisInput* input = uiInput();
  if (input == nullptr || _list == nullptr) return;
  const int player = _list->_playerInputType;
  auto triggered = [&](int button) { return input->isButtonActive(Trellis::kTrigger, button, player); };
  int step = 0;
  // The buttons follow the scroll direction. When both directions trigger in one frame, down or
  // right wins.
  if (vertical()) {
    if (triggered(Trellis::kDown) || triggered(Trellis::kKeyDown)) {
      step = 1;
    } else if (triggered(Trellis::kUp) || triggered(Trellis::kKeyUp)) {
      step = -1;
    }
  } else {
    if (triggered(Trellis::kRight) || triggered(Trellis::kKeyRight)) {
      step = 1;
    } else if (triggered(Trellis::kLeft) || triggered(Trellis::kKeyLeft)) {
      step = -1;
    }
  }
  if (step != 0) {
    _list->cycle(step, true);
    // Reports the index after the step, so that at an end of the list the script sees where the
    // selection really is.
    onFocus(_list->_selectedIndex);
  }
  // The list is tested again because onFocus may have dropped it.
  if (_list != nullptr && triggered(Trellis::kKeyA)) onClick(_list->_selectedIndex);
}

// The pointer went down on the list and it is still open whether this is a click or a drag.
// Letting go decides for a click, moving far enough for a drag.
void TrellisScriptedList::handleClicked() {
  Math::kwVec2f p;
  bool down = false, pressed = false;
  listPointerState(p, down, pressed);
  float sx = 1.0f, sy = 1.0f;
  deviceScale(sx, sy);
  // Compared with the squared distance, which saves a square root. A buffer of 10 at scale 2 by 2
  // gives 10 * 10 * 4 = 400, so 20 screen units of movement.
  const float threshold = _dragBuffer * _dragBuffer * sx * sy;
  const float dx = p.x - _startClickLocation.x, dy = p.y - _startClickLocation.y;
  const float distance = dx * dx + dy * dy;
  if (!down) {
    if (_wasPressedIndex != -1) {
      // Cleared before the hook runs, so that an onPress is answered by one onRelease even if the
      // script calls back into the widget.
      const int index = _wasPressedIndex;
      _wasPressedIndex = -1;
      onRelease(index);
    }
    if (!(distance > threshold)) {
      // The hit is taken anew at the point of release, after the onRelease hook. An item that has
      // gone since, or another widget now on top, means no click.
      const int hit = itemUnderPointer(p);
      TrellisInstance* ui = TrellisInstance::findInstance();
      if (hit >= 0 && ui != nullptr && ui->isClickable(this)) onClick(dataIndexOf(hit));
    }
    _inputState = Trellis::kIdle;
    return;
  }
  bool start = false;
  if (!_usePerPixelDragging) {
    const float d = vertical() ? dy : dx;
    // Line-by-line dragging begins after one whole spacing along the scroll direction: at spacing
    // 48 a movement of 47 gives 0 and one of 48 gives 1.
    start = static_cast<long long>(std::fabs(d)) / _spacing >= 1;
  } else {
    start = distance > threshold;
  }
  if (!start) return;
  // A drag takes the press away from the item, so it gets its onRelease now and no click later.
  if (_wasPressedIndex != -1) {
    const int index = _wasPressedIndex;
    _wasPressedIndex = -1;
    onRelease(index);
  }
  // Measuring starts over here, so the distance that decided for the drag does not scroll the
  // list.
  _startClickLocation = p;
  _inputState = Trellis::kDragging;
}

void TrellisScriptedList::handleDragging() {
  Math::kwVec2f p;
  bool down = false, pressed = false;
  listPointerState(p, down, pressed);
  // The buffered speed is left as it is, and updateScrolling turns it into the glide after
  // release.
  if (!down) {
    _inputState = Trellis::kIdle;
    return;
  }
  const float d = vertical() ? p.y - _startClickLocation.y : p.x - _startClickLocation.x;
  // A non-finite distance would spoil the speeds for good, as each is worked out from the one
  // before.
  if (!std::isfinite(d)) return;
  if (!_usePerPixelDragging) {
    // Whole lines passed since the last step: 100 units at spacing 48 are 2. The start then moves
    // to the pointer, so the remaining 4 are not carried over. The loop's limit keeps a wild jump
    // from stalling the frame.
    const long long n = static_cast<long long>(std::fabs(d)) / _spacing;
    if (n >= 1 && _list != nullptr) {
      for (long long i = 0; i < n && i < 4096; ++i) _list->cycle(d > 0.0f ? 1 : -1, true);
      _startClickLocation = p;
    }
    return;
  }
  const float c = frameFactor();
  const float old = _scrollSpeed;
  // The items follow the pointer directly with this speed, while the buffered speed is a smoothed
  // copy kept for the glide. At factor 0.025 with old and new both 10 it is (10 + 0.75 * (10 -
  // 0.15 * 10)) / 1.75, about 9.36, so a last jerk before letting go counts for less.
  _scrollSpeed = d;
  _bufferedScrollSpeed = (old + 30.0f * c * (d - 6.0f * c * old)) / (1.0f + 30.0f * c);
}

// Moves the data window by whole lines, paging once for each item across. The data is refreshed
// after each line, and _timesCycled counts along because getTotalScrollAmount is built on it.
void TrellisScriptedList::stepLines(int step, int times) {
  for (int k = 0; k < times && _list != nullptr; ++k) {
    _timesCycled += step;
    for (int i = 0; i < perLine(); ++i) _list->cyclePage(step, true);
    refreshData();
  }
}

// One frame of per-pixel scrolling: apply the speed, hold or spring at the ends, page the data for
// lines that passed, place the items, then damp the glide.
void TrellisScriptedList::updateScrolling() {
  float sx = 1.0f, sy = 1.0f;
  deviceScale(sx, sy);
  const float scale = vertical() ? sy : sx;
  const float edge = vertical() ? _scissorBottom : _scissorRight;
  const float old = _scrollAmount;
  // The speed is in screen units and the amount in layout units: 12 at scale 2 moves the items by
  // 6. A step that is not finite is dropped in favour of the old amount.
  float next = old + (scale != 0.0f ? _scrollSpeed / scale : 0.0f);
  if (!std::isfinite(next)) next = old;
  const int n = itemCount();
  const bool allFit = !_shortList && n <= children();
  bool crossedUp = false, crossedDown = false;
  // A sign change is where the picture has moved a full line. At spacing 48 with the flag off,
  // going from 3 to -2 moves the offset from -45 to -50; paging one line on and setting the flag
  // makes it -2, which shows the same picture, since the data moved by the missing 48.
  if (!allFit) {
    if (_cycledOffset) {
      crossedUp = old < 0.0f && next > 0.0f;
    } else {
      crossedDown = old > 0.0f && next < 0.0f;
    }
  }
  float bound = 0.0f;
  // The data is exactly one short of the item scenes, so it fills the visible places of a single
  // column or row and just the spare one is empty.
  const bool shortCase = _shortList && n == children() - 1;
  if (shortCase) {
    bound = next < 0.0f ? edge + _scrollExtra : 0.0f;
  } else {
    // The limit on the side the scroll is heading for. In a long list 0 stands for no limit here,
    // as there is more data that way.
    bound = next > 0.0f ? getUpperBound() : (next < 0.0f ? getLowerBound() : 0.0f);
  }
  bool sprung = false;
  bool skipStepping = false;
  // Scrolling is off, or the list is short and may not be dragged: it is pinned at its start and
  // any speed is dropped.
  if (!_scrollingEnabled || (!shortCase && _shortList && !_canDragShortList)) {
    next = 0.0f;
    _scrollSpeed = _bufferedScrollSpeed = 0.0f;
  } else if ((allFit || _shortList || std::fabs(bound) > 5e-7f) && std::fabs(next) > std::fabs(bound) &&
             next * bound >= 0.0f) {
    Math::kwVec2f p;
    bool down = false, pressed = false;
    listPointerState(p, down, pressed);
    if (down && _inputState == Trellis::kDragging) {
      const float d = vertical() ? p.y - _startClickLocation.y : p.x - _startClickLocation.x;
      // Beyond the end the items follow the pointer at 0.4 of its movement: limit 48 and a pull of
      // 20 give 56. The speed is zeroed below, so the start point stays put and the pull keeps its
      // full length from frame to frame.
      if (d != 0.0f) next = bound + 0.4f * d;
    } else {
      // Let go, the list covers a fifth of the way back each frame: from 58 to a limit of 48 it
      // goes to 56, then 54.4. The last hundredth is jumped, as the approach would not end by
      // itself.
      next = next + (bound - next) / 5.0f;
      if (std::fabs(next - bound) < 0.01f) next = bound;
    }
    _scrollSpeed = _bufferedScrollSpeed = 0.0f;
    // With the speed at zero the items would not be placed again below, so this forces it.
    sprung = true;
    skipStepping = true;
  }
  if (!skipStepping && !_shortList && !allFit && _list != nullptr) {
    if (crossedUp) {
      stepLines(-1, 1);
    } else if (crossedDown) {
      stepLines(1, 1);
    }
    const float spacing = static_cast<float>(_spacing);
    int step = 0;
    long long k = 0;
    // A fast scroll can pass more than one line in a frame. At spacing 48 an amount of 100 steps 2
    // lines back and leaves 4; at the first or last item the amount is left for the limits to deal
    // with.
    if (next >= spacing && _list->_selectedIndex != 0) {
      k = static_cast<long long>(next / spacing);
      step = -1;
      next -= static_cast<float>(k) * spacing;
    } else if (next <= -spacing && _list->_selectedIndex != n - 1) {
      k = static_cast<long long>(-next / spacing);
      step = 1;
      next += static_cast<float>(k) * spacing;
    }
    stepLines(step, static_cast<int>(k < 4096 ? k : 4096));
  }
  _scrollAmount = next;
  // Changed after the stepping and before positionItems, which reads the flag together with the
  // new amount.
  if (!_shortList) {
    if (crossedUp) _cycledOffset = false;
    if (crossedDown) _cycledOffset = true;
  }
  if (std::fabs(_scrollSpeed) > 5e-7f || sprung) positionItems();
  // The start point follows by what was scrolled, so the next drag distance holds just the new
  // movement. Without this the same distance would be applied again every frame.
  if (vertical()) {
    _startClickLocation.y += _scrollSpeed;
  } else {
    _startClickLocation.x += _scrollSpeed;
  }
  // While the list is not dragged the speed loses a fixed amount each frame: damping 40 at factor
  // 0.025 takes off 1, so 10 becomes 9. Within one such step it is set to 0, so it cannot swing
  // past and change sign.
  if (_inputState != Trellis::kDragging) {
    const float h = _dampAmount * frameFactor();
    if (std::fabs(_bufferedScrollSpeed) <= h) {
      _bufferedScrollSpeed = 0.0f;
    } else {
      _bufferedScrollSpeed += _bufferedScrollSpeed > 0.0f ? -h : h;
    }
    _scrollSpeed = _bufferedScrollSpeed;
  }
}

// The sign is turned because the total scroll grows as the scroll amount falls. Only the buffered
// speed is set; updateScrolling damps it and takes it over at the end of its next run outside a
// drag.
void TrellisScriptedList::setScrollSpeed(float speed) {
  if (std::isfinite(speed)) _bufferedScrollSpeed = -speed;
}

// ---- Scroll amounts ----

float TrellisScriptedList::getUpperBound() const {
  // One spacing at the first item of a long list, which is where the first line sits in its place
  // with the flag off. The 0 returned elsewhere means no limit for a long list and the rest
  // position for one that fits.
  if (!_shortList && itemCount() > children() && _list != nullptr && _list->_selectedIndex == 0) {
    return static_cast<float>(_spacing);
  }
  return 0.0f;
}

float TrellisScriptedList::getLowerBound() const {
  if (_shortList) return 0.0f;
  const float edge = vertical() ? _scissorBottom : _scissorRight;
  const int n = itemCount();
  if (n <= children() || (_list != nullptr && _list->_selectedIndex == n - 1)) {
    // Reached when the last item is selected or all data has scenes. With a margin of 4, spacing
    // 48 and no extra the limit is -44; a positive _scrollExtra lessens how far the list can go.
    return (edge - static_cast<float>(_spacing)) + _scrollExtra;
  }
  return 0.0f;
}

float TrellisScriptedList::getTotalScrollAmount() const {
  // The same offset as in positionItems, turned into a distance from the start of the data. Two
  // lines cycled at spacing 48 with amount -4 and the flag on give 96 + 4 = 100.
  const float a = _cycledOffset ? _scrollAmount : _scrollAmount - static_cast<float>(_spacing);
  return static_cast<float>(_timesCycled) * static_cast<float>(_spacing) - a;
}

// Goes to a distance from the start by rewinding the list fully and paging forward again, so its
// cost grows with the number of lines skipped.
void TrellisScriptedList::setTotalScrollAmount(float total) {
  if (!std::isfinite(total) || !hasLayout() || _list == nullptr || _listScene == nullptr) return;
  const int n = itemCount();
  const float spacing = static_cast<float>(_spacing);
  if ((!_shortList && n <= children()) || static_cast<long long>(_xCount) * _yCount >= n) {
    _scrollAmount = 0.0f;
    _cycledOffset = true;
  } else {
    _scrollAmount = spacing - 0.01f;
    _cycledOffset = false;
  }
  _scrollSpeed = _bufferedScrollSpeed = 0.0f;
  _timesCycled = 0;
  // The selected index has to reach 0 before the offset is cleared, or list and scene would
  // disagree about the window.
  for (int i = _list->_selectedIndex; i > 0; --i) _list->cycle(-1, true);
  _listScene->_offset = 0;
  // The lines of data that have no scene at the start: 20 items with 6 scenes in one column allow
  // 14 steps. For a list that fits, this is 0 or less and the loop is skipped.
  const int maxLines = perLine() > 0 ? (n - children()) / perLine() : 0;
  while (total > spacing && _timesCycled < maxLines) {
    ++_timesCycled;
    for (int i = 0; i < perLine(); ++i) _list->cyclePage(1, true);
    refreshData();
    _cycledOffset = true;
    total -= spacing;
  }
  // Turns the rest into an amount for the flag's state, so that getTotalScrollAmount gives back
  // what was asked. At spacing 48 a total of 100 pages 2 lines, leaves 4 and gives -4; a total of
  // 30 in a long list pages none and gives 18.
  if (_cycledOffset) total += spacing;
  _scrollAmount = spacing - total;
  positionItems();
}

float TrellisScriptedList::getIndexScrollAmount(int index) const {
  if (!hasLayout() || perLine() <= 0) return 0.0f;
  // The division is by whole lines, so items side by side get the same amount: with 2 across and
  // spacing 48, indices 6 and 7 both give 144.
  return static_cast<float>(index / perLine()) * static_cast<float>(_spacing);
}

void TrellisScriptedList::centerOnIndex(int index) {
  if (!hasLayout() || index < 0 || index >= itemCount()) return;
  // Counts the lines of scenes, spare line included; the extra half line taken off below makes up
  // for it. Index 10 in one column of 6 scenes at spacing 48 gives 480 - 48 * (2.5 - 0.5) = 384,
  // which leaves two lines above it and two below among the five visible.
  const int lines = children() / perLine();
  const float spacing = static_cast<float>(_spacing);
  setTotalScrollAmount(spacing * static_cast<float>(index / perLine()) -
                       spacing * (0.5f * static_cast<float>(lines - 1) - 0.5f));
}

// ---- Hit tests ----

bool TrellisScriptedList::isClickInsideList() {
  if (!hasLayout()) return false;
  Math::kwVec2f p;
  bool down = false, pressed = false;
  listPointerState(p, down, pressed);
  // The region test includes gaps, margins and the edges themselves, so a drag can begin between
  // items. Without per-pixel dragging there is no region and the pointer has to be on an item.
  if (_usePerPixelDragging) {
    return p.x >= _screenTopLeft.x && p.y >= _screenTopLeft.y && p.x <= _screenTopLeft.x + _screenDimensions.x &&
           p.y <= _screenTopLeft.y + _screenDimensions.y;
  }
  return itemUnderPointer(p) >= 0;
}

// Whether the pointer is over a visual of that name found under the list scene. Several items may
// contain the same name; one hit is enough.
bool TrellisScriptedList::isClickInside(const char* name) {
  if (_listScene == nullptr || name == nullptr) return false;
  Math::kwVec2f p;
  bool down = false, pressed = false;
  listPointerState(p, down, pressed);
  Core::kwSmartPointer<TrellisVisualList> found(_listScene->findChildrenByName(Core::kwStringRef(name)));
  // The smart pointer keeps a reference of its own, so the one that came with the result is given
  // up.
  if (found) found->release();
  for (int i = 0; found && i < found->getCount(); ++i) {
    TrellisVisual* v = found->getAt(i);
    if (v != nullptr && v->hitTest(Math::kwVec3f(p.x, p.y, 0.0f), false, true)) return true;
  }
  return false;
}

// Sends a click for the item under the pointer at once, without a press, a release or the question
// whether the widget is clickable.
void TrellisScriptedList::clickAtCurrentMousePos() {
  Math::kwVec2f p;
  bool down = false, pressed = false;
  listPointerState(p, down, pressed);
  const int hit = itemUnderPointer(p);
  if (hit >= 0) onClick(dataIndexOf(hit));
}

// ---- Natives ----

namespace ListNatives {

namespace {

using TrellisNatives::boolArg;
using TrellisNatives::floatArg;
using TrellisNatives::intArg;
using TrellisNatives::objectArg;
using TrellisNatives::objectOf;
using TrellisNatives::self;

// The widget a native was called on, or null when the object is unfit. The macros below test it,
// so their expressions may use l freely.
TrellisScriptedList* list(DotNetMethodCall* call) { return self<TrellisScriptedList>(call); }

// The body is pasted in as text and runs only for a valid widget. A comma outside parentheses in
// it would be read as a further macro argument.
#define KW_LIST_VOID(fn, body)                                \
  int fn(DotNetMethodCall* call, DotNetThread*, DotNetData*) { \
    if (TrellisScriptedList* l = list(call)) {                \
      body;                                                   \
    }                                                         \
    return kDotNetExitReturnVoid;                             \
  }
// The expression is evaluated only with a widget; otherwise the script gets 0.
#define KW_LIST_FLOAT(fn, expr)                                            \
  int fn(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {      \
    TrellisScriptedList* l = list(call);                                   \
    return returnFloat(result, l != nullptr ? static_cast<float>(expr) : 0.0f); \
  }
// The test for the widget stands first, so the expression is not evaluated without one and the
// script gets false.
#define KW_LIST_BOOL(fn, expr)                                       \
  int fn(DotNetMethodCall* call, DotNetThread*, DotNetData* result) { \
    TrellisScriptedList* l = list(call);                             \
    return returnBool(result, l != nullptr && (expr));               \
  }

KW_LIST_FLOAT(nGetAbsolutePositionZ, l->getAbsolutePositionZ())
int nGetVisual(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  // Written out because it returns an object, for which there is no macro; without a widget the
  // script gets null.
  TrellisScriptedList* l = list(call);
  return returnObject(result, l != nullptr ? l->getVisual() : nullptr);
}
// Script arguments are numbered from 1. Values that go straight into members are checked here, as
// nSetScrollExtra does for non-finite numbers, while the rest is left to the methods' own checks.
KW_LIST_VOID(nTranslate, l->translateVisualToScene(objectOf<TrellisScene>(call, 1)))
KW_LIST_FLOAT(nGetLowerBound, l->getLowerBound())
KW_LIST_FLOAT(nGetUpperBound, l->getUpperBound())
KW_LIST_VOID(nActivate, l->activate())
KW_LIST_VOID(nDeactivate, l->deactivate())
KW_LIST_VOID(nUpdate, l->update())
KW_LIST_VOID(nPlayAnimation, l->playAnimation(stringArgument(call, 1), stringArgument(call, 2)))
KW_LIST_VOID(nPlayAnimation1, l->playAnimation(stringArgument(call, 1)))
KW_LIST_VOID(nPlayAnimation2, l->playOnItems(objectOf<TrellisAnimation>(call, 1)))
KW_LIST_VOID(nSetListContents, l->setListContents(objectArg(call, 1)))
KW_LIST_VOID(nSetDataBinding,
             l->createDataBinding(stringArgument(call, 1), stringArgument(call, 2), stringArgument(call, 3), ""))
KW_LIST_VOID(nCreateDataBinding1, l->createDataBinding(stringArgument(call, 1), stringArgument(call, 2),
                                                       stringArgument(call, 3), stringArgument(call, 4)))
KW_LIST_VOID(nSetFocusAnims, l->setFocusAnims(stringArgument(call, 1), stringArgument(call, 2), stringArgument(call, 3)))
KW_LIST_VOID(nSetLayout, l->createLayout(intArg(call, 1), intArg(call, 2), intArg(call, 3)))
KW_LIST_VOID(nCreateLayout1,
             l->createLayout(intArg(call, 1), intArg(call, 2), intArg(call, 3), intArg(call, 4), intArg(call, 5)))
KW_LIST_BOOL(nGetScrollingEnabled, l->_scrollingEnabled)
KW_LIST_VOID(nSetScrollingEnabled, l->_scrollingEnabled = boolArg(call, 1))
KW_LIST_VOID(nClickAtCurrentMousePos, l->clickAtCurrentMousePos())
KW_LIST_BOOL(nIsMouseInside, l->isMouseInside())
KW_LIST_BOOL(nIsClickInsideList, l->hasLayout() && l->isClickInsideList())
KW_LIST_BOOL(nIsClickInside, l->isClickInside(stringArgument(call, 1)))
KW_LIST_VOID(nSetSavePosition, l->_savePosition = boolArg(call, 1))
KW_LIST_VOID(nSetScrollExtra, if (std::isfinite(floatArg(call, 1))) l->_scrollExtra = floatArg(call, 1))
KW_LIST_FLOAT(nGetTemplateWidth, l->_templateScene != nullptr ? l->_templateScene->_width : 0.0f)
KW_LIST_FLOAT(nGetTemplateHeight, l->_templateScene != nullptr ? l->_templateScene->_height : 0.0f)
KW_LIST_VOID(nSetScrollSpeed, l->setScrollSpeed(floatArg(call, 1)))
KW_LIST_FLOAT(nGetTotalScrollAmount, l->hasLayout() ? l->getTotalScrollAmount() : 0.0f)
KW_LIST_VOID(nSetTotalScrollAmount, l->setTotalScrollAmount(floatArg(call, 1)))
KW_LIST_FLOAT(nGetIndexScrollAmount, l->getIndexScrollAmount(intArg(call, 1)))
KW_LIST_VOID(nCenterOnIndex, l->centerOnIndex(intArg(call, 1)))

constexpr NativeEntry kListEntries[] = {
    {"getAbsolutePositionZ_Internal", &nGetAbsolutePositionZ, "getAbsolutePositionZ", ""},
    {"getVisual_Internal", &nGetVisual, "getVisual", ""},
    {"translateVisualToScene_Internal", &nTranslate, "translateVisualToScene", "object"},
    {"getLowerBound_Internal", &nGetLowerBound, "getLowerBound", ""},
    {"getUpperBound_Internal", &nGetUpperBound, "getUpperBound", ""},
    {"activate_Internal", &nActivate, "activate", ""},
    {"deactivate_Internal", &nDeactivate, "deactivate", ""},
    {"update_Internal", &nUpdate, "update", ""},
    {"playAnimation_Internal", &nPlayAnimation, "playAnimation", "string,string"},
    {"playAnimation1_Internal", &nPlayAnimation1, "playAnimation", "string"},
    {"playAnimation2_Internal", &nPlayAnimation2, "playAnimation", "object"},
    {"setListContents_Internal", &nSetListContents, "setListContents", "object"},
    {"setDataBinding_Internal", &nSetDataBinding, "setDataBinding", "string,string,string"},
    {"createDataBinding_Internal", &nSetDataBinding, "createDataBinding", "string,string,string"},
    {"createDataBinding1_Internal", &nCreateDataBinding1, "createDataBinding", "string,string,string,string"},
    {"setFocusAnims_Internal", &nSetFocusAnims, "setFocusAnims", "string,string,string"},
    {"setLayout_Internal", &nSetLayout, "setLayout", "int,int,int"},
    {"createLayout_Internal", &nSetLayout, "createLayout", "int,int,int"},
    {"createLayout1_Internal", &nCreateLayout1, "createLayout", "int,int,int,int,int"},
    {"getScrollingEnabled_Internal", &nGetScrollingEnabled, "getScrollingEnabled", ""},
    {"setScrollingEnabled_Internal", &nSetScrollingEnabled, "setScrollingEnabled", "bool"},
    {"onInitialize_Internal", &nListOnInitialize, "onInitialize", ""},
    {"onDeinitialize_Internal", &nListOnDeinitialize, "onDeinitialize", ""},
    {"onUpdate_Internal", &nListOnUpdate, "onUpdate", ""},
    {"onClick_Internal", &nListOnClick, "onClick", "int"},
    {"onPress_Internal", &nListOnPress, "onPress", "int"},
    {"onRelease_Internal", &nListOnRelease, "onRelease", "int"},
    {"onFocus_Internal", &nListOnFocus, "onFocus", "int"},
    {"clickAtCurrentMousePos_Internal", &nClickAtCurrentMousePos, "clickAtCurrentMousePos", ""},
    {"isMouseInside_Internal", &nIsMouseInside, "isMouseInside", ""},
    {"isClickInsideList_Internal", &nIsClickInsideList, "isClickInsideList", ""},
    {"isClickInside_Internal", &nIsClickInside, "isClickInside", "string"},
    {"set_SavePosition_Internal", &nSetSavePosition, "set_SavePosition", "bool"},
    {"set_ScrollExtra_Internal", &nSetScrollExtra, "set_ScrollExtra", "float"},
    {"getTemplateWidth_Internal", &nGetTemplateWidth, "getTemplateWidth", ""},
    {"getTemplateHeight_Internal", &nGetTemplateHeight, "getTemplateHeight", ""},
    {"setScrollSpeed_Internal", &nSetScrollSpeed, "setScrollSpeed", "float"},
    {"getTotalScrollAmount_Internal", &nGetTotalScrollAmount, "getTotalScrollAmount", ""},
    {"setTotalScrollAmount_Internal", &nSetTotalScrollAmount, "setTotalScrollAmount", "float"},
    {"getIndexScrollAmount_Internal", &nGetIndexScrollAmount, "getIndexScrollAmount", "int"},
    {"centerOnIndex_Internal", &nCenterOnIndex, "centerOnIndex", "int"},
};
// Ties the names and argument lists above to their functions. An overloaded script method has one
// entry for each argument list, and two script names may share a function, as setLayout and
// createLayout do.
KW_BINDING_NATIVE_TABLE(kListNatives, "TrellisScriptedList", kListEntries);

}  // namespace

}  // namespace ListNatives

// Registers the class with its fields and attaches the native table to its meta object, which is
// how the script class finds these functions.
KW_REGISTER_CLASS(TrellisScriptedList, KW_FIELDS_TrellisScriptedList, KW_BINDING_META, Core::kwOwnMetaField{},
                  KW_BINDING_NATIVES(ListNatives::kListNatives))
