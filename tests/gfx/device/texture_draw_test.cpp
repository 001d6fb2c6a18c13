/*
 * Runs device calls against a fake that records GL calls, then compares the recorded names, counts
 * and arguments, and the device's own cached state, with what is expected. Most device tests build
 * an image, make a texture that matches it, clear the record so that set-up calls don't count,
 * act, and read the record back. The device remembers bindings, sampler state, specified textures
 * and framebuffers between calls, so steps within a test depend on what earlier steps left behind
 * and can't be reordered freely. The sorting tests need no device: they run the job directly on
 * index arrays and compare the order that comes out.
 */
#include <cstring>
#include <vector>

#include "gfx/device/intra_mesh_sort.h"
#include "gfx/device/surface.h"
#include "gfx/image/image2.h"
#include "tests/gfx/device/vertex_test_helpers.h"
#include "tests/gfx/gfx_fixture.h"

// Textures, drawing, render targets and the sorting job on the recording
// fake.

namespace Gfx {
namespace {

// Builds images and textures that agree in format, size, level count and image count, because an
// upload whose source differs from its texture in one of these is refused. Tests own the images
// they get and release them at their end.
class TextureDrawTest : public DeviceTest {
 protected:
  // Sizes the image first and then allocates exactly the number of bytes that allocate() returned;
  // a size of zero or less counts as failure.
  kwImage2* image(const char* format, int w, int h, int levels, int images) {
    auto* i = static_cast<kwImage2*>(kwImage2::getClassMetaSafe()->createInstance(nullptr));
    const int size = i->allocate(w, h, 1, levels, images, kwMetaImageInfo::getMetaImage(Core::kwStringRef(format)));
    // EXPECT rather than ASSERT, since the fatal gtest macros return without a value and can't be
    // used in a function that returns a pointer.
    EXPECT_GT(size, 0);
    EXPECT_EQ(i->allocateData(size), 0);
    // Several tests upload the same image more than once, and one locks it after its upload, so
    // the data has to outlive the first upload.
    i->_oglDiscardOriginalImage = false;
    return i;
  }
  // Takes every property from the image, so a test that wants a mismatch has to pass a different
  // image to the upload later. A negative handle means that creation failed.
  int texture(kwImage2* i) {
    return device->createTexture(i->_width, i->_height, 1, i->getFormat(), KW_GFX_TEXTURE_SOURCE_IMAGE,
                                 KW_GFX_MULTISAMPLE_NONE, i->_levelCount, i->_imageCount);
  }
};

// Six images make the texture a cube map. With 3 levels per face there are 6 * 3 = 18 uploads,
// face by face: upload 7 is face 2, level 1, with a width of 4 >> 1 = 2.
TEST_F(TextureDrawTest, ACubeMapUploadsEveryFaceWithItsLevelsInOrder) {
  kwImage2* cube = image("r8g8b8a8_quern", 4, 4, 3, 6);
  const int handle = texture(cube);
  ASSERT_GE(handle, 0);
  gl.clear();
  EXPECT_EQ(device->setTextureSource(handle, cube, false), 1);
  const std::vector<kwGlCall> uploads = gl.named("glTexImage2D");
  ASSERT_EQ(uploads.size(), 18u);
  for (int k = 0; k < 6; ++k) {
    for (int j = 0; j < 3; ++j) {
      // In glTexImage2D argument 0 is the target, 1 the level, 3 the width and 4 the height. The
      // six face targets are consecutive values, so face k is the first one plus k.
      EXPECT_EQ(uploads[k * 3 + j].args[0], GL_TEXTURE_CUBE_MAP_POSITIVE_X + k);
      EXPECT_EQ(uploads[k * 3 + j].args[1], j);
      EXPECT_EQ(uploads[k * 3 + j].args[3], 4 >> j);
    }
  }
  // Faces are uploaded to their own targets, but the bind has to name the cube map target.
  EXPECT_EQ(gl.named("glBindTexture").front().args[0], GL_TEXTURE_CUBE_MAP);
  cube->release();
}

TEST_F(TextureDrawTest, LevelsShrinkToOneByOneAndThePaletteTravelsWithLevelZero) {
  kwImage2* wide = image("r8g8b8a8_quern", 64, 16, 7, 1);
  const int handle = texture(wide);
  gl.clear();
  ASSERT_EQ(device->setTextureSource(handle, wide, false), 1);
  const std::vector<kwGlCall> uploads = gl.named("glTexImage2D");
  ASSERT_EQ(uploads.size(), 7u);
  // Each side halves on its own and stops at 1. The height reaches 1 at level 4 (16 >> 4); at
  // level 5 a plain shift would give 0, while the width still has 2 and 1 to go.
  const int sizes[7][2] = {{64, 16}, {32, 8}, {16, 4}, {8, 2}, {4, 1}, {2, 1}, {1, 1}};
  for (int j = 0; j < 7; ++j) {
    EXPECT_EQ(uploads[j].args[3], sizes[j][0]);
    EXPECT_EQ(uploads[j].args[4], sizes[j][1]);
  }
  kwImage2* palette = image("p4_r8g8b8a8_quern", 16, 16, 4, 1);
  const int paletted = texture(palette);
  gl.clear();
  ASSERT_EQ(device->setTextureSource(paletted, palette, false), 1);
  const std::vector<kwGlCall> compressed = gl.named("glCompressedTexImage2D");
  ASSERT_EQ(compressed.size(), 4u);
  // The expected sizes come from the image itself: a level's bytes run from its first byte to the
  // first byte of the next level.
  kwImageLevel begin;
  kwImageLevel end;
  ASSERT_EQ(palette->lock(&begin, &end, true), 0);
  // Argument 6 of glCompressedTexImage2D is the size in bytes. Level 0 carries the palette in
  // front of its texels, 16 colours of 4 bytes = 64, and level 1 below is sent without it.
  EXPECT_EQ(compressed[0].args[6], 64 + (begin.nextFirstByte() - begin.firstByte()));
  // Moving the index is enough to make the same cursor describe level 1, so no second lock is
  // needed.
  begin.index = 1;
  EXPECT_EQ(compressed[1].args[6], begin.nextFirstByte() - begin.firstByte());
  palette->unlock();
  EXPECT_EQ(compressed[0].args[2], 0x8B91);
  wide->release();
  palette->release();
}

TEST_F(TextureDrawTest, RefusedUploadsGiveZero) {
  // Collects the reports made by the refusals below, so that the test can check at the end that
  // they were not silent.
  Core::kwReportCapture capture;
  kwImage2* plain = image("r8g8b8a8_quern", 4, 4, 1, 1);
  const int handle = texture(plain);
  // An error left by an earlier call is not the upload's.
  gl.error = GL_INVALID_ENUM;
  EXPECT_EQ(device->setTextureSource(handle, plain, false), 1);
  // The driver refusing the upload itself is: the replacement of a texture
  // it holds, and the first upload of another one.
  gl.failingCall = "glTexSubImage2D";
  // The upload above already gave this texture its storage, so this one goes through
  // glTexSubImage2D, and that is the call that has to fail.
  EXPECT_EQ(device->setTextureSource(handle, plain, false), 0);
  gl.failingCall = "glTexImage2D";
  // A new texture has no storage yet, so its first upload takes the glTexImage2D path.
  const int fresh = texture(plain);
  EXPECT_EQ(device->setTextureSource(fresh, plain, false), 0);
  gl.failingCall.clear();
  // A source that does not fit its texture never reaches the driver: the
  // driver would read the texture's sizes in the texture's format from it.
  struct Misfit {
    const char* format;
    int w, h, levels, images;
  };
  // Each row differs from the 4x4 texture with one level and one image in a single property:
  // format, width, height, level count, image count. A check that is dropped therefore shows up as
  // one failing row.
  for (const Misfit& m : {Misfit{"l8_quern", 4, 4, 1, 1}, Misfit{"r8g8b8a8_quern", 2, 4, 1, 1},
                          Misfit{"r8g8b8a8_quern", 4, 8, 1, 1}, Misfit{"r8g8b8a8_quern", 4, 4, 3, 1},
                          Misfit{"r8g8b8a8_quern", 4, 4, 1, 6}}) {
    kwImage2* misfit = image(m.format, m.w, m.h, m.levels, m.images);
    gl.clear();
    EXPECT_EQ(device->setTextureSource(handle, misfit, false), 0) << m.format << " " << m.w << "x" << m.h;
    EXPECT_EQ(gl.count("glTexImage2D"), 0) << m.format;
    misfit->release();
  }
  // This format passes creation and is refused at the upload, so a valid handle doesn't promise
  // that the texture can be filled.
  kwImage2* unmapped = image("r16g16b16a16", 4, 4, 1, 1);
  const int unmappedHandle = texture(unmapped);
  ASSERT_GE(unmappedHandle, 0);
  EXPECT_EQ(device->setTextureSource(unmappedHandle, unmapped, false), 0);
  // An image that was created but never allocated has no texels to offer and must be refused too.
  kwImage2* empty = static_cast<kwImage2*>(kwImage2::getClassMetaSafe()->createInstance(nullptr));
  EXPECT_EQ(device->setTextureSource(handle, empty, false), 0);
  // Creation itself refuses two images, where the tests above create textures with one and with
  // six. The failure value here is -1, since 0 can be a valid handle, while uploads report failure
  // with 0.
  EXPECT_EQ(device->createTexture(4, 4, 1, plain->getFormat(), KW_GFX_TEXTURE_SOURCE_IMAGE, KW_GFX_MULTISAMPLE_NONE, 1, 2), -1);
  EXPECT_GE(capture.reports().size(), 3u);
  plain->release();
  unmapped->release();
  empty->release();
}

TEST_F(TextureDrawTest, ARepeatedUploadReplacesTheTexelsAndKeepsTheBindingItKnows) {
  // The table holds one texture handle per unit. It is set up by hand for eight units, with -1 for
  // a unit that has no texture.
  ASSERT_EQ(device->_currentTexture.reallocate(8 * sizeof(int), device->getMemoryPool()), 0);
  for (int u = 0; u < 8; ++u) static_cast<int*>(device->_currentTexture.getData())[u] = -1;
  kwImage2* plain = image("r8g8b8a8_quern", 8, 4, 2, 1);
  const int handle = texture(plain);
  // The overload that takes a bare pointer is given no size, so the buffer must be as long as the
  // image's own data, with both levels included.
  const std::vector<uint8_t> pixels(static_cast<size_t>(plain->_data.getSize()), 7);
  // Before any unit was chosen the binding is read and put back.
  gl.integers[GL_TEXTURE_BINDING_2D] = 42;
  gl.clear();
  ASSERT_EQ(device->setTextureSource(handle, pixels.data()), 1);
  EXPECT_EQ(gl.count("glTexImage2D"), 2);
  EXPECT_EQ(gl.count("glTexSubImage2D"), 0);
  // The one query asks for the texture bound at the time. The fake answers 42, and the last bind
  // has to put 42 back.
  EXPECT_EQ(gl.count("glGetIntegerv"), 1);
  EXPECT_EQ(gl.named("glBindTexture").back().args[1], 42);
  // A known unit: no query; the next draw binds the unit's own texture.
  device->_activeTexture = GL_TEXTURE0 + 3;
  device->_dirtySamplers = 0;
  gl.clear();
  ASSERT_EQ(device->setTextureSource(handle, pixels.data()), 1);
  EXPECT_EQ(gl.count("glTexImage2D"), 0);
  const std::vector<kwGlCall> replaced = gl.named("glTexSubImage2D");
  ASSERT_EQ(replaced.size(), 2u);
  // The arguments of glTexSubImage2D are ordered differently from those of glTexImage2D: after the
  // two offsets, the width is argument 4 and the height 5. Level 1 of an 8x4 texture is 4x2.
  EXPECT_EQ(replaced[1].args[1], 1);  // level
  EXPECT_EQ(replaced[1].args[4], 4);  // width
  EXPECT_EQ(replaced[1].args[5], 2);  // height
  EXPECT_EQ(gl.count("glGetIntegerv"), 0);
  EXPECT_EQ(gl.count("glBindTexture"), 1);
  EXPECT_EQ(device->_dirtySamplers, 1 << 3);
  gl.clear();
  // The unit's entry is -1, so the apply step has to bind texture 0 and so remove the texture that
  // the upload left on unit 3.
  device->applyTextureBindings();
  ASSERT_EQ(gl.count("glBindTexture"), 1);
  EXPECT_EQ(gl.named("glBindTexture")[0].args[1], 0) << "unit 3 holds no texture of its own";

  // Filters are sent with the first upload and when they were set again.
  gl.clear();
  // Setting both filters marks them as changed, which costs two parameter calls, minification and
  // magnification. The plain upload after it finds nothing changed and sends none.
  ASSERT_EQ(device->setTextureSourceWithFilters(handle, plain, false, KW_GFX_TEXTURE_FILTER_LINEAR,
                                                KW_GFX_TEXTURE_FILTER_LINEAR), 1);
  EXPECT_EQ(gl.count("glTexParameteri"), 2);
  gl.clear();
  ASSERT_EQ(device->setTextureSource(handle, pixels.data()), 1);
  EXPECT_EQ(gl.count("glTexParameteri"), 0);

  // Compressed levels are always specified again; a texture whose first
  // upload failed is too.
  kwImage2* palette = image("p4_r8g8b8a8_quern", 16, 16, 1, 1);
  const int paletted = texture(palette);
  ASSERT_EQ(device->setTextureSource(paletted, palette, false), 1);
  gl.clear();
  ASSERT_EQ(device->setTextureSource(paletted, palette, false), 1);
  EXPECT_EQ(gl.count("glCompressedTexImage2D"), 1);
  // The failure must not mark the texture as specified. Otherwise the retry would replace texels
  // in storage that GL never created; instead it specifies both levels again.
  const int failed = texture(plain);
  Core::kwReportCapture capture;
  gl.failingCall = "glTexImage2D";
  EXPECT_EQ(device->setTextureSource(failed, pixels.data()), 0);
  gl.failingCall.clear();
  gl.clear();
  ASSERT_EQ(device->setTextureSource(failed, pixels.data()), 1);
  EXPECT_EQ(gl.count("glTexImage2D"), 2);
  EXPECT_EQ(gl.count("glTexSubImage2D"), 0);
  plain->release();
  palette->release();
}

// A surface that renders into a texture specifies its storage with glTexImage2D, behind the back
// of the upload path. The device has to forget that it had specified the texture itself, so the
// next upload uses glTexImage2D again.
TEST_F(TextureDrawTest, ATextureASurfaceSpecifiedIsSpecifiedAgainByItsNextUpload) {
  kwImage2* plain = image("r8g8b8a8_quern", 8, 4, 1, 1);
  const int handle = texture(plain);
  ASSERT_EQ(device->setTextureSource(handle, plain, false), 1);
  kwBaseVisualContext* was = kwBaseVisualContext::sCurrent;
  // The surface calls below are handed no device, so the current context is set for them and put
  // back once they are done.
  kwBaseVisualContext::sCurrent = device;
  auto* surface = static_cast<kwSurface*>(kwSurface::getClassMetaSafe()->createInstance(nullptr));
  ASSERT_NE(surface, nullptr);
  kwSurfaceParams params;
  params.format = plain->getFormat();
  params.width = 8;
  params.height = 4;
  surface->initialize(params);
  ASSERT_EQ(surface->setTexture(handle, 0), Keel::kSuccess);
  gl.clear();
  ASSERT_EQ(surface->createGlObjects(), Keel::kSuccess);
  ASSERT_EQ(gl.count("glTexImage2D"), 1);
  gl.clear();
  ASSERT_EQ(device->setTextureSource(handle, plain, false), 1);
  EXPECT_EQ(gl.count("glTexImage2D"), 1);
  EXPECT_EQ(gl.count("glTexSubImage2D"), 0);
  kwBaseVisualContext::sCurrent = was;
  surface->release();
  plain->release();
}

// Setting a texture only notes the handle and marks the unit's bit; GL hears of it in
// applyTextureBindings. The test sets and clears the dirty bits by hand to look at each half on
// its own.
TEST_F(TextureDrawTest, BindingIsRecordedAndAppliedOnceWithItsSamplerState) {
  ASSERT_EQ(device->_currentTexture.reallocate(8 * sizeof(int), device->getMemoryPool()), 0);
  for (int u = 0; u < 8; ++u) static_cast<int*>(device->_currentTexture.getData())[u] = -1;
  kwImage2* plain = image("r8g8b8a8_quern", 8, 4, 1, 1);
  const int handle = texture(plain);
  EXPECT_EQ(device->setTexture(handle, 0), 1);
  EXPECT_EQ(device->_dirtySamplers, 1);
  device->_dirtySamplers = 0;
  // The same handle on the same unit changes nothing and so must not mark the unit dirty again.
  EXPECT_EQ(device->setTexture(handle, 0), 1);
  EXPECT_EQ(device->_dirtySamplers, 0);
  // Unit 99 lies outside the table of eight, so the call has to be refused before it uses the unit
  // as an index.
  EXPECT_EQ(device->setTexture(handle, 99), 0);
  device->_dirtySamplers = 1;
  gl.clear();
  device->applyTextureBindings();
  EXPECT_EQ(gl.count("glTexParameteri"), 4);  // wrap and filter on first use
  device->_dirtySamplers = 1;
  gl.clear();
  device->applyTextureBindings();
  // The texture is bound again, but its wrap and filter values were sent before and haven't
  // changed.
  EXPECT_EQ(gl.count("glTexParameteri"), 0);
  EXPECT_EQ(gl.count("glBindTexture"), 1);
  device->setTextureWrap(KW_GFX_TEXTURE_WRAP_REPEAT, KW_GFX_TEXTURE_WRAP_REPEAT, 0);
  device->_dirtySamplers = 1;
  gl.clear();
  device->applyTextureBindings();
  // Changing the wrap sends just the two wrap values, for S and T; the filters stay as GL has
  // them.
  EXPECT_EQ(gl.count("glTexParameteri"), 2);
  // -1 binds texture 0; unloading leaves no unit with the handle.
  device->setTexture(handle, 1);
  device->unloadTexture(handle);
  EXPECT_EQ(static_cast<const int*>(device->_currentTexture.getData())[0], -1);
  EXPECT_EQ(static_cast<const int*>(device->_currentTexture.getData())[1], -1);
  gl.clear();
  device->applyTextureBindings();
  ASSERT_GE(gl.count("glBindTexture"), 1);
  EXPECT_EQ(gl.named("glBindTexture")[0].args[0], GL_TEXTURE_2D);
  EXPECT_EQ(gl.named("glBindTexture")[0].args[1], 0);
  plain->release();
}

TEST_F(TextureDrawTest, ModesWithoutAnOpenGlEsValueTakeTheNearestOneReportedOnce) {
  ASSERT_EQ(device->_currentTexture.reallocate(8 * sizeof(int), device->getMemoryPool()), 0);
  for (int u = 0; u < 8; ++u) static_cast<int*>(device->_currentTexture.getData())[u] = -1;
  Core::kwReportCapture capture;
  kwImage2* plain = image("r8g8b8a8_quern", 8, 4, 1, 1);
  const int handle = texture(plain);
  struct Row {
    KW_GFX_TEXTURE_WRAP s, t;
    KW_GFX_TEXTURE_FILTER min, mag;
    GLenum wrapS, wrapT, minGl, magGl;
  };
  // Rows are the two wraps and two filters asked for, then the GL values expected. Magnification
  // knows no mipmap filters, so those drop to their base filter. The rows substitute 3, 2 and 3
  // modes, which makes the 8 warnings below; 77 and -3 stand for values outside the enums.
  const Row rows[] = {
      {KW_GFX_TEXTURE_WRAP_BORDER, KW_GFX_TEXTURE_WRAP_REGION_REPEAT, KW_GFX_TEXTURE_FILTER_LINEAR,
       KW_GFX_TEXTURE_FILTER_LINEAR_MIPMAP_LINEAR, GL_CLAMP_TO_EDGE, GL_REPEAT, GL_LINEAR, GL_LINEAR},
      {KW_GFX_TEXTURE_WRAP_REGION_CLAMP, KW_GFX_TEXTURE_WRAP_CLAMP, KW_GFX_TEXTURE_FILTER_NEAREST_MIPMAP_NEAREST,
       KW_GFX_TEXTURE_FILTER_NEAREST_MIPMAP_LINEAR, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE, GL_NEAREST_MIPMAP_NEAREST,
       GL_NEAREST},
      {static_cast<KW_GFX_TEXTURE_WRAP>(77), KW_GFX_TEXTURE_WRAP_CLAMP, static_cast<KW_GFX_TEXTURE_FILTER>(-3),
       KW_GFX_TEXTURE_FILTER_ANISOTROPIC_MIPMAP_LINEAR, GL_REPEAT, GL_CLAMP_TO_EDGE, GL_LINEAR, GL_LINEAR},
  };
  for (const Row& r : rows) {
    // Setting the handle a unit already has wouldn't mark it dirty, so the unit is emptied and
    // applied first. Each row then starts from a real change of binding.
    device->setTexture(-1, 0);
    device->applyTextureBindings();
    device->setTextureWrap(r.s, r.t, 0);
    device->setTextureFilter(r.min, r.mag, 0);
    device->setTexture(handle, 0);
    gl.clear();
    device->applyTextureBindings();
    const std::vector<kwGlCall> set = gl.named("glTexParameteri");
    // Wraps and filters were both set again, so all four are sent, in the order wrap S, wrap T,
    // minification, magnification.
    ASSERT_EQ(set.size(), 4u) << r.wrapS;
    EXPECT_EQ(set[0].args[2], r.wrapS);
    EXPECT_EQ(set[1].args[2], r.wrapT);
    EXPECT_EQ(set[2].args[2], r.minGl);
    EXPECT_EQ(set[3].args[2], r.magGl);
  }
  // Eight modes were substituted, each reported once; the same modes again
  // say nothing more.
  EXPECT_EQ(capture.count(Core::kWarning), 8);
  // Border is now asked for on T as well, where it wasn't used before. The count stays at 8, so a
  // wrap mode is reported once and not once per axis.
  device->setTextureWrap(KW_GFX_TEXTURE_WRAP_BORDER, KW_GFX_TEXTURE_WRAP_BORDER, 0);
  device->setTextureFilter(KW_GFX_TEXTURE_FILTER_LINEAR, KW_GFX_TEXTURE_FILTER_LINEAR_MIPMAP_LINEAR, 0);
  device->setTexture(-1, 0);
  device->setTexture(handle, 0);
  device->applyTextureBindings();
  EXPECT_EQ(capture.count(Core::kWarning), 8);
  plain->release();
}

TEST_F(TextureDrawTest, StripsAreDrawnOneCallEachFromTheStart) {
  kwVertexFormat* format = Vx::makeFormat({{KW_VERTEX_TYPE_FLOAT3, KW_VERTEX_USAGE_POSITION}});
  // Two strips share one vertex array: vertices 0 to 4 and 5 to 8. A strip of n vertices holds n -
  // 2 triangles, so they give 3 and 2.
  unsigned counts[2] = {5, 4};
  kwVertexArray* array = device->createVertexArray(counts, 2, format, KW_GFX_DRAW_TRIANGLE_STRIP, false);
  ASSERT_NE(array, nullptr);
  device->setVertexArray(array);
  // Each expected call is a first vertex and a vertex count. Five triangles need both strips.
  // Start 3 leaves 5 - 3 = 2 vertices of the first strip, and then the second follows whole. A
  // count of 1 still draws all 5 vertices of the first strip, since a strip isn't cut short.
  struct Case {
    int count, start;
    std::vector<std::pair<int, int>> calls;
  } cases[] = {{5, 0, {{0, 5}, {5, 4}}}, {4, 3, {{3, 2}, {5, 4}}}, {1, 0, {{0, 5}}}};
  for (const Case& c : cases) {
    gl.clear();
    device->drawPrimitives(KW_GFX_DRAW_TRIANGLE_STRIP, c.count, c.start);
    const std::vector<kwGlCall> draws = gl.named("glDrawArrays");
    ASSERT_EQ(draws.size(), c.calls.size()) << c.count << " from " << c.start;
    for (size_t i = 0; i < draws.size(); ++i) {
      EXPECT_EQ(draws[i].args[1], c.calls[i].first);
      EXPECT_EQ(draws[i].args[2], c.calls[i].second);
    }
  }
  gl.clear();
  const int calls = device->_drawCallCount;
  // No GL call is made for quads here, so the draw counter must not move either.
  device->draw(KW_GFX_DRAW_QUADS, 2, 0);
  EXPECT_TRUE(gl.calls.empty());
  EXPECT_EQ(device->_drawCallCount, calls);
  device->setVertexArray(nullptr);
  device->releaseVertexArray(array);
  format->release();
}

TEST_F(TextureDrawTest, MorphWeightsFillTheirLastGroupWithZeros) {
  // Every weight starts at 9, a value that is never passed in, so entries that a call left alone
  // can be told from those it wrote.
  for (float& w : device->_morphTargetWeights) w = 9.0f;
  const float seven[7] = {1, 2, 3, 4, 5, 6, 7};
  // Weights are written in groups of four. Seven of them fill two groups, so entry 7 becomes 0 and
  // entry 8 keeps its 9.
  device->setMorphTargetWeights(seven, 7);
  EXPECT_EQ(device->_morphTargetWeights[6], 7.0f);
  EXPECT_EQ(device->_morphTargetWeights[7], 0.0f);
  EXPECT_EQ(device->_morphTargetWeights[8], 9.0f);
  device->setMorphTargetWeights(seven, 4);
  // Four weights fill exactly one group, so entry 4 still holds the 5 from the call before; a
  // shorter set doesn't clear the rest.
  EXPECT_EQ(device->_morphTargetWeights[4], 5.0f);
}

TEST_F(TextureDrawTest, ViewportsAreClampedToTheColourSurface) {
  // The fake's answers to renderbuffer size queries are set to the size that the surface asks for.
  gl.renderbufferParameters[GL_RENDERBUFFER_WIDTH] = 320;
  gl.renderbufferParameters[GL_RENDERBUFFER_HEIGHT] = 480;
  auto* surface = static_cast<kwSurface*>(kwSurface::getClassMetaSafe()->createInstance(nullptr));
  kwSurfaceParams params;
  params.format = kwMetaImageInfo::getMetaImage(Core::kwStringRef("r8g8b8a8_quern"));
  params.width = 320;
  params.height = 480;
  surface->initialize(params);
  device->_backBufferColorSurface = surface;
  ASSERT_EQ(device->setSurfaces(surface, nullptr), Keel::kSuccess);
  // A negative origin rises to 0 and an empty size to 1. In the second case the area is cut at the
  // far edges: 320 - 300 = 20 and 480 - 470 = 10.
  struct Case {
    int in[4];
    int out[4];
  } cases[] = {{{-5, -5, 0, 0}, {0, 0, 1, 1}}, {{300, 470, 100, 100}, {300, 470, 20, 10}}};
  for (const Case& c : cases) {
    gl.clear();
    device->setViewport(c.in[0], c.in[1], c.in[2], c.in[3], 0.0f, 1.0f);
    const kwGlCall call = gl.named("glViewport").at(0);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(call.args[i], c.out[i]);
    int x, y, w, h;
    float n, f;
    // Only what GL receives is clamped. The getter returns the requested values, so a caller that
    // saves and restores a viewport gets its own numbers back.
    device->getViewport(&x, &y, &w, &h, &n, &f);
    EXPECT_EQ(x, c.in[0]);
    EXPECT_EQ(w, c.in[2]);
  }
  // A depth clear with depth writes off leaves them off.
  device->setDepthWriteState(false);
  gl.clear();
  // glClear obeys the depth mask, so the mask has to be switched on for the clear and off again
  // afterwards, which gives the two calls.
  device->clearRenderDestination(2);
  const std::vector<kwGlCall> masks = gl.named("glDepthMask");
  ASSERT_EQ(masks.size(), 2u);
  EXPECT_EQ(masks[0].args[0], GL_TRUE);
  EXPECT_EQ(masks[1].args[0], GL_FALSE);
  // Read-back into an image of another size reallocates it.
  gl.integers[GL_IMPLEMENTATION_COLOR_READ_FORMAT] = GL_RGB;
  gl.integers[GL_IMPLEMENTATION_COLOR_READ_TYPE] = GL_UNSIGNED_SHORT_5_6_5;
  kwImage2* target = image("r8g8b8a8_quern", 4, 4, 1, 1);
  kwCopyRenderDestinationParams copy;
  copy.image = target;
  copy.width = 16;
  copy.height = 8;
  gl.clear();
  EXPECT_TRUE(device->copyRenderDestination(copy));
  EXPECT_EQ(target->_width, 16);
  EXPECT_EQ(target->_height, 8);
  EXPECT_EQ(std::string(target->getFormat()->getName().c_str()), "b5g6r5_quern");
  const kwGlCall read = gl.named("glReadPixels").at(0);
  EXPECT_EQ(read.args[4], GL_RGB);
  EXPECT_EQ(read.args[5], GL_UNSIGNED_SHORT_5_6_5);
  copy.image = nullptr;
  EXPECT_FALSE(device->copyRenderDestination(copy));
  // Released surfaces empty their cache items.
  device->setSurfaces(nullptr, nullptr);
  surface->releaseGlObjects();
  for (int i = 0; i < device->_framebufferCache->getCount(); ++i) {
    EXPECT_NE(device->_framebufferCache->getAt(i)->_colorSurface, surface);
  }
  // The device must not keep pointing at the surface once it is released.
  device->_backBufferColorSurface = nullptr;
  target->release();
  surface->release();
}

TEST_F(TextureDrawTest, TextureSurfacesGetStorageOfTheirFormat) {
  kwImage2* plain = image("r8g8b8a8_quern", 32, 16, 1, 1);
  const int handle = texture(plain);
  auto* surface = static_cast<kwSurface*>(kwSurface::getClassMetaSafe()->createInstance(nullptr));
  kwSurfaceParams params;
  params.format = plain->getFormat();
  params.width = 32;
  params.height = 16;
  surface->initialize(params);
  ASSERT_EQ(surface->setTexture(handle, 0), Keel::kSuccess);
  gl.clear();
  // No explicit creation is needed: the first bind of a surface makes its GL objects. It uses the
  // texture's own GL name instead of a new one and attaches it to the framebuffer.
  ASSERT_EQ(device->setSurfaces(surface, nullptr), Keel::kSuccess);
  EXPECT_EQ(surface->_texturebuffer, device->getTexture(handle)->_glName);
  const kwGlCall storage = gl.named("glTexImage2D").at(0);
  EXPECT_EQ(storage.args[3], 32);
  EXPECT_EQ(storage.args[6], GL_RGBA);
  EXPECT_EQ(gl.count("glFramebufferTexture2DOES"), 1);
  device->setSurfaces(nullptr, nullptr);
  surface->release();
  plain->release();
}

// The cache holds 16 items. Surface 0 is the back buffer, 1 to 15 fill the rest, 16 and 17 force
// two evictions, and 18 is kept for the item that a released surface leaves empty.
TEST_F(TextureDrawTest, TheFramebufferCacheNeverEvictsTheBackBuffer) {
  gl.renderbufferParameters[GL_RENDERBUFFER_WIDTH] = 32;
  gl.renderbufferParameters[GL_RENDERBUFFER_HEIGHT] = 32;
  kwMetaImage* format = kwMetaImageInfo::getMetaImage(Core::kwStringRef("r8g8b8a8_quern"));
  std::vector<kwSurface*> surfaces;
  for (int i = 0; i < 19; ++i) {
    auto* surface = static_cast<kwSurface*>(kwSurface::getClassMetaSafe()->createInstance(nullptr));
    kwSurfaceParams params;
    params.format = format;
    params.width = 32;
    params.height = 32;
    surface->initialize(params);
    surfaces.push_back(surface);
  }
  device->_backBufferColorSurface = surfaces[0];
  ASSERT_EQ(device->setSurfaces(surfaces[0], nullptr), Keel::kSuccess);
  const int tick = device->_framebufferCacheTick;
  ASSERT_EQ(device->setSurfaces(surfaces[0], nullptr), Keel::kSuccess);
  // Setting the pair that is already current returns without counting as a use, so the tick stands
  // still.
  EXPECT_EQ(device->_framebufferCacheTick, tick);
  for (int i = 1; i <= 17; ++i) ASSERT_EQ(device->setSurfaces(surfaces[i], nullptr), Keel::kSuccess);
  ASSERT_EQ(device->_framebufferCache->getCount(), 16);
  // Item 0 was used longest ago and would go first by age alone; being the back buffer keeps it in
  // place.
  EXPECT_EQ(device->_framebufferCache->getAt(0)->_colorSurface, surfaces[0]);
  // Pairs 16 and 17 took the places of the oldest, pairs 1 and 2.
  EXPECT_EQ(device->_framebufferCache->getAt(1)->_colorSurface, surfaces[16]);
  EXPECT_EQ(device->_framebufferCache->getAt(2)->_colorSurface, surfaces[17]);
  // Rebinding the back buffer hits its item; a released surface empties
  // its item, which the next new pair takes.
  gl.clear();
  ASSERT_EQ(device->setSurfaces(surfaces[0], nullptr), Keel::kSuccess);
  EXPECT_EQ(gl.count("glGenFramebuffersOES"), 0);
  surfaces[5]->releaseGlObjects();
  EXPECT_EQ(device->_framebufferCache->getAt(5)->_colorSurface, nullptr);
  ASSERT_EQ(device->setSurfaces(surfaces[18], nullptr), Keel::kSuccess);
  EXPECT_EQ(device->_framebufferCache->getAt(5)->_colorSurface, surfaces[18]);
  device->setSurfaces(nullptr, nullptr);
  device->_backBufferColorSurface = nullptr;
  for (kwSurface* s : surfaces) s->release();
}

TEST_F(TextureDrawTest, UnpackMatricesLastOnlyForTheDraw) {
  kwVertexFormat* format = Vx::makeFormat({{KW_VERTEX_TYPE_SHORT4, KW_VERTEX_USAGE_POSITION, 0, 0, 1}});
  kwVertexArray* array = device->createVertexArray(3u, format, KW_GFX_DRAW_TRIANGLES, false);
  ASSERT_NE(array, nullptr);
  kwVertexAttributeRecord* records = array->_format->getAttributeRecords();
  ASSERT_NE(records, nullptr);
  records[0]._unpack.makeIdentity();
  // Scaling x by 4 makes the unpack matrix differ from the identity, so the draw has something to
  // combine with the model view.
  records[0]._unpack.m[0][0] = 4.0f;
  Math::kwMatrix44f modelView;
  modelView.makeTranslation(Math::kwVec3f(1.0f, 2.0f, 3.0f));
  device->setMatrix(1, modelView);
  device->setVertexArray(array);
  device->draw(KW_GFX_DRAW_TRIANGLES, 1, 0);
  // After the draw both copies must equal the plain model view bit for bit. If the scale stayed
  // behind, the next draw would apply it again.
  EXPECT_EQ(std::memcmp(&device->_matrices[1], &modelView, sizeof modelView), 0);
  EXPECT_EQ(std::memcmp(&device->_vertexUnpackMatrices[1], &modelView, sizeof modelView), 0);
  EXPECT_EQ(gl.count("glDrawArrays"), 1);
  EXPECT_EQ(device->_drawCallCount, 1);
  device->setVertexArray(nullptr);
  device->releaseVertexArray(array);
  format->release();
}

// ---- The sorting job ----

struct SortBatch {
  std::vector<float> positions;
  std::vector<uint16_t> indices;
  kwIntraMeshSortJobData job(int type, int mode) {
    kwIntraMeshSortJobData d{};
    d._positionBase = reinterpret_cast<const uint8_t*>(positions.data());
    // Three packed floats of 4 bytes each per position.
    d._positionStride = 12;
    d._indices = indices.data();
    d._indexCount = static_cast<uint32_t>(indices.size());
    d._primitiveType = type;
    d._sortMode = mode;
    return d;
  }
};

TEST(IntraMeshSortTest, SortsByDistanceInBothModesAndKeepsEqualKeys) {
  // Triangle 0 centred at distance 1, triangle 1 at distance 2 from the origin.
  SortBatch batch;
  batch.positions = {1, 0, 0, 1, 0, 0, 1, 0, 0, 2, 0, 0, 2, 0, 0, 2, 0, 0};
  batch.indices = {0, 1, 2, 3, 4, 5};
  // Mode 2 puts the nearest triangle first, which is the order the indices are already in; mode 0
  // below puts the farthest first and swaps the two.
  kwIntraMeshSortJobData job = batch.job(KW_GFX_DRAW_TRIANGLES, 2);
  kwIntraMeshSortJob(&job);
  EXPECT_EQ(batch.indices, (std::vector<uint16_t>{0, 1, 2, 3, 4, 5}));
  job = batch.job(KW_GFX_DRAW_TRIANGLES, 0);
  kwIntraMeshSortJob(&job);
  EXPECT_EQ(batch.indices, (std::vector<uint16_t>{3, 4, 5, 0, 1, 2}));
  // Equal quads keep their order; strips, single triangles and empty batches stay.
  SortBatch quads;
  quads.positions = {1, 1, 1};
  quads.indices = std::vector<uint16_t>(12, 0);
  for (int i = 0; i < 12; ++i) quads.indices[i] = 0;
  quads.indices[0] = 0;
  for (int mode : {0, 2}) {
    job = quads.job(KW_GFX_DRAW_QUADS, mode);
    kwIntraMeshSortJob(&job);
    EXPECT_EQ(quads.indices, std::vector<uint16_t>(12, 0));
  }
  // Triangles at equal distances (0 and 1 at distance 1, 2 nearer) keep
  // their order among themselves in both modes.
  SortBatch equal;
  // Each triangle uses one vertex three times, so its centre is that vertex and the distances are
  // 1, 1 and 0.5.
  equal.positions = {1, 0, 0, 0, 1, 0, 0.5f, 0, 0};
  equal.indices = {0, 0, 0, 1, 1, 1, 2, 2, 2};
  job = equal.job(KW_GFX_DRAW_TRIANGLES, 0);
  kwIntraMeshSortJob(&job);
  EXPECT_EQ(equal.indices, (std::vector<uint16_t>{0, 0, 0, 1, 1, 1, 2, 2, 2}));
  job = equal.job(KW_GFX_DRAW_TRIANGLES, 2);
  kwIntraMeshSortJob(&job);
  // Nearest first isn't the farthest-first result read backwards: that would give 2, 1, 0 and swap
  // the two equal triangles.
  EXPECT_EQ(equal.indices, (std::vector<uint16_t>{2, 2, 2, 0, 0, 0, 1, 1, 1}));
  // This order is the wrong one for mode 2, so sorting both triangles would show as a change.
  batch.indices = {3, 4, 5, 0, 1, 2};
  for (int type : {KW_GFX_DRAW_TRIANGLE_STRIP, KW_GFX_DRAW_TRIANGLES}) {
    job = batch.job(type, 2);
    if (type == KW_GFX_DRAW_TRIANGLES) job._indexCount = 3;
    kwIntraMeshSortJob(&job);
    EXPECT_EQ(batch.indices, (std::vector<uint16_t>{3, 4, 5, 0, 1, 2}));
  }
  job._indexCount = 0;
  kwIntraMeshSortJob(&job);
  EXPECT_STREQ(kwGetIntraMeshSortJobType()->name, "IntraMeshSorting");
}

TEST(IntraMeshSortTest, AnOversizedBatchIsLeftUnsorted) {
  SortBatch batch;
  // Triangle p lies at distance p, so the batch is stored nearest first. Mode 0 would turn it
  // around, and finding it unchanged shows that 1001 triangles are too many to sort.
  for (int p = 0; p < 1001; ++p) {
    for (int c = 0; c < 3; ++c) {
      batch.positions.insert(batch.positions.end(), {static_cast<float>(p), 0, 0});
      batch.indices.push_back(static_cast<uint16_t>(p * 3 + c));
    }
  }
  const std::vector<uint16_t> before = batch.indices;
  kwIntraMeshSortJobData job = batch.job(KW_GFX_DRAW_TRIANGLES, 0);
  kwIntraMeshSortJob(&job);
  EXPECT_EQ(batch.indices, before);
  // Dropping the last triangle leaves 1000, which is still sorted. The farthest is now triangle
  // 999, whose first index is 999 * 3 = 2997.
  batch.indices.resize(3000);
  batch.positions.resize(9000);
  job = batch.job(KW_GFX_DRAW_TRIANGLES, 0);
  kwIntraMeshSortJob(&job);
  EXPECT_EQ(batch.indices[0], 2997);  // the farthest first
}

}  // namespace
}  // namespace Gfx

