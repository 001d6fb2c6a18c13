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

// While drawing is threaded the draw thread owns the device: the transient
// arrays it makes (blended copies) get pooled buffer objects, and only the
// main thread's arrays take room in the dynamic area; both land in the
// frame's release list.
TEST_F(GfxTest, TheDeviceOwnersTransientArraysTakeNoRoomInTheDynamicArea) {
  kwInstallGlDispatch(kwGetNullGlDispatch());
  auto* device = static_cast<kwPlatformVisualContext*>(kwPlatformVisualContext::getClassMetaSafe()->createInstance(nullptr));
  ASSERT_NE(device, nullptr);
  kwVertexFormat* format = Vx::makeFormat({{KW_VERTEX_TYPE_FLOAT3, KW_VERTEX_USAGE_POSITION}});
  ASSERT_EQ(format->setPlatformFormat(Vx::quern()), Keel::kSuccess);
  kwVertexFormat* blended = Vx::makeFormat({{KW_VERTEX_TYPE_FLOAT3, KW_VERTEX_USAGE_POSITION}});
  ASSERT_EQ(blended->setPlatformFormat(Vx::quern()), Keel::kSuccess);
  device->_isThreaded = true;
  kwVertexArray::_maxActiveAttributes = 16;
  constexpr int kArrays = 24;  // both within the device's pool of 64 arrays
  std::vector<kwVertexArray*> mine;
  std::vector<kwVertexArray*> drawn;
  std::atomic<bool> owned{false};
  std::thread drawThread([&] {
    device->_deviceOwner = kwBaseVisualContext::getCurrentThreadId();
    owned.store(true, std::memory_order_release);
    for (int i = 0; i < kArrays; ++i) {
      if (kwVertexArray* a = device->createVertexArray(4, blended, KW_GFX_DRAW_TRIANGLE_STRIP, true)) drawn.push_back(a);
    }
  });
  while (!owned.load(std::memory_order_acquire)) std::this_thread::yield();
  for (int i = 0; i < kArrays; ++i) {
    if (kwVertexArray* a = device->createVertexArray(3, format, KW_GFX_DRAW_TRIANGLES, true)) mine.push_back(a);
  }
  drawThread.join();
  ASSERT_EQ(mine.size(), static_cast<size_t>(kArrays));
  ASSERT_EQ(drawn.size(), static_cast<size_t>(kArrays));
  EXPECT_EQ(device->_dynamicVertexArrays[0]->getCount(), 2 * kArrays);
  EXPECT_EQ(device->_dynamicVertexCount, kArrays * 3 + kArrays * 4);
  // The main thread's arrays lie one after another in the dynamic area.
  uint32_t end = 0;
  for (kwVertexArray* a : mine) {
    EXPECT_EQ(a->_bufferObject, device->_glDynamicVbo);
    EXPECT_GE(a->_bufferOffset, end);
    end = a->_bufferOffset + a->_size;
  }
  EXPECT_EQ(device->_dynamicVertexBufferOffset, end);
  for (kwVertexArray* a : drawn) EXPECT_NE(a->_bufferObject, device->_glDynamicVbo);
  for (kwVertexArray* a : mine) device->releaseVertexArray(a);
  for (kwVertexArray* a : drawn) device->releaseVertexArray(a);
  EXPECT_EQ(device->_dynamicVertexArrays[0]->getCount(), 0);
  format->release();
  blended->release();
  Core::kwObjectRelease(device);
  kwResetGlDispatch();
}

}  // namespace
}  // namespace Gfx
