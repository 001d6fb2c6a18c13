/*
 * Exercises a model visual end to end: loading its file or a placeholder, taking size from the
 * scene's bound, and building the drawable that carries its render attributes. The fixture starts
 * the UI, registers the engine classes used here and keeps the objects made until teardown. Tests
 * set fields directly and then call the step that reacts to them, either reload(), a field's
 * change function, updateBox() or buildScene(). The count in the loader's directory list shows
 * whether each loaded file is held and given back. Placeholders are found by handle name, so a
 * test must bind them before the model loads.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/object/handles/handle_name.h"
#include "core/object/handles/object_handle_manager.h"
#include "core/object/meta/meta_field.h"
#include "gfx/image/image2.h"
#include "math/aa_box.h"
#include "render/attrs/state_attrs.h"
#include "render/attrs/texture_attrs.h"
#include "render/scene/scene_nodes.h"
#include "render/transform/transform_nodes.h"
#include "tests/ui/ui_fixture.h"
#include "ui/visual/trellis_2d_visuals.h"
#include "ui/visual/trellis_kw_visual.h"
#include "ui/visual/trellis_loader.h"
#include "ui/visual/trellis_model.h"

namespace {

class Model : public UITest {
 protected:
  // Getting a class's meta registers it on demand, so the loop is needed for its calls alone. The
  // object files and make() calls below use these classes.
  void SetUp() override {
    UITest::SetUp();
    ui->initialize(nullptr);
    for (Core::kwMetaObject* meta : {Sg::kwSceneInfo::getClassMetaSafe(), Sg::kwGeometry::getClassMetaSafe(),
                                     Sg::kwGroup::getClassMetaSafe(), Gfx::kwImage2::getClassMetaSafe(),
                                     Math::kwAABox::getClassMetaSafe()}) {
      (void)meta;
    }
    handles = Core::kwObjectHandleManager::getInstance();
  }
  void TearDown() override {
    // Released newest first and before the base teardown, so a model goes before the placeholder
    // scene whose graph it shows, and while the UI still exists.
    for (auto it = made.rbegin(); it != made.rend(); ++it) (*it)->release();
    UITest::TearDown();
  }
  // Takes over the reference that make() returned. A test that releases such an object itself must
  // first remove it from the list, or TearDown would release it a second time.
  template <class T>
  T* keep(T* object) {
    made.push_back(object);
    return object;
  }
  // An object bound to the handle name "namespace.name".
  void name(Core::kwObject* object, const char* text) {
    Core::kwHandle handle;
    handles->add(handle, object, Core::kwHandleName(text), false);
  }
  // A scene info over a group whose stored bound is the box min..max.
  Sg::kwSceneInfo* sceneWithBound(const Math::kwVec3f& min, const Math::kwVec3f& max) {
    // The scene info is kept and released at teardown. The group's own reference is dropped once
    // the info has it, so the group lives as long as the info or a model showing it.
    auto* info = keep(make<Sg::kwSceneInfo>());
    auto* group = make<Sg::kwGroup>();
    auto* box = make<Math::kwAABox>();
    box->_min = min;
    box->_max = max;
    group->_bound = box;  // the group takes the box's reference
    info->setSceneGraph(group);
    group->release();
    return info;
  }
  // Writing the name does not load anything by itself; reload() does. Any placeholder has to be
  // bound before this call.
  TrellisModel* model(const char* file = "") {
    auto* m = keep(make<TrellisModel>());
    m->_modelName = Core::kwStringRef(file);
    m->reload();
    return m;
  }
  // Runs the change function of a field, as the reflection does after a set.
  static void changed(TrellisModel* m, const char* field) {
    // A failed ASSERT leaves only this helper, not the calling test, which goes on with the field
    // set but its change function not run.
    Core::kwMetaField* meta = TrellisModel::getClassMetaSafe()->getMetaFieldByName(field);
    ASSERT_NE(meta, nullptr) << field;
    ASSERT_NE(meta->getInvFunction(), nullptr) << field;
    meta->getInvFunction()(m);
  }
  // The classes of the drawable's attributes, in order.
  static std::vector<std::string> attributes(const TrellisModel* m) {
    // The order matters to callers: one compares the whole list, another looks only at the last
    // entry.
    std::vector<std::string> out;
    const Attrs::kwAttrList* list = m->_drawable->_attributes;
    for (int i = 0; i < list->getCount(); ++i) out.push_back(list->getAt(i)->getMeta()->getName().c_str());
    return out;
  }
  Core::kwObjectHandleManager* handles = nullptr;
  std::vector<Core::kwObject*> made;
};

TEST_F(Model, AnOpaqueModelWritesDepthAndATranslucentOneBlendsWithTheAlphaTest) {
  name(sceneWithBound({0, 0, 0}, {1, 1, 1}), "missing.model");
  TrellisModel* m = model();
  auto* root = static_cast<TrellisKwVisual*>(ui->_sceneRoot);
  // The blended column is the expected result of the two inputs before it.
  struct Row {
    float alpha;
    bool gradient;
    bool blended;
  };
  // The limit for opaque lies between 0.99, which blends, and 0.9961, which does not. A gradient
  // forces blending even at a full alpha of 1.
  for (const Row& row : {Row{1.0f, false, false}, Row{0.9961f, false, false}, Row{0.99f, false, true},
                         Row{1.0f, true, true}, Row{0.5f, true, true}}) {
    m->_cachedAlpha = row.alpha;
    m->_usesAlphaGradient = row.gradient;
    // Emptied for each row, so that finding the drawable below the root proves this build put it
    // there.
    root->clearScene();
    m->buildScene(root);
    const std::string at = std::to_string(row.alpha) + (row.gradient ? " gradient" : "");
    EXPECT_NE(root->_drawable->_childList->find(m->_drawable), -1) << at;
    // The blend state is attached in both cases and only its flag changes, while the alpha state
    // is attached just for blended rows, at the end.
    std::vector<std::string> expected = {"kwColorAttr", "kwDepthWriteStateAttr", "kwBlendStateAttr"};
    if (row.blended) expected.push_back("kwAlphaStateAttr");
    EXPECT_EQ(attributes(m), expected) << at;
    EXPECT_EQ(m->_depthWriteStateAttr->_enabled, !row.blended) << at;
    EXPECT_EQ(m->_blendState->_enabled, row.blended) << at;
    EXPECT_EQ(m->_colorAttr->_color.w, row.alpha) << at;
  }
  // These flags are read after the last row, which was a blended one.
  EXPECT_TRUE(m->_alphaState->_enabled);
  EXPECT_FALSE(m->_blendState->_alphaToCoverageEnabled);
  // The model hangs below the drawable: transform, time transform, scene.
  ASSERT_EQ(m->_drawable->getChildCount(), 1);
  EXPECT_EQ(m->_drawable->getChild(0), m->_transform);
  ASSERT_EQ(m->_transform->getChildCount(), 1);
  EXPECT_EQ(m->_transform->getChild(0), m->_timeTransform);
  // Hidden, transparent or not a number: the drawable stays empty.
  for (const float alpha : {0.0f, 0.003f, std::nanf("")}) {
    // The gradient flag is still set from the last row, so a gradient does not keep a model with
    // no alpha visible. NaN fails every ordered comparison, so a check written only as "alpha
    // below the limit" would let it through.
    m->_cachedAlpha = alpha;
    m->buildScene(root);
    EXPECT_EQ(m->_drawable->getChildCount(), 0) << alpha;
    EXPECT_TRUE(attributes(m).empty()) << alpha;
  }
  root->clearScene();
}

// The bare model has to load before the placeholder is bound; the models in the loop load after it
// and so find it.
TEST_F(Model, AMissingModelShowsThePlaceholderAndItsBoundBecomesTheBox) {
  // Without a placeholder a missing file gives no geometry.
  TrellisModel* bare = model("ram:/ui/nothing.kwz");
  EXPECT_FALSE(bare->loadModel());
  EXPECT_EQ(bare->_timeTransform->getChildCount(), 0);
  EXPECT_EQ(bare->_modelDir, nullptr);
  // A file without a scene info falls back too; the model holds the file
  // until it goes.
  addObjectFile("ram:/ui/empty.kwz", "<object refname=\"scene\" type=\"TrellisScene\" root=\"true\"/>\n");
  // The size is max minus min: 9 - (-1) = 10, 22 - 2 = 20 and 33 - 3 = 30. The minimum corner is
  // kept apart as the offset, since the box does not start at the origin.
  Sg::kwSceneInfo* stand = sceneWithBound({-1, 2, 3}, {9, 22, 33});
  name(stand, "missing.model");
  for (const char* file : {"ram:/ui/nothing.kwz", "ram:/ui/empty.kwz"}) {
    TrellisModel* m = model(file);
    ASSERT_EQ(m->_timeTransform->getChildCount(), 1) << file;
    // The placeholder's graph is shared, not copied: both models hang the very same node below
    // their time transform.
    EXPECT_EQ(m->_timeTransform->getChild(0), stand->_sceneGraph) << file;
    EXPECT_EQ(m->_dimensions.x, 10.0f);
    EXPECT_EQ(m->_dimensions.y, 20.0f);
    EXPECT_EQ(m->_dimensions.z, 30.0f);
    EXPECT_EQ(m->_minCornerOffset.x, -1.0f);
    // Without a parent box the model still passes its own size on: width and height to its fields,
    // depth and corner to its box.
    m->updateBox(nullptr);
    EXPECT_EQ(m->_width, 10.0f);
    EXPECT_EQ(m->_height, 20.0f);
    EXPECT_EQ(m->_box->_depth, 30.0f);
    EXPECT_EQ(m->_box->_minCornerOffset.z, 3.0f);
    EXPECT_TRUE(m->isDirty());
  }
  // A child anchored at the top right sits at the bound's corner.
  TrellisModel* m = made.empty() ? nullptr : static_cast<TrellisModel*>(made.back());
  // The cast relies on the loop's last model, the one for empty.kwz, being the last object kept.
  ASSERT_NE(m, nullptr);
  auto* child = make<TrellisVisual>();
  child->_xAnchor = Trellis::kXAnchorRight;
  child->_yAnchor = Trellis::kYAnchorTop;
  child->updateBox(m->_box);
  // Right is -1 + 10 = 9 and top is 2 + 20 = 22. Without the corner offset they would be 10 and
  // 20.
  EXPECT_NEAR(child->_box->_fullTransform.getTranslationVector().x, 9.0f, 1e-5f);
  EXPECT_NEAR(child->_box->_fullTransform.getTranslationVector().y, 22.0f, 1e-5f);
  child->release();
  EXPECT_NE(m->_modelDir, nullptr);
  // One entry, for empty.kwz, although the model shows the placeholder. The path with no file
  // added nothing to the list.
  EXPECT_EQ(ui->_loader->_directories->getCount(), 1);
  made.pop_back();
  m->release();
  EXPECT_EQ(ui->_loader->_directories->getCount(), 0);
}

TEST_F(Model, AModelFileIsLoadedHeldAtItsTimeAndGivenBackOnRelease) {
  // The root info points to the mesh in the same file, and the loader starts from that info to
  // find the graph.
  addObjectFile("ram:/ui/crate.kwz",
                "<object refname=\"info\" type=\"kwSceneInfo\" root=\"true\">"
                "<var name=\"_sceneGraph\" ref=\"this.mesh\"/>"
                "<var name=\"_animationBegin\" value=\"1000000000\"/>"
                "<var name=\"_animationEnd\" value=\"3000000000\"/></object>\n"
                "<object refname=\"mesh\" type=\"kwGeometry\"/>\n");
  TrellisModel* m = model("ram:/ui/crate.kwz");
  ASSERT_NE(m->_modelDir, nullptr);
  ASSERT_EQ(m->_timeTransform->getChildCount(), 1);
  EXPECT_STREQ(m->_timeTransform->getChild(0)->getMeta()->getName().c_str(), "kwGeometry");
  // The stored times differ by 2000000000 and give a duration of 2.0, so the file's values are
  // scaled by 1e-9.
  EXPECT_FLOAT_EQ(m->_modelAnimDuration, 2.0f);
  // A geometry without vertices has no bound: the model has no size.
  EXPECT_EQ(m->_dimensions.x, 0.0f);
  EXPECT_EQ(m->_dimensions.z, 0.0f);
  EXPECT_EQ(ui->_loader->_directories->getCount(), 1);
  // A second load while the model is shown does nothing.
  EXPECT_FALSE(m->loadModel());
  // The refused load must not add an entry, because the single release at the end has to bring the
  // count back to zero.
  EXPECT_EQ(ui->_loader->_directories->getCount(), 1);
  auto* root = static_cast<TrellisKwVisual*>(ui->_sceneRoot);
  struct Row {
    float time;
    bool percentage;
    float bias;
  };
  // A percentage is a fraction of the 2.0 duration: 0.25 gives 0.25 * 2.0 = 0.5 and 1.0 gives 2.0.
  // Otherwise the time is taken as it is.
  for (const Row& row : {Row{0.25f, false, 0.25f}, Row{0.25f, true, 0.5f}, Row{1.0f, true, 2.0f}}) {
    m->_modelAnimTime = row.time;
    m->_animTimeAsPercentage = row.percentage;
    m->buildScene(root);
    // With a scale of zero the scene's running time drops out and the bias alone sets the pose.
    EXPECT_EQ(m->_timeTransform->_scale, 0.0f);
    EXPECT_FLOAT_EQ(m->_timeTransform->_bias, row.bias) << row.time << " " << row.percentage;
  }
  // Another name reloads: the old file goes back first.
  m->_modelName = Core::kwStringRef("ram:/ui/nothing.kwz");
  changed(m, "_modelName");
  // No placeholder is bound in this test, so the failed load leaves no child behind.
  EXPECT_EQ(m->_timeTransform->getChildCount(), 0);
  EXPECT_EQ(ui->_loader->_directories->getCount(), 0);
  m->_modelName = Core::kwStringRef("ram:/ui/crate.kwz");
  changed(m, "_modelName");
  EXPECT_EQ(m->_timeTransform->getChildCount(), 1);
  root->clearScene();
  made.pop_back();
  m->release();
  EXPECT_EQ(ui->_loader->_directories->getCount(), 0);
}

TEST_F(Model, ChangingTheDiffuseSwapsTheTextureWithoutReloadingTheModel) {
  name(sceneWithBound({0, 0, 0}, {1, 1, 1}), "missing.model");
  auto* one = keep(make<Gfx::kwImage2>());
  auto* two = keep(make<Gfx::kwImage2>());
  name(one, "tex.one");
  name(two, "tex.two");
  TrellisModel* m = model();
  // The binding points at the texture attribute from the start; changing the diffuse only changes
  // the image that attribute refers to.
  EXPECT_EQ(m->_textureBind->_texture, m->_textureAttr);
  EXPECT_EQ(m->_textureAttr->_magFilter, 1);
  EXPECT_EQ(m->_textureAttr->_wrapT, 1);
  auto* root = static_cast<TrellisKwVisual*>(ui->_sceneRoot);
  // Without a diffuse the texture is not bound.
  m->buildScene(root);
  // Colour, depth write and blend state make three; a bound texture is added as the fourth.
  EXPECT_EQ(attributes(m).size(), 3u);
  const Sg::kwNode* shown = m->_timeTransform->getChild(0);
  struct Row {
    const char* diffuse;
    Gfx::kwImage2* image;
  };
  // The unknown name follows two good ones, so an image left over from the row before would show.
  // The placeholder image is not bound until after the loop.
  for (const Row& row : {Row{"tex.one", one}, Row{"tex.two", two}, Row{"tex.none", nullptr}, Row{"", nullptr}}) {
    m->_diffuse = Core::kwStringRef(row.diffuse);
    changed(m, "_diffuse");
    EXPECT_EQ(m->_textureAttr->_imageHandle.getObject(), row.image) << row.diffuse;
    EXPECT_EQ(m->_timeTransform->getChild(0), shown) << row.diffuse;
    m->buildScene(root);
    const std::vector<std::string> list = attributes(m);
    EXPECT_EQ(list.back() == "kwTextureBindAttr2", row.image != nullptr) << row.diffuse;
  }
  // A texture file without an image takes the placeholder image.
  auto* placeholderImage = keep(make<Gfx::kwImage2>());
  name(placeholderImage, "missing.image");
  addObjectFile("ram:/ui/plain.kwz", "<object refname=\"scene\" type=\"TrellisScene\" root=\"true\"/>\n");
  m->_diffuse = Core::kwStringRef("ram:/ui/plain.kwz");
  changed(m, "_diffuse");
  EXPECT_EQ(m->_textureAttr->_imageHandle.getObject(), placeholderImage);
  // The file did load, so its directory is held even though the image shown came from elsewhere.
  // unloadTexture() then drops both the directory and the image.
  EXPECT_NE(m->_diffuseDir, nullptr);
  m->unloadTexture();
  EXPECT_EQ(m->_diffuseDir, nullptr);
  EXPECT_TRUE(m->_textureAttr->_imageHandle.isNull());
  root->clearScene();
}

// A visual built into a model uses the model's drawable as its group, so clearing the model takes
// the visual's drawable off as well.
TEST_F(Model, AVisualBuiltIntoAModelHangsBelowItsDrawable) {
  TrellisModel* m = model();
  EXPECT_EQ(Trellis::groupOf(m), m->_drawable);
  auto* visual = keep(make<TrellisKwVisual>());
  visual->buildScene(m);
  EXPECT_NE(m->_drawable->_childList->find(visual->_drawable), -1);
  m->clearScene();
  EXPECT_EQ(m->_drawable->getChildCount(), 0);
}

}  // namespace
