#pragma once

#include "devtools/gui/gui_widget.h"

// The debug menus: a bar of entries along the top of the screen, each
// opening a column of entries below it, which open further columns to the
// right. Every entry is a menu widget made by a path call of the context; a
// level of a path is an entry with children. Entries follow the touch
// pointer and, while some widget has focus, the logical buttons.
//
// The four entry classes share one update and draw (kwGuiMenuWidget); the
// check box, radio item and value slider add their value around it.
// Results are read by the caller after the path call, in the same frame.

namespace Gui {

#define KW_FIELDS_kwGuiMenuWidget(F)     \
  F(_clicked, Core::kwBoolMetaField)     \
  F(_open, Core::kwBoolMetaField)        \
  F(_isTopMenuBar, Core::kwBoolMetaField) \
  F(_scroll, Core::kwFloatMetaField)     \
  F(_color, ::Math::kwVec4ucMetaField)

class kwGuiMenuWidget : public kwGuiWidget {
  KW_CLASS(kwGuiMenuWidget, kwGuiWidget, KW_FIELDS_kwGuiMenuWidget)
  explicit kwGuiMenuWidget(Core::kwMemoryPool* pool = nullptr) : kwGuiWidget(pool) {}

  // The common entry update: placement, the children, navigation, opening
  // and closing, the choice.
  void update(kwGuiWidget* previous) override;
  void draw() override;
  // Whether an entry with children opens now (the option's rule).
  virtual bool shouldOpen();

  // Open, or under a widget that is not a menu, or under an open menu.
  bool isVisible() const;
  // The parent as a menu, or null.
  kwGuiMenuWidget* parentMenu() const;
  // The children's bounding rectangle; false without children.
  bool getChildBounds(Math::kwVec2f& min, Math::kwVec2f& max) const;

  bool _clicked = false;       // chosen in this frame
  bool _open = false;          // its column is shown
  bool _isTopMenuBar = false;  // the entry is in the top bar
  float _scroll = 0.0f;        // vertical offset of its column (positive moves it down)
  Math::kwVec4uc _color{0, 0, 0, 0};  // faded colour

 protected:
  // The option's open rule, for entries with children.
  bool optionShouldOpen();
  // The extra width of the value part (or of ">" with children).
  float valueWidth(const char* valueText, float extra) const;
  // The common draw: box, label and ">"; true when it drew (visible colour
  // and a size).
  bool drawEntry();
  // Draws "(" mark ")" at the right end for the check box and radio item.
  void drawMark(const char* measured, const char* mark, bool on);

 private:
  // The top-left corner of a visible entry, given the previous sibling or
  // the parent.
  Math::kwVec2f placeEntry(kwGuiWidget* previous);
  void navigate();
  void updateOpenState();
  void scrollSubMenu();
  // The entry of the parent's menu entries d places from this one,
  // wrapping.
  kwGuiMenuWidget* stepAmongSiblings(int d);
};

// A plain entry; the caller reads get_Clicked.
class kwGuiMenuOptionWidget : public kwGuiMenuWidget {
  KW_CLASS(kwGuiMenuOptionWidget, kwGuiMenuWidget, KW_NO_FIELDS)
  explicit kwGuiMenuOptionWidget(Core::kwMemoryPool* pool = nullptr) : kwGuiMenuWidget(pool) {}

  float getWidth() override;
  // Chosen in this frame; with closeMenus set, a true answer also closes
  // every menu among the entry's ancestors and clears the choice.
  bool get_Clicked(bool closeMenus);
};

#define KW_FIELDS_kwGuiMenuCheckboxWidget(F) \
  F(_initialState, Core::kwBoolMetaField)    \
  F(_lastInitialState, Core::kwBoolMetaField) \
  F(_state, Core::kwBoolMetaField)

// A check box: the caller passes its state as the initial state every frame
// and keeps what getClicked gives back.
class kwGuiMenuCheckboxWidget : public kwGuiMenuWidget {
  KW_CLASS(kwGuiMenuCheckboxWidget, kwGuiMenuWidget, KW_FIELDS_kwGuiMenuCheckboxWidget)
  explicit kwGuiMenuCheckboxWidget(Core::kwMemoryPool* pool = nullptr) : kwGuiMenuWidget(pool) {}

