/*
 * Pins what the script runtime registers: the class list and its order, the parents and flags of
 * the System classes, the native functions of the classes, and the lookup from a library member to
 * its native. Each test walks a table of expectations and looks things up by name, so a change in
 * registration needs a matching change in these tables. A native's position in its class's list is
 * also the index the member lookup returns, which ties the last two tests together.
 */
#include <string>
#include <vector>

#include "core/object/meta/attributes.h"
#include "core/object/meta/meta_function.h"
#include "core/object/meta/meta_object.h"
#include "script/system/delegate.h"
#include "script/system/native_tables.h"
#include "script/vm/dotnet_array.h"
#include "script/vm/runtime_registration.h"
#include "script/vm/script_meta_object.h"
#include "script/vm/type_attributes.h"
#include "tests/script/system/system_support.h"
#include "tests/support/words.h"

namespace kwtest {
namespace {

// The runtime's classes, in the order they register.
TEST(SystemManifest, RuntimeTypesRegisterInTheirOrder) {
  // The literals are joined into one string, so every piece but the last must end in a space, or
  // two names would merge. Derived classes can stand before their parents, as OutAttribute does
  // before Attribute.
  const std::vector<std::string> expected = split(
      "RuntimeHelpers BrowsableAttribute DefaultMemberAttribute OutAttribute IEnumerator IEnumerable "
      "DllImportAttribute ExtensionAttribute AttributeUsageAttribute ParamArrayAttribute Attribute _Attribute Enum "
      "Type MemberInfo Exception Array IAsyncResult String IDisposable RuntimeFieldHandle RuntimeTypeHandle Void "
      "UIntPtr IntPtr Decimal UInt64 UInt32 UInt16 SByte Boolean Char Double Single Int64 Int32 Int16 Byte ValueType "
      "Object StringFormatter AsyncCallback MulticastDelegate List_1 Enumerator KeyValuePair_2 Dictionary_2 "
      "DelegateComparerArrayMetaField DelegateComparerMetaField DelegateList Delegate kwDotNetTypeSpecMetaObject "
      "kwDotNetInterfacesAttribute kwDotNetElementTypeAttribute ConditionalAttribute kwDotNetModifierAttribute "
      "kwDotNetNameAttribute kwDotNetAliasesAttribute kwDotNetNamespaceAttribute kwDotNetMetaObjectList "
      "kwMetaObjectBindingTable kwAliasTable kwDotNetMetaObject kwDotNetMetaInterface kwStringBaseMetaHashTable "
      "kwDotNetLoadResolver kwDotNetTypeReference DotNetFieldDefinitionArrayMetaField DotNetFieldDefinitionMetaField "
      "NonRefCountedDotNetLibraryList DotNetLibraryList DotNetLibrary DotNetFieldDefinitionList DotNetTypeDetailsList "
      "DotNetTypeDetails kwDotNetEnumMetaField kwDotNetDynamicMetaEnum kwDotNetDynamicMetaObject kwDotNetDebugger "
      "kwOpCodeReplacementHashTable DotNetTypeMetaField DotNetTypeList DotNetThreadArrayMetaField "
      "DotNetThreadMetaField DotNetThreadList DotNetStringArrayMetaField DotNetStringMetaField DotNetRuntime "
      "DotNetObjectArrayMetaField DotNetObjectMetaField DotNetMethodStringHashTable DotNetVTable "
      "NameDotNetMethodDefinitionHashTable DotNetMethodMetaList DotNetMethodMeta DotNetParameterMetaList "
      "DotNetParameterMeta DotNetAttributeList DotNetAttribute DotNetMethodDefinitionList DotNetMethodDefinition "
      "DotNetMethodSignatureList DotNetMethodSignature DotNetMethodCallArrayMetaField DotNetMethodCallMetaField "
      "DotNetFieldType DotNetDataMetaField DotNetDataComparerArrayMetaField DotNetDataComparerMetaField "
      "DotNetHashTraitsArrayMetaField DotNetHashTraitsMetaField DotNetFieldReference kwDotNetDataList "
      "kwDotNetDataDataHashTable DotNetArray Action_1 Func_2");
  // Stops the test unless the list is as long as the count asserted below, since the loop indexes
  // expected by that count.
  ASSERT_EQ(expected.size(), 117u);
  int count = 0;
  const char* const* names = DotNet::getRuntimeTypeNames(&count);
  ASSERT_EQ(count, 117);
  for (int i = 0; i < count; ++i) {
    EXPECT_EQ(names[i], expected[static_cast<size_t>(i)]) << i;
    EXPECT_NE(Core::kwFindMetaObject(names[i]), nullptr) << names[i] << " is registered under its name";
  }
  // The lookups above must succeed before this call is made, so it has to work with the classes
  // already in place. It returns the class meta of the last name in the list, Func_2.
  EXPECT_EQ(DotNet::registerRuntimeTypes(), DotNet::Func_2::getClassMetaSafe());
}

// Parents, meta kinds, element types and interface flags of the System
// classes.
TEST(SystemManifest, SystemClassesCarryTheirElementTypesAndFlags) {
  // One row per class, in the reverse of the order in the registration test: from StringFormatter
  // back to RuntimeHelpers.
  struct Case {
    const char* name;
    const char* parent;
    // Whether asScriptMeta gives a result for the class; where it is false, isInterface is not
    // checked.
    bool scriptMeta;
    int elementType;  // -1: no attribute
    bool isInterface;
  };
  // Element type and script meta are independent: Int64 has no script meta and yet carries 10,
  // while Object has script meta and carries none. The number does not identify a class either, as
  // Int16 and Char both expect 6.
  const Case cases[] = {
      {"StringFormatter", "kwObject", false, -1, false},
      {"Object", "kwDynamicObject", true, -1, false},
      {"ValueType", "Object", true, 17, false},
      {"Byte", "Object", true, 5, false},
      {"Int16", "Object", true, 6, false},
      {"Int32", "Object", true, 8, false},
      {"Int64", "kwObject", false, 10, false},
      {"Single", "Object", true, 12, false},
      {"Double", "Object", true, 13, false},
      {"Char", "Object", true, 6, false},
      {"Boolean", "Object", true, 2, false},
      {"SByte", "Object", true, 4, false},
      {"UInt16", "Object", true, 7, false},
      {"UInt32", "Object", true, 9, false},
      {"UInt64", "Object", true, 11, false},
      {"Decimal", "Object", true, -1, false},
      {"IntPtr", "Object", true, -1, false},
      {"UIntPtr", "Object", true, -1, false},
      {"Void", "Object", true, 1, false},
      {"RuntimeTypeHandle", "Object", true, -1, false},
      {"RuntimeFieldHandle", "Object", true, -1, false},
      {"IDisposable", "Object", true, -1, true},
      {"String", "Object", true, 14, false},
      {"IAsyncResult", "Object", true, -1, false},
      {"Array", "Object", true, -1, false},
      {"Exception", "Object", true, -1, false},
      {"MemberInfo", "Object", true, -1, false},
      {"Type", "MemberInfo", true, -1, false},
      {"Enum", "Object", true, 85, false},
      {"_Attribute", "Object", true, -1, true},
      {"Attribute", "Object", true, -1, false},
      {"ParamArrayAttribute", "Object", true, -1, false},
      {"AttributeUsageAttribute", "Object", true, -1, false},
      {"ExtensionAttribute", "Object", true, -1, false},
      {"DllImportAttribute", "Object", true, -1, false},
      {"IEnumerable", "Object", true, -1, true},
      {"IEnumerator", "Object", true, -1, true},
      {"OutAttribute", "Attribute", true, -1, false},
      {"DefaultMemberAttribute", "Attribute", true, -1, false},
      {"BrowsableAttribute", "Attribute", true, -1, false},
      {"RuntimeHelpers", "Object", true, -1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Core::kwMetaObject* meta = Core::kwFindMetaObject(c.name);
    // A missing class or parent ends the whole test, because the checks that follow read through
    // both pointers; later rows then go unchecked.
    ASSERT_NE(meta, nullptr);
    ASSERT_NE(meta->_parent, nullptr);
    EXPECT_EQ(std::string(meta->_parent->getName().c_str()), c.parent);
    DotNet::kwDotNetMetaObject* script = DotNet::asScriptMeta(meta);
    EXPECT_EQ(script != nullptr, c.scriptMeta);
    if (script != nullptr) {
      EXPECT_EQ(script->_isInterface, c.isInterface);
    }
    // The cast is unchecked and relies on the lookup returning an attribute of the class asked
    // for. Null stays null and is read as -1 below.
    auto* attribute = static_cast<DotNet::kwDotNetElementTypeAttribute*>(
        meta->getAttribute(DotNet::kwDotNetElementTypeAttribute::getClassMetaSafe(), false));
    EXPECT_EQ(attribute != nullptr ? static_cast<int>(attribute->_value) : -1, c.elementType);
  }
  // The loop has already asserted that BrowsableAttribute is registered, so the pointer is used
  // without a further check.
  Core::kwMetaObject* browsable = Core::kwFindMetaObject("BrowsableAttribute");
  ASSERT_NE(browsable->getMetaFieldByName("_value"), nullptr);
}

// The native name tables: names and order are what libraries bind by.
TEST(SystemManifest, NativeNameTables) {
  // names lists the natives of one class in table order, separated by spaces; the first has index
  // 0.
  struct Table {
    const char* className;
    const char* names;
  };
  // Order matters within a row but not between rows, as each class is found by name. A name put in
  // the middle of a row moves the index of every later one: PadLeft1_Internal stands at 27 in
  // String, and the lookup test expects that number. Type leaves out get_Name_Internal, which
  // belongs to its parent MemberInfo.
  const Table tables[] = {
      {"Object", "ToString GetHashCode GetType Equals ConvertToString_Internal FindName_Internal"},
      {"MemberInfo", "get_Name_Internal"},
      {"Type", "GetTypeFromHandle_Internal GetType_Internal op_Equality_Internal op_Inequality_Internal"},
      {"Array", "get_Length_Internal"},
      {"RuntimeHelpers", "InitializeArray_Internal"},
      {"AttributeUsageAttribute", "Ctor_Internal"},
      {"IDisposable", "Dispose_Internal"},
      {"Int16", "ToString_Internal ToString1_Internal Parse_Internal"},
      {"Int32", "ToString_Internal ToString1_Internal Parse_Internal"},
      {"UInt16", "ToString_Internal ToString1_Internal Parse_Internal"},
      {"UInt32", "ToString_Internal ToString1_Internal Parse_Internal"},
      {"Single",
       "ToString_Internal ToString1_Internal Parse_Internal IsInfinity_Internal IsNaN_Internal "
       "IsNegativeInfinity_Internal IsPositiveInfinity_Internal op_LessThan_Internal op_GreaterThan_Internal"},
      {"Boolean", "ToString_Internal Parse_Internal"},
      {"String",
       "ConcatVarargs ConcatSA Format1 Format2 Format3 FormatVA get_Length_Internal Concat_Internal "
       "Concat1_Internal Concat2_Internal Concat3_Internal Concat4_Internal Concat5_Internal Substring_Internal "
       "Substring1_Internal ToUpper_Internal ToLower_Internal Equals_Internal IndexOf_Internal Contains_Internal "
       "StartsWith_Internal EndsWith_Internal Compare_Internal Compare1_Internal Compare2_Internal "
       "Compare3_Internal PadLeft_Internal PadLeft1_Internal PadRight_Internal PadRight1_Internal Remove_Internal "
       "Remove1_Internal Replace_Internal op_Equality_Internal op_Inequality_Internal IsNullOrEmpty_Internal "
       "IsNullOrWhiteSpace_Internal ConcatOA Equals1_Internal"},
      {"List_1",
       "Add_Internal Clear_Internal Contains_Internal IndexOf_Internal Insert_Internal Remove_Internal "
       "RemoveAt_Internal get_Count_Internal get_IsReadOnly_Internal get_Item_Internal set_Item_Internal "
       "getMeta_Internal setupDynamic_Internal"},
      {"IEnumerable", "GetEnumerator_Internal"},
      {"IEnumerator", "MoveNext_Internal get_Current_Internal"},
      {"Dictionary_2",
       "userInstantiate_Internal Add_Internal Clear_Internal ContainsKey_Internal ContainsValue_Internal "
       "Remove_Internal TryGetValue_Internal get_Count_Internal get_Item_Internal set_Item_Internal "
       "GetEnumerator_Internal getMeta_Internal setupDynamic_Internal"},
      {"KeyValuePair_2", "get_Key_Internal get_Value_Internal userRelease_Internal"},
      {"Enumerator", "MoveNext_Internal get_Current_Internal"},
      {"Delegate", "CombineImpl_Internal RemoveImpl_Internal Combine_Internal Remove_Internal RemoveAll_Internal"},
      {"MulticastDelegate", "Invoke BeginInvoke EndInvoke CombineImpl_Internal RemoveImpl_Internal Ctor_Internal"},
      {"Action_1", "Invoke Ctor_Internal"},
      {"Func_2", "Invoke Ctor_Internal"},
  };
  int tableCount = 0;
  // Only the count is needed. Comparing it with the rows makes a native table without a row fail,
  // which the loop alone would not notice.
  DotNet::getNativeTables(&tableCount);
  EXPECT_EQ(tableCount, static_cast<int>(std::size(tables)));
  for (const Table& t : tables) {
    SCOPED_TRACE(t.className);
    const std::vector<std::string> expected = split(t.names);
    Core::kwMetaObject* meta = Core::kwFindMetaObject(t.className);
    ASSERT_NE(meta, nullptr);
    // The names are checked both as functions of the class meta and as entries of the native
    // table, so an index means the same function in either place.
    std::vector<std::string> registered;
    for (int i = 0; i < meta->getMetaFunctionCount(); ++i) {
      registered.push_back(meta->getMetaFunctionByIndex(i)->_functionName.c_str());
    }
    EXPECT_EQ(registered, expected);
    const DotNet::NativeTable* table = DotNet::findNativeTable(t.className);
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(table->count, static_cast<int>(expected.size()));
    for (int i = 0; i < table->count; ++i) EXPECT_EQ(table->entries[i].name, expected[static_cast<size_t>(i)]);
  }
  // ValueType gives 0 although its parent Object has six natives, so the count leaves out
  // inherited functions. The lookup result is used directly, so only registered names belong in
  // this list.
  for (const char* none : {"AsyncCallback", "DelegateList", "StringFormatter", "ValueType"}) {
    EXPECT_EQ(Core::kwFindMetaObject(none)->getMetaFunctionCount(), 0) << none;
  }
}

// The lookup a tool uses to map a library member to its native.
TEST(SystemManifest, NativesAreFoundByMemberAndParameters) {
  // parameters is the comma-separated type list without spaces, empty for a member that takes
  // none. index is the position in the class's native table, or -1 with a null name when nothing
  // matches.
  struct Case {
    const char* className;
    const char* member;
    const char* parameters;
    int index;
    const char* name;
  };
  // The parameter list picks the overload: two strings give Concat_Internal at 7, two objects
  // Concat3_Internal at 10, a string array ConcatSA at 1. The last three rows miss by parameters,
  // by member and by class in turn.
  const Case cases[] = {
      {"String", "Concat", "object,object", 10, "Concat3_Internal"},
      {"String", "Concat", "string,string", 7, "Concat_Internal"},
      {"String", "Concat", "string[]", 1, "ConcatSA"},
      {"String", "Format", "string,object[]", 5, "FormatVA"},
      {"String", "PadLeft", "int,char", 27, "PadLeft1_Internal"},
      {"Int32", "ToString", "", 0, "ToString_Internal"},
      {"Int32", "ToString", "string", 1, "ToString1_Internal"},
      {"Object", "Equals", "object", 3, "Equals"},
      {"MulticastDelegate", ".ctor", "object,IntPtr", 5, "Ctor_Internal"},
      {"String", "Concat", "int,int", -1, nullptr},
      {"String", "Split", "char", -1, nullptr},
      {"NoSuchClass", "X", "", -1, nullptr},
  };
  for (const Case& c : cases) {
    // Reset for each row, so a name from an earlier match cannot show up in a later miss.
    const char* name = nullptr;
    EXPECT_EQ(DotNet::findNative(c.className, c.member, c.parameters, &name), c.index) << c.className << "." << c.member;
    // A std::string must not be built from a null pointer, so null becomes an empty string on both
    // sides.
    EXPECT_EQ(name != nullptr ? std::string(name) : std::string(), c.name != nullptr ? std::string(c.name) : std::string());
  }
}

}  // namespace
}  // namespace kwtest
