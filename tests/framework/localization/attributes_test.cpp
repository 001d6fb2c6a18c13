#include <gtest/gtest.h>

#include "components/physics/physics_filters.h"
#include "core/object/meta/attributes.h"
#include "core/object/meta/meta_object.h"
#include "framework/app/build_data.h"
#include "framework/app/project.h"
#include "framework/localization/localization.h"
#include "framework/texture_refs/framework_utilities.h"
#include "render/settings/renderer_settings.h"
#include "tests/framework/memory/memory_fixture.h"

namespace {

class AttributesTest : public MemorySystemTest {};

// The attribute lists registration gave: each attribute class is marked
// for the script runtime, and data whose texts are never translated says
// so on its class or its field.
TEST_F(AttributesTest, AttributeClassesAndUntranslatedDataCarryTheirAttributes) {
  startCore();
  Core::kwMetaObject* runtime = Core::kwRuntimeAttribute::getClassMetaSafe();
  for (Core::kwMetaObject* attributeClass :
       {LocalizeAttribute::getClassMetaSafe(), FileDependencyAttribute::getClassMetaSafe(),
        InstalledExtensionAttribute::getClassMetaSafe(), RemoteDataFieldAttribute::getClassMetaSafe(),
        RemoteDataObjectAttribute::getClassMetaSafe()}) {
    EXPECT_NE(Core::kwFindAttributeIn(attributeClass->getAttributes(), runtime), nullptr) << attributeClass->getName().c_str();
  }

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
      ASSERT_NE(field, nullptr);
      list = field->getAttributes();
    }
    auto* localize = static_cast<LocalizeAttribute*>(Core::kwFindAttributeIn(list, LocalizeAttribute::getClassMetaSafe()));
    ASSERT_NE(localize, nullptr);
    EXPECT_FALSE(localize->_value);
  }
  // Other fields of the build data are translated as usual: no attribute.
  EXPECT_EQ(Core::kwFindAttributeIn(BuildData::getClassMetaSafe()->getMetaFieldByName("_autoLoadLevel")->getAttributes(),
                                    LocalizeAttribute::getClassMetaSafe()),
            nullptr);
}

}  // namespace
