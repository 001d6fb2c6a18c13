/*
 * Drives a sprite manager on the fixture's device and looks at what it leaves behind: sprites are
 * filled in field by field, manager->update sorts them into buckets, and the tests walk from a
 * bucket down to its nodes, geometry and box. The other half saves objects to a ram: file through
 * a directory and loads them into a second one. The fixture keeps the manager and the last loaded
 * directory until TearDown. Bucket checks have to follow an update, and an object from a round
 * trip must not be used after the next round trip.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/io/objects/object_directory.h"
#include "core/io/objects/object_saver.h"
#include "core/runtime/memory/memory_pool.h"
#include "core/runtime/memory/pool_ids.h"
#include "gfx/image/image2.h"
#include "gfx/image/meta_image.h"
#include "render/attrs/state_attrs.h"
#include "render/model/model.h"
#include "render/scene/material_classes.h"
#include "render/scene/procedural_classes.h"
#include "render/scene/scene_nodes.h"
#include "render/sprite/sprite_manager.h"
#include "tests/render/attrs/attr_fixture.h"

// Sprites as reflected data: their registered defaults, the material path
// of their buckets, the bucket's bounds on its geometry, and sprites,
// buckets and the manager through both object-file formats without the
// fields that point into memory.

namespace Render {
namespace {

// The loaded directory is a member and not a local of roundTrip, so that the object handed back is
// still held while the test reads it.
class SpriteData : public Attrs::AttrTest {
 protected:
  // The base class goes first because the following lines already use the device. If the ASSERT
  // fails, googletest skips the test body but still runs TearDown.
  void SetUp() override {
    AttrTest::SetUp();
    Gfx::kwRegisterStartupGraphicsClasses();
    // The result is dropped; the call is made only for its effect on the class registration.
    Sg::kwVCProcGeometryBuilder::getClassMetaSafe();
    device->_isThreaded = true;
    // With the threaded flag set, a frame's vertices are staged in this block, so it needs room
    // before the first update. 1 << 16 gives a size of 65536, and the offset below starts the
    // writing at its beginning.
    device->_dynamicVertexBuffer[0].allocate(1 << 16, Core::kwGetMemoryPool(Core::kwPoolIdVertex));
    device->_dynamicVertexBufferOffset = 0;
    manager = Attrs::make<kwSpriteManager>();
    ASSERT_NE(manager, nullptr);
    manager->initialize(nullptr, nullptr);
  }
  // Releases the fixture's own objects before the base class takes down what they were built on.
  // In tests without a round trip, loaded is still null here.
  void TearDown() override {
    Core::kwObjectRelease(manager);
    Core::kwObjectRelease(loaded);
    AttrTest::TearDown();
  }
  // Makes a sprite that the next update will put into a bucket. The manager hands sprites out
  // hidden, so the flag has to be cleared by hand. The sprite goes back through destroySprite, not
  // through release.
  kwSprite* shown(float x0, float y0, float x1, float y1) {
    kwSprite* s = manager->createSprite();
    s->setRect(Math::kwVec2f(x0, y0), Math::kwVec2f(x1, y1));
    s->setColor(Math::kwVec4uc(255, 0, 0, 255));
    s->_hidden = false;
    return s;
  }
  // Writes the object to a file and returns its copy as loaded from there. The extension picks
  // both the saver and the file name, so a later call with the same extension writes to the same
  // path. T must be the class of the object, since the copy is looked up by that type.
  template <class T>
  T* roundTrip(Core::kwObject* object, const char* extension) {
    auto* out =
        static_cast<Core::kwObjectDirectory*>(Core::kwObjectDirectory::getClassMetaSafe()->createInstance(nullptr));
    // The name is only a label here: the copy is found again by its class, as the first object of
    // that type.
    out->addObject(object, nullptr, "object");
    const std::string file = std::string("ram:/sprite_data.") + extension;
    Core::kwObjectSaver* saver = Core::kwObjectSaver::findSaverByExtension(extension);
    // EXPECT and a plain if stand here because ASSERT needs a function returning void, and this
    // one returns a pointer.
    EXPECT_NE(saver, nullptr);
    if (saver != nullptr) {
      EXPECT_EQ(saver->write(out, file.c_str(), nullptr), 0);
    }
    Core::kwObjectRelease(out);
    // This lets go of the previous copy, so pointers from an earlier call end their use here.
    Core::kwObjectRelease(loaded);
    loaded =
        static_cast<Core::kwObjectDirectory*>(Core::kwObjectDirectory::getClassMetaSafe()->createInstance(nullptr));
    // The load is blocking, so the contents can be examined as soon as it returns 0. A lost object
    // would mean that the file named something the loader could not bring back.
    EXPECT_EQ(loaded->load(file.c_str(), Core::kBlocking, nullptr), 0);
    EXPECT_EQ(loaded->getLostObjectCount(), 0);
    // The caller has to test the result for null before reading fields from it.
    return static_cast<T*>(loaded->getObjectByType(T::getClassMetaSafe(), 0));
  }
  kwSpriteManager* manager = nullptr;
  Core::kwObjectDirectory* loaded = nullptr;
};

// Compares two ways of making a sprite: straight from its class, which shows the registered
// defaults, and through the manager, which hides it and gives it the manager's model class.
TEST_F(SpriteData, ANewSpriteIsLaidOutOnItsFirstUpdate) {
  auto* sprite = Attrs::make<kwSprite>();
  ASSERT_NE(sprite, nullptr);
  // Both flags start set, so the first update computes the corners and makes the window test
  // without a setter having been called.
  EXPECT_TRUE(sprite->_positionsDirty);
  EXPECT_TRUE(sprite->_visibilityDirty);
  EXPECT_EQ(sprite->_scale.x, 1.0f);
  EXPECT_EQ(sprite->_scale.y, 1.0f);
  EXPECT_FALSE(sprite->_hidden) << "registered default; the manager's sprites start hidden";
  EXPECT_FALSE(sprite->_visible);
  EXPECT_TRUE(sprite->_material.isNull());
  EXPECT_EQ(sprite->_renderMatrix, nullptr);
  // These fields hold plain addresses, which mean nothing in another run, so the savers have to
  // pass over them.
  for (const char* raw : {"_renderMatrix", "_userData", "_extraUvs"}) {
    EXPECT_FALSE(sprite->getMeta()->getMetaFieldByName(raw)->isPersistent()) << raw;
  }
  // This sprite was made by the test and is released by it; the one made next belongs to the
  // manager.
  sprite->release();
  kwSprite* made = manager->createSprite();
  EXPECT_TRUE(made->_hidden);
  EXPECT_STREQ(made->_modelClass.c_str(), "hud");
  EXPECT_STREQ(manager->_defaultModelClass.c_str(), "hud");
  // The blend state every blending bucket shares belongs to the class.
  ASSERT_NE(kwSpriteBucket::_blendOnAttr, nullptr);
  EXPECT_TRUE(kwSpriteBucket::_blendOnAttr->_enabled);
  EXPECT_NE(kwSpriteBucket::getClassMetaSafe()->getMetaFieldByName("_blendOnAttr"), nullptr);
}

// With a material the bucket draws through a material node (the extra
// attributes between), the image no longer parts sprites, and the
// geometry is bounded by the bucket's box.
TEST_F(SpriteData, AMaterialDecidesTheLookAndTheBucketsBoxBoundsItsGeometry) {
  // The two sprites share material and extra attributes but differ in their image, which would
  // otherwise put them into two buckets.
  auto* material = Attrs::make<Sg::kwFxMaterial>();
  ASSERT_NE(material, nullptr);
  Gfx::kwMetaImage* format = Gfx::kwMetaImageInfo::getMetaImage(Core::kwStringRef("r8g8b8a8"));
  auto* image = Attrs::make<Gfx::kwImage2>();
  ASSERT_GT(image->allocate(4, 4, 1, 1, 1, format), 0);
  auto* extra = Attrs::make<Attrs::kwAttrList>();
  auto* blend = Attrs::make<Attrs::kwBlendStateAttr>();
  extra->append(blend);
  kwSprite* a = shown(10, 20, 30, 40);
  kwSprite* b = shown(50, 60, 70, 80);
  for (kwSprite* s : {a, b}) {
    s->_material.assignObject(material);
    // The old pointer has to be passed in before it is overwritten, so the references are
    // exchanged first and the field is assigned afterwards.
    Core::kwObjectReplaceRef(s->_renderAttrs, extra);
    s->_renderAttrs = extra;
  }
  // Only b gets the image; a keeps none, so the single bucket below shows that images are not
  // compared.
  b->_image.assignObject(image);
  manager->update(320, 240);
  ASSERT_EQ(manager->_buckets->getCount(), 1) << "the image does not count beside a material";
  kwSpriteBucket* bucket = manager->_buckets->getAt(0);
  EXPECT_EQ(bucket->_spriteCount, 2);
  EXPECT_EQ(bucket->_material, a->_material);
  // There is no texture binding although b has an image: the look comes from the material alone.
  EXPECT_EQ(bucket->_textureBindAttr, nullptr);
  // The expected tree from the top: the material node, below it an attribute set holding the blend
  // attribute, below that the bucket's geometry. The ASSERTs guard each step down, as the next one
  // follows the pointer.
  auto* node = dynamic_cast<Sg::kwFxMaterialNode*>(bucket->_root);
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->_materialInstance.getObject(), material);
  ASSERT_EQ(node->getChildCount(), 1);
  auto* set = dynamic_cast<Sg::kwAttrSet*>(node->getChild(0));
  ASSERT_NE(set, nullptr);
  ASSERT_EQ(set->_attributes->getCount(), 1);
  EXPECT_EQ(set->_attributes->getAt(0), blend);
  ASSERT_EQ(set->getChildCount(), 1);
  EXPECT_EQ(set->getChild(0), bucket->_geometry);
  // This compares pointers: the geometry refers to the bucket's own box, so a change of the box
  // reaches it without copying.
  EXPECT_EQ(bucket->_geometry->_bound, bucket->_bounds);
  // The box is the union of both sprites: (10, 20)-(30, 40) and (50, 60)-(70, 80) give (10,
  // 20)-(70, 80).
  EXPECT_EQ(bucket->_bounds->_min.x, 10.0f);
  EXPECT_EQ(bucket->_bounds->_min.y, 20.0f);
  EXPECT_EQ(bucket->_bounds->_max.x, 70.0f);
  EXPECT_EQ(bucket->_bounds->_max.y, 80.0f);
  EXPECT_EQ(bucket->_geometry->_attributes->getCount(), 1) << "drawn textured, through the material";

  // Without a material the image parts them again.
  for (kwSprite* s : {a, b}) s->_material.release();
  // Now a has no image and b has one, and the count goes from one bucket to two.
  manager->update(320, 240);
  EXPECT_EQ(manager->_buckets->getCount(), 2);
  for (kwSprite* s : {a, b}) manager->destroySprite(s);
  // The buckets are gone only after an update, so it has to run before the count is read and
  // before the test gives up its own references.
  manager->update(320, 240);
  EXPECT_EQ(manager->_buckets->getCount(), 0);
  // The casts give the braced list a single element type, which the loop needs to deduce it.
  for (Core::kwObject* o : {static_cast<Core::kwObject*>(blend), static_cast<Core::kwObject*>(extra),
                            static_cast<Core::kwObject*>(image), static_cast<Core::kwObject*>(material)}) {
    o->release();
  }
}

// A bucket's model carries the sprites' render matrix, identity without.
TEST_F(SpriteData, TheRenderMatrixPlacesTheBucketsModel) {
  // The translation sits in the last row: m[3][0] is 5, m[3][1] is 6 and m[3][2] is 7.
  Math::kwMatrix44f place(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, 6, 7, 1);
  kwSprite* moved = shown(0, 0, 10, 10);
  // The sprite keeps the address of a local, so the matrix must live as long as the sprite and its
  // bucket use it.
  moved->_renderMatrix = &place;
  kwSprite* still = shown(0, 0, 10, 10);
  manager->update(320, 240);
  // Both sprites have the same rectangle, color and depth; the matrix pointer alone parts them.
  ASSERT_EQ(manager->_buckets->getCount(), 2);
  for (int i = 0; i < 2; ++i) {
    kwSpriteBucket* bucket = manager->_buckets->getAt(i);
    const Math::kwMatrix44f& m = bucket->_model->_transform->_matrix;
    // The order of the buckets is not assumed; the pointer tells which one belongs to the moved
    // sprite.
    const bool isMoved = bucket->_renderMatrix == &place;
    EXPECT_EQ(m.m[3][0], isMoved ? 5.0f : 0.0f);
    EXPECT_EQ(m.m[3][2], isMoved ? 7.0f : 0.0f);
    EXPECT_EQ(m.m[0][0], 1.0f);
  }
  // Both sprites go, and the update clears their buckets, while the matrix is still in scope.
  manager->destroySprite(moved);
  manager->destroySprite(still);
  manager->update(320, 240);
}

// The values are chosen to differ from the defaults, such as "ui" against "hud", so that a field
// which was not saved cannot pass for one that was.
TEST_F(SpriteData, SpritesBucketsAndTheManagerComeBackFromFilesWithoutTheirPointers) {
  auto* sprite = Attrs::make<kwSprite>();
  sprite->setRect(Math::kwVec2f(1, 2), Math::kwVec2f(3, 4));
  // Corner 3 is the far corner of a rectangle, so after loading _positions[3] must be (3, 4) and
  // _uvs[3].y must be 0.5.
  sprite->setUVRect(Math::kwVec2f(0, 0), Math::kwVec2f(1, 0.5f));
  sprite->_colors[2] = Math::kwVec4uc(1, 2, 3, 4);
  sprite->_rotation = 30.0f;
  sprite->_depth = 0.25f;
  sprite->_blendState = true;
  sprite->_modelClass = Core::kwStringRef("ui");
  Math::kwMatrix44f matrix(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
  Math::kwVec2f uvs[4];
  int user = 0;
  // The pointers are set to real addresses first; only then does finding null in the copy prove
  // that they were left out of the file.
  sprite->_renderMatrix = &matrix;
  sprite->_userData = &user;
  sprite->_extraUvs = uvs;
  auto* bucket = Attrs::make<kwSpriteBucket>();
  bucket->_depth = 0.5f;
  // The count is written by hand and the bucket holds no sprites: the file has to carry the number
  // as it stands.
  bucket->_spriteCount = 3;
  bucket->_renderMatrix = &matrix;
  bucket->_extraUvs = uvs;
  manager->_windowMax = Math::kwVec2f(319, 239);
  manager->_defaultModelClass = Core::kwStringRef("menu");
  // The originals are used for both formats, so writing them must leave them fit to be written
  // again.
  for (const char* extension : {"kwx", "kwb"}) {
    SCOPED_TRACE(extension);
    auto* s = roundTrip<kwSprite>(sprite, extension);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->_positions[3].x, 3.0f);
    EXPECT_EQ(s->_positions[3].y, 4.0f);
    EXPECT_EQ(s->_uvs[3].y, 0.5f);
    EXPECT_EQ(s->_colors[2].b, 3);
    EXPECT_EQ(s->_colors[2].a, 4);
    EXPECT_EQ(s->_rotation, 30.0f);
    EXPECT_EQ(s->_depth, 0.25f);
    EXPECT_TRUE(s->_blendState);
    EXPECT_STREQ(s->_modelClass.c_str(), "ui");
    EXPECT_EQ(s->_renderMatrix, nullptr);
    EXPECT_EQ(s->_userData, nullptr);
    EXPECT_EQ(s->_extraUvs, nullptr);

    // From here on s is no longer used, as this call replaces the directory it came from.
    auto* k = roundTrip<kwSpriteBucket>(bucket, extension);
    ASSERT_NE(k, nullptr);
    EXPECT_EQ(k->_depth, 0.5f);
    EXPECT_EQ(k->_spriteCount, 3);
    EXPECT_EQ(k->_renderMatrix, nullptr);
    EXPECT_EQ(k->_extraUvs, nullptr);
    EXPECT_NE(k->_model, nullptr);
    EXPECT_NE(k->_bounds, nullptr);

    auto* m = roundTrip<kwSpriteManager>(manager, extension);
    ASSERT_NE(m, nullptr);
    EXPECT_STREQ(m->_defaultModelClass.c_str(), "menu");
    EXPECT_EQ(m->_windowMax.x, 319.0f);
    EXPECT_NE(m->_spritePool, nullptr);
    EXPECT_NE(m->_texturedPgb, nullptr);
  }
  // The addresses of the locals are taken out before the objects are released, so that nothing can
  // follow them on the way down.
  bucket->_renderMatrix = nullptr;
  bucket->_extraUvs = nullptr;
  bucket->release();
  sprite->_renderMatrix = nullptr;
  sprite->_userData = nullptr;
  sprite->_extraUvs = nullptr;
  sprite->release();
}

// The lists and (empty) pools of sprites and buckets.
TEST_F(SpriteData, SpriteListsAndEmptyPoolsComeBackFromFiles) {
  auto* list = Attrs::make<kwSpriteList>();
  auto* sprite = Attrs::make<kwSprite>();
  // The depth marks the sprite, so the check below sees that the element came back with its own
  // data and not just as a count of 1.
  sprite->_depth = 3.0f;
  list->append(sprite);
  auto* buckets = Attrs::make<kwSpriteBucketList>();
  auto* spritePool = Attrs::make<kwSpritePool>();
  auto* bucketPool = Attrs::make<kwSpriteBucketPool>();
  for (const char* extension : {"kwx", "kwb"}) {
    SCOPED_TRACE(extension);
    auto* l = roundTrip<kwSpriteList>(list, extension);
    ASSERT_NE(l, nullptr);
    ASSERT_EQ(l->getCount(), 1);
    EXPECT_EQ(l->getAt(0)->_depth, 3.0f);
    auto* b = roundTrip<kwSpriteBucketList>(buckets, extension);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->getCount(), 0);
    // An empty pool has nothing to compare, so it is enough that an object of its class comes
    // back.
    EXPECT_NE(roundTrip<kwSpritePool>(spritePool, extension), nullptr);
    EXPECT_NE(roundTrip<kwSpriteBucketPool>(bucketPool, extension), nullptr);
  }
  for (Core::kwObject* o : {static_cast<Core::kwObject*>(bucketPool), static_cast<Core::kwObject*>(spritePool),
                            static_cast<Core::kwObject*>(buckets), static_cast<Core::kwObject*>(sprite),
                            static_cast<Core::kwObject*>(list)}) {
    o->release();
  }
}

}  // namespace
}  // namespace Render
