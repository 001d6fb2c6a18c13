#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "core/object/meta/meta_field.h"
#include "tests/support/report_capture.h"
#include "tests/ui/ui_fixture.h"
#include "render/attrs/attr.h"
#include "render/attrs/state_attrs.h"
#include "render/scene/font_classes.h"
#include "render/scene/scene_nodes.h"
#include "render/transform/transform_nodes.h"
#include "ui/framework/trellis_material.h"
#include "ui/visual/trellis_2d_visuals.h"
#include "ui/visual/trellis_kw_visual.h"

namespace {

using Strings = std::vector<std::string>;

class Visual : public UITest {
 protected:
  void SetUp() override {
    UITest::SetUp();
    ui->initialize(nullptr);
    ui->setExpectedResolution(1024.0f, 768.0f);
    TrellisVisual::_minAutoscaleAspectRatio = 1.333333f;
    TrellisVisual::_maxAutoscaleAspectRatio = 1.5f;
  }
  void TearDown() override {
    for (Core::kwObject* object : made) object->release();
    UITest::TearDown();
  }
  template <class T = TrellisVisual>
  T* visual() {
    T* v = make<T>();
    made.push_back(v);
    return v;
  }
  // The screen, also as the scene root's box (what the draw sets).
  void screenIs(float width, float height) {
    screen(width, height);
    ui->_sceneRoot->_box->_width = width;
    ui->_sceneRoot->_box->_height = height;
  }
  static Math::kwVec3f at(const TrellisVisual* v) { return v->_box->_fullTransform.getTranslationVector(); }
  std::vector<Core::kwObject*> made;
};

TEST_F(Visual, AutoScaleFollowsTheScreenWithinTheAspectRangeAndShrinksSmallDevices) {
  struct Row {
    float width;
    float height;
    int mode;
    float small;
    float x;
    float y;
  };
  const Row rows[] = {
      {2048, 1536, Trellis::kAutoScaleAll, 1.0f, 2.0f, 2.0f},
      {1136, 640, Trellis::kAutoScaleX, 1.0f, 1.109375f, 0.9375f},  // aspect 1.775 above 1.5: y capped
      {960, 640, Trellis::kAutoScaleX, 1.0f, 0.9375f, 0.9375f},     // aspect 1.5
      {1280, 960, Trellis::kAutoScaleY, 1.0f, 1.25f, 1.25f},        // 4:3: both sy
      {1136, 640, Trellis::kAutoScaleY, 1.0f, 1.109375f * 1.333333f / 1.5f, 0.833333f},  // x raised to sx * A / maxAR
      {512, 384, Trellis::kAutoScaleAll, 0.5f, 0.25f, 0.25f},       // smaller than the design in sum
      {512, 384, Trellis::kAutoScaleNone, 0.5f, 1.0f, 1.0f},        // no scaling is never multiplied
      {512, 384, Trellis::kAutoScaleUseParentSettings, 0.5f, 1.0f, 1.0f},  // at the top: itself
  };
  for (const Row& row : rows) {
    screenIs(row.width, row.height);
    TrellisVisual* v = visual();
    v->_deviceAutoScaleMode = row.mode;
    v->_smallDeviceScale = row.small;
    v->update();
    float x = 0.0f;
    float y = 0.0f;
    v->getDeviceAutoScale(x, y);
    EXPECT_NEAR(x, row.x, 1e-5f) << row.width << " x " << row.height << " mode " << row.mode;
    EXPECT_NEAR(y, row.y, 1e-5f) << row.width << " x " << row.height << " mode " << row.mode;
  }
  // A default visual on 2048 x 1536 with everything scaled: 40 x 40 pixels
  // at (0, 0, 0.5).
  screenIs(2048, 1536);
  TrellisVisual* v = visual();
  v->_deviceAutoScaleMode = Trellis::kAutoScaleAll;
  v->update();
  EXPECT_FLOAT_EQ(v->_box->_width, 40.0f);
  EXPECT_FLOAT_EQ(v->_box->_height, 40.0f);
  EXPECT_FLOAT_EQ(at(v).x, 0.0f);
  EXPECT_FLOAT_EQ(at(v).y, 0.0f);
  EXPECT_FLOAT_EQ(at(v).z, 0.5f);
  // Without a design resolution nothing is scaled.
  ui->setExpectedResolution(0.0f, 768.0f);
  float x = 0.0f;
  float y = 0.0f;
  v->getDeviceAutoScale(x, y);
  EXPECT_EQ(x, 1.0f);
  EXPECT_EQ(y, 1.0f);
}

TEST_F(Visual, ChildrenTakeTheParentsModeAndAreAnchoredToItsBox) {
  screenIs(1024, 768);
  TrellisVisual* parent = visual();
  parent->_deviceAutoScaleMode = Trellis::kAutoScaleX;
  parent->_width = 300.0f;
  parent->_height = 100.0f;
  parent->_x = 50.0f;
  parent->_z = 0.0f;
  TrellisVisual* right = visual();
  right->_xAnchor = Trellis::kXAnchorRight;
  right->_x = -10.0f;
  right->_z = 0.0f;
  TrellisVisual* centred = visual();
  centred->_xAnchor = Trellis::kXAnchorCenter;
  centred->_yAnchor = Trellis::kYAnchorTop;
  centred->_xPivot = 0.5f;
  centred->_yPivot = 0.5f;
  centred->_z = 0.0f;
  parent->_children->append(right);
  parent->_children->append(centred);
  parent->linkChildren();
  parent->update();
  EXPECT_EQ(right->_cachedDeviceAutoScaleMode, Trellis::kAutoScaleX);
  // 10 units left of the parent's right edge, in the parent's place.
  EXPECT_FLOAT_EQ(at(right).x, 50.0f + 300.0f - 10.0f);
  // Centred on the middle of the parent's top edge.
  EXPECT_FLOAT_EQ(at(centred).x, 50.0f + 150.0f - 10.0f);
  EXPECT_FLOAT_EQ(at(centred).y, 100.0f - 10.0f);
  // Rotation turns about the pivot: a quarter turn keeps the centre.
  centred->_zRotation = 90.0f;
  parent->update();
  Math::kwVec3f centre;
  centred->_box->_fullTransform.transformPoint(Math::kwVec3f(10.0f, 10.0f, 0.0f), centre);
  EXPECT_NEAR(centre.x, 200.0f, 1e-4f);
  EXPECT_NEAR(centre.y, 100.0f, 1e-4f);
}

TEST_F(Visual, ForceShownBeatsEveryHidingRuleAndOnlyAHiddenSceneHidesItsSubtree) {
  screenIs(1024, 768);
  auto* scene = visual<TrellisScene>();
  TrellisVisual* plain = visual();
  TrellisVisual* underScene = visual();
  TrellisVisual* underPlain = visual();
  scene->_children->append(underScene);
  scene->_children->append(plain);
  plain->_children->append(underPlain);
  scene->linkChildren();
  plain->linkChildren();
  plain->_hidden = true;
  scene->update();
  EXPECT_TRUE(plain->isCachedHidden());
  EXPECT_FALSE(underPlain->isCachedHidden());  // a hidden plain visual does not hide its children
  EXPECT_TRUE(scene->hasBit(Trellis::kAreChildrenVisibleBit));
  scene->_hidden = true;
  scene->update();
  EXPECT_TRUE(underScene->isCachedHidden());
  EXPECT_TRUE(underPlain->isCachedHidden());  // a hidden scene hides all below it
  EXPECT_FALSE(scene->hasBit(Trellis::kAreChildrenVisibleBit));
  // Forced shown: hidden, forced hidden, hidden by an animation and by the
  // scene, all beaten; the opacity is full.
  underScene->_hidden = true;
  underScene->setBit(Trellis::kForceHiddenBit, true);
  underScene->setBit(Trellis::kHiddenByAnimBit, true);
  underScene->setBit(Trellis::kForceShownBit, true);
  underScene->_alpha = 0.2f;
  scene->update();
  EXPECT_FALSE(underScene->isCachedHidden());
  EXPECT_FLOAT_EQ(underScene->_cachedAlpha, 1.0f);
  // Opacity multiplies down the tree unless a visual declines it.
  scene->_hidden = false;
  plain->_hidden = false;
  scene->_alpha = 0.5f;
  plain->_alpha = 0.5f;
  scene->update();
  EXPECT_FLOAT_EQ(underPlain->_cachedAlpha, 0.25f);
  underPlain->setBit(Trellis::kInheritParentAlphaBit, false);
  scene->update();
  EXPECT_FLOAT_EQ(underPlain->_cachedAlpha, 1.0f);
}

TEST_F(Visual, HitTestsCoverThePaddedBoxEdgesAndSkipWhatCannotBeSeen) {
  screenIs(1024, 768);
  TrellisVisual* v = visual();
  v->_x = 100.0f;
  v->_y = 100.0f;
  v->_width = 50.0f;
  v->_height = 20.0f;
  v->_z = 0.0f;
  TrellisVisual* child = visual();
  child->_x = 200.0f;
  child->_z = 0.0f;
  v->_children->append(child);
  v->linkChildren();
  v->update();
  struct Row {
    float x;
    float y;
    bool hits;
  };
  for (const Row& row : {Row{100, 100, true}, Row{150, 120, true}, Row{150.01f, 110, false}, Row{99.9f, 110, false},
                         Row{125, 110, true}}) {
    EXPECT_EQ(v->hitTest(Math::kwVec3f(row.x, row.y, 0.0f), false, false), row.hits) << row.x << ", " << row.y;
  }
  v->_touchableRegionPadding = 10.0f;
  EXPECT_TRUE(v->hitTest(Math::kwVec3f(90.0f, 90.0f, 0.0f), false, false));
  EXPECT_TRUE(v->hitTest(Math::kwVec3f(160.0f, 130.0f, 0.0f), false, false));
  EXPECT_FALSE(v->hitTest(Math::kwVec3f(160.5f, 130.0f, 0.0f), false, false));
  // An own alpha below 0.0039 makes it untouchable unless visibility is
  // ignored; its children may still be hit when the test recurses.
  v->_alpha = 0.0038f;
  v->update();
  EXPECT_FALSE(v->hitTest(Math::kwVec3f(125.0f, 110.0f, 0.0f), false, false));
  EXPECT_TRUE(v->hitTest(Math::kwVec3f(125.0f, 110.0f, 0.0f), true, false));
  child->_alpha = 1.0f;
  child->setBit(Trellis::kInheritParentAlphaBit, false);
  v->update();
  EXPECT_TRUE(v->hitTest(Math::kwVec3f(310.0f, 110.0f, 0.0f), false, true));
  EXPECT_FALSE(v->hitTest(Math::kwVec3f(310.0f, 110.0f, 0.0f), false, false));
  // A zero scale makes a visual (and its children) untouchable.
  v->_xScale = 0.0f;
  EXPECT_FALSE(v->hitTest(Math::kwVec3f(310.0f, 110.0f, 0.0f), true, true));
}

TEST_F(Visual, EventsMatchTheirExactKindAndADisabledVisualRaisesNothing) {
  auto* v = visual<RecordingVisual>();
  v->tag = "visual";
  // An event of a derived kind does not answer its base kind on a visual.
  auto* derived = make<TrellisVisualFocusInputPressedEvent>();
  v->_events->append(derived);
  derived->release();
  v->raiseEvent(TrellisVisualKeyEvent::getClassMetaSafe());
  ASSERT_EQ(ui->_eventQueue->getCount(), 1);
  EXPECT_EQ(ui->_eventQueue->getAt(0)->getMeta(), TrellisVisualKeyEvent::getClassMetaSafe());
  frame();
  EXPECT_EQ(uiLog(), (Strings{"visual done TrellisVisualKeyEvent"}));
  // The dirty event marks the visual dirty.
  v->setBit(Trellis::kDirtyBit, false);
  v->raiseEvent(TrellisVisualEventDirty::getClassMetaSafe());
  EXPECT_TRUE(v->isDirty());
  frame();
  // Disabled: nothing raised, and the recursion stops there.
  auto* child = visual<RecordingVisual>();
  child->tag = "child";
  v->_children->append(child);
  v->linkChildren();
  v->_forceDisabled = true;
  uiLog().clear();
  v->raiseEventRecursive(TrellisVisualEventOpen::getClassMetaSafe());
  EXPECT_EQ(ui->_eventQueue->getCount(), 0);
  v->_forceDisabled = false;
  v->raiseEventRecursive(TrellisVisualEventOpen::getClassMetaSafe());
  frame();
  EXPECT_EQ(uiLog(), (Strings{"visual done TrellisVisualEventOpen", "child done TrellisVisualEventOpen"}));
}

TEST_F(Visual, NameSearchesListDirectChildrenFirstAndDirtyStatePassesDown) {
  const Core::kwStringRef name("item");
  TrellisVisual* top = visual();
  TrellisVisual* a = visual();
  TrellisVisual* b = visual();
  TrellisVisual* deep = visual();
  a->_name = name;
  deep->_name = name;
  b->_name = name;
  top->_children->append(a);
  top->_children->append(b);
  a->_children->append(deep);
  top->linkChildren();
  a->linkChildren();
  TrellisVisualList* found = top->findChildrenByName(name);
  ASSERT_EQ(found->getCount(), 3);
  EXPECT_EQ(found->getAt(0), a);
  EXPECT_EQ(found->getAt(1), b);
  EXPECT_EQ(found->getAt(2), deep);
  found->release();
  // Built: clean; a field changed through the reflection marks dirty; a
  // dirty parent makes its children dirty at the update.
  top->buildScene(ui->_sceneRoot);
  EXPECT_FALSE(top->isDirty());
  EXPECT_FALSE(deep->isDirty());
  Core::kwMetaField* x = TrellisVisual::getClassMetaSafe()->getMetaFieldByName("_x");
  ASSERT_NE(x, nullptr);
  ASSERT_NE(x->getInvFunction(), nullptr);
  x->getInvFunction()(a);
  EXPECT_TRUE(a->isDirty());
  top->update();
  EXPECT_TRUE(deep->isDirty());
  EXPECT_FALSE(b->isDirty());
}

TEST_F(Visual, AChildListThatLeadsBackToAnAncestorIsCutOnceAndEveryWalkEnds) {
  Core::kwReportCapture capture;
  TrellisVisual* a = visual();
  TrellisVisual* b = visual();
  TrellisVisual* c = visual();
  a->_children->append(b);
  b->_children->append(c);
  a->linkChildren();
  b->linkChildren();
  c->_children->append(a);  // the ring
  c->_children->append(c);  // and itself
  a->update();
  EXPECT_EQ(c->_children->getCount(), 0);
  EXPECT_EQ(capture.count(Core::kWarning), 2);
  a->update();
  a->buildScene(ui->_sceneRoot);
  a->raiseEventRecursive(TrellisVisualEventDirty::getClassMetaSafe());
  EXPECT_FALSE(a->hitTest(Math::kwVec3f(-5.0f, -5.0f, 0.0f), true, true));
  EXPECT_EQ(capture.count(Core::kWarning), 2);
}

// The update walk holds no reference on the children: an update that drops
// the subtree it runs in pins the walk first, so the visuals are released
// only as their updates end (AddressSanitizer sees any use after that).
TEST_F(Visual, AnUpdateThatDropsItsOwnSubtreeFreesItOnlyAfterTheWalkLeavesIt) {
  TrellisVisual* top = visual();
  auto* panel = make<TrellisVisual>();
  auto* dropper = make<DroppingVisual>();
  auto* sibling = make<TrellisVisual>();
  top->_children->append(panel);
  panel->_children->append(dropper);
  panel->_children->append(sibling);
  dropper->_children->append(make<TrellisVisual>());
  dropper->_children->getAt(0)->release();
  dropper->release();
  sibling->release();
  panel->release();
  top->linkChildren();
  panel->linkChildren();
  DroppingVisual::released() = 0;
  top->update();
  EXPECT_EQ(DroppingVisual::released(), 1);
  EXPECT_EQ(top->_children->getCount(), 0);
  top->update();
  top->buildScene(ui->_sceneRoot);
}

TEST_F(Visual, TheTableOfCopiesHashesTheWholeAddress) {
  auto* low = reinterpret_cast<TrellisVisual*>(uintptr_t{0x1000});
  auto* high = reinterpret_cast<TrellisVisual*>(uintptr_t{0x100001000});
  EXPECT_NE(TrellisVisualHashTable::hashKey(low), TrellisVisualHashTable::hashKey(high));
}


// A 3D sprite builds its transform into the group, placed by the box, with
// the material (rebuilt when dirty) on its material node, and a quad of its
// own size even when auto-scaled. Without a material or when hidden it adds
// nothing.
TEST_F(Visual, A3DSpriteBuildsAFlatQuadOrABoxOfItsOwnSize) {
  screenIs(2048, 1536);
  auto* root = static_cast<TrellisKwVisual*>(ui->_sceneRoot);
  auto* sprite = visual<TrellisSprite>();
  sprite->_deviceAutoScaleMode = Trellis::kAutoScaleAll;
  sprite->_width = 30.0f;
  sprite->_height = 10.0f;
  struct Row {
    float depth;
  };
  for (const Row& row : {Row{0.0f}, Row{0.0004f}, Row{0.001f}}) {
    auto* material = make<TrellisMaterial>();
    material->setDirty();
    sprite->_material.assignObject(material);
    sprite->_depth = row.depth;
    sprite->update();
    EXPECT_FLOAT_EQ(sprite->_box->_width, 60.0f);  // the box follows the auto-scale
    root->clearScene();
    sprite->buildScene(root);
    ASSERT_EQ(root->_drawable->_childList->getCount(), 1) << row.depth;
    EXPECT_EQ(root->_drawable->_childList->getAt(0), static_cast<Sg::kwNode*>(sprite->_transform));
    EXPECT_EQ(sprite->_transform->_m.getTranslationVector().x, at(sprite).x);
    EXPECT_EQ(sprite->_transform->_m.getTranslationVector().z, at(sprite).z);
    EXPECT_EQ(sprite->_materialNode->_materialInstance.getObject(), static_cast<Core::kwObject*>(material));
    EXPECT_FALSE(material->isDirty());
    // Without a device the build fails and leaves the geometry empty (the
    // draw-thread test builds the strips themselves).
    EXPECT_EQ(sprite->_geometry->_attributes->getCount(), 0) << row.depth;
    sprite->_material = Core::kwHandle();
    material->release();
  }
  // The geometry of a rebuild replaces the last; none without a material or
  // when hidden.
  root->clearScene();
  sprite->buildScene(root);
  EXPECT_EQ(root->_drawable->_childList->getCount(), 0);
  auto* material = make<TrellisMaterial>();
  sprite->_material.assignObject(material);
  sprite->_cachedAlpha = 0.0f;
  sprite->buildScene(root);
  EXPECT_EQ(root->_drawable->_childList->getCount(), 0);
  sprite->_material = Core::kwHandle();
  material->release();
  root->clearScene();
}

// A 3D text builds under the group it is built into: its drawable with the
// cull state, then the layout transform with the geometry below it. At font
// scale 2 the layout space is drawn twice as large, y flipped, with its
// origin at the top edge of the box; a child of the text builds under the
// text's drawable. (Without a device the glyphs' geometry stays empty: the
// draw-thread test lays them out.)
TEST_F(Visual, A3DTextBuildsItsNodesUnderTheGroupItIsBuiltInto) {
  screenIs(1024, 768);
  auto* text = visual<TrellisText>();
  ASSERT_NE(text->_drawable, nullptr);
  ASSERT_NE(text->_cullState, nullptr);
  auto* font = make<Sg::kwBitmapFont>();
  auto* glyph = make<Sg::kwCharMetrics>();
  glyph->_charNumber = 'A';
  font->_charMetricsList->append(glyph);
  glyph->release();
  text->_text = Core::kwStringRef("A");
  text->_font.assignObject(font);
  text->_fontScale = 2.0f;
  text->_backfaceCull = true;
  text->update();
  text->_box->_width = 100.0f;
  text->_box->_height = 40.0f;
  text->_box->_fullTransform.makeIdentity();
  text->_box->_fullTransform.m[3][0] = 10.0f;
  text->_box->_fullTransform.m[3][1] = 20.0f;
  auto* root = static_cast<TrellisKwVisual*>(ui->_sceneRoot);
  root->clearScene();
  text->buildScene(root);
  ASSERT_EQ(root->_drawable->_childList->getCount(), 1);
  EXPECT_EQ(root->_drawable->_childList->getAt(0), static_cast<Sg::kwNode*>(text->_drawable));
  ASSERT_EQ(text->_drawable->_attributes->getCount(), 1);
  EXPECT_EQ(text->_drawable->_attributes->getAt(0), static_cast<Core::kwObject*>(text->_cullState));
  EXPECT_TRUE(text->_cullState->_enabled);
  ASSERT_EQ(text->_drawable->_childList->getCount(), 1);
  EXPECT_EQ(text->_drawable->_childList->getAt(0), static_cast<Sg::kwNode*>(text->_transform));
  ASSERT_EQ(text->_transform->_childList->getCount(), 1);
  EXPECT_EQ(text->_transform->_childList->getAt(0), static_cast<Sg::kwNode*>(text->_geometry));
  // Layout (0, 0) is the box's top-left corner; 5 down in layout units is
  // 10 down on the screen.
  Math::kwVec3f top, below;
  text->_transform->_m.transformPoint(Math::kwVec3f(0.0f, 0.0f, 0.0f), top);
  text->_transform->_m.transformPoint(Math::kwVec3f(3.0f, 5.0f, 0.0f), below);
  EXPECT_FLOAT_EQ(top.x, 10.0f);
  EXPECT_FLOAT_EQ(top.y, 60.0f);
  EXPECT_FLOAT_EQ(below.x, 16.0f);
  EXPECT_FLOAT_EQ(below.y, 50.0f);
  // A second build replaces what the first attached.
  text->_backfaceCull = false;
  text->buildScene(root);
  EXPECT_EQ(root->_drawable->_childList->getCount(), 2);  // the root is emptied by its own build
  EXPECT_EQ(text->_drawable->_attributes->getCount(), 1);
  EXPECT_EQ(text->_drawable->_childList->getCount(), 1);
  EXPECT_FALSE(text->_cullState->_enabled);
  // Hidden or with a NaN opacity: the drawable and cull state only.
  for (float alpha : {0.0f, NAN}) {
    text->_cachedAlpha = alpha;
    text->buildScene(root);
    EXPECT_EQ(text->_drawable->_childList->getCount(), 0) << alpha;
    EXPECT_EQ(text->_drawable->_attributes->getCount(), 1) << alpha;
  }
  // The groups of a build: a text's and an engine visual's drawables.
  EXPECT_EQ(Trellis::groupOf(text), static_cast<Sg::kwGroup*>(text->_drawable));
  EXPECT_EQ(Trellis::groupOf(root), static_cast<Sg::kwGroup*>(root->_drawable));
  EXPECT_EQ(Trellis::groupOf(visual<TrellisSprite>()), nullptr);
  EXPECT_EQ(Trellis::groupOf(nullptr), nullptr);
  root->clearScene();
  text->_font = Core::kwHandle();
  font->release();
}

TEST_F(Visual, A3DTextReapsItsDrawableWhenReleasedWhileTheDrawThreadRuns) {
  auto* text = make<TrellisText>();
  ui->_threadedRender = true;
  const int before = ui->_reaperList2->getCount();
  Sg::kwAttrSet* drawable = text->_drawable;
  text->release();
  ASSERT_EQ(ui->_reaperList2->getCount(), before + 1);
  EXPECT_EQ(ui->_reaperList2->getAt(before), static_cast<Core::kwObject*>(drawable));
  ui->_threadedRender = false;
}

}  // namespace

