/*
 * Checks the reflection data that class registration leaves behind for localization. The first
 * test looks up attributes in the lists held by classes and fields, and the second walks the
 * static fields of LocalizedObjectStreamManager and compares them with the live variables. Both
 * read class metas only after startCore(), and both compare metas by pointer, so a class has to
 * resolve to one and the same meta object everywhere.
 */
#include <gtest/gtest.h>

#include "components/physics/physics_filters.h"
#include <iterator>

#include "core/object/fields/static_kind.h"
#include "core/object/meta/attributes.h"
#include "core/object/meta/meta_object.h"
#include "framework/app/build_data.h"
#include "framework/app/project.h"
#include "framework/localization/localization.h"
#include "framework/texture_refs/framework_utilities.h"
#include "render/framework/renderer_settings.h"
#include "tests/framework/memory/memory_fixture.h"

namespace {

class AttributesTest : public MemorySystemTest {};

// The attribute lists registration gave: each attribute class is marked
// for the script runtime, and data whose texts are never translated says
// so on its class or its field.
TEST_F(AttributesTest, AttributeClassesAndUntranslatedDataCarryTheirAttributes) {
  startCore();
  // The marker searched for below. It is looked up in the attribute classes' own lists, so here
  // attributes are themselves described by attributes.
  Core::kwMetaObject* runtime = Core::kwRuntimeAttribute::getClassMetaSafe();
  for (Core::kwMetaObject* attributeClass :
       {LocalizeAttribute::getClassMetaSafe(), FileDependencyAttribute::getClassMetaSafe(),
        InstalledExtensionAttribute::getClassMetaSafe(), RemoteDataFieldAttribute::getClassMetaSafe(),
        RemoteDataObjectAttribute::getClassMetaSafe()}) {
    EXPECT_NE(Core::kwFindAttributeIn(attributeClass->getAttributes(), runtime), nullptr) << attributeClass->getName().c_str();
  }

  // One place where a LocalizeAttribute is expected: on the class meta itself, or on the named
  // field of that class.
  struct Case {
    Core::kwMetaObject* meta;
    const char* field;  // null: the class's own list
  };
  const Case cases[] = {
      {BuildData::getClassMetaSafe(), "_version"},
      {CameraStyle::getClassMetaSafe(), nullptr},
      {PhysicsFilter::getClassMetaSafe(), nullptr},
      {RendererSettings::getClassMetaSafe(), nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.meta->getName().c_str());
    Core::kwObject* list = c.meta->getAttributes();
    if (c.field != nullptr) {
      Core::kwMetaField* field = c.meta->getMetaFieldByName(c.field);
      // Fatal, because the field is dereferenced on the next line.
      ASSERT_NE(field, nullptr);
      list = field->getAttributes();
    }
    // The search is by class, so a non-null result can be cast statically.
    auto* localize = static_cast<LocalizeAttribute*>(Core::kwFindAttributeIn(list, LocalizeAttribute::getClassMetaSafe()));
    ASSERT_NE(localize, nullptr);
    // Presence alone does not switch translation off; it is the false value that does.
    EXPECT_FALSE(localize->_value);
  }
  // Other fields of the build data are translated as usual: no attribute.
  EXPECT_EQ(Core::kwFindAttributeIn(BuildData::getClassMetaSafe()->getMetaFieldByName("_autoLoadLevel")->getAttributes(),
                                    LocalizeAttribute::getClassMetaSafe()),
            nullptr);
}

}  // namespace

namespace {

// The localization manager's tables are class-wide reflected fields, made
// with the class, each with its class and initial capacity.
TEST_F(AttributesTest, TheLocalizationTablesAreReflectedStaticsWithTheirCapacities) {
  startCore();
  Core::kwMetaObject* meta = LocalizedObjectStreamManager::getClassMetaSafe();
  struct Table {
    const char* name;
    // Address of the static variable, not the table it points to, so the test can compare where
    // the variable lives and later read which object it holds.
    Core::kwObject* const* variable;
    Core::kwMetaObject* kind;
    int capacity;
  };
  const Table tables[] = {
      {"_metaObjectBlacklist", reinterpret_cast<Core::kwObject* const*>(&LocalizedObjectStreamManager::_metaObjectBlacklist),
       StringBoolHashTable::getClassMetaSafe(), 32},
      {"_virtualDeviceBlacklist",
       reinterpret_cast<Core::kwObject* const*>(&LocalizedObjectStreamManager::_virtualDeviceBlacklist),
       StringBoolHashTable::getClassMetaSafe(), 8},
      {"_pendingLocalizationFiles",
       reinterpret_cast<Core::kwObject* const*>(&LocalizedObjectStreamManager::_pendingLocalizationFiles),
       StringObjectDirectoryHashTable::getClassMetaSafe(), 1},
      {"_hasPendingLocalization",
       reinterpret_cast<Core::kwObject* const*>(&LocalizedObjectStreamManager::_hasPendingLocalization),
       ObjectDirectoryBoolHashTable::getClassMetaSafe(), 1},
  };
  // The four tables are expected to be the last fields of the class, in the order listed above.
  // With 10 fields, first is 6 and the loop reads fields 6 to 9; a field registered after them, or
  // a changed order, fails the name check.
  const int first = meta->getMetaFieldCount() - static_cast<int>(std::size(tables));
  ASSERT_GE(first, 0);
  for (int i = 0; i < static_cast<int>(std::size(tables)); ++i) {
    const Table& t = tables[i];
    SCOPED_TRACE(t.name);
    // The cast gives null for a field of another kind, so this also proves that the field is a
    // static one.
    auto* field = dynamic_cast<Core::kwStaticMetaField*>(meta->getMetaField(first + i));
    ASSERT_NE(field, nullptr);
    EXPECT_STREQ(field->_fieldName.c_str(), t.name);
    EXPECT_EQ(field->_staticPointer, static_cast<const void*>(t.variable));
    // The static field holds only the location; the value's class and the capacity attribute sit
    // on this inner field.
    auto* storage = dynamic_cast<Core::kwObjectRefMetaField*>(field->_storageMetaField);
    ASSERT_NE(storage, nullptr);
    EXPECT_EQ(storage->_metaObject, t.kind);
    auto* capacity = static_cast<Core::kwCapacityAttribute*>(
        Core::kwFindAttributeIn(storage->getAttributes(), Core::kwCapacityAttribute::getClassMetaSafe()));
    ASSERT_NE(capacity, nullptr);
    EXPECT_EQ(capacity->_value, t.capacity);
    // Nothing has been inserted by this test, so a non-null table shows that it exists before
    // first use.
    ASSERT_NE(*t.variable, nullptr);
    EXPECT_EQ((*t.variable)->getMeta(), t.kind);
  }
}

}  // namespace
