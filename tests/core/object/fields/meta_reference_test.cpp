/*
 * Tests three field features on a small Gauge class: names for fields and classes that resolve
 * back to the same objects, a property whose value passes through callbacks, and a static field
 * whose value lives outside any object. Resolvers are looked up by a namespace string, then asked
 * for the name of an object or the object of a name. The property reads and writes Gauge::_level
 * only through setLevel and getLevel.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "core/object/fields/property_kind.h"
#include "core/object/fields/reference_resolver.h"
#include "core/object/fields/static_kind.h"
#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"
#include "tests/support/object_system_environment.h"
#include "tests/core/object/fields/test_pool.h"

using namespace Core;

namespace {

#define KW_FIELDS_Gauge(F) \
  F(_level, kwIntMetaField, kwDefault(4)) \
  F(_label, kwStringMetaField)
// New gauges start with _level at 4, so the 17 seen in the property test can only have been
// written through the callbacks.
class Gauge : public kwObject {
  KW_CLASS(Gauge, kwObject, KW_FIELDS_Gauge)
  int32_t _level;
  kwStringRef _label;
};
KW_REGISTER_CLASS(Gauge, KW_FIELDS_Gauge)

kwObject* resolve(const char* space, const char* name) {
  kwReferenceResolver* resolver = kwExternalReferenceSystem::findResolver(space);
  if (resolver == nullptr) return nullptr;
  // Stays null when the resolver finds nothing. A found object comes with a reference that the
  // caller must release.
  kwObject* out = nullptr;
  resolver->resolveReference(out, name);
  return out;
}

TEST(MetaReferences, FieldsAndClassesResolveBackThroughTheirNamespaces) {
  // Both resolver classes are set up before findResolver is asked for their namespaces.
  kwMetaFieldReferenceResolver::getClassMetaSafe();
  kwMetaObjectReferenceResolver::getClassMetaSafe();
  kwMetaObject* meta = Gauge::getClassMetaSafe();
  kwReferenceResolver* fields = kwExternalReferenceSystem::findResolver("metafield");
  kwReferenceResolver* classes = kwExternalReferenceSystem::findResolver("metaobject");
  ASSERT_NE(fields, nullptr);
  ASSERT_NE(classes, nullptr);

  // A field at a non-zero offset: owner, "::" and field name, and back.
  kwStringRef name;
  fields->getReferenceName(name, Gauge::_labelMetaField);
  EXPECT_STREQ(name.c_str(), "Gauge::_label");
  kwObject* found = resolve("metafield", name.c_str());
  EXPECT_EQ(found, Gauge::_labelMetaField);
  kwObjectRelease(found);

  // A prototype (offset 0) is named by its kind's class.
  kwMetaField* prototype = kwIntMetaField::getGenericMetaFieldSafe();
  // A prototype has no owner to name, so its text has no "::" part, and such a name resolves to
  // the prototype itself.
  fields->getReferenceName(name, prototype);
  EXPECT_STREQ(name.c_str(), "kwIntMetaField");
  found = resolve("metafield", "kwIntMetaField");
  EXPECT_EQ(found, prototype);
  kwObjectRelease(found);

  classes->getReferenceName(name, meta);
  EXPECT_STREQ(name.c_str(), "Gauge");
  found = resolve("metaobject", "Gauge");
  EXPECT_EQ(found, meta);
  kwObjectRelease(found);

  // Kept in a named string because the list below stores only its character pointer, which must
  // stay valid through the loop.
  const std::string longClass = std::string(300, 'x') + "::_label";
  // Covers an unknown field of a known class, an unknown class, a name without "::" that is no
  // kind, and a 300-character class name; all must give null and no crash.
  for (const char* unknown : {"Gauge::_missing", "NoSuchClass::_label", "NotAKind", longClass.c_str()}) {
    EXPECT_EQ(resolve("metafield", unknown), nullptr) << unknown;
  }
  EXPECT_EQ(resolve("metaobject", "NoSuchClass"), nullptr);
  // The variable still holds "Gauge" from before, so an empty result shows that the resolver
  // clears it.
  fields->getReferenceName(name, meta);  // not a field
  EXPECT_TRUE(name.isEmpty());
}

// Each resolver remembers the last class it turned down: objects of that
// class stay unnamed, and the fields and classes asked between them are
// still named.
TEST(MetaReferences, AClassTurnedDownDoesNotHideTheObjectsThatFollow) {
  kwMetaFieldReferenceResolver::getClassMetaSafe();
  kwMetaObjectReferenceResolver::getClassMetaSafe();
  kwReferenceResolver* fields = kwExternalReferenceSystem::findResolver("metafield");
  kwReferenceResolver* classes = kwExternalReferenceSystem::findResolver("metaobject");
  ASSERT_NE(fields, nullptr);
  ASSERT_NE(classes, nullptr);
  kwObject* gauge = Gauge::getClassMetaSafe()->createInstance(pool());
  ASSERT_NE(gauge, nullptr);
  // The second round repeats every question when the turned-down classes have already been seen.
  // Starting from "stale" proves that a refusal empties the text.
  for (int round = 0; round < 2; ++round) {
    kwStringRef name("stale");
    fields->getReferenceName(name, gauge);
    EXPECT_TRUE(name.isEmpty());
    fields->getReferenceName(name, Gauge::_labelMetaField);
    EXPECT_STREQ(name.c_str(), "Gauge::_label");
    fields->getReferenceName(name, Gauge::getClassMetaSafe());  // a class is no field
    EXPECT_TRUE(name.isEmpty());
    fields->getReferenceName(name, Gauge::_levelMetaField);
    EXPECT_STREQ(name.c_str(), "Gauge::_level");
    classes->getReferenceName(name, gauge);
    EXPECT_TRUE(name.isEmpty());
    classes->getReferenceName(name, Gauge::getClassMetaSafe());
    EXPECT_STREQ(name.c_str(), "Gauge");
    classes->getReferenceName(name, Gauge::_labelMetaField);  // a field is no class
    EXPECT_TRUE(name.isEmpty());
    classes->getReferenceName(name, nullptr);
    EXPECT_TRUE(name.isEmpty());
  }
  kwObjectRelease(gauge);
}

// A property over Gauge::_level, seen through callbacks.
void setLevel(kwObject* owner, const void* value) {
  // Trusts the caller on both sides: owner must be a Gauge, and value must point to at least 4
  // bytes.
  std::memcpy(&static_cast<Gauge*>(owner)->_level, value, 4);
}
void getLevel(const kwObject* owner, void* value) {
  std::memcpy(value, &static_cast<const Gauge*>(owner)->_level, 4);
}

// The inner kind decides how a property's value is read and printed, and the callbacks decide
// where it is kept. With an object reference as the inner kind, setting does nothing and printing
// gives "(null)".
TEST(PropertyKind, ValuesGoThroughTheCallbacksAndObjectInnersAreInert) {
  kwPropertyFieldMetaField* property = kwPropertyFieldMetaField::instantiateFromPool(pool());
  ASSERT_NE(property, nullptr);
  property->_setCallbackFunction = &setLevel;
  property->_getCallbackFunction = &getLevel;
  property->_innerMetaField = kwIntMetaField::instantiateFromPool(pool());
  // Both sizes are zero because the property takes no room of its own in the object or in the raw
  // data.
  EXPECT_EQ(property->getTypeSize(), 0);
  EXPECT_EQ(property->getRawSize(), 0);

  Gauge* a = Gauge::instantiateFromPool(pool());
  Gauge* b = Gauge::instantiateFromPool(pool());
  // The leading blank counts as used, so " 17" gives 3.
  EXPECT_EQ(property->setFieldFromString(a, " 17", nullptr), 3);
  EXPECT_EQ(a->_level, 17);
  kwStringRef out;
  property->getFieldString(out, a, nullptr);
  EXPECT_STREQ(out.c_str(), "17");
  // The value is read from a through getLevel and stored in b through setLevel.
  property->copyValueDeep(b, a);
  EXPECT_EQ(b->_level, 17);

  // Assigning to the plain pointer would not release the old inner kind, so that is done first.
  kwObjectRelease(property->_innerMetaField);
  property->_innerMetaField = kwObjectRefMetaField::instantiateFromPool(pool());
  // Nothing is used up and the callback is not reached, which is why _level is still 17 after both
  // attempts.
  EXPECT_EQ(property->setFieldFromString(a, "99", nullptr), 0);
  const int32_t nine = 9;
  property->setValue(a, &nine);
  EXPECT_EQ(a->_level, 17);
  property->getFieldString(out, a, nullptr);
  EXPECT_STREQ(out.c_str(), "(null)");

  a->release();
  b->release();
  property->release();
}

// Plays the part of a class's static member; its type has to match the unsigned storage kind that
// writes to it.
uint32_t gStatic = 0;

TEST(StaticKind, StorageIsSetUpOnceAndObjectCopiesLeaveItAlone) {
  kwStaticMetaField* field = kwTStaticMetaField<kwUnsignedIntMetaField>::instantiateFromPool(pool());
  ASSERT_NE(field, nullptr);
  ASSERT_NE(field->_storageMetaField, nullptr);
  EXPECT_TRUE(field->getStatic());
  EXPECT_FALSE(field->isPersistent());
  EXPECT_EQ(field->getTypeSize(), 0);
  // The default must be in place before the set-up, which is the step that copies it to gStatic
  // and turns 0 into 41.
  static_cast<kwUnsignedIntMetaField*>(field->_storageMetaField)->setDefault(41u);
  field->_staticPointer = &gStatic;
  field->setupStaticStorage();
  EXPECT_EQ(gStatic, 41u);

  // A value other than the default makes any second set-up visible: it would bring back 41. The
  // copy, construct and destruct calls below must leave the 7 alone too.
  gStatic = 7;
  field->setupStaticStorage();  // once only
  Gauge* a = Gauge::instantiateFromPool(pool());
  Gauge* b = Gauge::instantiateFromPool(pool());
  field->copyValueDeep(b, a);
  field->constructField(a);
  field->destructField(a);
  EXPECT_EQ(gStatic, 7u);
  a->release();
  b->release();
  // Matches the set-up and has to come while the field still exists.
  field->teardownStaticStorage();
  field->release();
}

}  // namespace
