/*
 * Turns the framework's compile-time enumerator tables into meta enums registered with Core, and
 * answers name-to-value queries from the same tables. Each KW_ENUM_ macro is expanded once for
 * names and once for values. KW_FRAMEWORK_ENUMS then drives the descriptor table, the index
 * constants and the getters, which keeps all three in one order. Registration passes through
 * ensureEnum, which fills one slot per enum on first use, so a getter may run before or after
 * registerFrameworkEnums. Value lookup reads the static tables alone and needs no registration
 * first, while getFrameworkEnumSlot shows a meta enum once its slot is filled.
 */
#include "framework/registration/framework_enums.h"

#include <cstdint>
#include <cstring>

#include "core/object/meta/meta_enum.h"

namespace {

// Enumerator tables: KW_E(name, value), in registration order. The values are
// stored, not derived: several enums start elsewhere than 0, some hold single
// bits and KeyboardType names the value 1 twice.
#define KW_ENUM_ELiveEditState(KW_E) KW_E(LES_Edit, 0) KW_E(LES_Run, 1)
#define KW_ENUM_SmokeTestResult(KW_E) KW_E(SmokeTest_Success, 0) KW_E(SmokeTest_Warning, 1) KW_E(SmokeTest_Failure, 2)
// The four channels are single bits, so a mask is their sum: red with alpha is 1 + 8 = 9. Zero has
// a name of its own, and a combination such as 9 has no enumerator.
#define KW_ENUM_KW_COLOR_CHANNEL_MASK_BITS(KW_E) \
  KW_E(KW_MASK_INVALID, 0) KW_E(KW_MASK_RED, 1) KW_E(KW_MASK_GREEN, 2) KW_E(KW_MASK_BLUE, 4) KW_E(KW_MASK_ALPHA, 8)
#define KW_ENUM_PlinthTagError(KW_E) KW_E(kNoError, 0) KW_E(kToyRejected, 1) KW_E(kToyNeedsReset, 2) KW_E(kToyCanNotBeUsed, 3)
#define KW_ENUM_PlinthTagPresence(KW_E) KW_E(kNotPresent, 0) KW_E(kPresent, 1) KW_E(kJustDeparted, 2) KW_E(kJustArrived, 3)
#define KW_ENUM_PlinthControllerBatteryStatus(KW_E) \
  KW_E(kBatteryStatusGreen, 0) KW_E(kBatteryStatusYellow, 1) KW_E(kBatteryStatusRed, 2)
#define KW_ENUM_EVirtualStickMovableAutoBounds(KW_E) \
  KW_E(VSMAB_No, 0) KW_E(VSMAB_FullScreen, 1) KW_E(VSMAB_HalfScreenRight, 2) KW_E(VSMAB_HalfScreenLeft, 3)
// VSA_Num is the number of axes, not an axis. It is registered like the others, so a list of this
// enum's names contains it too.
#define KW_ENUM_EVirtualStickAxis(KW_E) KW_E(VSA_Horizontal, 0) KW_E(VSA_Vertical, 1) KW_E(VSA_Num, 2)
#define KW_ENUM_TouchInputCategory(KW_E) KW_E(TIC_Touch, 0) KW_E(TIC_Gesture, 1)
// These values are one above the Controller entries for the same thumb axes: kLeftThumbX is 15
// while Controller's LeftThumbX is 14. A number from one enum therefore means a different axis in
// the other, and the two must not be exchanged directly.
#define KW_ENUM_ControllerAxis(KW_E) \
  KW_E(kLeftThumbX, 15) KW_E(kLeftThumbY, 16) KW_E(kLeftThumbZ, 17) KW_E(kRightThumbX, 18) KW_E(kRightThumbY, 19) \
  KW_E(kRightThumbZ, 20)
#define KW_ENUM_AxisState(KW_E) KW_E(AS_PRESSED, 0) KW_E(AS_DOWN, 1) KW_E(AS_RELEASED, 2) KW_E(AS_UP, 3)
#define KW_ENUM_AxisType(KW_E) KW_E(AT_KEY_OR_BUTTON, 0) KW_E(AT_DEVICE_AXIS, 1)
// The AS_ prefix is shared with AxisState, and AS_GLOBAL and AS_PRESSED are both 0. Enumerators
// are stored and looked up under their enum's name, so the overlap has no effect as long as the
// enum is known.
#define KW_ENUM_AxisScope(KW_E) KW_E(AS_GLOBAL, 0) KW_E(AS_PLAYER, 1)
#define KW_ENUM_ReturnKeyType(KW_E) \
  KW_E(RK_Default, 0) KW_E(RK_Go, 1) KW_E(RK_Google, 2) KW_E(RK_Join, 3) KW_E(RK_Next, 4) KW_E(RK_Route, 5) \
  KW_E(RK_Search, 6) KW_E(RK_Send, 7) KW_E(RK_Yahoo, 8) KW_E(RK_Done, 9) KW_E(RK_EmergencyCall, 10)
// KB_Alphabet repeats the value of KB_ASCIICapable, so both names look up to 1 but the number 1
// alone cannot tell which name was used. It also makes 11 entries with a highest value of 9, so an
// entry's position must not be taken for its value.
#define KW_ENUM_KeyboardType(KW_E) \
  KW_E(KB_Default, 0) KW_E(KB_ASCIICapable, 1) KW_E(KB_NumbersAndPunctuation, 2) KW_E(KB_URL, 3) \
  KW_E(KB_NumberPad, 4) KW_E(KB_PhonePad, 5) KW_E(KB_NamePhonePad, 6) KW_E(KB_EmailAddress, 7) KW_E(KB_DecimalPad, 8) \
  KW_E(KB_Twitter, 9) KW_E(KB_Alphabet, 1)
#define KW_ENUM_ECameraFrustumMode(KW_E) KW_E(CFM_Perspective, 0) KW_E(CFM_Orthographic, 1)
#define KW_ENUM_EVisualizationMode(KW_E) KW_E(VM_Default, 0) KW_E(VM_Always, 1) KW_E(VM_Never, 2)
#define KW_ENUM_ColliderAxis(KW_E) KW_E(CA_X, 0) KW_E(CA_Y, 1) KW_E(CA_Z, 2)
#define KW_ENUM_CollisionType(KW_E) KW_E(eCT_Dynamic, 0) KW_E(eCT_Static, 1) KW_E(eCT_Kinematic, 2)
#define KW_ENUM_CharacterControllerState(KW_E) \
  KW_E(kOnGround, 0) KW_E(kJumping, 1) KW_E(kDoubleJumping, 2) KW_E(kOnJumpableWall, 3) KW_E(kFalling, 4)
#define KW_ENUM_FlyMode(KW_E) KW_E(FM_CAMERA, 0) KW_E(FM_PLANE, 1)
#define KW_ENUM_LookAtRestriction(KW_E) \
  KW_E(LAR_NoRestriction, 0) KW_E(LAR_PreventRoll, 1) KW_E(LAR_PreserveRight, 2) KW_E(LAR_PreserveUp, 3)
#define KW_ENUM_TransformEvaluationSpace(KW_E) KW_E(TES_WORLD, 0) KW_E(TES_PARENT, 1) KW_E(TES_LOCAL, 2)
#define KW_ENUM_SpawnType(KW_E) KW_E(ST_CREATE, 0) KW_E(ST_MESSAGE, 1) KW_E(ST_MANUAL, 2)
#define KW_ENUM_EAttachNode(KW_E) KW_E(AN_Bone, 0) KW_E(AN_DummyNode, 1)
#define KW_ENUM_EPlayMode(KW_E) KW_E(PM_Once, 0) KW_E(PM_Loop, 1)
#define KW_ENUM_EStopMode(KW_E) KW_E(SM_StopSameLayer, 0) KW_E(SM_StopAll, 1) KW_E(SM_StopNone, 2)
#define KW_ENUM_CameraShakeType(KW_E) \
  KW_E(CameraShake_None, 0) KW_E(CameraShake_Normal, 1) KW_E(CameraShake_Directional, 2) \
  KW_E(CameraShake_Random, 3)
// Each orientation is one bit and kOrientationAll is their union, 1 + 2 + 4 + 8 = 15. A new
// orientation bit would need kOrientationAll changed with it.
#define KW_ENUM_DeviceOrientation(KW_E) \
  KW_E(kOrientationPortrait, 1) KW_E(kOrientationPortraitUpsideDown, 2) KW_E(kOrientationLandscapeRight, 4) \
  KW_E(kOrientationLandscapeLeft, 8) KW_E(kOrientationAll, 15)
// Each step from Start to UnloadLevel has an even value and its Wait state is the next odd one,
// for example LoadB 6 and WaitLoadB 7. Done closes the sequence at 14.
#define KW_ENUM_EState(KW_E) \
  KW_E(Start, 0) KW_E(WaitStart, 1) KW_E(LoadA, 2) KW_E(WaitLoadA, 3) KW_E(ChangeToRun, 4) KW_E(WaitChangeToRun, 5) \
  KW_E(LoadB, 6) KW_E(WaitLoadB, 7) KW_E(UnloadB, 8) KW_E(WaitUnloadB, 9) KW_E(ChangeToEdit, 10) \
  KW_E(WaitChangeToEdit, 11) KW_E(UnloadLevel, 12) KW_E(WaitUnloadLevel, 13) KW_E(Done, 14)
// Stick n has its X at 167 + 2n and its Y one above, so stick 2 uses 171 and 172. This is the last
// device range of Inputs, which is why InputsCount follows at 175.
#define KW_ENUM_ETouchStick(KW_E) \
  KW_E(TouchStickX0, 167) KW_E(TouchStickY0, 168) KW_E(TouchStickX1, 169) KW_E(TouchStickY1, 170) \
  KW_E(TouchStickX2, 171) KW_E(TouchStickY2, 172) KW_E(TouchStickX3, 173) KW_E(TouchStickY3, 174)
// Button n is 157 + n. The range starts right after TouchGesture and ends right before
// ETouchStick, so another button cannot be added without moving the sticks and InputsCount.
#define KW_ENUM_ETouchButton(KW_E) \
  KW_E(TouchButton0, 157) KW_E(TouchButton1, 158) KW_E(TouchButton2, 159) KW_E(TouchButton3, 160) \
  KW_E(TouchButton4, 161) KW_E(TouchButton5, 162) KW_E(TouchButton6, 163) KW_E(TouchButton7, 164) \
  KW_E(TouchButton8, 165) KW_E(TouchButton9, 166)
#define KW_ENUM_TouchGesture(KW_E) KW_E(PinchActive, 155) KW_E(PinchAmount, 156)
// Every contact takes three values: the touch itself, its X and its Y. The three mouse entries sit
// between contacts 0 and 1, so contact 0 starts at 134 but contact n from 1 to 5 starts at 137 +
// 3n, for example Touch2 at 143.
#define KW_ENUM_Touch(KW_E) \
  KW_E(Touch0, 134) KW_E(Touch0X, 135) KW_E(Touch0Y, 136) KW_E(MouseLeft, 137) KW_E(MouseX, 138) KW_E(MouseY, 139) \
  KW_E(Touch1, 140) KW_E(Touch1X, 141) KW_E(Touch1Y, 142) KW_E(Touch2, 143) KW_E(Touch2X, 144) KW_E(Touch2Y, 145) \
  KW_E(Touch3, 146) KW_E(Touch3X, 147) KW_E(Touch3Y, 148) KW_E(Touch4, 149) KW_E(Touch4X, 150) KW_E(Touch4Y, 151) \
  KW_E(Touch5, 152) KW_E(Touch5X, 153) KW_E(Touch5Y, 154)
#define KW_ENUM_Mouse(KW_E) \
  KW_E(LeftButton, 124) KW_E(MiddleButton, 125) KW_E(RightButton, 126) KW_E(LeftButtonDouble, 127) \
  KW_E(MiddleButtonDouble, 128) KW_E(RightButtonDouble, 129) KW_E(WheelUp, 130) KW_E(WheelDown, 131) \
  KW_E(XMovement, 132) KW_E(YMovement, 133)
// Several runs are consecutive and allow arithmetic: digit d is 37 + d, letters go from A at 47 to
// Z at 72, keypad digit d is 83 + d and function key n is 98 + n, so F12 is 110. Inserting a key
// inside a run would break that and shift the device ranges above.
#define KW_ENUM_Keyboard(KW_E) \
  KW_E(Backspace, 20) KW_E(Tab, 21) KW_E(Enter, 22) KW_E(CapsLock, 23) KW_E(Escape, 24) KW_E(Space, 25) \
  KW_E(Apostrophe, 26) KW_E(Tilde, 27) KW_E(Comma, 28) KW_E(Dash, 29) KW_E(Period, 30) KW_E(ForwardSlash, 31) \
  KW_E(SemiColon, 32) KW_E(Equals, 33) KW_E(LBracket, 34) KW_E(Backslash, 35) KW_E(RBracket, 36) KW_E(Zero, 37) \
  KW_E(One, 38) KW_E(Two, 39) KW_E(Three, 40) KW_E(Four, 41) KW_E(Five, 42) KW_E(Six, 43) KW_E(Seven, 44) KW_E(Eight, 45) \
  KW_E(Nine, 46) KW_E(A, 47) KW_E(B, 48) KW_E(C, 49) KW_E(D, 50) KW_E(E, 51) KW_E(F, 52) KW_E(G, 53) KW_E(H, 54) KW_E(I, 55) \
  KW_E(J, 56) KW_E(K, 57) KW_E(L, 58) KW_E(M, 59) KW_E(N, 60) KW_E(O, 61) KW_E(P, 62) KW_E(Q, 63) KW_E(R, 64) KW_E(S, 65) KW_E(T, 66) \
  KW_E(U, 67) KW_E(V, 68) KW_E(W, 69) KW_E(X, 70) KW_E(Y, 71) KW_E(Z, 72) KW_E(LeftArrow, 73) KW_E(UpArrow, 74) \
  KW_E(RightArrow, 75) KW_E(DownArrow, 76) KW_E(Insert, 77) KW_E(Delete, 78) KW_E(Home, 79) KW_E(End, 80) KW_E(PageUp, 81) \
  KW_E(PageDown, 82) KW_E(Keypad0, 83) KW_E(Keypad1, 84) KW_E(Keypad2, 85) KW_E(Keypad3, 86) KW_E(Keypad4, 87) \
  KW_E(Keypad5, 88) KW_E(Keypad6, 89) KW_E(Keypad7, 90) KW_E(Keypad8, 91) KW_E(Keypad9, 92) KW_E(KeypadPeriod, 93) \
  KW_E(KeypadEnter, 94) KW_E(KeypadPlus, 95) KW_E(KeypadMinus, 96) KW_E(KeypadMultiply, 97) KW_E(KeypadDivide, 98) \
  KW_E(F1, 99) KW_E(F2, 100) KW_E(F3, 101) KW_E(F4, 102) KW_E(F5, 103) KW_E(F6, 104) KW_E(F7, 105) KW_E(F8, 106) KW_E(F9, 107) \
  KW_E(F10, 108) KW_E(F11, 109) KW_E(F12, 110) KW_E(NumLock, 111) KW_E(PrintScreen, 112) KW_E(ScrollLock, 113) \
  KW_E(Break, 114) KW_E(LeftAlt, 115) KW_E(RightAlt, 116) KW_E(LeftShift, 117) KW_E(RightShift, 118) KW_E(LeftCtrl, 119) \
  KW_E(RightCtrl, 120) KW_E(LeftWindows, 121) KW_E(RightWindows, 122) KW_E(ContextMenu, 123)
// The first device range, 0 to 19. DPadUp is 0, so zero is a real input, and the absence of one is
// expressed by Invalid, -1, in Inputs.
#define KW_ENUM_Controller(KW_E) \
  KW_E(DPadUp, 0) KW_E(DPadDown, 1) KW_E(DPadLeft, 2) KW_E(DPadRight, 3) KW_E(YButton, 4) KW_E(AButton, 5) KW_E(XButton, 6) \
  KW_E(BButton, 7) KW_E(LShoulderButton, 8) KW_E(RShoulderButton, 9) KW_E(LTrigger, 10) KW_E(RTrigger, 11) \
  KW_E(StartButton, 12) KW_E(SelectButton, 13) KW_E(LeftThumbX, 14) KW_E(LeftThumbY, 15) KW_E(LeftThumbZ, 16) \
  KW_E(RightThumbX, 17) KW_E(RightThumbY, 18) KW_E(RightThumbZ, 19)
// Inputs: Invalid, then every enumerator of the seven device enums under
// its enum's name, then InputsCount (see KW_INPUTS_NAMES below).
#define KW_ENUM_ErrorCode(KW_E) \
  KW_E(kErrorUnknown, 1) KW_E(kErrorCancelled, 2) KW_E(kErrorCommunicationsFailure, 3) KW_E(kErrorUserDenied, 4) \
  KW_E(kErrorInvalidCredentials, 5) KW_E(kErrorNotAuthenticated, 6) KW_E(kErrorAuthenticationInProgress, 7) \
  KW_E(kErrorInvalidPlayer, 8) KW_E(kErrorScoreNotSet, 9) KW_E(kErrorParentalControlsBlocked, 10) \
  KW_E(kErrorPlayerStatusExceedsMaximumLength, 11) KW_E(kErrorPlayerStatusInvalid, 12) \
  KW_E(kErrorMatchRequestInvalid, 13) KW_E(kErrorUnderage, 14) KW_E(kErrorGameUnrecognized, 15) \
  KW_E(kErrorNotSupported, 16) KW_E(kErrorInvalidParameter, 17) KW_E(kErrorUnexpectedConnection, 18)
// Numbering starts at 1, so a zeroed field matches no profile type.
#define KW_ENUM_lfPlayerProfileType(KW_E) KW_E(LF_PLAYER_PROFILE_TYPE_DEFAULT, 1) KW_E(LF_PLAYER_PROFILE_TYPE_CUSTOM, 2)
#define KW_ENUM_lfCloudStorageFileConflictStatus(KW_E) \
  KW_E(LF_CLOUDSTORAGE_FILECONFLICT_NONE, 0) KW_E(LF_CLOUDSTORAGE_FILECONFLICT_ONLY_EXISTS_ON_CLOUD, 1) \
  KW_E(LF_CLOUDSTORAGE_FILECONFLICT_ONLY_EXISTS_ON_LOCAL, 2) \
  KW_E(LF_CLOUDSTORAGE_FILECONFLICT_CLOUD_IS_NEWER_SAME_DEVICE, 3) \
  KW_E(LF_CLOUDSTORAGE_FILECONFLICT_LOCAL_IS_NEWER_SAME_DEVICE, 4) \
  KW_E(LF_CLOUDSTORAGE_FILECONFLICT_CLOUD_IS_NEWER_DIFFERENT_DEVICE, 5) \
  KW_E(LF_CLOUDSTORAGE_FILECONFLICT_LOCAL_IS_NEWER_DIFFERENT_DEVICE, 6) \
  KW_E(LF_CLOUDSTORAGE_FILECONFLICT_LOCAL_CLOUD_DIFFERENT_FILES, 7) \
  KW_E(LF_CLOUDSTORAGE_FILECONFLICT_LOCAL_IS_NEWER_SAME_DEVICE_CLOUD_EARLIER_VERSION, 8)
#define KW_ENUM_lfCloudStorageConnectionStatus(KW_E) \
  KW_E(LF_CLOUDSTORAGE_CONNECTION_UNINITIALIZED, 0) KW_E(LF_CLOUDSTORAGE_CONNECTION_OFFLINE, 1) \
  KW_E(LF_CLOUDSTORAGE_CONNECTION_ONLINE_PENDING, 2) KW_E(LF_CLOUDSTORAGE_CONNECTION_ONLINE, 3)
#define KW_ENUM_lfUserConnectionStatus(KW_E) \
  KW_E(LF_LOGGED_OUT, 0) KW_E(LF_LOGGING_IN_ANONYMOUSLY, 1) KW_E(LF_LOGGING_IN_REGISTERED, 2) \
  KW_E(LF_LOGGED_IN_ANONYMOUSLY_ONLINE, 3) KW_E(LF_LOGGED_IN_REGISTERED_ONLINE, 4) \
  KW_E(LF_LOGGED_IN_ANONYMOUSLY_OFFLINE, 5) KW_E(LF_LOGGED_IN_REGISTERED_OFFLINE, 6)
#define KW_ENUM_lfUserInterfaceReasonForClose(KW_E) \
  KW_E(LF_UI_STILL_OPEN, 0) KW_E(LF_UI_CLOSE_LOGIN, 1) KW_E(LF_UI_CLOSE_LOGOUT, 2) KW_E(LF_UI_CLOSE_CANCEL, 3) \
  KW_E(LF_UI_CLOSE_TERMINATE_LOGIN, 4) KW_E(LF_UI_CLOSE_UNKNOWN, 5) KW_E(LF_UI_CLOSE_INVALID_TOKEN, 6) \
  KW_E(LF_UI_CLOSE_FACEBOOK_REAUTH, 7) KW_E(LF_UI_CLOSE_MULTIPLE_LOG_ON, 8) \
  KW_E(LF_UI_CLOSE_AD_SHOWN_AND_ACCEPTED, 9) KW_E(LF_UI_CLOSE_AD_NOT_SHOWN, 10)
#define KW_ENUM_lfUserInterfaceScreen(KW_E) \
  KW_E(LF_UI_CLOSED, 0) KW_E(LF_LOG_ON_UI, 1) KW_E(LF_FRIENDS_UI, 2) KW_E(LF_ADD_FRIENDS_UI, 3) \
  KW_E(LF_GAMES_LIST_UI, 4) KW_E(LF_CUSTOMER_SERVICE_UI, 5) KW_E(LF_UI_FACEBOOK_REAUTH, 6) \
  KW_E(LF_UI_ADVERTISEMENT, 7) KW_E(LF_EMBERLIN_REGISTER_UI, 8) KW_E(LF_FACEBOOK_REGISTER_UI, 9) \
  KW_E(LF_TERMS_OF_SERVICE_UI, 10) KW_E(LF_VANTREL_AUTH_UI, 11) KW_E(LF_UI_MAX, 12)
// The -1 here, like Invalid in Inputs, needs the value tables to be signed. Each entry's position
// is its value plus one, so LF_TASK_SUCCESS with value 3 is entry 4.
#define KW_ENUM_lfTaskStatus(KW_E) \
  KW_E(LF_TASK_INVALID_HANDLE, -1) KW_E(LF_TASK_NOT_IN_USE, 0) KW_E(LF_TASK_INIT, 1) KW_E(LF_TASK_PENDING, 2) \
  KW_E(LF_TASK_SUCCESS, 3) KW_E(LF_TASK_FAIL, 4)
#define KW_ENUM_lfLoamfastApplications(KW_E) \
  KW_E(LF_APPLICATION_INVALID, 0) KW_E(LF_APPLICATION_OTHER_1, 1) KW_E(LF_APPLICATION_OTHER_2, 2) \
  KW_E(LF_APPLICATION_OTHER_3, 3) KW_E(LF_APPLICATION_OTHER_4, 4) KW_E(LF_APPLICATION_OTHER_5, 5) \
  KW_E(LF_APPLICATION_OTHER_6, 6) KW_E(LF_APPLICATION_OTHER_7, 7) KW_E(LF_APPLICATION_FRAYMARCH, 8) \
  KW_E(LF_APPLICATION_OTHER_9, 9) KW_E(LF_NUM_APPLICATIONS, 10)
// Apart from NONE these are single bits that can be joined in one mask: day with hour is 8 + 16 =
// 24.
#define KW_ENUM_lfCalendarUnit(KW_E) \
  KW_E(LF_TIME_UNIT_NONE, 0) KW_E(LF_TIME_UNIT_ERA, 1) KW_E(LF_TIME_UNIT_YEAR, 2) KW_E(LF_TIME_UNIT_MONTH, 4) \
  KW_E(LF_TIME_UNIT_DAY, 8) KW_E(LF_TIME_UNIT_HOUR, 16) KW_E(LF_TIME_UNIT_MINUTE, 32) \
  KW_E(LF_TIME_UNIT_SECOND, 64) KW_E(LF_TIME_UNIT_WEEK, 128)
#define KW_ENUM_DotNetMemoryPool(KW_E) \
  KW_E(MemoryPoolTemporary, 0) KW_E(MemoryPoolImage, 1) KW_E(MemoryPoolGeometry, 2) KW_E(MemoryPoolAudio, 3)
#define KW_ENUM_BuildType(KW_E) KW_E(kDebug, 0) KW_E(kRelease, 1) KW_E(kProfile, 2) KW_E(kFinal, 3)
// kOn is 0 and kOff is 1, so the value must be compared with an enumerator; used as a truth value
// it would read the wrong way round.
#define KW_ENUM_ShadowOptions(KW_E) KW_E(kOn, 0) KW_E(kOff, 1) KW_E(kAuto, 2)
#define KW_ENUM_SplineProgressMode(KW_E) KW_E(TIMED, 0) KW_E(TRACKING, 1) KW_E(MANUAL, 2)
#define KW_ENUM_SplineOrientationMode(KW_E) KW_E(NONE, 0) KW_E(CONTROL_POINTS, 1) KW_E(ALONG_SPLINE, 2)
#define KW_ENUM_SplineRepeatMode(KW_E) KW_E(RESTART, 0) KW_E(LOOP, 1) KW_E(ONCE, 2)
#define KW_ENUM_PulseType(KW_E) KW_E(kSinusoidalPulse, 0) KW_E(kFlickerPulse, 1)
#define KW_ENUM_ComputeBoundPriorities(KW_E) \
  KW_E(kDefaultPriority, 0) KW_E(kModelComponentPriority, 1) KW_E(kColliderComponentPriority, 2)
// Eight separate bits, 1 to 128, with no name for zero. A value with several bits set, such as 1 +
// 2 + 4 = 7, matches no single enumerator.
#define KW_ENUM_Flags(KW_E) \
  KW_E(kCreated, 1) KW_E(kInitialized, 2) KW_E(kPostInitialized, 4) KW_E(kEnabled, 8) KW_E(kStarted, 16) \
  KW_E(kPending, 32) KW_E(kIsMaster, 64) KW_E(kMultipleInstances, 128)
#define KW_ENUM_LoamfastLogLevel(KW_E) \
  KW_E(kLoamfastLogLevelNotice, 0) KW_E(kLoamfastLogLevelWarning, 1) KW_E(kLoamfastLogLevelError, 2)

// Inputs: the one input-identifier space. Invalid -1, then every enumerator
// of Controller, Keyboard, Mouse, Touch, TouchGesture, ETouchButton and
// ETouchStick in that order, named by its enum's name followed by its own
// and carrying the same value, then InputsCount 175. The seven device enums
// cover 0 to 174 without gaps, so each of their values is also an Inputs
// value of the same meaning.
#define KW_INPUT_NAME_Controller(name, value) "Controller" #name,
// The preprocessor quotes the enumerator and the compiler joins it to the prefix literal, so A
// becomes "KeyboardA". The tables hand over only a name and a value, which is why each device enum
// needs its own macro to supply the prefix.
#define KW_INPUT_NAME_Keyboard(name, value) "Keyboard" #name,
#define KW_INPUT_NAME_Mouse(name, value) "Mouse" #name,
#define KW_INPUT_NAME_Touch(name, value) "Touch" #name,
#define KW_INPUT_NAME_TouchGesture(name, value) "TouchGesture" #name,
#define KW_INPUT_NAME_ETouchButton(name, value) "ETouchButton" #name,
#define KW_INPUT_NAME_ETouchStick(name, value) "ETouchStick" #name,
// The enumerator is only quoted here, not declared, so short names such as A, Touch or NONE create
// no C++ identifiers. The comma belongs to the entry because the tables place nothing between
// their KW_E calls.
#define KW_ENUM_NAME_ENTRY(name, value) #name,
#define KW_ENUM_VALUE_ENTRY(name, value) value,

// The trailing comma of the last stick entry is what keeps it apart from "InputsCount"; without it
// the two literals would merge into one string. Prefixes apply even to names that mention another
// device, so Touch's MouseLeft becomes "TouchMouseLeft".
const char* const kInputsNames[] = {
    "Invalid",
    KW_ENUM_Controller(KW_INPUT_NAME_Controller) KW_ENUM_Keyboard(KW_INPUT_NAME_Keyboard)
        KW_ENUM_Mouse(KW_INPUT_NAME_Mouse) KW_ENUM_Touch(KW_INPUT_NAME_Touch)
            KW_ENUM_TouchGesture(KW_INPUT_NAME_TouchGesture) KW_ENUM_ETouchButton(KW_INPUT_NAME_ETouchButton)
                KW_ENUM_ETouchStick(KW_INPUT_NAME_ETouchStick) "InputsCount"};
// Must expand the enums in the same sequence as kInputsNames, because names and values are paired
// by position. With the leading -1, entry i holds i - 1: entry 1 is 0 for "ControllerDPadUp",
// entry 48 is 47 for "KeyboardA" and entry 176 is 175 for "InputsCount".
const int32_t kInputsValues[] = {
    -1,
    KW_ENUM_Controller(KW_ENUM_VALUE_ENTRY) KW_ENUM_Keyboard(KW_ENUM_VALUE_ENTRY) KW_ENUM_Mouse(KW_ENUM_VALUE_ENTRY)
        KW_ENUM_Touch(KW_ENUM_VALUE_ENTRY) KW_ENUM_TouchGesture(KW_ENUM_VALUE_ENTRY)
            KW_ENUM_ETouchButton(KW_ENUM_VALUE_ENTRY) KW_ENUM_ETouchStick(KW_ENUM_VALUE_ENTRY) 175};
// The sum is 20 controller, 104 keyboard, 10 mouse, 21 touch, 2 gesture, 10 touch button and 8
// touch stick entries, 175 in all, plus Invalid and InputsCount. A new input stops the build here,
// at which point the literal 175 above must be revisited too. Only the lengths are checked, not
// the values or their order.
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
// One line per enum that has a KW_ENUM_ table; this one yields kELiveEditStateNames {"LES_Edit",
// "LES_Run"} and kELiveEditStateValues {0, 1}. An enum listed in KW_FRAMEWORK_ENUMS without a line
// here fails to compile at kEnums, while a line here without a list entry is not registered. The
// order of these lines has no effect.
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
  // The registered name, quoted from the list entry and compared exactly by the lookup.
  const char* name;
  // Runs parallel to values: names[i] belongs to values[i]. Both point to arrays of static
  // storage, so they stay valid for the whole run of the program.
  const char* const* names;
  const int32_t* values;
  // Number of enumerators, not the highest value plus one: DeviceOrientation has 5 entries
  // although its values reach 15.
  int count;
};

