/*
 * Checks that attributes named in script metadata reach the engine's reflection data. One test
 * creates each copy-policy class through its meta object and reads the text it holds. The other
 * writes a small library with one class, loads it and inspects the resulting meta fields: copy
 * policies must show up as copy kinds, display and inline attributes as objects. A field without
 * attributes serves as the baseline for kinds that should be left alone.
 */
#include <string>
#include <vector>

#include "core/object/containers/object_list.h"
#include "core/object/meta/meta_field.h"
#include "core/object/meta/meta_object.h"
#include "script/bindings/binding_attributes.h"
#include "tests/script/bindings/bindings_support.h"

namespace kwtest {
namespace {

// The fields all have the same integer type, so differences between their meta fields come from
// the attributes, whose order in the list is kept.
Hgl::Field field(const std::string& name, std::vector<Hgl::Attribute> attributes) {
  Hgl::Field f;
  f.name = name;
  f.type = t(Hgl::kI4);
  f.attributes = std::move(attributes);
  return f;
}

// The copy-policy classes hold the kind they stand for.
TEST(BindingAttributes, CopyPolicyClassesNameTheirKind) {
  struct Case {
    const char* className;
    const char* value;
  };
  const Case cases[] = {
      {"kwDeepCopyReferenceAttribute", "reference"},      {"kwDeepCopyValueAttribute", "value"},
      {"kwDeepCopyResetAttribute", "reset"},              {"kwShallowCopyReferenceAttribute", "reference"},
      {"kwShallowCopyValueAttribute", "value"},           {"kwShallowCopyResetAttribute", "reset"},
      {"kwToolDeepCopyReferenceAttribute", "reference"},  {"kwToolDeepCopyValueAttribute", "value"},
      {"kwToolDeepCopyResetAttribute", "reset"},          {"kwToolShallowCopyReferenceAttribute", "reference"},
      {"kwToolShallowCopyValueAttribute", "value"},       {"kwToolShallowCopyResetAttribute", "reset"},
  };
  for (const Case& c : cases) {
    Core::kwMetaObject* meta = Core::kwFindMetaObject(c.className);
    ASSERT_NE(meta, nullptr) << c.className;
    Core::kwObject* attribute = meta->createInstance(nullptr);
    ASSERT_NE(attribute, nullptr) << c.className;
    // With exactly one field, the policy text is all the class declares.
    ASSERT_EQ(meta->getMetaFieldCount(), 1) << c.className;
    Core::kwMetaField* value = meta->getMetaFieldByName("_value");
    ASSERT_NE(value, nullptr) << c.className;
    // valueIn gives the address of the field inside the instance, read here as a string reference.
    // Nothing has been assigned since creation, so the text is the one a new instance starts with.
    EXPECT_STREQ(reinterpret_cast<const Core::kwStringRef*>(value->valueIn(attribute))->c_str(), c.value) << c.className;
    attribute->release();
  }
}

// On a script field: the policy names set the copy kinds, the later one of
// a family winning; the tool policies leave nothing; the debugger-display
// and property-inline attributes become attribute objects holding their
// text.
TEST(BindingAttributes, ScriptFieldsAndClassesApplyThem) {
  Program p("AttrLib");
  Hgl::Type type;
  type.name = "AttrLib.Holder";
  type.base = p.w.classType("System.Object");
  // The first two fields carry the same pair of shallow policies in opposite order, which tells
  // the later one winning apart from one policy outranking the other.
  type.fields = {
      field("_valueLast", {{"kwShallowCopyResetAttribute", {}}, {"kwShallowCopyValueAttribute", {}}}),
      field("_resetLast", {{"kwShallowCopyValueAttribute", {}}, {"kwShallowCopyResetAttribute", {}}}),
      field("_deep", {{"kwDeepCopyResetAttribute", {}}, {"kwDeepCopyReferenceAttribute", {}}}),
      field("_tool", {{"kwToolDeepCopyValueAttribute", {}}, {"kwToolShallowCopyResetAttribute", {}}}),
      field("_shown", {{"DotNet.kwDebuggerDisplayAttribute", {{"_value", "count = {_shown}"}}}}),
      field("_plain", {}),
  };
  type.attributes = {{"kwPropertyInlineAttribute", {{"_value", "inline"}}}};
  p.w.addType(type);
  ASSERT_NE(p.load(), nullptr);
  Core::kwMetaObject* meta = p.classMeta("Holder");
  ASSERT_NE(meta, nullptr);
  auto fieldOf = [&](const char* name) { return meta->getMetaFieldByName(name); };
  // Kinds that no policy should touch are compared with this field's, so the test does not depend
  // on what the default is.
  Core::kwMetaField* plain = fieldOf("_plain");
  ASSERT_NE(plain, nullptr);

  // Value reads back as 0, reset as 3 and reference as 1. _valueLast lists reset, then value, and
  // ends at 0; _resetLast has them swapped and ends at 3.
  EXPECT_EQ(fieldOf("_valueLast")->getShallowCopyKind(), 0u);
  EXPECT_EQ(fieldOf("_resetLast")->getShallowCopyKind(), 3u);
  EXPECT_EQ(fieldOf("_deep")->getDeepCopyKind(), 1u);
  // A deep policy must leave the shallow kind alone.
  EXPECT_EQ(fieldOf("_deep")->getShallowCopyKind(), plain->getShallowCopyKind());
  // _shown is left out, being the one field that does get an attribute object.
  for (const char* name : {"_valueLast", "_resetLast", "_deep", "_tool", "_plain"}) {
    EXPECT_EQ(fieldOf(name)->getAttributes(), nullptr) << name << " gets no attribute object";
  }
  EXPECT_EQ(fieldOf("_tool")->getDeepCopyKind(), plain->getDeepCopyKind());
  EXPECT_EQ(fieldOf("_tool")->getShallowCopyKind(), plain->getShallowCopyKind());

  // The cast gives null for a missing or differently typed object, so the assertion below catches
  // both.
  auto* shown = dynamic_cast<Core::kwObjectList*>(fieldOf("_shown")->getAttributes());
  ASSERT_NE(shown, nullptr);
  ASSERT_EQ(shown->getCount(), 1);
  auto* display = dynamic_cast<DotNet::kwDebuggerDisplayAttribute*>(shown->getAt(0));
  ASSERT_NE(display, nullptr);
  // The braces come through as written; the text is stored, not evaluated.
  EXPECT_STREQ(display->_value.c_str(), "count = {_shown}");

  // This attribute sits on the class, so it is looked up by type on the class's meta object and
  // not through a field.
  auto* inlined = dynamic_cast<DotNet::kwPropertyInlineAttribute*>(
      meta->getAttribute(DotNet::kwPropertyInlineAttribute::getClassMetaSafe(), false));
  ASSERT_NE(inlined, nullptr);
  EXPECT_STREQ(inlined->_value.c_str(), "inline");
}

}  // namespace
}  // namespace kwtest
