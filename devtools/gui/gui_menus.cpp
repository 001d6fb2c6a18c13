/*
 * Runs and draws the debug menu entries. In one update an entry places itself from the sibling or
 * parent passed as previous, updates its children, then settles focus, opening and choice in that
 * order, so a parent decides with its children's current rectangles at hand. Entries affect each
 * other through shared state: the context's focus widget, the _open flags read and written across
 * parents and siblings, and the column width kept on the parent. The check box, radio item and
 * slider wrap this common update with their own value.
 */
#include "devtools/gui/gui_menus.h"

#include <cmath>
#include <cstdio>

#include "core/runtime/text/string_buf.h"
#include "devtools/gui/gui_draw_support.h"

namespace Gui {

using namespace Core;
KW_REGISTER_CLASS(kwGuiMenuWidget, KW_FIELDS_kwGuiMenuWidget, ::Core::kwAbstract{})
KW_REGISTER_CLASS(kwGuiMenuOptionWidget, KW_NO_FIELDS)
KW_REGISTER_CLASS(kwGuiMenuCheckboxWidget, KW_FIELDS_kwGuiMenuCheckboxWidget)
KW_REGISTER_CLASS(kwGuiMenuRadioWidget, KW_FIELDS_kwGuiMenuRadioWidget)
KW_REGISTER_CLASS(kwGuiMenuSliderWidget, KW_FIELDS_kwGuiMenuSliderWidget)

namespace {

// This and the next three helpers accept a missing context or input: reads give null or false and
// setFocus does nothing, so callers need no checks of their own.
kwGuiWidget* focus() {
  kwGuiContext* gui = context();
  return gui != nullptr ? gui->_focusWidget : nullptr;
}
void setFocus(kwGuiWidget* widget) {
  if (kwGuiContext* gui = context()) gui->_focusWidget = widget;
}
bool releasedButton(int button) {
  kwGuiInput* in = input();
  return in != nullptr && in->released(button);
}
bool triggered(int button) {
  kwGuiInput* in = input();
  return in != nullptr && in->trigger(button);
}
// The width of a mark or arrow (a literal).
float width(const char* literal) {
  kwGuiContext* gui = context();
  return gui != nullptr ? gui->getLiteralWidth(literal) : 0.0f;
}
float cellHeight() {
  const float h = guiFontHeight() + kGuiCellPadding;
  return h > 0.0f ? h : 0.0f;
}
// The text cell's width of a widget's label.
float cellWidth(kwGuiWidget* widget) {
  const float w = widget->getTextWidth() + kGuiCellPadding;
  return w > 0.0f ? w : 0.0f;
}

// (By the class's meta: entries ask this of their neighbours many times a
// frame, and a walk up two or three metas is cheaper than a dynamic cast.)
kwGuiMenuWidget* asMenu(kwGuiWidget* widget) {
  return widget != nullptr && widget->getMeta()->isOfType(kwGuiMenuWidget::getClassMetaBase())
             ? static_cast<kwGuiMenuWidget*>(widget)
             : nullptr;
}
// False for null and for a parent that is not a menu, so entries directly under such a widget
// count as reachable.
bool isClosedMenu(kwGuiWidget* widget) {
  const kwGuiMenuWidget* menu = asMenu(widget);
  return menu != nullptr && !menu->_open;
}

}  // namespace

// ---- Common entry ----

kwGuiMenuWidget* kwGuiMenuWidget::parentMenu() const { return asMenu(_parent); }

// The entry's own _open is tested first on purpose: an entry left open under a parent that has
// closed must still get past the early return in update to updateOpenState, which closes it.
bool kwGuiMenuWidget::isVisible() const {
  const kwGuiMenuWidget* parent = parentMenu();
  return _open || parent == nullptr || parent->_open;
}

// Starts from the first child's rectangle, not from zero, so the screen origin is not drawn into
// the bounds. Without children min and max are left untouched, and callers must test the result
// first.
bool kwGuiMenuWidget::getChildBounds(Math::kwVec2f& min, Math::kwVec2f& max) const {
  const int count = getChildCount();
  if (count == 0) return false;
  min = getChild(0)->_min;
  max = getChild(0)->_max;
  for (int i = 1; i < count; ++i) {
    const kwGuiWidget* child = getChild(i);
    min = Math::kwVec2f(std::fmin(min.x, child->_min.x), std::fmin(min.y, child->_min.y));
    max = Math::kwVec2f(std::fmax(max.x, child->_max.x), std::fmax(max.y, child->_max.y));
  }
  return true;
}

Math::kwVec2f kwGuiMenuWidget::placeEntry(kwGuiWidget* previous) {
  kwGuiContext* gui = context();
  kwGuiWidget* root = gui != nullptr ? gui->_rootWidget : nullptr;
  kwGuiMenuWidget* previousMenu = asMenu(previous);
  if (previousMenu == nullptr) {
    if (_parent != nullptr && _parent == root) {
      // The bar: after the last bar entry before this one.
      _isTopMenuBar = true;
      const kwGuiMenuWidget* last = nullptr;
      for (int i = 0; i < root->getChildCount(); ++i) {
        kwGuiWidget* sibling = root->getChild(i);
        // Stopping at this entry keeps later siblings out, so an entry cannot be placed after one
        // that follows it.
        if (sibling == this) break;
        if (kwGuiMenuWidget* menu = asMenu(sibling)) last = menu;
      }
      return last != nullptr ? Math::kwVec2f(last->_max.x, last->_min.y) : root->_min;
    }
    _isTopMenuBar = false;
    return _parent != nullptr ? _parent->_min : Math::kwVec2f(0.0f, 0.0f);
  }
  _isTopMenuBar = false;
  // Tested before the bar case below: the first entry under a bar entry would otherwise take over
  // the bar flag and be laid out along the bar. A bar entry from (10, 0) to (60, 20) puts its
  // first child at (10, 21); a column entry with the same rectangle puts it at (61, 0).
  if (previous == _parent) {
    // The first entry of a column: below a bar entry, else to the right.
    Math::kwVec2f corner = previousMenu->_isTopMenuBar
                               ? Math::kwVec2f(previousMenu->_min.x, previousMenu->_max.y + 1.0f)
                               : Math::kwVec2f(previousMenu->_max.x + 1.0f, previousMenu->_min.y);
    // Adding the scroll to the first entry is enough to move the column, since each later entry
    // stacks on the _max.y of the one before it.
    corner.y += previousMenu->_scroll;
    return corner;
  }
  // The bar flag passes from sibling to sibling, so a run of entries after a bar entry stays in
  // the bar.
  if (previousMenu->_isTopMenuBar) {
    _isTopMenuBar = true;
    return Math::kwVec2f(previousMenu->_max.x + 1.0f, previousMenu->_min.y);
  }
  return Math::kwVec2f(previousMenu->_min.x, previousMenu->_max.y);
}

void kwGuiMenuWidget::update(kwGuiWidget* previous) {
  // Cleared on each update, so a choice lasts until the entry's next update and has to be read
  // before then.
  _clicked = false;
  const bool visible = isVisible();
  if (visible) {
    _min = placeEntry(previous);
    float entryWidth = cellWidth(this);
    if (!_isTopMenuBar && _parent != nullptr) {
      // One width for the whole column: the widest entry, measured once an
      // update by the column's first entry (an entry that loses its last
      // child in this update narrows the column from the next one).
      if (asMenu(previous) == nullptr || previous == _parent) {
        float widest = 0.0f;
        for (int i = 0; i < _parent->getChildCount(); ++i) {
          const float w = _parent->getChild(i)->getWidth();
          if (w > widest) widest = w;
        }
        _parent->_columnWidth = widest;
      }
      // The column width comes from getWidth, which includes the value part, while entryWidth so
      // far covers the label. With widths of 40, 75 and 60 in a column, all three entries become
      // 75 wide and their values line up at the right edge.
      if (_parent->_columnWidth > entryWidth) entryWidth = _parent->_columnWidth;
    }
    _max = _min + Math::kwVec2f(entryWidth, cellHeight());
  }
  // Children update before this entry's open state is settled, and also when this entry is out of
  // view, so that a focused entry in a closed column can still hand its focus up.
  updateChildren();
  if (focus() != nullptr) navigate();
  if (!visible) return;
  if (hasChildren()) updateOpenState();
  // Out-of-column entries stop here. For the rest, a release with the pointer inside or the accept
  // button chooses the entry, but one with children does not report a choice; the same input
  // serves to open it.
  if (isClosedMenu(_parent)) return;
  const bool chosen = (isPointerInside() && releasedPointer(true)) || (focus() == this && releasedButton(kGuiAccept));
  if (chosen && !hasChildren()) _clicked = true;
}

bool kwGuiMenuWidget::shouldOpen() { return optionShouldOpen(); }

bool kwGuiMenuWidget::optionShouldOpen() {
  const bool inside = isPointerInside();
  if (inside && pressed(true)) return true;
  if (focus() == this) {
    if (releasedButton(kGuiAccept)) return true;
    // The opening direction follows the layout: a bar entry's column lies below it, other columns
    // lie to the right.
    if (_isTopMenuBar && releasedButton(kGuiDown)) return true;
    if (!_isTopMenuBar && releasedButton(kGuiRight)) return true;
  }
  if (!inside) return false;
  // Hover opens once some menu of the entry's tree is open.
  kwGuiWidget* top = this;
  // Climbs to the outermost menu, testing each one on the way except the last, which is tested
  // among its siblings below. So with one bar entry open, moving the pointer to its neighbour is
  // enough to open that one.
  for (kwGuiMenuWidget* parent = parentMenu(); parent != nullptr; parent = asMenu(parent->_parent)) {
    if (asMenu(top)->_open) return true;
    top = parent;
  }
  kwGuiWidget* holder = top->_parent;
  for (int i = 0; holder != nullptr && i < holder->getChildCount(); ++i) {
    kwGuiWidget* sibling = holder->getChild(i);
    const kwGuiMenuWidget* menu = asMenu(sibling);
    if (menu == nullptr || menu->_open) return true;
  }
  return false;
}

// Handles three cases: closed and perhaps opening, open under a parent that has closed, and open
// with a reachable parent. Closing a parent does not touch its descendants directly; each of them
// closes in its own update through the second case.
void kwGuiMenuWidget::updateOpenState() {
  kwGuiMenuWidget* parent = parentMenu();
  if (!_open) {
    if ((parent == nullptr || parent->_open) && shouldOpen()) {
      _open = true;
      _scroll = 0.0f;
      // At most one menu among siblings stays open, so opening one closes the others. The null
      // test covers an entry without a parent.
      for (int i = 0; _parent != nullptr && i < _parent->getChildCount(); ++i) {
        kwGuiMenuWidget* sibling = asMenu(_parent->getChild(i));
        if (sibling != nullptr && sibling != this) sibling->_open = false;
      }
    }
  } else if (parent != nullptr && !parent->_open) {
    _open = false;
  } else {
    bool stays = false;
    for (int i = 0; i < getChildCount() && !stays; ++i) {
      const kwGuiMenuWidget* child = asMenu(getChild(i));
      // An open sub-menu holds this column open, and so does a child that is not a menu entry.
      stays = child == nullptr || child->_open;
    }
    Math::kwVec2f min, max;
    if (!stays && getChildBounds(min, max)) stays = isPointerIn(min, max);
    // Because the children have already updated, an inner column closed by this press no longer
    // holds its parent open, and one press outside all of them folds the whole chain in a single
    // update.
    if (!stays && pressed(false) && !isPointerInside()) _open = false;
  }
  if (_open) scrollSubMenu();
}

// Scrolls at half the screen height per second, so the speed does not depend on the frame rate: on
// a screen 1000 high, a step of 0.02 seconds moves the column by 10. The new _scroll takes effect
// when the first child is next placed.
void kwGuiMenuWidget::scrollSubMenu() {
  kwGuiContext* gui = context();
  if (gui == nullptr || gui->_rootWidget == nullptr) return;
  Math::kwVec2f min, max;
  if (!getChildBounds(min, max)) return;
  const float top = gui->_rootWidget->_min.y;
  const float bottom = gui->_rootWidget->_max.y;
  const float half = (bottom - top) * 0.5f;
  const float band = (bottom - top) * 0.2f;
  const float dt = gui->_timeDelta;
  const Math::kwVec2f p = pointer();
  if (min.x <= p.x && p.x < max.x) {
    // Scrolling down is allowed while entries are hidden above the screen or the column stands
    // above its normal place; without the second test a column moved up could not be brought fully
    // back. The next line mirrors this for the bottom edge.
    if ((min.y < top || _scroll < 0.0f) && p.y < top + band) _scroll += half * dt;
    if ((max.y > bottom || _scroll > 0.0f) && p.y > bottom - band) _scroll -= half * dt;
    return;
  }
  // Reached when the pointer is not over the column's horizontal span, so the pointer has
  // priority. The column then moves until the focused child is inside the screen.
  kwGuiWidget* focused = gui->_focusWidget;
  if (focused == nullptr || focused->_parent != this) return;
  if (focused->_min.y < top) {
    _scroll += half * dt;
  } else if (focused->_max.y > bottom) {
    _scroll -= half * dt;
  }
}

kwGuiMenuWidget* kwGuiMenuWidget::stepAmongSiblings(int d) {
  if (_parent == nullptr) return this;
  // The parent's menu entries: focus never lands on another kind of widget.
  int count = 0;
  int at = -1;
  for (int i = 0; i < _parent->getChildCount(); ++i) {
    kwGuiWidget* sibling = _parent->getChild(i);
    if (asMenu(sibling) == nullptr) continue;
    if (sibling == this) at = count;
    ++count;
  }
  if (count == 0 || at < 0) return this;
  // The remainder of a negative number is negative in C++, hence the added count. From entry 0 of
  // 4 with d = -1: -1 % 4 is -1, plus 4 is 3, the last entry.
  const int target = ((at + d) % count + count) % count;
  for (int i = 0, n = 0; i < _parent->getChildCount(); ++i) {
    kwGuiMenuWidget* sibling = asMenu(_parent->getChild(i));
    if (sibling == nullptr) continue;
    if (n++ == target) return sibling;
  }
  return this;
}

void kwGuiMenuWidget::navigate() {
  // Every entry navigates while some widget has focus: a focused entry whose
  // column was closed under it is out of view, and hands the focus up.
  kwGuiWidget* focused = focus();
  if (focused != this) {
    // Hover moves an existing focus but does not create one, since update calls navigate while
    // some widget is focused. Open entries are left out because they would pass the focus straight
    // on to their first menu child.
    if (!isClosedMenu(_parent) && !_open && isPointerInside()) setFocus(this);
    return;
  }
  if (_open) {
    for (int i = 0; i < getChildCount(); ++i) {
      if (kwGuiMenuWidget* child = asMenu(getChild(i))) {
        setFocus(child);
        return;
      }
    }
    return;
  }
  if (isClosedMenu(_parent)) {
    setFocus(_parent);
    return;
  }
  bool back = releasedButton(kGuiBack);
  if (!_isTopMenuBar && releasedButton(kGuiLeft)) back = true;
  if (back) {
    if (kwGuiMenuWidget* parent = parentMenu()) {
      // The focus stays on this entry for now; with its column closed, a later navigate takes the
      // branch above and moves it to the parent.
      parent->_open = false;
    } else {
      setFocus(nullptr);
    }
    return;
  }
  int d = 0;
  if (_isTopMenuBar) {
    if (triggered(kGuiRight)) ++d;
    if (triggered(kGuiLeft)) --d;
  } else {
    if (triggered(kGuiDown)) ++d;
    if (triggered(kGuiUp)) --d;
  }
  if (d != 0) setFocus(stepAmongSiblings(d));
}

// An entry whose parent has closed fades towards transparent instead of vanishing at once, so
// drawing goes on for a while after closing. The result tells the derived classes whether to add
// their value part.
bool kwGuiMenuWidget::drawEntry() {
  const kwGuiMenuWidget* parent = parentMenu();
  Math::kwVec4uc target = kGuiDarkColor;
  if (parent != nullptr && !parent->_open) {
    target = Math::kwVec4uc(0, 0, 0, 0);
  } else if (_open) {
    target = kGuiDarkColor;
  } else if (isPointerInside() || focus() == this) {
    target = kGuiHoverColor;
  }
  kwGuiContext* gui = context();
  if (gui != nullptr) _color = gui->fadeColor(_color, target);
  // The colour has already been stepped above, so a hidden entry can fade back in. A _max of zero
  // means the entry has not been placed yet.
  if (gui == nullptr || !guiIsVisibleColor(_color) || (_max.x == 0.0f && _max.y == 0.0f)) return false;
  const float d = _isTopMenuBar ? _depth - 0.001f : _depth;
  const Math::kwVec2f size(std::fmax(_max.x - _min.x, getTextWidth() + kGuiCellPadding),
                           std::fmax(_max.y - _min.y, guiFontHeight() + kGuiCellPadding));
  gui->drawBox(_min, _min + size, _color, d);
  text(_min + Math::kwVec2f(5.0f, 5.0f), _text.c_str(), guiLabelColor(_color), d - 0.001f);
  if (!_isTopMenuBar && hasChildren()) {
    text(Math::kwVec2f(_max.x - width(">"), _min.y + 5.0f), ">", _color, d - 0.001f);
  }
  return true;
}

void kwGuiMenuWidget::draw() {
  drawEntry();
  // Children are drawn even when this entry was not, because each one fades by its own colour.
  drawChildren();
}

float kwGuiMenuWidget::valueWidth(const char* valueText, float extra) const {
  return hasChildren() ? width(">") : width(valueText) + extra;
}

void kwGuiMenuWidget::drawMark(const char* measured, const char* mark, bool on) {
  const float d = _depth - 0.001f;
  Math::kwVec2f at(_max.x - width(measured), _min.y + 5.0f);
  text(at, "(", _color, d);
  at.x += width("(");
  if (on) text(at, mark, guiLabelColor(_color), d);
  // Advances by the mark's width whether or not it was drawn, so the closing bracket does not
  // shift when the state changes.
  at.x += width(mark);
  text(at, ")", _color, d);
}

// ---- Option ----

float kwGuiMenuOptionWidget::getWidth() {
  return cellWidth(this) + (hasChildren() ? width(">") : 0.0f);
}

bool kwGuiMenuOptionWidget::get_Clicked(bool closeMenus) {
  if (!_clicked) return false;
  if (closeMenus) {
    // The walk ends at the first ancestor that is not a menu. Clearing _clicked makes a second
    // call after the same choice return false.
    for (kwGuiMenuWidget* menu = parentMenu(); menu != nullptr; menu = menu->parentMenu()) menu->_open = false;
    _clicked = false;
  }
  return true;
}

// ---- Check box ----

float kwGuiMenuCheckboxWidget::getWidth() { return cellWidth(this) + valueWidth(" (X)", 0.0f); }

bool kwGuiMenuCheckboxWidget::shouldOpen() { return hasChildren() && optionShouldOpen(); }

void kwGuiMenuCheckboxWidget::update(kwGuiWidget* previous) {
  // The caller's state is taken over when it changes, not on every update, so a toggle made here
  // is not overwritten before the caller has picked it up.
  if (_initialState != _lastInitialState) {
    _state = _initialState;
    _lastInitialState = _initialState;
  }
  kwGuiMenuWidget::update(previous);
  if (_clicked) _state = !_state;
}

// The caller's state wins over the shown one. With an initial state of false and a click, state
// and _state become true; if the caller does not store that and passes false again, the next call
// without a click returns the box to false.
bool kwGuiMenuCheckboxWidget::getClicked(bool& state) {
  _lastInitialState = _initialState;
  _state = _clicked ? !_initialState : _initialState;
  state = _state;
  return _clicked;
}

void kwGuiMenuCheckboxWidget::draw() {
  // The mark is measured without the leading space that getWidth counts, which leaves that space
  // as a gap after the label.
  if (drawEntry() && !hasChildren()) drawMark("(X)", "X", _state);
  drawChildren();
}

// ---- Radio item ----

float kwGuiMenuRadioWidget::getWidth() { return cellWidth(this) + valueWidth(" (+)", 0.0f); }

bool kwGuiMenuRadioWidget::shouldOpen() { return hasChildren() && optionShouldOpen(); }

void kwGuiMenuRadioWidget::update(kwGuiWidget* previous) {
  if (_initialState != _lastInitialState) {
    _state = _initialState;
    _lastInitialState = _initialState;
  }
  kwGuiMenuWidget::update(previous);
  // Choosing an item that is already set changes nothing, so a radio item cannot be cleared by
  // choosing it again. The radio items under one parent form one group.
  if (!_clicked || _state) return;
  _state = true;
  for (int i = 0; _parent != nullptr && i < _parent->getChildCount(); ++i) {
    auto* sibling = dynamic_cast<kwGuiMenuRadioWidget*>(_parent->getChild(i));
    if (sibling != nullptr && sibling != this) sibling->_state = false;
  }
}

void kwGuiMenuRadioWidget::draw() {
  if (drawEntry() && !hasChildren()) drawMark("(+)", "+", _state);
  drawChildren();
}

// ---- Value slider ----

float kwGuiMenuSliderWidget::getWidth() {
  return cellWidth(this) + valueWidth(" <  >", width("0") * static_cast<float>(_valueCharacterCount));
}

bool kwGuiMenuSliderWidget::shouldOpen() { return hasChildren() && optionShouldOpen(); }

bool kwGuiMenuSliderWidget::getClicked(float& value) const {
  value = _value;
  return _leftClicked || _rightClicked;
}

void kwGuiMenuSliderWidget::update(kwGuiWidget* previous) {
  // Differences within kGuiEpsilon do not count as a new value from the caller, so rounding noise
  // does not undo a step.
  if (std::fabs(_initialValue - _lastInitialValue) > kGuiEpsilon) {
    _value = _initialValue;
    _lastInitialValue = _initialValue;
  }
  _leftClicked = false;
  _rightClicked = false;
  // Runs before the common update because the arrow rectangles still match what was last drawn.
  // Each step is held to the bound it moves towards: 0.1 less a step of 0.25 with a minimum of 0
  // gives 0, and the click is reported even when the value could not move.
  if (!isClosedMenu(_parent)) {
    const bool focused = focus() == this;
    const bool left = (isPointerIn(_leftArrowMin, _leftArrowMax) && releasedPointer(true)) ||
                      (focused && triggered(kGuiLeft));
    if (left) {
      _value = std::fmax(_minValue, _value - _step);
      _leftClicked = true;
    }
    const bool right = (isPointerIn(_rightArrowMin, _rightArrowMax) && releasedPointer(true)) ||
                       (focused && triggered(kGuiRight));
    if (right) {
      _value = std::fmin(_maxValue, _value + _step);
      _rightClicked = true;
    }
  }
  kwGuiMenuWidget::update(previous);
  const float digits = width("0") * static_cast<float>(_valueCharacterCount);
  // Needs the _max just set by the common update. With characters 8 wide, 4 digits and _max.x =
  // 200, the left arrow spans 136 to 144 and the right one 192 to 200, flush with the edge.
  _leftArrowMin = Math::kwVec2f(_max.x - width("<  >") - digits, _min.y);
  _leftArrowMax = Math::kwVec2f(_leftArrowMin.x + width("<"), _max.y);
  _rightArrowMin = Math::kwVec2f(_leftArrowMax.x + width("  ") + digits, _min.y);
  _rightArrowMax = Math::kwVec2f(_rightArrowMin.x + width(">"), _max.y);
}

void kwGuiMenuSliderWidget::draw() {
  if (drawEntry() && !hasChildren()) {
    const float d = _depth - 0.001f;
    const Math::kwVec4uc label = guiLabelColor(_color);
    text(_leftArrowMin, "<", _leftClicked ? label : _color, d);
    // The reserved width counts the point and any sign: 0.5 prints as 0.50 and fills the default 4
    // characters, while -12.50 takes 6 and needs a larger _valueCharacterCount.
    Core::kwStackStringBuf<64> value("%.02f", static_cast<double>(_value));
    text(Math::kwVec2f(_leftArrowMax.x + width(" "), _leftArrowMin.y), value.c_str(), label, d);
    text(_rightArrowMin, ">", _rightClicked ? label : _color, d);
  }
  drawChildren();
}

}  // namespace Gui
