/*
 * Runs two parts of the device layer from several threads and compares the results once the
 * threads are done. The first test drives one device from two threads over a null OpenGL ES
 * dispatch; the second submits sorting jobs under one shared counter, waits for it, and then reads
 * the index arrays.
 */
#include <atomic>
#include <thread>
#include <vector>

#include "core/runtime/threads/job_queue.h"
#include "gfx/device/intra_mesh_sort.h"
#include "tests/gfx/gfx_fixture.h"

// The texture pool is shared by the main thread and the draw thread, which
// may both make and delete textures; the sorting job runs on job-queue
// workers, each batch on its own index array.

namespace Gfx {
namespace {

TEST_F(GfxTest, TwoThreadsMakeAndDeleteTextures) {
  kwInstallGlDispatch(kwGetNullGlDispatch());
  auto* device = static_cast<kwVisualContext*>(kwPlatformVisualContext::getClassMetaSafe()->createInstance(nullptr));
  ASSERT_NE(device, nullptr);
  kwMetaImage* format = kwMetaImageInfo::getMetaImage(Core::kwStringRef("r8g8b8a8_quern"));
  ASSERT_NE(format, nullptr);
  constexpr int kRounds = 300;
  std::atomic<int> made{0};
  auto work = [&] {
    for (int i = 0; i < kRounds; ++i) {
      const int handle = device->createTexture(8, 8, 1, format, KW_GFX_TEXTURE_SOURCE_IMAGE, KW_GFX_MULTISAMPLE_NONE, 1, 1);
      // A failed creation is skipped instead of asserted on, and shows up as a total below 600
      // after the joins.
      if (handle < 0) continue;
      made.fetch_add(1);
      device->deleteTexture(handle);
    }
  };
  std::thread one(work);
  std::thread two(work);
  one.join();
  two.join();
  EXPECT_EQ(made.load(), 2 * kRounds);
  EXPECT_EQ(device->_textures->getAllocatedCount(), 0u);
  Core::kwObjectRelease(device);
  kwResetGlDispatch();
}

TEST(IntraMeshSortThreads, BatchesSortOnTheJobQueue) {
  Core::jqSettings settings;
  settings.processorMask = 3;
  settings.batchDataHeapSize = 256;
  ASSERT_EQ(Core::jqInit(&settings), 0);
  Core::jqStart(&settings);
  // Eight batches of 50 triangles at increasing distance, sorted farthest
  // first.
  constexpr int kBatches = 8;
  constexpr int kTriangles = 50;
  std::vector<float> positions;
  for (int t = 0; t < kTriangles; ++t) {
    // All three corners of triangle t sit at x = t, so the whole triangle has a single distance to
    // sort by.
    for (int c = 0; c < 3; ++c) positions.insert(positions.end(), {static_cast<float>(t), 0.0f, 0.0f});
  }
  std::vector<std::vector<uint16_t>> indices(kBatches);
  int32_t counter = 0;
  for (int b = 0; b < kBatches; ++b) {
    for (int i = 0; i < kTriangles * 3; ++i) indices[b].push_back(static_cast<uint16_t>(i));
    kwIntraMeshSortJobData job{};
    // The job holds raw pointers into positions and indices[b], so neither may be resized or
    // destroyed before jqWait returns.
    job._positionBase = reinterpret_cast<const uint8_t*>(positions.data());
    job._positionStride = 12;
    job._indices = indices[b].data();
    job._indexCount = static_cast<uint32_t>(indices[b].size());
    job._primitiveType = KW_GFX_DRAW_TRIANGLES;
    job._sortMode = 0;
    ASSERT_EQ(Core::jqSubmit(kwGetIntraMeshSortJobType(), &job, sizeof job, &counter), 0);
  }
  Core::jqWait(&counter);
  for (int b = 0; b < kBatches; ++b) {
    // Triangle 49 holds indices 147 to 149 and comes first; triangle 0 ends the array with index
    // 2.
    EXPECT_EQ(indices[b][0], (kTriangles - 1) * 3);
    EXPECT_EQ(indices[b].back(), 2);
  }
  Core::jqStop();
  Core::jqShutdown();
}

}  // namespace
}  // namespace Gfx
