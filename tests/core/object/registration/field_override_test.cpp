/*
 * Checks how a registered class changes a field it inherits while its parent's field stays as it
 * was. The Dial classes override or replace "_level", the Holder classes point an object reference
 * at another class, and the Gadget classes give each class a "_meta" field that defaults to its
 * own meta. These settings are arguments of KW_REGISTER_CLASS and take effect when the class meta
 * is first requested. The tests then compare field objects by address and read the values with
 * which new instances start.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "core/object/fields/ref_kinds.h"
#include "core/object/fields/value_kinds.h"
#include "core/object/meta/dynamic_object.h"
#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"
#include "tests/support/object_system_environment.h"

using namespace Core;

namespace {

// The class body and the registration both expand this list, so they agree on the fields. The C++
// members are still declared by hand and must carry the same names.
#define KW_FIELDS_Dial(F) \
  F(_level, kwIntMetaField, kwDefault(3)) \
  F(_tag, kwStringMetaField)

class Dial : public kwObject {
  KW_CLASS(Dial, kwObject, KW_FIELDS_Dial)
  int32_t _level;
  kwStringRef _tag;
};
KW_REGISTER_CLASS(Dial, KW_FIELDS_Dial)

// A copy of the inherited field with another default.
class LoudDial : public Dial {
  KW_CLASS(LoudDial, Dial, KW_NO_FIELDS)
  inline static kwMetaField* _levelOverride = nullptr;
};
// into() stores the address of the copied field in _levelOverride, which lets a test tell the copy
// from Dial's field. That pointer is a plain static and not a registered field.
KW_REGISTER_CLASS(LoudDial, KW_NO_FIELDS, kwOverride<kwIntMetaField>("_level", kwDefault(11)).into(&LoudDial::_levelOverride))

// Inherits LoudDial's field as it is.
class LouderDial : public LoudDial {
  KW_CLASS(LouderDial, LoudDial, KW_NO_FIELDS)
};
KW_REGISTER_CLASS(LouderDial, KW_NO_FIELDS)

// A new field object for the inherited one, owned by this class.
class QuietDial : public Dial {
  KW_CLASS(QuietDial, Dial, KW_NO_FIELDS)
};
// Only the settings given here reach the new field, so Dial's default of 3 is not carried over.
// The second setting names a field that Dial does not have, to show that such an override is
// passed over.
KW_REGISTER_CLASS(QuietDial, KW_NO_FIELDS, kwReplaceField<kwIntMetaField>("_level", kwNotPersistent()),
                  kwOverride<kwIntMetaField>("_missing", kwDefault(1)))

// An override that refers to another class: that class registers right
// after this one.
#define KW_FIELDS_Holder(F) F(_target, kwObjectRefMetaField, kwRefersTo<kwObject>())
class Holder : public kwObject {
  KW_CLASS(Holder, kwObject, KW_FIELDS_Holder)
  kwObject* _target;
};
KW_REGISTER_CLASS(Holder, KW_FIELDS_Holder)

class Target : public kwObject {
  KW_CLASS(Target, kwObject, KW_NO_FIELDS)
};
KW_REGISTER_CLASS(Target, KW_NO_FIELDS)

class TargetHolder : public Holder {
  KW_CLASS(TargetHolder, Holder, KW_NO_FIELDS)
};
// No other registration here refers to Target, so its meta can only appear through this override.
KW_REGISTER_CLASS(TargetHolder, KW_NO_FIELDS, kwOverride<kwObjectRefMetaField>("_target", kwRefersTo<Target>()))

int32_t levelOf(kwMetaObject* meta) {
  // Creates a real instance, so the default is seen after it has passed through construction. A
  // failed creation gives -1, which none of the expected levels 0, 3 and 11 can be confused with.
  // The level is read before release() destroys the object.
  auto* dial = static_cast<Dial*>(meta->createInstance(ObjectSystemEnvironment::pool));
  if (dial == nullptr) return -1;
  const int32_t level = dial->_level;
  dial->release();
  return level;
}

TEST(FieldOverrides, AnOverrideIsSeenByTheClassAndItsSubclassesButNotByTheParent) {
  kwMetaObject* dial = Dial::getClassMetaSafe();
  kwMetaObject* loud = LoudDial::getClassMetaSafe();
  kwMetaObject* louder = LouderDial::getClassMetaSafe();

  EXPECT_EQ(levelOf(dial), 3);
  EXPECT_EQ(levelOf(loud), 11);
  EXPECT_EQ(levelOf(louder), 11);

  kwMetaField* own = loud->getMetaFieldByName("_level");
  ASSERT_NE(own, nullptr);
  EXPECT_NE(own, Dial::_levelMetaField);
  EXPECT_EQ(own, LoudDial::_levelOverride);
  // LouderDial has no settings of its own and shares LoudDial's field object, so the addresses are
  // equal and not just the values.
  EXPECT_EQ(louder->getMetaFieldByName("_level"), own);
  EXPECT_EQ(dial->getMetaFieldByName("_level"), Dial::_levelMetaField);
  // Same place, same name, same position; the untouched field stays shared.
  EXPECT_EQ(own->_offset, Dial::_levelMetaField->_offset);
  EXPECT_EQ(loud->getFieldIndex(own), dial->getFieldIndex(Dial::_levelMetaField));
  EXPECT_EQ(loud->getMetaFieldByName("_tag"), Dial::_tagMetaField);
  // Setting 11 on the copy must not write through to the default of the original.
  EXPECT_EQ(*static_cast<const int32_t*>(Dial::_levelMetaField->getDefault()), 3);
}

TEST(FieldOverrides, CopiesOfAFieldCarryItsDefaultValue) {
  kwMemoryPool* pool = ObjectSystemEnvironment::pool;
  auto* small = kwIntMetaField::instantiateFromPool(pool);
  auto* large = kwStructMetaField::instantiateFromPool(pool);
  ASSERT_NE(small, nullptr);
  ASSERT_NE(large, nullptr);
  const int32_t seven = -7;
  small->setDefault(&seven);  // kept in the block's pointer word
  // The size has to be set before setDefault(), which receives an untyped pointer and can learn
  // only from the field how many bytes to take.
  large->_typeSize = 16;
  large->setTypeAlignment(4);
  const uint8_t bytes[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  large->setDefault(bytes);  // kept in a block of its own
  // Both clone modes must carry the default over, whichever way it is stored.
  for (int mode : {0, 1}) {
    auto* smallCopy = static_cast<kwMetaField*>(small->clone(mode));
    auto* largeCopy = static_cast<kwMetaField*>(large->clone(mode));
    ASSERT_NE(smallCopy, nullptr);
    ASSERT_NE(largeCopy, nullptr);
    ASSERT_NE(smallCopy->getDefault(), nullptr);
    EXPECT_EQ(*static_cast<const int32_t*>(smallCopy->getDefault()), -7) << mode;
    ASSERT_NE(largeCopy->getDefault(), nullptr);
    // A different address with equal bytes shows that the copy has a block of its own. If the two
    // shared one, releasing the copy would take the original's default with it.
    EXPECT_NE(largeCopy->getDefault(), large->getDefault()) << mode;
    EXPECT_EQ(std::memcmp(largeCopy->getDefault(), bytes, sizeof bytes), 0) << mode;
    smallCopy->release();
    largeCopy->release();
  }
  // The copies are gone by now, so this also shows that their release left the original's block
  // alone.
  EXPECT_EQ(std::memcmp(large->getDefault(), bytes, sizeof bytes), 0);
  small->release();
  large->release();
}

TEST(FieldOverrides, AReplacedFieldIsOwnedByTheClassAndKeepsItsPlace) {
  kwMetaObject* quiet = QuietDial::getClassMetaSafe();
  kwMetaField* field = quiet->getMetaFieldByName("_level");
  ASSERT_NE(field, nullptr);
  EXPECT_NE(field, Dial::_levelMetaField);
  EXPECT_STREQ(field->_fieldName.c_str(), "_level");
  EXPECT_EQ(field->_offset, Dial::_levelMetaField->_offset);
  // The new field names QuietDial as its owner, although it sits at the offset that Dial's member
  // has.
  EXPECT_EQ(field->getParentMetaObject(), quiet);
  EXPECT_FALSE(field->isPersistent());
  EXPECT_TRUE(Dial::_levelMetaField->isPersistent());
  // No default of its own: the new field starts at zero. The override of a
  // name the class does not have changed nothing.
  EXPECT_EQ(levelOf(quiet), 0);
  // The replacement takes over the position of the inherited field instead of adding another one.
  EXPECT_EQ(quiet->getMetaFieldCount(), Dial::_classMeta->getMetaFieldCount());
}

TEST(FieldOverrides, ClassesAnOverrideRefersToRegisterWithTheClass) {
  // Nothing earlier in the process may have registered Target. Without this precondition the check
  // after the next call would prove nothing about the override.
  ASSERT_EQ(Target::_classMeta, nullptr);
  kwMetaObject* meta = TargetHolder::getClassMetaSafe();
  ASSERT_NE(Target::_classMeta, nullptr);
  EXPECT_TRUE(Target::_classMeta->isComplete());
  auto* own = static_cast<kwObjectRefMetaField*>(meta->getMetaFieldByName("_target"));
  EXPECT_EQ(own->_metaObject, Target::_classMeta);
  // The override worked on a copy: the field of Holder still refers to kwObject.
  EXPECT_EQ(static_cast<kwObjectRefMetaField*>(Holder::_targetMetaField)->_metaObject, kwObject::_classMeta);
}

// Objects that carry their own class in "_meta".
class Gadget : public kwDynamicObject {
  KW_CLASS_MEMBERS(Gadget, kwDynamicObject, kwDynamicObject, KW_NO_FIELDS)
};
KW_REGISTER_CLASS(Gadget, KW_NO_FIELDS, kwOwnMetaField{})

class Widget : public Gadget {
  KW_CLASS_MEMBERS(Widget, Gadget, Gadget, KW_NO_FIELDS)
};
// Widget needs the setting as well. It would otherwise share Gadget's "_meta" field, and its
// instances would start with Gadget's meta.
KW_REGISTER_CLASS(Widget, KW_NO_FIELDS, kwOwnMetaField{})

TEST(FieldOverrides, SpecializedMetaFieldsStartInstancesWithTheirOwnClass) {
  kwMetaObject* gadget = Gadget::getClassMetaSafe();
  kwMetaObject* widget = Widget::getClassMetaSafe();
  // The base class declares the field: it is set up in place.
  auto* base = static_cast<kwObjectRefMetaField*>(kwDynamicObject::_metaMetaField);
  ASSERT_NE(base, nullptr);
  EXPECT_EQ(kwDynamicObject::_classMeta->getMetaFieldByName("_meta"), base);
  EXPECT_EQ(base->getDefaultObject(), kwDynamicObject::_classMeta);

  kwMetaField* gadgetField = gadget->getMetaFieldByName("_meta");
  kwMetaField* widgetField = widget->getMetaFieldByName("_meta");
  ASSERT_NE(gadgetField, nullptr);
  ASSERT_NE(widgetField, nullptr);
  EXPECT_NE(gadgetField, base);
  EXPECT_NE(widgetField, gadgetField);
  // The instance is to point at the existing class meta, so no new object is constructed for this
  // reference.
  EXPECT_FALSE(static_cast<kwObjectRefMetaField*>(gadgetField)->_construct);

  for (kwMetaObject* meta : {gadget, widget}) {
    kwObject* object = meta->createInstance(ObjectSystemEnvironment::pool);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->getMeta(), meta);
    // The member "_meta" has to agree with what getMeta() reports. Running both classes shows that
    // the subclass does not pick up its parent's default.
    EXPECT_EQ(static_cast<kwDynamicObject*>(object)->_meta, meta);
    object->release();
  }
  EXPECT_EQ(base->getDefaultObject(), kwDynamicObject::_classMeta);
  // Reset drops the meta from the defaults; specializing again restores it.
  gadget->resetMetaFieldValue();
  EXPECT_EQ(static_cast<kwObjectRefMetaField*>(gadgetField)->getDefaultObject(), nullptr);
  gadget->specializeMetaField();
  // The field is looked up again instead of reusing gadgetField, so the check also holds if
  // specializing puts another field object in its place.
  kwMetaField* again = gadget->getMetaFieldByName("_meta");
  EXPECT_EQ(static_cast<kwObjectRefMetaField*>(again)->getDefaultObject(), gadget);
}

}  // namespace
