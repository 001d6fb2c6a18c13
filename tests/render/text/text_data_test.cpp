/*
 * Builds a text manager with a two-letter bitmap font and checks texts from their defaults to the
 * scene nodes their buckets draw through. Texts are made by the manager, filled in and sorted into
 * buckets by update; a text then points to its bucket, from which the tests walk down to the
 * geometries. Other tests save objects through a directory to a ram: file and read the copy. The
 * fixture owns the font, the manager and the last loaded directory, and a new round trip replaces
 * that directory together with what it returned.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/io/objects/object_directory.h"
#include "core/io/objects/object_saver.h"
#include "core/object/fields/value_kinds.h"
#include "core/object/meta/meta_enum.h"
#include "core/runtime/memory/memory_pool.h"
#include "core/runtime/memory/pool_ids.h"
#include "render/attrs/shader_param_attrs.h"
#include "render/attrs/state_attrs.h"
#include "render/model/model.h"
#include "render/scene/font_classes.h"
#include "render/scene/material_classes.h"
#include "render/scene/procedural_classes.h"
#include "render/scene/scene_nodes.h"
#include "render/text/text_manager.h"
#include "tests/render/attrs/attr_fixture.h"

// Texts as reflected data: registered defaults and enums, the class-wide
// attributes of the buckets, the material path with the shadow switch,
// the bucket's bounds on both geometries, and texts, buckets and the
// manager through both object-file formats without their pointers.

namespace Render {
namespace {

// The font is made here so that layout depends on known glyph sizes and on no font file.
class TextData : public Attrs::AttrTest {
 protected:
  // The order matters: the device's staging block comes first, then the font with its glyphs, and
  // last the manager, which takes the font as its default.
  void SetUp() override {
    AttrTest::SetUp();
    Gfx::kwRegisterStartupGraphicsClasses();
    Sg::kwVCProcGeometryBuilder::getClassMetaSafe();
    device->_isThreaded = true;
    device->_dynamicVertexBuffer[0].allocate(1 << 16, Core::kwGetMemoryPool(Core::kwPoolIdVertex));
    device->_dynamicVertexBufferOffset = 0;
    font = Attrs::make<Sg::kwBitmapFont>();
    font->_height = 16.0f;
    // Only 'a' and 'b' have glyphs, which is why the laid out strings in the tests are "ab". A
    // glyph is 8 wide and 16 high, and the pen moves on by 10.
    for (uint16_t c : {uint16_t{'a'}, uint16_t{'b'}}) {
      auto* g = Attrs::make<Sg::kwCharMetrics>();
      g->_charNumber = c;
      g->_step = 10.0f;
      g->_size = Math::kwVec2f(8.0f, 16.0f);
      font->_charMetricsList->append(g);
      // The list holds the glyph from here on, so the local reference is given up at once.
      g->release();
    }
    manager = Attrs::make<kwTextManager>();
    manager->initialize(nullptr, nullptr, font);
  }
  // The manager goes before the font it was set up with, and the base class comes last.
  void TearDown() override {
    Core::kwObjectRelease(manager);
    Core::kwObjectRelease(font);
    Core::kwObjectRelease(loaded);
    AttrTest::TearDown();
  }
  // Saves the object in the format named by the extension and returns the copy found by type T in
  // the freshly loaded directory. The copy is held by that directory, so it may be used only until
  // the next call.
  template <class T>
  T* roundTrip(Core::kwObject* object, const char* extension) {
    auto* out =
        static_cast<Core::kwObjectDirectory*>(Core::kwObjectDirectory::getClassMetaSafe()->createInstance(nullptr));
    out->addObject(object, nullptr, "object");
    const std::string file = std::string("ram:/text_data.") + extension;
    Core::kwObjectSaver* saver = Core::kwObjectSaver::findSaverByExtension(extension);
    // A missing saver is recorded as a failure without leaving the function, which cannot use
    // ASSERT because it returns a value.
    EXPECT_NE(saver, nullptr);
    if (saver != nullptr) {
      EXPECT_EQ(saver->write(out, file.c_str(), nullptr), 0);
    }
    Core::kwObjectRelease(out);
    // The copy from the previous call goes with its directory.
    Core::kwObjectRelease(loaded);
    loaded =
        static_cast<Core::kwObjectDirectory*>(Core::kwObjectDirectory::getClassMetaSafe()->createInstance(nullptr));
    EXPECT_EQ(loaded->load(file.c_str(), Core::kBlocking, nullptr), 0);
    EXPECT_EQ(loaded->getLostObjectCount(), 0);
    return static_cast<T*>(loaded->getObjectByType(T::getClassMetaSafe(), 0));
  }
  // Gives null if the field is not an enum field, so the caller can report it through its own
  // ASSERT.
  static Core::kwMetaEnum* enumOf(Core::kwMetaObject* meta, const char* field) {
    auto* f = dynamic_cast<Core::kwEnumMetaField*>(meta->getMetaFieldByName(field));
    return f != nullptr ? f->getMetaEnum() : nullptr;
  }
  // Unlike a bare kwText, one from the manager already has font, scale and an opaque color, so a
  // string is all it needs to be laid out.
  kwText* shown(const char* string) {
    kwText* t = manager->createText();
    t->setString(string);
    return t;
  }
  Sg::kwBitmapFont* font = nullptr;
  kwTextManager* manager = nullptr;
  Core::kwObjectDirectory* loaded = nullptr;
};

// A text made straight from its class has registered defaults that would draw nothing: scale 0 and
// alpha 0. The end of the test shows what the manager changes.
TEST_F(TextData, ANewTextClipsNothingAndIsTransparentBlackWithAnOpaqueShadow) {
  auto* text = Attrs::make<kwText>();
  ASSERT_NE(text, nullptr);
  // The clip limits are the largest finite floats with either sign, so finite positions fall
  // inside them even before a clip rectangle is set.
  EXPECT_EQ(text->_clipMin.x, -3.40282347e38f);
  EXPECT_EQ(text->_clipMin.y, -3.40282347e38f);
  EXPECT_EQ(text->_clipMax.x, 3.40282347e38f);
  EXPECT_EQ(text->_clipMax.y, 3.40282347e38f);
  EXPECT_FALSE(text->_clip);
  EXPECT_EQ(text->_shadowColor.r, 0);
  EXPECT_EQ(text->_shadowColor.a, 255);
  EXPECT_EQ(text->_color.r, 0);
  EXPECT_EQ(text->_color.a, 0) << "transparent black until set";
  EXPECT_EQ(text->_scale.x, 0.0f);
  EXPECT_EQ(text->_height, 1.0f);
  EXPECT_EQ(text->_shadowOffset.x, 1.0f);
  EXPECT_EQ(text->_shadowOffset.y, 1.0f);
  EXPECT_EQ(text->_colorMode, kwText::kFlatColor);
  EXPECT_TRUE(text->_material.isNull());
  EXPECT_FALSE(text->getMeta()->getMetaFieldByName("_renderMatrix")->isPersistent());
  text->release();

  // The enums of the mode and the alignments, by their names.
  struct Enum {
    const char* field;
    const char* name;
    int count;
    const char* last;
  };
  // The last name is looked up at count - 1 and must have that same number as its value: for
  // ColorMode, entry 1 has the value 1.
  for (const Enum& e : {Enum{"_colorMode", "ColorMode", 2, "kLinearVerticalAToB"},
                        Enum{"_horizontalAlignment", "HorizontalAlignment", 3, "kHorizontalAlignmentCenter"},
                        Enum{"_verticalAlignment", "VerticalAlignment", 3, "kVerticalAlignmentBottom"}}) {
    SCOPED_TRACE(e.field);
    Core::kwMetaEnum* meta = enumOf(kwText::getClassMetaSafe(), e.field);
    ASSERT_NE(meta, nullptr);
    // The base class is named because the enum's own getName, which takes an index, hides the one
    // without arguments.
    EXPECT_STREQ(meta->Core::kwBaseMeta::getName().c_str(), e.name);
    ASSERT_EQ(meta->getCount(), e.count);
    EXPECT_STREQ(meta->getName(e.count - 1).c_str(), e.last);
    EXPECT_EQ(meta->getValue(e.count - 1), e.count - 1);
  }

  // A text made by the manager is opaque white at scale 1 in the default
  // font and model class.
  kwText* made = manager->createText();
  // These repeat fields checked on the bare text above, where alpha and scale were 0.
  EXPECT_EQ(made->_color.a, 255);
  EXPECT_EQ(made->_color.g, 255);
  EXPECT_EQ(made->_scale.x, 1.0f);
  EXPECT_EQ(made->_font, font);
  EXPECT_STREQ(made->_modelClass.c_str(), "hud");
  EXPECT_EQ(made->_clipMax.x, 3.40282347e38f);
}

// The attributes belong to the class and not to one bucket, so they are read here without making a
// bucket.
TEST_F(TextData, TheBucketsClassAttributesSwitchTheShadowConstant) {
  ASSERT_NE(kwTextBucket::_depthWriteOffAttr, nullptr);
  EXPECT_FALSE(kwTextBucket::_depthWriteOffAttr->_enabled);
  // Both arrays run from off to on, so the loop index is also the value the constant must hold: 0
  // for off, 1 for on.
  Attrs::kwShaderParametersAttr* attrs[2] = {kwTextBucket::_shadowOffAttr, kwTextBucket::_shadowOnAttr};
  Attrs::kwShaderConstantBool* constants[2] = {kwTextBucket::_shadowOffConstant, kwTextBucket::_shadowOnConstant};
  for (int on = 0; on < 2; ++on) {
    SCOPED_TRACE(on);
    ASSERT_NE(attrs[on], nullptr);
    ASSERT_NE(constants[on], nullptr);
    // Both constants carry the same name, so they set the same shader parameter and differ only in
    // its value.
    EXPECT_STREQ(constants[on]->getName().c_str(), "kw_text_shadow_enabled");
    EXPECT_EQ(constants[on]->_data, on);
    ASSERT_EQ(attrs[on]->_dataList->getCount(), 1);
    // This compares pointers: the attribute must hold the class's own constant, not another one
    // with equal contents.
    EXPECT_EQ((*attrs[on]->_dataList)[0], constants[on]);
  }
  EXPECT_EQ(attrs[0]->_cachedUnitID, attrs[1]->_cachedUnitID) << "either replaces the other";
  EXPECT_EQ(attrs[0]->_unitID, attrs[1]->_unitID);
  // The class describes them as its class-wide fields, first.
  Core::kwMetaObject* meta = kwTextBucket::getClassMetaSafe();
  // The index of the first class-wide field is the base for the loop below, so it must be valid
  // before it is added to.
  const int first = meta->getFieldIndex(meta->getMetaFieldByName("_depthWriteOffAttr"));
  ASSERT_GE(first, 0);
  // Five class-wide fields and then _depth, the first field of a single bucket, which shows where
  // the class-wide ones end.
  const char* statics[] = {"_depthWriteOffAttr", "_shadowOffAttr", "_shadowOnAttr", "_shadowOffConstant",
                           "_shadowOnConstant", "_depth"};
  // The order is part of the check: a field put between these would shift the names behind it.
  for (int i = 0; i < 6; ++i) EXPECT_STREQ(meta->getMetaField(first + i)->_fieldName.c_str(), statics[i]);
}

// Through a material: the shadows under the shadow switch on, then the text
// under it off, each through a material node; without one the geometries
// hang below the attribute set. Both geometries are bounded by the box.
TEST_F(TextData, AMaterialDrawsShadowsThenTextWithTheSwitchSet) {
  auto* material = Attrs::make<Sg::kwFxMaterial>();
  kwText* plain = shown("ab");
  kwText* through = shown("ab");
  // The string is the same in both texts, and the plain one is left without a material, shadow
  // setting or position of its own.
  through->_material.assignObject(material);
  through->_shadow = true;
  through->_position = Math::kwVec2f(100.0f, 50.0f);
  manager->update();
  ASSERT_EQ(manager->_buckets->getCount(), 2) << "materials part texts";
  // The bucket is reached through the text, since the order of the manager's list is not assumed.
  kwTextBucket* bucket = through->_previousBucket;
  ASSERT_NE(bucket, nullptr);
  EXPECT_NE(bucket, plain->_previousBucket);
  EXPECT_EQ(bucket->_material, through->_material);
  Sg::kwGroup* root = bucket->_root;
  ASSERT_NE(root, nullptr);
  ASSERT_EQ(root->getChildCount(), 2);
  // On comes before off here, the reverse of the arrays in the test above, because child 0 draws
  // the shadows.
  Attrs::kwShaderParametersAttr* states[2] = {kwTextBucket::_shadowOnAttr, kwTextBucket::_shadowOffAttr};
  Sg::kwGeometry* geometries[2] = {bucket->_shadowGeometry, bucket->_geometry};
  // Both passes have the same shape: an attribute set with one switch, a material node, then the
  // geometry. Only the switch and the geometry differ, so the arrays supply them by index.
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    auto* state = dynamic_cast<Sg::kwAttrSet*>(root->getChild(i));
    ASSERT_NE(state, nullptr);
    ASSERT_EQ(state->_attributes->getCount(), 1);
    EXPECT_EQ(state->_attributes->getAt(0), states[i]);
    ASSERT_EQ(state->getChildCount(), 1);
    auto* node = dynamic_cast<Sg::kwFxMaterialNode*>(state->getChild(0));
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->_materialInstance.getObject(), material);
    ASSERT_EQ(node->getChildCount(), 1);
    EXPECT_EQ(node->getChild(0), geometries[i]);
    // Both geometries refer to the one box of the bucket, so shadow and text share their bounds.
    EXPECT_EQ(geometries[i]->_bound, bucket->_bounds);
    EXPECT_EQ(geometries[i]->_attributes->getCount(), 1);
  }
  // Only limits are checked, not exact numbers: the box may not start left of or above the text's
  // position (100, 50), and it must have some width.
  EXPECT_GE(bucket->_bounds->_min.x, 100.0f);
  EXPECT_GE(bucket->_bounds->_min.y, 50.0f);
  EXPECT_GT(bucket->_bounds->_max.x, bucket->_bounds->_min.x);

  kwTextBucket* other = plain->_previousBucket;
  ASSERT_NE(other, nullptr);
  ASSERT_EQ(other->_root->getChildCount(), 2);
  // Shadows come first on this path too, but directly below the root, with no switch or material
  // node between.
  EXPECT_EQ(other->_root->getChild(0), other->_shadowGeometry);
  EXPECT_EQ(other->_root->getChild(1), other->_geometry);
  EXPECT_EQ(other->_geometry->_bound, other->_bounds);
  // Without a material the root itself is the attribute set, and its first attribute turns depth
  // writing off.
  auto* set = dynamic_cast<Sg::kwAttrSet*>(other->_root);
  ASSERT_NE(set, nullptr);
  ASSERT_GE(set->_attributes->getCount(), 1);
  EXPECT_EQ(set->_attributes->getAt(0), kwTextBucket::_depthWriteOffAttr);
  manager->destroyText(plain);
  manager->destroyText(through);
  // The update empties the buckets, so they are gone before the test gives up its reference to the
  // material.
  manager->update();
  EXPECT_EQ(manager->_buckets->getCount(), 0);
  material->release();
}

// Text and bucket are made straight from their classes and never pass through the manager, so the
// saved fields are just the ones set here and the defaults.
TEST_F(TextData, TextsBucketsAndTheManagerComeBackFromFilesWithoutTheirPointers) {
  auto* text = Attrs::make<kwText>();
  text->_string = Core::kwStringRef("Score");
  text->_position = Math::kwVec2f(10, 20);
  text->_colorMode = kwText::kLinearVerticalAToB;
  text->_colorA = Math::kwVec4uc(1, 2, 3, 4);
  text->_horizontalAlignment = Sg::kwFont::kHorizontalAlignmentCenter;
  text->_verticalAlignment = Sg::kwFont::kVerticalAlignmentBottom;
  // Only the upper limit is changed; the lower one keeps its default, so the check below also sees
  // the largest negative float survive both formats.
  text->_clipMax = Math::kwVec2f(640, 480);
  text->_shadow = true;
  text->_modelClass = Core::kwStringRef("ui");
  Math::kwMatrix44f matrix(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
  // A real address is stored so that null in the copy shows the field was left out, and not that
  // it was never set.
  text->_renderMatrix = &matrix;
  auto* bucket = Attrs::make<kwTextBucket>();
  bucket->_depth = 0.5f;
  // The number is set by hand with no vertices behind it and must come back unchanged.
  bucket->_shadowVertexCount = 12;
  bucket->_renderMatrix = &matrix;
  manager->_defaultModelClass = Core::kwStringRef("menu");
  // Gives the manager a running text and, through the update, a bucket at the time it is saved, so
  // that the empty list in the copy means something.
  kwText* live = shown("ab");
  manager->update();
  for (const char* extension : {"kwx", "kwb"}) {
    SCOPED_TRACE(extension);
    auto* t = roundTrip<kwText>(text, extension);
    ASSERT_NE(t, nullptr);
    EXPECT_STREQ(t->_string.c_str(), "Score");
    EXPECT_EQ(t->_position.y, 20.0f);
    EXPECT_EQ(t->_colorMode, kwText::kLinearVerticalAToB);
    EXPECT_EQ(t->_colorA.a, 4);
    EXPECT_EQ(t->_horizontalAlignment, Sg::kwFont::kHorizontalAlignmentCenter);
    EXPECT_EQ(t->_verticalAlignment, Sg::kwFont::kVerticalAlignmentBottom);
    EXPECT_EQ(t->_clipMax.x, 640.0f);
    EXPECT_EQ(t->_clipMin.x, -3.40282347e38f);
    EXPECT_TRUE(t->_shadow);
    EXPECT_EQ(t->_shadowColor.a, 255);
    EXPECT_STREQ(t->_modelClass.c_str(), "ui");
    EXPECT_EQ(t->_renderMatrix, nullptr);

    // This call ends the use of t, whose directory is replaced.
    auto* k = roundTrip<kwTextBucket>(bucket, extension);
    ASSERT_NE(k, nullptr);
    EXPECT_EQ(k->_depth, 0.5f);
    EXPECT_EQ(k->_shadowVertexCount, 12);
    EXPECT_EQ(k->_renderMatrix, nullptr);
    EXPECT_NE(k->_shadowGeometry, nullptr);

    auto* m = roundTrip<kwTextManager>(manager, extension);
    ASSERT_NE(m, nullptr);
    EXPECT_STREQ(m->_defaultModelClass.c_str(), "menu");
    ASSERT_NE(m->_texts, nullptr);
    EXPECT_EQ(m->_texts->getCount(), 0) << "the running texts stay with the running manager";
    ASSERT_NE(m->_textPool, nullptr);
    // The pool comes back as an object but with no room in it, so the copy brings along no text
    // storage from the running manager.
    EXPECT_EQ(m->_textPool->_capacity, 0u);
  }
  // The live text goes back to the manager that made it, while text and bucket below are the
  // test's own and are released.
  manager->destroyText(live);
  // The matrix is a local, so its address is removed before the objects that hold it are released.
  bucket->_renderMatrix = nullptr;
  bucket->release();
  text->_renderMatrix = nullptr;
  text->release();
}

// The lists and (empty) pools of texts and buckets.
TEST_F(TextData, TextListsAndEmptyPoolsComeBackFromFiles) {
  auto* list = Attrs::make<kwTextList>();
  auto* text = Attrs::make<kwText>();
  text->_string = Core::kwStringRef("x");
  list->append(text);
  // The bucket list and the pools stay empty throughout, which makes them the edge case beside the
  // list with one text.
  auto* buckets = Attrs::make<kwTextBucketList>();
  auto* textPool = Attrs::make<kwTextPool>();
  auto* bucketPool = Attrs::make<kwTextBucketPool>();
  for (const char* extension : {"kwx", "kwb"}) {
    SCOPED_TRACE(extension);
    auto* l = roundTrip<kwTextList>(list, extension);
    ASSERT_NE(l, nullptr);
    // The count is asserted before getAt(0) reads the element.
    ASSERT_EQ(l->getCount(), 1);
    EXPECT_STREQ(l->getAt(0)->_string.c_str(), "x");
    auto* b = roundTrip<kwTextBucketList>(buckets, extension);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->getCount(), 0);
    EXPECT_NE(roundTrip<kwTextPool>(textPool, extension), nullptr);
    EXPECT_NE(roundTrip<kwTextBucketPool>(bucketPool, extension), nullptr);
  }
  // The local references to text and list are separate, and both have to be released here although
  // the list contains the text.
  for (Core::kwObject* o : {static_cast<Core::kwObject*>(bucketPool), static_cast<Core::kwObject*>(textPool),
                            static_cast<Core::kwObject*>(buckets), static_cast<Core::kwObject*>(text),
                            static_cast<Core::kwObject*>(list)}) {
    o->release();
  }
}

}  // namespace
}  // namespace Render
