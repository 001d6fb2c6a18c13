/*
 * Connects the scripts to the platform's achievement service in both directions. A script call
 * enters through a native function listed in the tables near the end, goes to the `GameCenter`
 * singleton and then through `GameCenterBridge` to the manager held by the root view controller.
 * Results come back through the notify methods, which call the registered `GameCenterCallback`,
 * and its methods forward to the script class by name. The singleton holds two counted references,
 * the callback and the cached achievement list. `initialize` has to run before a request whose
 * result matters, because a result that finds no callback is dropped.
 */
#include "framework/game_center/game_center.h"

#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"
#include "core/runtime/memory/pool_ids.h"
#include "core/runtime/text/string_utils.h"
#include "framework/app/platform_bridge.h"
#include "framework/app/pyrewell_view_controller.h"
#include "framework/callbacks/script_override.h"
#include "framework/game_center/game_center_manager.h"
#include "framework/memory/memory_system.h"
#include "framework/timers/script_args.h"
#include "script/vm/script_meta_object.h"

// ---- The script classes ----

namespace {

template <class T>
T* createIn(int poolId) {
  // The meta object can be null, and the result is then null too, so the create functions that
  // fill in fields test for it first.
  Core::kwMetaObject* meta = T::getClassMetaSafe();
  return meta != nullptr ? static_cast<T*>(meta->createInstance(Core::kwGetMemoryPool(poolId))) : nullptr;
}

// A counted reference cell takes the new object before dropping the old.
template <class T>
void replace(T*& cell, T* object) {
  // Replacing an object by itself must not destroy it: a count of 1 goes to 2 here and back to 1
  // at the release, whereas releasing first would take it to 0.
  Core::kwObjectAddRef(object);
  T* old = cell;
  cell = object;
  // The cell already holds the new object by now, so code that runs during the old object's
  // destruction does not find a stale pointer in it.
  Core::kwObjectRelease(old);
}

}  // namespace

GameCenterAchievement* GameCenterAchievement::create(const char* identifier, float percent, bool completed) {
  // Persistent, since the cached list can keep the entry long after the call that made it.
  auto* achievement = createIn<GameCenterAchievement>(kPoolIdPyrewellPersistent);
  if (achievement == nullptr) return nullptr;
  achievement->_identifier = Core::kwStringRef(identifier != nullptr ? identifier : "");
  // The percentage is stored as given, without clamping, and `_completed` is not derived from it
  // here, so the caller has to pass two values that agree.
  achievement->_percentComplete = percent;
  achievement->_completed = completed;
  return achievement;
}

GameCenterAchievementList* GameCenterAchievementList::create() {
  return createIn<GameCenterAchievementList>(kPoolIdPyrewellPersistent);
}

GameCenterError* GameCenterError::create(int code, const char* description) {
  // The manager passes such an error to one notify method and then releases it, so unlike an
  // achievement it has no long-lived holder on the native side.
  auto* error = createIn<GameCenterError>(kPoolIdPyrewellTemporary);
  if (error == nullptr) return nullptr;
  error->_code = code;
  error->_localizedDescription = Core::kwStringRef(description != nullptr ? description : "");
  return error;
}

// ---- GameCenter ----

void GameCenter::initialize(GameCenterCallback* callback) { replace(_callback, callback); }

// Dropping the callback silences results that arrive later, since the notify methods return when
// there is none. Dropping the list means that the next load or submit asks the service again.
// Requests already under way are not cancelled.
void GameCenter::deinitialize() {
  replace<GameCenterCallback>(_callback, nullptr);
  replace<GameCenterAchievementList>(_achievementList, nullptr);
}

// The queries answer at once from the platform's current state. The requests below return nothing,
// and their outcome comes through the notify methods.
bool GameCenter::isAvailable() { return GameCenterBridge::isAvailable(); }
bool GameCenter::isAuthenticated() { return GameCenterBridge::isAuthenticated(); }
Core::kwStringRef GameCenter::getLocalPlayerAlias() { return GameCenterBridge::getLocalPlayerAlias(); }
void GameCenter::authenticateLocalUser() { GameCenterBridge::authenticateLocalUser(); }
void GameCenter::submitAchievement(const char* identifier, float percent, bool showBanner) {
  GameCenterBridge::submitAchievement(identifier, percent, showBanner);
}
void GameCenter::resetAchievements() { GameCenterBridge::resetAchievements(); }
void GameCenter::loadAchievements() { GameCenterBridge::loadAchievements(); }
void GameCenter::showAchievements() { GameCenterBridge::showAchievements(); }

