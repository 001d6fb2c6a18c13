#include "effects/vfx/vfx_decal_matrix_attr.h"
#include "effects/vfx/vfx_registration.h"
#include "gfx/device/shader_constant_helper.h"
#include "tests/gfx/gfx_fixture.h"

// The decal's matrix attribute on a visual context over the recording fake
// of OpenGL ES: its three shader constants are made once, by name, and set
// by index afterwards.

namespace {

using Vfx::kwVfxDecalMatrixAttr;

class DecalAttr : public Gfx::DeviceTest {
 protected:
  void SetUp() override {
    Gfx::DeviceTest::SetUp();
    Vfx::kwRegisterVfxClasses();
  }
  kwVfxDecalMatrixAttr* makeAttr(float seed) {
    auto* attr = static_cast<kwVfxDecalMatrixAttr*>(kwVfxDecalMatrixAttr::getClassMetaSafe()->createInstance(nullptr));
    attr->_matrix.makeIdentity();
    attr->_matrix.m[3][0] = seed;
    attr->_uvScaleOffset = Math::kwVec4f(0.5f, 0.25f, seed, 0.0f);
    attr->_tangent = Math::kwVec4f(1.0f, 0.0f, 0.0f, seed);
    return attr;
  }
  unsigned constants() const { return helper->_constantList->getAllocatedCount(); }
};

TEST_F(DecalAttr, SynchronizingMakesTheThreeConstantsOnceAndApplyUsesTheirIndices) {
  EXPECT_STREQ(kwVfxDecalMatrixAttr::_kw_decal_matrixName.c_str(), "kw_decal_matrix");
  EXPECT_STREQ(kwVfxDecalMatrixAttr::_kw_decal_uv_scale_offsetName.c_str(), "kw_decal_uv_scale_offset");
  EXPECT_STREQ(kwVfxDecalMatrixAttr::_kw_decal_tangentName.c_str(), "kw_decal_tangent");
  EXPECT_EQ(kwVfxDecalMatrixAttr::_kw_decal_matrixHandle, -1);
  kwVfxDecalMatrixAttr* attr = makeAttr(2.0f);
  const unsigned before = constants();
  // Before the indices are known, applying sets nothing and makes nothing.
  attr->apply(device);
  EXPECT_EQ(constants(), before);
  EXPECT_EQ(helper->findConstant(kwVfxDecalMatrixAttr::_kw_decal_matrixName), nullptr);

  attr->synchronizeDefault(device);
  EXPECT_EQ(constants(), before + 3);
  Gfx::kwVCConstant* matrix = helper->findConstant(Core::kwStringRef("kw_decal_matrix"));
  Gfx::kwVCConstant* uv = helper->findConstant(Core::kwStringRef("kw_decal_uv_scale_offset"));
  Gfx::kwVCConstant* tangent = helper->findConstant(Core::kwStringRef("kw_decal_tangent"));
  ASSERT_NE(matrix, nullptr);
  ASSERT_NE(uv, nullptr);
  ASSERT_NE(tangent, nullptr);
  EXPECT_EQ(helper->getConstant(kwVfxDecalMatrixAttr::_kw_decal_matrixHandle), matrix);
  EXPECT_EQ(helper->getConstant(kwVfxDecalMatrixAttr::_kw_decal_uv_scale_offsetHandle), uv);
  EXPECT_EQ(helper->getConstant(kwVfxDecalMatrixAttr::_kw_decal_tangentHandle), tangent);
  EXPECT_EQ(value<Math::kwMatrix44f>(matrix).m[3][0], 2.0f);
  EXPECT_EQ(value<Math::kwVec4f>(uv).z, 2.0f);
  EXPECT_EQ(value<Math::kwVec4f>(tangent).w, 2.0f);

  // Another attribute applies by the stored indices: no lookup by name (a
  // name changed now would make a new constant), nothing new.
  kwVfxDecalMatrixAttr* other = makeAttr(5.0f);
  const Core::kwStringRef name = kwVfxDecalMatrixAttr::_kw_decal_matrixName;
  kwVfxDecalMatrixAttr::_kw_decal_matrixName = Core::kwStringRef("kw_decal_renamed");
  other->apply(device);
  kwVfxDecalMatrixAttr::_kw_decal_matrixName = name;
  EXPECT_EQ(constants(), before + 3);
  EXPECT_EQ(value<Math::kwMatrix44f>(matrix).m[3][0], 5.0f);
  EXPECT_EQ(value<Math::kwVec4f>(uv).z, 5.0f);
  EXPECT_EQ(value<Math::kwVec4f>(tangent).w, 5.0f);
  // Synchronizing again finds the same constants.
  attr->synchronizeDefault(device);
  EXPECT_EQ(constants(), before + 3);
  EXPECT_EQ(helper->getConstant(kwVfxDecalMatrixAttr::_kw_decal_matrixHandle), matrix);
  attr->release();
  other->release();
}

}  // namespace
