#include "render/scene/render_package_builder.h"

#include <gtest/gtest.h>

#include <vector>

#include "render/attrs/matrix_attrs.h"
#include "render/scene/attr_stack_manager.h"
#include "render/scene/traversal.h"
#include "tests/gfx/gfx_fixture.h"

namespace Sg {
namespace {

constexpr int kStacks = 5;

class RenderPackages : public Gfx::GfxTest {
 protected:
  void SetUp() override {
    GfxTest::SetUp();
    manager = static_cast<kwAttrStackManager*>(kwAttrStackManager::getClassMetaSafe()->createInstance(nullptr));
    manager->_numAttrStacks = kStacks;
    manager->_attrDefaults.assign(kStacks, nullptr);
    for (int i = 1; i < kStacks; ++i) {
      defaults.push_back(attr());
      manager->_attrDefaults[static_cast<size_t>(i)] = defaults.back();
    }
    attrs.initialize(kwTraversal::getHeap(), 1024);
    packages.initialize(kwTraversal::getHeap(), 1024);
    ASSERT_TRUE(builder.init(manager, &attrs, &packages));
  }
  void TearDown() override {
    builder.drop();
    attrs.reset();
    packages.reset();
    for (Attrs::kwAttr* a : owned) a->release();
    manager->release();
    GfxTest::TearDown();
  }
  Attrs::kwAttr* attr() {
    owned.push_back(
        static_cast<Attrs::kwAttr*>(Attrs::kwModelViewMatrixAttr::getClassMetaSafe()->createInstance(nullptr)));
    return owned.back();
  }
  struct Package {
    kwSorter* sorter;
    bool marker;
    uint32_t renderType;
    std::vector<kwRenderPackageStateRecord> states;
    std::vector<const void*> items;
    uint32_t key;
  };
  std::vector<Package> readAll() {
    packages.closeBlock();
    attrs.closeBlock();
    packages._readHead = packages._readChunkBegin = packages._readChunkEnd = nullptr;
    std::vector<Package> out;
    kwSorter* current = nullptr;
    for (;;) {
      kwSorter* sorter = current;
      Package p{};
      kwRenderPackageHeader header{};
      if (!kwRenderPackageBuilder::readPackage(&packages, &sorter, &p.renderType, &header)) break;
      p.marker = sorter != current || (out.empty() && sorter != nullptr);
      current = p.sorter = sorter;
      p.states.assign(header.records, header.records + header.stateCount);
      auto* items = reinterpret_cast<const kwRenderPackageItemRecord*>(header.records + header.stateCount);
      for (int i = 0; i < header.itemCount; ++i) p.items.push_back(items[i].item);
      p.key = header.sortKey;
      out.push_back(p);
    }
    return out;
  }
  bool write(std::vector<const void*> items, uint32_t type = RENDER_TYPE_OPAQUE, kwSorter* sorter = nullptr,
             uint32_t key = 0) {
    return builder.writeRenderPackage(items.data(), items.data() + items.size(), type, key, sorter);
  }
  kwAttrStackManager* manager = nullptr;
  std::vector<Attrs::kwAttr*> owned;
  std::vector<Attrs::kwAttr*> defaults;
  Core::kwStream attrs;
  Core::kwStream packages;
  kwRenderPackageBuilder builder;
  int itemA = 0, itemB = 0;
};

TEST_F(RenderPackages, PushesAndPopsAppearOnlyWhileTheyDifferFromTheDefault) {
  Attrs::kwAttr* a = attr();
  Attrs::kwAttr* c = attr();
  builder.pushAttr(a, 1, false);
  builder.pushAttr(c, 3, true);
  builder.setDirtyIncrement(2, 0);
  builder.pushAttr(attr(), 2, false);  // an ignored stack
  EXPECT_EQ(builder.getDirtyCount(), 2);
  ASSERT_TRUE(write({&itemA}, RENDER_TYPE_OPAQUE, nullptr, 77));
  builder.popAttr(2);
  builder.popToMark(1);  // the accumulated push on 3
  builder.popAttr(1);
  EXPECT_EQ(builder.getPushDepth(), 0);
  EXPECT_EQ(builder.getDirtyCount(), 2) << "back at the defaults, still listed until the next package";
  ASSERT_TRUE(write({&itemB}));
  EXPECT_EQ(builder.getDirtyCount(), 0) << "dropped from the list";
  builder.pushAttr(a, 1, false);
  EXPECT_EQ(builder.getDirtyCount(), 1) << "and re-armed";
  builder.popAttr(1);

  const std::vector<Package> got = readAll();
  ASSERT_EQ(got.size(), 2u);
  ASSERT_EQ(got[0].states.size(), 2u);
  EXPECT_EQ(got[0].states[0].attr, a);
  EXPECT_EQ(got[0].states[0].stack, 1);
  EXPECT_EQ(got[0].states[0].accumulated, 0);
  EXPECT_EQ(got[0].states[1].attr, c);
  EXPECT_EQ(got[0].states[1].stack, 3);
  EXPECT_EQ(got[0].states[1].accumulated, 1);
  EXPECT_EQ(got[0].items, std::vector<const void*>{&itemA});
  EXPECT_EQ(got[0].key, 77u);
  EXPECT_TRUE(got[1].states.empty());
  EXPECT_EQ(builder.getEffectiveValue(1), defaults[0]);
}

TEST_F(RenderPackages, ManyItemsSplitIntoPackagesOfSixtyFourWithTheSameState) {
  Attrs::kwAttr* a = attr();
  builder.pushAttr(a, 4, false);
  std::vector<const void*> items(130);
  for (size_t i = 0; i < items.size(); ++i) items[i] = &items[i];
  ASSERT_TRUE(write(items, RENDER_TYPE_TRANSPARENT));
  const std::vector<Package> got = readAll();
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0].items.size(), 64u);
  EXPECT_EQ(got[1].items.size(), 64u);
  EXPECT_EQ(got[2].items.size(), 2u);
  EXPECT_EQ(got[2].items[1], &items[129]);
  for (const Package& p : got) {
    EXPECT_EQ(p.renderType, uint32_t{RENDER_TYPE_TRANSPARENT});
    ASSERT_EQ(p.states.size(), 1u);
    EXPECT_EQ(p.states[0].attr, a);
    EXPECT_EQ(p.states[0].stack, 4);
  }
  builder.popAttr(4);
}