// A camera with a target: its box becomes the inverse of the look-at from
// its own origin to the target's, so its box maps the origin to the eye
// and the target lies on its view axis; without one it keeps its place.
TEST_F(Visual, ACameraWithATargetLooksAtItWithTheUIsUp) {
  screenIs(1024, 768);
  TrellisVisual* scene = visual();
  auto* camera = visual<TrellisCamera>();
  TrellisVisual* target = visual();
  camera->_x = 100.0f;
  camera->_y = 50.0f;
  camera->_z = 0.0f;
  target->_x = 400.0f;
  target->_y = 300.0f;
  target->_z = 0.0f;
  scene->_children->append(target);
  scene->_children->append(camera);
  scene->linkChildren();
  scene->update();
  const Math::kwVec3f eye = at(camera);
  EXPECT_FLOAT_EQ(camera->_box->_fullTransform.m[0][0], 1.0f);  // no target: the base placement
  camera->_target.assignObject(target);
  ui->_up = Math::kwVec3f(0.0f, 0.0f, 1.0f);
  scene->update();
  Math::kwVec3f origin;
  camera->_box->_fullTransform.transformPoint(Math::kwVec3f(0.0f, 0.0f, 0.0f), origin);
  EXPECT_NEAR(origin.x, eye.x, 1e-3f);
  EXPECT_NEAR(origin.y, eye.y, 1e-3f);
  Math::kwMatrix44f view;
  ASSERT_EQ(view.invert(camera->_box->_fullTransform), Keel::kSuccess);
  Math::kwVec3f seen;
  view.transformPoint(at(target), seen);
  EXPECT_NEAR(seen.x, 0.0f, 1e-3f);
  EXPECT_NEAR(seen.y, 0.0f, 1e-3f);
  EXPECT_GT(std::fabs(seen.z), 1.0f);
}