// Linear search over the cached list, without asking the platform. No reference is added for the
// caller, so the entry is borrowed: it can go away when the list is replaced or dropped, unless
// someone else holds it.
GameCenterAchievement* GameCenter::findAchievement(const char* identifier) {
  if (_achievementList == nullptr) return nullptr;
  for (int i = 0; i < _achievementList->getCount(); ++i) {
    GameCenterAchievement* entry = _achievementList->getAt(i);
    // An empty slot is skipped rather than ending the search.
    if (entry == nullptr) continue;
    if (Core::kwStrcmp(entry->_identifier.c_str(), identifier) == 0) return entry;
  }
  return nullptr;
}

// Takes a reference of its own, so a caller that has just created the list still releases its own
// one afterwards. Null empties the cache, which makes the next submit load the list before it
// compares percentages.
void GameCenter::setAchievementList(GameCenterAchievementList* list) { replace(_achievementList, list); }

// Each result goes to the callback held when it arrives; the callback is
// kept alive through the call.
#define KW_GAME_CENTER_NOTIFY(call)                \
  GameCenterCallback* callback = _callback;        \
  if (callback == nullptr) return;                 \
  Core::kwObjectAddRef(callback);                  \
  callback->call;                                  \
  Core::kwObjectRelease(callback)

// The macro declares a local and may return early, so it has to be the whole body of a notify
// method. If the script calls `deinitialize` or registers another callback from inside the call,
// the local and its extra reference keep the current one valid until it returns.
void GameCenter::notifyAuthenticationSuccess() { KW_GAME_CENTER_NOTIFY(onAuthenticationSuccess()); }
// The error is borrowed for the duration of the call: the manager drops its own reference as soon
// as this returns.
void GameCenter::notifyAuthenticationFail(GameCenterError* error) { KW_GAME_CENTER_NOTIFY(onAuthenticationFail(error)); }
void GameCenter::notifySubmitAchievementSuccess(GameCenterAchievement* achievement) {
  KW_GAME_CENTER_NOTIFY(onSubmitAchievementSuccess(achievement));
}
void GameCenter::notifySubmitAchievementFail(GameCenterError* error, GameCenterAchievement* achievement) {
  KW_GAME_CENTER_NOTIFY(onSubmitAchievementFail(error, achievement));
}
void GameCenter::notifyResetAchievementsSuccess() { KW_GAME_CENTER_NOTIFY(onResetAchievementsSuccess()); }
void GameCenter::notifyResetAchievementsFail(GameCenterError* error) {
  KW_GAME_CENTER_NOTIFY(onResetAchievementsFail(error));
}
void GameCenter::notifyLoadAchievementsSuccess() { KW_GAME_CENTER_NOTIFY(onLoadAchievementsSuccess()); }
void GameCenter::notifyLoadAchievementsFail(GameCenterError* error) {
  KW_GAME_CENTER_NOTIFY(onLoadAchievementsFail(error));
}

#undef KW_GAME_CENTER_NOTIFY

// ---- The bridge ----

namespace GameCenterBridge {

namespace {
// Looked up on every request instead of being cached, because either the controller or its manager
// may be absent. The requests below then do nothing, and no failure is reported to the scripts.
GameCenterManager* manager() {
  PyrewellViewController* controller = Shell::rootViewController();
  return controller != nullptr ? controller->gameCenterManager() : nullptr;
}
}  // namespace

bool isAvailable() { return GameCenterManager::isGameCenterAvailable(); }

// The service's answer is compared with exactly 1, so any other value counts as not authenticated.
bool isAuthenticated() { return PlatformGameKit::GameKitService::shared().isAuthenticated() == 1; }

// Without an alias the scripts get an empty string, and the text is put into a string reference
// instead of handing out the service's pointer.
Core::kwStringRef getLocalPlayerAlias() {
  const std::string* alias = PlatformGameKit::GameKitService::shared().alias();
  return Core::kwStringRef(alias != nullptr ? alias->c_str() : "");
}

void authenticateLocalUser() {
  if (GameCenterManager* m = manager()) m->authenticateLocalUser();
}

void submitAchievement(const char* identifier, float percent, bool showBanner) {
  if (GameCenterManager* m = manager()) {
    // Widening a float to double is exact, so a value such as 33.3f arrives as about 33.2999992.
    // The manager widens the stored float in the same way, which lets it recognise an equal
    // percentage as no progress.
    m->submitAchievement(identifier != nullptr ? identifier : "", static_cast<double>(percent), showBanner);
  }
}

void resetAchievements() {
  if (GameCenterManager* m = manager()) m->resetAchievements();
}

void loadAchievements() {
  if (GameCenterManager* m = manager()) m->loadAchievements();
}

// Unlike the other requests, this one is carried out by the view controller, which presents the
// view. The manager is tested as a precondition but not called.
void showAchievements() {
  PyrewellViewController* controller = Shell::rootViewController();
  if (controller != nullptr && controller->gameCenterManager() != nullptr) controller->showAchievements();
}

}  // namespace GameCenterBridge

