#pragma once

#include "core/object/fields/ref_kinds.h"
#include "core/object/fields/value_kinds.h"
#include "core/object/registration/class_registration_macros.h"
#include "core/object/registration/field_settings.h"
#include "math/meta/math_meta_fields.h"
#include "math/vec2.h"
#include "ui/instance/trellis_enums.h"
#include "script/vm/method_call.h"
#include "ui/scripted/trellis_scripted_common.h"

class TrellisAnimation;
class TrellisList;
class TrellisListScene;
class TrellisScene;
class TrellisVisual;
namespace Utils {
class kwDataBindingList;
}

// The list's input states (the module's enum Wyl3TrellisScriptedListInputState).
Core::kwMetaEnum* getWyl3TrellisScriptedListInputStateMetaEnum();

#define KW_GAME_LIST_MADE \
  ::Core::kwConstruct(), ::Core::kwReconstruct(), ::Core::kwNotPersistent()
#define KW_GAME_LIST_RUNTIME ::Core::kwNotPersistent()

#define KW_FIELDS_Wyl3TrellisScriptedList(F)                                                                 \
  F(_list, ::Core::kwObjectRefMetaField, ::Core::kwRefersTo<TrellisList>(), KW_GAME_LIST_MADE)               \
  F(_listScene, ::Core::kwObjectRefMetaField, ::Core::kwRefersTo<TrellisListScene>(), KW_GAME_LIST_MADE)     \
  F(_runtimeDataBinds, ::Core::kwObjectRefMetaField, ::Core::kwRefersTo<::Utils::kwDataBindingList>(),       \
    KW_GAME_LIST_MADE)                                                                                       \
  F(_templateScene, ::Core::kwObjectRefMetaField, ::Core::kwRefersTo<TrellisScene>())                        \
  F(_inputState, ::Core::kwEnumMetaField, ::Core::kwEnumOf{&getWyl3TrellisScriptedListInputStateMetaEnum},   \
    KW_GAME_LIST_RUNTIME)                                                                                    \
  F(_startClickLocation, ::Math::kwVec2fMetaField, KW_GAME_LIST_RUNTIME)                                     \
  F(_dragLocation, ::Math::kwVec2fMetaField, KW_GAME_LIST_RUNTIME)                                           \
  F(_orientation, ::Core::kwEnumMetaField, ::Core::kwEnumOf{&::Trellis::getTrellisScriptedListOrientationMetaEnum}, \
    KW_GAME_LIST_RUNTIME)                                                                                    \
  F(_spacing, ::Core::kwFloatMetaField, KW_GAME_LIST_RUNTIME)                                                \
  F(_count, ::Core::kwIntMetaField, KW_GAME_LIST_RUNTIME)                                                    \
  F(_currentFocus, ::Core::kwIntMetaField, KW_GAME_LIST_RUNTIME)                                             \
  F(_scrollAmount, ::Core::kwFloatMetaField, KW_GAME_LIST_RUNTIME)                                           \
  F(_scrollSpeed, ::Core::kwFloatMetaField, KW_GAME_LIST_RUNTIME)                                            \
  F(_shortList, ::Core::kwBoolMetaField, KW_GAME_LIST_RUNTIME)                                               \
  F(_screenTopLeft, ::Math::kwVec2fMetaField, KW_GAME_LIST_RUNTIME)                                          \
  F(_screenDimensions, ::Math::kwVec2fMetaField, KW_GAME_LIST_RUNTIME)                                       \
  F(_allowTouch, ::Core::kwBoolMetaField, ::Core::kwDefault(true))                                           \
  F(_dragBuffer, ::Core::kwFloatMetaField, ::Core::kwDefault(10.0f))                                         \
  F(_dampAmount, ::Core::kwFloatMetaField, ::Core::kwDefault(5.0f))                                          \
  F(_scissorTop, ::Core::kwFloatMetaField)                                                                   \
  F(_scissorBottom, ::Core::kwFloatMetaField)                                                                \
  F(_scissorLeft, ::Core::kwFloatMetaField)                                                                  \
  F(_scissorRight, ::Core::kwFloatMetaField)                                                                 \
  F(_canScrollShortList, ::Core::kwBoolMetaField)

// The game's recycling scrolling list for the UI: a scripted widget of a
// menu that shows a long list of data items through a few item scenes,
// copies of one template scene authored in the menu (as many as fit the
// window, plus one). As the list scrolls, the copies move along its axis
// and the window steps through the data one item at a time; the copies
// show their items through the data bindings the scripts declare by name.
//
// Touches on the items turn into the script callbacks (click down, click,
// drag, release); a drag scrolls, and a released list coasts under its
// damping. Script classes derived from it override the callbacks
// (onInitialize, onUninitialize, onUpdate, onClickDown, onClickDownUpdate,
// onClick, onRelease, onDrag, onFocus); a callback the script class does
// not override calls nothing.
//
// Units: item placement, `_spacing`, the scroll amount and speed, the drag
// buffer and the damping are design units; the pointer, `_screenTopLeft`
// and `_screenDimensions` are screen pixels (sx, sy: the device auto-scale
// of the parent menu's scene).
//
// Values that would divide by zero or are not finite are guarded: the
// scroll-bar position is 0 while the window or the spacing leaves no room,
// a frame step of 0 scrolls nothing and keeps the drag speed, and
// arguments of the scroll operations that are not finite are refused.
//
// Main thread only: the UI instance updates it once per frame.
class Wyl3TrellisScriptedList : public TrellisScriptedCommon {
  KW_CLASS_MEMBERS(Wyl3TrellisScriptedList, TrellisScriptedCommon, TrellisScriptedCommon,
                   KW_FIELDS_Wyl3TrellisScriptedList)
 public:
  enum InputState : int { kIdle = 0, kClicked = 1, kDragging = 2 };

