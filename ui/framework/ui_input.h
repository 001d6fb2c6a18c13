#pragma once

#include "core/object/fields/ref_kinds.h"
#include "core/object/fields/value_kinds.h"
#include "core/object/registration/class_registration_macros.h"
#include "math/vec2.h"
#include "ui/action/trellis_event.h"

// The framework's player input for the UI: it answers the UI's button and
// pointer questions from the framework's input manager, player 0. Its
// registration makes it the instantiate function of the abstract
// TrellisInput, so the UI instance's input is one of these. The arrows
// (plain and key forms alike), A and B map to keyboard inputs; every other
// button answers false.
//
// The pointer arrives in window pixels with y from the top; the UI lays
// itself out and hit-tests in its screen space, y up from the bottom edge,
// at the UI's resolution. The pointer is turned into that space here, once,
// so every pointer query answers in the space the widgets are drawn in.

#define KW_FIELDS_UIInput(F)                                                                                    \
  F(_currentButtonHoldDuration, Core::kwFloatMetaField)                                                         \
  F(_currentRepeatInfo, Core::kwObjectRefMetaField, Core::kwRefersTo<TrellisKeyRepeatInfo>())

class UIInput : public TrellisInput {
  KW_CLASS(UIInput, TrellisInput, KW_FIELDS_UIInput)
  UIInput() = default;

  // The input id of the main touch in the framework's Inputs.
  static constexpr int kTouchMouseLeft = 137;
  // The framework input a UI button maps to; -1 for a button without one.
  static int inputOf(int button);
  // A window position (pixels, y down from the top of a window of
  // windowSize) in the UI's screen space of screenSize (y up from the
  // bottom). A window without size passes the position through; a screen
  // size without size keeps the window's scale.
  static Math::kwVec2f toScreenSpace(const Math::kwVec2f& window, const Math::kwVec2f& windowSize,
                                     const Math::kwVec2f& screenSize);

  bool isButtonActive(int reason, int button, int player) override;
  // Keeps the caller's hold duration and repeat parameters for the query,
  // asks isButtonActive and hands the duration back.
  bool isButtonActiveWithRepeat(int reason, int button, int player, float& holdDuration,
                                TrellisKeyRepeatInfo* repeatInfo) override;
  bool getPointerOnPress(Math::kwVec2f& position) override;
  bool getPointer(Math::kwVec2f& position) override;
  void getPointerState(Math::kwVec2f& position, bool& down, bool& pressed) override;

  float _currentButtonHoldDuration = 0.0f;
  TrellisKeyRepeatInfo* _currentRepeatInfo = nullptr;  // counted
};