// ---- The natives ----

using namespace DotNet;
using FrameworkNatives::kVoid;
using FrameworkNatives::objectOf;

namespace {

// Each native that uses the singleton tests this for null, so a script call made while there is no
// instance does nothing or returns a neutral value.
GameCenter* center() { return GameCenter::getInstance(); }

int initializeNative(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  // The natives of `GameCenter` get no instance argument, so slot 0 is already the first script
  // parameter, here the callback.
  if (GameCenter* c = center()) c->initialize(objectOf<GameCenterCallback>(call, 0));
  return kVoid;
}

int deinitializeNative(DotNetMethodCall*, DotNetThread*, DotNetData*) {
  if (GameCenter* c = center()) c->deinitialize();
  return kVoid;
}

int availableNative(DotNetMethodCall*, DotNetThread*, DotNetData* result) {
  GameCenter* c = center();
  // Without a singleton the answer is false, the same as on a device where the service is
  // unavailable.
  return returnBool(result, c != nullptr && c->isAvailable());
}

int authenticatedNative(DotNetMethodCall*, DotNetThread*, DotNetData* result) {
  GameCenter* c = center();
  return returnBool(result, c != nullptr && c->isAuthenticated());
}

int aliasNative(DotNetMethodCall*, DotNetThread*, DotNetData* result) {
  GameCenter* c = center();
  return returnString(result, c != nullptr ? c->getLocalPlayerAlias() : Core::kwStringRef(""));
}

int authenticateNative(DotNetMethodCall*, DotNetThread*, DotNetData*) {
  if (GameCenter* c = center()) c->authenticateLocalUser();
  return kVoid;
}

// A missing identifier submits nothing.
int submitNative(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  const char* identifier = argument(call, 0).getString();
  GameCenter* c = center();
  if (c != nullptr && identifier != nullptr) {
    // The script's bool is read as an integer, and any value other than 0 asks for the banner.
    c->submitAchievement(identifier, argument(call, 1).getFloat(), argument(call, 2).getInt() != 0);
  }
  return kVoid;
}

int resetNative(DotNetMethodCall*, DotNetThread*, DotNetData*) {
  if (GameCenter* c = center()) c->resetAchievements();
  return kVoid;
}

int loadNative(DotNetMethodCall*, DotNetThread*, DotNetData*) {
  if (GameCenter* c = center()) c->loadAchievements();
  return kVoid;
}

int findNative(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  const char* identifier = argument(call, 0).getString();
  GameCenter* c = center();
  return FrameworkNatives::returnObject(result, c != nullptr ? c->findAchievement(identifier) : nullptr);
}

int showNative(DotNetMethodCall*, DotNetThread*, DotNetData*) {
  if (GameCenter* c = center()) c->showAchievements();
  return kVoid;
}

int listNative(DotNetMethodCall*, DotNetThread*, DotNetData* result) {
  GameCenter* c = center();
  // Returns the cached list itself, or null before a load has filled it. It does not start a load.
  return FrameworkNatives::returnObject(result, c != nullptr ? c->getAchievementList() : nullptr);
}

int identifierNative(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  // For the achievement and error natives slot 0 is the script object itself. A null object yields
  // a default instead of a failure: an empty string, 0 or false.
  auto* a = objectOf<GameCenterAchievement>(call, 0);
  return returnString(result, a != nullptr ? a->_identifier : Core::kwStringRef(""));
}

int percentNative(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  auto* a = objectOf<GameCenterAchievement>(call, 0);
  return returnFloat(result, a != nullptr ? a->_percentComplete : 0.0f);
}

int completedNative(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  auto* a = objectOf<GameCenterAchievement>(call, 0);
  return returnBool(result, a != nullptr && a->_completed);
}

int getCodeNative(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  auto* e = objectOf<GameCenterError>(call, 0);
  return returnInt(result, e != nullptr ? e->_code : 0);
}

int setCodeNative(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  // Slot 0 is the error object, so the new value is in slot 1. The integer is stored without being
  // checked against the error codes.
  if (auto* e = objectOf<GameCenterError>(call, 0)) e->_code = argument(call, 1).getInt();
  return kVoid;
}

int getDescriptionNative(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  auto* e = objectOf<GameCenterError>(call, 0);
  return returnString(result, e != nullptr ? e->_localizedDescription : Core::kwStringRef(""));
}

int setDescriptionNative(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  if (auto* e = objectOf<GameCenterError>(call, 0)) {
    const char* text = argument(call, 1).getString();
    // A null script string is stored as empty text, matching what `GameCenterError::create` does
    // with a null description.
    e->_localizedDescription = Core::kwStringRef(text != nullptr ? text : "");
  }
  return kVoid;
}

// The native defaults of the eight callbacks: each a function of its own.
template <int>
int callbackDefault(DotNetMethodCall*, DotNetThread*, DotNetData*) {
  return kVoid;
}

}  // namespace

