/*
 * Checks what registering the script runtime leaves in the meta registry, and the state in which
 * instances of the registered classes start. The fixture registers types and enums before a test
 * body begins, so the registration calls made in the tests are repeats. Two helpers flatten member
 * and field names into one string, so that a single comparison covers names, count and order. The
 * last test turns from registration to lookup: it fills a library by hand and resolves method and
 * string tokens against it.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "core/object/containers/typed_data_list.h"
#include "core/object/meta/meta_enum.h"
#include "core/object/meta/meta_field.h"
#include "core/object/meta/meta_registry.h"
#include "script/system/delegate.h"
#include "script/system/system_object.h"
#include "script/vm/dotnet_array.h"
#include "script/vm/library.h"
#include "script/vm/runtime.h"
#include "script/vm/runtime_enums.h"
#include "script/vm/runtime_registration.h"
#include "script/vm/script_meta_object.h"
#include "script/vm/thread.h"
#include "tests/script/vm/script_test_support.h"

namespace {

using namespace DotNet;

class RuntimeRegistration : public kwtest::ScriptTest {};

// The names of a registered enum's members, joined by blanks.
std::string membersOf(const Core::kwMetaEnum* metaEnum) {
  std::string text;
  for (int i = 0; i < metaEnum->getCount(); ++i) {
    if (i > 0) text += ' ';
    text += metaEnum->getName(i).c_str();
  }
  return text;
}

// The names of a class's fields from index `first` on, joined by blanks. A meta lists inherited
// fields before its own, so passing the parent's field count leaves only what the class adds: with
// 3 inherited fields, index 3 is the first own one.
std::string fieldsOf(const Core::kwMetaObject* meta, int first) {
  std::string text;
  for (int i = first; i < meta->getMetaFieldCount(); ++i) {
    // Tests the text rather than the index, because the loop need not start at 0 and the first
    // name must get no blank before it.
    if (!text.empty()) text += ' ';
    text += meta->getMetaField(i)->_fieldName.c_str();
  }
  return text;
}

TEST_F(RuntimeRegistration, EnumsRegisterOnceWithBothFlagsEnums) {
  Core::kwMetaRegistry* registry = Core::kwMetaRegistry::get();
  // Taken after the fixture's registration, so it is already the full count; a repeat that added
  // its enums again would raise it.
  const int enums = registry->getMetaEnumCount();
  Core::kwMetaEnum* last = registerRuntimeEnums();
  EXPECT_EQ(registerRuntimeEnums(), last);
  EXPECT_EQ(registry->getMetaEnumCount(), enums);
  // On an enum, getName(i) names a member; the cast reaches the base's getName(), which names the
  // enum itself.
  EXPECT_STREQ(static_cast<Core::kwBaseMeta*>(last)->getName().c_str(), "DataRepresentation");
  EXPECT_EQ(membersOf(last), "Normal Complex Indirect RawIndirect FieldReference");

  // Two enums share the name Flags, so a lookup by name could not check both. The walk collects
  // them in registry order, which makes the expected text depend on the order of their
  // registration.
  std::string flags;
  for (int i = 0; i < registry->getMetaEnumCount(); ++i) {
    Core::kwMetaEnum* metaEnum = registry->getMetaEnum(i);
    if (std::strcmp(static_cast<Core::kwBaseMeta*>(metaEnum)->getName().c_str(), "Flags") == 0) {
      flags += membersOf(metaEnum) + ";";
    }
  }
  EXPECT_EQ(flags, "kHandle kConstruct;kIsSimple kIsArray kTypeMask;");

  Core::kwMetaEnum* elementTypes = getElementTypeEnum();
  ASSERT_NE(elementTypes, nullptr);
  // The values have gaps: 47 members, yet one has the value 92. A value must go through
  // getIndexForValue before it can serve as an index.
  EXPECT_EQ(elementTypes->getCount(), 47);
  EXPECT_STREQ(elementTypes->getName(elementTypes->getIndexForValue(92)).c_str(), "kElementTypeCallConstructor");
  Core::kwMetaEnum* values = Core::kwFindMetaEnum("Values");
  ASSERT_NE(values, nullptr);
  EXPECT_EQ(values->getValue(values->getIndexForValue(255)), 255);
  EXPECT_STREQ(values->getName(values->getCount() - 1).c_str(), "kUnsupported");
  EXPECT_NE(getWatchTypeEnum(), nullptr);
  EXPECT_NE(getDebuggerBreakReasonEnum(), nullptr);
}

TEST_F(RuntimeRegistration, ClassesRegisterWithTheirFieldsInOrder) {
  EXPECT_EQ(registerRuntimeTypes(), Func_2::_classMeta);
  struct Row {
    const char* name;
    const char* parent;
    // In field order, joined as fieldsOf joins them; empty when the class adds no fields.
    const char* ownFields;
  };
  const Row rows[] = {
      {"DotNetArray", "kwObject", "_count _itemSize _type _data _cleanup"},
      {"DotNetFieldReference", "kwObject", "_field _target"},
      {"DotNetRuntime", "kwObject", "_methodLookup _debugger _prefix _allocatedThreads _traceActive _trace _traceHead"},
      {"DotNetMethodDefinition", "DotNetMethodSignature",
       "_method _stackHeight _locals _next _declaringType _IL _methodIndex _owner _name"},
      {"DotNetMethodSignature", "kwObject", "_flags _retType _parameters"},
      {"DotNetLibrary", "kwObject",
       "_runtime _stringTable _methodRefs _methodDefs _ownedTypes _wrappedTypes _referencedTypes _staticFields _fields"},
      {"Type", "MemberInfo", ""},
      {"MemberInfo", "Object", ""},
      {"Object", "kwDynamicObject", ""},
      {"DotNetFieldType", "kwObject", ""},
      {"DotNetThreadList", "kwDataList", ""},
      {"DotNetTypeList", "kwDataList", ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Core::kwMetaObject* meta = Core::kwFindMetaObject(row.name);
    // A fatal assertion ends the whole test, so a missing class also leaves the rows after it
    // unchecked.
    ASSERT_NE(meta, nullptr);
    ASSERT_NE(meta->getParent(), nullptr);
    EXPECT_STREQ(meta->getParent()->getName().c_str(), row.parent);
    EXPECT_EQ(fieldsOf(meta, meta->getParent()->getMetaFieldCount()), row.ownFields);
  }
  Core::kwMetaObject* scriptMeta = kwDotNetMetaObject::getClassMetaSafe();
  EXPECT_EQ(fieldsOf(scriptMeta, Core::kwMetaObject::getClassMetaSafe()->getMetaFieldCount()),
            "_methods _interfaces _vTable _boundMeta _templateParameters _isInterface _baseMethodsInherited _bindings "
            "_aliases _thisPointer");
  EXPECT_EQ(kwDotNetMetaObject::_thisPointer, DotNetType(nullptr, kElementTypeObject));
  // The System classes' metas are script class metas.
  for (Core::kwMetaObject* meta : {Object::_classMeta, MemberInfo::_classMeta, Type::_classMeta}) {
    EXPECT_NE(asScriptMeta(meta), nullptr);
  }
}

TEST_F(RuntimeRegistration, InstancesGetTheirFieldsDefaults) {
  // An instance of Object answers its class from its own `_meta` field.
  Core::kwObject* object = Object::getClassMetaSafe()->createInstance(getScriptPool());
  ASSERT_NE(object, nullptr);
  EXPECT_EQ(object->getMeta(), Object::_classMeta);
  // The caller owns the reference createInstance returns, so the test releases each instance it
  // makes.
  object->release();
  Core::kwObject* type = Type::getClassMetaSafe()->createInstance(getScriptPool());
  EXPECT_EQ(type->getMeta(), Type::_classMeta);
  type->release();

  auto* array = static_cast<DotNetArray*>(DotNetArray::getClassMetaSafe()->createInstance(getScriptPool()));
  EXPECT_EQ(array->_type, kVoidType);  // a type field starts as the void pair
  EXPECT_FALSE(array->_cleanup);
  array->release();

  auto* script = static_cast<kwDotNetMetaObject*>(kwDotNetMetaObject::getClassMetaSafe()->createInstance(getScriptPool()));
  ASSERT_NE(script->_methods, nullptr);
  EXPECT_EQ(script->_methods->getCapacity(), 8);
  EXPECT_EQ(script->_vTable->getCapacity(), 8);
  ASSERT_NE(script->_interfaces, nullptr);
  // Unlike the three lists above, this one is not created with the instance.
  EXPECT_EQ(script->_templateParameters, nullptr);
  script->release();

  DotNetRuntime* runtime = DotNetRuntime::instantiateFromPool(getScriptPool());
  ASSERT_NE(runtime->_allocatedThreads, nullptr);
  EXPECT_EQ(runtime->getThreadCount(), 0);
  // Threads left behind go with the runtime.
  DotNetMethodDefinition* method = kwtest::makeMethod("m", nullptr, {});
  // The null run function does no harm, as the call is pushed but the thread is never run. The
  // frame stays on the thread, giving the runtime's release something to tear down; the method is
  // released after that because the frame refers to it.
  runtime->createThread(nullptr)->pushCall(method, nullptr, nullptr);
  runtime->release();
  method->release();
}

TEST_F(RuntimeRegistration, LibraryTokensIndexTheirTablesAndNothingBeyond) {
  auto* library = DotNetLibrary::instantiateFromPool(getScriptPool());
  DotNetMethodDefinition* def0 = kwtest::makeMethod("def0", nullptr, {});
  DotNetMethodDefinition* def1 = kwtest::makeMethod("def1", nullptr, {});
  DotNetMethodDefinition* ref0 = kwtest::makeMethod("ref0", nullptr, {});
  library->_methodDefs->append(def0);
  library->_methodDefs->append(def1);
  library->_methodRefs->append(ref0);
  library->_referencedTypes->append(kwtest::kI4);
  library->_referencedTypes->append(DotNetType(nullptr, kElementTypeObject));
  struct Row {
    uint32_t token;
    DotNetMethodDefinition* method;
    int typeIndex;  // -1: none
  };
  // Bit 0 picks the table (0 definitions, 1 references), the rest of the low half is the index
  // there, and the high half indexes the referenced types. So 0x00010001 is reference 0 with type
  // 1, and 0x00000004 is definition 2, one past the end. The two halves fail separately:
  // 0x00050000 still finds def0 though type 5 does not exist.
  const Row rows[] = {{0x00000000u, def0, 0},  {0x00000002u, def1, 0}, {0x00010001u, ref0, 1},
                      {0x00000004u, nullptr, 0}, {0x00000003u, nullptr, 0}, {0x00050000u, def0, -1},
                      {0xFFFFFFFFu, nullptr, -1}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.token);
    // A non-null marker that is never dereferenced: finding null afterwards proves that the call
    // wrote it.
    DotNetType* types = reinterpret_cast<DotNetType*>(uintptr_t{1});
    EXPECT_EQ(library->resolveMethodToken(row.token, &types), row.method);
    if (row.typeIndex < 0) {
      EXPECT_EQ(types, nullptr);
    } else {
      // The result points into the library's own list and is not a copy.
      EXPECT_EQ(types, library->_referencedTypes->getData() + row.typeIndex);
    }
  }
  // A caller that does not need the types may pass null.
  EXPECT_EQ(library->resolveMethodToken(0, nullptr), def0);

  const char area[] = {'h', 'i', 0, 'y', 'o'};  // the last text has no terminator
  // The low bits of a string token are a byte offset into this area: 0 is the h, 3 the y. Offset 6
  // lies beyond the five bytes and the terminator added at 5.
  ASSERT_EQ(library->setStringTable(area, sizeof(area)), 0);
  EXPECT_STREQ(library->getString(0x70000000u), "hi");
  EXPECT_STREQ(library->getString(0x70000003u), "yo");  // terminated by the library
  EXPECT_EQ(library->getString(0x80000003u), nullptr);  // bit 31 is not a table bit
  EXPECT_EQ(library->getString(0x70000006u), nullptr);
  EXPECT_EQ(library->getString(0x7000FFFFu), nullptr);
  library->release();
  def0->release();
  def1->release();
  ref0->release();
}

}  // namespace
