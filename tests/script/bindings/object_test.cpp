/*
 * Tests the script natives that deal with engine objects: lookup by handle name, reference counts,
 * naming, debug output, the runtime's prefix and object directories. Objects come from makeObject,
 * which hands the test one reference that it has to release itself; Bound does this by scope for
 * an object with a handle. Natives are called directly by name or index, and one test goes through
 * a loaded script program. The log sink and the prefix outlive a test, so they are reset before it
 * ends.
 */
#include <string>
#include <vector>

#include "core/io/objects/object_directory.h"
#include "core/object/handles/handle_name.h"
#include "core/object/handles/name.h"
#include "core/object/handles/object_handle_manager.h"
#include "core/runtime/text/report.h"
#include "script/bindings/object_bindings.h"
#include "script/vm/runtime.h"
#include "tests/script/bindings/bindings_support.h"

namespace kwtest {
namespace {

// kwDotNetHandle serves as a plain concrete object; the tests need its identity and count, not its
// behaviour.
Core::kwObject* makeObject() { return DotNet::kwDotNetHandle::getClassMetaSafe()->createInstance(nullptr); }

// An object bound under (ns, name) for the test's scope.
struct Bound {
  // object is initialised before the body runs, and add then ties handle to it under the two
  // names.
  Bound(const char* ns, const char* name) : object(makeObject()) {
    Core::kwObjectHandleManager::getInstance()->add(handle, object, Core::kwHandleName(Core::kwName(ns), Core::kwName(name)),
                                                    false);
  }
  ~Bound() {
    // The handle lets go first, while the test's own reference still keeps the object alive.
    handle.release();
    object->release();
  }
  Core::kwObject* object;
  Core::kwHandle handle;
};

TEST(ObjectBindings, KilnworksFindsObjectsByHandleNameAndCountsReferences) {
  Bound bound("Level1", "Player");
  const DotNet::DotNetData found = callNative("Kilnworks", "GetObject_Internal", {str("Level1"), str("Player")});
  EXPECT_EQ(found.getObject(), bound.object);
  EXPECT_EQ(callNative("Kilnworks", "GetObject_Internal", {str("Level1"), str("Nobody")}).getObject(), nullptr);
  EXPECT_EQ(callNative("Kilnworks", "GetObject_Internal", {str(nullptr), str(nullptr)}).getObject(), nullptr);

  // The low 19 bits of the header word: an uncounted value passes it as it is.
  Core::kwObject* lone = makeObject();
  DotNet::DotNetData uncounted;
  // false stores the pointer without taking a reference, so the native sees the test's own one and
  // answers 1. The value from object(lone) holds another, hence at least 2.
  uncounted.setObject(lone, false);
  EXPECT_EQ(callNative("Kilnworks", "GetRefCount_Internal", {uncounted}).getInt(), 1);
  EXPECT_GE(callNative("Kilnworks", "GetRefCount_Internal", {object(lone)}).getInt(), 2);
  // Drops the pointer before the release below gives up the test's reference.
  uncounted.setZero();
  lone->release();
  EXPECT_EQ(callNative("Kilnworks", "GetRefCount_Internal", {object(nullptr)}).getInt(), 0);
}

// Naming gives an object without a handle a runtime handle: namespace
// "runtime", a name without text; later calls give the same texts.
TEST(ObjectBindings, TheHandleHelperNamesObjects) {
  // One native and its text for no object, an object without a handle and one bound as
  // Level1.Door.
  struct Case {
    const char* native;
    const char* null;
    const char* unnamed;
    const char* named;
  };
  const Case cases[] = {
      {"getNamespace_Internal", "(null)", "runtime", "Level1"},
      {"getName_Internal", "(null)", "", "Door"},
      {"getFullName_Internal", "(null).(null)", "runtime.", "Level1.Door"},
  };
  Core::kwObject* unnamed = makeObject();
  Bound named("Level1", "Door");
  // The first round gives the unnamed object its handle; the second shows that asking again yields
  // the same texts.
  for (int round = 0; round < 2; ++round) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.native);
      EXPECT_EQ(textOf(callNative("kwDotNetHandleHelper", c.native, {object(nullptr)})), c.null);
      EXPECT_EQ(textOf(callNative("kwDotNetHandleHelper", c.native, {object(unnamed)})), c.unnamed);
      EXPECT_EQ(textOf(callNative("kwDotNetHandleHelper", c.native, {object(named.object)})), c.named);
    }
  }
  // Naming left a mark in the object's header: the bit says that a handle now exists.
  EXPECT_NE(unnamed->getCountWord() & Core::kwObjectHasHandleBit, 0u);
  unnamed->release();
}

