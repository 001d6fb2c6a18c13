#pragma once

#include <cstdint>

#include "core/object/containers/object_list.h"
#include "core/object/containers/singleton.h"
#include "core/object/fields/ref_kinds.h"
#include "core/object/fields/string_kind.h"
#include "core/object/fields/value_kinds.h"
#include "core/object/registration/class_registration_macros.h"
#include "core/runtime/text/string_ref.h"
#include "framework/registration/framework_enums.h"
#include "script/system/system_object.h"

namespace DotNet {
struct NativeTable;
}  // namespace DotNet

// The game service for the scripts: availability, the local player and
// achievements (submit, reset, load into a cached list, look one up, show
// the platform's view).
//
// `GameCenter` reaches the platform only through `GameCenterBridge`, which
// reaches the root view controller's `GameCenterManager`. Every result
// reaches the scripts as a call on the callback object they registered, in
// a later turn of the main run loop than the call that caused it; the one
// exception is a load while a list is held, which reports success at once.
// Main thread only.

#define KW_FIELDS_GameCenterAchievement(F)        \
  F(_identifier, ::Core::kwStringMetaField)       \
  F(_percentComplete, ::Core::kwFloatMetaField)   \
  F(_completed, ::Core::kwBoolMetaField)

class GameCenterAchievement : public DotNet::Object {
  KW_CLASS(GameCenterAchievement, DotNet::Object, KW_FIELDS_GameCenterAchievement)
 public:
  // A new achievement in the pool "PyrewellPersistent" (one reference).
  static GameCenterAchievement* create(const char* identifier, float percent, bool completed);

  Core::kwStringRef _identifier;
  float _percentComplete = 0.0f;
  bool _completed = false;
};

class GameCenterAchievementList : public Core::kwTObjectList<GameCenterAchievement> {
  KW_CLASS_VIA(GameCenterAchievementList, Core::kwObjectList, Core::kwTObjectList<GameCenterAchievement>, KW_NO_FIELDS)
  explicit GameCenterAchievementList(Core::kwMemoryPool* pool = nullptr)
      : Core::kwTObjectList<GameCenterAchievement>(pool) {}
  // A new empty list in the pool "PyrewellPersistent" (one reference).
  static GameCenterAchievementList* create();
};

#define KW_FIELDS_GameCenterError(F)                                                  \
  F(_code, ::Core::kwEnumMetaField, ::Core::kwEnumOf{&getErrorCodeMetaEnum})          \
  F(_localizedDescription, ::Core::kwStringMetaField)

class GameCenterError : public DotNet::Object {
  KW_CLASS(GameCenterError, DotNet::Object, KW_FIELDS_GameCenterError)
 public:
  // A new error in the pool "PyrewellTemporary" (one reference).
  static GameCenterError* create(int code, const char* description);

  int32_t _code = 0;  // ErrorCode, as the platform gives it
  Core::kwStringRef _localizedDescription;
};

// The scripts' receiver of the results: a script subclass overrides the
// callbacks it wants. Each operation calls the script class's method of the
// same name with `this` and its arguments (framework/callbacks/
// script_override.h), or does nothing when the class has none; native code
// may override the operations as well.
class GameCenterCallback : public DotNet::Object {
  KW_CLASS_MEMBERS(GameCenterCallback, DotNet::Object, DotNet::Object, KW_NO_FIELDS)
 public:
  virtual void onAuthenticationSuccess();
  virtual void onAuthenticationFail(GameCenterError* error);
  virtual void onSubmitAchievementSuccess(GameCenterAchievement* achievement);
  virtual void onSubmitAchievementFail(GameCenterError* error, GameCenterAchievement* achievement);
  virtual void onResetAchievementsSuccess();
  virtual void onResetAchievementsFail(GameCenterError* error);
  virtual void onLoadAchievementsSuccess();
  virtual void onLoadAchievementsFail(GameCenterError* error);
};

#define KW_FIELDS_GameCenter(F)                                                                      \
  F(_callback, ::Core::kwObjectRefMetaField, ::Core::kwRefersTo<GameCenterCallback>())               \
  F(_achievementList, ::Core::kwObjectRefMetaField, ::Core::kwRefersTo<GameCenterAchievementList>())

class GameCenter : public Core::kwTSingleton<GameCenter> {
  KW_CLASS_VIA(GameCenter, Core::kwSingleton, Core::kwTSingleton<GameCenter>, KW_FIELDS_GameCenter)
 public:
  explicit GameCenter(Core::kwMemoryPool* pool = nullptr) : kwTSingleton(pool) {}

  void initialize(GameCenterCallback* callback);
  void deinitialize();
  bool isAvailable();
  bool isAuthenticated();
  Core::kwStringRef getLocalPlayerAlias();
  void authenticateLocalUser();
  void submitAchievement(const char* identifier, float percent, bool showBanner);
  void resetAchievements();
  void loadAchievements();
  void showAchievements();
  // The first entry of the held list whose identifier equals the text
  // (case-sensitive); null without a list.
  GameCenterAchievement* findAchievement(const char* identifier);
  GameCenterAchievementList* getAchievementList() const { return _achievementList; }
  void setAchievementList(GameCenterAchievementList* list);

  void notifyAuthenticationSuccess();
  void notifyAuthenticationFail(GameCenterError* error);
  void notifySubmitAchievementSuccess(GameCenterAchievement* achievement);
  void notifySubmitAchievementFail(GameCenterError* error, GameCenterAchievement* achievement);
  void notifyResetAchievementsSuccess();
  void notifyResetAchievementsFail(GameCenterError* error);
  void notifyLoadAchievementsSuccess();
  void notifyLoadAchievementsFail(GameCenterError* error);

  GameCenterCallback* _callback = nullptr;                // counted
  GameCenterAchievementList* _achievementList = nullptr;  // counted
};

// The platform side's eight entry points.
namespace GameCenterBridge {
bool isAvailable();
bool isAuthenticated();
Core::kwStringRef getLocalPlayerAlias();
void authenticateLocalUser();
void submitAchievement(const char* identifier, float percent, bool showBanner);
void resetAchievements();
void loadAchievements();
void showAchievements();
}  // namespace GameCenterBridge

extern const DotNet::NativeTable kGameCenterNatives;
extern const DotNet::NativeTable kGameCenterAchievementNatives;
extern const DotNet::NativeTable kGameCenterErrorNatives;
extern const DotNet::NativeTable kGameCenterCallbackNatives;
