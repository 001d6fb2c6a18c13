/*
 * Runs an immediate-mode debug GUI: callers ask for widgets by path and queue texts, boxes and
 * images, and update turns this into a frame. init fills fixed pools with hidden text and sprite
 * items; a draw call takes the next item and counts up, and update hides the items that the
 * previous frame used and this one did not, then restarts the counts. In full display mode update
 * also reads input, chooses a first focus and runs the widget tree under one frozen pointer
 * position. walkPath searches and extends that tree. deinit empties tree and pools, after which
 * init can fill the pools again.
 */
#include "devtools/gui/gui_context.h"

#include <cmath>
#include <cstring>

#include "core/object/meta/meta_enum.h"
#include "core/runtime/platform/time_arithmetic.h"
#include "core/runtime/text/hash.h"
#include "core/runtime/text/report.h"
#include "core/runtime/text/string_buf.h"
#include "core/runtime/text/string_utils.h"
#include "core/utils/frame_time.h"
#include "devtools/gui/gui_draw_support.h"
#include "devtools/gui/gui_menus.h"
#include "devtools/gui/gui_panels.h"
#include "gfx/display/input_context.h"
#include "gfx/display/window.h"
#include "gfx/image/image2.h"
#include "render/attrs/attr.h"
#include "render/attrs/state_attrs.h"
#include "render/context/render_context.h"
#include "render/scene/font_classes.h"
#include "render/sprite/sprite_manager.h"
#include "render/text/text_manager.h"

