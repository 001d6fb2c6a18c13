/*
 * Checks two kinds of lookup: enumerations translated between name and value, and the numbers that
 * capability managers answer. The enum cases first try picked entries, then walk the whole
 * KW_GFX_ENUMS list through each accessor. The capability case depends on its order, because some
 * answers change once a visual context has been created.
 */
#include "core/object/meta/meta_enum.h"
#include "tests/gfx/gfx_fixture.h"

namespace Gfx {
namespace {

int valueOf(Core::kwMetaEnum* e, const char* name) {
  // A lookup that fails without writing leaves -1. EXPECT_EQ does not stop the function, so the
  // caller's own comparison still runs on that value.
  int32_t v = -1;
  EXPECT_EQ(e->getValueForName(name, &v), 0) << name;
  return v;
}
std::string nameOf(Core::kwMetaEnum* e, int value) {
  Core::kwStringRef out;
  e->getNameForValue(out, value);
  // The text is copied into the returned std::string before out is destroyed, so callers hold no
  // pointer into it.
  return out.c_str();
}

TEST_F(GfxTest, EnumerationsTranslateBothWays) {
  Core::kwMetaEnum* filter = KW_GFX_TEXTURE_FILTER_getMetaEnum();
  ASSERT_NE(filter, nullptr);
  EXPECT_EQ(filter->getCount(), 12);
  EXPECT_EQ(valueOf(filter, "KW_GFX_TEXTURE_FILTER_NEAREST_MIPMAP_NONE"), 0);
  // Names and values are not one to one: NEAREST_MIPMAP_NONE also has value 0, yet 0 translates
  // back to NEAREST. A round trip from name to value to name can therefore end at another name.
  EXPECT_EQ(nameOf(filter, 0), "KW_GFX_TEXTURE_FILTER_NEAREST");
  EXPECT_EQ(nameOf(filter, 6), "KW_GFX_TEXTURE_FILTER_ANISOTROPIC");
  Core::kwMetaEnum* platform = KW_GFX_PLATFORM_getMetaEnum();
  EXPECT_EQ(valueOf(platform, "KW_GFX_PLATFORM_QUERN"), 4);
  EXPECT_EQ(valueOf(platform, "KW_GFX_PLATFORM_MAX"), 14);
  Core::kwMetaEnum* type = KW_VERTEX_TYPE_getMetaEnum();
  EXPECT_EQ(type->getCount(), 55);
  EXPECT_EQ(valueOf(type, "KW_VERTEX_TYPE_UNUSED"), 44);
  EXPECT_EQ(valueOf(type, "KW_VERTEX_TYPE_MAX"), 54);
  EXPECT_EQ(nameOf(KW_GFX_PIXEL_PIPELINE_MODE_getMetaEnum(), 2), "KW_GFX_PIXEL_PIPELINE_MODE_SHADER");
  EXPECT_EQ(valueOf(KW_INDEX_TYPE_getMetaEnum(), "KW_INDEX_TYPE_INT32"), 4);
  // A second call registers nothing and answers the same enum.
  EXPECT_EQ(KW_GFX_PLATFORM_getMetaEnum(), platform);
  EXPECT_EQ(kwGetGfxPlatform(), KW_GFX_PLATFORM_QUERN);
}

TEST_F(GfxTest, EveryEnumerationIsRegisteredUnderItsName) {
  const char* names[] = {
#define KW_GFX_ENUM_NAME_TEXT(NAME) #NAME,
      KW_GFX_ENUMS(KW_GFX_ENUM_NAME_TEXT)
#undef KW_GFX_ENUM_NAME_TEXT
  };
  // Both arrays expand the same list, so index i pairs a name with its accessor. The loop below
  // uses a literal 32, so a change in the list's length must be made there too.
  EXPECT_EQ(sizeof names / sizeof names[0], 32u);
  Core::kwMetaEnum* (*accessors[])() = {
#define KW_GFX_ENUM_ACCESSOR(NAME) &NAME##_getMetaEnum,
      KW_GFX_ENUMS(KW_GFX_ENUM_ACCESSOR)
#undef KW_GFX_ENUM_ACCESSOR
  };
  for (size_t i = 0; i < 32; ++i) {
    Core::kwMetaEnum* e = accessors[i]();
    ASSERT_NE(e, nullptr) << names[i];
    EXPECT_STREQ(e->_name.c_str(), names[i]);
    EXPECT_FALSE(e->isFlags()) << names[i];
    EXPECT_GT(e->getCount(), 0) << names[i];
  }
}

TEST_F(GfxTest, TheDeviceCapabilityTable) {
  auto* quern = static_cast<kwQuernCapabilityManager*>(kwQuernCapabilityManager::getClassMetaSafe()->createInstance(nullptr));
  auto* base = static_cast<kwCapabilityManager*>(kwCapabilityManager::getClassMetaSafe()->createInstance(nullptr));
  auto* asking = static_cast<kwVisualContextCapabilityManager*>(
      kwVisualContextCapabilityManager::getClassMetaSafe()->createInstance(nullptr));
  ASSERT_NE(quern, nullptr);
  struct Row {
    int capability, answer;
  };
  // 9 and 10 ask the current device: none here.
  const Row rows[] = {{0, 768}, {1, 1024}, {2, 8}, {3, 8}, {4, 24}, {5, 8}, {6, 1024}, {7, 8}, {8, 128},
                      {9, 0},   {10, 0},   {11, 0}, {14, 0}, {15, 1}, {19, 0}, {20, 1}, {21, 8}, {22, 0},
                      {23, 8},  {24, 8},   {25, 0}, {-1, 0}, {1000, 0}};
  for (const Row& r : rows) {
    EXPECT_EQ(quern->getCapability(static_cast<KW_GFX_CAPABILITY>(r.capability)), r.answer) << r.capability;
  }
  // The base manager answers 1 even for numbers outside the table, where the Quern manager answers
  // 0 (its rows for -1 and 1000).
  EXPECT_EQ(base->getCapability(static_cast<KW_GFX_CAPABILITY>(-1)), 1);
  EXPECT_EQ(base->getCapability(static_cast<KW_GFX_CAPABILITY>(500)), 1);
  EXPECT_EQ(asking->getCapability(KW_GFX_CAPABILITY_TEXTURE_UNITS), 0);
  // Creating this object changes what the Quern manager says for 9 and 10 from 0 to 1, so the
  // table above has to be checked first.
  auto* device = kwPlatformVisualContext::getClassMetaSafe()->createInstance(nullptr);
  asking->_visualContext = static_cast<kwVisualContext*>(device);
  EXPECT_EQ(asking->getCapability(KW_GFX_CAPABILITY_TEXTURE_UNITS), 8);
  // With a device current, 9 and 10 answer its programmable support.
  EXPECT_EQ(quern->getCapability(static_cast<KW_GFX_CAPABILITY>(9)), 1);
  EXPECT_EQ(quern->getCapability(static_cast<KW_GFX_CAPABILITY>(10)), 1);
  Core::kwObjectRelease(asking);
  Core::kwObjectRelease(base);
  Core::kwObjectRelease(quern);
}

}  // namespace
}  // namespace Gfx
