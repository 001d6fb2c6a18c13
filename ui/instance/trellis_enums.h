#pragma once

#include "core/object/meta/meta_enum.h"

// The enums of the user interface, each registered under its name with its
// enumerators in table order (the values are stored in object files). The
// C++ enumerators live in namespace Trellis; the table of each enum is the
// one mechanism that gives both the C++ values and the registered ones.
//
// Values that look irregular are as registered: Controller is a bit set
// whose kControllerMax (4) is the number of controllers, not a bit; Signal's
// kSignalMax is 31 while the last named signal is 14; TrellisPlayerInputType
// has no 0; TrellisCycleDirection uses -1 and 1. Four registered names begin
// with a lower-case letter.

// X(registered name, C++ type, table)
#define KW_TRELLIS_ENUM_PRIORITY(E) E(kPriorityLow, 0) E(kPriorityMedium, 1) E(kPriorityHigh, 2)
#define KW_TRELLIS_ENUM_CONTROLLER(E)                                                                        \
  E(kControllerNone, 0) E(kController1, 1) E(kController2, 2) E(kController3, 4) E(kController4, 8)           \
  E(kControllerAll, 15) E(kControllerMax, 4)
#define KW_TRELLIS_ENUM_SIGNAL(E)                                                                             \
  E(kSignalButtonUp, 0) E(kSignalButtonDown, 1) E(kSignalButtonLeft, 2) E(kSignalButtonRight, 3)               \
  E(kSignalButtonSelect, 4) E(kSignalButtonBack, 5) E(kSignalButtonOption1, 6) E(kSignalButtonOption2, 7)      \
  E(kSignalButtonTouchMain, 8) E(kSignalPointerMainX, 9) E(kSignalPointerMainY, 10)                          \
  E(kSignalButtonTouchSub, 11) E(kSignalPointerSubX, 12) E(kSignalPointerSubY, 13) E(kSignalUserBegin, 14)    \
  E(kSignalMax, 31)
#define KW_TRELLIS_ENUM_LIST_ORIENTATION(E) E(kHorizontal, 0) E(kVertical, 1)
#define KW_TRELLIS_ENUM_PRESS_STATE(E) E(kPressNone, 0) E(kPressDirect, 1) E(kPressIndirect, 2)
#define KW_TRELLIS_ENUM_AUTO_SCALE(E)                                                                         \
  E(kAutoScaleUseParentSettings, 0) E(kAutoScaleNone, 1) E(kAutoScaleAll, 2) E(kAutoScaleX, 3) E(kAutoScaleY, 4)
#define KW_TRELLIS_ENUM_ANCHOR_Y(E) E(kYAnchorPosition, 0) E(kYAnchorTop, 1) E(kYAnchorBottom, 2) E(kYAnchorCenter, 3)
#define KW_TRELLIS_ENUM_ANCHOR_X(E) E(kXAnchorPosition, 0) E(kXAnchorLeft, 1) E(kXAnchorRight, 2) E(kXAnchorCenter, 3)
#define KW_TRELLIS_ENUM_CYCLE_DIRECTION(E) E(kCyclePrev, -1) E(kCycleNext, 1)
#define KW_TRELLIS_ENUM_LIST_INPUT_STATE(E) E(kIdle, 0) E(kClicked, 1) E(kDragging, 2)
#define KW_TRELLIS_ENUM_PROJECTION(E) E(kPerspective, 0) E(kOrthographic, 1)
#define KW_TRELLIS_ENUM_FILM_STRIP_LOOP(E)                                                                   \
  E(kTrellisLoopNone, 0) E(kTrellisLoopRepeat, 1) E(kTrellisLoopBounce, 2) E(kTrellisLoopReverse, 3)
#define KW_TRELLIS_ENUM_OUTPUT_TYPE(E) E(kTrueFalse, 0) E(kOnOff, 1) E(kEnabledDisabled, 2)
#define KW_TRELLIS_ENUM_WRAP_TYPE(E) E(kClamp, 0) E(kWrap, 1)
#define KW_TRELLIS_ENUM_MENU_PRIORITY(E) E(eMP_Low, 0) E(eMP_Med, 1) E(eMP_High, 2)
#define KW_TRELLIS_ENUM_MENU_TYPE(E) E(eMT_Default, 0) E(eMT_Notification, 1) E(eMT_System, 2)
#define KW_TRELLIS_ENUM_PLAYER_INPUT(E)                                                                       \
  E(kNone, -1) E(kP1, 1) E(kP2, 2) E(kP3, 3) E(kP4, 4) E(kPrimary, 5) E(kActivator, 6) E(kInherit, 7)