// The number in `callbackDefault` has to match the row for the same method in `kCallbackEntries`:
// 1 stands for onAuthenticationSuccess in both places. The name string selects the script method,
// so renaming one side alone breaks the link.
void GameCenterCallback::onAuthenticationSuccess() {
  ScriptOverride::call(this, "onAuthenticationSuccess", &callbackDefault<1>);
}
void GameCenterCallback::onAuthenticationFail(GameCenterError* error) {
  // The array is on the stack and lasts only for this call. The last number passed below is its
  // length and has to change together with it.
  DotNetData arguments[] = {ScriptOverride::object(error)};
  ScriptOverride::call(this, "onAuthenticationFail", &callbackDefault<2>, arguments, 1);
}
void GameCenterCallback::onSubmitAchievementSuccess(GameCenterAchievement* achievement) {
  DotNetData arguments[] = {ScriptOverride::object(achievement)};
  ScriptOverride::call(this, "onSubmitAchievementSuccess", &callbackDefault<3>, arguments, 1);
}
void GameCenterCallback::onSubmitAchievementFail(GameCenterError* error, GameCenterAchievement* achievement) {
  // The order, error first and then achievement, is the parameter order given in the method's row
  // in `kCallbackEntries`, "GameCenterError,GameCenterAchievement".
  DotNetData arguments[] = {ScriptOverride::object(error), ScriptOverride::object(achievement)};
  ScriptOverride::call(this, "onSubmitAchievementFail", &callbackDefault<4>, arguments, 2);
}
void GameCenterCallback::onResetAchievementsSuccess() {
  ScriptOverride::call(this, "onResetAchievementsSuccess", &callbackDefault<5>);
}
void GameCenterCallback::onResetAchievementsFail(GameCenterError* error) {
  DotNetData arguments[] = {ScriptOverride::object(error)};
  ScriptOverride::call(this, "onResetAchievementsFail", &callbackDefault<6>, arguments, 1);
}
void GameCenterCallback::onLoadAchievementsSuccess() {
  ScriptOverride::call(this, "onLoadAchievementsSuccess", &callbackDefault<7>);
}
void GameCenterCallback::onLoadAchievementsFail(GameCenterError* error) {
  DotNetData arguments[] = {ScriptOverride::object(error)};
  ScriptOverride::call(this, "onLoadAchievementsFail", &callbackDefault<8>, arguments, 1);
}

