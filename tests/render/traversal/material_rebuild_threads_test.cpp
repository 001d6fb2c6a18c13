/*
 * Lets four threads call the rebuild on the same eight materials at once, then checks through a
 * shared counter that each material was rebuilt once rather than once per thread.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "core/object/registration/class_registration.h"
#include "render/scene/material_classes.h"
#include "render/traversal/common_traversal.h"
#include "tests/gfx/gfx_fixture.h"

// Material rebuilds serialised by the material lock: threads that meet the
// same dirty material rebuild it once.

namespace Sg {

// Counts its rebuilds.
class kwCountingMaterial : public kwFxMaterial {
  KW_CLASS(kwCountingMaterial, kwFxMaterial, KW_NO_FIELDS)
  kwCountingMaterial() = default;
  void updateInstanceAttrs() override {
    rebuilds.fetch_add(1);
    kwFxMaterial::updateInstanceAttrs();
  }
  inline static std::atomic<int> rebuilds{0};
};
KW_REGISTER_CLASS(kwCountingMaterial, KW_NO_FIELDS)

namespace {

class MaterialRebuild : public Gfx::GfxTest {};

TEST_F(MaterialRebuild, ThreadsMeetingADirtyMaterialRebuildItOnce) {
  constexpr int kMaterials = 8;
  constexpr int kThreads = 4;
  std::vector<kwCountingMaterial*> materials;
  for (int i = 0; i < kMaterials; ++i) {
    materials.push_back(
        static_cast<kwCountingMaterial*>(kwCountingMaterial::getClassMetaSafe()->createInstance(nullptr)));
  }
  // The counter is static, so it is zeroed after creation and before any thread starts.
  kwCountingMaterial::rebuilds = 0;
  std::atomic<int> ready{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // `t` is copied because the loop changes it while earlier threads run.
    threads.emplace_back([&, t] {
      ready.fetch_add(1);
      // Spins until all four threads have arrived, so their rebuild calls overlap.
      while (ready.load() < kThreads) {
      }
      // Each thread starts one material further on and wraps: thread 3 visits 3 to 7, then 0 to 2.
      for (int i = 0; i < kMaterials; ++i) kwRebuildMaterial(materials[static_cast<size_t>((i + t) % kMaterials)]);
    });
  }
  for (std::thread& thread : threads) thread.join();
  // 32 calls, 8 rebuilds.
  EXPECT_EQ(kwCountingMaterial::rebuilds.load(), kMaterials);
  for (kwCountingMaterial* m : materials) {
    EXPECT_FALSE(m->isDirty());
    EXPECT_EQ(m->_renderState->getCount(), 8);
    m->release();
  }
}

}  // namespace
}  // namespace Sg