namespace Gfx {
namespace {

// A video source's frames after the first send only their picture area: its
// rows at the texture's width, or with GL_UNPACK_ROW_LENGTH the area itself
// read at the block's pitch (and the row length put back); the first upload
// and one without an area send the whole block.
TEST_F(TextureDrawTest, VideoFramesAfterTheFirstSendOnlyTheirPicture) {
  kwMetaImage* a8 = kwMetaImageInfo::getMetaImage(Core::kwStringRef("a8"))->getPlatformMetaImage(KW_GFX_PLATFORM_QUERN);
  const int handle = device->createTexture(8, 8, 1, a8, KW_GFX_TEXTURE_SOURCE_VIDEO, KW_GFX_MULTISAMPLE_NONE, 1, 1);
  ASSERT_GE(handle, 0);
  // One byte per texel makes the 8x8 texture a block of 64 bytes.
  std::vector<uint8_t> block(64, 7);
  // The order matters: the pass without row length also makes the texture's first upload, so the
  // second pass finds it specified and goes straight to replacing texels.
  for (bool rowLength : {false, true}) {
    device->_unpackRowLength = rowLength;
    gl.clear();
    ASSERT_EQ(device->setTextureSource(handle, block.data(), 5, 3), 1);
    const std::vector<kwGlCall> subs = gl.named("glTexSubImage2D");
    if (!rowLength) {
      // The first send: the whole block.
      ASSERT_EQ(gl.count("glTexImage2D"), 1);
      EXPECT_EQ(gl.named("glTexImage2D")[0].args[3], 8);
      EXPECT_EQ(gl.named("glTexImage2D")[0].args[4], 8);
      gl.clear();
      ASSERT_EQ(device->setTextureSource(handle, block.data(), 5, 3), 1);
      const std::vector<kwGlCall> rows = gl.named("glTexSubImage2D");
      ASSERT_EQ(rows.size(), 1u);
      // Without a row length GL would read 5-texel rows as if they followed each other directly,
      // while they lie 8 apart in the block. Whole rows of 8 are sent instead, and only the height
      // shrinks to 3.
      EXPECT_EQ(rows[0].args[4], 8) << "the rows at the texture's width";
      EXPECT_EQ(rows[0].args[5], 3);
      EXPECT_EQ(gl.count("glPixelStorei"), 0);
    } else {
      ASSERT_EQ(subs.size(), 1u);
      EXPECT_EQ(subs[0].args[4], 5);
      EXPECT_EQ(subs[0].args[5], 3);
      const std::vector<kwGlCall> stores = gl.named("glPixelStorei");
      ASSERT_EQ(stores.size(), 2u);
      // The first call sets the row length to the block's pitch of 8. The second sets it back to
      // 0, or later uploads would be read at this pitch as well.
      EXPECT_EQ(stores[0].args[0], 0x0CF2);
      EXPECT_EQ(stores[0].args[1], 8);
      EXPECT_EQ(stores[1].args[1], 0);
    }
  }
  // No area (or one larger than the texture): the whole block.
  for (const auto& [w, h] : {std::pair{0, 0}, std::pair{9, 3}, std::pair{8, 8}}) {
    gl.clear();
    ASSERT_EQ(device->setTextureSource(handle, block.data(), w, h), 1);
    const std::vector<kwGlCall> whole = gl.named("glTexSubImage2D");
    ASSERT_EQ(whole.size(), 1u);
    EXPECT_EQ(whole[0].args[4], 8);
    EXPECT_EQ(whole[0].args[5], 8);
  }
}

}  // namespace
}  // namespace Gfx