// A function-local static because the sink is a lambda without captures and needs somewhere to
// write.
std::string& captured() {
  static std::string text;
  return text;
}

TEST(ObjectBindings, DebugWritesThroughThePlainOutput) {
  captured().clear();
  // Brackets show the extent of one write, so two line ends from two calls look different from two
  // in a single call.
  Core::kwSetSystemLogSink([](const char* text) { captured() += std::string("[") + text + "]"; });
  // The %s must come out as typed: the text is not taken as a format.
  callNative("Debug", "Write_Internal", {str("a%sb")});
  callNative("Debug", "WriteLine_Internal", {str("")});
  callNative("Debug", "WriteLine_Internal", {str(nullptr)});
  // Neither a failed assertion nor a break leaves a trace in the captured text.
  callNative("Debug", "Assert_Internal", {boolean(false), str("never shown")});
  callNative("Debug", "Break_Internal", {str("no break")});
  Core::kwSetSystemLogSink(nullptr);
  EXPECT_EQ(captured(), "[a%sb][\n][\n]");
}

TEST(ObjectBindings, KilnworksGivesTheRuntimesPrefixToScripts) {
  Program p("PrefixLib");
  p.addNative("Kilnworks");
  const int prefix = p.addRef("Kilnworks", "get_Prefix", {}, p.w.classType("System.String"));
  Hgl::IlBuilder body(true);
  body.call(Hgl::Op::Call, Hgl::Writer::refToken(prefix), 0, true).ret();
  const int read = p.addStatic("Read", {}, p.w.classType("System.String"), body);
  ASSERT_NE(p.load(), nullptr);
  // The prefix is changed after loading, so the script must read it when it runs; the old value is
  // kept to be put back.
  const Core::kwStringRef before = runtime()->_prefix;
  runtime()->_prefix = Core::kwStringRef("Game");
  EXPECT_EQ(textOf(p.run(read)), "Game");
  runtime()->_prefix = before;
}

// ---- Object directories ----

enum { kDirectoryCount, kDirectoryItem, kDirectoryItemByName, kDirectoryAdd, kDirectoryRemove, kDirectoryName, kDirectoryNameOfObject };

// The downcast holds because the description asked is the directory's own.
Core::kwObjectDirectory* makeDirectory() {
  return static_cast<Core::kwObjectDirectory*>(Core::kwObjectDirectory::getClassMetaSafe()->createInstance(nullptr));
}

