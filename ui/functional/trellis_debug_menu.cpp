/*
 * Gives the debug menu's items and categories their behaviour. A value item holds a borrowed
 * pointer to a program variable: accept and changeValue write through it, and getOutput reads it
 * afresh on each call, which is also what the _output property returns. The int, float and enum
 * items are bound by setup, and the first two share one wrap-or-clamp rule. A category item edits
 * nothing and passes its category to the UI instance's debug menu. A category that gains the focus
 * puts back its remembered selection and scroll position.
 */
#include "ui/functional/trellis_debug_menu.h"

#include <cmath>
#include <cstdint>
#include <cstdarg>
#include <cstdio>

#include "core/object/meta/meta_registry.h"
#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"
#include "core/runtime/memory/pool_ids.h"
#include "ui/action/trellis_action.h"
#include "ui/action/trellis_event.h"
#include "ui/functional/trellis_list_scene.h"
#include "ui/instance/trellis_instance.h"
#include "ui/visual/trellis_scene.h"

namespace {

// Neither cast is checked, so this may only be bound to a field of TrellisDebugMenuItem whose
// value is a kwStringRef. getOutput is virtual, so the text is that of the concrete item.
void readOutput(const Core::kwObject* owner, void* value) {
  *static_cast<Core::kwStringRef*>(value) = static_cast<const TrellisDebugMenuItem*>(owner)->getOutput();
}
// The text is derived from the variable, so a write has nothing to set and is dropped.
void ignoreOutput(Core::kwObject*, const void*) {}

}  // namespace

void TrellisItemOutputProperty::apply(Core::kwPropertyFieldMetaField* field) const {
  Trellis::bindProperty(field, Core::kwStringMetaField::instantiateFromPool(Core::kwGetMemoryPool(Core::kwPoolIdMetaData)),
                        &readOutput, &ignoreOutput);
  // It stores nothing: never written to files.
  field->setPersistent(false);
}

KW_REGISTER_CLASS(TrellisDebugMenuItem, KW_FIELDS_TrellisDebugMenuItem, Core::kwAbstract{})
KW_REGISTER_CLASS(TrellisDebugMenuItemList, KW_NO_FIELDS, Core::kwHolds<TrellisDebugMenuItem>{})
KW_REGISTER_CLASS(TrellisDebugMenuItemBool, KW_FIELDS_TrellisDebugMenuItemBool)
KW_REGISTER_CLASS(TrellisDebugMenuItemInt, KW_FIELDS_TrellisDebugMenuItemInt)
KW_REGISTER_CLASS(TrellisDebugMenuItemFloat, KW_FIELDS_TrellisDebugMenuItemFloat)
KW_REGISTER_CLASS(TrellisDebugMenuItemEnum, KW_FIELDS_TrellisDebugMenuItemEnum)
KW_REGISTER_CLASS(TrellisDebugMenuItemCategory, KW_FIELDS_TrellisDebugMenuItemCategory)
KW_REGISTER_CLASS(TrellisDebugMenuCategory, KW_FIELDS_TrellisDebugMenuCategory)
KW_REGISTER_CLASS(TrellisDebugMenu, KW_FIELDS_TrellisDebugMenu)

// ---- Items ----

namespace {

Core::kwStringRef text(const char* format, ...) __attribute__((format(printf, 1, 2)));
Core::kwStringRef text(const char* format, ...) {
  char buffer[256];
  va_list args;
  va_start(args, format);
  // vsnprintf cuts longer text to 255 characters plus the terminator, so a long enum name is
  // shortened rather than overrunning the buffer.
  std::vsnprintf(buffer, sizeof(buffer), format, args);
  va_end(args);
  return Core::kwStringRef(buffer);
}

// The word pairs of the output types (first word for a shown true).
const char* const kWords[3][2] = {{"True", "False"}, {"On", "Off"}, {"Enabled", "Disabled"}};

}  // namespace

void TrellisDebugMenuItemBool::userRelease() {
  // Only the borrowed pointer is dropped; the variable belongs to the program and stays as it is.
  _value = nullptr;
  TrellisDebugMenuItem::userRelease();
}

void TrellisDebugMenuItemBool::accept() {
  if (_value != nullptr) *_value = !*_value;
}

