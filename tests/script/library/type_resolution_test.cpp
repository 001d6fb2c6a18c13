#include <cstring>

#include "core/object/containers/string_ref_list.h"
#include "core/object/containers/typed_data_list.h"
#include "core/object/meta/meta_enum.h"
#include "core/object/meta/meta_registry.h"
#include "script/vm/enum_meta_field.h"
#include "script/vm/load_resolver.h"
#include "script/vm/runtime_enums.h"
#include "script/vm/script_memory.h"
#include "script/vm/script_meta_kinds.h"
#include "tests/script/library/library_support.h"

namespace kwtest {
namespace {

using DotNet::DotNetType;

Core::kwMetaObject* plainMeta() { return kwtestPlainAttribute::getClassMetaSafe(); }
Core::kwMetaObject* markedMeta() { return kwtestMarkedAttribute::getClassMetaSafe(); }

Core::kwSmartPointer<DotNet::kwDotNetLoadResolver> makeResolver(DotNet::DotNetRuntime* runtime) {
  DotNet::kwDotNetLoadResolver* resolver = DotNet::kwDotNetLoadResolver::instantiateFromPool(DotNet::getScriptPool());
  resolver->_runtime = runtime;
  Core::kwSmartPointer<DotNet::kwDotNetLoadResolver> held(resolver);
  resolver->release();
  return held;
}

// Names resolve by the prefix first, then plainly; each step renames
// through the load's aliases and looks in the load's own types first; a
// bracketed part is dropped and a backtick becomes "_".
TEST(TypeResolution, NamesResolveByTheRulesInOrder) {
  DotNet::registerTypeName("Game.ResThing", markedMeta());
  DotNet::registerTypeName("ResThing", plainMeta());
  DotNet::registerTypeName("ResSolo", plainMeta());
  DotNet::registerTypeName("ResBox_1", markedMeta());
  Core::kwSmartPointer<DotNet::DotNetRuntime> prefixed = makeRuntime("Game.");
  Core::kwSmartPointer<DotNet::DotNetRuntime> plain = makeRuntime("");
  DotNet::kwDotNetDynamicMetaObject* pending = DotNet::kwDotNetDynamicMetaObject::instantiateFromPool(DotNet::getScriptPool());
  pending->_name = Core::kwStringRef("ResPending.Kind");

  struct Case {
    DotNet::DotNetRuntime* runtime;
    const char* name;
    Core::kwBaseMeta* expected;  // null: not found
  };
  const Case cases[] = {
      {prefixed.get(), "ResThing", markedMeta()},               // prefix first
      {plain.get(), "ResThing", plainMeta()},                   // no prefix
      {prefixed.get(), "ResSolo", plainMeta()},                 // prefix misses, plain name found
      {plain.get(), "ResNick", plainMeta()},                    // the load's rename
      {plain.get(), "ResPending.Kind", pending},                // the load's own type
      {plain.get(), "ResBox`1", markedMeta()},                  // backtick to underscore
      {plain.get(), "ResBox`1[System.Int32]", markedMeta()},    // arguments dropped, then the backtick
      {plain.get(), "ResThing[]", plainMeta()},                 // an array suffix resolves as the bare name
      {plain.get(), "ElementType", DotNet::getElementTypeEnum()},  // an engine enum
      {plain.get(), "kwtestWidget", kwtestWidgetBindings::getClassMetaSafe()},  // a native class as its binding
      {plain.get(), "kwtestWidgetBindings", kwtestWidgetBindings::getClassMetaSafe()},
      {plain.get(), "ResNowhere", nullptr},
      {plain.get(), "ResNowhere[Bad", nullptr},
  };
  for (const Case& c : cases) {
    Core::kwSmartPointer<DotNet::kwDotNetLoadResolver> resolver = makeResolver(c.runtime);
    resolver->_aliases->insert(Core::kwStringRef("ResNick"), Core::kwStringRef("ResThing"),
                               Core::kwHashTraits<Core::kwStringRef>::hash(Core::kwStringRef("ResNick")));
    DotNet::addPendingType(resolver.get(), pending);
    DotNetType out(nullptr, 0x1234);
    const int found = DotNet::resolveTypeNameIn(resolver.get(), c.name, &out);
    SCOPED_TRACE(c.name);
    if (c.expected == nullptr) {
      EXPECT_EQ(found, 0);
      EXPECT_EQ(out, DotNetType(nullptr, 0x1234)) << "untouched when not found";
    } else {
      EXPECT_EQ(found, 1);
      EXPECT_EQ(out, DotNetType(c.expected, DotNet::kElementTypeObject));
    }
  }
  pending->release();
}

TEST(TypeResolution, TriplesOtherThanClassesNeedNoLookUp) {
  Core::kwSmartPointer<DotNet::DotNetRuntime> runtime = makeRuntime("");
  Core::kwSmartPointer<DotNet::kwDotNetLoadResolver> resolver = makeResolver(runtime.get());
  struct Case {
    DotNet::LibraryTypeTriple triple;
    uint32_t word;
  };
  const Case cases[] = {
      {{DotNet::kElementTypeObject, 1, 0}, 0x8000001Cu},      // a class array keeps no element meta
      {{DotNet::kElementTypeI4, 0, 0}, 0x40000008u},
      {{DotNet::kElementTypeString, 5, 0}, 0xC000000Eu},      // any non-zero flag is an array
      {{DotNet::kElementTypeValueType, 0, 0}, 0x40000011u},
  };
  for (const Case& c : cases) {
    DotNetType out;
    EXPECT_TRUE(DotNet::resolveTypeTriple(resolver.get(), c.triple, &out));
    EXPECT_EQ(out, DotNetType(nullptr, c.word));
  }
  DotNet::kwDotNetTypeReference* made = DotNet::makeTypeReference(resolver.get(), {DotNet::kElementTypeObject, 1, 0});
  EXPECT_TRUE(made->_isArray);
  EXPECT_TRUE(made->_name.isEmpty());
  made->release();
}

TEST(TypeResolution, FirstTypeNameWinsAndBindingsMapBothWays) {
  DotNet::registerTypeName("ResFirst", plainMeta());
  DotNet::registerTypeName("ResFirst", markedMeta());
  EXPECT_EQ(DotNet::findTypeName("ResFirst"), plainMeta());
  Core::kwMetaObject* native = kwtestWidget::getClassMetaSafe();
  Core::kwMetaObject* binding = kwtestWidgetBindings::getClassMetaSafe();
  EXPECT_EQ(DotNet::getScriptMeta(native), binding);
  EXPECT_EQ(DotNet::getScriptMeta(binding), binding);
  EXPECT_EQ(DotNet::getNativeMeta(binding), native);
  EXPECT_EQ(DotNet::findScriptMetaObject("kwtestWidget", nullptr), binding);
  // A native class name entered later keeps the binding.
  DotNet::registerTypeName("ResWidgetAlias", native);
  EXPECT_EQ(DotNet::findTypeName("ResWidgetAlias"), binding);
  EXPECT_EQ(DotNet::kwDotNetMetaObject::_thisPointer, DotNetType(nullptr, DotNet::kElementTypeObject));
}

// A native-flagged class with an unknown dotted name binds through its last
// part; finishLoad publishes the rename. A native-flagged enum binds the
// same way and makes no enum of its own.
TEST(TypeResolution, NativeTypesBindThroughTheLastPartAndPublishTheRename) {
  Hgl::Writer w;
  w.addType(nativeType(w, "Engine.Parts.kwtestWidget"));
  Hgl::Type e;
  e.name = "Engine.Parts.ElementType";
  e.base = Hgl::Writer::simple(Hgl::kI4);
  e.native = true;
  w.addType(e);
  Hgl::Type missing = nativeType(w, "Engine.Parts.NoSuchClass");
  w.addType(missing);
  Core::kwSmartPointer<DotNet::DotNetRuntime> runtime = makeRuntime();
  const int enums = Core::kwMetaRegistry::get()->getMetaEnumCount();
  Core::kwSmartPointer<DotNet::DotNetLibrary> library = loadWriter(w, runtime.get());
  ASSERT_TRUE(library);
  Core::kwMetaObject* binding = kwtestWidgetBindings::getClassMetaSafe();
  EXPECT_EQ(DotNet::findTypeName("Engine.Parts.kwtestWidget"), binding);
  EXPECT_EQ(DotNet::findTypeName("Engine.Parts.ElementType"), DotNet::getElementTypeEnum());
  EXPECT_EQ(DotNet::findTypeName("Engine.Parts.NoSuchClass"), nullptr);
  EXPECT_EQ(Core::kwMetaRegistry::get()->getMetaEnumCount(), enums);
  // Bound types are the library's own types too; the unknown one is not.
  ASSERT_EQ(library->_ownedTypes->getCount(), 2);
  EXPECT_EQ(library->_ownedTypes->getAt(0), binding);
  EXPECT_EQ(library->_ownedTypes->getAt(1), DotNet::getElementTypeEnum());
}

// An enum of the library's own: its members in order, registered at the
// end of the load and withdrawn with the library; a field of its type
// holds its values.
TEST(TypeResolution, DynamicEnumsRegisterWithTheirMembersAndLeaveWithTheLibrary) {
  Hgl::Writer w;
  Hgl::Type e;
  e.name = "ResLib.Color";
  e.base = Hgl::Writer::simple(Hgl::kI4);
  for (const auto& member : {std::pair<const char*, uint32_t>{"Red", 1}, {"Green", 2}, {"Blue", 7}}) {
    Hgl::Field f;
    f.name = member.first;
    f.defaultWord = member.second;
    f.type = Hgl::Writer::simple(Hgl::kI4);
    e.fields.push_back(f);
  }
  w.addType(e);
  Hgl::Type holder = classType(w, "ResLib.Painter");
  Hgl::Field tint;
  tint.name = "_tint";
  tint.type = w.classType("ResLib.Color");
  tint.defaultWord = 7;
  holder.fields = {tint};
  w.addType(holder);
  Core::kwSmartPointer<DotNet::DotNetRuntime> runtime = makeRuntime();
  Core::kwSmartPointer<DotNet::DotNetLibrary> library = loadWriter(w, runtime.get());
  ASSERT_TRUE(library);
  Core::kwMetaEnum* color = Core::kwFindMetaEnum("ResLib.Color");
  ASSERT_NE(dynamic_cast<DotNet::kwDotNetDynamicMetaEnum*>(color), nullptr);
  EXPECT_FALSE(color->isFlags());
  ASSERT_EQ(color->getCount(), 3);
  EXPECT_STREQ(color->getName(2).c_str(), "Blue");
  EXPECT_EQ(color->getValue(1), 2);
  Core::kwStringRef text;
  color->getNameForValue(text, 7);
  EXPECT_STREQ(text.c_str(), "Blue");

  DotNet::kwDotNetMetaObject* painter = scriptClass("ResLib.Painter");
  ASSERT_NE(painter, nullptr);
  auto* field = dynamic_cast<DotNet::kwDotNetEnumMetaField*>(painter->getMetaFieldByName("_tint"));
  ASSERT_NE(field, nullptr);
  EXPECT_EQ(field->_definedMetaEnum, color);
  EXPECT_EQ(field->getMetaEnum(), color);
  Core::kwObject* object = painter->createInstance(DotNet::getScriptPool());
  ASSERT_NE(object, nullptr);
  int32_t value = 0;
  field->getValue(object, &value);
  EXPECT_EQ(value, 7);
  Core::kwStringRef printed;
  field->getFieldString(printed, object, nullptr);
  EXPECT_STREQ(printed.c_str(), "Blue");
  object->release();

  library = nullptr;
  EXPECT_EQ(Core::kwFindMetaEnum("ResLib.Color"), nullptr);
  EXPECT_EQ(Core::kwFindMetaObject("ResLib.Painter"), nullptr);
}

}  // namespace
}  // namespace kwtest
