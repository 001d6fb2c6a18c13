/*
 * Runs small script methods through the engine's component classes and checks when they are
 * called, how they wait and what they let go of. SetUp brings up the core, a runtime and a library
 * that load assembles in memory from hand-written instructions. Scripts report through two native
 * functions into the lists notes and kept, which the tests read back. Time stands still unless a
 * test moves the tick source, and a script thread started here makes progress when updateThreads
 * is called, so frames and seconds are under the test's control.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/io/core_storage_services.h"
#include "core/object/containers/smart_pointer.h"
#include "core/object/registration/class_registration.h"
#include "core/runtime/memory/core_startup.h"
#include "core/runtime/platform/system_time.h"
#include "core/runtime/platform/time_arithmetic.h"
#include "core/object/meta/meta_function.h"
#include "framework/callbacks/script_messages.h"
#include "framework/entity/entity.h"
#include "script/vm/library.h"
#include "script/vm/library_loader.h"
#include "script/vm/load_resolver.h"
#include "script/vm/method_definition.h"
#include "script/vm/method_tables.h"
#include "script/vm/runtime.h"
#include "script/vm/script_memory.h"
#include "script/vm/script_meta_object.h"
#include "script/vm/thread.h"
#include "scripting/component/dotnet_component.h"
#include "scripting/component/script_flow.h"
#include "scripting/manager/script_services.h"
#include "script/values/dotnet_pools.h"
#include "script/values/register_all_types.h"
#include "script/values/script_values.h"
#include "tests/support/report_capture.h"
#include "tools/hglwriter/hgl_writer.h"
#include "tools/hglwriter/il_builder.h"

namespace {

// What the scripts report through the static natives of
// kwtestScriptNotes: Note(int) and Keep(object).
struct Kept {
  // Kept as a bare address without a reference. It may be compared at any time, but may be read
  // only while something else holds the object.
  Core::kwObject* object = nullptr;
  // Stays at -1 when the object is not a Duration.
  float seconds = -1.0f;
};

// Both lists live as long as the process, which is why SetUp clears them before each test.
std::vector<int>& notes() {
  static std::vector<int> list;
  return list;
}
std::vector<Kept>& kept() {
  static std::vector<Kept> list;
  return list;
}

class kwtestScriptNotes : public DotNet::Object {
  KW_CLASS_MEMBERS(kwtestScriptNotes, DotNet::Object, DotNet::Object, KW_NO_FIELDS)
};

// Note is static in the script, so slot 0 is the int itself and not an object the method is called
// on.
int nativeNote(DotNet::DotNetMethodCall* call, DotNet::DotNetThread*, DotNet::DotNetData*) {
  notes().push_back(call->_parameters[0].getInt());
  return DotNet::kDotNetExitReturnVoid;
}

int nativeKeep(DotNet::DotNetMethodCall* call, DotNet::DotNetThread*, DotNet::DotNetData*) {
  Kept k;
  k.object = reinterpret_cast<Core::kwObject*>(static_cast<uintptr_t>(call->_parameters[0].getPayload()));
  // The seconds are copied during the call, because the duration goes back to its pool afterwards
  // and may carry another value by the time a test looks. The cast gives null for other classes
  // and for a null object.
  if (auto* duration = dynamic_cast<Duration*>(k.object)) k.seconds = duration->_storage;
  kept().push_back(k);
  return DotNet::kDotNetExitReturnVoid;
}

void addNotes(Core::kwMetaObject* meta) {
  // Rows and names run in parallel, and the null name ends the list. A row has four words, of
  // which the first holds the function's address and the rest are zero. The scripts call these as
  // Note and Keep, without the suffix.
  static const uintptr_t records[][4] = {{reinterpret_cast<uintptr_t>(&nativeNote)},
                                          {reinterpret_cast<uintptr_t>(&nativeKeep)}};
  static const char* const names[] = {"Note_Internal", "Keep_Internal", nullptr};
  meta->addMetaFunctions(records, names);
}

// A clock the test moves by hand.
struct ManualTicks : Core::kwTickSource {
  uint64_t now = 0;
  uint64_t readTicks() override { return now; }
  uint64_t getTicksPerSecond() override { return 1000000; }
  void advance(double seconds) { now += static_cast<uint64_t>(seconds * 1e6); }
};

}  // namespace

KW_REGISTER_CLASS(kwtestScriptNotes, KW_NO_FIELDS, ::Core::kwMetaMeta<DotNet::kwDotNetMetaObject>{},
                  ::Core::kwOwnMetaField{}, ::Core::kwClassStep{&addNotes})

namespace {

using DotNet::DotNetData;

Hgl::TypeTriple t(uint32_t elementType) { return Hgl::Writer::simple(elementType); }

// Indices of the script component's natives (their registration order).
enum ComponentNative { kWaitFrame = 0, kWait = 1, kOnInitialize = 2, kOnStart = 5, kOnUpdate = 12 };

// The Core with the script types, one runtime and a library of:
//   Sc.UpdateOnly : DotNetComponent  "ONUPDATE"(Duration): Keep(duration)
//   Sc.StartWaits : DotNetComponent  onStart: waitFrame(); Note(7)
//   Sc.Waiter     : DotNetComponent  Frame: waitFrame(); Note(2)
//                                    Seconds: wait(0.5); Note(3)
//   Sc.Flow                          static Frames(int): YieldFrames(n); Note(1)
//                                    static Seconds(float): YieldSeconds(t); Note(4)
class ScriptComponentTest : public ::testing::Test {
 protected:
  // The steps build on one another: the core before the clock and the class registrations, the
  // classes before the library that names them as native types, and the runtime before load, which
  // hands it to the loader. The getClassMetaSafe calls are there to have the classes ready by
  // then; their results are dropped.
  void SetUp() override {
    Core::kwInstallCoreStorageServices();
    Core::kwCoreInit(Core::kwCoreHeaderVersion);
    Core::kwSystemTime::initialize(&ticks);
    DotNet::registerAllTypes();
    kwtestScriptNotes::getClassMetaSafe();
    DotNetComponent::getClassMetaSafe();
    ScriptFlow::getClassMetaSafe();
    YieldObject::getClassMetaSafe();
    Entity::getClassMetaSafe();
    DotNetNotificationProcessor::getClassMetaSafe();
    KeyValuePairList::getClassMetaSafe();
    DotNetMessage::getClassMetaSafe();
    pools = DotNetPools::getInstance();
    DotNet::DotNetRuntime* made = DotNet::DotNetRuntime::instantiateFromPool(DotNet::getScriptPool());
    runtime = made;
    // The member runtime has taken a reference of its own by now, so the one from the pool call is
    // given back and the smart pointer is left to own it.
    made->release();
    notes().clear();
    kept().clear();
    load();
  }
  void TearDown() override {
    // Taken down in reverse: the library was loaded into the runtime, the runtime came from the
    // script pool, and all of it needs the core until the end.
    library = nullptr;
    runtime = nullptr;
    if (pools != nullptr) pools->release();
    Core::kwCoreShutdown();
    // ticks is a member of the fixture and dies with it, so the clock must not keep its address.
    Core::kwSystemTime::initialize(nullptr);
  }

  static void type(Hgl::Writer& w, const char* name, const char* base, bool native) {
    Hgl::Type ty;
    ty.name = name;
    ty.base = w.classType(base);
    ty.native = native;
    w.addType(ty);
  }
  // Describes a native method, tied to its function by the index in the class's table. For an
  // instance method the caller lists the class itself as the first parameter; a static one starts
  // with its real arguments.
  static Hgl::Method bound(const char* declaring, const char* name, std::vector<Hgl::TypeTriple> parameters,
                           int index, bool isStatic) {
    Hgl::Method m;
    m.declaringType = declaring;
    m.name = name;
    m.parameters = std::move(parameters);
    m.returnType = t(Hgl::kVoid);
    m.flags = static_cast<uint16_t>(Hgl::kBindByIndex | (isStatic ? Hgl::kStatic : 0));
    m.methodIndex = static_cast<int16_t>(index);
    return m;
  }
  static void scripted(Hgl::Writer& w, const char* declaring, const char* name, std::vector<Hgl::TypeTriple> parameters,
                       bool isStatic, Hgl::IlBuilder& body) {
    Hgl::Method m;
    m.declaringType = declaring;
    m.name = name;
    m.parameters = std::move(parameters);
    m.returnType = t(Hgl::kVoid);
    m.flags = isStatic ? Hgl::kStatic : 0;
    ASSERT_TRUE(body.error().empty()) << body.error();
    m.body = body.bytes();
    m.maxStack = static_cast<uint32_t>(body.maxStack());
    w.addMethod(m);
  }

  // Builds the image in steps: types with their native methods, then references to the methods the
  // bodies call, then the bodies, which embed the tokens of those references.
  void load() {
    Hgl::Writer w;
    type(w, "System.Object", "System.Object", true);
    type(w, "System.String", "System.Object", true);
    type(w, "kwtestScriptNotes", "System.Object", true);
    type(w, "DotNetComponent", "System.Object", true);
    type(w, "Duration", "System.Object", true);
    type(w, "ScriptFlow", "System.Object", true);
    const Hgl::TypeTriple component = w.classType("DotNetComponent");
    const Hgl::TypeTriple duration = w.classType("Duration");
    w.addMethod(bound("DotNetComponent", "waitFrame", {component}, kWaitFrame, false));
    w.addMethod(bound("DotNetComponent", "wait", {component, t(Hgl::kR4)}, kWait, false));
    w.addMethod(bound("DotNetComponent", "onInitialize", {component}, kOnInitialize, false));
    w.addMethod(bound("DotNetComponent", "onStart", {component}, kOnStart, false));
    w.addMethod(bound("DotNetComponent", "onUpdate", {component, duration}, kOnUpdate, false));
    w.addMethod(bound("ScriptFlow", "YieldFrames", {t(Hgl::kI4)}, 0, true));
    w.addMethod(bound("ScriptFlow", "YieldSeconds", {t(Hgl::kR4)}, 1, true));
    type(w, "Sc.UpdateOnly", "DotNetComponent", false);
    type(w, "Sc.StartWaits", "DotNetComponent", false);
    type(w, "Sc.Waiter", "DotNetComponent", false);
    type(w, "Sc.Flow", "System.Object", false);
    type(w, "DotNetNotificationProcessor", "System.Object", true);
    type(w, "KeyValuePairList", "System.Object", true);
    const Hgl::TypeTriple processor = w.classType("DotNetNotificationProcessor");
    w.addMethod(bound("DotNetNotificationProcessor", "processUserInfo", {processor, w.classType("KeyValuePairList")}, 0,
                      false));
    type(w, "Sc.Processor", "DotNetNotificationProcessor", false);
    type(w, "DotNetMessage", "System.Object", true);
    type(w, "Sc.Ping", "DotNetMessage", false);
    type(w, "Sc.Pong", "DotNetMessage", false);
    type(w, "Sc.QuietProcessor", "DotNetNotificationProcessor", false);

    Hgl::Method note;
    note.declaringType = "kwtestScriptNotes";
    note.name = "Note";
    note.parameters = {t(Hgl::kI4)};
    note.returnType = t(Hgl::kVoid);
    note.flags = Hgl::kStatic;
    const int noteRef = w.addMethodRef(note);
    Hgl::Method keep = note;
    keep.name = "Keep";
    keep.parameters = {w.classType("System.Object")};
    const int keepRef = w.addMethodRef(keep);
    const int waitFrameRef = w.addMethodRef(bound("DotNetComponent", "waitFrame", {component}, 0, false));
    // The index 0 does not choose the native here: wait stands at 1 in its definition above and is
    // still reached through this reference with 0.
    const int waitRef = w.addMethodRef(bound("DotNetComponent", "wait", {component, t(Hgl::kR4)}, 0, false));
    const int framesRef = w.addMethodRef(bound("ScriptFlow", "YieldFrames", {t(Hgl::kI4)}, 0, true));
    const int secondsRef = w.addMethodRef(bound("ScriptFlow", "YieldSeconds", {t(Hgl::kR4)}, 0, true));
    auto ref = [](int index) { return Hgl::Writer::refToken(index); };
    auto constructorRef = [&](std::vector<Hgl::TypeTriple> parameters) {
      Hgl::Method m;
      m.declaringType = "Duration";
      m.name = ".ctor";
      // A constructor takes the object under construction as its first parameter, ahead of the
      // real arguments, so the overloads differ from the second entry on.
      m.parameters = {duration};
      m.parameters.insert(m.parameters.end(), parameters.begin(), parameters.end());
      m.returnType = t(Hgl::kVoid);
      m.flags = Hgl::kConstructor;
      return w.addMethodRef(m);
    };
    const int secondsCtorRef = constructorRef({t(Hgl::kR4)});
    const int copyCtorRef = constructorRef({duration});
    const int unknownCtorRef = constructorRef({t(Hgl::kI4)});

    {
      Hgl::IlBuilder b;
      // Argument 0 is the component, argument 1 the duration. The number and the flag after a
      // token tell the builder how many values the call takes from the stack and whether it leaves
      // one.
      b.op(Hgl::Op::Ldarg1).call(Hgl::Op::Call, ref(keepRef), 1, false).ret();
      scripted(w, "Sc.UpdateOnly", "ONUPDATE", {w.classType("Sc.UpdateOnly"), duration}, false, b);
    }
    {
      Hgl::IlBuilder b;
      // Note(7) comes after the wait, so a 7 in the list would prove that the script went on.
      b.op(Hgl::Op::Ldarg0).call(Hgl::Op::Call, ref(waitFrameRef), 1, false);
      b.ldcI4(7).call(Hgl::Op::Call, ref(noteRef), 1, false).ret();
      scripted(w, "Sc.StartWaits", "onStart", {w.classType("Sc.StartWaits")}, false, b);
    }
    {
      Hgl::IlBuilder b;
      b.op(Hgl::Op::Ldarg0).call(Hgl::Op::Call, ref(waitFrameRef), 1, false);
      b.ldcI4(2).call(Hgl::Op::Call, ref(noteRef), 1, false).ret();
      scripted(w, "Sc.Waiter", "Frame", {w.classType("Sc.Waiter")}, false, b);
    }
    {
      Hgl::IlBuilder b;
      b.op(Hgl::Op::Ldarg0).opFloat(Hgl::Op::LdcR4, 0.5f).call(Hgl::Op::Call, ref(waitRef), 2, false);
      b.ldcI4(3).call(Hgl::Op::Call, ref(noteRef), 1, false).ret();
      scripted(w, "Sc.Waiter", "Seconds", {w.classType("Sc.Waiter")}, false, b);
    }
    {
      Hgl::IlBuilder b;
      b.op(Hgl::Op::Ldarg0).call(Hgl::Op::Call, ref(framesRef), 1, false);
      b.ldcI4(1).call(Hgl::Op::Call, ref(noteRef), 1, false).ret();
      scripted(w, "Sc.Flow", "Frames", {t(Hgl::kI4)}, true, b);
    }
    {
      Hgl::IlBuilder b;
      b.op(Hgl::Op::Ldarg0).call(Hgl::Op::Call, ref(secondsRef), 1, false);
      b.ldcI4(4).call(Hgl::Op::Call, ref(noteRef), 1, false).ret();
      scripted(w, "Sc.Flow", "Seconds", {t(Hgl::kR4)}, true, b);
    }
    {
      Hgl::IlBuilder b;
      b.op(Hgl::Op::Ldarg1).call(Hgl::Op::Call, ref(keepRef), 1, false).ret();
      scripted(w, "Sc.Processor", "processUserInfo", {w.classType("Sc.Processor"), w.classType("KeyValuePairList")},
               false, b);
    }
    {
      Hgl::IlBuilder b;
      // The message is used after the wait, so it shows that the arguments of a waiting handler
      // are kept until it goes on.
      b.op(Hgl::Op::Ldarg0).call(Hgl::Op::Call, ref(waitFrameRef), 1, false);
      b.op(Hgl::Op::Ldarg1).call(Hgl::Op::Call, ref(keepRef), 1, false);
      b.ldcI4(9).call(Hgl::Op::Call, ref(noteRef), 1, false).ret();
      scripted(w, "Sc.Waiter", "onPing", {w.classType("Sc.Waiter"), w.classType("Sc.Ping")}, false, b);
    }
    {
      // new Duration(0.5f), new Duration(that), new Duration(7): kept after each.
      Hgl::IlBuilder b;
      // Newobj leaves the new duration on the stack. Dup makes a second reference to it: the first
      // Keep uses up one, and the copy constructor takes the other as its argument.
      b.opFloat(Hgl::Op::LdcR4, 0.5f).call(Hgl::Op::Newobj, ref(secondsCtorRef), 1, true);
      b.op(Hgl::Op::Dup).call(Hgl::Op::Call, ref(keepRef), 1, false);
      b.call(Hgl::Op::Newobj, ref(copyCtorRef), 1, true).call(Hgl::Op::Call, ref(keepRef), 1, false);
      b.ldcI4(7).call(Hgl::Op::Newobj, ref(unknownCtorRef), 1, true).call(Hgl::Op::Call, ref(keepRef), 1, false);
      b.ret();
      scripted(w, "Sc.Flow", "Make", {}, true, b);
    }
    const Hgl::Image image = w.build();
    ASSERT_TRUE(image.error.empty()) << image.error;
    DotNet::loadLibraryFromMemory(library, image.bytes.data(), image.bytes.size(), "Components.hgl", runtime.get(),
                                  nullptr, nullptr);
    ASSERT_TRUE(library);
  }

  // A new object of a script class of the library, held by the test.
  template <class T = DotNetComponent>
  Core::kwSmartPointer<T> make(const char* className) {
    Core::kwMetaObject* meta = DotNet::findScriptMetaObject(className, runtime.get());
    EXPECT_NE(meta, nullptr) << className;
    // createInstance puts the new object's reference into holder, which drops it on return; the
    // smart pointer has taken its own by then, so the caller ends up with a count of 1. An object
    // that is not a T gives an empty pointer along with a test failure.
    DotNetData holder;
    auto* made = meta != nullptr ? dynamic_cast<T*>(holder.createInstance(meta)) : nullptr;
    EXPECT_NE(made, nullptr) << className;
    return Core::kwSmartPointer<T>(made);
  }

  DotNet::DotNetMethodDefinition* method(const char* className, const char* name) {
    auto* meta = DotNet::asScriptMeta(DotNet::findScriptMetaObject(className, runtime.get()));
    return meta != nullptr ? DotNet::findMethod(meta, name, nullptr) : nullptr;
  }

  // A persistent thread running className.name; set fills its arguments.
  template <class Set>
  DotNet::DotNetThread* start(const char* className, const char* name, Set set) {
    DotNet::DotNetMethodDefinition* m = method(className, name);
    EXPECT_NE(m, nullptr) << name;
    if (m == nullptr) return nullptr;
    DotNet::DotNetThread* thread = runtime->createThread(library.get());
    // Pushing the call runs nothing; the script first runs at the next updateThreads, after set
    // has filled the slots. The returned thread may be used only while it still runs or waits, as
    // a finished one is removed from the runtime.
    DotNet::DotNetMethodCall* frame = thread != nullptr ? thread->pushCall(m, nullptr, nullptr) : nullptr;
    EXPECT_NE(frame, nullptr);
    if (frame != nullptr) set(frame->_parameters);
    return thread;
  }

  // Resumes the threads until note shows or frames run out: the frame of
  // the note (1 = the first run), or 0.
  int framesUntil(int note, int frames, double secondsPerFrame = 0.0) {
    // The clock moves after a pass, not before it, so pass n runs at (n - 1) * secondsPerFrame
    // from the start. Old notes are not cleared here: a caller that looks for the same number
    // twice has to clear the list in between, or the first pass would match at once.
    for (int frame = 1; frame <= frames; ++frame) {
      DotNet::updateThreads(runtime.get());
      for (int n : notes()) {
        if (n == note) return frame;
      }
      ticks.advance(secondsPerFrame);
    }
    return 0;
  }

  ManualTicks ticks;
  DotNetPools* pools = nullptr;
  Core::kwSmartPointer<DotNet::DotNetRuntime> runtime;
  Core::kwSmartPointer<DotNet::DotNetLibrary> library;
};

// Only the overridden method runs, found in any letter case; its Duration
// holds the frame's seconds and is back with its pool alone afterwards.
TEST_F(ScriptComponentTest, OnlyOverriddenOperationsRunAndTheDurationGoesBack) {
  Core::kwSmartPointer<DotNetComponent> c = make("Sc.UpdateOnly");
  ASSERT_TRUE(c);
  EXPECT_EQ(c->getMeta(), DotNet::findScriptMetaObject("Sc.UpdateOnly", runtime.get()));
  // The counter is static and carries over from earlier calls, so the test compares differences.
  const long before = DotNetComponent::getScriptCallCount();
  c->onCreate();
  c->onInitialize();
  c->onStart();
  c->onSystemUpdate(0.25f);
  c->onComponentAdded(c.get());
  // Sc.UpdateOnly overrides none of the five operations above, so neither a script call nor a kept
  // object may come from them.
  EXPECT_TRUE(kept().empty());
  EXPECT_EQ(DotNetComponent::getScriptCallCount(), before);
  c->onUpdate(1.0f / 30.0f);
  ASSERT_EQ(kept().size(), 1u);
  EXPECT_FLOAT_EQ(kept()[0].seconds, 1.0f / 30.0f);
  ASSERT_NE(kept()[0].object, nullptr);
  EXPECT_EQ(kept()[0].object->getRefCount(), 1u) << "only the pool holds the duration";
  EXPECT_EQ(DotNetComponent::getScriptCallCount(), before + 1);

  // The script component class itself is abstract.
  EXPECT_EQ(DotNetComponent::getClassMetaSafe()->createInstance(nullptr), nullptr);
}

// A script that waits inside an override call is reported and ends there;
// nothing after the wait runs, and nothing it saved is left behind.
TEST_F(ScriptComponentTest, AWaitInsideAnOverrideCallEndsIt) {
  Core::kwSmartPointer<DotNetComponent> c = make("Sc.StartWaits");
  ASSERT_TRUE(c);
  Core::kwReportCapture capture;
  // Called twice to show that the second suspension ends the same way but adds no second report.
  c->onStart();
  c->onStart();
  DotNet::updateThreads(runtime.get());
  EXPECT_TRUE(notes().empty());
  int reported = 0;
  for (const auto& report : capture.reports()) reported += report.text.find("onStart") != std::string::npos ? 1 : 0;
  EXPECT_EQ(reported, 1) << "the suspension is reported once for the method";
  EXPECT_EQ(runtime->getThreadCount(), 0);
  EXPECT_EQ(c->getRefCount(), 1u) << "the saved frames let go of the component";
}

// YieldFrames n: the frame in which the script goes on (1 = at once).
TEST_F(ScriptComponentTest, YieldFramesCountsFrames) {
  struct Case {
    int count;
    int frame;
  };
  // The running frame counts as the first, so 1 goes on at once and 3 in the third frame. 0 is no
  // shortcut: it goes on one frame later than 1, while -1 goes on at once.
  for (const Case k : {Case{1, 1}, Case{2, 2}, Case{3, 3}, Case{0, 2}, Case{-1, 1}}) {
    notes().clear();
    ASSERT_NE(start("Sc.Flow", "Frames", [&](DotNetData* a) { a[0].setInt(k.count); }), nullptr);
    EXPECT_EQ(framesUntil(1, 6), k.frame) << "YieldFrames(" << k.count << ")";
    DotNet::updateThreads(runtime.get());
    EXPECT_EQ(runtime->getThreadCount(), 0);
  }
}

// YieldSeconds on the hand-moved clock, also across the end of the ring.
TEST_F(ScriptComponentTest, YieldSecondsWaitsForTheClock) {
  ASSERT_NE(start("Sc.Flow", "Seconds", [](DotNetData* a) { a[0].setFloat(0.0f); }), nullptr);
  EXPECT_EQ(framesUntil(4, 3, 0.1), 1) << "0 seconds go on at once";

  for (double origin : {5.0, 16383.8}) {
    notes().clear();
    // Time runs on a ring of 16384 seconds: 16383.8 + 0.5 is 16384.3 and wraps to 0.3, so the
    // second round ends its wait beyond the wrap, while 5.0 stays clear of it.
    ticks.now = static_cast<uint64_t>(origin * 1e6);
    ASSERT_NE(start("Sc.Flow", "Seconds", [](DotNetData* a) { a[0].setFloat(0.5f); }), nullptr);
    // Frames at 0, 0.2, 0.4, 0.6 seconds after the call.
    EXPECT_EQ(framesUntil(4, 8, 0.2), 4) << "from " << origin;
    EXPECT_EQ(runtime->getThreadCount(), 0);
  }
}

TEST_F(ScriptComponentTest, TheTimeRingWrapsAndComparesTheShortWay) {
  // 16383.9 + 0.2 is 16384.1, which wraps to 0.1. Just below 16384 neighbouring floats lie about
  // 0.001 apart, so the result can be off by that much.
  EXPECT_NEAR(ScriptTime::ringAdd(16383.9f, 0.2f), 0.1f, 1e-3f);
  EXPECT_FLOAT_EQ(ScriptTime::ringAdd(1.0f, 2.0f), 3.0f);
  // The first argument is the present time, the second the target. From 16383.9 to 0.1 is 0.2
  // forward across the wrap, so the target counts as passed; the other way round it is still 0.2
  // ahead.
  EXPECT_TRUE(ScriptTime::hasReached(0.1f, 16383.9f));
  EXPECT_FALSE(ScriptTime::hasReached(16383.9f, 0.1f));
  EXPECT_TRUE(ScriptTime::hasReached(0.5f, 0.5f));
  EXPECT_FALSE(ScriptTime::hasReached(0.4f, 0.5f));
}

// waitFrame and wait go on while the component has its entity and end the
// thread once it is gone; a wait ends with the thread's wait object gone.
TEST_F(ScriptComponentTest, WaitsOfAComponentEndWithItsEntity) {
  Core::kwSmartPointer<DotNetComponent> c = make("Sc.Waiter");
  ASSERT_TRUE(c);
  Core::kwSmartPointer<Entity> entity(Entity::instantiateFromPool(nullptr));
  // The smart pointer holds its own reference by now, so the one that came with the new entity is
  // given back.
  entity->release();
  c->_entity = entity.get();

  DotNet::DotNetThread* thread = start("Sc.Waiter", "Frame", [&](DotNetData* a) { a[0].setObject(c.get(), true); });
  ASSERT_NE(thread, nullptr);
  EXPECT_EQ(framesUntil(2, 3), 2) << "waitFrame goes on in the next frame";

  notes().clear();
  thread = start("Sc.Waiter", "Seconds", [&](DotNetData* a) { a[0].setObject(c.get(), true); });
  DotNet::updateThreads(runtime.get());
  EXPECT_NE(getThreadWait(thread), nullptr);
  ticks.advance(0.6);
  DotNet::updateThreads(runtime.get());
  EXPECT_EQ(notes(), std::vector<int>{3});
  EXPECT_EQ(runtime->getThreadCount(), 0);

  for (const char* name : {"Frame", "Seconds"}) {
    notes().clear();
    ASSERT_NE(start("Sc.Waiter", name, [&](DotNetData* a) { a[0].setObject(c.get(), true); }), nullptr);
    // The first pass runs the script up to its wait. The entity goes after that, and the clock
    // moves a full second, past the 0.5, so the missing entity is the one thing that can keep the
    // script from going on.
    DotNet::updateThreads(runtime.get());
    c->_entity = nullptr;
    ticks.advance(1.0);
    DotNet::updateThreads(runtime.get());
    EXPECT_TRUE(notes().empty()) << name << ": the thread ends without going on";
    EXPECT_EQ(runtime->getThreadCount(), 0) << name;
    c->_entity = entity.get();
  }
  // entity is declared after c and so is destroyed first; the component must not still point to it
  // then.
  c->_entity = nullptr;
}

// A thread destroyed while it waits lets go of its wait object.
TEST_F(ScriptComponentTest, ADestroyedThreadReleasesItsWait) {
  DotNet::DotNetThread* thread = start("Sc.Flow", "Seconds", [](DotNetData* a) { a[0].setFloat(10.0f); });
  ASSERT_NE(thread, nullptr);
  DotNet::updateThreads(runtime.get());
  Core::kwSmartPointer<YieldObject> wait(getThreadWait(thread));
  ASSERT_TRUE(wait);
  // One reference is the thread's, one is the smart pointer's, which also keeps the object
  // readable after the thread is gone.
  EXPECT_EQ(wait->getRefCount(), 2u);
  runtime->destroyThread(thread);
  EXPECT_EQ(wait->getRefCount(), 1u);
}

// A processor whose script overrides "processUserInfo" gets the list with
// every pair; one without the override runs nothing.
TEST_F(ScriptComponentTest, NotificationPayloadsReachOnlyAnOverride) {
  Core::kwSmartPointer<KeyValuePairList> list(KeyValuePairList::instantiateFromPool(nullptr));
  list->release();
  for (const char* key : {"alert", "badge"}) {
    auto* pair = static_cast<KeyValuePair*>(KeyValuePair::getClassMetaSafe()->createInstance(nullptr));
    ASSERT_NE(pair, nullptr);
    pair->_key = Core::kwStringRef(key);
    pair->_value = Core::kwStringRef("1");
    // The list takes its own reference in append, so the one from createInstance is released and
    // the list alone keeps the pair.
    list->append(pair);
    pair->release();
  }
  Core::kwSmartPointer<DotNetNotificationProcessor> quiet = make<DotNetNotificationProcessor>("Sc.QuietProcessor");
  ASSERT_TRUE(quiet);
  quiet->processUserInfo(list.get());
  EXPECT_TRUE(kept().empty());
  Core::kwSmartPointer<DotNetNotificationProcessor> processor = make<DotNetNotificationProcessor>("Sc.Processor");
  ASSERT_TRUE(processor);
  processor->processUserInfo(list.get());
  ASSERT_EQ(kept().size(), 1u);
  ASSERT_EQ(kept()[0].object, list.get());
  ASSERT_EQ(list->getCount(), 2);
  EXPECT_STREQ(list->getAt(1)->_key.c_str(), "badge");
  EXPECT_EQ(list->getRefCount(), 1u) << "the call let go of the list";
}

// A script message reaches the "on" handler of its exact class on a thread
// the runtime keeps: the handler waits a frame and then goes on.
TEST_F(ScriptComponentTest, AMessageHandlerRunsOnAThreadThatMayWait) {
  Core::kwSmartPointer<DotNetComponent> c = make("Sc.Waiter");
  ASSERT_TRUE(c);
  Core::kwSmartPointer<Entity> entity(Entity::instantiateFromPool(nullptr));
  entity->release();
  c->_entity = entity.get();
  Core::kwSmartPointer<DotNetMessage> ping = make<DotNetMessage>("Sc.Ping");
  Core::kwSmartPointer<DotNetMessage> pong = make<DotNetMessage>("Sc.Pong");
  ASSERT_TRUE(ping && pong);
  EXPECT_EQ(ping->getMeta(), DotNet::findScriptMetaObject("Sc.Ping", runtime.get()));
  // Sc.Waiter has no method of this name; the next line uses a name that exists, but its parameter
  // class is Sc.Ping and pong is an Sc.Pong.
  EXPECT_EQ(c->findMessageHandler("onPong", pong.get(), false), nullptr);
  EXPECT_EQ(c->findMessageHandler("onPing", pong.get(), false), nullptr) << "the class must match exactly";
  DotNet::DotNetMethodDefinition* handler = c->findMessageHandler("ONPING", ping.get(), false);
  ASSERT_NE(handler, nullptr);
  const long before = DotNetComponent::getScriptCallCount();
  // The handler runs at once up to its waitFrame, which is why the call is counted already while
  // the note is still missing and one thread stays with the runtime.
  ASSERT_TRUE(c->runMessageHandler(handler, ping.get()));
  EXPECT_EQ(DotNetComponent::getScriptCallCount(), before + 1);
  EXPECT_TRUE(notes().empty()) << "the handler waits for the next frame";
  EXPECT_EQ(runtime->getThreadCount(), 1);
  DotNet::updateThreads(runtime.get());
  EXPECT_EQ(notes(), std::vector<int>{9});
  ASSERT_EQ(kept().size(), 1u);
  EXPECT_EQ(kept()[0].object, ping.get());
  EXPECT_EQ(runtime->getThreadCount(), 0);
  EXPECT_EQ(ping->getRefCount(), 1u);
  c->_entity = nullptr;
}

// An engine class's constructors with arguments run the natives its table
// names for their parameter types; one the table lacks does not resolve
// (reported at load) and ends the thread that reaches it.
TEST_F(ScriptComponentTest, EngineConstructorsRunTheirNatives) {
  DotNet::DotNetThread* thread = start("Sc.Flow", "Make", [](DotNetData*) {});
  ASSERT_NE(thread, nullptr);
  DotNet::updateThreads(runtime.get());
  ASSERT_EQ(kept().size(), 2u) << "no native takes an int";
  EXPECT_FLOAT_EQ(kept()[0].seconds, 0.5f);
  EXPECT_FLOAT_EQ(kept()[1].seconds, 0.5f) << "the copy constructor";
  EXPECT_NE(kept()[0].object, kept()[1].object);
  EXPECT_EQ(runtime->getThreadCount(), 0);
}

// "getComponent_Internal" answers null for a component without an entity
// and for a class the entity has no component of; "getMeta_Internal" gives
// the script class.
TEST_F(ScriptComponentTest, GetComponentAndGetMetaFromScript) {
  Core::kwSmartPointer<DotNetComponent> c = make("Sc.Waiter");
  ASSERT_TRUE(c);
  Core::kwMetaObject* waiter = DotNet::findScriptMetaObject("Sc.Waiter", runtime.get());
  DotNetData slots[1];
  // The native is called by hand, without a thread, so the call is put together here: slot 0 is
  // the component, and the type argument names the class to look for. The slot is uncounted
  // because c keeps the component alive.
  slots[0].setObject(c.get(), false);
  DotNet::DotNetType typeArgument{waiter, DotNet::kElementTypeClass};
  DotNet::DotNetMethodCall call{};
  call._parameters = slots;
  call._templateParameters = &typeArgument;
  Core::kwSmartPointer<Entity> entity(Entity::instantiateFromPool(nullptr));
  entity->release();
  for (Entity* owner : {static_cast<Entity*>(nullptr), entity.get()}) {
    c->_entity = owner;
    DotNetData result;
    // Not finding a component is a normal result: the native still reports a returned value, whose
    // payload is null.
    EXPECT_EQ(DotNetComponent::getComponent_Internal(&call, nullptr, &result), DotNet::kDotNetExitReturnValue);
    EXPECT_EQ(result.getPayload(), 0u) << (owner != nullptr ? "an entity without it" : "no entity");
    result.release();
  }
  c->_entity = nullptr;
  DotNetData meta;
  EXPECT_EQ(DotNetComponent::getMeta_Internal(&call, nullptr, &meta), DotNet::kDotNetExitReturnValue);
  // The cast to kwObject comes first because the payload holds the address of the kwObject part,
  // which need not equal that of the derived pointer.
  EXPECT_EQ(meta.getPayload(), reinterpret_cast<uintptr_t>(static_cast<Core::kwObject*>(waiter)));
  meta.release();
  slots[0].release();
}

// A script message keeps the sender it is given (counted) and answers it;
// an object that is not an entity clears it.
TEST_F(ScriptComponentTest, AMessageKeepsTheSenderAScriptGivesIt) {
  Core::kwSmartPointer<DotNetMessage> ping = make<DotNetMessage>("Sc.Ping");
  ASSERT_TRUE(ping);
  Core::kwSmartPointer<Entity> sender(Entity::instantiateFromPool(nullptr));
  sender->release();
  Core::kwMetaObject* meta = DotNetMessage::getClassMetaSafe();
  auto native = [&](const char* name) {
    for (int i = 0; i < meta->getMetaFunctionCount(); ++i) {
      Core::kwMetaFunction* function = meta->getMetaFunctionByIndex(i);
      if (std::strcmp(function->_functionName.c_str(), name) == 0) {
        // The first word holds the function's address, the same slot addNotes fills for the test's
        // own natives.
        return reinterpret_cast<DotNet::DotNetNativeFunction>(function->_functionPointer.words[0]);
      }
    }
    return static_cast<DotNet::DotNetNativeFunction>(nullptr);
  };
  auto set = native("set_MessageSender_Internal");
  auto get = native("get_MessageSender_Internal");
  ASSERT_NE(set, nullptr);
  ASSERT_NE(get, nullptr);
  const uint32_t before = sender->getRefCount();
  // The order carries the test: the first round stores the entity, so the second can show that a
  // message given as sender clears the stored one and drops its reference.
  for (Core::kwObject* given : {static_cast<Core::kwObject*>(sender.get()), static_cast<Core::kwObject*>(ping.get())}) {
    DotNetData slots[2];
    slots[0].setObject(ping.get(), false);
    // Uncounted, so a change of the sender's count can come from the message alone.
    slots[1].setObject(given, false);
    DotNet::DotNetMethodCall call{};
    call._parameters = slots;
    set(&call, nullptr, nullptr);
    DotNetData result;
    get(&call, nullptr, &result);
    const bool entity = given == sender.get();
    EXPECT_EQ(result.getPayload(), entity ? reinterpret_cast<uintptr_t>(static_cast<Core::kwObject*>(sender.get())) : 0u);
    result.release();
    EXPECT_EQ(sender->getRefCount(), entity ? before + 1 : before);
    slots[0].release();
    slots[1].release();
  }
}

}  // namespace
