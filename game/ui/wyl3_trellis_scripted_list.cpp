/*
 * Runs a scrolling list of a menu for scripts, with a small window of rows that is reused over a
 * longer run of data. activate makes the list and its scene and lets the script set it up;
 * createLayout then builds the rows as instances of the template scene, one more than are visible.
 * Each update takes the touch through idle, clicked and dragging, turns its movement into a speed,
 * and moves the rows by less than one spacing or steps the first shown item. _currentFocus and
 * _scrollAmount together are the scroll position: whole rows and the rest. Script callbacks report
 * each stage of the touch and the end of the update.
 */
#include "game/ui/wyl3_trellis_scripted_list.h"

#include <cmath>
#include <cstdio>

#include "core/object/handles/handle.h"
#include "core/object/handles/handle_name.h"
#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"
#include "core/runtime/text/report.h"
#include "core/utils/data_binding.h"
#include "core/utils/data_transform.h"
#include "framework/callbacks/script_override.h"
#include "game/bindings/game_bindings.h"
#include "game/module/wyl3_module.h"
#include "script/bindings/binding_support.h"
#include "ui/action/trellis_animation.h"
#include "ui/action/trellis_event.h"
#include "ui/functional/trellis_list.h"
#include "ui/functional/trellis_list_scene.h"
#include "ui/functional/trellis_menu.h"
#include "ui/instance/trellis_instance.h"
#include "ui/visual/trellis_2d_visuals.h"
#include "ui/visual/trellis_scene.h"
#include "ui/visual/trellis_visual_system.h"

