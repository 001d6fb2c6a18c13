#pragma once

#include "devtools/gui/gui_widget.h"

// The last four widget classes: the slider (alone, and as the scroll bars
// of text panels), the image, the scrolling word-wrapped text panel and the
// popup (a box showing a message in a text panel above a row of buttons,
// reporting the button chosen).

namespace Gfx {
class kwImage2;
}

namespace Gui {

#define KW_FIELDS_kwGuiSliderWidget(F)                                                                   \
  F(_minValue, Core::kwFloatMetaField)                                                                   \
  F(_maxValue, Core::kwFloatMetaField)                                                                   \
  F(_value, Core::kwFloatMetaField)                                                                      \
  F(_valueUpdated, Core::kwBoolMetaField)                                                                \
  F(_marginFraction, Core::kwFloatMetaField, Core::kwDefault(0.05f))                                     \
  F(_handleFraction, Core::kwFloatMetaField, Core::kwDefault(0.05f))                                     \
  F(_vertical, Core::kwBoolMetaField)                                                                    \
  F(_allowInput, Core::kwBoolMetaField, Core::kwDefault(true))                                           \
  F(_drawText, Core::kwStringMetaField)                                                                  \
  F(_longAxis, Core::kwIntMetaField)                                                                     \
  F(_shortAxis, Core::kwIntMetaField, Core::kwDefault(1))                                                \
  F(_outColor, ::Math::kwVec4ucMetaField)                                                                \
  F(_inColor, ::Math::kwVec4ucMetaField)                                                                 \
  F(_valueColor, ::Math::kwVec4ucMetaField)                                                              \
  F(_drag, Core::kwObjectRefMetaField, Core::kwRefersTo<::Gui::kwGuiInputDrag>(), Core::kwConstruct(),  \
    Core::kwReconstruct(), Core::kwNotPersistent())                                                      \
  F(_startValue, Core::kwFloatMetaField)

// A track with a handle dragged along its long axis.
//
// Geometry: margin m = `_marginFraction` x the mean side; the track is the
// rectangle inset by m; the handle covers `_handleFraction` of the track's
// length, its start at (track length - handle length) x the value's place
// in the range. A slider whose range is empty or whose handle covers the
// whole track keeps the handle at the track's start and takes no drags.
class kwGuiSliderWidget : public kwGuiWidget {
  KW_CLASS(kwGuiSliderWidget, kwGuiWidget, KW_FIELDS_kwGuiSliderWidget)
  explicit kwGuiSliderWidget(Core::kwMemoryPool* pool = nullptr) : kwGuiWidget(pool) {}

  void update(kwGuiWidget* previous) override;
  void draw() override;

  // The track and handle rectangles.
  void getTrack(Math::kwVec2f& min, Math::kwVec2f& max) const;
  void getHandle(Math::kwVec2f& min, Math::kwVec2f& max) const;
  // The handle stands still: an empty range or a handle as long as the
  // track.
  bool isFixed() const;

  float _minValue = 0.0f;        // the value at the track's start
  float _maxValue = 0.0f;        // the value at its end
  float _value = 0.0f;
  bool _valueUpdated = false;    // a drag changed the value (never cleared by the slider)
  float _marginFraction = 0.05f;
  float _handleFraction = 0.05f;
  bool _vertical = false;        // the track runs along Y
  bool _allowInput = true;       // the handle can be dragged
  Core::kwStringRef _drawText;   // shown centred on the track
  int _longAxis = 0;             // 0 X, 1 Y (from `_vertical`)
  int _shortAxis = 1;
  Math::kwVec4uc _outColor{0, 0, 0, 0};    // faded outline
  Math::kwVec4uc _inColor{0, 0, 0, 0};     // faded track
  Math::kwVec4uc _valueColor{0, 0, 0, 0};  // faded handle
  kwGuiInputDrag* _drag = nullptr;         // created: the handle's drag
  float _startValue = 0.0f;                // the value when the drag began

 private:
  void layOut(kwGuiWidget* previous);
};

#define KW_FIELDS_kwGuiSpriteWidget(F) \
  F(_image, Core::kwObjectRefMetaField, Core::kwRefersTo<::Gfx::kwImage2>())

// An image fitted into its parent (10 units smaller, its aspect kept) when
// it is the first child; later children keep their rectangle.
class kwGuiSpriteWidget : public kwGuiWidget {
  KW_CLASS(kwGuiSpriteWidget, kwGuiWidget, KW_FIELDS_kwGuiSpriteWidget)
  explicit kwGuiSpriteWidget(Core::kwMemoryPool* pool = nullptr) : kwGuiWidget(pool) {}

  void update(kwGuiWidget* previous) override;
  void draw() override;
  // Takes the image (counted; null drops it).
  void setImage(Gfx::kwImage2* image);