TEST_F(RenderPackages, OneMarkerPerRunOfOneSorterAndDisabledTypesWriteNothing) {
  auto* first = reinterpret_cast<kwSorter*>(&itemA);
  auto* second = reinterpret_cast<kwSorter*>(&itemB);
  ASSERT_TRUE(write({&itemA}, RENDER_TYPE_OPAQUE, first));
  ASSERT_TRUE(write({&itemA}, RENDER_TYPE_OPAQUE, first));
  builder._renderTypeEnabled[RENDER_TYPE_ALPHATEST] = false;
  EXPECT_TRUE(write({&itemB}, RENDER_TYPE_ALPHATEST, second)) << "disabled: true, nothing written";
  ASSERT_TRUE(write({&itemB}, RENDER_TYPE_OPAQUE, second));
  EXPECT_EQ(builder._packageCount, 3);
  const std::vector<Package> got = readAll();
  ASSERT_EQ(got.size(), 3u);
  EXPECT_TRUE(got[0].marker);
  EXPECT_EQ(got[0].sorter, first);
  EXPECT_FALSE(got[1].marker);
  EXPECT_TRUE(got[2].marker);
  EXPECT_EQ(got[2].sorter, second);
}

TEST_F(RenderPackages, PackagesAndMarkersReadBackWholeAcrossManyBlocks) {
  // Enough packages (a sorter change every seventh) that both streams run
  // through many blocks; every record must come back as written.
  auto* first = reinterpret_cast<kwSorter*>(&itemA);
  auto* second = reinterpret_cast<kwSorter*>(&itemB);
  Attrs::kwAttr* a = attr();
  Attrs::kwAttr* b = attr();
  builder.pushAttr(a, 1, false);
  constexpr int kCount = 300;
  std::vector<int> items(kCount);
  for (int i = 0; i < kCount; ++i) {
    if (i % 2 == 1) builder.pushAttr(b, 2, false);
    ASSERT_TRUE(write({&items[static_cast<size_t>(i)]}, static_cast<uint32_t>(i % 3), (i / 7) % 2 == 0 ? first : second,
                      static_cast<uint32_t>(1000 + i)));
    if (i % 2 == 1) builder.popAttr(2);
  }
  builder.popAttr(1);
  const std::vector<Package> got = readAll();
  ASSERT_EQ(got.size(), static_cast<size_t>(kCount));
  for (int i = 0; i < kCount; ++i) {
    const Package& p = got[static_cast<size_t>(i)];
    SCOPED_TRACE(i);
    EXPECT_EQ(p.sorter, (i / 7) % 2 == 0 ? first : second);
    EXPECT_EQ(p.marker, i % 7 == 0);
    EXPECT_EQ(p.renderType, static_cast<uint32_t>(i % 3));
    EXPECT_EQ(p.key, static_cast<uint32_t>(1000 + i));
    EXPECT_EQ(p.items, std::vector<const void*>{&items[static_cast<size_t>(i)]});
    ASSERT_EQ(p.states.size(), i % 2 == 1 ? 2u : 1u) << "a stack back at its default writes nothing";
    EXPECT_EQ(p.states[0].attr, a);
    if (i % 2 == 1) {
      EXPECT_EQ(p.states[1].attr, b);
    }
  }
}

