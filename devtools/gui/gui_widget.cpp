/*
 * Runs one frame of the widget tree in two passes, update and draw, both going from parent to
 * children. A parent's update first drops the children nobody asked for, then lets the rest place
 * themselves from the parent's rectangle and the sibling before, so order in the list decides the
 * layout. Boxes and buttons build on this: a box lends its children a smaller rectangle while they
 * update, and a button reads it. Drawing relies on the corners and depths left by the update. Font
 * measures, the pointer and the focus are shared through the GUI context, which may be absent.
 */
#include "devtools/gui/gui_widget.h"

#include <cmath>

#include "core/runtime/text/hash.h"
#include "devtools/gui/gui_draw_support.h"

namespace Gui {

using namespace Core;
KW_REGISTER_CLASS(kwGuiWidget, KW_FIELDS_kwGuiWidget)
KW_REGISTER_CLASS(kwGuiWidgetList, KW_NO_FIELDS)
KW_REGISTER_CLASS(kwGuiBoxWidget, KW_FIELDS_kwGuiBoxWidget)
KW_REGISTER_CLASS(kwGuiButtonWidget, KW_FIELDS_kwGuiButtonWidget)

namespace {

// The size of a label's tab. Without a context only the padding remains.
Math::kwVec2f cell(const char* text) {
  kwGuiContext* gui = context();
  return gui != nullptr ? gui->getTextCell(text) : Math::kwVec2f(kGuiCellPadding, kGuiCellPadding);
}

}  // namespace

float guiFontHeight() {
  kwGuiContext* gui = context();
  return gui != nullptr ? gui->getFontHeight() : 0.0f;
}

float guiStringWidth(const char* string) {
  kwGuiContext* gui = context();
  return gui != nullptr ? gui->getStringWidth(string) : 0.0f;
}

// ---- Widget base ----

void kwGuiWidget::appendChild(kwGuiWidget* child) {
  if (_children != nullptr && child != nullptr) _children->append(child);
}

// A negative index inserts at the front and one past the end appends. `_parent` is not set here
// but by this widget's next updateChildren().
void kwGuiWidget::insertChild(int index, kwGuiWidget* child) {
  if (_children == nullptr || child == nullptr) return;
  if (index >= _children->getCount()) {
    _children->append(child);
  } else {
    _children->insert(index < 0 ? 0 : index, child);
  }
}

int kwGuiWidget::findChild(const kwGuiWidget* child) const {
  for (int i = 0; i < getChildCount(); ++i) {
    if (getChild(i) == child) return i;
  }
  return -1;
}

bool kwGuiWidget::holdsFocus(const kwGuiContext* gui) const {
  if (gui == nullptr) return false;
  // Parents outlive their children, so the back pointers up from the focus
  // are sound.
  for (const kwGuiWidget* w = gui->_focusWidget; w != nullptr; w = w->_parent) {
    if (w == this) return true;
  }
  return false;
}

void kwGuiWidget::removeChild(int index) {
  if (index < 0 || index >= getChildCount()) return;
  kwGuiContext* gui = context();
  kwGuiWidget* child = getChild(index);
  // The focus moves while the child's `_parent` chain is still intact, since holdsFocus() climbs
  // it and the removal may end the child's life.
  if (child->holdsFocus(gui)) gui->_focusWidget = index > 0 ? getChild(index - 1) : this;
  child->_parent = nullptr;
  _children->remove(index);
}

void kwGuiWidget::userRelease() {
  for (int i = 0; i < getChildCount(); ++i) getChild(i)->_parent = nullptr;
  kwObject::userRelease();
}

// Half-open: a pointer exactly on max is outside, so two rectangles sharing an edge never both
// contain it, and an empty one contains nothing.
bool kwGuiWidget::isPointerIn(const Math::kwVec2f& min, const Math::kwVec2f& max) {
  const Math::kwVec2f p = pointer();
  return min.x <= p.x && p.x < max.x && min.y <= p.y && p.y < max.y;
}

bool kwGuiWidget::isPointerInside() const { return isPointerIn(_min, _max); }

void kwGuiWidget::updateChildren() {
  kwGuiContext* gui = context();
  // The focus at entry: a stale child holding it (or a widget under it)
  // hands it to the child kept before it, or to this widget.
  kwGuiWidget* focus = gui != nullptr ? gui->_focusWidget : nullptr;
  kwGuiWidget* keptBefore = nullptr;
  // All pruning ends before the first update, so children that divide space by the child count see
  // the final number. The index stays put after a removal because the next child slides into its
  // place.
  for (int i = 0; i < getChildCount();) {
    kwGuiWidget* child = getChild(i);
    if (child->_fresh) {
      keptBefore = child;
      ++i;
      continue;
    }
    if (focus != nullptr) {
      for (const kwGuiWidget* w = focus; w != nullptr; w = w->_parent) {
        if (w != child) continue;
        gui->_focusWidget = keptBefore != nullptr ? keptBefore : this;
        // From here on the old focus may be gone with its subtree, so clearing the local pointer
        // keeps later rounds from climbing from it.
        focus = nullptr;
        break;
      }
    }
    child->_parent = nullptr;
    _children->remove(i);
  }
  kwGuiWidget* previous = this;
  for (int i = 0; i < getChildCount(); ++i) {
    kwGuiWidget* child = getChild(i);
    // Cleared before the child's update, so that a child can mark itself fresh again during it and
    // survive the next pruning.
    child->_fresh = false;
    child->_parent = this;
    child->update(previous);
    previous = child;
  }
}

void kwGuiWidget::drawChildren() {
  for (int i = 0; i < getChildCount(); ++i) getChild(i)->draw();
}

void kwGuiWidget::update(kwGuiWidget*) { updateChildren(); }

void kwGuiWidget::draw() { drawChildren(); }

void kwGuiWidget::setMax(const Math::kwVec2f& point, bool) { _max = point; }

void kwGuiWidget::setMin(const Math::kwVec2f& point, bool) { _min = point; }

float kwGuiWidget::getWidth() { return std::fmax(0.0f, getTextWidth() + kGuiCellPadding); }

void kwGuiWidget::rehashText() {
  _textHash = Core::kwHashString(_text.c_str());
  _hashedText = _text;
}

float kwGuiWidget::getTextWidth() {
  const kwGuiContext* gui = context();
  if (gui == nullptr) return 0.0f;
  // The width depends on the text, the font and the font's generation; a change in one of them
  // forces a new measure.
  if (_measuredText != _text || _measuredGeneration != gui->getFontGeneration() || _measuredFont != gui->_font) {
    _measuredWidth = gui->getStringWidth(_text.c_str());
    _measuredText = _text;
    _measuredGeneration = gui->getFontGeneration();
    _measuredFont = gui->_font;
  }
  return _measuredWidth;
}

// ---- Box ----

void kwGuiBoxWidget::layOut() {
  if (_parent == nullptr) return;
  Math::kwVec2f size = _max - _min;
  Math::kwVec2f position = _min;
  // Setting even one corner turns the default off. For a parent of 1000 x 500 at the origin the
  // default is 400 x 200 at (300, 150).
  if (!_userMin && !_userMax) {
    const Math::kwVec2f parentSize = _parent->_max - _parent->_min;
    size = parentSize * 0.4f;
    position = _parent->_min + (parentSize - size) * 0.5f;
  }
  // Applied after the size is known, so a drag moves the box without resizing it.
  if (_userMoved) position = _userPosition;
  _min = position;
  _max = position + size;
  _depth = _parent->_depth - 0.001f;
}

void kwGuiBoxWidget::getCloseTab(Math::kwVec2f& min, Math::kwVec2f& max) const {
  const Math::kwVec2f size = cell("X");
  min = Math::kwVec2f(_max.x - kGuiMargin - size.x, _min.y + kGuiMargin);
  max = min + size;
}

void kwGuiBoxWidget::updateBox() {
  layOut();
  const Math::kwVec2f outerMin = _min;
  const Math::kwVec2f outerMax = _max;
  // Children read their parent's corners, so these hold the inner rectangle during
  // updateChildren() and must be restored before the close tab and drag tests, which need the
  // outer one.
  _min = outerMin + Math::kwVec2f(kGuiMargin, guiFontHeight() + 20.0f);
  _max = outerMax - Math::kwVec2f(kGuiMargin, kGuiMargin);
  updateChildren();
  _min = outerMin;
  _max = outerMax;
  Math::kwVec2f tabMin, tabMax;
  getCloseTab(tabMin, tabMax);
  if (isPointerIn(tabMin, tabMax) && pressed(true)) _closed = true;
  if (_dragMove == nullptr) return;
  if (_dragMove->begin(_min, _max)) {
    _userMoved = true;
    _startPosition = _min;
  }
  if (_dragMove->_down) {
    // Measured from the drag's start, not added up per frame: a box grabbed at x = 100 with the
    // pointer going from 120 to 150 lands at 130. layOut() has already run, so the box moves at
    // the next update.
    const Math::kwVec2f delta = pointer() - _dragMove->_startPosition;
    if (releasedPointer(true)) _dragMove->_down = false;
    _userPosition = _startPosition + delta;
  }
}

void kwGuiBoxWidget::update(kwGuiWidget*) { updateBox(); }

void kwGuiBoxWidget::draw() {
  Math::kwVec2f tabMin, tabMax;
  getCloseTab(tabMin, tabMax);
  const Math::kwVec2f titleMin = _min + Math::kwVec2f(kGuiMargin, kGuiMargin);
  const Math::kwVec2f titleMax = titleMin + cell(_text.c_str());
  // A running drag counts too, because the box trails the pointer by an update and the pointer can
  // leave the title.
  const bool titleActive = isPointerIn(titleMin, titleMax) || (_dragMove != nullptr && _dragMove->_down);
  _closeColor = fade(_closeColor, isPointerIn(tabMin, tabMax) ? kGuiHoverColor : kGuiIdleColor);
  _outColor = fade(_outColor, kGuiIdleColor);
  _titleColor = fade(_titleColor, titleActive ? kGuiActiveColor : kGuiIdleColor);
  box(_min, _max, _outColor, _depth);
  box(titleMin, titleMax, _titleColor, _depth);
  text(titleMin + Math::kwVec2f(5.0f, 5.0f), _text.c_str(), guiLabelColor(_titleColor), _depth - 0.001f);
  box(tabMin, tabMax, _closeColor, _depth - 0.001f);
  text(tabMin + Math::kwVec2f(5.0f, 5.0f), "X", guiLabelColor(_closeColor), _depth - 0.002f);
  drawChildren();
}

void kwGuiBoxWidget::setMax(const Math::kwVec2f& point, bool) {
  if (_userMax) return;
  _max = point;
  _userMax = true;
}

void kwGuiBoxWidget::setMin(const Math::kwVec2f& point, bool) {
  if (_userMin) return;
  _min = point;
  _userMin = true;
}

// ---- Button ----

void kwGuiButtonWidget::update(kwGuiWidget* previous) {
  _clicked = false;
  if (auto* parentBox = dynamic_cast<kwGuiBoxWidget*>(_parent)) {
    const float cellHeight = std::fmax(0.0f, guiFontHeight() + kGuiCellPadding);
    // A first child gets an equal share of the inner height: with three children, a third of what
    // two margins leave. Later ones start a margin below their sibling and are one text cell high.
    if (previous == _parent) {
      const int n = parentBox->getChildCount();
      const float height = n > 0 ? (parentBox->_max.y - parentBox->_min.y - kGuiMargin * static_cast<float>(n - 1)) /
                                       static_cast<float>(n)
                                 : 0.0f;
      _min = parentBox->_min;
      _max = Math::kwVec2f(parentBox->_max.x, parentBox->_min.y + height);
    } else {
      const float top = previous != nullptr ? previous->_max.y + kGuiMargin : parentBox->_min.y;
      _min = Math::kwVec2f(parentBox->_min.x, top);
      _max = Math::kwVec2f(parentBox->_max.x, top + cellHeight);
    }
    _depth = parentBox->_depth - 0.001f;
  }
  updateChildren();
  // Tested against the rectangle laid out just above, after the children have had their update.
  _clicked = isPointerInside() && pressed(true);
}

void kwGuiButtonWidget::draw() {
  _color = fade(_color, isPointerInside() ? kGuiHoverColor : kGuiActiveColor);
  if (guiIsVisibleColor(_color)) {
    box(_min, _max, _color, _depth);
    const Math::kwVec2f size = cell(_text.c_str());
    const Math::kwVec2f cellMin = (_min + _max) * 0.5f - size * 0.5f;
    box(cellMin, cellMin + size, _color, _depth - 0.001f);
    text(cellMin + Math::kwVec2f(5.0f, 5.0f), _text.c_str(), guiLabelColor(_color), _depth - 0.002f);
  }
  drawChildren();
}

}  // namespace Gui
