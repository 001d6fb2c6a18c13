#include <atomic>
#include <thread>
#include <vector>

#include "tests/gfx/device/vertex_test_helpers.h"
#include "tests/gfx/gfx_fixture.h"

// The device's vertex-array pool is shared by the main thread, which makes
// transient arrays staged in the dynamic area while rendering is threaded,
// and the draw thread, which makes and frees arrays with buffer objects;
// allocation from the pool and return to it are guarded.

namespace Gfx {
namespace {

TEST_F(GfxTest, MainAndDrawThreadShareTheVertexArrayPool) {
  kwInstallGlDispatch(kwGetNullGlDispatch());
  auto* device = static_cast<kwVisualContext*>(kwPlatformVisualContext::getClassMetaSafe()->createInstance(nullptr));
  ASSERT_NE(device, nullptr);
  // Each thread draws with formats of its own (transient geometry marks its
  // format dynamic).
  kwVertexFormat* format = Vx::makeFormat({{KW_VERTEX_TYPE_FLOAT3, KW_VERTEX_USAGE_POSITION}});
  ASSERT_EQ(format->setPlatformFormat(Vx::quern()), Keel::kSuccess);
  kwVertexFormat* loaded = Vx::makeFormat({{KW_VERTEX_TYPE_FLOAT3, KW_VERTEX_USAGE_POSITION}});
  ASSERT_EQ(loaded->setPlatformFormat(Vx::quern()), Keel::kSuccess);
  device->_isThreaded = true;
  kwVertexArray::_maxActiveAttributes = 16;  // asked before the threads start
  constexpr int kRounds = 400;
  std::atomic<int> made{0};
  std::atomic<int> freed{0};
  auto mainThread = [&] {
    for (int i = 0; i < kRounds; ++i) {
      kwVertexArray* a = device->createVertexArray(3, format, KW_GFX_DRAW_TRIANGLES, true);
      if (a == nullptr) continue;
      made.fetch_add(1);
      device->releaseVertexArray(a);
      freed.fetch_add(1);
      device->_dynamicVertexBufferOffset = 0;
    }
  };
  auto drawThread = [&] {
    for (int i = 0; i < kRounds; ++i) {
      kwVertexArray* a = device->createVertexArray(3, loaded, KW_GFX_DRAW_TRIANGLES, false);
      if (a == nullptr) continue;
      made.fetch_add(1);
      device->releaseVertexArray(a);
      freed.fetch_add(1);
    }
  };
  std::thread one(mainThread);
  std::thread two(drawThread);
  one.join();
  two.join();
  EXPECT_EQ(made.load(), 2 * kRounds);
  EXPECT_EQ(freed.load(), made.load());
  EXPECT_EQ(device->_vertexArrays->getAllocatedCount(), 0u);
  format->release();
  loaded->release();
  Core::kwObjectRelease(device);
  kwResetGlDispatch();
}

}  // namespace
}  // namespace Gfx