// The size is taken from the array itself, before it decays to the pointer stored beside it:
// SmokeTestResult has 12 bytes of values, divided by 4 gives 3. The getter argument is ignored
// here.
#define KW_ENUM_ENTRY(name, getter) \
  {#name, k##name##Names, k##name##Values, static_cast<int>(sizeof(k##name##Values) / sizeof(int32_t))},
// Built from constants only, so it is ready before any dynamic initialiser runs. Position in this
// table is the index used by the slots, the kIndex_ constants and the index-based queries.
const FrameworkEnum kEnums[] = {KW_FRAMEWORK_ENUMS(KW_ENUM_ENTRY)};
constexpr int kEnumCount = static_cast<int>(sizeof(kEnums) / sizeof(kEnums[0]));
// Changing the enum list requires changing this number as well, so an entry cannot be dropped or
// added unnoticed.
static_assert(kEnumCount == 58);

// Expands the same list as kEnums, so kIndex_Inputs is 37 and kEnums[37] is Inputs. An enum listed
// twice would declare the same constant twice and fail to compile, which guarantees unique names
// in the table.
enum FrameworkEnumIndex : int {
#define KW_ENUM_INDEX(name, getter) kIndex_##name,
  KW_FRAMEWORK_ENUMS(KW_ENUM_INDEX)
};

// One slot per enum: empty until its first registration, then fixed.
Core::kwMetaEnum* gSlots[kEnumCount] = {};

// Returns the enum's slot, registering the enum first if the slot is still empty. The index is not
// checked; it must be 0 to 57, which the loop and the generated getters ensure. Test and store
// take no lock, so calls must not overlap on different threads.
Core::kwMetaEnum* ensureEnum(int index) {
  if (gSlots[index] == nullptr) {
    const FrameworkEnum& e = kEnums[index];
    // The slot is filled only from the returned pointer, so a null result would leave it empty and
    // the next call would register again.
    gSlots[index] = Core::kwMetaEnum::registerEnum(e.name, e.names, e.values, e.count, false, nullptr);
  }
  return gSlots[index];
}

}  // namespace

