#include <gtest/gtest.h>

#include <vector>

#include "core/io/kwz/kwz_decoder.h"
#include "core/io/kwz/kwz_saver.h"
#include "core/object/containers/object_list.h"
#include "core/object/fields/ref_kinds.h"
#include "core/object/fields/value_kinds.h"
#include "core/object/meta/dynamic_object.h"
#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"
#include "tests/core/io/kwz/kwz_test_classes.h"
#include "tests/support/object_system_environment.h"

using namespace Core;

namespace {

// Objects of classes made at run time answer their class from `_meta`,
// which a load sets only after every reference was read: a reference to
// such an object is checked against the class the decoder created it with.

#define KW_FIELDS_KwzRunBase(F) F(_level, kwIntMetaField)
class KwzRunBase : public kwDynamicObject {
  KW_CLASS_MEMBERS(KwzRunBase, kwDynamicObject, kwDynamicObject, KW_FIELDS_KwzRunBase)
  int32_t _level = 0;
};
KW_REGISTER_CLASS(KwzRunBase, KW_FIELDS_KwzRunBase, kwOwnMetaField{})

class KwzRunOther : public kwDynamicObject {
  KW_CLASS_MEMBERS(KwzRunOther, kwDynamicObject, kwDynamicObject, KW_NO_FIELDS)
};
KW_REGISTER_CLASS(KwzRunOther, KW_NO_FIELDS, kwOwnMetaField{})

#define KW_FIELDS_KwzRunHolder(F) F(_data, kwObjectRefMetaField, kwRefersTo<KwzRunBase>())
class KwzRunHolder : public kwObject {
  KW_CLASS(KwzRunHolder, kwObject, KW_FIELDS_KwzRunHolder)
  kwObject* _data = nullptr;
};
KW_REGISTER_CLASS(KwzRunHolder, KW_FIELDS_KwzRunHolder)

// A native class that run-time classes derive from: it answers its own
// class while its `_meta` is empty.
#define KW_FIELDS_KwzRunNative(F) \
  F(_meta, kwObjectRefMetaField, kwRefersTo<kwMetaObject>(), kwNotCounted(), kwNotPersistent())
class KwzRunNative : public kwObject {
  KW_CLASS_MEMBERS(KwzRunNative, kwObject, kwObject, KW_FIELDS_KwzRunNative)
 public:
  kwMetaObject* getMeta() const override { return _meta != nullptr ? _meta : _classMeta; }
  kwMetaObject* _meta = nullptr;
};
KW_REGISTER_CLASS(KwzRunNative, KW_FIELDS_KwzRunNative, kwOwnMetaField{})

// A run-time class under parent, in the registry so that files find it.
struct RunClass {
  RunClass(const char* name, kwMetaObject* parent) {
    meta = static_cast<kwMetaObject*>(kwDynamicMetaObject::getClassMetaSafe()->createInstance(pool()));
    meta->_name = kwStringRef(name);
    meta->setParent(parent);
    meta->finishDynamicRegistration();
  }
  ~RunClass() {
    meta->removeFromRegistry();
    meta->release();
  }
  kwMetaObject* meta = nullptr;
};

std::vector<uint8_t> writeHolderOf(kwMetaObject* dataClass, int level) {
  auto* holder = static_cast<KwzRunHolder*>(KwzRunHolder::getClassMetaSafe()->createInstance(pool()));
  kwObject* data = dataClass->createInstance(pool());
  if (data->isOfType(KwzRunBase::getClassMetaSafe())) static_cast<KwzRunBase*>(data)->_level = level;
  holder->_data = data;  // the creation reference moves to the holder
  kwKWZSaver saver;
  EXPECT_EQ(saver.addRoot(holder, "holder", nullptr), 0);
  std::vector<uint8_t> file;
  EXPECT_EQ(saver.write(&file), 0);
  holder->_data = nullptr;
  data->release();
  holder->release();
  return file;
}

TEST(KwzRunTimeClasses, AReferenceToAnObjectOfARunTimeClassLoadsAndTheObjectKnowsItsClass) {
  RunClass gameData("KwzRunGameData", KwzRunBase::getClassMetaSafe());
  const std::vector<uint8_t> file = writeHolderOf(gameData.meta, 7);
  KwzDecoded result;
  ASSERT_EQ(kwKWZDecodeFile(file.data(), file.size(), nullptr, result.loader), 0);
  ASSERT_NE(result.roots(), nullptr);
  ASSERT_EQ(result.roots()->getCount(), 1);
  auto* holder = static_cast<KwzRunHolder*>(result.roots()->getAt(0));
  ASSERT_TRUE(holder->isOfType(KwzRunHolder::getClassMetaSafe()));
  ASSERT_NE(holder->_data, nullptr);
  EXPECT_EQ(holder->_data->getMeta(), gameData.meta);
  EXPECT_EQ(static_cast<KwzRunBase*>(holder->_data)->_level, 7);
}

// An object of a run-time class under a native class that answers its own
// class while `_meta` is empty (as a script component does) takes the class
// it was made with.
TEST(KwzRunTimeClasses, AnObjectUnderANativeClassThatAnswersItselfTakesItsRunTimeClass) {
  RunClass script("KwzRunScript", KwzRunNative::getClassMetaSafe());
  kwObject* made = script.meta->createInstance(pool());
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->getMeta(), script.meta);
  kwKWZSaver saver;
  EXPECT_EQ(saver.addRoot(made, "script", nullptr), 0);
  std::vector<uint8_t> file;
  EXPECT_EQ(saver.write(&file), 0);
  made->release();
  KwzDecoded result;
  ASSERT_EQ(kwKWZDecodeFile(file.data(), file.size(), nullptr, result.loader), 0);
  ASSERT_NE(result.roots(), nullptr);
  ASSERT_EQ(result.roots()->getCount(), 1);
  EXPECT_EQ(result.roots()->getAt(0)->getMeta(), script.meta);
}

TEST(KwzRunTimeClasses, AReferenceToARunTimeClassOfTheWrongBaseIsStillRefused) {
  RunClass stranger("KwzRunStranger", KwzRunOther::getClassMetaSafe());
  const std::vector<uint8_t> file = writeHolderOf(stranger.meta, 0);
  ASSERT_FALSE(file.empty());
  KwzDecoded result;
  EXPECT_NE(kwKWZDecodeFile(file.data(), file.size(), nullptr, result.loader), 0);
}

}  // namespace