  // ---- The scripted-widget operations ----
  void activate() override;
  void deactivate() override;
  // Touches and scrolling, the list's update, then onUpdate.
  void update() override;
  // On the item scenes, then on the list's own scene.
  void playAnimation(const char* nameSpace, const char* name) override;
  void playAnimation(const char* name) override;
  // z of the template scene's placed transform (0 without a template).
  float getAbsolutePositionZ() const override;
  // The template's counterpart in the scene instance becomes the template.
  void translateVisualToScene(TrellisScene* scene) override;
  // The scene of the parent menu (null without one).
  TrellisVisual* getVisual() const override;
  // The pointer (down or not) is in the window over an item.
  bool isMouseInside() override;

  // ---- The list's own callbacks (each calls the script's override) ----
  virtual void onInitialize();
  virtual void onUninitialize();
  virtual void onUpdate();
  virtual void onClickDown(int index);
  virtual void onClickDownUpdate(int index);
  virtual void onClick(int index);
  virtual void onRelease();
  virtual void onDrag();
  virtual void onFocus(int index);

  // ---- Set-up ----
  // Lays the item scenes out along the orientation (0 in a row, else in a
  // column) with the gap between them, for the visible count.
  void createLayout(int orientation, float gap, int visibleCount);
  // The data list the items come from (a handle to the object).
  void setListContents(Core::kwObject* contents);
  // A binding of the template's data item's field to the field of the named
  // visual (empty: "_material" of a sprite, "_text" of a text; other
  // visuals get none).
  void createDataBinding(const char* dataField, const char* nameSpace, const char* name, const char* visualField);
  // Plays the animation on every item scene.
  void playItemAnimation(TrellisAnimation* animation);
  TrellisScene* getTemplateScene() const { return _templateScene; }
  // The visual of that name in the item scene showing the data index.
  TrellisVisual* getVisual(const char* name, int dataIndex) const;
  float getDeviceAutoScaleRatioY() const;

  // ---- Input and scrolling ----
  bool isClickInside(const char* visualName);
  static bool isPointInside(TrellisVisual* visual, float x, float y);
  float getSpacing() const { return _spacing; }
  void setSpacing(float spacing);
  float getScrollBarPosition() const;
  void setScrollBarPosition(float position);
  void setLeftMostItem(int index);
  void setScrollSpeed(float speed);
  void scrollToItem(int target, float seconds);
  // The item scene under a point (-1: none).
  int itemAt(float x, float y) const;
  // The data index of an item scene (-1 stays -1).
  int dataIndexOf(int item) const;
  // The point lies in the list's window (bounds included).
  bool inWindow(float x, float y) const;

  TrellisList* _list = nullptr;                      // counted, made with the object
  TrellisListScene* _listScene = nullptr;            // counted, made with the object
  Utils::kwDataBindingList* _runtimeDataBinds = nullptr;  // counted, made with the object
  TrellisScene* _templateScene = nullptr;            // counted
  int _inputState = kIdle;
  Math::kwVec2f _startClickLocation{0.0f, 0.0f};
  Math::kwVec2f _dragLocation{0.0f, 0.0f};
  int _orientation = Trellis::kHorizontal;
  float _spacing = 0.0f;
  int _count = 0;
  int _currentFocus = 0;
  float _scrollAmount = 0.0f;
  float _scrollSpeed = 0.0f;
  bool _shortList = false;
  Math::kwVec2f _screenTopLeft{0.0f, 0.0f};
  Math::kwVec2f _screenDimensions{0.0f, 0.0f};
  bool _allowTouch = true;
  float _dragBuffer = 10.0f;
  float _dampAmount = 5.0f;
  float _scissorTop = 0.0f;
  float _scissorBottom = 0.0f;
  float _scissorLeft = 0.0f;
  float _scissorRight = 0.0f;
  bool _canScrollShortList = false;

 private:
  // The scene the list scene hangs under (the template's frame's parent,
  // else the parent menu's scene).
  TrellisVisual* findHost() const;
  TrellisScene* menuScene() const;
  void deviceScale(float& sx, float& sy) const;
  int itemCount() const;
  // `_currentFocus` changed: the list's selection follows.
  void followSelection();
  // The list scene, the list and the data bindings updated.
  void refreshWindow();
  void idleStep();
  void clickedStep();
  void draggingStep();
  void scrollStep();
  void playOnItems(TrellisAnimation* animation);
};

// The empty native that stands for a callback the script class does not
// override (the script-visible default of each callback).
int wyl3ListCallbackDefault(DotNet::DotNetMethodCall* call, DotNet::DotNetThread* thread, DotNet::DotNetData* result);
