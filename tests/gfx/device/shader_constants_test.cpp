/*
 * Follows shader constants from a device or helper setter to the GL uniform calls they cause. A
 * setter stores the value in a named record, gives it a new sequence id and puts it on the dirty
 * list; updateShaderConstants later sends queued records to the uniforms of the bound list. The
 * tests bind a list, clear the GL call recording, run the update and read the recorded calls. For
 * an upload there must be a current shader and a bound list, and the list is unbound before the
 * test releases it.
 */
#include <cstring>

#include "tests/gfx/gfx_fixture.h"

namespace Gfx {
namespace {

class ShaderConstantsTest : public DeviceTest {
 protected:
  // A vertex shader in the device's pool, made current.
  int makeCurrentShader() {
    kwShader* shader = device->_shaders->allocate();
    EXPECT_NE(shader, nullptr);
    const int handle = device->_shaders->indexOf(shader);
    // Needed by the tests that expect uploads, because the update sends nothing while both current
    // shader handles are -1.
    device->_currentVertexShaderHandle = handle;
    return handle;
  }
  // A uniform of a GL type at a location showing the named constant.
  kwGfxShaderConstant* uniform(kwGfxShaderConstantList* list, const char* name, unsigned glType, int location,
                               unsigned count = 1, unsigned elementSize = 4, unsigned elementIndex = 0) {
    auto* u = static_cast<kwGfxShaderConstant*>(kwGfxShaderConstant::getClassMetaSafe()->createInstance(nullptr));
    u->_name.assign(name);
    // The GL type travels in _reserved and decides the call used for the upload: GL_FLOAT_VEC4
    // leads to glUniform4fv, GL_FLOAT_MAT3 to glUniformMatrix3fv.
    u->_reserved = glType;
    u->_baseRegister = static_cast<uint32_t>(location);
    u->_elementCount = count;
    u->_elementSize = elementSize;
    u->_elementIndex = elementIndex;
    list->append(u);
    // From here on the list keeps the uniform alive, so the returned pointer is good only as long
    // as the list is.
    u->release();
    return u;
  }
  kwGfxShaderConstantList* newList() {
    return static_cast<kwGfxShaderConstantList*>(kwGfxShaderConstantList::getClassMetaSafe()->createInstance(nullptr));
  }
};

TEST_F(ShaderConstantsTest, UnchangedValuesQueueNothingAndChangesQueueOnce) {
  const int index = helper->getConstantIndex(Core::kwStringRef("kw_test_scalar"));
  ASSERT_GE(index, 0);
  kwVCConstant* record = helper->getConstant(index);
  // A new name is queued at once, without a value.
  EXPECT_TRUE(helper->isQueued(record));
  EXPECT_EQ(record->_value, nullptr);
  // Empties the dirty list, so that a later isQueued result can come only from the calls that
  // follow.
  drain();
  helper->setConstant(index, 2.5f);
  const uint32_t after = counter();
  EXPECT_TRUE(helper->isQueued(record));
  drain();
  helper->setConstant(index, 2.5f);
  // Setting the stored value again neither advances the counter nor queues the record.
  EXPECT_EQ(counter(), after);
  EXPECT_FALSE(helper->isQueued(record));
  // Back and forth: queued once, a new sequence id each time.
  helper->setConstant(index, 1.0f);
  helper->setConstant(index, 2.5f);
  // 2.5 to 1.0 and back are two changes, so the counter rises by 2, although the record ends with
  // the value it started from. The queue holds the record once all the same.
  EXPECT_EQ(counter(), after + 2);
  EXPECT_EQ(record->_seqId, after + 2);
  EXPECT_EQ(helper->getDirtyCount(), 1);
  // Index -1 is ignored.
  helper->setConstant(-1, 7.0f);
  EXPECT_EQ(counter(), after + 2);
  // The same name gives the same record.
  EXPECT_EQ(helper->getConstantIndex(Core::kwStringRef("kw_test_scalar")), index);
}

TEST_F(ShaderConstantsTest, AValueLargerThanTheRecordIsRefused) {
  Core::kwReportCapture capture;
  const int index = helper->getConstantIndex(Core::kwStringRef("kw_small"));
  // The first value sets the room in the record, here one int of 4 bytes. The matrix below needs
  // 16 floats, 64 bytes, and is refused with one warning, while the old value and the counter stay
  // as they are.
  helper->setConstant(index, 3);
  kwVCConstant* record = helper->getConstant(index);
  drain();
  const uint32_t before = counter();
  Math::kwMatrix44f m;
  m.makeIdentity();
  helper->setConstant(index, m);
  EXPECT_EQ(counter(), before);
  EXPECT_EQ(*static_cast<int*>(record->_value), 3);
  EXPECT_EQ(capture.count(Core::kWarning), 1);
  // A value that fits the record is taken.
  helper->setConstant(index, 9);
  EXPECT_EQ(*static_cast<int*>(record->_value), 9);
}

TEST_F(ShaderConstantsTest, OnlyChangedConstantsReachTheirUniforms) {
  makeCurrentShader();
  kwGfxShaderConstantList* list = newList();
  uniform(list, "kw_color_value", GL_FLOAT_VEC4, 7);
  // Has a uniform but no value, so the update must pass over it; only location 7 gets an upload.
  uniform(list, "kw_never_set", GL_FLOAT_VEC4, 8);
  device->setColor(Math::kwVec4f(0.25f, 0.5f, 0.75f, 1.0f));
  helper->setVertexShaderStateList(list);
  // Cleared after binding, so the recording holds just what the update itself sends.
  gl.clear();
  helper->updateShaderConstants();
  std::vector<kwGlCall> uploads = gl.named("glUniform4fv");
  ASSERT_EQ(uploads.size(), 1u);
  EXPECT_EQ(uploads[0].args[0], 7);
  EXPECT_EQ(uploads[0].data, (std::vector<float>{0.25f, 0.5f, 0.75f, 1.0f}));
  // The list ends up empty even though kw_never_set had nothing to send.
  EXPECT_EQ(helper->getDirtyCount(), 0);
  // Nothing changed: nothing is sent; a change reaches the uniform once.
  gl.clear();
  helper->updateShaderConstants();
  EXPECT_EQ(gl.count("glUniform4fv"), 0);
  device->setColor(Math::kwVec4f(1.0f, 0.0f, 0.0f, 1.0f));
  helper->updateShaderConstants();
  EXPECT_EQ(gl.count("glUniform4fv"), 1);
  // The helper lets go of the list before the test gives up its reference to it.
  helper->setVertexShaderStateList(nullptr);
  list->release();
}

TEST_F(ShaderConstantsTest, RebindingRequeuesWhatAUniformMissed) {
  makeCurrentShader();
  kwGfxShaderConstantList* first = newList();
  kwGfxShaderConstantList* second = newList();
  uniform(first, "kw_depthtest_enable", GL_BOOL, 1, 1, 1);
  uniform(second, "kw_blending_enable", GL_BOOL, 2, 1, 1);
  helper->setVertexShaderStateList(first);
  helper->updateShaderConstants();
  // Both lists have now been bound and updated once, and the second one stays bound for the change
  // that follows.
  helper->setVertexShaderStateList(second);
  helper->updateShaderConstants();
  // The first program's constant changes while the second is bound.
  device->setDepthTestState(true);
  // This update takes the changed record off the dirty list while no bound uniform shows it, so
  // the first list's uniform is left with an old value.
  helper->updateShaderConstants();
  gl.clear();
  helper->setVertexShaderStateList(first);
  // Binding alone has to notice that the uniform is behind its record and queue the record again.
  // Without this, the first program would keep drawing with the old depth test flag.
  EXPECT_EQ(helper->getDirtyCount(), 1);
  helper->updateShaderConstants();
  std::vector<kwGlCall> uploads = gl.named("glUniform1iv");
  ASSERT_EQ(uploads.size(), 1u);
  EXPECT_EQ(uploads[0].args[0], 1);
  // The boolean goes out through an integer call, but the recorder keeps its data as floats, hence
  // 1.0f.
  EXPECT_EQ(uploads[0].data, std::vector<float>{1.0f});
  helper->setVertexShaderStateList(nullptr);
  first->release();
  second->release();
}

TEST_F(ShaderConstantsTest, WithoutAShaderTheDirtyListStays) {
  device->_currentVertexShaderHandle = -1;
  device->_currentPixelShaderHandle = -1;
  device->setColor(Math::kwVec4f(0.5f, 0.5f, 0.5f, 1.0f));
  const int queued = helper->getDirtyCount();
  ASSERT_GT(queued, 0);
  helper->updateShaderConstants();
  // With no shader to receive them, the records must stay queued; dropping them here would lose
  // the color for the next shader.
  EXPECT_EQ(helper->getDirtyCount(), queued);
  EXPECT_EQ(gl.count("glUniform4fv"), 0);
}

TEST_F(ShaderConstantsTest, TwoBlendMatricesGiveSixVectorsAndAnElementStartsAtItsIndex) {
  Math::kwMatrix44f m[2];
  for (int k = 0; k < 2; ++k) {
    for (int r = 0; r < 4; ++r) {
      // Each value spells out its origin: matrix 1, row 2, column 3 holds 123.
      for (int c = 0; c < 4; ++c) m[k].m[r][c] = static_cast<float>(100 * k + 10 * r + c);
    }
  }
  device->setBlendMatrices(2, m);
  kwVCConstant* record = device->_blendVectorsConstant;
  ASSERT_NE(record, nullptr);
  // Three vectors per matrix, so 2 * 3 = 6; the fourth column of each matrix is not passed on.
  EXPECT_EQ(record->elementCount(), 6u);
  EXPECT_TRUE(record->isBound());
  // Row k of matrix i holds column k: (m[0][k], m[1][k], m[2][k], m[3][k]).
  const Math::kwVec4f& row1 = device->_blendVectors.getData()[1];
  EXPECT_EQ(row1.x, 1.0f);
  EXPECT_EQ(row1.y, 11.0f);
  EXPECT_EQ(row1.w, 31.0f);
  makeCurrentShader();
  kwGfxShaderConstantList* list = newList();
  // The last three arguments ask for one element of 4 floats, starting at element 3.
  uniform(list, "kw_matrix_blending", GL_FLOAT_VEC4, 3, 1, 4, 3);
  helper->setVertexShaderStateList(list);
  gl.clear();
  helper->updateShaderConstants();
  std::vector<kwGlCall> uploads = gl.named("glUniform4fv");
  ASSERT_EQ(uploads.size(), 1u);
  // Element 3 starts at float 12: matrix 1, column 0.
  const float* all = reinterpret_cast<const float*>(device->_blendVectors.getData());
  EXPECT_EQ(uploads[0].data, (std::vector<float>{all[12], all[13], all[14], all[15]}));
  // Matrix 1, row 0, column 0 is 100 * 1 + 0 + 0.
  EXPECT_EQ(uploads[0].data[0], 100.0f);
  helper->setVertexShaderStateList(nullptr);
  list->release();
}

TEST_F(ShaderConstantsTest, Matrix3UniformsTakeTheUpperLeftOfEachMatrix) {
  Math::kwMatrix44f m;
  for (int i = 0; i < 16; ++i) (&m.m[0][0])[i] = static_cast<float>(i);
  device->setMatrix(1, m);
  makeCurrentShader();
  kwGfxShaderConstantList* list = newList();
  uniform(list, "kw_matrix_modelview", GL_FLOAT_MAT3, 5);
  // The projection matrix is not set in this test, so its upper left 2 by 2 part is expected to be
  // that of the identity.
  uniform(list, "kw_matrix_projection", GL_FLOAT_MAT2, 6);
  helper->setVertexShaderStateList(list);
  gl.clear();
  helper->updateShaderConstants();
  std::vector<kwGlCall> three = gl.named("glUniformMatrix3fv");
  ASSERT_EQ(three.size(), 1u);
  // With 0 to 15 stored row by row, the first three values of the first three rows remain: 3, 7
  // and 11 are skipped, and so is the whole last row.
  EXPECT_EQ(three[0].data, (std::vector<float>{0, 1, 2, 4, 5, 6, 8, 9, 10}));
  EXPECT_EQ(three[0].args[2], 0);  // not transposed
  std::vector<kwGlCall> two = gl.named("glUniformMatrix2fv");
  ASSERT_EQ(two.size(), 1u);
  EXPECT_EQ(two[0].data, (std::vector<float>{1, 0, 0, 1}));
  helper->setVertexShaderStateList(nullptr);
  list->release();
}

TEST_F(ShaderConstantsTest, AUniformNeverReadsPastItsConstant) {
  makeCurrentShader();
  kwGfxShaderConstantList* list = newList();
  // An array uniform of 4 vectors over a one-vector constant, and one that
  // starts beyond the eight texture-unit entries.
  uniform(list, "kw_color_value", GL_FLOAT_VEC4, 1, 4, 4);
  // Valid start indices for this constant are 0 to 7, so index 8 has nothing to read and the
  // uniform is skipped entirely.
  uniform(list, "kw_texture_bordercolor", GL_FLOAT_VEC4, 2, 1, 4, 8);
  device->setColor(Math::kwVec4f(1.0f, 2.0f, 3.0f, 4.0f));
  helper->setVertexShaderStateList(list);
  gl.clear();
  helper->updateShaderConstants();
  std::vector<kwGlCall> uploads = gl.named("glUniform4fv");
  ASSERT_EQ(uploads.size(), 1u);
  // The uniform asks for 4 vectors, but the count is cut to the 1 that the color constant holds,
  // which is 4 floats of data.
  EXPECT_EQ(uploads[0].args[1], 1);
  EXPECT_EQ(uploads[0].data.size(), 4u);
  helper->setVertexShaderStateList(nullptr);
  list->release();
}

}  // namespace
}  // namespace Gfx
