#include <gtest/gtest.h>

#include "core/object/meta/dynamic_object.h"
#include "tests/core/io/kwb/kwb_file_fixture.h"

// Objects of classes made at run time (script classes) answer their class
// from `_meta`, which no file holds: a read gives them the class it made
// them with, and a reference to one is checked against that class.

namespace Core {

#define KW_FIELDS_kwKWBRunBase(F) F(_level, kwIntMetaField)
class kwKWBRunBase : public kwDynamicObject {
  KW_CLASS_MEMBERS(kwKWBRunBase, kwDynamicObject, kwDynamicObject, KW_FIELDS_kwKWBRunBase)
 public:
  int32_t _level = 0;
};
KW_REGISTER_CLASS(kwKWBRunBase, KW_FIELDS_kwKWBRunBase, kwOwnMetaField{})

// A native class that script classes derive from (as the script component
// is): it answers its own class while its `_meta` is empty.
#define KW_FIELDS_kwKWBRunNative(F)                                                          \
  F(_meta, kwObjectRefMetaField, kwRefersTo<kwMetaObject>(), kwNotCounted(), kwNotPersistent()) \
  F(_level, kwIntMetaField)
class kwKWBRunNative : public kwObject {
  KW_CLASS_MEMBERS(kwKWBRunNative, kwObject, kwObject, KW_FIELDS_kwKWBRunNative)
 public:
  kwMetaObject* getMeta() const override { return _meta != nullptr ? _meta : _classMeta; }
  kwMetaObject* _meta = nullptr;
  int32_t _level = 0;
};
KW_REGISTER_CLASS(kwKWBRunNative, KW_FIELDS_kwKWBRunNative, kwOwnMetaField{})

#define KW_FIELDS_kwKWBRunHolder(F) \
  F(_base, kwObjectRefMetaField, kwRefersTo<kwKWBRunBase>()) F(_native, kwObjectRefMetaField, kwRefersTo<kwKWBRunNative>())
class kwKWBRunHolder : public kwObject {
  KW_CLASS(kwKWBRunHolder, kwObject, KW_FIELDS_kwKWBRunHolder)
 public:
  kwObject* _base = nullptr;
  kwObject* _native = nullptr;
};
KW_REGISTER_CLASS(kwKWBRunHolder, KW_FIELDS_kwKWBRunHolder)

namespace {

// A run-time class under parent, in the registry so that files find it.
struct RunClass {
  RunClass(const char* name, kwMetaObject* parent) {
    meta = static_cast<kwMetaObject*>(kwDynamicMetaObject::getClassMetaSafe()->createInstance(nullptr));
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

// Positions of the saved directory: the holder first (its references are
// read before the objects they name), then the two run-time objects.
TEST_F(KWBFileTest, ObjectsOfRunTimeClassesTakeTheClassTheyWereMadeWith) {
  RunClass gameData("kwKWBRunGameData", kwKWBRunBase::getClassMetaSafe());
  RunClass script("kwKWBRunScript", kwKWBRunNative::getClassMetaSafe());
  for (bool sharing : {false, true}) {
    SCOPED_TRACE(sharing ? "shared entries" : "an entry per object");
    kwObjectDirectory* out = newDirectory();
    auto* holder = make<kwKWBRunHolder>();
    kwObject* data = gameData.meta->createInstance(nullptr);
    kwObject* component = script.meta->createInstance(nullptr);
    ASSERT_NE(data, nullptr);
    ASSERT_NE(component, nullptr);
    ASSERT_EQ(component->getMeta(), script.meta);
    static_cast<kwKWBRunBase*>(data)->_level = 7;
    static_cast<kwKWBRunNative*>(component)->_level = 9;
    holder->_base = data;  // the creation references move to the holder
    holder->_native = component;
    out->addObject(holder, nullptr, "holder");
    out->addObject(data, nullptr, "data");
    out->addObject(component, nullptr, "component");
    kwObjectRelease(holder);
    ASSERT_EQ(save(out, "host:/run.kwb", {false, sharing}), 0);
    kwObjectRelease(out);

    kwReportCapture capture;
    kwObjectDirectory* in = load("host:/run.kwb");
    ASSERT_NE(in, nullptr);
    EXPECT_EQ(capture.count(kError), 0);
    ASSERT_EQ(in->getObjectCount(), 3);
    ASSERT_TRUE(in->getObject(0)->isOfType(kwKWBRunHolder::getClassMetaSafe()));
    auto* loaded = static_cast<kwKWBRunHolder*>(in->getObject(0));
    EXPECT_EQ(in->getObject(1)->getMeta(), gameData.meta);
    EXPECT_EQ(in->getObject(2)->getMeta(), script.meta);
    ASSERT_EQ(loaded->_base, in->getObject(1));
    ASSERT_EQ(loaded->_native, in->getObject(2));
    EXPECT_EQ(static_cast<kwKWBRunBase*>(loaded->_base)->_level, 7);
    EXPECT_EQ(static_cast<kwKWBRunNative*>(loaded->_native)->_level, 9);
    kwObjectRelease(in);
  }
}

}  // namespace
}  // namespace Core