#define KW_TRELLIS_ENUM_BUTTON(E)                                                                             \
  E(kKeyAny, 0) E(kUp, 1) E(kDown, 2) E(kLeft, 3) E(kRight, 4) E(kKeyNone, 5) E(kKeyA, 6) E(kKeyB, 7)          \
  E(kKeyX, 8) E(kKeyY, 9) E(kKeyL, 10) E(kKeyR, 11) E(kKeyLeft, 12) E(kKeyRight, 13) E(kKeyUp, 14)             \
  E(kKeyDown, 15) E(kKeySelect, 16) E(kKeyStart, 17) E(kKeyLeftStick, 18) E(kKeyRightStick, 19)
#define KW_TRELLIS_ENUM_KEY_REASON(E) E(kTrigger, 0) E(kRelease, 1) E(kState, 2) E(kHoldRepeat, 3)
#define KW_TRELLIS_ENUM_PREVIEW_MODE(E) E(None, 0) E(Preview, 1) E(AutoKeyframe, 2)

// Every UI enum: (C++ type and getter suffix, registered name, table), in
// the order the module registers them.
#define KW_TRELLIS_ENUMS(G)                                                              \
  G(Priority, "Priority", KW_TRELLIS_ENUM_PRIORITY)                                      \
  G(Controller, "Controller", KW_TRELLIS_ENUM_CONTROLLER)                                \
  G(Signal, "Signal", KW_TRELLIS_ENUM_SIGNAL)                                            \
  G(TrellisScriptedListOrientation, "TrellisScriptedListOrientation", KW_TRELLIS_ENUM_LIST_ORIENTATION) \
  G(TrellisScriptedButtonPressState, "trellisScriptedButtonPressState", KW_TRELLIS_ENUM_PRESS_STATE)   \
  G(TrellisDeviceAutoScaleMode, "trellisDeviceAutoScaleMode", KW_TRELLIS_ENUM_AUTO_SCALE)            \
  G(TrellisAnchorTargetY, "trellisAnchorTargetY", KW_TRELLIS_ENUM_ANCHOR_Y)                          \
  G(TrellisAnchorTargetX, "trellisAnchorTargetX", KW_TRELLIS_ENUM_ANCHOR_X)                          \
  G(TrellisCycleDirection, "TrellisCycleDirection", KW_TRELLIS_ENUM_CYCLE_DIRECTION)                 \
  G(TrellisScriptedListInputState, "TrellisScriptedListInputState", KW_TRELLIS_ENUM_LIST_INPUT_STATE) \
  G(ProjectionType, "ProjectionType", KW_TRELLIS_ENUM_PROJECTION)                        \
  G(Trellis2DFilmStripLoopMode, "Trellis2DFilmStripLoopMode", KW_TRELLIS_ENUM_FILM_STRIP_LOOP)       \
  G(OutputType, "OutputType", KW_TRELLIS_ENUM_OUTPUT_TYPE)                               \
  G(WrapType, "WrapType", KW_TRELLIS_ENUM_WRAP_TYPE)                                     \
  G(MenuPriority, "MenuPriority", KW_TRELLIS_ENUM_MENU_PRIORITY)                         \
  G(MenuType, "MenuType", KW_TRELLIS_ENUM_MENU_TYPE)                                     \
  G(TrellisPlayerInputType, "TrellisPlayerInputType", KW_TRELLIS_ENUM_PLAYER_INPUT)      \
  G(TrellisButtonType, "TrellisButtonType", KW_TRELLIS_ENUM_BUTTON)                      \
  G(TrellisKeyReason, "TrellisKeyReason", KW_TRELLIS_ENUM_KEY_REASON)                    \
  G(PreviewMode, "PreviewMode", KW_TRELLIS_ENUM_PREVIEW_MODE)

namespace Trellis {

#define KW_TRELLIS_ENUMERATOR(name, value) name = value,
#define KW_TRELLIS_DECLARE_ENUM(Type, registeredName, TABLE) \
  enum Type : int { TABLE(KW_TRELLIS_ENUMERATOR) };          \
  Core::kwMetaEnum* get##Type##MetaEnum();
KW_TRELLIS_ENUMS(KW_TRELLIS_DECLARE_ENUM)
#undef KW_TRELLIS_DECLARE_ENUM
#undef KW_TRELLIS_ENUMERATOR

// Registers every UI enum (each getter registers its enum once).
void registerEnums();

}  // namespace Trellis
