/*
 * Checks that a binding's update carries a value from a source end to a destination end, through
 * meta fields looked up by name. The value is an object, one of its fields or a constant, and it
 * may pass through transforms or the default converter before it is stored. The fixture builds one
 * binding with two ends on two Target objects, and each test sets the field names, constants or
 * transforms and then updates. The manager keeps a list of live bindings and can update them
 * together. Update and apply return 0 on success and 1 on failure.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "core/object/registration/class_registration.h"
#include "core/utils/data_binding.h"
#include "tests/support/object_system_environment.h"

namespace BindingFixture {

// The list is expanded by both the class body and the registration, so a bindable member is added
// here once and also declared in the class under the same name.
#define KW_FIELDS_Target(F)                                                              \
  F(_count, Core::kwIntMetaField)                                                        \
  F(_ratio, Core::kwFloatMetaField)                                                      \
  F(_label, Core::kwStringMetaField)                                                     \
  F(_other, Core::kwObjectRefMetaField, Core::kwRefersTo<Core::kwObject>())

class Target : public Core::kwObject {
  KW_CLASS(Target, Core::kwObject, KW_FIELDS_Target)
  int _count = 0;
  float _ratio = 0.0f;
  Core::kwStringRef _label;
  Core::kwObject* _other = nullptr;
};
KW_REGISTER_CLASS(Target, KW_FIELDS_Target)

}  // namespace BindingFixture

namespace {

using BindingFixture::Target;
using namespace Utils;

Core::kwMemoryPool* pool() { return ObjectSystemEnvironment::pool; }

class DataBindingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Registering the transforms makes the static ones.
    ASSERT_NE(kwDataTransformTypeConversion::getClassMetaSafe(), nullptr);
    ASSERT_NE(kwDataTransform::_defaultConverter, nullptr);
    source = Target::instantiateFromPool(pool());
    destination = Target::instantiateFromPool(pool());
    binding = kwDataBinding::instantiateFromPool(pool());
    from = kwDataBindingEntity::instantiateFromPool(pool());
    to = kwDataBindingEntity::instantiateFromPool(pool());
    // The value of a reference field is itself a pointer, so setValue is given the address of the
    // pointer and not the object.
    binding->_sourceMetaField->setValue(binding, &from);
    binding->_destinationMetaField->setValue(binding, &to);
    from->_object = source;
    to->_object = destination;
  }
  void TearDown() override {
    // Released from the outside in: the binding refers to the ends, and the ends refer to the two
    // objects.
    binding->release();
    from->release();
    to->release();
    source->release();
    destination->release();
  }
  // Changing only the name is enough, even after an update has run, because the next update works
  // with the new name.
  void bindTo(const char* field) { to->_fieldName = Core::kwStringRef(field); }
  void bindFrom(const char* field) { from->_fieldName = Core::kwStringRef(field); }

  Target* source = nullptr;
  Target* destination = nullptr;
  kwDataBinding* binding = nullptr;
  kwDataBindingEntity* from = nullptr;
  kwDataBindingEntity* to = nullptr;
};

TEST_F(DataBindingTest, SourceWithoutFieldBindsTheObjectItself) {
  // No source field is named, so the value is the source object itself and the destination has to
  // be a field that holds an object reference.
  bindTo("_other");
  EXPECT_EQ(binding->update(), 0);
  EXPECT_EQ(destination->_other, source);
}

TEST_F(DataBindingTest, SameKindFieldCopiesDirectly) {
  bindFrom("_count");
  bindTo("_count");
  source->_count = 42;
  EXPECT_EQ(binding->update(), 0);
  EXPECT_EQ(destination->_count, 42);
}

TEST_F(DataBindingTest, IntegerConstantReachesFloatAndStringThroughDefaultConverter) {
  // The text gives the type, a colon and the value, and a nonzero result means it parsed, unlike
  // update's 0 for success. The source end still has its object, yet the constant is what gets
  // bound.
  ASSERT_NE(kwVariantMetaField::valueFromString(&from->_constant, "kwInt:5"), 0);
  bindTo("_ratio");
  EXPECT_EQ(binding->update(), 0);
  EXPECT_EQ(destination->_ratio, 5.0f);

  kwDataBindingEntity* labelEnd = kwDataBindingEntity::instantiateFromPool(pool());
  labelEnd->_object = destination;
  labelEnd->_fieldName = Core::kwStringRef("_label");
  // The second end replaces the fixture's in the binding, so the same integer constant is now
  // converted to text. The test releases this end itself, while TearDown still releases the first
  // one.
  binding->_destinationMetaField->setValue(binding, &labelEnd);
  EXPECT_EQ(binding->update(), 0);
  EXPECT_STREQ(destination->_label.c_str(), "5");
  labelEnd->release();
}

TEST_F(DataBindingTest, FailuresLeaveTheDestinationUntouched) {
  destination->_count = 7;
  bindTo("_missing");
  EXPECT_EQ(binding->update(), 1);

  bindTo("_count");
  bindFrom("_count");
  kwDataTransformList* list = kwDataTransformList::instantiateFromPool(pool());
  // A null entry in the list makes the update fail, although both ends are integer fields that
  // would otherwise copy directly; the 7 must survive and not become 3.
  list->append(nullptr);
  binding->_transformListMetaField->setValue(binding, &list);
  source->_count = 3;
  EXPECT_EQ(binding->update(), 1);
  EXPECT_EQ(destination->_count, 7);
  list->release();

  // A string that does not parse as an integer fails the conversion.
  kwDataTransformList* none = nullptr;
  // Detaching the list leaves the conversion as the only thing that can fail in the next update.
  binding->_transformListMetaField->setValue(binding, &none);
  Core::kwStringRef notANumber("abc");
  from->_constant = kwVariant(&notANumber, kwGenericField("kwStringMetaField"));
  EXPECT_EQ(binding->update(), 1);
  EXPECT_EQ(destination->_count, 7);
}

TEST_F(DataBindingTest, ManagerListsLiveBindingsAndForgetsReleasedOnes) {
  kwDataBindingManager* manager = kwDataBindingManager::getInstance();
  ASSERT_NE(manager, nullptr);
  EXPECT_EQ(kwDataBindingManager::getInstance(), manager);
  kwNonRefCountedDataBindingList* live = manager->getBindings();
  ASSERT_NE(live, nullptr);
  kwDataBinding* extra = kwDataBinding::instantiateFromPool(pool());
  EXPECT_GE(live->find(binding), 0);
  // The list keeps creation order, so the new binding sits directly after the fixture's. A
  // negative index from find means that the binding is absent.
  EXPECT_EQ(live->find(extra), live->find(binding) + 1);  // instantiation order
  const uint32_t references = extra->getRefCount();
  EXPECT_EQ(references, 1u);  // the list keeps none alive
  extra->release();
  EXPECT_LT(live->find(extra), 0);

  bindFrom("_count");
  bindTo("_count");
  source->_count = 9;
  kwUpdateDataBindings(kwDataBindingManager::getInstance());
  EXPECT_EQ(destination->_count, 9);
}

TEST_F(DataBindingTest, ListIndexerPassesInputThroughOutOfRange) {
  Core::kwObjectList* list = Core::kwObjectList::instantiateFromPool(pool());
  list->append(source);
  Core::kwObject* asObject = list;
  kwVariant input(&asObject, kwGenericField("kwObjectRefMetaField"));
  // The variant stores an object pointer, so its storage is the address of that pointer and one
  // dereference gives the object.
  auto objectIn = [](const kwVariant& v) { return *static_cast<Core::kwObject* const*>(v.storage()); };
  EXPECT_EQ(objectIn(applyListIndexer(input, 0)), source);
  // With a single entry only index 0 is valid; -1 and 1 hand back the list itself, just as a value
  // that is not a list comes back unchanged.
  for (int index : {-1, 1}) EXPECT_EQ(objectIn(applyListIndexer(input, index)), list) << index;
  const int five = 5;
  kwVariant notList(&five, kwGenericField("kwIntMetaField"));
  EXPECT_EQ(*static_cast<const int*>(applyListIndexer(notList, 0).storage()), 5);
  list->release();
}

TEST_F(DataBindingTest, FieldAccessorReadsNamedFieldAndFailsOnNonObjects) {
  auto* accessor = kwDataTransformFieldAccessor::instantiateFromPool(pool());
  accessor->_fieldName = Core::kwStringRef("_count");
  source->_count = 11;
  Core::kwObject* object = source;
  kwVariant input(&object, kwGenericField("kwObjectRefMetaField"));
  kwVariant out;
  ASSERT_EQ(accessor->apply(input, out), 0);
  EXPECT_EQ(*static_cast<const int*>(out.storage()), 11);
  // An empty variant holds no object to read a field from, so apply fails, as it also does for a
  // field name the object lacks.
  EXPECT_EQ(accessor->apply(kwVariant(), out), 1);
  accessor->_fieldName = Core::kwStringRef("_missing");
  EXPECT_EQ(accessor->apply(input, out), 1);
  accessor->release();
}

}  // namespace
