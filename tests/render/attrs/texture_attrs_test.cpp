/*
 * Checks texture attributes by counting recorded GL calls and by reading handles back, not by
 * looking at pixels. The fixture builds images, textures and bind attributes and keeps them in one
 * list that teardown releases. A typical test gives an image to a texture, lets getTextureHandle,
 * setup or apply make the device texture, then compares the handle in the image, in the attribute
 * and in the device's table of units. Tests also change static members of the attribute classes,
 * which teardown puts back so that the order of tests does not matter.
 */
#include <vector>

#include "core/runtime/settings/registry.h"
#include "gfx/image/image2.h"
#include "gfx/image/meta_image.h"
#include "render/attrs/texture_attrs.h"
#include "tests/render/attrs/attr_fixture.h"

// Texture attributes on the recording fake of OpenGL ES: one device
// texture per image, the bind rules, the handle kept in the image, video
// and buffer sources.

namespace Attrs {
namespace {

class TextureAttrTest : public AttrTest {
 protected:
  void SetUp() override {
    AttrTest::SetUp();
    // The per-unit bindings an open device has.
    ASSERT_EQ(device->_currentTexture.reallocate(8 * sizeof(int), device->getMemoryPool()), 0);
    // Units start at -1, not 0, because 0 counts as a real handle in these tests.
    for (int u = 0; u < 8; ++u) static_cast<int*>(device->_currentTexture.getData())[u] = -1;
    device->setDefaultState();
    // Calls made during setup must not enter the counts that the tests compare.
    gl.clear();
  }
  void TearDown() override {
    // Released newest first, so a bind attribute goes before the texture and image it was built
    // on, and before the base fixture is torn down.
    for (auto it = owned.rbegin(); it != owned.rend(); ++it) (*it)->release();
    kwTextureBindAttr2::_placeholderTextureId = -1;
    kwTextureAttr2::_preloadTexture = false;
    AttrTest::TearDown();
  }
  // Hands the caller's reference to the fixture. A kept object must not be released again by the
  // test or kept twice, since teardown releases it once per entry.
  template <class T>
  T* keep(T* object) {
    owned.push_back(object);
    return object;
  }
  // Without pixels the image still has its size and format but no data, which is the case the
  // placeholder rules need. A result of 0 or less from allocate means failure; otherwise it is the
  // size to reserve.
  Gfx::kwImage2* image(int w = 4, int h = 4, bool withPixels = true) {
    auto* i = keep(static_cast<Gfx::kwImage2*>(Gfx::kwImage2::getClassMetaSafe()->createInstance(nullptr)));
    const int size = i->allocate(w, h, 1, 1, 1, Gfx::kwMetaImageInfo::getMetaImage(Core::kwStringRef("r8g8b8a8_quern")));
    EXPECT_GT(size, 0);
    if (withPixels) {
      EXPECT_EQ(i->allocateData(size), 0);
    }
    i->_oglDiscardOriginalImage = false;
    return i;
  }
  kwTextureAttr2* texture(Gfx::kwImage2* image) {
    auto* t = keep(make<kwTextureAttr2>());
    t->setImage(image);
    return t;
  }
  kwTextureBindAttr2* bind(kwTextureAttr2* texture, int unit) {
    auto* b = keep(make<kwTextureBindAttr2>());
    // The pointer is stored directly, so its reference is added by hand; the one in the owned list
    // is separate.
    Core::kwObjectAddRef(texture);
    b->_texture = texture;
    // Sets the unit that apply uses without going through onFileLoaded, which would copy it from
    // _unitID.
    b->_cachedUnitID = static_cast<int16_t>(unit);
    return b;
  }
  int bound(int unit) const { return static_cast<const int*>(device->_currentTexture.getData())[unit]; }
  std::vector<Core::kwObject*> owned;
};

TEST_F(TextureAttrTest, TwoAttributesOnOneImageMakeOneDeviceTexture) {
  Gfx::kwImage2* shared = image();
  kwTextureAttr2* a = texture(shared);
  kwTextureAttr2* b = texture(shared);
  // A filter of its own on the second attribute shows that differing sampling state does not split
  // the device texture.
  b->_minFilter = Gfx::KW_GFX_TEXTURE_FILTER_LINEAR;
  EXPECT_EQ(shared->_texHandle, -1) << "nothing before first use";
  const int handle = a->getTextureHandle(device);
  ASSERT_GE(handle, 0);
  EXPECT_EQ(shared->_texHandle, handle) << "the handle lives in the image";
  EXPECT_EQ(b->getTextureHandle(device), handle);
  // Setup on an image that already has a handle must neither generate nor upload again, so both
  // counts below stay at 1.
  b->setup(device);
  EXPECT_EQ(gl.count("glGenTextures"), 1);
  EXPECT_EQ(gl.count("glTexImage2D"), 1);
  EXPECT_EQ(a->getTexHandle(), handle);
  EXPECT_EQ(a->_texHandle, -1) << "the attribute's own handle is for textures without an image";

  // Binding applies the sampling state of the attribute, then the texture.
  bind(b, 2)->apply(device);
  EXPECT_EQ(bound(2), handle);
  EXPECT_EQ(gl.count("glGenTextures"), 1);

  // reset forgets only the attribute's own handle; the image keeps its texture.
  a->reset();
  EXPECT_EQ(shared->_texHandle, handle);
}

TEST_F(TextureAttrTest, UnbindAndPlaceholderRules) {
  kwTextureAttr2* good = texture(image());
  bind(good, 1)->apply(device);
  const int handle = good->getTexHandle();
  ASSERT_GE(handle, 0);
  ASSERT_EQ(bound(1), handle);

  // A texture whose image has no pixels makes no device texture: without a
  // placeholder the unit keeps its binding.
  kwTextureAttr2* empty = texture(image(4, 4, false));
  bind(empty, 1)->apply(device);
  EXPECT_EQ(bound(1), handle);
  EXPECT_EQ(empty->getTexHandle(), -1);

  // With a placeholder the unit gets it.
  kwTextureAttr2* other = texture(image(2, 2));
  const int placeholder = other->getTextureHandle(device);
  kwTextureBindAttr2::_placeholderTextureId = placeholder;
  bind(empty, 1)->apply(device);
  EXPECT_EQ(bound(1), placeholder);

  // No texture at all unbinds the unit.
  auto* none = keep(make<kwTextureBindAttr2>());
  // Unit 1 still holds the placeholder here, so reading -1 afterwards proves an unbind, and that
  // the placeholder is not used when there is no texture.
  none->_cachedUnitID = 1;
  none->apply(device);
  EXPECT_EQ(bound(1), -1);
}

TEST_F(TextureAttrTest, SetImageAndTheHandleOfTheAttribute) {
  auto* t = keep(make<kwTextureAttr2>());
  EXPECT_EQ(t->getTextureHandle(device), -1);
  t->setTexHandle(7);
  EXPECT_EQ(t->getTextureHandle(device), 7) << "no image: the attribute's handle";
  Gfx::kwImage2* named = image();
  t->_imageHandle.assignObject(named);
  Gfx::kwImage2* got = t->getImage();
  EXPECT_EQ(got, named) << "the handle wins over _image";
  // getImage returns a reference that the caller has to give back; the image itself lives on
  // through the owned list.
  Core::kwObjectRelease(got);
  t->setImage(nullptr);
  EXPECT_FALSE(t->_imageHandle.isNull()) << "a null image keeps the handle";
  Gfx::kwImage2* given = image();
  t->setImage(given);
  EXPECT_TRUE(t->_imageHandle.isNull()) << "an image given drops the handle";
  // With an image set, the number lands in the image, unlike the 7 above, which stayed in the
  // attribute.
  t->setTexHandle(5);
  EXPECT_EQ(given->_texHandle, 5);
  EXPECT_EQ(t->getTexHandle(), 5);
  // The 5 was never a device texture, so it is cleared before the image is released.
  given->_texHandle = -1;
}

TEST_F(TextureAttrTest, VideoSourceIsRepointedOnEveryApply) {
  Gfx::kwImage2* frame = image(8, 8);
  kwTextureAttr2* video = texture(frame);
  video->_source = Gfx::KW_GFX_TEXTURE_SOURCE_VIDEO;
  std::vector<uint8_t> pixels(8 * 8 * 4, 0x80);
  // A raw pointer into the vector: the vector must not be resized or destroyed before the last
  // apply.
  video->_videoBuffer = pixels.data();
  video->apply(device);
  ASSERT_GE(frame->_texHandle, 0);
  // An upload may be a full or a partial one, so both kinds are summed. If the first apply made 1,
  // two more must bring the sum to 3, still with a single generated texture.
  const int uploadsAfterFirst = gl.count("glTexImage2D") + gl.count("glTexSubImage2D");
  EXPECT_GE(uploadsAfterFirst, 1);
  video->apply(device);
  video->apply(device);
  EXPECT_EQ(gl.count("glTexImage2D") + gl.count("glTexSubImage2D"), uploadsAfterFirst + 2)
      << "one upload of the current frame per apply";
  EXPECT_EQ(gl.count("glGenTextures"), 1);
}

TEST_F(TextureAttrTest, PreloadingSetsUpOnLoad) {
  Core::kwRegistry* registry = Core::kwRegistry::getCurrent();
  ASSERT_NE(registry, nullptr);
  registry->setBool("Sg/@preloadTextures", true);
  // The registry value is copied into a static, so a change takes effect only after this call,
  // both when switching on and when switching off.
  kwTextureAttr2::readPreloadSetting();
  ASSERT_TRUE(kwTextureAttr2::_preloadTexture);
  Gfx::kwBaseVisualContext* before = Gfx::kwBaseVisualContext::sCurrent;
  // onFileLoaded takes no device and so depends on the current context, which is saved and put
  // back around the call.
  Gfx::kwBaseVisualContext::sCurrent = device;
  Gfx::kwImage2* picture = image();
  kwTextureAttr2* t = texture(picture);
  t->onFileLoaded();
  Gfx::kwBaseVisualContext::sCurrent = before;
  EXPECT_GE(picture->_texHandle, 0) << "made when loaded";
  registry->setBool("Sg/@preloadTextures", false);
  kwTextureAttr2::readPreloadSetting();
  EXPECT_FALSE(kwTextureAttr2::_preloadTexture);
}

TEST_F(TextureAttrTest, StageAttributesAndLoadedUnits) {
  auto* function = keep(make<kwTextureFunctionAttr>());
  function->_cachedUnitID = 3;
  function->_mode = Gfx::KW_GFX_TEXTURE_FUNCTION_ADD;
  function->apply(device);
  EXPECT_EQ(value<int>(device->_textureFunctionConstant, 3), Gfx::KW_GFX_TEXTURE_FUNCTION_ADD);
  // Reading back takes the colour or the alpha table by the function type.
  device->setTextureStageFunction(3, Gfx::KW_GFX_TEXTURE_FUNCTION_TYPE_COLOR, Gfx::KW_GFX_TEXTURE_FUNCTION_ADD);
  device->setTextureStageFunction(3, Gfx::KW_GFX_TEXTURE_FUNCTION_TYPE_ALPHA, Gfx::KW_GFX_TEXTURE_FUNCTION_REPLACE);
  auto* read = keep(make<kwTextureFunctionAttr>());
  read->_cachedUnitID = 3;
  struct Case {
    int functionType;
    int mode;
  };
  // Colour and alpha together reads the colour table, and the unknown type 9 gives mode 0.
  for (const Case& c : {Case{Gfx::KW_GFX_TEXTURE_FUNCTION_TYPE_COLOR_AND_ALPHA, Gfx::KW_GFX_TEXTURE_FUNCTION_ADD},
                        Case{Gfx::KW_GFX_TEXTURE_FUNCTION_TYPE_COLOR, Gfx::KW_GFX_TEXTURE_FUNCTION_ADD},
                        Case{Gfx::KW_GFX_TEXTURE_FUNCTION_TYPE_ALPHA, Gfx::KW_GFX_TEXTURE_FUNCTION_REPLACE}, Case{9, 0}}) {
    // 77 is none of the expected results, so a read that leaves the mode alone fails, even where 0
    // is expected.
    read->_mode = 77;
    read->_functionType = c.functionType;
    read->synchronizeDefault(device);
    EXPECT_EQ(read->_mode, c.mode) << c.functionType;
  }

  Core::kwReportCapture capture;
  auto* b = keep(make<kwTextureBindAttr2>());
  b->_unitID = 4;
  b->onFileLoaded();
  EXPECT_EQ(b->_cachedUnitID, 4);
  int first = 0;
  int end = 0;
  EXPECT_TRUE(b->getStaticHandleParameters(&first, &end));
  EXPECT_EQ(first, 20);
  EXPECT_EQ(end, 52);
  EXPECT_EQ(b->getUnitCount(device->_capabilityManager), 8);
  auto* t = keep(make<kwTextureAttr2>());
  // Both values are out of range. Loading replaces them with repeat and image and reports one
  // error for each, hence the count of 2 below.
  t->_wrapS = 12;
  t->_source = 1;  // no such source
  t->onFileLoaded();
  EXPECT_EQ(t->_wrapS, Gfx::KW_GFX_TEXTURE_WRAP_REPEAT);
  EXPECT_EQ(t->_source, Gfx::KW_GFX_TEXTURE_SOURCE_IMAGE);
  EXPECT_EQ(capture.count(Core::kError), 2);
}

}  // namespace
}  // namespace Attrs