namespace {

// Each row holds an internal name with its native function, then the public script method with its
// parameter types, separated by commas without spaces and empty when there are none. The types
// have to follow the slots the native reads: for "string,float,bool", `submitNative` takes the
// string from slot 0, the float from slot 1 and the bool from slot 2.
constexpr NativeEntry kCenterEntries[] = {
    {"initialize_Internal", &initializeNative, "initialize", "GameCenterCallback"},
    {"deinitialize_Internal", &deinitializeNative, "deinitialize", ""},
    {"get_Available_Internal", &availableNative, "get_Available", ""},
    {"get_Authenticated_Internal", &authenticatedNative, "get_Authenticated", ""},
    {"get_LocalPlayerAlias_Internal", &aliasNative, "get_LocalPlayerAlias", ""},
    {"authenticateLocalUser_Internal", &authenticateNative, "authenticateLocalUser", ""},
    {"submitAchievement_Internal", &submitNative, "submitAchievement", "string,float,bool"},
    {"resetAchievements_Internal", &resetNative, "resetAchievements", ""},
    {"loadAchievements_Internal", &loadNative, "loadAchievements", ""},
    {"findAchievement_Internal", &findNative, "findAchievement", "string"},
    {"showAchievements_Internal", &showNative, "showAchievements", ""},
    {"get_AchievementList_Internal", &listNative, "get_AchievementList", ""},
};

// These getters belong to an instance, which the type list leaves out: it is empty although the
// natives read the object from slot 0.
constexpr NativeEntry kAchievementEntries[] = {
    {"get_Identifier_Internal", &identifierNative, "get_Identifier", ""},
    {"get_PercentComplete_Internal", &percentNative, "get_PercentComplete", ""},
    {"get_Completed_Internal", &completedNative, "get_Completed", ""},
};

// The setters list only the new value. With the object in slot 0, the "int" of set_Code is read
// from slot 1.
constexpr NativeEntry kErrorEntries[] = {
    {"get_Code_Internal", &getCodeNative, "get_Code", ""},
    {"set_Code_Internal", &setCodeNative, "set_Code", "int"},
    {"get_LocalizedDescription_Internal", &getDescriptionNative, "get_LocalizedDescription", ""},
    {"set_LocalizedDescription_Internal", &setDescriptionNative, "set_LocalizedDescription", "string"},
};

// Binds the methods of the callback base class to natives that do nothing, so a script subclass
// can leave out the results it does not need. The functions are the same ones that the
// `GameCenterCallback` methods pass to `ScriptOverride::call`.
constexpr NativeEntry kCallbackEntries[] = {
    {"onAuthenticationSuccess_Internal", &callbackDefault<1>, "onAuthenticationSuccess", ""},
    {"onAuthenticationFail_Internal", &callbackDefault<2>, "onAuthenticationFail", "GameCenterError"},
    {"onSubmitAchievementSuccess_Internal", &callbackDefault<3>, "onSubmitAchievementSuccess", "GameCenterAchievement"},
    {"onSubmitAchievementFail_Internal", &callbackDefault<4>, "onSubmitAchievementFail",
     "GameCenterError,GameCenterAchievement"},
    {"onResetAchievementsSuccess_Internal", &callbackDefault<5>, "onResetAchievementsSuccess", ""},
    {"onResetAchievementsFail_Internal", &callbackDefault<6>, "onResetAchievementsFail", "GameCenterError"},
    {"onLoadAchievementsSuccess_Internal", &callbackDefault<7>, "onLoadAchievementsSuccess", ""},
    {"onLoadAchievementsFail_Internal", &callbackDefault<8>, "onLoadAchievementsFail", "GameCenterError"},
};

}  // namespace

// The string in each table is the script class name that its rows belong to. The tables have
// external linkage through the header, while the row arrays stay private to this namespace scope.
KW_NATIVE_TABLE(kGameCenterNatives, "GameCenter", kCenterEntries);
KW_NATIVE_TABLE(kGameCenterAchievementNatives, "GameCenterAchievement", kAchievementEntries);
KW_NATIVE_TABLE(kGameCenterErrorNatives, "GameCenterError", kErrorEntries);
KW_NATIVE_TABLE(kGameCenterCallbackNatives, "GameCenterCallback", kCallbackEntries);

// Registration ties each class to its field list, and `attachNativesStep` brings in the native
// table of that class. The list class is the exception: it has no native table and declares
// instead that it holds `GameCenterAchievement` objects. A new native needs a row in a table
// above, but a new script class also needs its own table and registration.
KW_REGISTER_CLASS(GameCenterError, KW_FIELDS_GameCenterError, ::Core::kwMetaMeta<kwDotNetMetaObject>{},
                  ::Core::kwClassStep{&attachNativesStep<&kGameCenterErrorNatives>})
KW_REGISTER_CLASS(GameCenterCallback, KW_NO_FIELDS, ::Core::kwMetaMeta<kwDotNetMetaObject>{}, ::Core::kwOwnMetaField{},
                  ::Core::kwClassStep{&attachNativesStep<&kGameCenterCallbackNatives>})
KW_REGISTER_CLASS(GameCenterAchievementList, KW_NO_FIELDS, ::Core::kwHolds<GameCenterAchievement>{})
KW_REGISTER_CLASS(GameCenterAchievement, KW_FIELDS_GameCenterAchievement, ::Core::kwMetaMeta<kwDotNetMetaObject>{},
                  ::Core::kwClassStep{&attachNativesStep<&kGameCenterAchievementNatives>})
KW_REGISTER_CLASS(GameCenter, KW_FIELDS_GameCenter, ::Core::kwMetaMeta<kwDotNetMetaObject>{},
                  ::Core::kwClassStep{&attachNativesStep<&kGameCenterNatives>})
