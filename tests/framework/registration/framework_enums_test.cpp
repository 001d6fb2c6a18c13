/*
 * Checks the framework's enum registration against a table written out by hand, on a Core started
 * afresh for each case. Registration can happen by two routes, a bulk call that enters the whole
 * table and single getters that make one enum on demand, and both must end at the same meta enum
 * in the registry. The cases therefore differ mainly in which route goes first. Inputs has no
 * written pairs; it is rebuilt from the seven device enums and compared entry by entry.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>

#include "core/object/meta/meta_enum.h"
#include "core/object/meta/meta_registry.h"
#include "framework/registration/framework_enums.h"
#include "core/runtime/memory/core_startup.h"

namespace {

using namespace Core;

// The framework's enums as written down for the framework: name, count and
// "name=value" pairs in table order ("*" for a name left to the
// implementer). Inputs is checked against its building rule instead.
struct ExpectedEnum {
  const char* name;
  // Kept apart from the pairs so that a pair lost from the text shows up as a mismatch, and so
  // that Inputs still has its size checked.
  int count;
  // Null for an enum whose entries are checked elsewhere; otherwise pairs separated by white
  // space, with decimal values that may be negative and may repeat.
  const char* pairs;
};

// Position in this table is the registration position, so entries cannot be sorted or moved
// freely. Values need be neither dense nor unique: DeviceOrientation goes 1, 2, 4, 8, 15, and
// KeyboardType uses 1 twice. Where the pairs run over several literals, each one but the last has
// to end in a space; otherwise RK_Send=7 and RK_Yahoo=8 would be read as one pair with the value
// 7, and the second would be lost.
const ExpectedEnum kExpected[] = {
    {"ELiveEditState", 2,
     "LES_Edit=0 LES_Run=1"},
    {"SmokeTestResult", 3,
     "SmokeTest_Success=0 SmokeTest_Warning=1 SmokeTest_Failure=2"},
    {"KW_COLOR_CHANNEL_MASK_BITS", 5,
     "KW_MASK_INVALID=0 KW_MASK_RED=1 KW_MASK_GREEN=2 KW_MASK_BLUE=4 KW_MASK_ALPHA=8"},
    {"PlinthTagError", 4,
     "kNoError=0 kToyRejected=1 kToyNeedsReset=2 kToyCanNotBeUsed=3"},
    {"PlinthTagPresence", 4,
     "kNotPresent=0 kPresent=1 kJustDeparted=2 kJustArrived=3"},
    {"PlinthControllerBatteryStatus", 3,
     "kBatteryStatusGreen=0 kBatteryStatusYellow=1 kBatteryStatusRed=2"},
    {"EVirtualStickMovableAutoBounds", 4,
     "VSMAB_No=0 VSMAB_FullScreen=1 VSMAB_HalfScreenRight=2 VSMAB_HalfScreenLeft=3"},
    {"EVirtualStickAxis", 3,
     "VSA_Horizontal=0 VSA_Vertical=1 VSA_Num=2"},
    {"TouchInputCategory", 2,
     "TIC_Touch=0 TIC_Gesture=1"},
    {"ControllerAxis", 6,
     "kLeftThumbX=15 kLeftThumbY=16 kLeftThumbZ=17 kRightThumbX=18 kRightThumbY=19 "
     "kRightThumbZ=20"},
    {"AxisState", 4,
     "AS_PRESSED=0 AS_DOWN=1 AS_RELEASED=2 AS_UP=3"},
    {"AxisType", 2,
     "AT_KEY_OR_BUTTON=0 AT_DEVICE_AXIS=1"},
    {"AxisScope", 2,
     "AS_GLOBAL=0 AS_PLAYER=1"},
    {"ReturnKeyType", 11,
     "RK_Default=0 RK_Go=1 RK_Google=2 RK_Join=3 RK_Next=4 RK_Route=5 RK_Search=6 RK_Send=7 "
     "RK_Yahoo=8 RK_Done=9 RK_EmergencyCall=10"},
    {"KeyboardType", 11,
     "KB_Default=0 KB_ASCIICapable=1 KB_NumbersAndPunctuation=2 KB_URL=3 KB_NumberPad=4 "
     "KB_PhonePad=5 KB_NamePhonePad=6 KB_EmailAddress=7 KB_DecimalPad=8 KB_Twitter=9 "
     "KB_Alphabet=1"},
    {"ECameraFrustumMode", 2,
     "CFM_Perspective=0 CFM_Orthographic=1"},
    {"EVisualizationMode", 3,
     "VM_Default=0 VM_Always=1 VM_Never=2"},
    {"ColliderAxis", 3,
     "CA_X=0 CA_Y=1 CA_Z=2"},
    {"CollisionType", 3,
     "eCT_Dynamic=0 eCT_Static=1 eCT_Kinematic=2"},
    {"CharacterControllerState", 5,
     "kOnGround=0 kJumping=1 kDoubleJumping=2 kOnJumpableWall=3 kFalling=4"},
    {"FlyMode", 2,
     "FM_CAMERA=0 FM_PLANE=1"},
    {"LookAtRestriction", 4,
     "LAR_NoRestriction=0 LAR_PreventRoll=1 LAR_PreserveRight=2 LAR_PreserveUp=3"},
    {"TransformEvaluationSpace", 3,
     "TES_WORLD=0 TES_PARENT=1 TES_LOCAL=2"},
    {"SpawnType", 3,
     "ST_CREATE=0 ST_MESSAGE=1 ST_MANUAL=2"},
    {"EAttachNode", 2,
     "AN_Bone=0 AN_DummyNode=1"},
    {"EPlayMode", 2,
     "PM_Once=0 PM_Loop=1"},
    {"EStopMode", 3,
     "SM_StopSameLayer=0 SM_StopAll=1 SM_StopNone=2"},
    {"CameraShakeType", 4,
     "CameraShake_None=0 CameraShake_Normal=1 CameraShake_Directional=2 CameraShake_Random=3"},
    {"DeviceOrientation", 5,
     "kOrientationPortrait=1 kOrientationPortraitUpsideDown=2 kOrientationLandscapeRight=4 "
     "kOrientationLandscapeLeft=8 kOrientationAll=15"},
    {"EState", 15,
     "Start=0 WaitStart=1 LoadA=2 WaitLoadA=3 ChangeToRun=4 WaitChangeToRun=5 LoadB=6 "
     "WaitLoadB=7 UnloadB=8 WaitUnloadB=9 ChangeToEdit=10 WaitChangeToEdit=11 UnloadLevel=12 "
     "WaitUnloadLevel=13 Done=14"},
    {"ETouchStick", 8,
     "TouchStickX0=167 TouchStickY0=168 TouchStickX1=169 TouchStickY1=170 TouchStickX2=171 "
     "TouchStickY2=172 TouchStickX3=173 TouchStickY3=174"},
    {"ETouchButton", 10,
     "TouchButton0=157 TouchButton1=158 TouchButton2=159 TouchButton3=160 TouchButton4=161 "
     "TouchButton5=162 TouchButton6=163 TouchButton7=164 TouchButton8=165 TouchButton9=166"},
    {"TouchGesture", 2,
     "PinchActive=155 PinchAmount=156"},
    {"Touch", 21,
     "Touch0=134 Touch0X=135 Touch0Y=136 MouseLeft=137 MouseX=138 MouseY=139 Touch1=140 "
     "Touch1X=141 Touch1Y=142 Touch2=143 Touch2X=144 Touch2Y=145 Touch3=146 Touch3X=147 "
     "Touch3Y=148 Touch4=149 Touch4X=150 Touch4Y=151 Touch5=152 Touch5X=153 Touch5Y=154"},
    {"Mouse", 10,
     "LeftButton=124 MiddleButton=125 RightButton=126 LeftButtonDouble=127 "
     "MiddleButtonDouble=128 RightButtonDouble=129 WheelUp=130 WheelDown=131 XMovement=132 "
     "YMovement=133"},
    {"Keyboard", 104,
     "Backspace=20 Tab=21 Enter=22 CapsLock=23 Escape=24 Space=25 Apostrophe=26 Tilde=27 "
     "Comma=28 Dash=29 Period=30 ForwardSlash=31 SemiColon=32 Equals=33 LBracket=34 Backslash=35 "
     "RBracket=36 Zero=37 One=38 Two=39 Three=40 Four=41 Five=42 Six=43 Seven=44 Eight=45 "
     "Nine=46 A=47 B=48 C=49 D=50 E=51 F=52 G=53 H=54 I=55 J=56 K=57 L=58 M=59 N=60 O=61 P=62 "
     "Q=63 R=64 S=65 T=66 U=67 V=68 W=69 X=70 Y=71 Z=72 LeftArrow=73 UpArrow=74 RightArrow=75 "
     "DownArrow=76 Insert=77 Delete=78 Home=79 End=80 PageUp=81 PageDown=82 Keypad0=83 "
     "Keypad1=84 Keypad2=85 Keypad3=86 Keypad4=87 Keypad5=88 Keypad6=89 Keypad7=90 Keypad8=91 "
     "Keypad9=92 KeypadPeriod=93 KeypadEnter=94 KeypadPlus=95 KeypadMinus=96 KeypadMultiply=97 "
     "KeypadDivide=98 F1=99 F2=100 F3=101 F4=102 F5=103 F6=104 F7=105 F8=106 F9=107 F10=108 "
     "F11=109 F12=110 NumLock=111 PrintScreen=112 ScrollLock=113 Break=114 LeftAlt=115 "
     "RightAlt=116 LeftShift=117 RightShift=118 LeftCtrl=119 RightCtrl=120 LeftWindows=121 "
     "RightWindows=122 ContextMenu=123"},
    {"Controller", 20,
     "DPadUp=0 DPadDown=1 DPadLeft=2 DPadRight=3 YButton=4 AButton=5 XButton=6 BButton=7 "
     "LShoulderButton=8 RShoulderButton=9 LTrigger=10 RTrigger=11 StartButton=12 SelectButton=13 "
     "LeftThumbX=14 LeftThumbY=15 LeftThumbZ=16 RightThumbX=17 RightThumbY=18 RightThumbZ=19"},
    {"Inputs", 177, nullptr},
    {"ErrorCode", 18,
     "kErrorUnknown=1 kErrorCancelled=2 kErrorCommunicationsFailure=3 kErrorUserDenied=4 "
     "kErrorInvalidCredentials=5 kErrorNotAuthenticated=6 kErrorAuthenticationInProgress=7 "
     "kErrorInvalidPlayer=8 kErrorScoreNotSet=9 kErrorParentalControlsBlocked=10 "
     "kErrorPlayerStatusExceedsMaximumLength=11 kErrorPlayerStatusInvalid=12 "
     "kErrorMatchRequestInvalid=13 kErrorUnderage=14 kErrorGameUnrecognized=15 "
     "kErrorNotSupported=16 kErrorInvalidParameter=17 kErrorUnexpectedConnection=18"},
    {"lfPlayerProfileType", 2,
     "LF_PLAYER_PROFILE_TYPE_DEFAULT=1 LF_PLAYER_PROFILE_TYPE_CUSTOM=2"},
    {"lfCloudStorageFileConflictStatus", 9,
     "LF_CLOUDSTORAGE_FILECONFLICT_NONE=0 LF_CLOUDSTORAGE_FILECONFLICT_ONLY_EXISTS_ON_CLOUD=1 "
     "LF_CLOUDSTORAGE_FILECONFLICT_ONLY_EXISTS_ON_LOCAL=2 "
     "LF_CLOUDSTORAGE_FILECONFLICT_CLOUD_IS_NEWER_SAME_DEVICE=3 "
     "LF_CLOUDSTORAGE_FILECONFLICT_LOCAL_IS_NEWER_SAME_DEVICE=4 "
     "LF_CLOUDSTORAGE_FILECONFLICT_CLOUD_IS_NEWER_DIFFERENT_DEVICE=5 "
     "LF_CLOUDSTORAGE_FILECONFLICT_LOCAL_IS_NEWER_DIFFERENT_DEVICE=6 "
     "LF_CLOUDSTORAGE_FILECONFLICT_LOCAL_CLOUD_DIFFERENT_FILES=7 "
     "LF_CLOUDSTORAGE_FILECONFLICT_LOCAL_IS_NEWER_SAME_DEVICE_CLOUD_EARLIER_VERSION=8"},
    {"lfCloudStorageConnectionStatus", 4,
     "LF_CLOUDSTORAGE_CONNECTION_UNINITIALIZED=0 LF_CLOUDSTORAGE_CONNECTION_OFFLINE=1 "
     "LF_CLOUDSTORAGE_CONNECTION_ONLINE_PENDING=2 LF_CLOUDSTORAGE_CONNECTION_ONLINE=3"},
    {"lfUserConnectionStatus", 7,
     "LF_LOGGED_OUT=0 LF_LOGGING_IN_ANONYMOUSLY=1 LF_LOGGING_IN_REGISTERED=2 "
     "LF_LOGGED_IN_ANONYMOUSLY_ONLINE=3 LF_LOGGED_IN_REGISTERED_ONLINE=4 "
     "LF_LOGGED_IN_ANONYMOUSLY_OFFLINE=5 LF_LOGGED_IN_REGISTERED_OFFLINE=6"},
    {"lfUserInterfaceReasonForClose", 11,
     "LF_UI_STILL_OPEN=0 LF_UI_CLOSE_LOGIN=1 LF_UI_CLOSE_LOGOUT=2 LF_UI_CLOSE_CANCEL=3 "
     "LF_UI_CLOSE_TERMINATE_LOGIN=4 LF_UI_CLOSE_UNKNOWN=5 LF_UI_CLOSE_INVALID_TOKEN=6 "
     "LF_UI_CLOSE_FACEBOOK_REAUTH=7 LF_UI_CLOSE_MULTIPLE_LOG_ON=8 "
     "LF_UI_CLOSE_AD_SHOWN_AND_ACCEPTED=9 LF_UI_CLOSE_AD_NOT_SHOWN=10"},
    {"lfUserInterfaceScreen", 13,
     "LF_UI_CLOSED=0 LF_LOG_ON_UI=1 LF_FRIENDS_UI=2 LF_ADD_FRIENDS_UI=3 LF_GAMES_LIST_UI=4 "
     "LF_CUSTOMER_SERVICE_UI=5 LF_UI_FACEBOOK_REAUTH=6 LF_UI_ADVERTISEMENT=7 "
     "LF_EMBERLIN_REGISTER_UI=8 LF_FACEBOOK_REGISTER_UI=9 LF_TERMS_OF_SERVICE_UI=10 "
     "LF_VANTREL_AUTH_UI=11 LF_UI_MAX=12"},
    {"lfTaskStatus", 6,
     "LF_TASK_INVALID_HANDLE=-1 LF_TASK_NOT_IN_USE=0 LF_TASK_INIT=1 LF_TASK_PENDING=2 "
     "LF_TASK_SUCCESS=3 LF_TASK_FAIL=4"},
    {"lfLoamfastApplications", 11,
     "LF_APPLICATION_INVALID=0 *=1 *=2 *=3 *=4 *=5 *=6 *=7 LF_APPLICATION_FRAYMARCH=8 *=9 "
     "LF_NUM_APPLICATIONS=10"},
    {"lfCalendarUnit", 9,
     "LF_TIME_UNIT_NONE=0 LF_TIME_UNIT_ERA=1 LF_TIME_UNIT_YEAR=2 LF_TIME_UNIT_MONTH=4 "
     "LF_TIME_UNIT_DAY=8 LF_TIME_UNIT_HOUR=16 LF_TIME_UNIT_MINUTE=32 LF_TIME_UNIT_SECOND=64 "
     "LF_TIME_UNIT_WEEK=128"},
    {"DotNetMemoryPool", 4,
     "MemoryPoolTemporary=0 MemoryPoolImage=1 MemoryPoolGeometry=2 MemoryPoolAudio=3"},
    {"BuildType", 4,
     "kDebug=0 kRelease=1 kProfile=2 kFinal=3"},
    {"ShadowOptions", 3,
     "kOn=0 kOff=1 kAuto=2"},
    {"SplineProgressMode", 3,
     "TIMED=0 TRACKING=1 MANUAL=2"},
    {"SplineOrientationMode", 3,
     "NONE=0 CONTROL_POINTS=1 ALONG_SPLINE=2"},
    {"SplineRepeatMode", 3,
     "RESTART=0 LOOP=1 ONCE=2"},
    {"PulseType", 2,
     "kSinusoidalPulse=0 kFlickerPulse=1"},
    {"ComputeBoundPriorities", 3,
     "kDefaultPriority=0 kModelComponentPriority=1 kColliderComponentPriority=2"},
    {"Flags", 8,
     "kCreated=1 kInitialized=2 kPostInitialized=4 kEnabled=8 kStarted=16 kPending=32 "
     "kIsMaster=64 kMultipleInstances=128"},
    {"LoamfastLogLevel", 3,
     "kLoamfastLogLevelNotice=0 kLoamfastLogLevelWarning=1 kLoamfastLogLevelError=2"},
};

// Each case runs in a process of its own with the Core started for it.
class FrameworkEnums : public ::testing::Test {
 protected:
  // Starts the Core without calling the framework's enum registration, which leaves a case free to
  // try a getter first or the bulk registration first.
  void SetUp() override { kwCoreInit(kwCoreHeaderVersion); }
  void TearDown() override { kwCoreShutdown(); }
};

// Counts registry entries with this name by walking all of them. A lookup by name returns one meta
// enum and cannot reveal a duplicate; here 0 means not registered, 1 is the wanted state and 2 or
// more means separate copies.
int registeredEnumsNamed(const char* name) {
  kwMetaRegistry* registry = kwMetaRegistry::get();
  int n = 0;
  for (int i = 0; i < registry->getMetaEnumCount(); ++i) n += registry->getMetaEnum(i)->_name == kwStringRef(name);
  return n;
}

// Reads the pairs one by one and compares each with the meta enum's entry at the same position, so
// order is checked along with names and values. A mismatch does not stop it: the wrong entry is
// reported with its pair and the rest is still compared.
void expectPairs(const kwMetaEnum* metaEnum, const char* pairs) {
  std::istringstream in(pairs);
  std::string pair;
  int index = 0;
  while (in >> pair) {
    SCOPED_TRACE(pair);
    // Splits at the first equals sign. For LF_TASK_INVALID_HANDLE=-1 that is position 22, so the
    // name is the first 22 characters and stoi gets -1, sign included.
    const size_t equals = pair.find('=');
    const std::string name = pair.substr(0, equals);
    const int32_t value = std::stoi(pair.substr(equals + 1));
    // The star leaves only the name open. In lfLoamfastApplications the entries at 1 to 7 and 9
    // still have their values checked and still take up a position.
    if (name != "*") {
      EXPECT_EQ(std::string(metaEnum->getName(index).c_str()), name);
    }
    EXPECT_EQ(metaEnum->getValue(index), value);
    ++index;
  }
  // The loop runs over the written pairs only, so this is what catches an entry the framework has
  // in addition: with 4 pairs read, index is 4 and the count must be 4.
  EXPECT_EQ(index, metaEnum->getCount());
}

// Bulk registration comes first here. After it, entry i of the written table, slot i of the
// framework and entry before + i of the registry must all be one enum.
TEST_F(FrameworkEnums, RegisterInTableOrderWithTheirNamesAndValues) {
  constexpr int kCount = static_cast<int>(sizeof(kExpected) / sizeof(kExpected[0]));
  // Guards the written table itself, so that removing an entry from both sides at once still
  // fails.
  ASSERT_EQ(kCount, 58);
  ASSERT_EQ(getFrameworkEnumCount(), kCount);
  kwMetaRegistry* registry = kwMetaRegistry::get();
  // The registry may already hold other enums, so positions are taken relative to this count: with
  // 3 present, the first framework enum would be at index 3.
  const int before = registry->getMetaEnumCount();
  registerFrameworkEnums();
  ASSERT_EQ(registry->getMetaEnumCount(), before + kCount);
  for (int i = 0; i < kCount; ++i) {
    const ExpectedEnum& e = kExpected[i];
    SCOPED_TRACE(e.name);
    EXPECT_STREQ(getFrameworkEnumName(i), e.name);
    kwMetaEnum* metaEnum = getFrameworkEnumSlot(i);
    ASSERT_NE(metaEnum, nullptr);
    // Entered in registration order, under its own name, flags 0.
    EXPECT_EQ(registry->getMetaEnum(before + i), metaEnum);
    EXPECT_EQ(kwFindMetaEnum(e.name), metaEnum);
    EXPECT_FALSE(metaEnum->isFlags());
    EXPECT_EQ(metaEnum->getCount(), e.count);
    if (e.pairs != nullptr) expectPairs(metaEnum, e.pairs);
  }
  // A second registration adds nothing.
  registerFrameworkEnums();
  EXPECT_EQ(registry->getMetaEnumCount(), before + kCount);
}

// Rebuilds Inputs from its parts. The seven device enums hold 20, 104, 10, 21, 2, 10 and 8
// entries, 175 together; with Invalid in front and InputsCount behind that makes 177.
TEST_F(FrameworkEnums, InputsIsTheSevenDeviceEnumsPrefixedBetweenInvalidAndTheCount) {
  // Fetched before anything is registered in bulk: the getter alone must deliver the complete
  // table, and the same pointer stays in use after the registration below.
  const kwMetaEnum* inputs = getInputsMetaEnum();
  ASSERT_NE(inputs, nullptr);
  ASSERT_EQ(inputs->getCount(), 177);
  EXPECT_STREQ(inputs->getName(0).c_str(), "Invalid");
  EXPECT_EQ(inputs->getValue(0), -1);
  registerFrameworkEnums();
  int index = 1;
  // The order is that of the value blocks, which start at 0, 20, 124, 134, 155, 157 and 167. It is
  // the reverse of the order in which these enums are registered.
  for (const char* device : {"Controller", "Keyboard", "Mouse", "Touch", "TouchGesture", "ETouchButton", "ETouchStick"}) {
    SCOPED_TRACE(device);
    const kwMetaEnum* metaEnum = kwFindMetaEnum(device);
    ASSERT_NE(metaEnum, nullptr);
    for (int i = 0; i < metaEnum->getCount(); ++i, ++index) {
      // The prefix is the enum's name as it stands, with no separator: LeftButton of Mouse becomes
      // MouseLeftButton, and TouchButton0 of ETouchButton becomes ETouchButtonTouchButton0.
      EXPECT_EQ(std::string(inputs->getName(index).c_str()), std::string(device) + metaEnum->getName(i).c_str());
      EXPECT_EQ(inputs->getValue(index), metaEnum->getValue(i));
      // The device enums cover 0 to 174 without gaps.
      EXPECT_EQ(inputs->getValue(index), index - 1);
    }
  }
  EXPECT_EQ(index, 176);
  EXPECT_STREQ(inputs->getName(176).c_str(), "InputsCount");
  // InputsCount is one more than the highest input value, 174, and so equals the number of real
  // inputs, not the number of entries.
  EXPECT_EQ(inputs->getValue(176), 175);
  int32_t value = 0;
  // A lookup that finds the name returns 0 and hands the value out through the pointer.
  // TouchMouseX is MouseX of Touch, 138, and not XMovement of Mouse, which is 132.
  EXPECT_EQ(inputs->getValueForName("TouchMouseX", &value), 0);
  EXPECT_EQ(value, 138);
  EXPECT_EQ(inputs->getValueForName("InputsCount", &value), 0);
  EXPECT_EQ(value, 175);
}

// The getter comes first here. It has to make and register the enum at once, and the bulk
// registration must then take over that object rather than enter another, because callers may
// already hold the pointer.
TEST_F(FrameworkEnums, AGetterBeforeModuleRegistrationLeavesOneMetaEnum) {
  kwMetaEnum* keyboardType = getKeyboardTypeMetaEnum();
  ASSERT_NE(keyboardType, nullptr);
  EXPECT_EQ(getKeyboardTypeMetaEnum(), keyboardType);
  EXPECT_EQ(registeredEnumsNamed("KeyboardType"), 1);
  registerFrameworkEnums();
  EXPECT_EQ(getKeyboardTypeMetaEnum(), keyboardType);
  EXPECT_EQ(kwFindMetaEnum("KeyboardType"), keyboardType);
  EXPECT_EQ(registeredEnumsNamed("KeyboardType"), 1);
  // Both names of the value 1 stay; the value reads back by either.
  int32_t value = 0;
  EXPECT_EQ(keyboardType->getValueForName("KB_Alphabet", &value), 0);
  EXPECT_EQ(value, 1);
  EXPECT_EQ(keyboardType->getValueForName("KB_ASCIICapable", &value), 0);
  EXPECT_EQ(value, 1);
  // Eleven names stand for ten different values, 0 to 9; the doubled value must not cause entries
  // to be merged.
  EXPECT_EQ(keyboardType->getCount(), 11);
}

// Asks for each listed enum twice, once before the bulk registration and once after, so a getter
// has to work on its own and also agree with the registry later.
TEST_F(FrameworkEnums, EveryFieldEnumHasAGetterThatAgreesWithTheSlot) {
  using Getter = kwMetaEnum* (*)();
  const std::pair<const char*, Getter> getters[] = {
      {"ELiveEditState", &getELiveEditStateMetaEnum},
      {"SmokeTestResult", &getSmokeTestResultMetaEnum},
      {"EVirtualStickMovableAutoBounds", &getEVirtualStickMovableAutoBoundsMetaEnum},
      {"AxisState", &getAxisStateMetaEnum},
      {"AxisType", &getAxisTypeMetaEnum},
      {"AxisScope", &getAxisScopeMetaEnum},
      {"ReturnKeyType", &getReturnKeyTypeMetaEnum},
      {"KeyboardType", &getKeyboardTypeMetaEnum},
      {"ECameraFrustumMode", &getECameraFrustumModeMetaEnum},
      {"ColliderAxis", &getColliderAxisMetaEnum},
      {"CollisionType", &getCollisionTypeMetaEnum},
      {"CharacterControllerState", &getCharacterControllerStateMetaEnum},
      {"FlyMode", &getFlyModeMetaEnum},
      {"SpawnType", &getSpawnTypeMetaEnum},
      {"EAttachNode", &getEAttachNodeMetaEnum},
      {"EPlayMode", &getEPlayModeMetaEnum},
      {"CameraShakeType", &getCameraShakeTypeMetaEnum},
      {"EState", &getEStateMetaEnum},
      {"ETouchStick", &getETouchStickMetaEnum},
      {"ETouchButton", &getETouchButtonMetaEnum},
      {"Inputs", &getInputsMetaEnum},
      {"ErrorCode", &getErrorCodeMetaEnum},
      {"lfCloudStorageFileConflictStatus", &getlfCloudStorageFileConflictStatusMetaEnum},
      {"ShadowOptions", &getShadowOptionsMetaEnum},
      {"SplineProgressMode", &getSplineProgressModeMetaEnum},
      {"SplineOrientationMode", &getSplineOrientationModeMetaEnum},
      {"SplineRepeatMode", &getSplineRepeatModeMetaEnum},
      {"PulseType", &getPulseTypeMetaEnum},
      {"LoamfastLogLevel", &getLoamfastLogLevelMetaEnum},
  };
  EXPECT_EQ(sizeof(getters) / sizeof(getters[0]), 29u);
  for (const auto& [name, getter] : getters) {
    SCOPED_TRACE(name);
    kwMetaEnum* metaEnum = getter();
    ASSERT_NE(metaEnum, nullptr);
    EXPECT_STREQ(metaEnum->_name.c_str(), name);
  }
  registerFrameworkEnums();
  // The getters run again here. Had the registration made a second object for a name, the lookup
  // and the getter could part ways.
  for (const auto& [name, getter] : getters) {
    EXPECT_EQ(kwFindMetaEnum(name), getter()) << name;
  }
}

}  // namespace