TEST_F(RenderPackages, APushPastTheFixedNodesIsRefusedOnce) {
  Attrs::kwAttr* a = attr();
  for (int i = 0; i < kStackNodeCount; ++i) builder.pushAttr(a, 1 + i % (kStacks - 1), i % 2 == 0);
  EXPECT_FALSE(builder.isOutOfMemory());
  {
    Core::kwReportCapture capture;
    builder.pushAttr(a, 1, false);
    builder.pushAttr(a, 2, true);
    EXPECT_EQ(capture.count(Core::kError), 1);
  }
  EXPECT_TRUE(builder.isOutOfMemory());
  EXPECT_EQ(builder.getPushDepth(), kStackNodeCount);
  builder.popToMark(0);
  EXPECT_EQ(builder.getPushDepth(), 0);
  for (int i = 1; i < kStacks; ++i) EXPECT_EQ(builder.getEffectiveValue(i), defaults[static_cast<size_t>(i) - 1]);
}

TEST_F(RenderPackages, UnwindingUndoesOnePushPerDirtyStack) {
  Attrs::kwAttr* a = attr();
  Attrs::kwAttr* b = attr();
  builder.pushAttr(a, 1, false);
  builder.pushAttr(b, 1, false);
  builder.pushAttr(a, 2, true);
  builder.unwindDirtyStacks();
  EXPECT_EQ(builder.getEffectiveValue(1), a);
  EXPECT_EQ(builder.getEffectiveValue(2), defaults[1]);
  builder.popAttr(1);
  EXPECT_EQ(builder.getEffectiveValue(1), defaults[0]);
  EXPECT_EQ(builder.getPushDepth(), 0);
}

// Rewinding puts back only the stacks it saw change: after pushes left
// outstanding (a walk that stopped early), a dirty increment set and a
// package written, every stack and the output state match a fresh init.
TEST_F(RenderPackages, ARewoundBuilderIsTheSameAsANewOne) {
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round == 0 ? "after init" : "after a rewind");
    Attrs::kwAttr* a = attr();
    builder.pushAttr(a, 1, false);
    builder.pushAttr(a, 3, true);
    builder.setDirtyIncrement(4, 0);
    ASSERT_TRUE(write({&itemA}));
    builder.pushAttr(attr(), 1, false);
    builder.popAttr(1);
    builder.rewind();
    kwRenderPackageBuilder fresh;
    ASSERT_TRUE(fresh.init(manager, nullptr, nullptr));
    ASSERT_EQ(builder._stacks.size(), fresh._stacks.size());
    for (size_t i = 0; i < fresh._stacks.size(); ++i) {
      SCOPED_TRACE(testing::Message() << "stack " << i);
      const kwRenderPackageBuilder::StackEntry& got = builder._stacks[i];
      const kwRenderPackageBuilder::StackEntry& want = fresh._stacks[i];
      // An entry with nothing pushed names itself.
      EXPECT_EQ(got.saved, reinterpret_cast<const kwRenderPackageBuilder::StackNode*>(&got));
      EXPECT_EQ(got.accumulated, reinterpret_cast<const kwRenderPackageBuilder::StackNode*>(&got));
      EXPECT_EQ(got.value, want.value);
      EXPECT_EQ(got.baseline, want.baseline);
      EXPECT_EQ(got.dirtyIncrement, want.dirtyIncrement);
      EXPECT_EQ(got.rearm, want.rearm);
      EXPECT_EQ(got.flag, want.flag);
      EXPECT_EQ(got.touched, 0);
    }
    EXPECT_EQ(builder.getDirtyCount(), 0);
    EXPECT_EQ(builder.getPushDepth(), 0);
    EXPECT_EQ(builder._packageCount, 0);
    EXPECT_FALSE(builder.isOutOfMemory());
    // Every node is free again, and each stack takes a push.
    int free = 0;
    for (const kwRenderPackageBuilder::StackNode* n = builder._freeNodes; n != nullptr; n = n->next) ++free;
    EXPECT_EQ(free, kStackNodeCount);
    fresh.drop();
    builder._outputAttrs = &attrs;
    builder._outputPackages = &packages;
    builder.pushAttr(a, 2, false);
    EXPECT_EQ(builder.getDirtyCount(), 1) << "a rewound stack is listed by its next change";
    builder.popAttr(2);
  }
}

}  // namespace
}  // namespace Sg
