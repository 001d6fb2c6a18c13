/*
 * Answers the UI's button and pointer queries by asking the input manager at the moment of the
 * call. Button queries go through `inputOf` to a keyboard id and then to `getKey`. Pointer queries
 * combine the state from `mainTouch` with a position that `pointerPosition` passes through
 * `toScreenSpace`. Without an input manager, buttons and touch read as not active.
 */
#include "ui/framework/ui_input.h"

#include <cmath>

#include "components/input/input_resolvers.h"
#include "components/input/input_services.h"
#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"
#include "ui/instance/trellis_enums.h"
#include "ui/instance/trellis_instance.h"

namespace {

// Instantiating the abstract UI input makes this class.
void becomeTheUIInput(Core::kwMetaObject*) {
  TrellisInput::getClassMetaSafe()->setInstantiateFunction(&UIInput::getClassMetaSafe);
}

// The main touch: its value (1 while down) and its pressed flag.
void mainTouch(float& value, bool& pressed) {
  // Both outputs are cleared first, so callers get defined values even when there is no input
  // manager to fill them.
  value = 0.0f;
  pressed = false;
  if (const InputManager* input = InputManager::findInstance()) input->getKey(UIInput::kTouchMouseLeft, 0, value, pressed);
}

// Without a UI instance the screen size is passed as zero, which keeps the window's scale but
// still flips y.
Math::kwVec2f pointerPosition() {
  const InputManager* input = InputManager::findInstance();
  const Math::kwVec2f window = input != nullptr ? input->getMousePosition() : Math::kwVec2f(0.0f, 0.0f);
  const TrellisInstance* ui = TrellisInstance::findInstance();
  return UIInput::toScreenSpace(window, getInputDevices().windowSize(),
                                ui != nullptr ? Math::kwVec2f(ui->getScreenWidth(), ui->getScreenHeight())
                                              : Math::kwVec2f(0.0f, 0.0f));
}

// Only a value of 1, within the tolerance, counts as down; a partial value such as 0.5 does not.
bool isDown(float value) { return std::fabs(value - 1.0f) <= 5e-7f; }

}  // namespace

KW_REGISTER_CLASS(UIInput, KW_FIELDS_UIInput, Core::kwClassStep{&becomeTheUIInput})
// A meta field keeps its offset in 16 bits.
static_assert(sizeof(UIInput) <= 65536, "UIInput: a field offset would not fit the meta field's 16 bits");

Math::kwVec2f UIInput::toScreenSpace(const Math::kwVec2f& window, const Math::kwVec2f& windowSize,
                                     const Math::kwVec2f& screenSize) {
  // The negated comparisons also catch NaN sizes, and returning here avoids a division by zero.
  if (!(windowSize.x > 0.0f) || !(windowSize.y > 0.0f)) return window;
  const float sx = screenSize.x > 0.0f ? screenSize.x / windowSize.x : 1.0f;
  const float sy = screenSize.y > 0.0f ? screenSize.y / windowSize.y : 1.0f;
  // In an 800 x 600 window with a 400 x 300 screen, (200, 150) becomes (100, (600 - 150) * 0.5) =
  // (100, 225).
  return Math::kwVec2f(window.x * sx, (windowSize.y - window.y) * sy);
}

int UIInput::inputOf(int button) {
  switch (button) {
    case Trellis::kUp:
    case Trellis::kKeyUp:
      return 74;  // KeyboardUpArrow
    case Trellis::kDown:
    case Trellis::kKeyDown:
      return 76;  // KeyboardDownArrow
    case Trellis::kLeft:
    case Trellis::kKeyLeft:
      return 73;  // KeyboardLeftArrow
    case Trellis::kRight:
    case Trellis::kKeyRight:
      return 75;  // KeyboardRightArrow
    case Trellis::kKeyA:
      return 47;  // KeyboardA
    case Trellis::kKeyB:
      return 48;  // KeyboardB
    default:
      return -1;
  }
}

// The reason and player arguments are ignored. The key must have both a non-zero value and its
// pressed flag, so a value alone does not make the button active.
bool UIInput::isButtonActive(int /*reason*/, int button, int /*player*/) {
  const int id = inputOf(button);
  const InputManager* input = InputManager::findInstance();
  if (id < 0 || input == nullptr) return false;
  float value = 0.0f;
  bool pressed = false;
  input->getKey(id, 0, value, pressed);
  return value != 0.0f && pressed;
}

bool UIInput::isButtonActiveWithRepeat(int reason, int button, int player, float& holdDuration,
                                       TrellisKeyRepeatInfo* repeatInfo) {
  // The duration travels through a member because `isButtonActive` has no parameter for it; the
  // version in this class leaves it unchanged.
  _currentButtonHoldDuration = holdDuration;
  TrellisKeyRepeatInfo* info = repeatInfo != nullptr ? repeatInfo : _defaultRepeatInfo;
  // This call needs the old pointer, so it must precede the assignment, which changes no reference
  // count by itself.
  Core::kwObjectReplaceRef(_currentRepeatInfo, info);
  _currentRepeatInfo = info;
  const bool active = isButtonActive(reason, button, player);
  holdDuration = _currentButtonHoldDuration;
  return active;
}

// The position is written only when the answer is true; otherwise the caller's value stays as it
// was.
bool UIInput::getPointerOnPress(Math::kwVec2f& position) {
  float value = 0.0f;
  bool pressed = false;
  mainTouch(value, pressed);
  if (!isDown(value) || !pressed) return false;
  position = pointerPosition();
  return true;
}

// Unlike `getPointerOnPress`, this writes the position even when it returns false, so the pointer
// can be followed while it is up.
bool UIInput::getPointer(Math::kwVec2f& position) {
  float value = 0.0f;
  bool pressed = false;
  mainTouch(value, pressed);
  position = pointerPosition();
  return isDown(value);
}

// Down and pressed are reported separately, so a caller can tell a held touch from one whose
// pressed flag is set.
void UIInput::getPointerState(Math::kwVec2f& position, bool& down, bool& pressed) {
  position = pointerPosition();
  float value = 0.0f;
  mainTouch(value, pressed);
  down = isDown(value);
}
