/*
 * Checks that native callback events reach the script methods that override them and that nothing
 * else runs. The fixture starts the core and a runtime, then loads a library written in memory
 * whose script methods report an int through a static native into the list notes(). Tests raise
 * events on script objects directly, through ScriptOverride::call, or through the project and
 * online manager, and compare the list. Objects are reference counted, so several tests also check
 * that a call leaves the counts as they were.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/io/core_storage_services.h"
#include "core/object/containers/smart_pointer.h"
#include "core/object/meta/meta_function.h"
#include "core/object/meta/meta_object.h"
#include "core/object/registration/class_registration.h"
#include "core/runtime/memory/core_startup.h"
#include "framework/app/project.h"
#include "framework/callbacks/script_override.h"
#include "framework/game/game.h"
#include "online/services/loamfast/loamfast_callbacks.h"
#include "online/services/loamfast/loamfast_manager.h"
#include "online/services/loamfast/online_layer.h"
#include "script/vm/library.h"
#include "script/vm/library_loader.h"
#include "script/vm/load_resolver.h"
#include "script/vm/runtime.h"
#include "script/vm/script_memory.h"
#include "script/vm/script_meta_object.h"
#include "script/values/register_all_types.h"
#include "tools/hglwriter/hgl_writer.h"
#include "tools/hglwriter/il_builder.h"

namespace {

// Script methods report here through the static native
// kwtestCallbackNotes.Note(int).
class kwtestCallbackNotes : public DotNet::Object {
  KW_CLASS_MEMBERS(kwtestCallbackNotes, DotNet::Object, DotNet::Object, KW_NO_FIELDS)
};

// Shared by all tests in the process, so SetUp empties it. The order of the entries is the order
// in which the scripts ran.
std::vector<int>& notes() {
  static std::vector<int> list;
  return list;
}

// Note is static, so its int is parameter 0. A bool passed by a script arrives here as 0 or 1.
int nativeNote(DotNet::DotNetMethodCall* call, DotNet::DotNetThread*, DotNet::DotNetData*) {
  notes().push_back(call->_parameters[0].getInt());
  return DotNet::kDotNetExitReturnVoid;
}

void addNoteNative(Core::kwMetaObject* meta) {
  // One record with the function in its first word, matched by position with the name list, which
  // a null pointer ends. The script side calls the method Note, without the suffix.
  static const uintptr_t records[][4] = {{reinterpret_cast<uintptr_t>(&nativeNote)}};
  static const char* const names[] = {"Note_Internal", nullptr};
  meta->addMetaFunctions(records, names);
}

}  // namespace

// The class step passes addNoteNative to the registration, so that Note has a native behind it
// when a script calls it.
KW_REGISTER_CLASS(kwtestCallbackNotes, KW_NO_FIELDS, ::Core::kwMetaMeta<DotNet::kwDotNetMetaObject>{},
                  ::Core::kwOwnMetaField{}, ::Core::kwClassStep{&addNoteNative})

namespace {

using DotNet::DotNetData;

Hgl::TypeTriple t(uint32_t elementType) { return Hgl::Writer::simple(elementType); }

// The Core with the script types registered and one runtime; a library
// holding:
//   Cb.Background : DeviceCallbacks   overrides "APPLICATIONDIDENTERBACKGROUND"
//                                     (the name in another case): Note(1)
//   Cb.Silent     : DeviceCallbacks   overrides nothing
//   Cb.OnScreen   : LevelCallbacks    overrides setOnScreenEntities: Note(2)
class ScriptOverrideTest : public ::testing::Test {
 protected:
  // The order matters: the core comes first, then the script types and the native classes, then
  // the runtime, and last the library, which is loaded into that runtime and declares those
  // classes as native.
  void SetUp() override {
    Core::kwInstallCoreStorageServices();
    Core::kwCoreInit(Core::kwCoreHeaderVersion);
    DotNet::registerAllTypes();
    kwtestCallbackNotes::getClassMetaSafe();
    DeviceCallbacks::getClassMetaSafe();
    LevelCallbacks::getClassMetaSafe();
    Level::getClassMetaSafe();
    LoamfastCallbacks::getClassMetaSafe();
    DotNet::DotNetRuntime* made = DotNet::DotNetRuntime::instantiateFromPool(DotNet::getScriptPool());
    runtime = made;
    // The smart pointer has taken its own reference, so the one from creation is given back and
    // the fixture's pointer alone decides when the test lets go of the runtime.
    made->release();
    notes().clear();
    load();
  }
  // The library goes before the runtime it was loaded into, and both go before the core shuts
  // down. Left to the member destructors, they would be released after the shutdown.
  void TearDown() override {
    library = nullptr;
    runtime = nullptr;
    Core::kwCoreShutdown();
  }

  // Declares a type that the C++ side implements. script() writes the same record without the
  // native flag, for classes that exist just in the library.
  void native(Hgl::Writer& w, const char* name, const char* base = "System.Object") {
    Hgl::Type type;
    type.name = name;
    type.base = w.classType(base);
    type.native = true;
    w.addType(type);
  }
  void script(Hgl::Writer& w, const char* name, const char* base) {
    Hgl::Type type;
    type.name = name;
    type.base = w.classType(base);
    w.addType(type);
  }
  // Declares a method without a body, bound by number. The index is the position of the native in
  // its class's function list, so setOnScreenEntities is 1 because updateCamera_Internal comes
  // first. A reordered native list would bind these declarations to other functions.
  void nativeMethod(Hgl::Writer& w, const char* type, const char* name, std::vector<Hgl::TypeTriple> parameters,
                    int index) {
    Hgl::Method m;
    m.declaringType = type;
    m.name = name;
    m.parameters = std::move(parameters);
    m.returnType = t(Hgl::kVoid);
    m.flags = Hgl::kBindByIndex;
    m.methodIndex = static_cast<int16_t>(index);
    w.addMethod(m);
  }
  // Adds an override that ignores its arguments and reports a constant. The first entry of
  // parameters has to be the receiver, since the method is not static.
  void noting(Hgl::Writer& w, const char* type, const char* name, std::vector<Hgl::TypeTriple> parameters,
              int note, int noteRef) {
    Hgl::Method m;
    m.declaringType = type;
    m.name = name;
    m.parameters = std::move(parameters);
    m.returnType = t(Hgl::kVoid);
    Hgl::IlBuilder body;
    body.ldcI4(note).call(Hgl::Op::Call, Hgl::Writer::refToken(noteRef), 1, false).ret();
    m.body = body.bytes();
    // Returns from this helper alone. SetUp still continues, and GoogleTest skips the test body
    // because of the fatal failure.
    ASSERT_TRUE(body.error().empty()) << body.error();
    m.maxStack = static_cast<uint32_t>(body.maxStack());
    w.addMethod(m);
  }

  void load() {
    Hgl::Writer w;
    for (const char* name : {"System.Object", "System.String"}) native(w, name);
    native(w, "kwtestCallbackNotes");
    native(w, "DeviceCallbacks");
    native(w, "LevelCallbacks");
    native(w, "Level");
    native(w, "LoamfastCallbacks");
    const Hgl::TypeTriple device = w.classType("DeviceCallbacks");
    const Hgl::TypeTriple level = w.classType("LevelCallbacks");
    const char* events[] = {"applicationWillResignActive", "applicationDidEnterBackground",
                            "applicationWillEnterForeground", "applicationDidBecomeActive"};
    // The position in events doubles as the native index, so the array must keep the order that
    // NativeNamesInTheirOrder checks.
    for (int i = 0; i < 4; ++i) nativeMethod(w, "DeviceCallbacks", events[i], {device}, i);
    nativeMethod(w, "LevelCallbacks", "updateCamera", {level, w.classType("System.Object")}, 0);
    nativeMethod(w, "LevelCallbacks", "setOnScreenEntities", {level, w.classType("Level")}, 1);
    const Hgl::TypeTriple online = w.classType("LoamfastCallbacks");
    nativeMethod(w, "LoamfastCallbacks", "userInterfaceOpen", {online}, 0);
    nativeMethod(w, "LoamfastCallbacks", "userInterfaceClose", {online, t(Hgl::kI4)}, 1);
    // The index is 4 although this is the third declaration: it counts the natives of the class,
    // not the methods declared here.
    nativeMethod(w, "LoamfastCallbacks", "userLoggedOn", {online, t(Hgl::kBoolean)}, 4);
    script(w, "Cb.Online", "LoamfastCallbacks");
    script(w, "Cb.Background", "DeviceCallbacks");
    script(w, "Cb.Silent", "DeviceCallbacks");
    script(w, "Cb.OnScreen", "LevelCallbacks");
    Hgl::Method note;
    note.declaringType = "kwtestCallbackNotes";
    note.name = "Note";
    note.parameters = {t(Hgl::kI4)};
    note.returnType = t(Hgl::kVoid);
    // A static method has no receiver, so the int is its one parameter and the calls below pass a
    // single argument.
    note.flags = Hgl::kStatic;
    const int noteRef = w.addMethodRef(note);
    noting(w, "Cb.Background", "APPLICATIONDIDENTERBACKGROUND", {w.classType("Cb.Background")}, 1, noteRef);
    noting(w, "Cb.OnScreen", "setOnScreenEntities", {w.classType("Cb.OnScreen"), w.classType("Level")}, 2, noteRef);
    for (const char* event : {"userLoggedOn", "userInterfaceClose"}) {
      // Notes its argument.
      Hgl::Method m;
      m.declaringType = "Cb.Online";
      m.name = event;
      // The parameter type must agree with the native declaration of the same event above: a bool
      // for userLoggedOn, an int for userInterfaceClose.
      m.parameters = {w.classType("Cb.Online"),
                      t(std::string(event) == "userLoggedOn" ? Hgl::kBoolean : Hgl::kI4)};
      m.returnType = t(Hgl::kVoid);
      Hgl::IlBuilder body;
      // Argument 0 is the receiver, so argument 1 is the event's own value. A bool is an int on
      // the IL stack, which lets both events share this body.
      body.op(Hgl::Op::Ldarg1).call(Hgl::Op::Call, Hgl::Writer::refToken(noteRef), 1, false).ret();
      ASSERT_TRUE(body.error().empty()) << body.error();
      m.body = body.bytes();
      m.maxStack = static_cast<uint32_t>(body.maxStack());
      w.addMethod(m);
    }
    const Hgl::Image image = w.build();
    ASSERT_TRUE(image.error.empty()) << image.error;
    DotNet::loadLibraryFromMemory(library, image.bytes.data(), image.bytes.size(), "Callbacks.hgl", runtime.get(),
                                  nullptr, nullptr);
    ASSERT_TRUE(library);
  }

  // A new object of a script class of the library, held by the test.
  template <class T>
  Core::kwSmartPointer<T> make(const char* className) {
    Core::kwMetaObject* meta = DotNet::findScriptMetaObject(className, runtime.get());
    // Uses EXPECT because the ASSERT macros cannot be used in a function that returns a value. On
    // failure the caller gets a null pointer and has to test it.
    EXPECT_NE(meta, nullptr) << className;
    DotNetData holder;
    // The cast yields null when the script class does not derive from T, for example when a
    // LevelCallbacks class is asked for as DeviceCallbacks.
    T* made = meta != nullptr ? dynamic_cast<T*>(holder.createInstance(meta)) : nullptr;
    EXPECT_NE(made, nullptr) << className;
    return Core::kwSmartPointer<T>(made);
  }

  Core::kwSmartPointer<DotNet::DotNetRuntime> runtime;
  Core::kwSmartPointer<DotNet::DotNetLibrary> library;
};

// Only the event the script class overrides reaches it; the name matches
// although its case differs; the base class and a subclass without
// overrides run nothing.
TEST_F(ScriptOverrideTest, OnlyTheOverriddenEventRunsItsScript) {
  Core::kwSmartPointer<DeviceCallbacks> background = make<DeviceCallbacks>("Cb.Background");
  ASSERT_TRUE(background);
  // The object's meta object is the very one that a lookup by name returns.
  EXPECT_EQ(background->getMeta(), DotNet::findScriptMetaObject("Cb.Background", runtime.get()));
  background->applicationWillResignActive();
  background->applicationWillEnterForeground();
  background->applicationDidBecomeActive();
  // Checked before the overridden event is raised, so a note from one of the other three cannot be
  // mistaken for its note.
  EXPECT_TRUE(notes().empty());
  background->applicationDidEnterBackground();
  EXPECT_EQ(notes(), std::vector<int>{1});
  // A third spelling of the name, and a direct call, which reports by its result that a script
  // ran. The last argument is the native default, which lets call tell an override from the
  // inherited method.
  EXPECT_TRUE(ScriptOverride::call(background.get(), "ApplicationDidEnterBackground",
                                   &DeviceCallbacks::applicationDidEnterBackground_Internal));
  EXPECT_EQ(notes(), (std::vector<int>{1, 1}));

  notes().clear();
  Core::kwSmartPointer<DeviceCallbacks> silent = make<DeviceCallbacks>("Cb.Silent");
  ASSERT_TRUE(silent);
  // The method found is the native default: nothing is called.
  EXPECT_FALSE(ScriptOverride::call(silent.get(), "applicationDidEnterBackground",
                                    &DeviceCallbacks::applicationDidEnterBackground_Internal));
  silent->applicationDidEnterBackground();
  // An object of the native class itself, with no script class behind it. The test owns the
  // reference from creation and releases it at the end.
  DeviceCallbacks* base = static_cast<DeviceCallbacks*>(DeviceCallbacks::getClassMetaSafe()->createInstance(nullptr));
  ASSERT_NE(base, nullptr);
  for (DeviceCallbacks* callbacks : {base}) {
    callbacks->applicationWillResignActive();
    callbacks->applicationDidEnterBackground();
    callbacks->applicationWillEnterForeground();
    callbacks->applicationDidBecomeActive();
  }
  EXPECT_TRUE(notes().empty());
  base->release();
}

// A name that differs in more than case, an argument count that does not
// fit and a null object find nothing; arguments handed to a call that runs
// nothing are still released.
TEST_F(ScriptOverrideTest, MismatchesRunNothingAndReleaseTheArguments) {
  Core::kwSmartPointer<DeviceCallbacks> background = make<DeviceCallbacks>("Cb.Background");
  ASSERT_TRUE(background);
  Level* level = static_cast<Level*>(Level::getClassMetaSafe()->createInstance(nullptr));
  ASSERT_NE(level, nullptr);
  const unsigned before = level->getRefCount();
  // Each row is wrong in one respect: an extra letter, one argument too many, no object, or an
  // object whose class lacks the event. The count also decides whether the argument is handed
  // over.
  struct Case {
    Core::kwObject* self;
    const char* name;
    int count;
  } cases[] = {
      {background.get(), "applicationDidEnterBackgroundX", 0},
      {background.get(), "applicationDidEnterBackground", 1},
      {nullptr, "applicationDidEnterBackground", 0},
      {level, "applicationDidEnterBackground", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The wrapped argument holds its own reference to the level, hence the count of one more.
    DotNetData argument = ScriptOverride::object(level);
    EXPECT_EQ(level->getRefCount(), before + 1);
    EXPECT_FALSE(ScriptOverride::call(c.self, c.name, nullptr, c.count > 0 ? &argument : nullptr, c.count));
    if (c.count > 0) {
      // Although no script ran, the call has already dropped the argument's reference, so
      // ownership passes with the call and not with its success.
      EXPECT_EQ(level->getRefCount(), before);
    }
    // For a count of 0 the call did not receive the argument, so its reference is dropped here.
    // After the row with one argument this must change nothing, which the final count confirms.
    argument.release();
  }
  EXPECT_TRUE(notes().empty());
  EXPECT_EQ(level->getRefCount(), before);
  level->release();
}

// The level reaches the script with a reference of its own for the call:
// its count is the same afterwards.
TEST_F(ScriptOverrideTest, ObjectArgumentsKeepTheirCounts) {
  Core::kwSmartPointer<LevelCallbacks> onScreen = make<LevelCallbacks>("Cb.OnScreen");
  ASSERT_TRUE(onScreen);
  Level* level = static_cast<Level*>(Level::getClassMetaSafe()->createInstance(nullptr));
  ASSERT_NE(level, nullptr);
  const unsigned before = level->getRefCount();
  onScreen->setOnScreenEntities(level);
  // Raised twice so that a reference lost or gained per call would add up, and so that the second
  // call shows the first left the level usable.
  onScreen->setOnScreenEntities(level);
  EXPECT_EQ(notes(), (std::vector<int>{2, 2}));
  EXPECT_EQ(level->getRefCount(), before);
  onScreen->updateCamera(nullptr);  // not overridden
  EXPECT_EQ(notes(), (std::vector<int>{2, 2}));
  level->release();
}

// Without a project, or with a chain that stops anywhere, the raisers find
// no callbacks, and asking never makes the project.
// The online manager's events reach a script class that overrides only
// userLoggedOn with its flag, and nothing else; before a project nothing
// is called.
TEST_F(ScriptOverrideTest, TheOnlineManagerCallsOnlyTheOverride) {
  struct Layer : OnlineLayer {
    bool isStarted() override { return true; }
    int32_t getUserConnectionStatus() override { return status; }
    int32_t getLogonRewardFlag(bool* flag) override {
      *flag = true;
      return 0;
    }
    int32_t status = 0;
  } layer;
  // The layer is a local object, so the pointer has to be cleared again before the test returns.
  setOnlineLayer(&layer);
  LoamfastManager* online = LoamfastManager::getInstance();
  // Each refresh in this test uses a new status, 3, then 4, then 1, because the manager acts on a
  // change.
  layer.status = 3;
  online->refreshConnectionStatus();  // no project yet
  EXPECT_TRUE(notes().empty());

  Project* project = Project::getInstance();
  ProjectData* data = static_cast<ProjectData*>(ProjectData::getClassMetaSafe()->createInstance(nullptr));
  project->setProjectData(data);
  auto* manager = static_cast<CallbackManager*>(CallbackManager::getClassMetaSafe()->createInstance(nullptr));
  // The test does not release the manager later: its reference from creation goes to the project
  // data with this assignment.
  data->_callbackManager = manager;
  Core::kwSmartPointer<LoamfastCallbacks> callbacks = make<LoamfastCallbacks>("Cb.Online");
  ASSERT_TRUE(callbacks);
  // The manager's field gets a reference of its own, beside the one the smart pointer gives up at
  // the end of the test.
  Core::kwObjectAddRef(callbacks.get());
  manager->_loamfastCallbacks = callbacks.get();
  layer.status = 4;
  online->refreshConnectionStatus();  // changed and logged on
  // Cb.Online overrides userLoggedOn and userInterfaceClose, so an event kind that raised either
  // of them would add a second note and fail the comparison below.
  for (uint32_t kind : {5u, 6u, 14u, 15u, 16u, 20u, 24u, 25u, 28u, 31u, 32u}) online->handleOnlineEvent(kind);
  layer.status = 1;
  online->refreshConnectionStatus();  // changed and logged off
  // The single 1 is the true passed at logon. Neither the refresh before the project existed nor
  // the logoff left a note.
  EXPECT_EQ(notes(), std::vector<int>{1});
  // The project lets go of its data first, then the test drops its own reference, and last the
  // manager forgets the local layer.
  project->deinitialize();
  data->release();
  setOnlineLayer(nullptr);
}

// Builds the chain of project, project data, callback manager and callbacks one link at a time and
// asks for the callbacks at each stage. They are found once the last link is in place.
TEST_F(ScriptOverrideTest, NoProjectDropsTheEvent) {
  EXPECT_EQ(findProjectDeviceCallbacks(), nullptr);
  EXPECT_EQ(findProjectLevelCallbacks(), nullptr);
  // Shows that the two lookups above did not create a project. It has to come before getInstance,
  // which does.
  EXPECT_EQ(Project::findInstance(), nullptr);

  Project* project = Project::getInstance();
  ASSERT_NE(project, nullptr);
  EXPECT_EQ(findProjectDeviceCallbacks(), nullptr);
  ProjectData* data = static_cast<ProjectData*>(ProjectData::getClassMetaSafe()->createInstance(nullptr));
  project->setProjectData(data);
  EXPECT_EQ(findProjectDeviceCallbacks(), nullptr);  // no callback manager
  auto* manager = static_cast<CallbackManager*>(CallbackManager::getClassMetaSafe()->createInstance(nullptr));
  data->_callbackManager = manager;
  // The manager exists now, but its level callbacks are unset, so the lookup still answers null.
  EXPECT_EQ(findProjectLevelCallbacks(), nullptr);
  Core::kwSmartPointer<DeviceCallbacks> background = make<DeviceCallbacks>("Cb.Background");
  Core::kwObjectAddRef(background.get());
  manager->_deviceCallbacks = background.get();
  // Fatal on failure, because the next line calls through the returned pointer.
  ASSERT_EQ(findProjectDeviceCallbacks(), background.get());
  findProjectDeviceCallbacks()->applicationDidEnterBackground();
  EXPECT_EQ(notes(), std::vector<int>{1});
  project->deinitialize();
  // The data is still alive here through the test's own reference, so the null comes from the
  // project having been shut down.
  EXPECT_EQ(findProjectDeviceCallbacks(), nullptr);
  data->release();
}

TEST_F(ScriptOverrideTest, NativeNamesInTheirOrder) {
  // The order is part of the expectation, because library declarations bind to these natives by
  // index. An empty list means that the class has no natives at all.
  struct Expected {
    const char* className;
    std::vector<std::string> names;
  } expected[] = {
      {"DeviceCallbacks",
       {"applicationWillResignActive_Internal", "applicationDidEnterBackground_Internal",
        "applicationWillEnterForeground_Internal", "applicationDidBecomeActive_Internal"}},
      {"LevelCallbacks", {"updateCamera_Internal", "setOnScreenEntities_Internal"}},
      {"CallbackManager", {}},
  };
  // SetUp does not register this class, so it is done here, before the lookup by name.
  CallbackManager::getClassMetaSafe();
  for (const Expected& e : expected) {
    Core::kwMetaObject* meta = Core::kwFindMetaObject(e.className);
    ASSERT_NE(meta, nullptr) << e.className;
    // Native classes with callbacks need a meta object of the script kind, or script classes could
    // not derive from them.
    EXPECT_NE(DotNet::asScriptMeta(meta), nullptr) << e.className;
    std::vector<std::string> names;
    for (int i = 0; i < meta->getMetaFunctionCount(); ++i) {
      names.emplace_back(meta->getMetaFunctionByIndex(i)->_functionName.c_str());
    }
    EXPECT_EQ(names, e.names) << e.className;
  }
}

}  // namespace

// The online events pass their bool and close reason to the script; the
// events it does not override run nothing.
TEST_F(ScriptOverrideTest, OnlineEventsCarryTheirArguments) {
  Core::kwSmartPointer<LoamfastCallbacks> online = make<LoamfastCallbacks>("Cb.Online");
  ASSERT_TRUE(online);
  online->userInterfaceOpen();
  online->userLoggedOff();
  EXPECT_TRUE(notes().empty());
  online->userLoggedOn(true);
  online->userLoggedOn(false);
  online->userInterfaceClose(LF_UI_CLOSE_CANCEL);
  // True and false arrive as 1 and 0, and the close reason as its enumerator value, 3. The two
  // events raised first left nothing.
  EXPECT_EQ(notes(), (std::vector<int>{1, 0, 3}));
}