// A bool has two states, so both directions give the same flip.
void TrellisDebugMenuItemBool::changeValue(int /*direction*/) { accept(); }

Core::kwStringRef TrellisDebugMenuItemBool::getOutput() const {
  if (_value == nullptr) return Core::kwStringRef(kInvalidPointer);
  const bool shown = _negate ? !*_value : *_value;
  // The type indexes kWords, so a number outside 0..2 falls back to the True/False pair. For
  // example, type 1 with _negate set and a false variable shows "On".
  const int type = _outputType >= 0 && _outputType < 3 ? _outputType : Trellis::kTrueFalse;
  return text("%s", kWords[type][shown ? 0 : 1]);
}

namespace {

// The wrap or clamp rule over a 64-bit value, answering an int within the
// limits (a minimum above the maximum gives the minimum, as the clamp's
// first test does).
int32_t limitInt(int64_t v, int32_t lo, int32_t hi, int wrap) {
  // Wrapping jumps to the opposite limit and drops the overshoot: with limits 0..10, 9 + 3 = 12
  // gives 0, and 0 - 3 gives 10.
  if (wrap == Trellis::kWrap) {
    if (v > hi) return lo;
    if (v < lo) return hi;
    return static_cast<int32_t>(v);
  }
  if (v < lo) return lo;
  if (v > hi) return hi;
  // The narrowing loses nothing, because v now lies between two 32-bit limits.
  return static_cast<int32_t>(v);
}

float limitFloat(float v, float lo, float hi, int wrap) {
  // NaN compares false with everything and would slip through the tests below, so it is caught
  // first. A sum that overflows to infinity also ends here and gives lo, even when clamping.
  if (!std::isfinite(v) || !std::isfinite(lo) || !std::isfinite(hi)) return lo;
  if (wrap == Trellis::kWrap) {
    if (v > hi) return lo;
    if (v < lo) return hi;
    return v;
  }
  if (v < lo) return lo;
  if (v > hi) return hi;
  return v;
}

}  // namespace

void TrellisDebugMenuItemInt::userRelease() {
  _value = nullptr;
  TrellisDebugMenuItem::userRelease();
}

void TrellisDebugMenuItemInt::changeValue(int direction) {
  if (_value == nullptr) return;
  // Any direction other than kCycleNext steps back. The 64-bit sum keeps 2147483647 + 1 as
  // 2147483648, which limitInt can then see as above _max; in 32 bits the addition would overflow.
  const int64_t step = direction == Trellis::kCycleNext ? int64_t{_step} : -int64_t{_step};
  *_value = limitInt(int64_t{*_value} + step, _min, _max, _wrap);
}

Core::kwStringRef TrellisDebugMenuItemInt::getOutput() const {
  if (_value == nullptr) return Core::kwStringRef(kInvalidPointer);
  return text("%d", *_value);
}

void TrellisDebugMenuItemInt::setup(const char* name, int* value, int min, int max, int step, int wrap) {
  _name = Core::kwStringRef(name);
  _value = value;
  _min = min;
  _max = max;
  _step = step;
  _wrap = wrap;
  // Binding can change the variable: with limits 0..10, a 15 becomes 10 when clamping and 0 when
  // wrapping. The limits must be stored before this line.
  if (_value != nullptr) *_value = limitInt(*_value, _min, _max, _wrap);
}

void TrellisDebugMenuItemFloat::userRelease() {
  _value = nullptr;
  TrellisDebugMenuItem::userRelease();
}

void TrellisDebugMenuItemFloat::changeValue(int direction) {
  if (_value == nullptr) return;
  const float step = direction == Trellis::kCycleNext ? _step : -_step;
  *_value = limitFloat(*_value + step, _min, _max, _wrap);
}

Core::kwStringRef TrellisDebugMenuItemFloat::getOutput() const {
  if (_value == nullptr) return Core::kwStringRef(kInvalidPointer);
  // Rounding affects only the text: 0.756 shows as "0.76" while the variable keeps its full value.
  return text("%.2f", static_cast<double>(*_value));
}

