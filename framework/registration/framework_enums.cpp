#include "framework/registration/framework_enums.h"

#include <cstdint>

#include "core/object/meta/meta_enum.h"

namespace {

// Enumerator tables: E(name, value), in registration order. The values are
// stored, not derived: several enums start elsewhere than 0, some hold single
// bits and KeyboardType names the value 1 twice.
#define KW_ENUM_ELiveEditState(E) E(LES_Edit, 0) E(LES_Run, 1)
#define KW_ENUM_SmokeTestResult(E) E(SmokeTest_Success, 0) E(SmokeTest_Warning, 1) E(SmokeTest_Failure, 2)
#define KW_ENUM_KW_COLOR_CHANNEL_MASK_BITS(E) \
  E(KW_MASK_INVALID, 0) E(KW_MASK_RED, 1) E(KW_MASK_GREEN, 2) E(KW_MASK_BLUE, 4) E(KW_MASK_ALPHA, 8)
#define KW_ENUM_PlinthTagError(E) E(kNoError, 0) E(kToyRejected, 1) E(kToyNeedsReset, 2) E(kToyCanNotBeUsed, 3)
#define KW_ENUM_PlinthTagPresence(E) E(kNotPresent, 0) E(kPresent, 1) E(kJustDeparted, 2) E(kJustArrived, 3)
#define KW_ENUM_PlinthControllerBatteryStatus(E) \
  E(kBatteryStatusGreen, 0) E(kBatteryStatusYellow, 1) E(kBatteryStatusRed, 2)
#define KW_ENUM_EVirtualStickMovableAutoBounds(E) \
  E(VSMAB_No, 0) E(VSMAB_FullScreen, 1) E(VSMAB_HalfScreenRight, 2) E(VSMAB_HalfScreenLeft, 3)
#define KW_ENUM_EVirtualStickAxis(E) E(VSA_Horizontal, 0) E(VSA_Vertical, 1) E(VSA_Num, 2)
#define KW_ENUM_TouchInputCategory(E) E(TIC_Touch, 0) E(TIC_Gesture, 1)
#define KW_ENUM_ControllerAxis(E) \
  E(kLeftThumbX, 15) E(kLeftThumbY, 16) E(kLeftThumbZ, 17) E(kRightThumbX, 18) E(kRightThumbY, 19) \
  E(kRightThumbZ, 20)
#define KW_ENUM_AxisState(E) E(AS_PRESSED, 0) E(AS_DOWN, 1) E(AS_RELEASED, 2) E(AS_UP, 3)
#define KW_ENUM_AxisType(E) E(AT_KEY_OR_BUTTON, 0) E(AT_DEVICE_AXIS, 1)
#define KW_ENUM_AxisScope(E) E(AS_GLOBAL, 0) E(AS_PLAYER, 1)
#define KW_ENUM_ReturnKeyType(E) \
  E(RK_Default, 0) E(RK_Go, 1) E(RK_Google, 2) E(RK_Join, 3) E(RK_Next, 4) E(RK_Route, 5) \
  E(RK_Search, 6) E(RK_Send, 7) E(RK_Yahoo, 8) E(RK_Done, 9) E(RK_EmergencyCall, 10)
#define KW_ENUM_KeyboardType(E) \
  E(KB_Default, 0) E(KB_ASCIICapable, 1) E(KB_NumbersAndPunctuation, 2) E(KB_URL, 3) \
  E(KB_NumberPad, 4) E(KB_PhonePad, 5) E(KB_NamePhonePad, 6) E(KB_EmailAddress, 7) E(KB_DecimalPad, 8) \
  E(KB_Twitter, 9) E(KB_Alphabet, 1)
#define KW_ENUM_ECameraFrustumMode(E) E(CFM_Perspective, 0) E(CFM_Orthographic, 1)
#define KW_ENUM_EVisualizationMode(E) E(VM_Default, 0) E(VM_Always, 1) E(VM_Never, 2)
#define KW_ENUM_ColliderAxis(E) E(CA_X, 0) E(CA_Y, 1) E(CA_Z, 2)
#define KW_ENUM_CollisionType(E) E(eCT_Dynamic, 0) E(eCT_Static, 1) E(eCT_Kinematic, 2)
#define KW_ENUM_CharacterControllerState(E) \
  E(kOnGround, 0) E(kJumping, 1) E(kDoubleJumping, 2) E(kOnJumpableWall, 3) E(kFalling, 4)
#define KW_ENUM_FlyMode(E) E(FM_CAMERA, 0) E(FM_PLANE, 1)
#define KW_ENUM_LookAtRestriction(E) \
  E(LAR_NoRestriction, 0) E(LAR_PreventRoll, 1) E(LAR_PreserveRight, 2) E(LAR_PreserveUp, 3)
#define KW_ENUM_TransformEvaluationSpace(E) E(TES_WORLD, 0) E(TES_PARENT, 1) E(TES_LOCAL, 2)
#define KW_ENUM_SpawnType(E) E(ST_CREATE, 0) E(ST_MESSAGE, 1) E(ST_MANUAL, 2)
#define KW_ENUM_EAttachNode(E) E(AN_Bone, 0) E(AN_DummyNode, 1)
#define KW_ENUM_EPlayMode(E) E(PM_Once, 0) E(PM_Loop, 1)
#define KW_ENUM_EStopMode(E) E(SM_StopSameLayer, 0) E(SM_StopAll, 1) E(SM_StopNone, 2)
#define KW_ENUM_CameraShakeType(E) \
  E(CameraShake_None, 0) E(CameraShake_Normal, 1) E(CameraShake_Directional, 2) \
  E(CameraShake_Random, 3)
#define KW_ENUM_DeviceOrientation(E) \
  E(kOrientationPortrait, 1) E(kOrientationPortraitUpsideDown, 2) E(kOrientationLandscapeRight, 4) \
  E(kOrientationLandscapeLeft, 8) E(kOrientationAll, 15)
#define KW_ENUM_EState(E) \
  E(Start, 0) E(WaitStart, 1) E(LoadA, 2) E(WaitLoadA, 3) E(ChangeToRun, 4) E(WaitChangeToRun, 5) \
  E(LoadB, 6) E(WaitLoadB, 7) E(UnloadB, 8) E(WaitUnloadB, 9) E(ChangeToEdit, 10) \
  E(WaitChangeToEdit, 11) E(UnloadLevel, 12) E(WaitUnloadLevel, 13) E(Done, 14)
#define KW_ENUM_ETouchStick(E) \
  E(TouchStickX0, 167) E(TouchStickY0, 168) E(TouchStickX1, 169) E(TouchStickY1, 170) \
  E(TouchStickX2, 171) E(TouchStickY2, 172) E(TouchStickX3, 173) E(TouchStickY3, 174)
#define KW_ENUM_ETouchButton(E) \
  E(TouchButton0, 157) E(TouchButton1, 158) E(TouchButton2, 159) E(TouchButton3, 160) \
  E(TouchButton4, 161) E(TouchButton5, 162) E(TouchButton6, 163) E(TouchButton7, 164) \
  E(TouchButton8, 165) E(TouchButton9, 166)
#define KW_ENUM_TouchGesture(E) E(PinchActive, 155) E(PinchAmount, 156)
#define KW_ENUM_Touch(E) \
  E(Touch0, 134) E(Touch0X, 135) E(Touch0Y, 136) E(MouseLeft, 137) E(MouseX, 138) E(MouseY, 139) \
  E(Touch1, 140) E(Touch1X, 141) E(Touch1Y, 142) E(Touch2, 143) E(Touch2X, 144) E(Touch2Y, 145) \
  E(Touch3, 146) E(Touch3X, 147) E(Touch3Y, 148) E(Touch4, 149) E(Touch4X, 150) E(Touch4Y, 151) \
  E(Touch5, 152) E(Touch5X, 153) E(Touch5Y, 154)
#define KW_ENUM_Mouse(E) \
  E(LeftButton, 124) E(MiddleButton, 125) E(RightButton, 126) E(LeftButtonDouble, 127) \
  E(MiddleButtonDouble, 128) E(RightButtonDouble, 129) E(WheelUp, 130) E(WheelDown, 131) \
  E(XMovement, 132) E(YMovement, 133)
#define KW_ENUM_Keyboard(E) \
  E(Backspace, 20) E(Tab, 21) E(Enter, 22) E(CapsLock, 23) E(Escape, 24) E(Space, 25) \
  E(Apostrophe, 26) E(Tilde, 27) E(Comma, 28) E(Dash, 29) E(Period, 30) E(ForwardSlash, 31) \
  E(SemiColon, 32) E(Equals, 33) E(LBracket, 34) E(Backslash, 35) E(RBracket, 36) E(Zero, 37) \
  E(One, 38) E(Two, 39) E(Three, 40) E(Four, 41) E(Five, 42) E(Six, 43) E(Seven, 44) E(Eight, 45) \
  E(Nine, 46) E(A, 47) E(B, 48) E(C, 49) E(D, 50) E(E, 51) E(F, 52) E(G, 53) E(H, 54) E(I, 55) \
  E(J, 56) E(K, 57) E(L, 58) E(M, 59) E(N, 60) E(O, 61) E(P, 62) E(Q, 63) E(R, 64) E(S, 65) E(T, 66) \
  E(U, 67) E(V, 68) E(W, 69) E(X, 70) E(Y, 71) E(Z, 72) E(LeftArrow, 73) E(UpArrow, 74) \
  E(RightArrow, 75) E(DownArrow, 76) E(Insert, 77) E(Delete, 78) E(Home, 79) E(End, 80) E(PageUp, 81) \
  E(PageDown, 82) E(Keypad0, 83) E(Keypad1, 84) E(Keypad2, 85) E(Keypad3, 86) E(Keypad4, 87) \
  E(Keypad5, 88) E(Keypad6, 89) E(Keypad7, 90) E(Keypad8, 91) E(Keypad9, 92) E(KeypadPeriod, 93) \
  E(KeypadEnter, 94) E(KeypadPlus, 95) E(KeypadMinus, 96) E(KeypadMultiply, 97) E(KeypadDivide, 98) \
  E(F1, 99) E(F2, 100) E(F3, 101) E(F4, 102) E(F5, 103) E(F6, 104) E(F7, 105) E(F8, 106) E(F9, 107) \
  E(F10, 108) E(F11, 109) E(F12, 110) E(NumLock, 111) E(PrintScreen, 112) E(ScrollLock, 113) \
  E(Break, 114) E(LeftAlt, 115) E(RightAlt, 116) E(LeftShift, 117) E(RightShift, 118) E(LeftCtrl, 119) \
  E(RightCtrl, 120) E(LeftWindows, 121) E(RightWindows, 122) E(ContextMenu, 123)
#define KW_ENUM_Controller(E) \
  E(DPadUp, 0) E(DPadDown, 1) E(DPadLeft, 2) E(DPadRight, 3) E(YButton, 4) E(AButton, 5) E(XButton, 6) \
  E(BButton, 7) E(LShoulderButton, 8) E(RShoulderButton, 9) E(LTrigger, 10) E(RTrigger, 11) \
  E(StartButton, 12) E(SelectButton, 13) E(LeftThumbX, 14) E(LeftThumbY, 15) E(LeftThumbZ, 16) \
  E(RightThumbX, 17) E(RightThumbY, 18) E(RightThumbZ, 19)
// Inputs: Invalid, then every enumerator of the seven device enums under
// its enum's name, then InputsCount (see KW_INPUTS_NAMES below).
#define KW_ENUM_ErrorCode(E) \
  E(kErrorUnknown, 1) E(kErrorCancelled, 2) E(kErrorCommunicationsFailure, 3) E(kErrorUserDenied, 4) \
  E(kErrorInvalidCredentials, 5) E(kErrorNotAuthenticated, 6) E(kErrorAuthenticationInProgress, 7) \
  E(kErrorInvalidPlayer, 8) E(kErrorScoreNotSet, 9) E(kErrorParentalControlsBlocked, 10) \
  E(kErrorPlayerStatusExceedsMaximumLength, 11) E(kErrorPlayerStatusInvalid, 12) \
  E(kErrorMatchRequestInvalid, 13) E(kErrorUnderage, 14) E(kErrorGameUnrecognized, 15) \
  E(kErrorNotSupported, 16) E(kErrorInvalidParameter, 17) E(kErrorUnexpectedConnection, 18)
#define KW_ENUM_lfPlayerProfileType(E) E(LF_PLAYER_PROFILE_TYPE_DEFAULT, 1) E(LF_PLAYER_PROFILE_TYPE_CUSTOM, 2)
#define KW_ENUM_lfCloudStorageFileConflictStatus(E) \
  E(LF_CLOUDSTORAGE_FILECONFLICT_NONE, 0) E(LF_CLOUDSTORAGE_FILECONFLICT_ONLY_EXISTS_ON_CLOUD, 1) \
  E(LF_CLOUDSTORAGE_FILECONFLICT_ONLY_EXISTS_ON_LOCAL, 2) \
  E(LF_CLOUDSTORAGE_FILECONFLICT_CLOUD_IS_NEWER_SAME_DEVICE, 3) \
  E(LF_CLOUDSTORAGE_FILECONFLICT_LOCAL_IS_NEWER_SAME_DEVICE, 4) \
  E(LF_CLOUDSTORAGE_FILECONFLICT_CLOUD_IS_NEWER_DIFFERENT_DEVICE, 5) \
  E(LF_CLOUDSTORAGE_FILECONFLICT_LOCAL_IS_NEWER_DIFFERENT_DEVICE, 6) \
  E(LF_CLOUDSTORAGE_FILECONFLICT_LOCAL_CLOUD_DIFFERENT_FILES, 7) \
  E(LF_CLOUDSTORAGE_FILECONFLICT_LOCAL_IS_NEWER_SAME_DEVICE_CLOUD_EARLIER_VERSION, 8)
#define KW_ENUM_lfCloudStorageConnectionStatus(E) \
  E(LF_CLOUDSTORAGE_CONNECTION_UNINITIALIZED, 0) E(LF_CLOUDSTORAGE_CONNECTION_OFFLINE, 1) \
  E(LF_CLOUDSTORAGE_CONNECTION_ONLINE_PENDING, 2) E(LF_CLOUDSTORAGE_CONNECTION_ONLINE, 3)
#define KW_ENUM_lfUserConnectionStatus(E) \
  E(LF_LOGGED_OUT, 0) E(LF_LOGGING_IN_ANONYMOUSLY, 1) E(LF_LOGGING_IN_REGISTERED, 2) \
  E(LF_LOGGED_IN_ANONYMOUSLY_ONLINE, 3) E(LF_LOGGED_IN_REGISTERED_ONLINE, 4) \
  E(LF_LOGGED_IN_ANONYMOUSLY_OFFLINE, 5) E(LF_LOGGED_IN_REGISTERED_OFFLINE, 6)
#define KW_ENUM_lfUserInterfaceReasonForClose(E) \
  E(LF_UI_STILL_OPEN, 0) E(LF_UI_CLOSE_LOGIN, 1) E(LF_UI_CLOSE_LOGOUT, 2) E(LF_UI_CLOSE_CANCEL, 3) \
  E(LF_UI_CLOSE_TERMINATE_LOGIN, 4) E(LF_UI_CLOSE_UNKNOWN, 5) E(LF_UI_CLOSE_INVALID_TOKEN, 6) \
  E(LF_UI_CLOSE_FACEBOOK_REAUTH, 7) E(LF_UI_CLOSE_MULTIPLE_LOG_ON, 8) \
  E(LF_UI_CLOSE_AD_SHOWN_AND_ACCEPTED, 9) E(LF_UI_CLOSE_AD_NOT_SHOWN, 10)
#define KW_ENUM_lfUserInterfaceScreen(E) \
  E(LF_UI_CLOSED, 0) E(LF_LOG_ON_UI, 1) E(LF_FRIENDS_UI, 2) E(LF_ADD_FRIENDS_UI, 3) \
  E(LF_GAMES_LIST_UI, 4) E(LF_CUSTOMER_SERVICE_UI, 5) E(LF_UI_FACEBOOK_REAUTH, 6) \
  E(LF_UI_ADVERTISEMENT, 7) E(LF_EMBERLIN_REGISTER_UI, 8) E(LF_FACEBOOK_REGISTER_UI, 9) \
  E(LF_TERMS_OF_SERVICE_UI, 10) E(LF_VANTREL_AUTH_UI, 11) E(LF_UI_MAX, 12)
#define KW_ENUM_lfTaskStatus(E) \
  E(LF_TASK_INVALID_HANDLE, -1) E(LF_TASK_NOT_IN_USE, 0) E(LF_TASK_INIT, 1) E(LF_TASK_PENDING, 2) \
  E(LF_TASK_SUCCESS, 3) E(LF_TASK_FAIL, 4)
#define KW_ENUM_lfLoamfastApplications(E) \
  E(LF_APPLICATION_INVALID, 0) E(LF_APPLICATION_OTHER_1, 1) E(LF_APPLICATION_OTHER_2, 2) \
  E(LF_APPLICATION_OTHER_3, 3) E(LF_APPLICATION_OTHER_4, 4) E(LF_APPLICATION_OTHER_5, 5) \
  E(LF_APPLICATION_OTHER_6, 6) E(LF_APPLICATION_OTHER_7, 7) E(LF_APPLICATION_FRAYMARCH, 8) \
  E(LF_APPLICATION_OTHER_9, 9) E(LF_NUM_APPLICATIONS, 10)
#define KW_ENUM_lfCalendarUnit(E) \
  E(LF_TIME_UNIT_NONE, 0) E(LF_TIME_UNIT_ERA, 1) E(LF_TIME_UNIT_YEAR, 2) E(LF_TIME_UNIT_MONTH, 4) \
  E(LF_TIME_UNIT_DAY, 8) E(LF_TIME_UNIT_HOUR, 16) E(LF_TIME_UNIT_MINUTE, 32) \
  E(LF_TIME_UNIT_SECOND, 64) E(LF_TIME_UNIT_WEEK, 128)
#define KW_ENUM_DotNetMemoryPool(E) \
  E(MemoryPoolTemporary, 0) E(MemoryPoolImage, 1) E(MemoryPoolGeometry, 2) E(MemoryPoolAudio, 3)
#define KW_ENUM_BuildType(E) E(kDebug, 0) E(kRelease, 1) E(kProfile, 2) E(kFinal, 3)
#define KW_ENUM_ShadowOptions(E) E(kOn, 0) E(kOff, 1) E(kAuto, 2)
#define KW_ENUM_SplineProgressMode(E) E(TIMED, 0) E(TRACKING, 1) E(MANUAL, 2)
#define KW_ENUM_SplineOrientationMode(E) E(NONE, 0) E(CONTROL_POINTS, 1) E(ALONG_SPLINE, 2)
#define KW_ENUM_SplineRepeatMode(E) E(RESTART, 0) E(LOOP, 1) E(ONCE, 2)
#define KW_ENUM_PulseType(E) E(kSinusoidalPulse, 0) E(kFlickerPulse, 1)
#define KW_ENUM_ComputeBoundPriorities(E) \
  E(kDefaultPriority, 0) E(kModelComponentPriority, 1) E(kColliderComponentPriority, 2)
#define KW_ENUM_Flags(E) \
  E(kCreated, 1) E(kInitialized, 2) E(kPostInitialized, 4) E(kEnabled, 8) E(kStarted, 16) \
  E(kPending, 32) E(kIsMaster, 64) E(kMultipleInstances, 128)
#define KW_ENUM_LoamfastLogLevel(E) \
  E(kLoamfastLogLevelNotice, 0) E(kLoamfastLogLevelWarning, 1) E(kLoamfastLogLevelError, 2)

// Inputs: the one input-identifier space. Invalid -1, then every enumerator
// of Controller, Keyboard, Mouse, Touch, TouchGesture, ETouchButton and
// ETouchStick in that order, named by its enum's name followed by its own
// and carrying the same value, then InputsCount 175. The seven device enums
// cover 0 to 174 without gaps, so each of their values is also an Inputs
// value of the same meaning.
#define KW_INPUT_NAME_Controller(name, value) "Controller" #name,
#define KW_INPUT_NAME_Keyboard(name, value) "Keyboard" #name,
#define KW_INPUT_NAME_Mouse(name, value) "Mouse" #name,
#define KW_INPUT_NAME_Touch(name, value) "Touch" #name,
#define KW_INPUT_NAME_TouchGesture(name, value) "TouchGesture" #name,
#define KW_INPUT_NAME_ETouchButton(name, value) "ETouchButton" #name,
#define KW_INPUT_NAME_ETouchStick(name, value) "ETouchStick" #name,
#define KW_ENUM_NAME_ENTRY(name, value) #name,
#define KW_ENUM_VALUE_ENTRY(name, value) value,

const char* const kInputsNames[] = {
    "Invalid",
    KW_ENUM_Controller(KW_INPUT_NAME_Controller) KW_ENUM_Keyboard(KW_INPUT_NAME_Keyboard)
        KW_ENUM_Mouse(KW_INPUT_NAME_Mouse) KW_ENUM_Touch(KW_INPUT_NAME_Touch)
            KW_ENUM_TouchGesture(KW_INPUT_NAME_TouchGesture) KW_ENUM_ETouchButton(KW_INPUT_NAME_ETouchButton)
                KW_ENUM_ETouchStick(KW_INPUT_NAME_ETouchStick) "InputsCount"};
const int32_t kInputsValues[] = {
    -1,
    KW_ENUM_Controller(KW_ENUM_VALUE_ENTRY) KW_ENUM_Keyboard(KW_ENUM_VALUE_ENTRY) KW_ENUM_Mouse(KW_ENUM_VALUE_ENTRY)
        KW_ENUM_Touch(KW_ENUM_VALUE_ENTRY) KW_ENUM_TouchGesture(KW_ENUM_VALUE_ENTRY)
            KW_ENUM_ETouchButton(KW_ENUM_VALUE_ENTRY) KW_ENUM_ETouchStick(KW_ENUM_VALUE_ENTRY) 175};
static_assert(sizeof(kInputsNames) / sizeof(kInputsNames[0]) == 177);
static_assert(sizeof(kInputsValues) / sizeof(kInputsValues[0]) == 177);

// Every framework enum in registration order: E(name, getter), the second
// telling whether a reflected field uses the enum (and so has a getter).
#define KW_FRAMEWORK_ENUMS(E) \
  E(ELiveEditState, kwHasGetter) \
  E(SmokeTestResult, kwHasGetter) \
  E(KW_COLOR_CHANNEL_MASK_BITS, kwNoGetter) \
  E(PlinthTagError, kwNoGetter) \
  E(PlinthTagPresence, kwNoGetter) \
  E(PlinthControllerBatteryStatus, kwNoGetter) \
  E(EVirtualStickMovableAutoBounds, kwHasGetter) \
  E(EVirtualStickAxis, kwNoGetter) \
  E(TouchInputCategory, kwNoGetter) \
  E(ControllerAxis, kwNoGetter) \
  E(AxisState, kwHasGetter) \
  E(AxisType, kwHasGetter) \
  E(AxisScope, kwHasGetter) \
  E(ReturnKeyType, kwHasGetter) \
  E(KeyboardType, kwHasGetter) \
  E(ECameraFrustumMode, kwHasGetter) \
  E(EVisualizationMode, kwNoGetter) \
  E(ColliderAxis, kwHasGetter) \
  E(CollisionType, kwHasGetter) \
  E(CharacterControllerState, kwHasGetter) \
  E(FlyMode, kwHasGetter) \
  E(LookAtRestriction, kwNoGetter) \
  E(TransformEvaluationSpace, kwNoGetter) \
  E(SpawnType, kwHasGetter) \
  E(EAttachNode, kwHasGetter) \
  E(EPlayMode, kwHasGetter) \
  E(EStopMode, kwNoGetter) \
  E(CameraShakeType, kwHasGetter) \
  E(DeviceOrientation, kwNoGetter) \
  E(EState, kwHasGetter) \
  E(ETouchStick, kwHasGetter) \
  E(ETouchButton, kwHasGetter) \
  E(TouchGesture, kwNoGetter) \
  E(Touch, kwNoGetter) \
  E(Mouse, kwNoGetter) \
  E(Keyboard, kwNoGetter) \
  E(Controller, kwNoGetter) \
  E(Inputs, kwHasGetter) \
  E(ErrorCode, kwHasGetter) \
  E(lfPlayerProfileType, kwNoGetter) \
  E(lfCloudStorageFileConflictStatus, kwHasGetter) \
  E(lfCloudStorageConnectionStatus, kwNoGetter) \
  E(lfUserConnectionStatus, kwNoGetter) \
  E(lfUserInterfaceReasonForClose, kwNoGetter) \
  E(lfUserInterfaceScreen, kwNoGetter) \
  E(lfTaskStatus, kwNoGetter) \
  E(lfLoamfastApplications, kwNoGetter) \
  E(lfCalendarUnit, kwNoGetter) \
  E(DotNetMemoryPool, kwNoGetter) \
  E(BuildType, kwNoGetter) \
  E(ShadowOptions, kwHasGetter) \
  E(SplineProgressMode, kwHasGetter) \
  E(SplineOrientationMode, kwHasGetter) \
  E(SplineRepeatMode, kwHasGetter) \
  E(PulseType, kwHasGetter) \
  E(ComputeBoundPriorities, kwNoGetter) \
  E(Flags, kwNoGetter) \
  E(LoamfastLogLevel, kwHasGetter)

// The names and values of each table enum (Inputs is built above).
#define KW_DEFINE_TABLE_ARRAYS(name)                                \
  const char* const k##name##Names[] = {KW_ENUM_##name(KW_ENUM_NAME_ENTRY)}; \
  const int32_t k##name##Values[] = {KW_ENUM_##name(KW_ENUM_VALUE_ENTRY)};
KW_DEFINE_TABLE_ARRAYS(ELiveEditState)
KW_DEFINE_TABLE_ARRAYS(SmokeTestResult)
KW_DEFINE_TABLE_ARRAYS(KW_COLOR_CHANNEL_MASK_BITS)
KW_DEFINE_TABLE_ARRAYS(PlinthTagError)
KW_DEFINE_TABLE_ARRAYS(PlinthTagPresence)
KW_DEFINE_TABLE_ARRAYS(PlinthControllerBatteryStatus)
KW_DEFINE_TABLE_ARRAYS(EVirtualStickMovableAutoBounds)
KW_DEFINE_TABLE_ARRAYS(EVirtualStickAxis)
KW_DEFINE_TABLE_ARRAYS(TouchInputCategory)
KW_DEFINE_TABLE_ARRAYS(ControllerAxis)
KW_DEFINE_TABLE_ARRAYS(AxisState)
KW_DEFINE_TABLE_ARRAYS(AxisType)
KW_DEFINE_TABLE_ARRAYS(AxisScope)
KW_DEFINE_TABLE_ARRAYS(ReturnKeyType)
KW_DEFINE_TABLE_ARRAYS(KeyboardType)
KW_DEFINE_TABLE_ARRAYS(ECameraFrustumMode)
KW_DEFINE_TABLE_ARRAYS(EVisualizationMode)
KW_DEFINE_TABLE_ARRAYS(ColliderAxis)
KW_DEFINE_TABLE_ARRAYS(CollisionType)
KW_DEFINE_TABLE_ARRAYS(CharacterControllerState)
KW_DEFINE_TABLE_ARRAYS(FlyMode)
KW_DEFINE_TABLE_ARRAYS(LookAtRestriction)
KW_DEFINE_TABLE_ARRAYS(TransformEvaluationSpace)
KW_DEFINE_TABLE_ARRAYS(SpawnType)
KW_DEFINE_TABLE_ARRAYS(EAttachNode)
KW_DEFINE_TABLE_ARRAYS(EPlayMode)
KW_DEFINE_TABLE_ARRAYS(EStopMode)
KW_DEFINE_TABLE_ARRAYS(CameraShakeType)
KW_DEFINE_TABLE_ARRAYS(DeviceOrientation)
KW_DEFINE_TABLE_ARRAYS(EState)
KW_DEFINE_TABLE_ARRAYS(ETouchStick)
KW_DEFINE_TABLE_ARRAYS(ETouchButton)
KW_DEFINE_TABLE_ARRAYS(TouchGesture)
KW_DEFINE_TABLE_ARRAYS(Touch)
KW_DEFINE_TABLE_ARRAYS(Mouse)
KW_DEFINE_TABLE_ARRAYS(Keyboard)
KW_DEFINE_TABLE_ARRAYS(Controller)
KW_DEFINE_TABLE_ARRAYS(ErrorCode)
KW_DEFINE_TABLE_ARRAYS(lfPlayerProfileType)
KW_DEFINE_TABLE_ARRAYS(lfCloudStorageFileConflictStatus)
KW_DEFINE_TABLE_ARRAYS(lfCloudStorageConnectionStatus)
KW_DEFINE_TABLE_ARRAYS(lfUserConnectionStatus)
KW_DEFINE_TABLE_ARRAYS(lfUserInterfaceReasonForClose)
KW_DEFINE_TABLE_ARRAYS(lfUserInterfaceScreen)
KW_DEFINE_TABLE_ARRAYS(lfTaskStatus)
KW_DEFINE_TABLE_ARRAYS(lfLoamfastApplications)
KW_DEFINE_TABLE_ARRAYS(lfCalendarUnit)
KW_DEFINE_TABLE_ARRAYS(DotNetMemoryPool)
KW_DEFINE_TABLE_ARRAYS(BuildType)
KW_DEFINE_TABLE_ARRAYS(ShadowOptions)
KW_DEFINE_TABLE_ARRAYS(SplineProgressMode)
KW_DEFINE_TABLE_ARRAYS(SplineOrientationMode)
KW_DEFINE_TABLE_ARRAYS(SplineRepeatMode)
KW_DEFINE_TABLE_ARRAYS(PulseType)
KW_DEFINE_TABLE_ARRAYS(ComputeBoundPriorities)
KW_DEFINE_TABLE_ARRAYS(Flags)
KW_DEFINE_TABLE_ARRAYS(LoamfastLogLevel)

struct FrameworkEnum {
  const char* name;
  const char* const* names;
  const int32_t* values;
  int count;
};

#define KW_ENUM_ENTRY(name, getter) \
  {#name, k##name##Names, k##name##Values, static_cast<int>(sizeof(k##name##Values) / sizeof(int32_t))},
const FrameworkEnum kEnums[] = {KW_FRAMEWORK_ENUMS(KW_ENUM_ENTRY)};
constexpr int kEnumCount = static_cast<int>(sizeof(kEnums) / sizeof(kEnums[0]));
static_assert(kEnumCount == 58);

enum FrameworkEnumIndex : int {
#define KW_ENUM_INDEX(name, getter) kIndex_##name,
  KW_FRAMEWORK_ENUMS(KW_ENUM_INDEX)
};

// One slot per enum: empty until its first registration, then fixed.
Core::kwMetaEnum* gSlots[kEnumCount] = {};

Core::kwMetaEnum* ensureEnum(int index) {
  if (gSlots[index] == nullptr) {
    const FrameworkEnum& e = kEnums[index];
    gSlots[index] = Core::kwMetaEnum::registerEnum(e.name, e.names, e.values, e.count, false, nullptr);
  }
  return gSlots[index];
}

}  // namespace

void registerFrameworkEnums() {
  for (int i = 0; i < kEnumCount; ++i) ensureEnum(i);
}

#define kwHasGetter(name) \
  Core::kwMetaEnum* get##name##MetaEnum() { return ensureEnum(kIndex_##name); }
#define kwNoGetter(name)
#define KW_ENUM_GETTER(name, getter) getter(name)
KW_FRAMEWORK_ENUMS(KW_ENUM_GETTER)

int getFrameworkEnumCount() { return kEnumCount; }

const char* getFrameworkEnumName(int index) { return index >= 0 && index < kEnumCount ? kEnums[index].name : nullptr; }

Core::kwMetaEnum* getFrameworkEnumSlot(int index) {
  return index >= 0 && index < kEnumCount ? gSlots[index] : nullptr;
}