namespace {

// The handle becomes one to the object (its own handle, else a new
// run-time one); null clears it.
void handleTo(Core::kwHandle& handle, Core::kwObject* object) { handle.assignObject(object); }

template <class T>
void hold(T*& field, T* object) {
  // The counts are settled while the field still names the old object; the pointer is written
  // after that.
  Core::kwObjectReplaceRef(field, object);
  field = object;
}

// "%s.%s" of the two parts, "(null)" for a missing one.
Core::kwObject* resolveQualified(const char* nameSpace, const char* name) {
  // "Menu" and "Title" look up the object "Menu.Title". A joined name is cut at 511 characters,
  // and the result may be null, so callers test it.
  char text[512];
  std::snprintf(text, sizeof text, "%s.%s", nameSpace != nullptr ? nameSpace : "(null)", name != nullptr ? name : "(null)");
  Core::kwHandle handle{Core::kwHandleName(text)};
  return handle.getObject();
}

// True tells the caller to return without using the value. A NaN taken into the spacing or speed
// would spread to the row positions.
bool refusedValue(const char* what, float value) {
  if (std::isfinite(value)) return false;
  Core::kwReportWarning("Wyl3TrellisScriptedList: %s %g is not a finite number; it is refused.", what,
                        static_cast<double>(value));
  return true;
}

// A NaN passes through unchanged, as both comparisons fail; scrollStep tests the amount for that
// before it clamps.
float clampTo(float value, float low, float high) { return value < low ? low : (value > high ? high : value); }

// The override call of one callback: the script method of the name, unless
// it is still the empty native default.
void callScript(Wyl3TrellisScriptedList* self, const char* name, const Core::kwName& key, const int* argument) {
  if (argument == nullptr) {
    ScriptOverride::call(self, key, name, &wyl3ListCallbackDefault);
    return;
  }
  // Local to this function, so the argument is valid for the length of the call.
  DotNet::DotNetData value = ScriptOverride::enumeration(*argument);
  ScriptOverride::call(self, key, name, &wyl3ListCallbackDefault, &value, 1);
}

// The key is static, so each callback makes it once, on its first call. The macro declares a name
// of its own, so it fits once in a method body.
#define KW_GAME_LIST_CALLBACK(method)                                  \
  static const Core::kwName key = ScriptOverride::makeKey(#method);   \
  callScript(this, #method, key, nullptr)
// Takes the address of the value, so it needs a variable rather than a computed expression.
#define KW_GAME_LIST_CALLBACK_INT(method, value)                       \
  static const Core::kwName key = ScriptOverride::makeKey(#method);   \
  callScript(this, #method, key, &(value))

}  // namespace

// Does nothing and returns void. callScript passes its address so that a method nobody has
// overridden can be told apart.
int wyl3ListCallbackDefault(DotNet::DotNetMethodCall*, DotNet::DotNetThread*, DotNet::DotNetData*) {
  return DotNet::kDotNetExitReturnVoid;
}

// ---- Callbacks ----

void Wyl3TrellisScriptedList::onInitialize() { KW_GAME_LIST_CALLBACK(onInitialize); }
void Wyl3TrellisScriptedList::onUninitialize() { KW_GAME_LIST_CALLBACK(onUninitialize); }
void Wyl3TrellisScriptedList::onUpdate() { KW_GAME_LIST_CALLBACK(onUpdate); }
void Wyl3TrellisScriptedList::onClickDown(int index) { KW_GAME_LIST_CALLBACK_INT(onClickDown, index); }
// The index is -1 while the held pointer is off the rows; onClickDown and onClick are called just
// for a row that was hit.
void Wyl3TrellisScriptedList::onClickDownUpdate(int index) { KW_GAME_LIST_CALLBACK_INT(onClickDownUpdate, index); }
void Wyl3TrellisScriptedList::onClick(int index) { KW_GAME_LIST_CALLBACK_INT(onClick, index); }
void Wyl3TrellisScriptedList::onRelease() { KW_GAME_LIST_CALLBACK(onRelease); }
void Wyl3TrellisScriptedList::onDrag() { KW_GAME_LIST_CALLBACK(onDrag); }
void Wyl3TrellisScriptedList::onFocus(int index) { KW_GAME_LIST_CALLBACK_INT(onFocus, index); }

// ---- Helpers ----

TrellisScene* Wyl3TrellisScriptedList::menuScene() const {
  return _parentMenu != nullptr ? _parentMenu->getAssociatedScene(false) : nullptr;
}

TrellisVisual* Wyl3TrellisScriptedList::getVisual() const { return menuScene(); }

// The list scene's parent: the one that also holds the frame around the template, else the menu's
// scene. activate appends the list scene there and deactivate looks it up again to remove it.
TrellisVisual* Wyl3TrellisScriptedList::findHost() const {
  TrellisVisual* frame = _templateScene != nullptr ? _templateScene->getParent() : nullptr;
  TrellisVisual* host = frame != nullptr ? frame->getParent() : nullptr;
  return host != nullptr ? host : menuScene();
}

void Wyl3TrellisScriptedList::deviceScale(float& sx, float& sy) const {
  // Set first, so that without a menu scene the scale is neutral.
  sx = 1.0f;
  sy = 1.0f;
  if (TrellisScene* scene = menuScene()) scene->getDeviceAutoScale(sx, sy);
}

float Wyl3TrellisScriptedList::getDeviceAutoScaleRatioY() const {
  float sx = 1.0f;
  float sy = 1.0f;
  deviceScale(sx, sy);
  return sy;
}

int Wyl3TrellisScriptedList::itemCount() const { return _list != nullptr ? _list->getItemCount() : 0; }

// Only stores the index and raises the flag. The list's own update runs later, in refreshWindow or
// at the end of update().
void Wyl3TrellisScriptedList::followSelection() {
  if (_list == nullptr) return;
  _list->_initialSelectedIndex = _currentFocus;
  _list->_indexNeedsUpdate = true;
}

// Brings rows, data and bindings up to date at once rather than over the following frames. The
// list is updated before the bindings, so they carry the data of the new rows.
void Wyl3TrellisScriptedList::refreshWindow() {
  if (_listScene != nullptr) _listScene->update();
  if (_list != nullptr) _list->update();
  Utils::kwUpdateDataBindings(Utils::kwDataBindingManager::findInstance());
}

// ---- Activation ----

void Wyl3TrellisScriptedList::activate() {
  TrellisScriptedCommon::activate();
  Core::kwMemoryPool* pool = getMemoryPool();
  // An object that is already there is kept, so nothing is made twice.
  if (_list == nullptr) _list = TrellisList::instantiateFromPool(pool);
  if (_listScene == nullptr) _listScene = TrellisListScene::instantiateFromPool(pool);
  if (_templateScene == nullptr || _list == nullptr || _listScene == nullptr) return;
  // Numbers of a damaged menu file take their defaults.
  if (!std::isfinite(_dragBuffer) || !std::isfinite(_dampAmount) || _dampAmount < 0.0f) {
    // A negative damping would make a released list speed up instead of slowing down. Both numbers
    // are replaced together, even when one of them was usable.
    Core::kwReportWarning("Wyl3TrellisScriptedList: the drag buffer %g or damping %g cannot be used; 10 and 5 are.",
                          static_cast<double>(_dragBuffer), static_cast<double>(_dampAmount));
    _dragBuffer = 10.0f;
    _dampAmount = 5.0f;
  }
  for (float* margin : {&_scissorTop, &_scissorBottom, &_scissorLeft, &_scissorRight}) {
    if (!std::isfinite(*margin)) *margin = 0.0f;
  }
  // The list, its scene and checked numbers exist by now, so the script can call setListContents,
  // createDataBinding and createLayout from this callback.
  onInitialize();
  handleTo(_list->_parent, _parentMenu);
  if (TrellisVisual* host = findHost(); host != nullptr && host->_children != nullptr) {
    host->_children->append(_listScene);
  }
  // The list's first child takes the input focus (the list's focus gives it).
  if (TrellisMenu* focusHolder = TrellisMenu::instantiateFromPool(pool)) {
    focusHolder->_menuType = Trellis::eMT_System;
    Core::kwObject* const first[] = {focusHolder};
    if (_list->_children != nullptr) {
      _list->_children->insert(0, 1, first);
      _list->setParentOf(focusHolder);
    }
    // The list's children hold it from here on; the creation reference is given back.
    Core::kwObjectRelease(focusHolder);
  }
  _listScene->_hideEmptyScenes = true;
  _listScene->activate();
  // The template serves as the pattern for the rows and is not shown itself.
  _templateScene->deactivate();
  _list->setFocusItem(0, true, false);
  refreshWindow();
}

void Wyl3TrellisScriptedList::deactivate() {
  // The script is told first, while the list and its rows still exist.
  onUninitialize();
  if (_runtimeDataBinds != nullptr) {
    // Takes out just the bindings that createDataBinding added; those the template had before stay
    // for its next use.
    Utils::kwDataBindingList* bindings = _templateScene != nullptr ? _templateScene->_dataBindingList : nullptr;
    for (int i = 0; bindings != nullptr && i < _runtimeDataBinds->getCount(); ++i) {
      const int at = bindings->find(_runtimeDataBinds->getAt(i));
      if (at >= 0) bindings->removeUnordered(at);
    }
    _runtimeDataBinds->removeAll();
  }
  if (_listScene != nullptr) {
    if (TrellisVisual* host = findHost(); host != nullptr && host->_children != nullptr) {
      // The host must let go of the scene before the reference here is released.
      const int at = host->_children->find(_listScene);
      if (at >= 0) host->_children->removeUnordered(at);
    }
    // The visual's and the functional's deactivate are their deinitialise
    // passes: each re-links its children's parents as it walks them.
    _listScene->deactivate();
    Core::kwObjectReleaseAndClear(_listScene);
  }
  if (_list != nullptr) {
    _list->deactivate();
    Core::kwObjectReleaseAndClear(_list);
  }
  TrellisScriptedCommon::deactivate();
}

// ---- Layout ----

void Wyl3TrellisScriptedList::createLayout(int orientation, float gap, int visibleCount) {
  if (_templateScene == nullptr || _list == nullptr || _listScene == nullptr) return;
  if (refusedValue("createLayout's gap", gap)) return;
  if (visibleCount < 0) {
    Core::kwReportWarning("Wyl3TrellisScriptedList: createLayout for %d visible items is refused.", visibleCount);
    return;
  }
  TrellisScene* item = _templateScene;
  if (TrellisVisual* frame = item->getParent()) {
    TrellisListScene* scene = _listScene;
    // findHost puts the list scene beside the frame, under the same parent, so the frame's
    // placement can be copied as it is.
    scene->_x = frame->_x;
    scene->markDirty();
    scene->_y = frame->_y;
    scene->markDirty();
    scene->_z = frame->_z;
    scene->markDirty();
    scene->_height = frame->_height;
    scene->markDirty();
    scene->_width = frame->_width;
    scene->markDirty();
    scene->_xPivot = frame->_xPivot;
    scene->markDirty();
    scene->_yPivot = frame->_yPivot;
    scene->markDirty();
    scene->_xAnchor = frame->_xAnchor;
    scene->markDirty();
    scene->_yAnchor = frame->_yAnchor;
    scene->markDirty();
  }
  // The distance from one row's start to the next: an item 100 wide with a gap of 10 gives 110.
  _spacing = gap + (orientation != 0 ? item->_height : item->_width);
  const int n = itemCount();
  _shortList = n <= visibleCount;
  // One row more than fits, because a partly scrolled window shows a piece of a row at both ends.
  // 20 items with 5 visible need 6 rows; 5 items need 5 and make a short list.
  _count = visibleCount + 1 < n ? visibleCount + 1 : n;
  handleTo(_list->_linkedTrellisListScene, _listScene);
  // Rows are built while the scene has none; a later call keeps the rows it finds.
  if (_listScene->_children != nullptr && _listScene->_children->getCount() == 0) {
    for (int i = 0; i < _count; ++i) {
      TrellisScene* scene = TrellisScene::instantiateFromPool(getMemoryPool());
      if (scene == nullptr) break;
      _listScene->_children->append(scene);
      // The row must name the template as its original before initialize runs on it.
      hold(scene->_instanceOriginal, item);
      scene->initialize();
      const float along = static_cast<float>(i) * _spacing;
      scene->_x = item->_x + (orientation == 0 ? along : 0.0f);
      scene->_y = item->_y + (orientation == 0 ? 0.0f : along);
      scene->_z = item->_z;
      scene->_xPivot = item->_xPivot;
      scene->_yPivot = item->_yPivot;
      scene->_xAnchor = item->_xAnchor;
      scene->_yAnchor = item->_yAnchor;
      scene->_height = item->_height;
      scene->_width = item->_width;
      scene->markDirty();
      handleTo(scene->_parent, _listScene);
      // The list scene's children keep the row, so the creation reference goes.
      Core::kwObjectRelease(scene);
    }
    _listScene->initialize();
  }
  // The list fills its scene's rows with their data at once: the scene's
  // next update binds and shows them (an empty row stays hidden), so they
  // take touches from the first frame on.
  _list->update();
  _orientation = orientation;
  TrellisInstance* ui = TrellisInstance::findInstance();
  if (ui != nullptr && ui->_sceneRoot != nullptr) ui->buildIntoSceneRoot(_listScene);
  TrellisScene* scene = menuScene();
  // The scale and the template's transform are read below, so the menu's scene is updated before
  // each.
  if (scene != nullptr) scene->update();
  float sx = 1.0f;
  float sy = 1.0f;
  deviceScale(sx, sy);
  const float visible = static_cast<float>(visibleCount);
  if (orientation == 0) {
    // The gap after the last row is not part of the window: 5 rows at a spacing of 110 with a gap
    // of 10 give 540, which is 5 * 100 + 4 * 10. Margins are added before scaling to pixels.
    _screenDimensions = Math::kwVec2f((_spacing * visible - gap + _scissorLeft + _scissorRight) * sx,
                                      (item->_height + _scissorTop + _scissorBottom) * sy);
  } else {
    _screenDimensions = Math::kwVec2f((item->_width + _scissorLeft + _scissorRight) * sx,
                                      (_spacing * visible - gap + _scissorTop + _scissorBottom) * sy);
  }
  if (scene != nullptr) scene->update();
  // The conditional yields a copy, and binding it to the reference keeps that alive to the end of
  // the method, with or without a box.
  const Math::kwMatrix44f& placed = item->_box != nullptr ? item->_box->_fullTransform : Math::kwMatrix44f();
  _screenTopLeft = Math::kwVec2f(placed.m[3][0] - _scissorLeft * sx, placed.m[3][1] - _scissorTop * sy);
  const float screenHeight = ui != nullptr && ui->_visualSystem != nullptr ? ui->_visualSystem->_screenHeightMain : 0.0f;
  // The region counts y from the bottom of the screen, while the touch window counts from the top.
  // With a height of 1080, a top of 200 and a window of 540, it starts at 340.
  _listScene->setScissorRegion(Math::kwVec2f(_screenTopLeft.x, screenHeight - _screenTopLeft.y - _screenDimensions.y),
                               _screenDimensions);
  _currentFocus = 0;
}

// Has an effect just while the list exists, that is from activate to deactivate.
void Wyl3TrellisScriptedList::setListContents(Core::kwObject* contents) {
  if (_list != nullptr) handleTo(_list->_gameData, contents);
}

// Ties one field of a row's data to one field of a visual in the template. The binding reads the
// template's "_dataBind" object, takes `dataField` from it and writes it to the target.
void Wyl3TrellisScriptedList::createDataBinding(const char* dataField, const char* nameSpace, const char* name,
                                                const char* visualField) {
  if (_templateScene == nullptr) return;
  Core::kwObject* target = resolveQualified(nameSpace, name);
  if (target == nullptr) return;
  const char* field = visualField;
  if (field == nullptr || field[0] == '\0') {
    // Without a field name the target's class decides: sprites get their material and texts their
    // text. Other classes need the name given.
    if (target->isOfType(Trellis2DSprite::getClassMetaSafe()) || target->isOfType(TrellisSprite::getClassMetaSafe())) {
      field = "_material";
    } else if (target->isOfType(Trellis2DText::getClassMetaSafe()) ||
               target->isOfType(TrellisText::getClassMetaSafe())) {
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
  // The smart pointers took a reference each: the creation ones go.
  for (Core::kwObject* made : {static_cast<Core::kwObject*>(binding.get()), static_cast<Core::kwObject*>(destination.get()),
                               static_cast<Core::kwObject*>(source.get()), static_cast<Core::kwObject*>(transforms.get()),
                               static_cast<Core::kwObject*>(accessor.get())}) {
    Core::kwObjectRelease(made);
  }
  // If one of the five could not be made, the smart pointers free the others on return.
  if (!binding || !destination || !source || !transforms || !accessor) return;
  handleTo(destination->_objectHandle, target);
  destination->_fieldName = Core::kwStringRef(field);
  handleTo(source->_objectHandle, _templateScene);
  source->_fieldName = Core::kwStringRef("_dataBind");
  accessor->_fieldName = Core::kwStringRef(dataField != nullptr ? dataField : "");
  transforms->append(accessor.get());
  // The binding takes its own references, so the parts outlive the smart pointers here.
  hold(binding->_destination, destination.get());
  hold(binding->_source, source.get());
  hold(binding->_transformList, transforms.get());
  if (_templateScene->_dataBindingList == nullptr) {
    _templateScene->_dataBindingList = Utils::kwDataBindingList::instantiateFromPool(pool);
    if (_templateScene->_dataBindingList == nullptr) return;
  }
  _templateScene->_dataBindingList->append(binding.get());
  // Noted so that deactivate can tell this binding from those the template came with.
  if (_runtimeDataBinds != nullptr) _runtimeDataBinds->append(binding.get());
}

// ---- Animations ----

void Wyl3TrellisScriptedList::playOnItems(TrellisAnimation* animation) {
  if (animation == nullptr || _listScene == nullptr || _listScene->_children == nullptr) return;
  // 30 frames per unit of length, rounded to the nearest whole frame: a length of 1.25 is 37.5 and
  // plays to frame 38.
  const float frames = static_cast<float>(static_cast<int>(animation->_lengthFloat * 30.0f + 0.5f));
  for (int i = 0; i < _listScene->_children->getCount(); ++i) {
    TrellisVisual* child = _listScene->_children->getAt(i);
    if (child != nullptr && child->isOfType(TrellisScene::getClassMetaSafe())) {
      static_cast<TrellisScene*>(child)->playAnimation(animation, 0.0f, frames, 1.0f);
    }
  }
}

void Wyl3TrellisScriptedList::playItemAnimation(TrellisAnimation* animation) { playOnItems(animation); }

void Wyl3TrellisScriptedList::playAnimation(const char* nameSpace, const char* name) {
  // The rows play it when the name leads to an animation; the base class gets the call in either
  // case.
  Core::kwObject* found = resolveQualified(nameSpace, name);
  if (found != nullptr && found->isOfType(TrellisAnimation::getClassMetaSafe())) {
    playOnItems(static_cast<TrellisAnimation*>(found));
  }
  TrellisScriptedCommon::playAnimation(nameSpace, name);
}

void Wyl3TrellisScriptedList::playAnimation(const char* name) {
  const TrellisInstance* ui = TrellisInstance::findInstance();
  playOnItems(ui != nullptr && name != nullptr ? ui->findAnimation(name) : nullptr);
  TrellisScriptedCommon::playAnimation(name);
}

float Wyl3TrellisScriptedList::getAbsolutePositionZ() const {
  return _templateScene != nullptr && _templateScene->_box != nullptr ? _templateScene->_box->_fullTransform.m[3][2]
                                                                     : 0.0f;
}

// Moves this list over to another instance of its menu by swapping the template for its
// counterpart there. Without a counterpart that is a scene, the present template stays.
void Wyl3TrellisScriptedList::translateVisualToScene(TrellisScene* scene) {
  if (scene == nullptr || _templateScene == nullptr) return;
  TrellisVisual* counterpart = scene->getInstanceOf(_templateScene);
  if (counterpart == nullptr || !counterpart->isOfType(TrellisScene::getClassMetaSafe())) return;
  hold(_templateScene, static_cast<TrellisScene*>(counterpart));
}

TrellisVisual* Wyl3TrellisScriptedList::getVisual(const char* name, int dataIndex) const {
  if (_listScene == nullptr || name == nullptr) return nullptr;
  Core::kwSmartPointer<TrellisVisualList> found(_listScene->findChildrenByName(Core::kwStringRef(name)));
  Core::kwObjectRelease(found.get());  // the smart pointer holds it
  // The first row shows data item _offset, so with an offset of 4 item 6 is the third match. This
  // relies on each row having exactly one visual of that name. Items outside the window give null.
  const int at = dataIndex - _listScene->_offset;
  if (!found || at < 0 || at >= found->getCount()) return nullptr;
  return found->getAt(at);
}

// ---- Input ----

bool Wyl3TrellisScriptedList::inWindow(float x, float y) const {
  return _screenTopLeft.x <= x && x <= _screenTopLeft.x + _screenDimensions.x && _screenTopLeft.y <= y &&
         y <= _screenTopLeft.y + _screenDimensions.y;
}

// Answers the row's place in the window, not its data index; dataIndexOf converts it. The first
// row hit wins.
int Wyl3TrellisScriptedList::itemAt(float x, float y) const {
  if (_listScene == nullptr || _listScene->_children == nullptr) return -1;
  const Math::kwVec3f point(x, y, 0.0f);
  for (int i = 0; i < _listScene->_children->getCount(); ++i) {
    TrellisVisual* scene = _listScene->_children->getAt(i);
    if (scene != nullptr && scene->hitTest(point, false, true)) return i;
  }
  return -1;
}

int Wyl3TrellisScriptedList::dataIndexOf(int item) const {
  // Row 2 at offset 4 is data item 6. The -1 for no row must not be shifted, or it would come out
  // as item 3.
  if (item < 0) return -1;
  return item + (_listScene != nullptr ? _listScene->_offset : 0);
}

namespace {

// The pointer of the UI's input: true while the touch is down; the
// position in screen pixels (0, 0 without an input).
bool readPointer(Math::kwVec2f& position) {
  position = Math::kwVec2f(0.0f, 0.0f);
  TrellisInstance* ui = TrellisInstance::findInstance();
  if (ui == nullptr || ui->_input == nullptr) return false;
  return ui->_input->getPointer(position);
}

float frameStep() {
  const TrellisInstance* ui = TrellisInstance::findInstance();
  const float dt = ui != nullptr ? ui->_frameDelta : 0.0f;
  // A missing, negative or non-finite step counts as 0, so the scroll code can multiply by it
  // without a further test.
  return std::isfinite(dt) && dt > 0.0f ? dt : 0.0f;
}

}  // namespace

bool Wyl3TrellisScriptedList::isMouseInside() {
  Math::kwVec2f pointer;
  readPointer(pointer);
  // The window is tested as well as the rows, because a row reaches past the clipped edge while it
  // is partly scrolled out.
  return inWindow(pointer.x, pointer.y) && itemAt(pointer.x, pointer.y) >= 0;
}

bool Wyl3TrellisScriptedList::isClickInside(const char* visualName) {
  if (_listScene == nullptr || visualName == nullptr) return false;
  Math::kwVec2f pointer;
  // Just the position is used here; whether the touch is down makes no difference to the answer.
  readPointer(pointer);
  Core::kwSmartPointer<TrellisVisualList> found(_listScene->findChildrenByName(Core::kwStringRef(visualName)));
  Core::kwObjectRelease(found.get());
  for (int i = 0; found && i < found->getCount(); ++i) {
    TrellisVisual* visual = found->getAt(i);
    if (visual != nullptr && visual->hitTest(Math::kwVec3f(pointer.x, pointer.y, 0.0f), false, true)) return true;
  }
  return false;
}

bool Wyl3TrellisScriptedList::isPointInside(TrellisVisual* visual, float x, float y) {
  if (visual == nullptr || !std::isfinite(x) || !std::isfinite(y)) return false;
  return visual->hitTest(Math::kwVec3f(x, y, 0.0f), false, true);
}

void Wyl3TrellisScriptedList::idleStep() {
  Math::kwVec2f pointer;
  if (!readPointer(pointer) || !inWindow(pointer.x, pointer.y)) return;
  const int item = itemAt(pointer.x, pointer.y);
  if (item < 0) return;
  // The start decides later whether the touch has become a drag; the second copy is the point from
  // which draggingStep measures its first movement.
  _startClickLocation = pointer;
  _dragLocation = pointer;
  _inputState = kClicked;
  onClickDown(dataIndexOf(item));
}

void Wyl3TrellisScriptedList::clickedStep() {
  // Touching a list that is still coasting stops it.
  _scrollSpeed = 0.0f;
  Math::kwVec2f pointer;
  const bool down = readPointer(pointer);
  const int item = inWindow(pointer.x, pointer.y) ? itemAt(pointer.x, pointer.y) : -1;
  onClickDownUpdate(dataIndexOf(item));
  float sx = 1.0f;
  float sy = 1.0f;
  deviceScale(sx, sy);
  const float dx = _startClickLocation.x - pointer.x;
  const float dy = _startClickLocation.y - pointer.y;
  // Compares squares, which needs no root. A buffer of 10 at a scale of 2 by 2 gives 100 * 4 =
  // 400, so the pointer must move more than 20 pixels.
  const bool moved = dx * dx + dy * dy > _dragBuffer * _dragBuffer * sx * sy;
  // On a list that cannot scroll, movement never becomes a drag, so a touch that wandered still
  // counts as a click.
  const bool mayDrag = !_shortList || _canScrollShortList;
  if (down) {
    if (moved && mayDrag) {
      onDrag();
      // draggingStep follows within the same update.
      _inputState = kDragging;
    }
    return;
  }
  onRelease();
  const TrellisInstance* ui = TrellisInstance::findInstance();
  // The row under the pointer at release is reported, which need not be the one first touched. The
  // list must still be clickable at that moment.
  if (!(moved && mayDrag) && item >= 0 && ui != nullptr && ui->isClickable(this)) onClick(dataIndexOf(item));
  _inputState = kIdle;
}

void Wyl3TrellisScriptedList::draggingStep() {
  Math::kwVec2f pointer;
  // The last speed is kept on release, and scrollStep lets the list coast with it.
  if (!readPointer(pointer)) {
    onRelease();
    _inputState = kIdle;
    return;
  }
  float sx = 1.0f;
  float sy = 1.0f;
  deviceScale(sx, sy);
  const bool horizontal = _orientation == Trellis::kHorizontal;
  const float previous = horizontal ? _dragLocation.x : _dragLocation.y;
  const float current = horizontal ? pointer.x : pointer.y;
  const float scale = horizontal ? sx : sy;
  const float dt = frameStep();
  // A step of 0 (or a scale of 0) keeps the last speed.
  if (dt > 0.0f && scale != 0.0f) {
    // In layout units per second, positive towards later items: moving from 300 to 280 at a scale
    // of 2 in 0.02 seconds is 20 / 2 / 0.02 = 500.
    const float speed = (previous - current) / scale / dt;
    if (std::isfinite(speed)) _scrollSpeed = speed;
  }
  _dragLocation = pointer;
}

void Wyl3TrellisScriptedList::scrollStep() {
  if (_shortList && !_canScrollShortList) return;
  const float dt = frameStep();
  const float a = _scrollSpeed;
  float b = a;
  // Damping applies once the touch has ended; during a drag the speed follows the pointer.
  if (_inputState == kIdle) {
    const float slowing = _dampAmount * dt;
    // Stops at zero, as subtracting the whole step would turn the motion round.
    if (std::fabs(a) < slowing) {
      b = 0.0f;
    } else {
      b = a - (a >= 0.0f ? slowing : -slowing);
    }
  }
  _scrollSpeed = b;
  // The mean of the old and new speed is exact for an even slowing. During a drag both are equal,
  // so 500 over 0.02 seconds moves 10 units, the pointer's 20 pixels at a scale of 2.
  _scrollAmount += (a + b) / 2.0f * dt;
  if (!std::isfinite(_scrollAmount)) _scrollAmount = 0.0f;
  if (!(_spacing > 0.0f)) {
    // No room between items: nothing to scroll through.
    _scrollAmount = 0.0f;
  } else if (_shortList) {
    const float window = _orientation == Trellis::kHorizontal ? _screenDimensions.x : _screenDimensions.y;
    const float room = _spacing - window > 0.0f ? _spacing - window : 0.0f;
    _scrollAmount = clampTo(_scrollAmount, 0.0f, room);
  } else {
    const int n = itemCount();
    bool stepped = false;
    if (_scrollAmount < 0.0f) {
      if (_currentFocus < 1) {
        _scrollAmount = 0.0f;
      } else {
        // Steps back one row without a visible jump: at a spacing of 110, item 3 with -4 becomes
        // item 2 with 106, and item 3 still stands at 4. The clamp holds the amount to one
        // spacing, so an update moves the window by one row at most.
        --_currentFocus;
        followSelection();
        _scrollAmount = clampTo(_scrollAmount + _spacing, 0.0f, _spacing);
        stepped = true;
      }
    } else if (_scrollAmount > _spacing) {
      // With 20 items and 6 rows the last first item is 14. One more full spacing is allowed
      // there, which hides item 14 and shows 15 to 19.
      if (_currentFocus >= n - _count) {
        _scrollAmount = _spacing;
      } else {
        ++_currentFocus;
        followSelection();
        _scrollAmount = clampTo(_scrollAmount - _spacing, 0.0f, _spacing);
        stepped = true;
      }
    }
    // The rows have jumped back by one spacing, so their data must change in the same frame or the
    // wrong items would show for a moment.
    if (stepped) refreshWindow();
  }
  if (_listScene == nullptr || _listScene->_children == nullptr) return;
  const bool horizontal = _orientation == Trellis::kHorizontal;
  for (int i = 0; i < _listScene->_children->getCount(); ++i) {
    TrellisVisual* scene = _listScene->_children->getAt(i);
    if (scene == nullptr) continue;
    // At a spacing of 110 and an amount of 30, the rows stand at -30, 80, 190 and so on.
    const float at = _spacing * static_cast<float>(i) - _scrollAmount;
    if (horizontal) {
      scene->_x = at;
    } else {
      scene->_y = at;
    }
    scene->markDirty();
  }
}

void Wyl3TrellisScriptedList::update() {
  const TrellisInstance* ui = TrellisInstance::findInstance();
  // Permission to touch is asked for starting a touch; one already begun runs on to its release.
  if (_inputState == kIdle && _allowTouch && ui != nullptr && ui->isClickable(this)) idleStep();
  // Separate tests rather than a chain: a press moves from idle to clicked, and if need be to
  // dragging, in a single update. Scrolling comes after them and so uses this frame's speed.
  if (_inputState == kClicked) clickedStep();
  if (_inputState == kDragging) draggingStep();
  scrollStep();
  if (_list != nullptr) _list->update();
  // Last, so the script sees the positions of this frame.
  onUpdate();
}

// ---- Scroll operations ----

void Wyl3TrellisScriptedList::setSpacing(float spacing) {
  if (refusedValue("setSpacing", spacing)) return;
  // The rows are resized along the scroll direction here. Their positions follow in scrollStep,
  // unless the list is a short one that may not scroll.
  _spacing = spacing;
  if (_listScene == nullptr || _listScene->_children == nullptr) return;
  for (int i = 0; i < _listScene->_children->getCount(); ++i) {
    TrellisVisual* scene = _listScene->_children->getAt(i);
    if (scene == nullptr) continue;
    if (_orientation != Trellis::kHorizontal) {
      scene->_height = spacing;
    } else {
      scene->_width = spacing;
    }
    scene->markDirty();
  }
}

float Wyl3TrellisScriptedList::getScrollBarPosition() const {
  const int steps = itemCount() - _count + 1;
  if (steps <= 0 || !(_spacing > 0.0f)) return 0.0f;
  // With 20 items and 6 rows there are 15 steps: item 7 half scrolled is 7.5 / 15 = 0.5, and item
  // 14 fully scrolled is 1.
  return (_scrollAmount / _spacing + static_cast<float>(_currentFocus)) / static_cast<float>(steps);
}

void Wyl3TrellisScriptedList::setScrollBarPosition(float position) {
  if (refusedValue("setScrollBarPosition", position)) return;
  // Held just below 1 so that the whole part stays in range: 0.999 * 15 is 14.985, which is item
  // 14, where 1 would give 15.
  float a = position < 0.0f ? 0.0f : (position < 0.999f ? position : 0.999f);
  a *= static_cast<float>(itemCount() - _count + 1);
  _currentFocus = static_cast<int>(a);
  followSelection();
  // The fraction becomes the amount within a row: 0.5 of 15 steps is 7.5, so item 7 and half a
  // spacing.
  _scrollAmount = _spacing * (a - std::floor(a));
}

void Wyl3TrellisScriptedList::setLeftMostItem(int index) {
  if (index < 0) {
    Core::kwReportWarning("Wyl3TrellisScriptedList: setLeftMostItem(%d) is refused.", index);
    return;
  }
  _currentFocus = index;
  followSelection();
  // The item starts flush with the window's edge. The speed is left alone, so a coasting list goes
  // on from there.
  _scrollAmount = 0.0f;
}

void Wyl3TrellisScriptedList::setScrollSpeed(float speed) {
  if (refusedValue("setScrollSpeed", speed)) return;
  // Positive runs towards later items. The damping wears it down while no touch is active, and a
  // new touch clears it.
  _scrollSpeed = speed;
}

void Wyl3TrellisScriptedList::scrollToItem(int target, float seconds) {
  if (refusedValue("scrollToItem's time", seconds)) return;
  // The way still to go, signed: at a spacing of 110, from item 2 with an amount of 30 to item 5,
  // it is 330 - 30 = 300.
  const float distance = _spacing * static_cast<float>(target - _currentFocus) - _scrollAmount;
  const float sign = distance >= 0.0f ? 1.0f : -1.0f;
  // The speed that the damping brings to rest in just this time. A damping of 5 over 10 seconds
  // gives 50, and the coast covers 50 * 10 / 2 = 250.
  float speed = sign * _dampAmount * seconds;
  const float covered = speed * seconds / 2.0f;
  if (std::fabs(covered) < std::fabs(distance) && _spacing > 0.0f) {
    // The coast is too short, so the list first jumps closer and then coasts the rest. For 250 of
    // 300, k is 2: item 3 with an amount of -30, exactly 250 before item 5, and scrollStep turns
    // the negative amount into a step back. A time of 0 covers nothing and lands on the target at
    // once.
    const int k = static_cast<int>(covered / _spacing);
    _currentFocus = target - k;
    followSelection();
    _scrollAmount = _spacing * static_cast<float>(k) - covered;
  } else {
    // The coast covers exactly the distance (none to go: no speed).
    speed = covered != 0.0f ? speed * std::sqrt(distance / covered) : 0.0f;
    // The start stays where it is and the speed is reduced. Distance grows with the square of the
    // speed, so 160 instead of 250 takes the root of 0.64, and 50 becomes 40.
    followSelection();
  }
  _scrollSpeed = std::isfinite(speed) ? speed : 0.0f;
}

KW_REGISTER_CLASS(Wyl3TrellisScriptedList, KW_FIELDS_Wyl3TrellisScriptedList, KW_BINDING_META, ::Core::kwOwnMetaField{},
                  KW_BINDING_NATIVES(kWyl3TrellisScriptedListNatives))