  Gfx::kwImage2* _image = nullptr;  // counted
};

#define KW_FIELDS_kwGuiTextWidget(F)                                                                           \
  F(_string, Core::kwStringMetaField)                                                                          \
  F(_wrapLength, Core::kwFloatMetaField)                                                                       \
  F(_vSlider, Core::kwObjectRefMetaField, Core::kwRefersTo<::Gui::kwGuiSliderWidget>(), Core::kwConstruct(),   \
    Core::kwReconstruct(), Core::kwNotPersistent())                                                            \
  F(_hSlider, Core::kwObjectRefMetaField, Core::kwRefersTo<::Gui::kwGuiSliderWidget>(), Core::kwConstruct(),   \
    Core::kwReconstruct(), Core::kwNotPersistent())                                                            \
  F(_outColor, ::Math::kwVec4ucMetaField)                                                                      \
  F(_userMin, Core::kwBoolMetaField)                                                                           \
  F(_userMax, Core::kwBoolMetaField)                                                                           \
  F(_lastExtents, ::Math::kwVec2fMetaField)                                                                    \
  F(_lastTextExtents, ::Math::kwVec2fMetaField)

// A word-wrapped text over a panel, scrolled by a vertical and a
// horizontal bar that exist only while the text does not fit. A view at
// the text's end stays there as the text grows.
class kwGuiTextWidget : public kwGuiWidget {
  KW_CLASS(kwGuiTextWidget, kwGuiWidget, KW_FIELDS_kwGuiTextWidget)
  explicit kwGuiTextWidget(Core::kwMemoryPool* pool = nullptr) : kwGuiWidget(pool) {}

  void update(kwGuiWidget* previous) override;
  void draw() override;
  // Stored unless already set, or when forced.
  void setMax(const Math::kwVec2f& point, bool force) override;
  void setMin(const Math::kwVec2f& point, bool force) override;

  Core::kwStringRef _string;                // the text
  float _wrapLength = 0.0f;                 // the wrap width: the panel's width - 30, at least 1
  kwGuiSliderWidget* _vSlider = nullptr;    // created: the vertical bar
  kwGuiSliderWidget* _hSlider = nullptr;    // created: the horizontal bar
  Math::kwVec4uc _outColor{0, 0, 0, 0};     // faded background
  bool _userMin = false;                    // a corner was set
  bool _userMax = false;
  Math::kwVec2f _lastExtents{0.0f, 0.0f};      // the panel's size at the last scroll-bar set-up
  Math::kwVec2f _lastTextExtents{0.0f, 0.0f};  // the text's size then

 private:
  void setUpBars(float width, float height, const Math::kwVec2f& extents);
};

#define KW_FIELDS_kwGuiPopupWidget(F)                                                                          \
  F(_string, Core::kwStringMetaField)                                                                          \
  F(_buttons, Core::kwStringMetaField)                                                                         \
  F(_autoFreshen, Core::kwBoolMetaField, Core::kwDefault(true))                                                \
  F(_lifetimeInSeconds, Core::kwFloatMetaField)                                                                \
  F(_buttonClicked, Core::kwStringMetaField)                                                                   \
  F(_ageInSeconds, Core::kwFloatMetaField)                                                                     \
  F(_textBox, Core::kwObjectRefMetaField, Core::kwRefersTo<::Gui::kwGuiTextWidget>(), Core::kwConstruct(),     \
    Core::kwReconstruct(), Core::kwNotPersistent())

// A movable, closable box with a message and buttons. It keeps itself
// alive until a button is chosen, its close tab is tapped or its lifetime
// runs out; the update after that still shows it, the next removes it
// (unless its path is asked for again).
class kwGuiPopupWidget : public kwGuiBoxWidget {
  KW_CLASS(kwGuiPopupWidget, kwGuiBoxWidget, KW_FIELDS_kwGuiPopupWidget)
  explicit kwGuiPopupWidget(Core::kwMemoryPool* pool = nullptr) : kwGuiBoxWidget(pool) {}

  void update(kwGuiWidget* previous) override;
  // The label chosen in this frame equals label (never for an empty one).
  bool buttonClicked(const char* label) const;

  Core::kwStringRef _string;         // the message (taken over at the first update)
  Core::kwStringRef _buttons;        // button labels separated by commas, blanks or tabs (likewise)
  bool _autoFreshen = true;          // keeps itself alive without being asked for
  float _lifetimeInSeconds = 0.0f;   // above 0: stops keeping itself alive at this age
  Core::kwStringRef _buttonClicked;  // the label chosen in this frame
  float _ageInSeconds = 0.0f;        // time since creation
  kwGuiTextWidget* _textBox = nullptr;  // created: the message panel

 private:
  void makeChildren();
};

}  // namespace Gui