TEST(DirectoryBindings, ScriptsAddNameFindAndRemoveObjects) {
  Core::kwObjectDirectory* directory = makeDirectory();
  const DotNet::DotNetData self = object(directory);
  Core::kwObject* a = makeObject();
  Core::kwObject* b = makeObject();
  callIndex("kwObjectDirectoryBindings", kDirectoryAdd, {self, object(a), str("Alpha")});
  callIndex("kwObjectDirectoryBindings", kDirectoryAdd, {self, object(b), str("Beta")});
  EXPECT_EQ(callIndex("kwObjectDirectoryBindings", kDirectoryCount, {self}).getInt(), 2);
  EXPECT_EQ(callIndex("kwObjectDirectoryBindings", kDirectoryItem, {self, i4(1)}).getObject(), b);
  EXPECT_EQ(callIndex("kwObjectDirectoryBindings", kDirectoryItemByName, {self, str("alpha")}).getObject(), a)
      << "names hash over their lower-cased text";
  EXPECT_EQ(callIndex("kwObjectDirectoryBindings", kDirectoryItemByName, {self, str("Gamma")}).getObject(), nullptr);
  EXPECT_EQ(textOf(callIndex("kwObjectDirectoryBindings", kDirectoryName, {self, i4(0)})), "Alpha");
  EXPECT_EQ(textOf(callIndex("kwObjectDirectoryBindings", kDirectoryNameOfObject, {self, object(b)})), "Beta");

  // The second removal finds nothing: the count goes from 2 to 1 and stays there, and Beta moves
  // down to index 0.
  callIndex("kwObjectDirectoryBindings", kDirectoryRemove, {self, object(a)});
  callIndex("kwObjectDirectoryBindings", kDirectoryRemove, {self, object(a)});  // no longer there
  EXPECT_EQ(callIndex("kwObjectDirectoryBindings", kDirectoryCount, {self}).getInt(), 1);
  EXPECT_EQ(textOf(callIndex("kwObjectDirectoryBindings", kDirectoryNameOfObject, {self, object(a)})), "");
  EXPECT_EQ(textOf(callIndex("kwObjectDirectoryBindings", kDirectoryName, {self, i4(0)})), "Beta");
  a->release();
  b->release();
  directory->release();
}

// Indices outside, a directory without an object list and no directory at
// all read null, 0 or the empty name and change nothing.
TEST(DirectoryBindings, OutsideIndicesAndMissingDirectoriesReadNothing) {
  Core::kwObjectDirectory* directory = makeDirectory();
  Core::kwObject* a = makeObject();
  const DotNet::DotNetData self = object(directory);
  callIndex("kwObjectDirectoryBindings", kDirectoryAdd, {self, object(a), str("Alpha")});
  // With one entry, 1 is the first index past the end; 1 << 30 is far outside and -1 lies below
  // the start.
  for (int index : {-1, 1, 1 << 30}) {
    EXPECT_EQ(callIndex("kwObjectDirectoryBindings", kDirectoryItem, {self, i4(index)}).getObject(), nullptr) << index;
    EXPECT_EQ(textOf(callIndex("kwObjectDirectoryBindings", kDirectoryName, {self, i4(index)})), "") << index;
  }
  const DotNet::DotNetData none = object(nullptr);
  EXPECT_EQ(callIndex("kwObjectDirectoryBindings", kDirectoryCount, {none}).getInt(), 0);
  EXPECT_EQ(callIndex("kwObjectDirectoryBindings", kDirectoryItem, {none, i4(0)}).getObject(), nullptr);
  EXPECT_EQ(callIndex("kwObjectDirectoryBindings", kDirectoryItemByName, {none, str("Alpha")}).getObject(), nullptr);
  EXPECT_EQ(textOf(callIndex("kwObjectDirectoryBindings", kDirectoryName, {none, i4(0)})), "");
  EXPECT_EQ(textOf(callIndex("kwObjectDirectoryBindings", kDirectoryNameOfObject, {none, object(a)})), "");
  callIndex("kwObjectDirectoryBindings", kDirectoryAdd, {none, object(a), str("x")});
  callIndex("kwObjectDirectoryBindings", kDirectoryRemove, {none, object(a)});

  // Releases the list and clears the field together, so the directory is not left with a pointer
  // to it when the calls below and its own release run.
  Core::kwObjectRelease(directory->_objectList);
  directory->_objectList = nullptr;
  EXPECT_EQ(callIndex("kwObjectDirectoryBindings", kDirectoryCount, {self}).getInt(), 0);
  EXPECT_EQ(callIndex("kwObjectDirectoryBindings", kDirectoryItem, {self, i4(0)}).getObject(), nullptr);
  EXPECT_EQ(textOf(callIndex("kwObjectDirectoryBindings", kDirectoryNameOfObject, {self, object(a)})), "");
  a->release();
  directory->release();
}

}  // namespace
}  // namespace kwtest