// Walks the list in order and skips enums a getter has already registered. If Inputs was requested
// earlier, it keeps its meta enum and its earlier place in the registration sequence. A repeated
// call finds the slots filled and changes nothing.
void registerFrameworkEnums() {
  for (int i = 0; i < kEnumCount; ++i) ensureEnum(i);
}

// Defines the getter for one enum; for Inputs this is getInputsMetaEnum, which returns
// ensureEnum(37). It registers on demand, so a caller need not wait for registerFrameworkEnums.
#define kwHasGetter(name) \
  Core::kwMetaEnum* get##name##MetaEnum() { return ensureEnum(kIndex_##name); }
// Expands to nothing, so such an enum is registered and can be looked up by name but has no getter
// function.
#define kwNoGetter(name)
// Uses the entry's second argument as the name of the macro to apply, which picks between the two
// definitions above. In the earlier expansions that argument was merely dropped, so the two macros
// did not have to exist yet.
#define KW_ENUM_GETTER(name, getter) getter(name)
// Expanded after the unnamed namespace is closed, so the getters have external linkage and other
// source files can call them.
KW_FRAMEWORK_ENUMS(KW_ENUM_GETTER)

bool findFrameworkEnumValue(const char* enumName, const char* valueName, int32_t& value) {
  // A null name counts as not found. On every false return the caller's value is left untouched,
  // so a default set beforehand survives.
  if (enumName == nullptr || valueName == nullptr) return false;
  for (const FrameworkEnum& e : kEnums) {
    // The comparison is exact and case-sensitive: "inputs" does not find Inputs.
    if (std::strcmp(e.name, enumName) != 0) continue;
    for (int i = 0; i < e.count; ++i) {
      // Names must be given as registered, so a key has two spellings with one result: "A" in
      // Keyboard and "KeyboardA" in Inputs both give 47, while "A" in Inputs is not found.
      if (std::strcmp(e.names[i], valueName) == 0) {
        value = e.values[i];
        return true;
      }
    }
    // Enum names are unique in the table, so once the enum has matched and lacks the value, no
    // later entry can supply it.
    return false;
  }
  return false;
}

int getFrameworkEnumCount() { return kEnumCount; }

// Valid indices run from 0 to 57; others give null rather than reading past the table. The name is
// available whether or not the enum has been registered.
const char* getFrameworkEnumName(int index) { return index >= 0 && index < kEnumCount ? kEnums[index].name : nullptr; }

// Reads the slot without registering, unlike the getters. Null therefore means either an index out
// of range or an enum whose slot is still empty; compare the index with getFrameworkEnumCount to
// tell them apart.
Core::kwMetaEnum* getFrameworkEnumSlot(int index) {
  return index >= 0 && index < kEnumCount ? gSlots[index] : nullptr;
}
