#include <gtest/gtest.h>

#include <string>

#include "core/io/objects/object_directory.h"
#include "core/io/objects/object_saver.h"
#include "core/object/fields/bit_field_kind.h"
#include "core/object/meta/meta_object.h"
#include "render/scene/font_classes.h"
#include "tests/gfx/gfx_fixture.h"

namespace Sg {
namespace {

class SceneClasses : public Gfx::GfxTest {
 protected:
  template <class T>
  static T* make() {
    return static_cast<T*>(T::getClassMetaSafe()->createInstance(nullptr));
  }
  // The object back from a file of the given kind (the directory is kept
  // in `loaded` for the caller to release).
  template <class T>
  T* roundTrip(Core::kwObject* object, const char* extension) {
    auto* out =
        static_cast<Core::kwObjectDirectory*>(Core::kwObjectDirectory::getClassMetaSafe()->createInstance(nullptr));
    out->addObject(object, nullptr, "object");
    const std::string file = std::string("ram:/scene_classes.") + extension;
    Core::kwObjectSaver* saver = Core::kwObjectSaver::findSaverByExtension(extension);
    EXPECT_NE(saver, nullptr);
    if (saver != nullptr) {
      EXPECT_EQ(saver->write(out, file.c_str(), nullptr), 0);
    }
    Core::kwObjectRelease(out);
    loaded = static_cast<Core::kwObjectDirectory*>(Core::kwObjectDirectory::getClassMetaSafe()->createInstance(nullptr));
    EXPECT_EQ(loaded->load(file.c_str(), Core::kBlocking, nullptr), 0);
    EXPECT_EQ(loaded->getLostObjectCount(), 0);
    return static_cast<T*>(loaded->getObjectByType(T::getClassMetaSafe(), 0));
  }
  static Core::kwBitFieldMetaField* bits(Core::kwMetaObject* meta, const char* name) {
    return dynamic_cast<Core::kwBitFieldMetaField*>(meta->getMetaFieldByName(name));
  }
  Core::kwObjectDirectory* loaded = nullptr;
};

TEST_F(SceneClasses, FontsHoldTheirFieldsAndKerningBitsSurviveFiles) {
  EXPECT_EQ(kwBitmapFont::getClassMetaBase(), nullptr);
  EXPECT_TRUE(kwFont::getClassMetaSafe()->isAbstract());
  auto* font = make<kwBitmapFont>();
  ASSERT_NE(font, nullptr);
  EXPECT_EQ(font->getMeta()->getParent(), kwFont::getClassMetaBase());
  EXPECT_EQ(font->_blankLineSize, 1.0f);
  ASSERT_NE(font->_attrList, nullptr);
  ASSERT_NE(font->_charMetricsList, nullptr);
  ASSERT_NE(font->_altCharMetricsList, nullptr);
  EXPECT_EQ(font->_charMetricsList->getElementType(), kwCharMetrics::getClassMetaSafe());
  font->_height = 12.0f;
  font->_color = Math::kwVec4f(1.0f, 0.5f, 0.25f, 1.0f);
  auto* glyph = make<kwCharMetrics>();
  glyph->_charNumber = 'A';
  glyph->_step = 7.5f;
  Core::kwMetaObject* meta = kwCharMetrics::getClassMetaSafe();
  // Each corner's four bits, written through reflection, land in their
  // place of _properties and nowhere else.
  const char* corners[] = {"_kernTL", "_kernTR", "_kernBL", "_kernBR"};
  for (int i = 0; i < 4; ++i) {
    Core::kwBitFieldMetaField* field = bits(meta, corners[i]);
    ASSERT_NE(field, nullptr) << corners[i];
    field->setValueFromInt(glyph, 15 - i);
  }
  EXPECT_EQ(glyph->_properties, 0xCDEFu);
  EXPECT_EQ(glyph->getKernTL(), 15u);
  EXPECT_EQ(glyph->getKernBR(), 12u);
  EXPECT_EQ(bits(meta, "_kernTR")->getValue(glyph), 14);
  font->_charMetricsList->append(glyph);
  glyph->release();
  for (const char* extension : {"kwx", "kwb"}) {
    SCOPED_TRACE(extension);
    auto* back = roundTrip<kwBitmapFont>(font, extension);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->_height, 12.0f);
    EXPECT_EQ(back->_color.x, 0.0f) << "the colour is not kept";
    ASSERT_EQ(back->_charMetricsList->getCount(), 1);
    kwCharMetrics* g = back->_charMetricsList->getAt(0);
    EXPECT_EQ(g->_charNumber, 'A');
    EXPECT_EQ(g->_step, 7.5f);
    EXPECT_EQ(g->_properties, 0xCDEFu);
    Core::kwObjectRelease(loaded);
  }
  font->release();
}

}  // namespace
}  // namespace Sg