  void update(kwGuiWidget* previous) override;
  void draw() override;
  float getWidth() override;
  bool shouldOpen() override;
  // Chosen in this frame; state becomes the initial state, inverted when
  // chosen.
  bool getClicked(bool& state);

  bool _initialState = false;      // the caller's state
  bool _lastInitialState = false;  // the initial state last taken over
  bool _state = false;             // the state shown
};

#define KW_FIELDS_kwGuiMenuRadioWidget(F) \
  F(_initialState, Core::kwBoolMetaField)  \
  F(_lastInitialState, Core::kwBoolMetaField) \
  F(_state, Core::kwBoolMetaField)

// A radio item: choosing it sets it and clears its sibling radio items.
class kwGuiMenuRadioWidget : public kwGuiMenuWidget {
  KW_CLASS(kwGuiMenuRadioWidget, kwGuiMenuWidget, KW_FIELDS_kwGuiMenuRadioWidget)
  explicit kwGuiMenuRadioWidget(Core::kwMemoryPool* pool = nullptr) : kwGuiMenuWidget(pool) {}

  void update(kwGuiWidget* previous) override;
  void draw() override;
  float getWidth() override;
  bool shouldOpen() override;
  bool get_Clicked() const { return _clicked; }

  bool _initialState = false;
  bool _lastInitialState = false;
  bool _state = false;
};

#define KW_FIELDS_kwGuiMenuSliderWidget(F)                                 \
  F(_initialValue, Core::kwFloatMetaField)                                 \
  F(_lastInitialValue, Core::kwFloatMetaField)                             \
  F(_step, Core::kwFloatMetaField)                                         \
  F(_minValue, Core::kwFloatMetaField)                                     \
  F(_maxValue, Core::kwFloatMetaField)                                     \
  F(_valueCharacterCount, Core::kwIntMetaField, Core::kwDefault(4))        \
  F(_value, Core::kwFloatMetaField)                                        \
  F(_leftClicked, Core::kwBoolMetaField)                                   \
  F(_rightClicked, Core::kwBoolMetaField)                                  \
  F(_leftArrowMin, ::Math::kwVec2fMetaField)                               \
  F(_leftArrowMax, ::Math::kwVec2fMetaField)                               \
  F(_rightArrowMin, ::Math::kwVec2fMetaField)                              \
  F(_rightArrowMax, ::Math::kwVec2fMetaField)

// A value entry: "<" and ">" (or left and right with focus) step the value
// within its range; shown as "%.02f".
class kwGuiMenuSliderWidget : public kwGuiMenuWidget {
  KW_CLASS(kwGuiMenuSliderWidget, kwGuiMenuWidget, KW_FIELDS_kwGuiMenuSliderWidget)
  explicit kwGuiMenuSliderWidget(Core::kwMemoryPool* pool = nullptr) : kwGuiMenuWidget(pool) {}

  void update(kwGuiWidget* previous) override;
  void draw() override;
  float getWidth() override;
  bool shouldOpen() override;
  // The value; true when an arrow was chosen in this frame.
  bool getClicked(float& value) const;

  float _initialValue = 0.0f;      // the caller's value
  float _lastInitialValue = 0.0f;  // the initial value last taken over
  float _step = 0.0f;
  float _minValue = 0.0f;
  float _maxValue = 0.0f;
  int _valueCharacterCount = 4;    // digits room is kept for
  float _value = 0.0f;
  bool _leftClicked = false;       // stepped down in this frame
  bool _rightClicked = false;      // stepped up in this frame
  Math::kwVec2f _leftArrowMin{0.0f, 0.0f};  // the arrows, placed for the next frame
  Math::kwVec2f _leftArrowMax{0.0f, 0.0f};
  Math::kwVec2f _rightArrowMin{0.0f, 0.0f};
  Math::kwVec2f _rightArrowMax{0.0f, 0.0f};
};

}  // namespace Gui
