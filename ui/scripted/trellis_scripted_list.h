#pragma once

#include "core/object/fields/ref_kinds.h"
#include "core/object/fields/value_kinds.h"
#include "core/object/registration/class_registration_macros.h"
#include "math/meta/math_meta_fields.h"
#include "math/vec2.h"
#include "ui/instance/trellis_enums.h"
#include "ui/scripted/trellis_scripted_common.h"

class TrellisAnimation;
class TrellisActionSequence;
class TrellisList;
class TrellisListScene;
class TrellisScene;
namespace Utils {
class kwDataBindingList;
}

#define KW_TRELLIS_LIST_MADE Core::kwConstruct(), Core::kwReconstruct(), Core::kwNotPersistent()

#define KW_FIELDS_TrellisScriptedList(F)                                                                         \
  F(_list, Core::kwObjectRefMetaField, Core::kwRefersTo<TrellisList>(), KW_TRELLIS_LIST_MADE)                    \
  F(_listScene, Core::kwObjectRefMetaField, Core::kwRefersTo<TrellisListScene>(), KW_TRELLIS_LIST_MADE)          \
  F(_actionSeqGainFocus, Core::kwObjectRefMetaField, Core::kwRefersTo<TrellisActionSequence>(), Core::kwNotPersistent()) \
  F(_actionSeqLoseFocus, Core::kwObjectRefMetaField, Core::kwRefersTo<TrellisActionSequence>(), Core::kwNotPersistent()) \
  F(_runtimeDataBinds, Core::kwObjectRefMetaField, Core::kwRefersTo<Utils::kwDataBindingList>(), KW_TRELLIS_LIST_MADE) \
  F(_templateScene, Core::kwObjectRefMetaField, Core::kwRefersTo<TrellisScene>())                                \
  F(_inputState, Core::kwEnumMetaField, Core::kwEnumOf{&Trellis::getTrellisScriptedListInputStateMetaEnum},      \
    Core::kwNotPersistent())                                                                                     \
  F(_startClickLocation, Math::kwVec2fMetaField, Core::kwNotPersistent())                                        \
  F(_orientation, Core::kwEnumMetaField, Core::kwEnumOf{&Trellis::getTrellisScriptedListOrientationMetaEnum},    \
    Core::kwNotPersistent())                                                                                     \
  F(_spacing, Core::kwIntMetaField, Core::kwNotPersistent())                                                     \
  F(_xCount, Core::kwIntMetaField, Core::kwNotPersistent())                                                      \
  F(_yCount, Core::kwIntMetaField, Core::kwNotPersistent())                                                      \
  F(_wasPressedIndex, Core::kwIntMetaField, Core::kwDefault(-1), Core::kwNotPersistent())                        \
  F(_usePerPixelDragging, Core::kwBoolMetaField, Core::kwDefault(true))                                          \
  F(_savePosition, Core::kwBoolMetaField)                                                                        \
  F(_oldScrollPosition, Core::kwFloatMetaField, Core::kwNotPersistent())                                         \
  F(_scrollingEnabled, Core::kwBoolMetaField, Core::kwDefault(true), Core::kwNotPersistent())                    \
  F(_cycledOffset, Core::kwBoolMetaField, Core::kwDefault(true), Core::kwNotPersistent())                        \
  F(_timesCycled, Core::kwIntMetaField, Core::kwNotPersistent())                                                 \
  F(_scrollAmount, Core::kwFloatMetaField, Core::kwNotPersistent())                                              \
  F(_scrollSpeed, Core::kwFloatMetaField, Core::kwNotPersistent())                                               \
  F(_bufferedScrollSpeed, Core::kwFloatMetaField, Core::kwNotPersistent())                                       \
  F(_shortList, Core::kwBoolMetaField, Core::kwNotPersistent())                                                  \
  F(_screenTopLeft, Math::kwVec2fMetaField, Core::kwNotPersistent())                                             \
  F(_screenDimensions, Math::kwVec2fMetaField, Core::kwNotPersistent())                                          \
  F(_enableVollmereHacks, Core::kwBoolMetaField)                                                                 \
  F(_canDragShortList, Core::kwBoolMetaField, Core::kwDefault(true))                                             \
  F(_dragBuffer, Core::kwFloatMetaField, Core::kwDefault(10.0f))                                                 \
  F(_dampAmount, Core::kwFloatMetaField, Core::kwDefault(5.0f))                                                  \
  F(_scissorTop, Core::kwFloatMetaField)                                                                         \
  F(_scissorBottom, Core::kwFloatMetaField)                                                                      \
  F(_scissorLeft, Core::kwFloatMetaField)                                                                        \
  F(_scissorRight, Core::kwFloatMetaField)                                                                       \
  F(_scrollExtra, Core::kwFloatMetaField, Core::kwNotPersistent())

// The script-driven list widget: one authored template scene becomes a
// grid of item scenes that show a data list through data bindings; it
// scrolls by touch (item by item, or pixel by pixel with momentum and
// rubber-band bounds inside a scissor rectangle) or by the direction keys,
// and reports presses, releases, clicks and focus changes to the script's
// overrides of its hooks. Item scenes are recycled: moving by a whole line
// moves the data window instead.
//
// The input and scrolling need a layout (positive spacing and counts);
// without one, and while the list is not activated, update and the hit
// tests do nothing. A layout asking for more item scenes than the UI's
// budget (setting "Trellis/@listItemSceneBudget", 1,024 by default) is
// refused with a report before anything is made.
class TrellisScriptedList : public TrellisScriptedCommon {
  KW_CLASS_MEMBERS(TrellisScriptedList, TrellisScriptedCommon, TrellisScriptedCommon, KW_FIELDS_TrellisScriptedList)

