/*
 * Builds a small script library in memory, loads it into a fresh runtime and checks which list
 * callbacks end up in script code. A scripted override calls Note, which lands in nativeListNote
 * and appends its argument to the vector behind listNotes; the test calls the callbacks from C++
 * and compares that vector. SetUp registers the native classes before it loads the library,
 * because load looks up the list's function table to bind its declarations by index.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/io/core_storage_services.h"
#include "core/object/containers/smart_pointer.h"
#include "core/object/meta/meta_function.h"
#include "core/object/meta/meta_object.h"
#include "core/object/registration/class_registration.h"
#include "core/runtime/memory/core_startup.h"
#include "game/module/wyl3_module.h"
#include "game/ui/wyl3_trellis_scripted_list.h"
#include "script/vm/library.h"
#include "script/vm/library_loader.h"
#include "script/vm/load_resolver.h"
#include "script/vm/runtime.h"
#include "script/vm/script_memory.h"
#include "script/vm/script_meta_object.h"
#include "script/values/register_all_types.h"
#include "tools/hglwriter/hgl_writer.h"
#include "tools/hglwriter/il_builder.h"
#include "ui/instance/trellis_module.h"

// The list's callbacks reach a script class only where it overrides them:
// a library with two script classes of the list, one overriding onClick
// (noting its argument) and onInitialize (noting 100), one overriding
// nothing.

namespace {

// Gives script code a static native method to call. The library refers to the class by name, so
// the type entry and the declaring type of Note in load must keep the same spelling.
class kwtestListNotes : public DotNet::Object {
  KW_CLASS_MEMBERS(kwtestListNotes, DotNet::Object, DotNet::Object, KW_NO_FIELDS)
};

// The vector outlives each fixture, so SetUp empties it before a test starts.
std::vector<int>& listNotes() {
  static std::vector<int> list;
  return list;
}

// Note is static on the script side, so parameter 0 is the int argument itself and not a receiver.
int nativeListNote(DotNet::DotNetMethodCall* call, DotNet::DotNetThread*, DotNet::DotNetData*) {
  listNotes().push_back(call->_parameters[0].getInt());
  return DotNet::kDotNetExitReturnVoid;
}

// The two tables run in parallel: record 0 holds the function for name 0, and nullptr ends the
// names. Both are static, so they stay valid after this function returns.
void addListNoteNative(Core::kwMetaObject* meta) {
  static const uintptr_t records[][4] = {{reinterpret_cast<uintptr_t>(&nativeListNote)}};
  static const char* const names[] = {"Note_Internal", nullptr};
  meta->addMetaFunctions(records, names);
}

}  // namespace

KW_REGISTER_CLASS(kwtestListNotes, KW_NO_FIELDS, ::Core::kwMetaMeta<DotNet::kwDotNetMetaObject>{},
                  ::Core::kwOwnMetaField{}, ::Core::kwClassStep{&addListNoteNative})

namespace {

Hgl::TypeTriple simple(uint32_t elementType) { return Hgl::Writer::simple(elementType); }

class ListCallbackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Core::kwInstallCoreStorageServices();
    Core::kwCoreInit(Core::kwCoreHeaderVersion);
    DotNet::registerAllTypes();
    TrellisModule::registerClasses();
    registerGameModule();
    kwtestListNotes::getClassMetaSafe();
    DotNet::DotNetRuntime* made = DotNet::DotNetRuntime::instantiateFromPool(DotNet::getScriptPool());
    runtime = made;
    // The smart pointer holds its own reference, so the one from creation is dropped here; kept,
    // it would hold the runtime alive past TearDown.
    made->release();
    listNotes().clear();
    load();
  }
  // The library goes before the runtime it was loaded into, and both before the Core shuts down.
  // Left to the member destructors, they would be released only after kwCoreShutdown.
  void TearDown() override {
    library = nullptr;
    runtime = nullptr;
    Core::kwCoreShutdown();
  }

  // Searches the list's function table by name, so the library still binds correctly when entries
  // are reordered. A missing name fails the test but returns 0, which looks like a valid index, so
  // later failures may only be consequences.
  static int nativeIndex(const char* name) {
    Core::kwMetaObject* meta = Wyl3TrellisScriptedList::getClassMetaSafe();
    for (int i = 0; i < meta->getMetaFunctionCount(); ++i) {
      if (std::strcmp(meta->getMetaFunctionByIndex(i)->_functionName.c_str(), name) == 0) return i;
    }
    ADD_FAILURE() << "no native " << name;
    return 0;
  }

  // A failed ASSERT leaves only this function, but googletest then skips the test body because
  // SetUp had a fatal failure; TearDown still runs.
  void load() {
    Hgl::Writer w;
    for (const char* name : {"System.Object", "System.String", "kwtestListNotes", "Wyl3TrellisScriptedList"}) {
      Hgl::Type type;
      type.name = name;
      type.base = w.classType("System.Object");
      type.native = true;
      w.addType(type);
    }
    const Hgl::TypeTriple list = w.classType("Wyl3TrellisScriptedList");
    const char* callbacks[] = {"onInitialize", "onClickDown", "onClick"};
    for (const char* callback : callbacks) {
      Hgl::Method m;
      m.declaringType = "Wyl3TrellisScriptedList";
      m.name = callback;
      // The receiver counts as the first parameter: onInitialize takes the list alone, the two
      // click callbacks the list and an int.
      m.parameters = std::strcmp(callback, "onInitialize") == 0 ? std::vector<Hgl::TypeTriple>{list}
                                                                : std::vector<Hgl::TypeTriple>{list, simple(Hgl::kI4)};
      m.returnType = simple(Hgl::kVoid);
      m.flags = Hgl::kBindByIndex;
      m.methodIndex = static_cast<int16_t>(nativeIndex((std::string(callback) + "_Internal").c_str()));
      w.addMethod(m);
    }
    // Neither type is marked native. Ui.Clicky gets its two methods below; Ui.Plain stays empty
    // and has only what it inherits.
    for (const char* name : {"Ui.Clicky", "Ui.Plain"}) {
      Hgl::Type type;
      type.name = name;
      type.base = list;
      w.addType(type);
    }
    Hgl::Method note;
    note.declaringType = "kwtestListNotes";
    note.name = "Note";
    note.parameters = {simple(Hgl::kI4)};
    note.returnType = simple(Hgl::kVoid);
    note.flags = Hgl::kStatic;
    const int noteRef = w.addMethodRef(note);
    {
      // onClick(int index): Note(index).
      Hgl::Method m;
      m.declaringType = "Ui.Clicky";
      m.name = "onClick";
      m.parameters = {w.classType("Ui.Clicky"), simple(Hgl::kI4)};
      m.returnType = simple(Hgl::kVoid);
      Hgl::IlBuilder body;
      // Argument 0 is the receiver, so Ldarg1 loads the index. The call takes that one value and
      // leaves none, so the stack is empty at ret, as a void method requires.
      body.op(Hgl::Op::Ldarg1).call(Hgl::Op::Call, Hgl::Writer::refToken(noteRef), 1, false).ret();
      ASSERT_TRUE(body.error().empty()) << body.error();
      m.body = body.bytes();
      m.maxStack = static_cast<uint32_t>(body.maxStack());
      w.addMethod(m);
    }
    {
      // onInitialize(): Note(100).
      Hgl::Method m;
      m.declaringType = "Ui.Clicky";
      // Differs from the list's onInitialize only in case, so the 100 reaches the notes only if
      // the override lookup ignores case.
      m.name = "ONINITIALIZE";
      m.parameters = {w.classType("Ui.Clicky")};
      m.returnType = simple(Hgl::kVoid);
      Hgl::IlBuilder body;
      body.ldcI4(100).call(Hgl::Op::Call, Hgl::Writer::refToken(noteRef), 1, false).ret();
      ASSERT_TRUE(body.error().empty()) << body.error();
      m.body = body.bytes();
      m.maxStack = static_cast<uint32_t>(body.maxStack());
      w.addMethod(m);
    }
    const Hgl::Image image = w.build();
    ASSERT_TRUE(image.error.empty()) << image.error;
    DotNet::loadLibraryFromMemory(library, image.bytes.data(), image.bytes.size(), "ListCallbacks.hgl", runtime.get(),
                                  nullptr, nullptr);
    ASSERT_TRUE(library);
  }

  // Finds the script class's metadata, creates an instance from it and casts that to the native
  // list type. ASSERT cannot be used in a function that returns a value, so a failure is recorded
  // and a null pointer returned, which callers must check. The returned pointer is constructed
  // before holder is destroyed, so it takes the instance while holder still exists.
  Core::kwSmartPointer<Wyl3TrellisScriptedList> make(const char* className) {
    Core::kwMetaObject* meta = DotNet::findScriptMetaObject(className, runtime.get());
    EXPECT_NE(meta, nullptr) << className;
    DotNet::DotNetData holder;
    auto* made = meta != nullptr ? dynamic_cast<Wyl3TrellisScriptedList*>(holder.createInstance(meta)) : nullptr;
    EXPECT_NE(made, nullptr) << className;
    return Core::kwSmartPointer<Wyl3TrellisScriptedList>(made);
  }

  Core::kwSmartPointer<DotNet::DotNetRuntime> runtime;
  Core::kwSmartPointer<DotNet::DotNetLibrary> library;
};

// In the first group onClickDown is the telling case: the library declares it on the native list,
// yet Ui.Clicky does not override it, so it must note nothing. Afterwards 7 and then 100 show that
// each override ran once, in call order, and that the index arrived unchanged.
TEST_F(ListCallbackTest, OnlyTheOverriddenCallbacksRunTheirScripts) {
  Core::kwSmartPointer<Wyl3TrellisScriptedList> clicky = make("Ui.Clicky");
  ASSERT_TRUE(clicky);
  clicky->onClickDown(3);
  clicky->onClickDownUpdate(3);
  clicky->onRelease();
  clicky->onDrag();
  clicky->onFocus(1);
  clicky->onUpdate();
  clicky->onUninitialize();
  EXPECT_TRUE(listNotes().empty());
  clicky->onClick(7);
  clicky->onInitialize();  // the name matches whatever its case
  EXPECT_EQ(listNotes(), (std::vector<int>{7, 100}));
  // A subclass without overrides and the native class run nothing.
  listNotes().clear();
  Core::kwSmartPointer<Wyl3TrellisScriptedList> plain = make("Ui.Plain");
  ASSERT_TRUE(plain);
  plain->onClick(5);
  plain->onInitialize();
  // Made from the native class with no script type behind it, and held by a raw pointer, hence the
  // release by hand below.
  Wyl3TrellisScriptedList* native = Wyl3TrellisScriptedList::instantiateFromPool(nullptr);
  ASSERT_NE(native, nullptr);
  native->onClick(5);
  native->onInitialize();
  EXPECT_TRUE(listNotes().empty());
  native->release();
  // The list never calls onFocus itself: a whole activation and frame
  // without a template run onInitialize only when there is a template.
  clicky->activate();
  clicky->update();
  clicky->deactivate();
  // This needs clicky and not plain: its override would have left a 100 here if activate had
  // called onInitialize.
  EXPECT_TRUE(listNotes().empty());
}

}  // namespace
