/*
 * Checks how the device's setters store render state in its constants and when they report a
 * change. A setter that marks a constant raises a counter and queues the constant in the helper,
 * and the tests read both along with the stored value. drain() empties the queue but leaves the
 * counter alone, so the tests compare the counter with a start value taken earlier.
 */
#include <cstring>

#include "tests/gfx/gfx_fixture.h"

namespace Gfx {
namespace {

using StateCacheTest = DeviceTest;

TEST_F(StateCacheTest, RegistrationDefaultsBeforeTheDefaultState) {
  EXPECT_EQ(value<uint32_t>(device->_depthTestEnableConstant), 0u);
  EXPECT_EQ(value<uint32_t>(device->_blendingEnableConstant), 0u);
  EXPECT_EQ(value<int>(device->_depthTestFunctionConstant), KW_GFX_DEPTH_TEST_FUNCTION_LEQUAL);
  EXPECT_EQ(value<int>(device->_alphaTestFunctionConstant), KW_GFX_ALPHA_FUNCTION_GEQUAL);
  EXPECT_EQ(value<float>(device->_alphaTestRefValueConstant), 0.0f);
  EXPECT_EQ(value<int>(device->_stencilFunctionConstant), KW_GFX_STENCIL_FUNCTION_ALWAYS);
  EXPECT_EQ(value<uint32_t>(device->_stencilReadMaskConstant), 0xFFFFFFFFu);
  EXPECT_EQ(value<uint32_t>(device->_stencilWriteMaskConstant), 0xFFFFFFFFu);
  // The blending mode is one constant with two parts: index 0 is the source factor, index 1 the
  // destination factor.
  EXPECT_EQ(value<int>(device->_blendingModeConstant, 0), KW_GFX_BLENDING_FUNCTION_SOURCE_ALPHA);
  EXPECT_EQ(value<int>(device->_blendingModeConstant, 1), KW_GFX_BLENDING_FUNCTION_ONE_MINUS_SOURCE_ALPHA);
  EXPECT_EQ(value<float>(device->_clearDepthConstant), 1.0f);
  EXPECT_EQ(value<int>(device->_shadingModeConstant), 1);
  EXPECT_EQ(value<uint32_t>(device->_materialSpecularStateConstant), 1u);
  EXPECT_EQ(value<int>(device->_clearHiStencilConstant), 1);
  // Bound constants point into the device's storage.
  EXPECT_EQ(device->_textureEnableConstant->_value, device->_textureEnable.getData());
  // One entry for each of the cache's eight texture units, while the colour mask has a single
  // entry because it has one render target.
  EXPECT_EQ(device->_textureEnableConstant->elementCount(), 8u);
  EXPECT_EQ(device->_colorMaskConstant->elementCount(), 1u);
  EXPECT_EQ(device->_textureMatrixConstant->_value, &device->_matrices[2]);
  // The count is in single values, not whole matrices: 4 * 4 = 16.
  EXPECT_EQ(device->_textureMatrixConstant->elementCount(), 16u);
  EXPECT_EQ(device->_blendVectorsConstant->elementCount(), 768u);
  // This constant is not registered here, so its pointer stays null and code that uses it has to
  // check first.
  EXPECT_EQ(device->_morphTargetCountConstant, nullptr);
}

TEST_F(StateCacheTest, ScalarsCompareBitPatterns) {
  drain();
  const uint32_t start = counter();
  device->setAlphaRefValue(0.0f);
  EXPECT_EQ(counter(), start);  // already 0.0
  // -0.0f equals 0.0f as a float, but its sign bit differs, so it counts as a change. Setting it
  // again does not.
  device->setAlphaRefValue(-0.0f);
  EXPECT_EQ(counter(), start + 1);
  EXPECT_TRUE(helper->isQueued(device->_alphaTestRefValueConstant));
  device->setAlphaRefValue(-0.0f);
  EXPECT_EQ(counter(), start + 1);
  // The two factors are compared and marked as one value: both calls together raise the counter
  // once, from start + 1 to start + 2.
  device->setBlendingMode(KW_GFX_BLENDING_FUNCTION_ONE, KW_GFX_BLENDING_FUNCTION_ZERO);
  device->setBlendingMode(KW_GFX_BLENDING_FUNCTION_ONE, KW_GFX_BLENDING_FUNCTION_ZERO);
  EXPECT_EQ(counter(), start + 2);
}

TEST_F(StateCacheTest, PerUnitSettersAlwaysMarkAndIgnoreUnitsBeyondTheCache) {
  drain();
  const uint32_t start = counter();
  // Unlike the scalars above, the same value for the same unit raises the counter each time.
  device->setTextureLodBias(0.0f, 3);
  device->setTextureLodBias(0.0f, 3);
  EXPECT_EQ(counter(), start + 2);
  EXPECT_TRUE(helper->isQueued(device->_textureLodBiasConstant));
  // Units at or beyond the eight entries change nothing.
  drain();
  device->setTextureAniso(4, 8);
  // Raised well above eight so that the device's own unit count cannot be what turns units 8 and
  // 100 away; the size of the cached arrays has to do it.
  device->_maxTextureUnits = 192;
  device->setTextureWrap(KW_GFX_TEXTURE_WRAP_CLAMP, KW_GFX_TEXTURE_WRAP_CLAMP, 8);
  device->setTextureStageState(100, true);
  device->setTextureStageFunction(8, KW_GFX_TEXTURE_FUNCTION_TYPE_COLOR, KW_GFX_TEXTURE_FUNCTION_ADD);
  // The colour mask has one entry, so render target 1 is already beyond it.
  device->setColorMask(true, true, true, true, static_cast<KW_GFX_RENDER_TARGET_INDEX>(1));
  EXPECT_EQ(counter(), start + 2);
  EXPECT_EQ(helper->getDirtyCount(), 0);
}

TEST_F(StateCacheTest, DerivedValues) {
  // Each channel fills a whole byte of the word with FF or 00, so two channels on and two off give
  // 0x00FF00FF.
  device->setColorMask(true, false, true, false, KW_GFX_RENDER_TARGET_0);
  EXPECT_EQ(value<uint32_t>(device->_colorMaskConstant), 0x00FF00FFu);
  device->setColorMask(true, true, true, true, KW_GFX_RENDER_TARGET_0);
  EXPECT_EQ(value<uint32_t>(device->_colorMaskConstant), 0xFFFFFFFFu);
  kwFogSettings fog;
  // Entry 3 holds 1 / (end - start). With both at 10 that would divide by zero, so the largest
  // float is stored instead; with 10 and 20 it is 1 / 10 = 0.1. Entry 0 is the density.
  fog.start = fog.end = 10.0f;
  fog.density = 0.5f;
  device->setFog(fog);
  EXPECT_EQ(value<float>(device->_fogParamsConstant, 3), 3.4028235e38f);
  fog.end = 20.0f;
  device->setFog(fog);
  EXPECT_EQ(value<float>(device->_fogParamsConstant, 0), 0.5f);
  EXPECT_EQ(value<float>(device->_fogParamsConstant, 3), 0.1f);
  struct Mode {
    int mode;
    int flags[4];
    KW_GFX_MATERIAL_COMPONENT readBack;
  };
  // The mode is kept as four flags in the order ambient, diffuse, emissive, specular, so mode 4
  // sets the last flag and mode 5 the third. getMaterialMode answers from what was kept: 9 sets no
  // flag and reads back as NONE.
  const Mode modes[] = {{0, {0, 0, 0, 0}, KW_GFX_MATERIAL_COMPONENT_NONE},
                        {1, {1, 0, 0, 0}, KW_GFX_MATERIAL_COMPONENT_AMBIENT},
                        {2, {0, 1, 0, 0}, KW_GFX_MATERIAL_COMPONENT_DIFFUSE},
                        {3, {1, 1, 0, 0}, KW_GFX_MATERIAL_COMPONENT_AMBIENT_AND_DIFFUSE},
                        {4, {0, 0, 0, 1}, KW_GFX_MATERIAL_COMPONENT_SPECULAR},
                        {5, {0, 0, 1, 0}, KW_GFX_MATERIAL_COMPONENT_EMISSIVE},
                        {9, {0, 0, 0, 0}, KW_GFX_MATERIAL_COMPONENT_NONE}};
  for (const Mode& m : modes) {
    device->setMaterialMode(static_cast<KW_GFX_MATERIAL_COMPONENT>(m.mode));
    for (int i = 0; i < 4; ++i) EXPECT_EQ(value<int>(device->_materialModeConstant, i), m.flags[i]) << m.mode;
    EXPECT_EQ(device->getMaterialMode(), m.readBack) << m.mode;
  }
  device->setTextureDimensions(4.0f, 8.0f, 2);
  // z and w hold the reciprocals of the width and height: 1 / 4 = 0.25 and 1 / 8 = 0.125.
  EXPECT_EQ(device->_textureDimensions.getData()[2].z, 0.25f);
  EXPECT_EQ(device->_textureDimensions.getData()[2].w, 0.125f);
  // Wrap 3D keeps s and t; filters take entries 2 and 3.
  device->setTextureWrap3D(KW_GFX_TEXTURE_WRAP_CLAMP, KW_GFX_TEXTURE_WRAP_BORDER, KW_GFX_TEXTURE_WRAP_REPEAT, 1);
  device->setTextureFilter(KW_GFX_TEXTURE_FILTER_LINEAR, KW_GFX_TEXTURE_FILTER_NEAREST, 1);
  // Clamp is stored as 0 and border as 4. The third wrap, repeat, has no entry, since z and w hold
  // the two filters: linear as 1, nearest as 0.
  const Math::kwVec4i wf = device->_textureWrapFilter.getData()[1];
  EXPECT_EQ(wf.x, 0);
  EXPECT_EQ(wf.y, 4);
  EXPECT_EQ(wf.z, 1);
  EXPECT_EQ(wf.w, 0);
  // A function type outside its enumeration marks both and writes neither.
  drain();
  device->setTextureStageFunction(0, KW_GFX_TEXTURE_FUNCTION_TYPE_COLOR_AND_ALPHA, KW_GFX_TEXTURE_FUNCTION_ADD);
  device->setTextureStageFunction(0, static_cast<KW_GFX_TEXTURE_FUNCTION_TYPE>(7), KW_GFX_TEXTURE_FUNCTION_MODULATE);
  EXPECT_TRUE(helper->isQueued(device->_textureFunctionColorConstant));
  EXPECT_TRUE(helper->isQueued(device->_textureFunctionAlphaConstant));
  // ADD from the first call is still there, so MODULATE reached neither array.
  EXPECT_EQ(device->_textureFunctionColor.getData()[0], KW_GFX_TEXTURE_FUNCTION_ADD);
  EXPECT_EQ(device->_textureFunctionAlpha.getData()[0], KW_GFX_TEXTURE_FUNCTION_ADD);
  // The stencil operations in argument order, then 0.
  device->setStencilOps(KW_GFX_STENCIL_OPERATION_KEEP, KW_GFX_STENCIL_OPERATION_REPLACE, KW_GFX_STENCIL_OPERATION_INCR);
  // The cache does not use the order of glStencilOp, which takes the depth fail operation second:
  // there INCR comes before REPLACE.
  EXPECT_EQ(value<int>(device->_stencilOpsConstant, 1), KW_GFX_STENCIL_OPERATION_REPLACE);
  EXPECT_EQ(value<int>(device->_stencilOpsConstant, 2), KW_GFX_STENCIL_OPERATION_INCR);
  EXPECT_EQ(value<int>(device->_stencilOpsConstant, 3), 0);
}

}  // namespace
}  // namespace Gfx