namespace Gui {

// Registers the enum on the first call and returns the remembered pointer afterwards. If
// registerEnum gives null, the next call tries again.
Core::kwMetaEnum* GuiDisplayMode_getMetaEnum() {
  static Core::kwMetaEnum* metaEnum = nullptr;
  if (metaEnum == nullptr) {
    // Names and values are matched by position and the count of 3 is passed by hand, so a new mode
    // needs a change in all three places.
    static const char* const names[] = {"kGuiFull", "kGuiStatsOnly", "kGuiNothing"};
    static const int32_t values[] = {kGuiFull, kGuiStatsOnly, kGuiNothing};
    metaEnum = Core::kwMetaEnum::registerEnum("GuiDisplayMode", names, values, 3, false, nullptr);
  }
  return metaEnum;
}

using namespace Core;
KW_REGISTER_CLASS(kwGuiInputDrag, KW_FIELDS_kwGuiInputDrag)
KW_REGISTER_CLASS(kwGuiInput, KW_FIELDS_kwGuiInput)
KW_REGISTER_CLASS(kwGuiContext, KW_FIELDS_kwGuiContext)

namespace {

// Durations wrap with the engine timer's period: a sum that reaches it
// loses half the period from each addend; a is later than b when it is
// ahead by less than half the period.
float addDurations(float a, float b) {
  const float period = Core::kwTimeArithmetic::getWrapPeriod();
  const float sum = a + b;
  if (sum < period) return sum;
  const float half = Core::kwTimeArithmetic::getHalfWrapPeriod();
  // Half the period is taken from each addend before adding, so the sum does not have to reach the
  // full period on the way. With a period of 1000, 600 + 500 becomes 100 + 0 = 100.
  return (a - half) + (b - half);
}
bool isLaterThan(float a, float b) {
  return a != b && Core::kwTimeArithmetic::subtractSeconds(a, b, true) > 0.0f;
}

// The one threshold at which an analog signal counts as a pressed button; the stick tests in
// readPressState use the same 0.5.
bool held(float value) { return value >= 0.5f; }

uint8_t toByte(float value) {
  // Range checks come before the cast because converting a float outside the target's range is
  // undefined in C++. Values in between round to nearest: 120.4 gives 120 and 120.6 gives 121.
  if (!(value > 0.0f)) return 0;  // also NaN
  if (value >= 255.0f) return 255;
  return static_cast<uint8_t>(value + 0.5f);
}

Render::kwRenderContext* renderContext() { return Render::kwRenderContext::findInstance(); }

}  // namespace

// ---- Input ----

bool kwGuiInputDrag::begin(const Math::kwVec2f& min, const Math::kwVec2f& max) {
  kwGuiContext* gui = context();
  if (_down || gui == nullptr || gui->_input == nullptr) return false;
  // The pointer test must stay in front: wasPressed(true) uses the press up, so testing it first
  // would take presses meant for other widgets. While _down is set no second drag can begin.
  if (!kwGuiWidget::isPointerIn(min, max) || !gui->_input->wasPressed(true)) return false;
  _down = true;
  _startPosition = gui->_input->getPointerPosition();
  return true;
}

// Gathers the held GUI buttons as a bit set. All controllers are merged, so a button counts as
// held when any one of them holds it. The keyboard is read only when the controller count is 0.
// Without an input context nothing is held.
uint32_t kwGuiInput::readPressState() const {
  if (_inputContext == nullptr) return 0;
  uint32_t state = 0;
  const int controllers = _inputContext->getControllerCount();
  if (controllers > 0) {
    for (int i = 0; i < controllers; ++i) {
      const Display::kwController* source = _inputContext->getController(i);
      if (source == nullptr || _controller == nullptr) continue;
      // The source is copied into this object's own controller and refreshed there, so the
      // readings below come from the copy and the input context's controller is not altered.
      _controller->copyFrom(source);
      _controller->refresh();
      const Display::kwController& c = *_controller;
      const int buttons = c._buttons != nullptr ? c._buttons->getCount() : 0;
      // The index test keeps a device with fewer buttons from being read past its end; a button it
      // lacks counts as not held. The keyboard lambda below does the same with its signal count.
      const auto signal = [&](int index) { return index < buttons && held(c.getSignal(index)); };
      if (signal(0) || c._leftStick.y >= 0.5f) state |= guiButtonBit(kGuiUp);
      if (signal(1) || c._leftStick.y <= -0.5f) state |= guiButtonBit(kGuiDown);
      if (signal(2) || c._leftStick.x <= -0.5f) state |= guiButtonBit(kGuiLeft);
      if (signal(3) || c._leftStick.x >= 0.5f) state |= guiButtonBit(kGuiRight);
      if (signal(5)) state |= guiButtonBit(kGuiAccept);
      if (signal(7)) state |= guiButtonBit(kGuiBack);
    }
  } else if (const Display::kwKeyboardInputDevice* keyboard = _inputContext->_keyboard) {
    const int keys = keyboard->getSignalCount();
    const auto key = [&](int code) { return code < keys && held(keyboard->getSignal(code)); };
    if (key(0x81)) state |= guiButtonBit(kGuiUp);
    if (key(0x83)) state |= guiButtonBit(kGuiDown);
    if (key(0x80)) state |= guiButtonBit(kGuiLeft);
    if (key(0x82)) state |= guiButtonBit(kGuiRight);
    if (key(13)) state |= guiButtonBit(kGuiAccept);
    if (key(27)) state |= guiButtonBit(kGuiBack);
  }
  return state;
}

void kwGuiInput::update(float timeDelta) {
  // The old state must move over before the new one is read: presses and releases are found by
  // comparing the two. Calling update twice in a frame would lose the edge.
  _lastPressState = _currentPressState;
  _currentPressState = readPressState();
  // Steps that are zero, negative or not finite add nothing, so one bad frame time cannot spoil
  // the duration for good.
  if (std::isfinite(timeDelta) && timeDelta > 0.0f) _holdDuration = addDurations(_holdDuration, timeDelta);
  // Hold counters advance by one per tick, not per frame, and at most once per update however long
  // the step was, as the duration restarts from 0. A button found up at a tick goes back to 0;
  // between ticks its count stands still.
  if (isLaterThan(_holdDuration, kGuiHoldTick)) {
    for (int b = 0; b < kGuiButtonCount; ++b) {
      _holdCounter[b] = (_currentPressState & guiButtonBit(b)) != 0 ? _holdCounter[b] + 1 : 0;
    }
    _holdDuration = 0.0f;
  }
  // Cleared at each update, so every button can be answered by trigger once more in the new frame.
  _holdConsumedState = 0;
}

// Between holdPointer and releasePointer callers get the frozen position, so all widgets of one
// pass judge the same point even if the touch moves meanwhile.
Math::kwVec2f kwGuiInput::getPointerPosition() const { return _pointerHeld ? _heldPointer : readPointer(); }

void kwGuiInput::holdPointer() {
  _heldPointer = readPointer();
  _pointerHeld = true;
}

// Turns the touch position into GUI coordinates by undoing offset and then scale: touch x 300 with
// offset 100 and scale 2 gives 100. Without a touch device the raw position is 0, 0 and is
// converted in the same way.
Math::kwVec2f kwGuiInput::readPointer() const {
  float touch[2] = {0.0f, 0.0f};
  if (Display::kwInputDevice::hasTouchInput()) Display::kwInputDevice::getTouchPosition(touch);
  Math::kwVec2f p(touch[0] - _position.x, touch[1] - _position.y);
  // An unset scale leaves the axis unscaled.
  if (_scale.x != 0.0f) p.x /= _scale.x;
  if (_scale.y != 0.0f) p.y /= _scale.y;
  return p;
}

// Although const, a consuming call clears the change flag of signal 0 in the input device, which
// lies outside this object. Pass true only once it is certain that the caller will act on the
// press.
bool kwGuiInput::wasPressed(bool consume) const {
  const bool pressed = Display::kwInputDevice::wasSignalPressed(0);
  if (pressed && consume) Display::kwInputDevice::clearSignalChanged(0);
  return pressed;
}

bool kwGuiInput::wasReleased(bool consume) const {
  const bool released = Display::kwInputDevice::wasSignalReleased(0);
  if (released && consume) Display::kwInputDevice::clearSignalChanged(0);
  return released;
}

// Tells whether a button should act now. A short press acts when it is let go, not when it goes
// down; a held button repeats once its counter reaches 5 and then at 7, 9, 11 and so on. Asking
// uses the button up for this update whatever the answer, so the first widget to ask gets it and
// later ones get false.
bool kwGuiInput::trigger(int button) {
  if (button < 0 || button >= kGuiButtonCount) return false;
  const uint32_t bit = guiButtonBit(button);
  const uint32_t count = _holdCounter[button];
  bool act = false;
  if ((_holdConsumedState & bit) != 0) {
    act = false;
  } else if (count == 5 || (count >= 7 && count % 2 == 1)) {
    act = true;
  } else if ((_currentPressState & bit) != 0) {
    act = false;
  } else {
    act = (_lastPressState & bit) != 0;
  }
  _holdConsumedState |= bit;
  // Clearing the previous state keeps released from reporting the same release again in this
  // update.
  _lastPressState &= ~bit;
  return act;
}

// Reports only the release edge and ignores the hold counters. It clears the previous bit as well,
// so a second call in the same update returns false, and so does a later trigger unless its hold
// count makes it act.
bool kwGuiInput::released(int button) {
  if (button < 0 || button >= kGuiButtonCount) return false;
  const uint32_t bit = guiButtonBit(button);
  const bool wasHeld = (_lastPressState & bit) != 0;
  _lastPressState &= ~bit;
  return wasHeld && (_currentPressState & bit) == 0;
}

// ---- Context: life cycle ----

void kwGuiContext::userRelease() {
  // The pools and the tree are emptied first, while this object's lists and root are still there;
  // the base class's release comes last.
  deinit();
  kwTSingleton::userRelease();
}

void kwGuiContext::init(Display::kwInputContext* inputContext) {
  // Widths measured before belong to another font state: the generation is raised and the literal
  // table emptied here and again in deinit.
  ++_fontGeneration;
  _literalCount = 0;
  Render::kwRenderContext* render = renderContext();
  // Each part is made only where it is missing, so a further init tops up what an earlier one
  // could not create. Without a render context font and pools stay as they are, and the draw calls
  // find no items to use.
  if (_font == nullptr && render != nullptr) {
    Sg::kwFont* font = render->getDefaultFont();
    // The context takes its own reference to the default font, which deinit gives back.
    Core::kwObjectAddRef(font);
    _font = font;
  }
  if (render != nullptr && _textList != nullptr) {
    while (_textList->getCount() < kGuiMaxTexts) {
      Render::kwText* text = render->createText();
      // A failed creation ends the filling and leaves a shorter pool. This is why the draw calls
      // check the list's real count as well as the fixed maximum.
      if (text == nullptr) break;
      text->_hidden = true;
      text->setFont(_font);
      _textList->append(text);
    }
  }
  if (_spriteAttrs == nullptr) {
    _spriteAttrs = Attrs::kwAttrList::instantiateFromPool(getMemoryPool());
    if (_spriteAttrs != nullptr) {
      auto* blend = Attrs::kwBlendStateAttr::instantiateFromPool(getMemoryPool());
      auto* function = Attrs::kwBlendFunctionAttr::instantiateFromPool(getMemoryPool());
      if (blend != nullptr) {
        blend->_enabled = true;
        _spriteAttrs->append(blend);
      }
      if (function != nullptr) _spriteAttrs->append(function);
      // The list has its own references after append, so the ones from creation are given back
      // here.
      Core::kwObjectRelease(blend);
      Core::kwObjectRelease(function);
    }
  }
  if (render != nullptr && _spriteList != nullptr) {
    while (_spriteList->getCount() < kGuiMaxSprites) {
      Render::kwSprite* sprite = render->createSprite();
      if (sprite == nullptr) break;
      sprite->_hidden = true;
      sprite->_visibilityDirty = true;
      // The reference counts are adjusted while the field still holds the old pointer; the
      // assignment has to follow, not precede it. All pool sprites share the one attribute list.
      Core::kwObjectReplaceRef(sprite->_renderAttrs, _spriteAttrs);
      sprite->_renderAttrs = _spriteAttrs;
      _spriteList->append(sprite);
    }
  }
  if (_input != nullptr) _input->_inputContext = inputContext;
}

void kwGuiContext::deinit() {
  Core::kwObjectReleaseAndClear(_font);
  ++_fontGeneration;
  // Literal widths are checked against the font's address, and a later font could be given the
  // same address as the one just released. Emptying the table rules out a false match.
  _literalCount = 0;
  // Pruning cannot reach the focus any more.
  _focusWidget = nullptr;
  if (_rootWidget != nullptr) {
    while (_rootWidget->getChildCount() > 0) _rootWidget->removeChild(_rootWidget->getChildCount() - 1);
  }
  Render::kwRenderContext* render = renderContext();
  // The pool keeps its own reference: the list's goes first, then the
  // render context frees the item.
  if (_textList != nullptr) {
    // Going from the last index down keeps the remaining indices valid while items are removed.
    for (int i = _textList->getCount() - 1; i >= 0; --i) {
      Render::kwText* text = _textList->getAt(i);
      _textList->remove(i);
      if (render != nullptr) render->destroyText(text);
    }
  }
  if (_spriteList != nullptr) {
    for (int i = _spriteList->getCount() - 1; i >= 0; --i) {
      Render::kwSprite* sprite = _spriteList->getAt(i);
      _spriteList->remove(i);
      if (render != nullptr) render->destroySprite(sprite);
    }
  }
  Core::kwObjectReleaseAndClear(_spriteAttrs);
  _textCount = _previousTextCount = 0;
  _spriteCount = _previousSpriteCount = 0;
  if (_input != nullptr) _input->_inputContext = nullptr;
}

// Fits the root to the window in GUI units and scrolls sideways to keep the focused widget in
// view. It runs before the widgets update, so it works from the rectangle the focus got earlier
// and the shift shows in the layout that follows. Without a window, or with a scale of 0, the size
// is 0.
void kwGuiContext::updateRootRect() {
  int width = 0;
  int height = 0;
  Render::kwRenderContext* render = renderContext();
  if (const Display::kwWindow* window = render != nullptr ? render->getWindow() : nullptr) {
    window->getSize(&width, &height);
  }
  const Math::kwVec2f size(_scale.x != 0.0f ? static_cast<float>(width) / _scale.x : 0.0f,
                           _scale.y != 0.0f ? static_cast<float>(height) / _scale.y : 0.0f);
  if (_focusWidget != nullptr) {
    const float excess = _focusWidget->_max.x - size.x;
    const float wide = _focusWidget->_max.x - _focusWidget->_min.x;
    // A widget from 1200 to 1400 in a window 1280 wide has an excess of 120; it is 200 wide and
    // fits, so the GUI moves left by 120. One that starts at -30 and ends inside the window moves
    // right by 30 in the other branch.
    if (excess > 0.0f && wide <= size.x) {
      _position.x -= excess;
    } else if (_focusWidget->_min.x < 0.0f) {
      // A widget wider than the window keeps its left edge in view (moving
      // it by its excess would swing it back and forth every frame).
      _position.x -= _focusWidget->_min.x;
    }
  }
  if (_rootWidget != nullptr) {
    _rootWidget->_min = _position;
    _rootWidget->_max = size;
  }
  if (_input != nullptr) _input->_scale = _scale;
}

// Gives keyboard and controller users a starting point: while nothing has the focus, a button that
// is down now and was up before puts it on the first menu widget directly under the root. Other
// root children, such as plain boxes, are passed over.
void kwGuiContext::focusOnFirstPress() {
  if (_focusWidget != nullptr || _input == nullptr || _rootWidget == nullptr) return;
  if ((_input->_currentPressState & ~_input->_lastPressState) == 0) return;
  for (int i = 0; i < _rootWidget->getChildCount(); ++i) {
    if (auto* entry = dynamic_cast<kwGuiMenuWidget*>(_rootWidget->getChild(i))) {
      _focusWidget = entry;
      return;
    }
  }
}

// Call once per frame after callers have queued their items. In the other display modes the widget
// tree is neither updated nor drawn, but the pool counts are still handled, so queued texts and
// boxes show there too.
void kwGuiContext::update(Utils::kwFrameTime* frameTime) {
  updateRootRect();
  if (_guiDisplayMode == kGuiFull) {
    const float step = frameTime != nullptr ? frameTime->_secondsDelta : 0.0f;
    _timeDelta = std::isfinite(step) && step > 0.0f ? step : 0.0f;
    // Input goes first: the focus test compares the states it has just shifted, and the pointer is
    // frozen after that for both the widgets' update and their drawing.
    if (_input != nullptr) _input->update(_timeDelta);
    focusOnFirstPress();
    if (_input != nullptr) _input->holdPointer();
    if (_rootWidget != nullptr) {
      _rootWidget->update(nullptr);
      _rootWidget->draw();
    }
    if (_input != nullptr) _input->releasePointer();
  }
  const int texts = _textList != nullptr ? _textList->getCount() : 0;
  // If the previous frame used 5 texts and this one 3, items 3 and 4 are hidden; the first 3 were
  // shown by their draw calls. Items beyond the previous count are hidden already.
  for (int i = _textCount; i < _previousTextCount && i < texts; ++i) _textList->getAt(i)->_hidden = true;
  _previousTextCount = _textCount;
  _textCount = 0;
  hideUnusedSprites();
}

void kwGuiContext::hideUnusedSprites() {
  const int sprites = _spriteList != nullptr ? _spriteList->getCount() : 0;
  for (int i = _spriteCount; i < _previousSpriteCount && i < sprites; ++i) {
    Render::kwSprite* sprite = _spriteList->getAt(i);
    sprite->_hidden = true;
    sprite->_visibilityDirty = true;
    // A hidden sprite drops its image, so the pool does not keep an unused image referenced.
    sprite->_image.release();
  }
  _previousSpriteCount = _spriteCount;
  _spriteCount = 0;
}

// ---- Widgets by path ----

kwGuiWidget* kwGuiContext::addMenuWidget(const char* path, Core::kwMetaObject* widgetClass, const char* separators) {
  return walkPath(path, widgetClass, separators, true);
}

// Follows a path from the root one name at a time and, with create set, makes what is missing.
// Missing names in the middle get widgetClass too: "A/B" asked for as an option makes both A and B
// options. A widget that exists is returned whatever its class, so callers check the type. A path
// with no names returns the root. With create false nothing is changed, neither hints nor fresh
// marks.
kwGuiWidget* kwGuiContext::walkPath(const char* path, Core::kwMetaObject* widgetClass, const char* separators,
                                    bool create) {
  if (widgetClass == nullptr || !widgetClass->isOfType(kwGuiWidget::getClassMetaSafe()) ||
      !widgetClass->isInstantiable() || _rootWidget == nullptr) {
    return nullptr;
  }
  if (separators == nullptr) separators = "";  // nothing splits
  // The path is split in a copy of at most 999 characters (read no
  // further than that).
  char buffer[kGuiPathBuffer];
  // strnlen stops at the buffer's limit, so a longer text is cut and the terminator always has
  // room. A null path counts as empty.
  const size_t length = path != nullptr ? strnlen(path, kGuiPathBuffer - 1) : 0;
  if (length > 0) std::memcpy(buffer, path, length);
  buffer[length] = '\0';
  char* cursor = buffer;
  const auto isSeparator = [separators](char c) {
    for (const char* s = separators; *s != '\0'; ++s) {
      if (*s == c) return true;
    }
    return false;
  };
  kwGuiWidget* current = _rootWidget;
  for (;;) {
    while (isSeparator(*cursor)) ++cursor;
    if (*cursor == '\0') break;
    char* token = cursor;
    // The token's FNV-1a hash as it is read (the children remember theirs).
    uint32_t hash = Core::kwFnvOffsetBasis;
    while (*cursor != '\0' && !isSeparator(*cursor)) {
      hash = (hash ^ static_cast<uint8_t>(*cursor)) * Core::kwFnvPrime;
      ++cursor;
    }
    // Noted before the separator is overwritten, since afterwards the end of a token and the end
    // of the path look alike. Stepping past the terminator is allowed only when this is false.
    const bool last = *cursor == '\0';
    *cursor = '\0';
    kwGuiWidget* child = nullptr;
    const int count = current->getChildCount();
    const auto matches = [hash, token](kwGuiWidget* candidate) {
      // The hash sorts out most siblings cheaply; the string comparison is still needed because
      // different names can share a hash.
      return candidate->getTextHash() == hash && std::strcmp(candidate->_text.c_str(), token) == 0;
    };
    // Callers tend to ask for the same widgets in the same order, so the sibling after the last
    // match is tried first. A wrong or out-of-range hint costs only the full scan below.
    int at = current->_lookupHint;
    if (at >= 0 && at < count && matches(current->getChild(at))) {
      child = current->getChild(at);
    } else {
      for (at = 0; at < count && !matches(current->getChild(at)); ++at) {
      }
      if (at < count) child = current->getChild(at);
    }
    if (!create) {
      if (child == nullptr) return nullptr;
      current = child;
      if (last) break;
      ++cursor;
      continue;
    }
    // After a failed scan at equals count, and the hint is set again once the new child has its
    // place.
    current->_lookupHint = at + 1;
    if (child == nullptr) {
      // Before the first sibling not asked for yet in this cycle.
      int firstStale = 0;
      while (firstStale < count && current->getChild(firstStale)->_fresh) ++firstStale;
      // New widgets enter in the order of asking. With A fresh and C stale, asking for B finds the
      // first stale sibling at 1, giving A, B, C and a hint of 2, so the next request for C
      // matches at once.
      child = static_cast<kwGuiWidget*>(widgetClass->createInstance(getMemoryPool()));
      if (child == nullptr) return nullptr;
      child->_text = Core::kwStringRef(token);
      current->insertChild(firstStale, child);
      child->release();  // the parent's list holds it
      current->_lookupHint = firstStale + 1;
    }
    // The parent is marked together with the child, so asking for a deep entry marks the whole
    // chain from the root as asked for in this cycle.
    current->_fresh = true;
    child->_fresh = true;
    current = child;
    if (last) break;
    ++cursor;
  }
  return current;
}

template <class W>
W* kwGuiContext::typedWidget(const char* path, const char* separators) {
  kwGuiWidget* widget = addMenuWidget(path, W::getClassMetaSafe(), separators);
  // Returns null when the path already holds a widget of another class; that widget has still been
  // marked as asked for by the lookup.
  return widget != nullptr && widget->isOfType(W::getClassMetaSafe()) ? static_cast<W*>(widget) : nullptr;
}

kwGuiMenuOptionWidget* kwGuiContext::menu(const char* path, const char* separators) {
  return typedWidget<kwGuiMenuOptionWidget>(path, separators);
}

kwGuiMenuCheckboxWidget* kwGuiContext::menuCheckbox(const char* path, bool initialState, const char* separators) {
  kwGuiMenuCheckboxWidget* box = typedWidget<kwGuiMenuCheckboxWidget>(path, separators);
  // Written on every call, so the value of the latest request stands, not the one given at
  // creation. menuRadio does the same.
  if (box != nullptr) box->_initialState = initialState;
  return box;
}

kwGuiMenuRadioWidget* kwGuiContext::menuRadio(const char* path, bool initialState, const char* separators) {
  kwGuiMenuRadioWidget* radio = typedWidget<kwGuiMenuRadioWidget>(path, separators);
  if (radio != nullptr) radio->_initialState = initialState;
  return radio;
}

kwGuiMenuSliderWidget* kwGuiContext::menuSlider(const char* path, float initialValue, float step, float minValue,
                                                float maxValue, const char* separators) {
  kwGuiMenuSliderWidget* slider = typedWidget<kwGuiMenuSliderWidget>(path, separators);
  if (slider == nullptr) return nullptr;
  // Each number is taken on its own merits: one that is not finite leaves its field as it was
  // without affecting the other three.
  if (std::isfinite(initialValue)) slider->_initialValue = initialValue;
  if (std::isfinite(step)) slider->_step = step;
  if (std::isfinite(minValue)) slider->_minValue = minValue;
  if (std::isfinite(maxValue)) slider->_maxValue = maxValue;
  return slider;
}

kwGuiPopupWidget* kwGuiContext::popup(const char* path, const char* message, const char* buttonList) {
  // Each popup keeps itself alive: a script asking for new ones every frame
  // would hold any number.
  if (kwGuiPopupWidget::getClassMetaSafe()->getInstanceCount() >= kGuiMaxPopups &&
      walkPath(path, kwGuiPopupWidget::getClassMetaSafe(), kGuiSeparators, false) == nullptr) {
    // One warning for the context's life is enough, as a refused request is likely to return every
    // frame.
    if (!_popupLimitReported) {
      _popupLimitReported = true;
      Core::kwReportWarning("Debug GUI: %d popups are alive; no more are made while they are (\"%.64s\" and later ones "
                            "are refused).",
                            kGuiMaxPopups, Core::kwEscapedText(path).c_str());
    }
    return nullptr;
  }
  kwGuiPopupWidget* popup = typedWidget<kwGuiPopupWidget>(path, kGuiSeparators);
  if (popup == nullptr) return nullptr;
  Core::kwStackStringBuf<kGuiPathBuffer> text;
  text.set(message != nullptr ? message : "");
  // Message and buttons are replaced on each call, so a caller can change the text of an open
  // popup by asking for it again. Null gives an empty text.
  popup->_string = Core::kwStringRef(text.c_str());
  text.set(buttonList != nullptr ? buttonList : "");
  popup->_buttons = Core::kwStringRef(text.c_str());
  return popup;
}

// ---- Immediate drawing ----

void kwGuiContext::drawText(const Math::kwVec2f& position, const char* text, const Math::kwVec4uc& color, float depth,
                            float scale, int horizontalAlignment) {
  // When the pool is used up the text is dropped without a message. The count goes up only after
  // both tests, so it never passes the pool's size.
  if (_textList == nullptr || _textCount >= kGuiMaxTexts || _textCount >= _textList->getCount()) return;
  Render::kwText* item = _textList->getAt(_textCount++);
  item->_hidden = false;
  // Pool items keep whatever their last user set, so each property that some draw call changes has
  // to be set here again.
  item->_position = position;
  item->setString(text);
  item->_color = color;
  item->_scale = Math::kwVec2f(scale, scale);
  item->_horizontalAlignment = horizontalAlignment;
  item->_shadow = true;
  item->_shadowColor = Math::kwVec4uc(0, 0, 0, color.a);
  item->_depth = depth;
  // No wrap width: a width left by the item's last clipped use would
  // otherwise wrap this text.
  if (item->_width != 0.0f) {
    item->_width = 0.0f;
    item->updateLayout();
  }
  item->setWordWrap(true);
  item->setClip(false);
  if (item->_modelClass != _modelClass) item->_modelClass = _modelClass;
}

void kwGuiContext::drawClippedText(const Math::kwVec2f& position, const char* text, const Math::kwVec4uc& color,
                                   float wrapWidth, const Math::kwVec2f& clipMin, const Math::kwVec2f& clipMax,
                                   float depth) {
  if (_textList == nullptr || _textCount >= kGuiMaxTexts || _textCount >= _textList->getCount()) return;
  Render::kwText* item = _textList->getAt(_textCount++);
  item->_hidden = false;
  // A clipped item is placed relative to its clip rectangle: position 120, 50 with clipMin 100, 40
  // becomes 20, 10.
  item->_position = Math::kwVec2f(position.x - clipMin.x, position.y - clipMin.y);
  item->setString(text);
  item->_color = color;
  // Scale 1, aligned left: the item's last use does not carry over.
  item->_scale = Math::kwVec2f(1.0f, 1.0f);
  item->_horizontalAlignment = 0;
  item->_shadow = true;
  item->_shadowColor = Math::kwVec4uc(0, 0, 0, color.a);
  item->_depth = depth;
  // The layout is redone only when the width changes, which spares the work for an item that
  // serves the same text box every frame.
  if (item->_width != wrapWidth) {
    item->_width = wrapWidth;
    item->updateLayout();
  }
  item->setWordWrap(true);
  item->setClip(true);
  item->setClipRect(clipMin, clipMax);
  if (item->_modelClass != _modelClass) item->_modelClass = _modelClass;
}

void kwGuiContext::drawBox(const Math::kwVec2f& min, const Math::kwVec2f& max, const Math::kwVec4uc& color,
                           float depth) {
  if (_spriteList == nullptr || _spriteCount >= kGuiMaxSprites || _spriteCount >= _spriteList->getCount()) return;
  Render::kwSprite* sprite = _spriteList->getAt(_spriteCount++);
  sprite->_hidden = false;
  sprite->_visibilityDirty = true;
  sprite->setRect(min, max);
  sprite->setColor(color);
  sprite->_depth = depth;
  // The sprite may have shown an image in its last use; without this the box would be drawn with
  // it.
  sprite->_image.release();
  if (sprite->_modelClass != _modelClass) sprite->_modelClass = _modelClass;
}

void kwGuiContext::drawImage(const Math::kwVec2f& min, const Math::kwVec2f& max, Gfx::kwImage2* image, float depth) {
  if (_spriteList == nullptr || _spriteCount >= kGuiMaxSprites || _spriteCount >= _spriteList->getCount()) return;
  Render::kwSprite* sprite = _spriteList->getAt(_spriteCount++);
  sprite->_hidden = false;
  sprite->_visibilityDirty = true;
  sprite->setRect(min, max);
  // White leaves the image's own colours as they are, whatever tint the sprite had before.
  sprite->setColor(Math::kwVec4uc(255, 255, 255, 255));
  sprite->_depth = depth;
  sprite->_image.assignObject(image);
  // The vertical coordinate runs from 1 at min to 0 at max, so the image is mapped upside down
  // relative to the box's own direction.
  sprite->setUVRect(Math::kwVec2f(0.0f, 1.0f), Math::kwVec2f(1.0f, 0.0f));
  if (sprite->_modelClass != _modelClass) sprite->_modelClass = _modelClass;
}

// ---- Helpers of the widgets ----

Math::kwVec4uc kwGuiContext::fadeColor(const Math::kwVec4uc& current, const Math::kwVec4uc& target) const {
  // 1275 is 5 times 255, so a fade over the full range takes 0.2 seconds. A frame of 0.016 seconds
  // gives a step of 20.4, and 100 on its way to 200 becomes 120.
  const float step = std::isfinite(_timeDelta) ? _timeDelta * 1275.0f : 0.0f;
  const auto fade = [step](uint8_t now, uint8_t to) -> uint8_t {
    // The limit at the target stops a long frame from overshooting: 190 + 20.4 on the way to 200
    // gives 200.
    if (to > now) return toByte(std::fmin(static_cast<float>(now) + step, static_cast<float>(to)));
    if (to < now) return toByte(std::fmax(static_cast<float>(now) - step, static_cast<float>(to)));
    return to;
  };
  return Math::kwVec4uc(fade(current.r, target.r), fade(current.g, target.g), fade(current.b, target.b),
                        fade(current.a, target.a));
}

float kwGuiContext::getFontHeight() const { return _font != nullptr ? _font->_height : 0.0f; }

float kwGuiContext::getStringWidth(const char* text) const {
  return _font != nullptr ? _font->getStringWidth(text != nullptr ? text : "") : 0.0f;
}

Math::kwVec2f kwGuiContext::getTextCell(const char* text) const {
  // Without a font both measures are 0 and the cell is just the padding; the outer maximum keeps a
  // cell from getting a negative size.
  return Math::kwVec2f(std::fmax(0.0f, getStringWidth(text) + kGuiCellPadding),
                       std::fmax(0.0f, getFontHeight() + kGuiCellPadding));
}

// Remembers widths by the address of the text, not its characters. Pass only string literals or
// other texts that stay in place unchanged: a reused buffer would get the width of its earlier
// contents.
float kwGuiContext::getLiteralWidth(const char* literal) {
  if (_font != _measuredFont) {
    _measuredFont = _font;
    _literalCount = 0;
  }
  for (int i = 0; i < _literalCount; ++i) {
    if (_literalWidths[i].text == literal) return _literalWidths[i].width;
  }
  const float width = getStringWidth(literal);
  // When the table is full the width is still right; it is merely measured again on each call.
  if (_literalCount < kLiteralWidths) _literalWidths[_literalCount++] = {literal, width};
  return width;
}

Math::kwVec2f kwGuiContext::getTextExtents(const char* text, float wrapWidth) const {
  Math::kwVec2f extents(0.0f, 0.0f);
  // The result is filled through the first argument; without a font it stays 0, 0.
  if (_font != nullptr) _font->getMultiLineStringExtents(extents, text != nullptr ? text : "", wrapWidth);
  return extents;
}

}  // namespace Gui