TEST_F(Visual, A3DSpritesBoxTakesItsDepth) {
  screenIs(1024, 768);
  auto* sprite = visual<TrellisSprite>();
  EXPECT_EQ(sprite->_uMax, 1.0f);
  EXPECT_EQ(sprite->_vMax, 1.0f);
  sprite->_depth = 0.001f;
  sprite->update();
  EXPECT_EQ(sprite->_box->_depth, 0.001f);
  // A reflected plain visual is an engine visual with an empty node.
  auto* plain = static_cast<TrellisVisual*>(TrellisVisual::getClassMetaSafe()->createInstance(nullptr));
  made.push_back(plain);
  ASSERT_EQ(plain->getMeta(), TrellisKwVisual::getClassMetaSafe());
  ASSERT_NE(static_cast<TrellisKwVisual*>(plain)->_drawable, nullptr);
  EXPECT_TRUE(static_cast<TrellisKwVisual*>(plain)->_drawable->_attributes == nullptr ||
              static_cast<TrellisKwVisual*>(plain)->_drawable->_attributes->getCount() == 0);
}

// A 3D sprite's nodes are chained from its transform; released while the
// draw thread runs, its material and transform wait in the reaper list.
TEST_F(Visual, A3DSpriteChainsItsNodesAndReapsThemWhenReleased) {
  auto* sprite = make<TrellisSprite>();
  ASSERT_NE(sprite->_transform, nullptr);
  ASSERT_EQ(sprite->_transform->_childList->getCount(), 1);
  EXPECT_EQ(sprite->_transform->_childList->getAt(0), static_cast<Sg::kwNode*>(sprite->_materialNode));
  ASSERT_EQ(sprite->_materialNode->_childList->getCount(), 1);
  EXPECT_EQ(sprite->_materialNode->_childList->getAt(0), static_cast<Sg::kwNode*>(sprite->_geometry));
  auto* material = make<TrellisMaterial>();
  sprite->_material.assignObject(material);
  ui->_threadedRender = true;
  const int before = ui->_reaperList2->getCount();
  sprite->release();
  EXPECT_EQ(ui->_reaperList2->getCount(), before + 2);
  material->release();
  ui->_threadedRender = false;
}
