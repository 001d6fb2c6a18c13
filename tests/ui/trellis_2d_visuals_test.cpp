#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"
#include "gfx/image/image2.h"
#include "render/attrs/state_attrs.h"
#include "render/attrs/texture_attrs.h"
#include "render/context/render_context.h"
#include "render/scene/font_classes.h"
#include "render/scene/material_classes.h"
#include "render/sprite/sprite_manager.h"
#include "render/text/text_manager.h"
#include "tests/ui/ui_fixture.h"
#include "ui/visual/trellis_2d_visuals.h"

// The 2D visuals against a renderer of their own (no render context): its
// sprite and text managers hand out the renderer objects, whose fields the
// tests read.

// Counts the refreshes that reach the renderer objects.
class CountingSprite : public Trellis2DSprite {
  KW_CLASS(CountingSprite, Trellis2DSprite, KW_NO_FIELDS)
  CountingSprite() = default;
  void refresh() override {
    ++refreshes;
    Trellis2DSprite::refresh();
  }
  int refreshes = 0;
};
KW_REGISTER_CLASS(CountingSprite, KW_NO_FIELDS)

namespace {

class Flat : public UITest {
 protected:
  void SetUp() override {
    UITest::SetUp();
    ui->initialize(nullptr);
    renderer = make<Render::kwRenderer>();
    renderer->_active = true;
    ui->_renderer.assignObject(renderer);
    material = make<Sg::kwFxMaterial>();
    material->setDirty(false);
    blend = make<Attrs::kwBlendStateAttr>();
    material->_renderState->append(blend);
  }
  void TearDown() override {
    for (Core::kwObject* object : made) object->release();
    Core::kwObjectRelease(blend);
    Core::kwObjectRelease(material);
    Core::kwObjectRelease(font);
    ui->_renderer.release();
    Core::kwObjectRelease(renderer);
    UITest::TearDown();
  }
  template <class T>
  T* visual() {
    T* made_ = make<T>();
    made.push_back(made_);
    return made_;
  }
  // An opened visual with a box of the size at (x, y) on the screen.
  template <class T>
  T* placed(float x, float y, float width, float height) {
    T* v = visual<T>();
    v->open();
    v->_box->_width = width;
    v->_box->_height = height;
    v->_box->_fullTransform = Math::kwMatrix44f(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, 0, 1);
    return v;
  }
  Sg::kwBitmapFont* builtInFont() {
    if (font == nullptr) {
      for (Core::kwMetaObject* meta : {Attrs::kwTextureBindAttr2::getClassMetaSafe(), Attrs::kwTextureAttr2::getClassMetaSafe(),
                                       Attrs::kwBlendStateAttr::getClassMetaSafe(), Gfx::kwImage2::getClassMetaSafe(),
                                       Sg::kwCharMetrics::getClassMetaSafe(), Sg::kwCharMetricsList::getClassMetaSafe()}) {
        (void)meta;
      }
      font = make<Sg::kwBitmapFont>();
      EXPECT_EQ(font->loadFont(Render::kwBuiltInFontText, Render::kwBuiltInFontTextSize), 0);
    }
    return font;
  }
  Render::kwRenderer* renderer = nullptr;
  Sg::kwFxMaterial* material = nullptr;
  Attrs::kwBlendStateAttr* blend = nullptr;
  Sg::kwBitmapFont* font = nullptr;
  std::vector<Core::kwObject*> made;
};

TEST_F(Flat, ASpriteMapsItsTextureTopDownAndPacksItsTintByTruncation) {
  auto* sprite = placed<Trellis2DSprite>(10.0f, 20.0f, 100.0f, 50.0f);
  sprite->_material.assignObject(material);
  sprite->_r = 1.0f;
  sprite->_g = 0.5f;
  sprite->_b = 0.0f;
  sprite->_cachedAlpha = 0.5f;
  sprite->buildScene(nullptr);
  const Render::kwSprite* out = sprite->_renderSprite;
  ASSERT_NE(out, nullptr);
  EXPECT_STREQ(out->_modelClass.c_str(), Trellis::kFlatModelClass);
  // Bottom-left, bottom-right, top-left, top-right: v = 0 at the top.
  const float uvs[4][2] = {{0, 1}, {1, 1}, {0, 0}, {1, 0}};
  const float corners[4][2] = {{10, 20}, {110, 20}, {10, 70}, {110, 70}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(out->_uvs[i].x, uvs[i][0]) << i;
    EXPECT_EQ(out->_uvs[i].y, uvs[i][1]) << i;
    EXPECT_EQ(out->_transformedPositions[i].x, corners[i][0]) << i;
    EXPECT_EQ(out->_transformedPositions[i].y, corners[i][1]) << i;
    EXPECT_EQ(out->_colors[i].r, 255);
    EXPECT_EQ(out->_colors[i].g, 127);
    EXPECT_EQ(out->_colors[i].b, 0);
    EXPECT_EQ(out->_colors[i].a, 127);
  }
  EXPECT_EQ(Trellis::packColor(1.0f, 0.5f, 0.0f, 0.5f), 0x7F007FFFu);
  EXPECT_TRUE(out->_skipTransformation);
  EXPECT_FALSE(out->_hidden);
  EXPECT_FLOAT_EQ(out->_depth, sprite->_z);
  // Half transparent: blending on though the material has it off; opaque,
  // the material's own flag decides.
  EXPECT_TRUE(blend->_enabled);
  for (const bool materialBlends : {false, true}) {
    sprite->_cachedAlpha = 1.0f;
    // _blendingState: bit 19 of the first bit word.
    material->_customMaterialBitfield = materialBlends ? (material->_customMaterialBitfield | (1u << 19))
                                                       : (material->_customMaterialBitfield & ~(1u << 19));
    ASSERT_EQ(material->getBitField("_blendingState"), materialBlends ? 1 : 0);
    sprite->refresh();
    EXPECT_EQ(blend->_enabled, materialBlends);
  }
  // A tint outside 0 to 1 (a file's) is clamped, not wrapped.
  sprite->_r = 2.0f;
  sprite->_g = -1.0f;
  sprite->_b = std::nanf("");
  sprite->refresh();
  EXPECT_EQ(out->_colors[0].r, 255);
  EXPECT_EQ(out->_colors[0].g, 0);
  EXPECT_EQ(out->_colors[0].b, 0);
}

TEST_F(Flat, ASpriteWithoutAMaterialIsHiddenAndAClosedOneHasNoRendererSprite) {
  auto* sprite = placed<Trellis2DSprite>(0.0f, 0.0f, 10.0f, 10.0f);
  sprite->buildScene(nullptr);
  ASSERT_NE(sprite->_renderSprite, nullptr);
  EXPECT_TRUE(sprite->_renderSprite->_hidden);
  sprite->_material.assignObject(material);
  sprite->markDirty();
  sprite->buildScene(nullptr);
  EXPECT_FALSE(sprite->_renderSprite->_hidden);
  // Hidden, or too transparent, or not open: hidden in the renderer.
  sprite->_cachedAlpha = 0.003f;
  sprite->refresh();
  EXPECT_TRUE(sprite->_renderSprite->_hidden);
  Render::kwSpriteManager* manager = renderer->_spriteManager;
  EXPECT_EQ(manager->_sprites->getCount(), 1);
  sprite->close();
  EXPECT_EQ(sprite->_renderSprite, nullptr);
  EXPECT_EQ(manager->_sprites->getCount(), 0);
  // Opened again: a fresh one at the next build.
  sprite->open();
  sprite->buildScene(nullptr);
  EXPECT_NE(sprite->_renderSprite, nullptr);
  // A renderer that is not active hands out nothing; the sprite draws
  // nothing and asks again at its next build.
  sprite->close();
  renderer->_active = false;
  sprite->open();
  sprite->buildScene(nullptr);
  EXPECT_EQ(sprite->_renderSprite, nullptr);
  renderer->_active = true;
  sprite->buildScene(nullptr);
  EXPECT_NE(sprite->_renderSprite, nullptr);
}

TEST_F(Flat, ASpriteRefreshesOnlyWhenItOrItsMaterialIsDirty) {
  auto* sprite = placed<CountingSprite>(0.0f, 0.0f, 10.0f, 10.0f);
  sprite->_material.assignObject(material);
  const auto build = [&] {
    sprite->buildScene(nullptr);
    sprite->setBit(Trellis::kDirtyBit, false);  // as the parent's build loop does
  };
  build();
  build();
  build();
  EXPECT_EQ(sprite->refreshes, 1);
  // A field written through reflection marks it dirty.
  Core::kwMetaField* red = CountingSprite::getClassMetaSafe()->getMetaFieldByName("_r");
  const float half = 0.5f;
  red->setValue(sprite, &half);
  red->getInvFunction()(sprite);
  build();
  EXPECT_EQ(sprite->refreshes, 2);
  // So does a dirty material (rebuilt and cleared by the refresh).
  material->setDirty(true);
  build();
  build();
  EXPECT_EQ(sprite->refreshes, 3);
  EXPECT_FALSE(material->isDirty());
}

TEST_F(Flat, AFilmStripStepsThroughItsCellsByItsLoopMode) {
  auto* strip = placed<Trellis2DFilmStrip>(0.0f, 0.0f, 10.0f, 10.0f);
  strip->_columns = 4;
  strip->_rows = 2;
  strip->_fps = 8.0f;
  const auto advance = [&](float seconds, int frames) {
    ui->_frameDelta = seconds / static_cast<float>(frames);
    for (int i = 0; i < frames; ++i) strip->update();
  };
  // Repeat: 1.25 s at 8 cells a second is cell 10, wrapped: cell 2, row 0.
  advance(1.25f, 5);
  EXPECT_FLOAT_EQ(strip->_frame, 2.0f);
  EXPECT_FLOAT_EQ(strip->_uMin, 0.5f);
  EXPECT_FLOAT_EQ(strip->_uMax, 0.75f);
  EXPECT_FLOAT_EQ(strip->_vMin, 0.5f);
  EXPECT_FLOAT_EQ(strip->_vMax, 1.0f);
  // Bounce: reflected at 8, running back.
  strip->close();
  strip->_loopMode = Trellis::kTrellisLoopBounce;
  strip->open();
  advance(1.25f, 5);
  EXPECT_TRUE(strip->_reverse);
  EXPECT_FLOAT_EQ(strip->_frame, 6.0f);
  advance(0.5f, 1);  // 6 - 4 = 2
  EXPECT_FLOAT_EQ(strip->_frame, 2.0f);
  advance(0.5f, 1);  // 2 - 4 reflected at 0: 2, forwards again
  EXPECT_FLOAT_EQ(strip->_frame, 2.0f);
  EXPECT_FALSE(strip->_reverse);
  // Once: stopped at the far end, showing the last cell (row 1, column 3).
  strip->close();
  strip->_loopMode = Trellis::kTrellisLoopNone;
  strip->_reverse = false;
  strip->open();
  advance(2.0f, 4);
  EXPECT_FLOAT_EQ(strip->_frame, 8.0f);
  EXPECT_FLOAT_EQ(strip->_uMin, 0.75f);
  EXPECT_FLOAT_EQ(strip->_vMin, 0.0f);
  EXPECT_FLOAT_EQ(strip->_vMax, 0.5f);
  // Reverse starts reversed and stops at cell 0.
  strip->close();
  strip->_loopMode = Trellis::kTrellisLoopReverse;
  strip->_reverse = false;
  strip->open();
  EXPECT_TRUE(strip->_reverse);
  advance(1.0f, 2);
  EXPECT_FLOAT_EQ(strip->_frame, 0.0f);
}

TEST_F(Flat, AFilmStripReadsBadGridsAndRatesSafely) {
  auto* strip = placed<Trellis2DFilmStrip>(0.0f, 0.0f, 10.0f, 10.0f);
  // No rows: one row.
  strip->_rows = 0;
  strip->_columns = 4;
  strip->_fps = 4.0f;
  ui->_frameDelta = 0.5f;
  strip->update();
  EXPECT_EQ(strip->_rows, 1);
  EXPECT_FLOAT_EQ(strip->_frame, 2.0f);
  EXPECT_FLOAT_EQ(strip->_vMin, 0.0f);
  EXPECT_FLOAT_EQ(strip->_vMax, 1.0f);
  // A rate that is not finite holds the strip.
  for (const float fps : {std::nanf(""), INFINITY}) {
    strip->_fps = fps;
    strip->update();
    EXPECT_FLOAT_EQ(strip->_frame, 2.0f);
  }
  // A huge one takes its rounds at once, in every mode.
  for (const int mode : {Trellis::kTrellisLoopRepeat, Trellis::kTrellisLoopBounce, Trellis::kTrellisLoopNone}) {
    strip->_loopMode = mode;
    strip->_fps = 3e30f;
    strip->update();
    EXPECT_GE(strip->_frame, 0.0f);
    EXPECT_LE(strip->_frame, 4.0f);
  }
}

TEST_F(Flat, ATextHandsItsBoxScaleAndColoursToTheRendererText) {
  auto* text = placed<Trellis2DText>(100.0f, 200.0f, 80.0f, 40.0f);
  text->_font.assignObject(builtInFont());
  text->_text = Core::kwStringRef("Hi there");
  text->_fontScale = 2.0f;
  text->_r = 1.0f;
  text->_g = 0.5f;
  text->_b = 0.0f;
  text->_cachedAlpha = 0.5f;
  text->_shadowColor = Math::kwVec4uc(10, 20, 30, 200);
  text->buildScene(nullptr);
  const Render::kwText* out = text->_renderText;
  ASSERT_NE(out, nullptr);
  EXPECT_STREQ(out->_string.c_str(), "Hi there");
  EXPECT_EQ(out->_font, builtInFont());
  EXPECT_FLOAT_EQ(out->_width, 80.0f);
  EXPECT_FLOAT_EQ(out->_height, 40.0f);
  EXPECT_FLOAT_EQ(out->_scale.x, 2.0f);
  EXPECT_EQ(out->_color.g, 127);
  EXPECT_EQ(out->_color.a, 127);
  EXPECT_EQ(out->_shadowColor.a, 100);
  EXPECT_EQ(out->_shadowColor.b, 30);
  // Laid out downwards from the box's top-left corner, in turned-over y.
  EXPECT_FLOAT_EQ(out->_position.x, 100.0f);
  EXPECT_FLOAT_EQ(out->_position.y, -240.0f);
  EXPECT_FALSE(out->_hidden);
  // Twice the renderer's width of the string at font scale 2.
  Render::kwText* plain = renderer->_textManager->createText();
  plain->setFont(builtInFont());
  plain->setString("Hi there");
  Math::kwVec2f size;
  plain->getExtent(size);
  EXPECT_GT(size.x, 0.0f);
  EXPECT_FLOAT_EQ(text->getTextWidth(), 2.0f * size.x);
  EXPECT_FLOAT_EQ(text->getTextHeight(), 2.0f * size.y);
  plain->setFont(nullptr);
  renderer->_textManager->destroyText(plain);
  text->close();
  EXPECT_EQ(text->_renderText, nullptr);
}

TEST_F(Flat, WordWrapIsTheRendererTextsWithinTheBoxWidth) {
  auto* text = placed<Trellis2DText>(0.0f, 0.0f, 60.0f, 100.0f);
  // Its size in design units (a dirty text is placed again before it is
  // measured).
  text->_width = 60.0f;
  text->_height = 100.0f;
  text->_font.assignObject(builtInFont());
  text->_text = Core::kwStringRef("a long line of words");
  float unwrappedWidth = 0.0f;
  float unwrappedHeight = 0.0f;
  text->getTextSize(unwrappedWidth, unwrappedHeight);
  EXPECT_GT(unwrappedWidth, 60.0f);  // wider than the box, not wrapped
  EXPECT_FALSE(text->_renderText->_wordWrap);
  text->_wordWrap = true;
  text->markDirty();
  float width = 0.0f;
  float height = 0.0f;
  text->getTextSize(width, height);
  EXPECT_TRUE(text->_renderText->_wordWrap);
  EXPECT_FLOAT_EQ(text->_renderText->_width, 60.0f);
  EXPECT_LE(width, 60.0f);
  EXPECT_GT(height, unwrappedHeight);
}

}  // namespace
