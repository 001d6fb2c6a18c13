/*
 * Builds small script libraries in memory whose classes carry fields and attributes, loads them,
 * and compares the resulting metas and instances with the records. A test fills an Hgl::Writer
 * with a holder class, passes it to loadWriter with a runtime, finds the class by name and reads
 * its meta fields. The first test also creates an instance and reads the defaults out of its
 * memory; the last expects the load to fail and the engine state to stay as it was. The smart
 * pointer to the library keeps its classes registered, so metas and fields are used while it is
 * held.
 */
#include <cstring>

#include "core/object/containers/object_list.h"
#include "core/object/fields/handle_kind.h"
#include "core/object/fields/ref_kinds.h"
#include "core/object/fields/string_kind.h"
#include "core/object/fields/value_kinds.h"
#include "core/object/handles/handle_name.h"
#include "core/object/handles/object_handle_manager.h"
#include "core/object/meta/meta_field.h"
#include "script/vm/script_memory.h"
#include "script/vm/script_meta_kinds.h"
#include "tests/script/library/library_support.h"
#include "tests/support/report_capture.h"

namespace kwtest {
namespace {

// Builds a field record. What defaultWord means depends on the type: a number's raw bits, a
// nameRef for strings and handles, or the element count for arrays. Bit values in flags alter the
// kind: in the first test 1 makes a class field a handle and 2 makes it construct its object.
Hgl::Field field(const std::string& name, Hgl::TypeTriple type, uint32_t defaultWord = 0, uint32_t flags = 0,
                 std::vector<Hgl::Attribute> attributes = {}) {
  Hgl::Field f;
  f.name = name;
  f.type = type;
  f.defaultWord = defaultWord;
  f.flags = flags;
  f.attributes = std::move(attributes);
  return f;
}

// Shortens the element triples in the field tables below; it adds nothing to what the writer
// returns.
Hgl::TypeTriple simple(uint32_t element) { return Hgl::Writer::simple(element); }

// Copies the field's bytes out of the instance, so T must have the size and layout of what the
// field stores; nothing checks this. The copy avoids reading the storage through a pointer of
// another type.
template <class T>
T valueOf(Core::kwMetaField* f, Core::kwObject* object) {
  T value{};
  std::memcpy(&value, f->valueIn(object), sizeof(T));
  return value;
}

// Every element type with a field kind, with its default, in one class;
// the class is made and its instance starts with the defaults.
TEST(ScriptFields, KindsAndDefaultsFollowTheElementType) {
  // The target must exist under its handle name before the library loads, because the default of
  // _object is resolved during the load. Adding it after loadWriter would be too late for that
  // field.
  kwtestWidget* target = kwtestWidget::instantiateFromPool(DotNet::getScriptPool());
  Core::kwHandle bound;
  Core::kwHandleName targetName;
  targetName.setFromText(Core::kwStringRef("FieldNs.Target"));
  Core::kwObjectHandleManager::getInstance()->add(bound, target, targetName, false);

  Hgl::Writer w;
  Hgl::Type holder = classType(w, "FieldLib.Holder");
  // Several defaults are wider than their field, to show that the low bits are kept: 0x1FF in a U1
  // becomes 0xFF, which is 255, and 0x18000 in an I2 becomes 0x8000, which is -32768. An I1 of
  // 0xFF reads back as -1.
  holder.fields = {
      field("_flag", simple(Hgl::kBoolean), 1),
      field("_i1", simple(Hgl::kI1), 0xFF),
      field("_u1", simple(Hgl::kU1), 0x1FF),
      field("_i2", simple(Hgl::kI2), 0x18000),
      field("_u2", simple(Hgl::kU2), 0xFFFF),
      field("_i4", simple(Hgl::kI4), 0xFFFFFFFEu),
      field("_vt", simple(Hgl::kValueType), 5),
      field("_u4", simple(Hgl::kU4), 0xFFFFFFFFu),
      field("_r4", simple(Hgl::kR4), 0x3F800000u),
      field("_text", simple(Hgl::kString), w.nameRef("hello")),
      field("_none", simple(Hgl::kString), 0),
      field("_handle", w.classType("kwtestWidget"), w.nameRef("FieldNs.Target"), 1),
      field("_object", w.classType("kwtestWidget"), w.nameRef("FieldNs.Target")),
      field("_made", w.classType("kwtestWidget"), 0, 2),
      field("_klass", w.classType("kwMetaObject")),
      field("_ints", Hgl::Writer::arrayOf(simple(Hgl::kI4)), 4),
      field("_things", Hgl::Writer::arrayOf(w.classType("kwtestWidget")), 3),
      field("_names", Hgl::Writer::arrayOf(simple(Hgl::kString)), 2),
      field("_handles", Hgl::Writer::arrayOf(w.classType("kwtestWidget")), 2, 1),
      field("<Speed>k__BackingField", simple(Hgl::kR4)),
      field("<Odd", simple(Hgl::kI4)),
  };
  w.addType(holder);
  Core::kwSmartPointer<DotNet::DotNetRuntime> runtime = makeRuntime();
  Core::kwSmartPointer<DotNet::DotNetLibrary> library = loadWriter(w, runtime.get());
  ASSERT_TRUE(library);
  DotNet::kwDotNetMetaObject* meta = scriptClass("FieldLib.Holder");
  ASSERT_NE(meta, nullptr);

  struct Kind {
    const char* name;
    Core::kwMetaObject* kind;
  };
  // The rows follow the order of the records, since the loop below pairs them by index. Two names
  // change on the way: <Speed>k__BackingField becomes Speed, the text between the brackets, and
  // <Odd, which has no closing bracket, becomes Odd.
  const Kind kinds[] = {
      {"_flag", Core::kwBoolMetaField::getClassMetaSafe()},
      {"_i1", Core::kwCharMetaField::getClassMetaSafe()},
      {"_u1", Core::kwUnsignedCharMetaField::getClassMetaSafe()},
      {"_i2", Core::kwShortMetaField::getClassMetaSafe()},
      {"_u2", Core::kwUnsignedShortMetaField::getClassMetaSafe()},
      {"_i4", Core::kwIntMetaField::getClassMetaSafe()},
      {"_vt", Core::kwIntMetaField::getClassMetaSafe()},
      {"_u4", Core::kwUnsignedIntMetaField::getClassMetaSafe()},
      {"_r4", Core::kwFloatMetaField::getClassMetaSafe()},
      {"_text", Core::kwStringMetaField::getClassMetaSafe()},
      {"_none", Core::kwStringMetaField::getClassMetaSafe()},
      {"_handle", Core::kwHandleMetaField::getClassMetaSafe()},
      {"_object", Core::kwObjectRefMetaField::getClassMetaSafe()},
      {"_made", Core::kwObjectRefMetaField::getClassMetaSafe()},
      {"_klass", Core::kwObjectRefMetaField::getClassMetaSafe()},
      {"_ints", Core::kwIntArrayMetaField::getClassMetaSafe()},
      {"_things", Core::kwObjectRefArrayMetaField::getClassMetaSafe()},
      {"_names", Core::kwStringArrayMetaField::getClassMetaSafe()},
      {"_handles", Core::kwHandleArrayMetaField::getClassMetaSafe()},
      {"Speed", Core::kwFloatMetaField::getClassMetaSafe()},
      {"Odd", Core::kwIntMetaField::getClassMetaSafe()},
  };
  // Inherited fields come first in a meta's field list, so the class's own field i sits at index
  // inherited + i. The count is asserted because the loop indexes by it.
  const int inherited = meta->getParent()->getMetaFieldCount();
  ASSERT_EQ(meta->getMetaFieldCount(), inherited + static_cast<int>(std::size(kinds)));
  // Starts below every possible offset, so that the first field passes the comparison whatever its
  // offset is.
  int lastOffset = -1;
  for (size_t i = 0; i < std::size(kinds); ++i) {
    Core::kwMetaField* f = meta->getMetaField(inherited + static_cast<int>(i));
    SCOPED_TRACE(kinds[i].name);
    EXPECT_STREQ(f->_fieldName.c_str(), kinds[i].name);
    EXPECT_EQ(f->getMeta(), kinds[i].kind);
    EXPECT_GT(static_cast<int>(f->_offset), lastOffset) << "fields follow in record order";
    // A class's own storage starts at or after the end of its parent's, so the two cannot overlap.
    EXPECT_GE(f->_offset, meta->getParent()->getInstanceSize());
    lastOffset = f->_offset;
  }
  // For an array field the default word is the number of elements: the record's 4 arrives as _num.
  EXPECT_EQ(dynamic_cast<Core::kwIntArrayMetaField*>(meta->getMetaFieldByName("_ints"))->_num, 4);
  auto* things = dynamic_cast<Core::kwObjectRefArrayMetaField*>(meta->getMetaFieldByName("_things"));
  EXPECT_EQ(things->_num, 3);
  EXPECT_EQ(things->_metaObject, Core::kwObject::getClassMetaSafe()) << "arrays of classes hold kwObject references";
  auto* objectField = dynamic_cast<Core::kwObjectRefMetaField*>(meta->getMetaFieldByName("_object"));
  EXPECT_EQ(objectField->_metaObject, kwtestWidget::getClassMetaSafe()) << "the engine class, not its binding";
  EXPECT_EQ(objectField->getDeepCopyKind(), 0u);
  auto* made = dynamic_cast<Core::kwObjectRefMetaField*>(meta->getMetaFieldByName("_made"));
  // Flag 2 asks for a new object in each instance, so there is no shared default object and
  // getDefault stays null. The instance made below must hold a constructed kwtestWidget here.
  EXPECT_TRUE(made->_construct);
  EXPECT_EQ(made->getDefault(), nullptr);
  EXPECT_EQ(meta->getMetaFieldByName("_klass")->getDeepCopyKind(), 1u) << "meta objects are copied by reference";

  Core::kwObject* object = meta->createInstance(DotNet::getScriptPool());
  ASSERT_NE(object, nullptr);
  EXPECT_EQ(object->getMeta(), meta);
  auto at = [&](const char* name) { return meta->getMetaFieldByName(name); };
  EXPECT_TRUE(valueOf<bool>(at("_flag"), object));
  EXPECT_EQ(valueOf<int8_t>(at("_i1"), object), -1);
  EXPECT_EQ(valueOf<uint8_t>(at("_u1"), object), 255);
  EXPECT_EQ(valueOf<int16_t>(at("_i2"), object), -32768);
  EXPECT_EQ(valueOf<uint16_t>(at("_u2"), object), 65535);
  EXPECT_EQ(valueOf<int32_t>(at("_i4"), object), -2);
  EXPECT_EQ(valueOf<int32_t>(at("_vt"), object), 5);
  EXPECT_EQ(valueOf<uint32_t>(at("_u4"), object), 0xFFFFFFFFu);
  // 0x3F800000 is the IEEE 754 single-precision pattern of 1.0, so the default word is taken as
  // bits and not converted from an integer.
  EXPECT_EQ(valueOf<float>(at("_r4"), object), 1.0f);
  EXPECT_STREQ(valueOf<const char*>(at("_text"), object), "hello");
  EXPECT_EQ(valueOf<const char*>(at("_none"), object), nullptr);
  // A handle is not plain data that valueOf could compare, so the field is asked for its text,
  // which is the name given in the record.
  Core::kwStringRef handleText;
  at("_handle")->getFieldString(handleText, object, nullptr);
  EXPECT_STREQ(handleText.c_str(), "FieldNs.Target");
  EXPECT_EQ(valueOf<Core::kwObject*>(at("_object"), object), target) << "the object the handle names at load time";
  Core::kwObject* constructed = valueOf<Core::kwObject*>(at("_made"), object);
  ASSERT_NE(constructed, nullptr);
  EXPECT_EQ(constructed->getMeta(), kwtestWidget::getClassMetaSafe());
  // The array's elements lie inside the instance, so valueIn gives the address of the first one.
  // Null and the empty text both count as empty here.
  const char* const* names = reinterpret_cast<const char* const*>(at("_names")->valueIn(object));
  for (int i = 0; i < 2; ++i) EXPECT_TRUE(names[i] == nullptr || names[i][0] == '\0') << "element " << i << " is empty";
  // The instance goes first, while the library still keeps its class; then the library, and last
  // the handle and the target that the fields referred to.
  object->release();
  library = nullptr;
  bound.release();
  target->release();
}

// Copy-policy attribute names set the policy, the later one winning;
// other names make attribute objects of classes that carry the runtime
// marker, from string and bool arguments only.
TEST(ScriptFields, AttributesSetPoliciesAndMakeMarkedAttributeObjects) {
  Hgl::Writer w;
  Hgl::Type holder = classType(w, "FieldLib.Policies");
  // Both copy policies are set twice on _policy to show which one wins. Deep copy gets reset and
  // then value, giving kind 0; shallow copy gets reset and then reference, giving kind 1.
  holder.fields = {
      field("_policy", simple(Hgl::kI4), 0, 0,
            {{"kwDeepCopyResetAttribute", {}},
             {"kwDeepCopyValueAttribute", {}},
             {"kwShallowCopyResetAttribute", {}},
             {"kwShallowCopyReferenceAttribute", {}},
             {"kwNonPersistentAttribute", {}}}),
      field("_tagged", simple(Hgl::kI4), 0, 0,
            {{"kwtestMarkedAttribute", {{"_label", "hi"}, {"_enabled", "true"}}},
             {"kwtestMarkedAttribute", {{"_count", "3"}}},
             {"kwtestPlainAttribute", {{"_label", "x"}}},
             {"Some.Space.kwtestMarkedAttribute", {{"_label", "dotted"}}},
             {"kwtestMarkedAttribute", {{"_missing", "1"}}},
             {"NoSuchAttribute", {}}}),
      field("_plain", simple(Hgl::kI4)),
  };
  holder.attributes = {{"kwtestMarkedAttribute", {{"_label", "class"}}}};
  w.addType(holder);
  Core::kwSmartPointer<DotNet::DotNetRuntime> runtime = makeRuntime();
  Core::kwSmartPointer<DotNet::DotNetLibrary> library = loadWriter(w, runtime.get());
  ASSERT_TRUE(library);
  DotNet::kwDotNetMetaObject* meta = scriptClass("FieldLib.Policies");
  ASSERT_NE(meta, nullptr);
  Core::kwMetaField* policy = meta->getMetaFieldByName("_policy");
  EXPECT_EQ(policy->getDeepCopyKind(), 0u);
  EXPECT_EQ(policy->getShallowCopyKind(), 1u);
  EXPECT_FALSE(policy->isPersistent());
  // The neighbouring field without attributes shows the starting state: persistent, and a null
  // attribute list instead of an empty one.
  EXPECT_TRUE(meta->getMetaFieldByName("_plain")->isPersistent());
  EXPECT_EQ(meta->getMetaFieldByName("_plain")->getAttributes(), nullptr);

  auto* attributes = dynamic_cast<Core::kwObjectList*>(meta->getMetaFieldByName("_tagged")->getAttributes());
  ASSERT_NE(attributes, nullptr);
  // Two of the six entries yield objects. The first has string and bool arguments, and the dotted
  // name is matched by its last part. The others drop out: an int argument, a class without the
  // marker, an argument naming no field, and an unknown class.
  ASSERT_EQ(attributes->getCount(), 2);
  auto* first = dynamic_cast<kwtestMarkedAttribute*>(attributes->getAt(0));
  auto* dotted = dynamic_cast<kwtestMarkedAttribute*>(attributes->getAt(1));
  ASSERT_NE(first, nullptr);
  ASSERT_NE(dotted, nullptr);
  EXPECT_STREQ(first->_label.c_str(), "hi");
  EXPECT_TRUE(first->_enabled);
  EXPECT_STREQ(dotted->_label.c_str(), "dotted");
  // Attributes on the class record are reached through the meta itself, apart from those of its
  // fields.
  auto* classAttribute = dynamic_cast<kwtestMarkedAttribute*>(
      meta->getAttribute(kwtestMarkedAttribute::getClassMetaSafe(), false));
  ASSERT_NE(classAttribute, nullptr);
  EXPECT_STREQ(classAttribute->_label.c_str(), "class");
}

// A field whose type has no field kind cannot be represented: the library
// is refused, naming the class and the field, and leaves nothing behind.
TEST(ScriptFields, AFieldWithoutAKindRefusesTheLibrary) {
  // The type is given as a function because a class triple comes from the writer that builds the
  // library, and each case has a writer of its own. Lambdas without captures convert to this
  // pointer type.
  struct Case {
    const char* className;
    Hgl::TypeTriple (*type)(Hgl::Writer&);
  };
  const Case cases[] = {
      {"FieldLib.WithChar", [](Hgl::Writer&) { return Hgl::Writer::simple(Hgl::kChar); }},
      {"FieldLib.WithDouble", [](Hgl::Writer&) { return Hgl::Writer::simple(Hgl::kR8); }},
      {"FieldLib.WithLong", [](Hgl::Writer&) { return Hgl::Writer::simple(Hgl::kI8); }},
      {"FieldLib.WithUnknown", [](Hgl::Writer& w) { return w.classType("FieldLib.Nowhere"); }},
      {"FieldLib.WithDoubles", [](Hgl::Writer&) { return Hgl::Writer::arrayOf(Hgl::Writer::simple(Hgl::kR8)); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.className);
    Hgl::Writer w;
    Hgl::Type holder = classType(w, c.className);
    // A good field precedes the bad one, so the refusal comes in a class that is partly described,
    // and the report has to name _bad.
    holder.fields = {field("_fine", simple(Hgl::kI4)), field("_bad", c.type(w))};
    w.addType(holder);
    Core::kwSmartPointer<DotNet::DotNetRuntime> runtime = makeRuntime();
    // Taken after the runtime is made, so that whatever makeRuntime changes is not counted against
    // the refused load.
    const EngineState before = EngineState::now();
    Core::kwReportCapture capture;
    EXPECT_FALSE(loadWriter(w, runtime.get()));
    // Asserted, because the next line reads the first report. One refusal gives one report.
    ASSERT_EQ(capture.reports().size(), 1u);
    const std::string text = capture.reports()[0].text;
    EXPECT_NE(text.find(c.className), std::string::npos) << text;
    EXPECT_NE(text.find("_bad"), std::string::npos) << text;
    EXPECT_TRUE(EngineState::now() == before);
    // The state comparison above works on counts; this looks up the refused name itself.
    EXPECT_EQ(Core::kwFindMetaObject(c.className), nullptr);
  }
}

}  // namespace
}  // namespace kwtest