void TrellisDebugMenuItemFloat::setup(const char* name, float* value, float min, float max, float step, int wrap) {
  _name = Core::kwStringRef(name);
  _value = value;
  _min = min;
  _max = max;
  _step = step;
  _wrap = wrap;
  // As for the int, binding corrects the variable at once; a NaN in it is replaced by _min.
  if (_value != nullptr) *_value = limitFloat(*_value, _min, _max, _wrap);
}

void TrellisDebugMenuItemEnum::userRelease() {
  _value = nullptr;
  _metaEnum = nullptr;
  TrellisDebugMenuItem::userRelease();
}

// Finds the position of the variable's current value, so that changeValue can step by index.
// Unlike the number items, binding never writes the variable. If two entries share a value, the
// first one is taken.
void TrellisDebugMenuItemEnum::setup(const char* name, int* value, Core::kwMetaEnum* metaEnum) {
  _name = Core::kwStringRef(name);
  _value = value;
  _metaEnum = metaEnum;
  _index = -1;
  if (_value == nullptr || _metaEnum == nullptr) return;
  for (int i = 0; i < _metaEnum->getCount(); ++i) {
    if (_metaEnum->getValue(i) == *_value) {
      _index = i;
      break;
    }
  }
}

void TrellisDebugMenuItemEnum::changeValue(int direction) {
  if (_value == nullptr || _metaEnum == nullptr) return;
  const int count = _metaEnum->getCount();
  if (count <= 0) return;  // nothing to move to
  // The step starts from _index, not from the variable. With three values, next from index 2 gives
  // 3, held back to 2; from -1, next gives 0 and previous gives -2, raised to 0.
  int index = _index + (direction == Trellis::kCycleNext ? 1 : -1);
  if (index < 0) index = 0;
  if (index > count - 1) index = count - 1;
  _index = index;
  *_value = _metaEnum->getValue(_index);
}

Core::kwStringRef TrellisDebugMenuItemEnum::getOutput() const {
  if (_value == nullptr) return Core::kwStringRef(kInvalidPointer);
  // The name comes from _index and the number from the variable itself. An index of -1 with a
  // variable of 7 gives ": 7".
  const bool named = _metaEnum != nullptr && _index >= 0 && _index < _metaEnum->getCount();
  const Core::kwStringRef name = named ? _metaEnum->getName(_index) : Core::kwStringRef();
  return text("%s: %d", name.c_str() != nullptr ? name.c_str() : "", *_value);
}

void TrellisDebugMenuItemCategory::userRelease() {
  // The category is a counted reference, so it is released here, unlike the borrowed pointers of
  // the value items.
  Core::kwObjectReleaseAndClear(_categoryObject);
  TrellisDebugMenuItem::userRelease();
}

void TrellisDebugMenuItemCategory::accept() {
  if (_categoryObject == nullptr) return;
  TrellisInstance* ui = TrellisInstance::findInstance();
  if (ui != nullptr && ui->_debugMenu != nullptr) ui->_debugMenu->showCategory(_categoryObject);
}

// ---- Categories ----

void TrellisDebugMenuCategory::onEvent(const Core::kwMetaObject* eventType) {
  TrellisFunctional::onEvent(eventType);
  // Types are compared by identity, so an event class derived from GainFocus does not restore
  // anything.
  if (eventType != TrellisFunctionalEventGainFocus::getClassMetaSafe()) return;
  _selectedIndex = _lastSelectedIndex;
  Core::kwObject* linked = _linkedTrellisListScene.getObject();
  // The linked object is reached through a handle and may be gone or of another type, hence both
  // tests before the cast.
  if (linked != nullptr && linked->isOfType(TrellisListScene::getClassMetaSafe())) {
    auto* scene = static_cast<TrellisListScene*>(linked);
    scene->_focusItemIndex = _lastSceneFocusItem;
    scene->_offset = _lastSceneOffset;
  }
}

void TrellisDebugMenuCategory::createProxyChild() {
  TrellisList::createProxyChild();
  // The base call must come first, since it fills the child list; the proxy is taken to be child
  // 0.
  TrellisFunctional* proxy = _children != nullptr && _children->getCount() > 0 ? _children->getAt(0) : nullptr;
  if (proxy != nullptr && proxy->isOfType(TrellisMenu::getClassMetaSafe())) {
    static_cast<TrellisMenu*>(proxy)->_menuType = Trellis::eMT_Default;
  }
}
