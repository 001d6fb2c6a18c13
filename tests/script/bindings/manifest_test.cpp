#include <cstring>
#include <string>
#include <vector>

#include "core/object/meta/meta_function.h"
#include "core/object/meta/meta_object.h"
#include "script/bindings/binding_registration.h"
#include "script/system/native_tables.h"
#include "script/vm/method_definition.h"
#include "tests/script/bindings/bindings_support.h"
#include "tests/script/bindings/binding_checks.h"

namespace kwtest {
namespace {

const char* const kListNatives =
    "GetEnumerator_Internal get_Count_Internal set_Count_Internal Add_Internal RemoveAt_Internal Insert_Internal "
    "Clear_Internal get_Item_Internal set_Item_Internal";
const char* const kEnumeratorNatives = "get_Current_Internal MoveNext_Internal";

// The native order of every binding class is part of the contract with the
// script libraries: body-less methods bind by their index in it.
TEST(BindingManifest, NativeNameTables) {
  struct Case {
    const char* className;
    const char* natives;
  };
  const Case cases[] = {
      {"Kilnworks", "GetObject_Internal get_Prefix_Internal GetRefCount_Internal"},
      {"Debug", "Write_Internal WriteLine_Internal Assert_Internal Break_Internal"},
      {"kwDotNetHandleHelper", "getName_Internal getNamespace_Internal getFullName_Internal"},
      {"kwObjectDirectoryBindings",
       "get_Count_Internal get_Item_Internal get_Item1_Internal Add_Internal Remove_Internal GetName_Internal "
       "GetName1_Internal"},
      {"kwDotNetStatistic", "startTiming_Internal endTiming_Internal add_Internal set_Internal"},
      {"NetDatabase",
       "set_Internal set1_Internal get_Internal get1_Internal removeInt_Internal removeString_Internal"},
      {"kwStringRefListBindings", kListNatives},   {"kwStringRefListEnumerator", kEnumeratorNatives},
      {"kwUnsignedIntListBindings", kListNatives}, {"kwUnsignedIntListEnumerator", kEnumeratorNatives},
      {"kwFloatListBindings", kListNatives},       {"kwFloatListEnumerator", kEnumeratorNatives},
      {"kwBoolListBindings", kListNatives},        {"kwBoolListEnumerator", kEnumeratorNatives},
      {"kwIntListBindings", kListNatives},         {"kwIntListEnumerator", kEnumeratorNatives},
      {"kwHandleListBindings", kListNatives},      {"kwHandleListEnumerator", kEnumeratorNatives},
      {"kwObjectListBindings", kListNatives},      {"kwObjectListEnumerator", kEnumeratorNatives},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.className);
    const std::vector<std::string> expected = split(c.natives);
    const DotNet::NativeTable* table = DotNet::findBindingNativeTable(c.className);
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(table->count, static_cast<int>(expected.size()));
    Core::kwMetaObject* meta = Core::kwFindMetaObject(c.className);
    ASSERT_NE(meta, nullptr);
    ASSERT_EQ(meta->getMetaFunctionCount(), table->count) << "the class's natives are its own";
    for (int i = 0; i < table->count; ++i) {
      EXPECT_EQ(table->entries[i].name, expected[static_cast<size_t>(i)]) << i;
      Core::kwMetaFunction* function = meta->getMetaFunctionByIndex(i);
      EXPECT_STREQ(function->_functionName.c_str(), table->entries[i].name) << i;
      EXPECT_EQ(function->_functionPointer.words[0], reinterpret_cast<uintptr_t>(table->entries[i].function)) << i;
    }
  }
}

// The tables are listed in the classes' registration order.
TEST(BindingManifest, TablesFollowTheRegistrationOrder) {
  int classCount = 0;
  const char* const* classes = DotNet::getBindingTypeNames(&classCount);
  int tableCount = 0;
  const DotNet::NativeTable* const* tables = DotNet::getBindingNativeTables(&tableCount);
  int next = 0;
  for (int i = 0; i < classCount && next < tableCount; ++i) {
    if (std::strcmp(classes[i], tables[next]->className) == 0) ++next;
  }
  EXPECT_EQ(next, tableCount) << "table " << (next < tableCount ? tables[next]->className : "") << " is out of order";
}

uintptr_t nativeAt(const char* className, int index) {
  Core::kwMetaObject* meta = Core::kwFindMetaObject(className);
  return meta != nullptr && index < meta->getMetaFunctionCount()
             ? meta->getMetaFunctionByIndex(index)->_functionPointer.words[0]
             : 0;
}

// A library's body-less method binds by its recorded index in the class
// its type resolves to (the engine class names its bindings class); a
// method it only references binds by name, the "_Internal" native first.
TEST(BindingManifest, LibraryMethodsBindByIndexAndReferencesByName) {
  Program p("ManifestLib");
  p.addNative("kwObjectDirectory");
  const Hgl::TypeTriple directory = p.w.classType("kwObjectDirectory");
  const Hgl::TypeTriple object = p.w.classType("System.Object");
  const Hgl::TypeTriple string = p.w.classType("System.String");
  const int add = p.addNativeMethod("kwObjectDirectory", "Add", {directory, object, string}, t(Hgl::kVoid), 3, false);
  const int count = p.addNativeMethod("kwObjectDirectory", "get_Count", {directory}, t(Hgl::kI4), 0, false);
  const int addRef = p.addRef("kwObjectDirectory", "Add", {directory, object, string}, t(Hgl::kVoid), false);
  const int nameRef = p.addRef("kwObjectDirectory", "GetName1", {directory, object}, t(Hgl::kString), false);
  ASSERT_NE(p.load(), nullptr);
  const uintptr_t addNative = nativeAt("kwObjectDirectoryBindings", 3);
  ASSERT_NE(addNative, 0u);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(p.definition(add)->_method), addNative) << "index 3 is Add_Internal";
  EXPECT_EQ(reinterpret_cast<uintptr_t>(p.definition(count)->_method), nativeAt("kwObjectDirectoryBindings", 0));
  DotNet::DotNetLibrary* library = p.library();
  ASSERT_NE(library->_methodRefs, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(library->_methodRefs->getAt(addRef)->_method), addNative);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(library->_methodRefs->getAt(nameRef)->_method),
            nativeAt("kwObjectDirectoryBindings", 6));
}

}  // namespace
}  // namespace kwtest