  void activate() override;
  void deactivate() override;
  void update() override;
  void playAnimation(const char* nameSpace, const char* name) override;
  void playAnimation(const char* name) override;
  float getAbsolutePositionZ() const override;
  void translateVisualToScene(TrellisScene* scene) override;
  TrellisVisual* getVisual() const override;
  bool isMouseInside() override;

  // ---- Hooks: the script's override runs, else nothing ----
  virtual void onInitialize();
  virtual void onDeinitialize();
  virtual void onUpdate();
  virtual void onClick(int index);
  virtual void onPress(int index);
  virtual void onRelease(int index);
  virtual void onFocus(int index);

  // ---- Set-up ----
  // The grid layout; false when refused (counts or spacing of 0 or below,
  // more item scenes than the budget, no list scene or template).
  bool createLayout(int orientation, int gapX, int gapY, int xCount, int yCount);
  // The one-line layout.
  bool createLayout(int orientation, int spacing, int count);
  void setListContents(Core::kwObject* contents);
  void createDataBinding(const char* fieldPath, const char* nameSpace, const char* name, const char* targetField);
  // The template's events become a gain-focus and a lose-focus event, each
  // pointing at a new sequence that plays the animation "<namespace>.<gain>"
  // (or ".<lose>") on the template; a name that resolves to no animation
  // leaves its sequence empty. Nothing happens without a template.
  void setFocusAnims(const char* nameSpace, const char* gainName, const char* loseName);
  void playOnItems(TrellisAnimation* animation);
  bool hasLayout() const { return _spacing > 0 && _xCount > 0 && _yCount > 0; }

  // ---- Scrolling ----
  float getUpperBound() const;
  float getLowerBound() const;
  float getTotalScrollAmount() const;
  void setTotalScrollAmount(float total);
  float getIndexScrollAmount(int index) const;
  void centerOnIndex(int index);
  void positionItems();
  // The screen region of the rows (_screenTopLeft) and the list scene's
  // scissor, from the template as last placed.
  void placeRegion();
  // The template's translation in screen space.
  Math::kwVec2f templatePlacement() const;
  void setScrollSpeed(float speed);

  // ---- Hit tests ----
  bool isClickInsideList();
  bool isClickInside(const char* name);
  void clickAtCurrentMousePos();

  // The item scenes' budget of a layout.
  static int getItemSceneBudget();

  TrellisList* _list = nullptr;                     // counted
  TrellisListScene* _listScene = nullptr;           // counted
  TrellisActionSequence* _actionSeqGainFocus = nullptr;  // counted
  TrellisActionSequence* _actionSeqLoseFocus = nullptr;  // counted
  Utils::kwDataBindingList* _runtimeDataBinds = nullptr;  // counted
  TrellisScene* _templateScene = nullptr;           // counted
  int _inputState = Trellis::kIdle;
  Math::kwVec2f _startClickLocation{0.0f, 0.0f};
  int _orientation = Trellis::kHorizontal;
  int _spacing = 0;
  int _xCount = 0;
  int _yCount = 0;
  int _wasPressedIndex = -1;
  bool _usePerPixelDragging = true;
  bool _savePosition = false;
  float _oldScrollPosition = 0.0f;
  bool _scrollingEnabled = true;
  bool _cycledOffset = true;
  int _timesCycled = 0;
  float _scrollAmount = 0.0f;
  float _scrollSpeed = 0.0f;
  float _bufferedScrollSpeed = 0.0f;
  bool _shortList = false;
  Math::kwVec2f _screenTopLeft{0.0f, 0.0f};
  Math::kwVec2f _screenDimensions{0.0f, 0.0f};
  // Where the template stood when placeRegion last ran (runtime only).
  Math::kwVec2f _regionPlacedAt{0.0f, 0.0f};
  inline static float _screenScale = 1.0f;
  bool _enableVollmereHacks = false;
  bool _canDragShortList = true;
  float _dragBuffer = 10.0f;
  float _dampAmount = 5.0f;
  float _scissorTop = 0.0f;
  float _scissorBottom = 0.0f;
  float _scissorLeft = 0.0f;
  float _scissorRight = 0.0f;
  float _scrollExtra = 0.0f;

  // ---- Derived quantities ----
  bool vertical() const { return _orientation == Trellis::kVertical; }
  int perLine() const { return vertical() ? _xCount : _yCount; }
  int itemCount() const;
  int children() const;
  void deviceScale(float& sx, float& sy) const;
  float frameFactor() const;
  // The data index of item scene i.
  int dataIndexOf(int item) const;
  // The first item scene hit by the pointer, or -1.
  int itemUnderPointer(const Math::kwVec2f& p) const;

 private:
  TrellisVisual* container() const;
  void updateInput();
  void handleIdle();
  void handleClicked();
  void handleDragging();
  void updateScrolling();
  void stepLines(int step, int times);
  void refreshData();
};
