/*
 * Lays out, updates and draws sliders, images, scrolling text panels and popups. During update a
 * widget takes its depth, and usually its rectangle, from its parent, and draw works from those. A
 * text panel uses two sliders as scroll bars: it sets their range and handle size from the
 * measured text and reads their values back as the text offset. A popup fills itself with a text
 * box and one button per label, then watches those buttons for a click to report.
 */
#include "devtools/gui/gui_panels.h"

#include <cmath>
#include <cstring>

#include "core/runtime/text/string_buf.h"
#include "devtools/gui/gui_draw_support.h"
#include "gfx/image/image2.h"

namespace Gui {

using namespace Core;
KW_REGISTER_CLASS(kwGuiSliderWidget, KW_FIELDS_kwGuiSliderWidget)
KW_REGISTER_CLASS(kwGuiSpriteWidget, KW_FIELDS_kwGuiSpriteWidget)
KW_REGISTER_CLASS(kwGuiTextWidget, KW_FIELDS_kwGuiTextWidget)
KW_REGISTER_CLASS(kwGuiPopupWidget, KW_FIELDS_kwGuiPopupWidget)

namespace {

bool near(float a, float b) { return std::fabs(a - b) <= kGuiEpsilon; }

// Picks x for 0 and y otherwise, so the slider code is written once for both orientations; this
// form can be assigned to.
float& axis(Math::kwVec2f& v, int a) { return a == 0 ? v.x : v.y; }
float axis(const Math::kwVec2f& v, int a) { return a == 0 ? v.x : v.y; }

// Where a scroll bar stands before its range changes.
enum class BarPlace { kStart, kEnd, kBetween };

}  // namespace

// ---- Slider ----

bool kwGuiSliderWidget::isFixed() const {
  // Guards the division by the value range in getHandle and the drag in update. The negated
  // comparison also treats a handle fraction that is not a number as fixed.
  return near(_maxValue, _minValue) || !(_handleFraction < 1.0f);
}

void kwGuiSliderWidget::getTrack(Math::kwVec2f& min, Math::kwVec2f& max) const {
  // The margin is a fraction of the mean of width and height and is the same on all sides: a 200
  // by 20 slider with a fraction of 0.05 gets 0.05 * 220 * 0.5 = 5.5.
  const float m = _marginFraction * ((_max.x - _min.x) + (_max.y - _min.y)) * 0.5f;
  min = _min + Math::kwVec2f(m, m);
  max = _max - Math::kwVec2f(m, m);
}

void kwGuiSliderWidget::getHandle(Math::kwVec2f& min, Math::kwVec2f& max) const {
  getTrack(min, max);
  const int a = _longAxis == 1 ? 1 : 0;
  const float length = axis(max, a) - axis(min, a);
  const float handle = length * _handleFraction;
  float start = axis(min, a);
  // The handle moves over the track length left beside it. On a track of 100 with a handle
  // fraction of 0.25 and the value halfway through its range, it starts at 75 * 0.5 = 37.5. A
  // fixed slider keeps its handle at the track's start.
  if (!isFixed()) start += (length - handle) * (_value - _minValue) / (_maxValue - _minValue);
  axis(min, a) = start;
  axis(max, a) = start + handle;
}

void kwGuiSliderWidget::layOut(kwGuiWidget* previous) {
  if (_parent == nullptr) return;
  const int s = _shortAxis;
  Math::kwVec2f min = _parent->_min;
  Math::kwVec2f max = _parent->_max;
  if (dynamic_cast<kwGuiBoxWidget*>(_parent) != nullptr) {
    // In a box the first slider takes an equal share along the short axis, and later ones copy the
    // extent of the widget before them: three horizontal sliders in a box 90 high get 30 each. The
    // count is raised to 1 to avoid dividing by zero.
    if (previous == _parent || previous == nullptr) {
      const int n = _parent->getChildCount();
      const float extent = (axis(max, s) - axis(min, s)) / static_cast<float>(n > 0 ? n : 1);
      axis(max, s) = axis(min, s) + extent;
    } else {
      const float extent = axis(previous->_max, s) - axis(previous->_min, s);
      axis(min, s) = axis(previous->_max, s);
      axis(max, s) = axis(min, s) + extent;
    }
  } else if (_parent->getMeta() == kwGuiWidget::getClassMetaSafe()) {
    // For a parent that is exactly a kwGuiWidget, not a derived class, the slider takes the last
    // fifth along its short axis, less a tenth on each side. A horizontal one in a 100 by 100
    // parent ends up from (10, 82) to (90, 98).
    axis(min, s) += (axis(max, s) - axis(min, s)) * 0.8f;
    const Math::kwVec2f inset = (max - min) * 0.1f;
    min = min + inset;
    max = max - inset;
  } else if (dynamic_cast<kwGuiTextWidget*>(_parent) != nullptr) {
    // A scroll bar keeps the rectangle its text panel set before updating its children; taking the
    // parent's would stretch it over the whole panel.
    min = _min;
    max = _max;
  }
  _min = min;
  _max = max;
  _depth = _parent->_depth - 0.001f;
}

void kwGuiSliderWidget::update(kwGuiWidget* previous) {
  // The axes must be set before layOut and getHandle, which both read them.
  _longAxis = _vertical ? 1 : 0;
  _shortAxis = 1 - _longAxis;
  layOut(previous);
  if (_allowInput && _drag != nullptr && !isFixed()) {
    Math::kwVec2f handleMin, handleMax;
    getHandle(handleMin, handleMax);
    // The value at the grab is kept and the drag is measured from there, so rounding does not
    // build up and the handle does not jump to the pointer.
    if (_drag->begin(handleMin, handleMax)) _startValue = _value;
    if (_drag->_down) {
      Math::kwVec2f trackMin, trackMax;
      getTrack(trackMin, trackMax);
      // The pointer distance that covers the full range. With a track of 100 and a fraction of
      // 0.25 it is 75, so a move of 15 over a range of 0 to 10 adds 2.
      const float travel = (1.0f - _handleFraction) * (axis(trackMax, _longAxis) - axis(trackMin, _longAxis));
      const float d = axis(pointer(), _longAxis) - axis(_drag->_startPosition, _longAxis);
      // Ends the drag, but the lines below still apply the pointer's position at release.
      if (releasedPointer(true)) _drag->_down = false;
      if (travel > 0.0f) {
        const float value = _startValue + d / travel * (_maxValue - _minValue);
        if (std::isfinite(value)) _value = value;
        _valueUpdated = true;
      }
    }
  } else if (_drag != nullptr) {
    // A slider that became fixed or lost its input lets go of a drag in progress, so it does not
    // resume later from an old start.
    _drag->_down = false;
  }
  // Holds for every path: a drag past the end of the track as well as a value or range set from
  // outside.
  _value = std::fmin(std::fmax(_value, _minValue), _maxValue);
  updateChildren();
}

void kwGuiSliderWidget::draw() {
  Math::kwVec2f handleMin, handleMax;
  getHandle(handleMin, handleMax);
  const bool active = isPointerIn(handleMin, handleMax) || (_drag != nullptr && _drag->_down);
  _valueColor = fade(_valueColor, active ? kGuiHoverColor : kGuiActiveColor);
  _inColor = fade(_inColor, Math::kwVec4uc(51, 51, 51, 128));
  _outColor = fade(_outColor, Math::kwVec4uc(102, 102, 102, 0));
  if (guiIsVisibleColor(_outColor)) {
    Math::kwVec2f trackMin, trackMax;
    getTrack(trackMin, trackMax);
    box(_min, _max, _outColor, _depth);
    box(trackMin, trackMax, _inColor, _depth - 0.001f);
    box(handleMin, handleMax, _valueColor, _depth - 0.002f);
    kwGuiContext* gui = context();
    if (!_drawText.isEmpty() && gui != nullptr) {
      const Math::kwVec2f extents = gui->getTextExtents(_drawText.c_str(), trackMax.x - trackMin.x);
      const Math::kwVec2f at = (trackMin + trackMax) * 0.5f - extents * 0.5f;
      gui->drawText(at, _drawText.c_str(), guiLabelColor(_valueColor), _depth - 0.003f, 1.0f, 0);
    }
  }
  drawChildren();
}

// ---- Image ----

void kwGuiSpriteWidget::setImage(Gfx::kwImage2* image) {
  // Must come before the assignment, because it needs the old pointer as well as the new one.
  Core::kwObjectReplaceRef(_image, image);
  _image = image;
}

void kwGuiSpriteWidget::update(kwGuiWidget* previous) {
  if (_parent != nullptr) {
    const float pw = _parent->_max.x - _parent->_min.x;
    const float ph = _parent->_max.y - _parent->_min.y;
    Math::kwVec2f size(0.0f, 0.0f);
    if (_image != nullptr && _image->_width > 0 && _image->_height > 0) {
      const float r = static_cast<float>(_image->_height) / static_cast<float>(_image->_width);
      // Fits the image by the tighter side, keeping its proportions before 10 is taken off both. A
      // 400 by 100 image (r = 0.25) in a 200 by 100 parent is limited by width and becomes 190 by
      // 40.
      size = ph <= pw * r ? Math::kwVec2f(ph / r - 10.0f, ph - 10.0f) : Math::kwVec2f(pw - 10.0f, pw * r - 10.0f);
    }
    // Centred when it is the parent's first child; otherwise the rectangle is left as it was.
    if (previous == _parent) {
      _min = _parent->_min + (_parent->_max - _parent->_min - size) * 0.5f;
      _max = _min + size;
    }
    _depth = _parent->_depth - 0.001f;
  }
  updateChildren();
}

void kwGuiSpriteWidget::draw() {
  if (_image != nullptr) {
    if (kwGuiContext* gui = context()) gui->drawImage(_min, _max, _image, _depth);
  }
  drawChildren();
}

// ---- Text panel ----

void kwGuiTextWidget::setMax(const Math::kwVec2f& point, bool force) {
  // The first point set stays unless force is given, so later unforced calls do not move a placed
  // panel.
  if (_userMax && !force) return;
  _max = point;
  _userMax = true;
}

void kwGuiTextWidget::setMin(const Math::kwVec2f& point, bool force) {
  if (_userMin && !force) return;
  _min = point;
  _userMin = true;
}

void kwGuiTextWidget::setUpBars(float w, float h, const Math::kwVec2f& extents) {
  kwGuiSliderWidget* bars[2] = {_hSlider, _vSlider};
  BarPlace places[2] = {BarPlace::kBetween, BarPlace::kBetween};
  for (int i = 0; i < 2; ++i) {
    const kwGuiSliderWidget* bar = bars[i];
    // A bar with an empty range has no meaningful place; it counts as in between and keeps its
    // value up to the new maximum.
    if (bar == nullptr || near(bar->_minValue, bar->_maxValue)) continue;
    const bool atMin = near(bar->_value, bar->_minValue);
    const bool atMax = near(bar->_value, bar->_maxValue);
    const bool whole = near(bar->_handleFraction, 1.0f);
    if (i == 0) {
      places[i] = atMin || whole ? BarPlace::kStart : atMax ? BarPlace::kEnd : BarPlace::kBetween;
    } else {
      // The vertical bar favours its end, so a view at the bottom follows growing text. In a panel
      // 120 high the view is 100: as the text grows from 300 to 340, the maximum goes from 200 to
      // 240 and the value moves with it.
      places[i] = atMax || whole ? BarPlace::kEnd : atMin ? BarPlace::kStart : BarPlace::kBetween;
    }
  }
  const float views[2] = {w - 20.0f, h - 20.0f};
  const float sizes[2] = {extents.x, extents.y};
  for (int i = 0; i < 2; ++i) {
    kwGuiSliderWidget* bar = bars[i];
    if (bar == nullptr) continue;
    bar->_minValue = 0.0f;
    bar->_maxValue = std::fmax(0.0f, sizes[i] - views[i]);
    // A text that fits (or none) needs no bar; a view below nothing shows
    // nothing of it.
    bar->_handleFraction = sizes[i] > 0.0f ? std::fmin(1.0f, std::fmax(0.0f, views[i] / sizes[i])) : 1.0f;
    if (places[i] == BarPlace::kStart) {
      bar->_value = bar->_minValue;
    } else if (places[i] == BarPlace::kEnd) {
      bar->_value = bar->_maxValue;
    } else {
      bar->_value = std::fmin(bar->_value, bar->_maxValue);
    }
    // A bar is a child just while there is something to scroll. The panel's own pointer to it
    // remains, which lets it be added again when the text outgrows the view.
    const int at = findChild(bar);
    if (near(bar->_handleFraction, 1.0f)) {
      if (at >= 0) removeChild(at);
    } else if (at < 0) {
      appendChild(bar);
    }
  }
  _lastExtents = Math::kwVec2f(w, h);
  _lastTextExtents = extents;
}

void kwGuiTextWidget::update(kwGuiWidget*) {
  if (_parent != nullptr) {
    if (!_userMin && !_userMax) {
      _min = _parent->_min;
      _max = _parent->_max;
    }
    _depth = _parent->_depth - 0.001f;
  }
  const float w = _max.x - _min.x;
  const float h = _max.y - _min.y;
  // At least 1: a narrow panel still wraps (0 would mean no wrapping).
  _wrapLength = std::fmax(1.0f, w - 30.0f);
  kwGuiContext* gui = context();
  const Math::kwVec2f extents =
      gui != nullptr ? gui->getTextExtents(_string.c_str(), _wrapLength) : Math::kwVec2f(0.0f, 0.0f);
  // The bars take strips of 20 along the bottom and right edges, the horizontal one stopping short
  // of the shared corner. Force is needed because the points were already set by earlier updates.
  if (_hSlider != nullptr) {
    _hSlider->_vertical = false;
    _hSlider->_marginFraction = 0.0f;
    _hSlider->setMin(Math::kwVec2f(_min.x, _max.y - 20.0f), true);
    _hSlider->setMax(Math::kwVec2f(_max.x - 20.0f, _max.y), true);
  }
  if (_vSlider != nullptr) {
    _vSlider->_vertical = true;
    _vSlider->_marginFraction = 0.0f;
    _vSlider->setMin(Math::kwVec2f(_max.x - 20.0f, _min.y), true);
    _vSlider->setMax(_max, true);
  }
  const bool same = near(w, _lastExtents.x) && near(h, _lastExtents.y) && near(extents.x, _lastTextExtents.x) &&
                    near(extents.y, _lastTextExtents.y);
  // Skipped while the panel size and text extents are unchanged, so the position the user scrolled
  // to is left alone.
  if (!same) setUpBars(w, h, extents);
  if (_hSlider != nullptr) _hSlider->_fresh = true;
  if (_vSlider != nullptr) _vSlider->_fresh = true;
  updateChildren();
}

void kwGuiTextWidget::draw() {
  _outColor = fade(_outColor, kGuiIdleColor);
  kwGuiContext* gui = context();
  if (gui != nullptr && guiIsVisibleColor(_outColor)) {
    const float w = _max.x - _min.x;
    const float h = _max.y - _min.y;
    // Rounded down so the text scrolls in whole units.
    const Math::kwVec2f offset(_hSlider != nullptr ? std::floor(_hSlider->_value) : 0.0f,
                               _vSlider != nullptr ? std::floor(_vSlider->_value) : 0.0f);
    gui->drawBox(_min, _max, _outColor, _depth);
    // The visible window moves with the offset and leaves out the bottom 20. For a 200 by 120
    // panel scrolled down by 35.7 it runs from (0, 35) to (201, 136).
    gui->drawClippedText(_min + Math::kwVec2f(5.0f, 5.0f), _string.c_str(), guiLabelColor(_outColor), _wrapLength,
                         offset, offset + Math::kwVec2f(w + 1.0f, h + 1.0f - 20.0f), _depth - 0.001f);
  }
  drawChildren();
}

// ---- Popup ----

void kwGuiPopupWidget::makeChildren() {
  if (_textBox != nullptr) {
    _textBox->_string = _string;
    _textBox->_fresh = true;
    appendChild(_textBox);
  }
  // The labels are split in a copy of at most 999 characters.
  Core::kwStackStringBuf<kGuiPathBuffer> labels;
  labels.set(_buttons.c_str());
  char* cursor = labels.data();
  // Spaces separate too, so a label cannot contain one: "OK, Cancel" gives two buttons, and the
  // empty piece between comma and space gives none.
  const auto isSeparator = [](char c) { return c == ',' || c == ' ' || c == '\t'; };
  while (*cursor != '\0') {
    while (isSeparator(*cursor)) ++cursor;
    if (*cursor == '\0') break;
    char* label = cursor;
    while (*cursor != '\0' && !isSeparator(*cursor)) ++cursor;
    // Noted before the terminator is written over the separator; afterwards the end of the list
    // would look the same, and the cursor could step past the buffer's text.
    const bool last = *cursor == '\0';
    *cursor = '\0';
    auto* button = kwGuiButtonWidget::instantiateFromPool(getMemoryPool());
    if (button != nullptr) {
      button->_text = Core::kwStringRef(label);
      button->_fresh = true;
      appendChild(button);
      // Released after appendChild, so the button is held by its parent before this reference is
      // given up.
      button->release();
    }
    if (last) break;
    ++cursor;
  }
}

void kwGuiPopupWidget::update(kwGuiWidget*) {
  if (hasChildren()) {
    for (int i = 0; i < getChildCount(); ++i) getChild(i)->_fresh = true;
  } else {
    // Children are made when there are none, so changing _string or _buttons while they exist does
    // not alter them.
    makeChildren();
  }
  kwGuiContext* gui = context();
  _ageInSeconds += gui != nullptr ? gui->_timeDelta : 0.0f;
  // A lifetime of zero or less means no time limit. Past the limit the popup stops renewing its
  // own _fresh flag.
  if (_lifetimeInSeconds > 0.0f && _ageInSeconds >= _lifetimeInSeconds - kGuiEpsilon) _autoFreshen = false;
  if (_autoFreshen) _fresh = true;
  updateBox();
  if (_textBox != nullptr) {
    const float fh = guiFontHeight();
    // Every child but the text box counts as a button row, so with two buttons the text box ends
    // two rows above the bottom.
    const float rows = static_cast<float>(getChildCount() - 1) * (std::fmax(0.0f, fh + kGuiCellPadding) + kGuiMargin);
    _textBox->setMin(_min + Math::kwVec2f(kGuiMargin, fh + 20.0f), true);
    _textBox->setMax(Math::kwVec2f(_max.x - kGuiMargin, _max.y - kGuiMargin - rows), true);
  }
  if (_parent != nullptr) _depth = _parent->_depth - 0.001f;
  // Reset before the scan, so a click is reported until the next update. If several buttons were
  // clicked, the last one counts; a click also ends the automatic renewal.
  _buttonClicked = Core::kwStringRef();
  for (int i = 0; i < getChildCount(); ++i) {
    const auto* button = dynamic_cast<const kwGuiButtonWidget*>(getChild(i));
    if (button == nullptr || !button->_clicked) continue;
    _buttonClicked = button->_text;
    _autoFreshen = false;
  }
  if (_closed) _autoFreshen = false;
}

// The comparison is exact, including case. A null label or no click gives false.
bool kwGuiPopupWidget::buttonClicked(const char* label) const {
  return !_buttonClicked.isEmpty() && label != nullptr && std::strcmp(_buttonClicked.c_str(), label) == 0;
}

}  // namespace Gui
