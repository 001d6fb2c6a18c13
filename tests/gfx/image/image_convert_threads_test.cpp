#include <thread>
#include <vector>

#include "core/runtime/memory/memory_pool.h"
#include "core/runtime/memory/pool_ids.h"
#include "tests/gfx/image/image_test_helpers.h"

// The first conversion of the run builds the conversion graph; two threads
// that make it at once, each on its own images, both get the graph whole.

namespace Gfx {
namespace {

using ImageConvertThreadsTest = ImageTest;

TEST_F(ImageConvertThreadsTest, TwoFirstConversionsAtOnceBothSucceed) {
  kwCanonicalColorImagePlugin::getClassMetaSafe();
  kwPlatformColorImagePlugin::getClassMetaSafe();
  // Both threads take their working copies from the "Image" pool.
  ASSERT_EQ(Core::kwGetMemoryPool(Core::kwPoolIdImage)->setThreadSafe(true), 0);
  constexpr int kThreads = 2;
  constexpr int kImages = 8;
  std::vector<std::vector<kwImage2*>> images(kThreads);
  for (auto& list : images) {
    for (int i = 0; i < kImages; ++i) list.push_back(makeImage("r8g8b8a8", 2, 1, {255, 0, 0, 255, 0, 0, 255, 255}));
  }
  // Red in the low five bits, blue in the high five.
  kwMetaImage* target = format("r5g6b5");
  std::vector<int> failures(kThreads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (kwImage2* image : images[t]) failures[t] += image->convert(target) != 0;
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) {
    EXPECT_EQ(failures[t], 0) << t;
    for (kwImage2* image : images[t]) {
      EXPECT_EQ(image->getFormat(), target);
      EXPECT_EQ(bytesOf(image), (std::vector<uint8_t>{0x1F, 0x00, 0x00, 0xF8}));
    }
  }
}

}  // namespace
}  // namespace Gfx
