/*
 * Checks that a result raised on a native GameCenterCallback reaches a script override with its
 * arguments intact. SetUp writes a small script library whose one override forwards its arguments
 * to a static native; that native stores the two pointers in pairs(), where the test compares
 * them. Results without an override must leave pairs() untouched.
 */
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "core/object/meta/meta_object.h"
#include "core/object/registration/class_registration.h"
#include "framework/game_center/game_center.h"
#include "script/vm/method_call.h"
#include "script/vm/script_meta_object.h"
#include "tests/framework/game_center/script_callback_library.h"

namespace {

// The script reports the objects it was given through the static native
// kwtestGameCenterNotes.Pair(error, achievement).
class kwtestGameCenterNotes : public DotNet::Object {
  KW_CLASS_MEMBERS(kwtestGameCenterNotes, DotNet::Object, DotNet::Object, KW_NO_FIELDS)
};

using Pair = std::pair<Core::kwObject*, Core::kwObject*>;
// Shared by the native function and the tests, so SetUp empties it. It keeps plain pointers and
// takes no references, which leaves the counts compared at the end undisturbed.
std::vector<Pair>& pairs() {
  static std::vector<Pair> list;
  return list;
}

// Pair is static, so there is no receiver slot: parameter 0 is already the error and parameter 1
// the achievement.
int nativePair(DotNet::DotNetMethodCall* call, DotNet::DotNetThread*, DotNet::DotNetData*) {
  pairs().emplace_back(call->_parameters[0].getObject(), call->_parameters[1].getObject());
  return DotNet::kDotNetExitReturnVoid;
}

void addPairNative(Core::kwMetaObject* meta) {
  // The two tables run in parallel, and the null name ends them. The first word of a record is the
  // function's address; the other three are zero here. The table name carries the _Internal
  // suffix, while the script refers to plain "Pair".
  static const uintptr_t records[][4] = {{reinterpret_cast<uintptr_t>(&nativePair)}};
  static const char* const names[] = {"Pair_Internal", nullptr};
  meta->addMetaFunctions(records, names);
}

}  // namespace

// The class step hands the metadata to addPairNative, which is how the script's reference to Pair
// finds its native function.
KW_REGISTER_CLASS(kwtestGameCenterNotes, KW_NO_FIELDS, ::Core::kwMetaMeta<DotNet::kwDotNetMetaObject>{},
                  ::Core::kwOwnMetaField{}, ::Core::kwClassStep{&addPairNative})

namespace {

// A library holding Gc.Results : GameCenterCallback, overriding only
// onSubmitAchievementFail(error, achievement), and Gc.Silent, overriding
// nothing.
class GameCenterOverrideTest : public ScriptCallbackLibrary {
 protected:
  void SetUp() override {
    startScripts();
    kwtestGameCenterNotes::getClassMetaSafe();
    GameCenterCallback::getClassMetaSafe();
    pairs().clear();
    Hgl::Writer w;
    // The native types are declared first, because the signatures and script classes below refer
    // to them by name.
    for (const char* name : {"System.Object", "System.String", "kwtestGameCenterNotes", "GameCenterCallback",
                             "GameCenterError", "GameCenterAchievement"}) {
      native(w, name);
    }
    const Hgl::TypeTriple self = w.classType("GameCenterCallback");
    const Hgl::TypeTriple error = w.classType("GameCenterError");
    const Hgl::TypeTriple achievement = w.classType("GameCenterAchievement");
    // Instance methods list their own type first, then the arguments. The index passed below runs
    // from 0 to 7 and follows the order of the class's native function table, so an entry moved
    // here would be declared under another function's index.
    const std::pair<const char*, std::vector<Hgl::TypeTriple>> callbacks[] = {
        {"onAuthenticationSuccess", {self}},
        {"onAuthenticationFail", {self, error}},
        {"onSubmitAchievementSuccess", {self, achievement}},
        {"onSubmitAchievementFail", {self, error, achievement}},
        {"onResetAchievementsSuccess", {self}},
        {"onResetAchievementsFail", {self, error}},
        {"onLoadAchievementsSuccess", {self}},
        {"onLoadAchievementsFail", {self, error}},
    };
    for (int i = 0; i < 8; ++i) nativeMethod(w, "GameCenterCallback", callbacks[i].first, callbacks[i].second, i);
    script(w, "Gc.Results", "GameCenterCallback");
    script(w, "Gc.Silent", "GameCenterCallback");
    const int pair = staticRef(w, "kwtestGameCenterNotes", "Pair", {error, achievement});
    // The override receives itself, the error and the achievement, and passes only the last two on
    // to the static Pair.
    forwarding(w, "Gc.Results", "onSubmitAchievementFail", {w.classType("Gc.Results"), error, achievement}, pair);
    load(w, "GameCenterCallbacks.hgl");
  }

  // Makes a native object through its class metadata, without any script class. The caller owns
  // the result and releases it.
  template <class T>
  static T* create() {
    return static_cast<T*>(T::getClassMetaSafe()->createInstance(nullptr));
  }

  // Every result operation, each with fresh arguments.
  static void raiseAll(GameCenterCallback* callback, GameCenterError* error, GameCenterAchievement* achievement) {
    callback->onAuthenticationSuccess();
    callback->onAuthenticationFail(error);
    callback->onSubmitAchievementSuccess(achievement);
    callback->onSubmitAchievementFail(error, achievement);
    callback->onResetAchievementsSuccess();
    callback->onResetAchievementsFail(error);
    callback->onLoadAchievementsSuccess();
    callback->onLoadAchievementsFail(error);
  }
};

// Only the overridden result reaches the script, with both objects in
// order; their counts are what they were; a subclass without overrides and
// the native class run nothing.
TEST_F(GameCenterOverrideTest, TheOverriddenResultReachesTheScriptWithItsArguments) {
  auto* error = create<GameCenterError>();
  auto* achievement = create<GameCenterAchievement>();
  ASSERT_NE(error, nullptr);
  ASSERT_NE(achievement, nullptr);
  // Taken before any call, so the comparison at the end shows whether passing the objects into the
  // script gave back each reference it took.
  const uint32_t errorCount = error->getRefCount();
  const uint32_t achievementCount = achievement->getRefCount();

  Core::kwSmartPointer<GameCenterCallback> results = make<GameCenterCallback>("Gc.Results");
  ASSERT_TRUE(results);
  raiseAll(results.get(), error, achievement);
  // Eight results were raised and one pair recorded: the other seven have no override in
  // Gc.Results.
  EXPECT_EQ(pairs(), (std::vector<Pair>{{error, achievement}}));
  // A null error must arrive as null in the first place, without moving the achievement forward.
  results->onSubmitAchievementFail(nullptr, achievement);
  EXPECT_EQ(pairs().back(), (Pair{nullptr, achievement}));

  // Emptied here so that the check below speaks for the silent subclass and the native class
  // together.
  pairs().clear();
  Core::kwSmartPointer<GameCenterCallback> silent = make<GameCenterCallback>("Gc.Silent");
  ASSERT_TRUE(silent);
  raiseAll(silent.get(), error, achievement);
  auto* plain = create<GameCenterCallback>();
  ASSERT_NE(plain, nullptr);
  raiseAll(plain, error, achievement);
  plain->release();
  EXPECT_TRUE(pairs().empty());

  EXPECT_EQ(error->getRefCount(), errorCount);
  EXPECT_EQ(achievement->getRefCount(), achievementCount);
  error->release();
  achievement->release();
}

}  // namespace
