/*
 * Pushes attributes onto the stacks of a kwRenderPackageBuilder, writes packages and checks the
 * result. Some tests decode the package stream again through readAll; others compare the builder's
 * internal tables with those of a second builder set up beside it. The fixture supplies a
 * hand-filled stack manager, one stream for attribute state and one for packages, and it keeps the
 * attributes alive until the test has ended. A test does its pushes and writes first and reads
 * last, because readAll closes the open blocks of both streams.
 */
#include "render/scene/render_package_builder.h"

#include <gtest/gtest.h>

#include <vector>

#include "render/attrs/matrix_attrs.h"
#include "render/scene/attr_stack_manager.h"
#include "render/scene/traversal.h"
#include "tests/gfx/gfx_fixture.h"

namespace Sg {
namespace {

// Stacks 1 to 4 get a default attribute and stack 0 stays null, so the default of stack i is found
// at defaults[i - 1].
constexpr int kStacks = 5;

class RenderPackages : public Gfx::GfxTest {
 protected:
  void SetUp() override {
    GfxTest::SetUp();
    // createInstance hands back a reference that TearDown releases. The manager's tables are
    // filled by hand before the builder is given the manager, so the tests know which attribute is
    // the default of which stack.
    manager = static_cast<kwAttrStackManager*>(kwAttrStackManager::getClassMetaSafe()->createInstance(nullptr));
    manager->_numAttrStacks = kStacks;
    manager->_attrDefaults.assign(kStacks, nullptr);
    for (int i = 1; i < kStacks; ++i) {
      // The entry in defaults is a second pointer to an attribute that owned already holds.
      // TearDown must release through owned alone, or the defaults would be released twice.
      defaults.push_back(attr());
      manager->_attrDefaults[static_cast<size_t>(i)] = defaults.back();
    }
    attrs.initialize(kwTraversal::getHeap(), 1024);
    packages.initialize(kwTraversal::getHeap(), 1024);
    ASSERT_TRUE(builder.init(manager, &attrs, &packages));
  }
  // The order matters: the builder goes first, while the streams, attributes and manager it was
  // given still exist. The base class comes last, mirroring SetUp.
  void TearDown() override {
    builder.drop();
    attrs.reset();
    packages.reset();
    for (Attrs::kwAttr* a : owned) a->release();
    manager->release();
    GfxTest::TearDown();
  }
  // The fixture owns the result and releases it once in TearDown, so a test must not release it.
  // All attributes share one class, which does no harm because pushAttr is told the stack number
  // explicitly.
  Attrs::kwAttr* attr() {
    owned.push_back(
        static_cast<Attrs::kwAttr*>(Attrs::kwModelViewMatrixAttr::getClassMetaSafe()->createInstance(nullptr)));
    return owned.back();
  }
  // One package copied out of the stream. States and item pointers are copied into vectors, so the
  // checks don't depend on the header's pointers into stream memory.
  struct Package {
    kwSorter* sorter;
    bool marker;
    uint32_t renderType;
    std::vector<kwRenderPackageStateRecord> states;
    std::vector<const void*> items;
    uint32_t key;
  };
  // Decodes packages until readPackage returns false. The open blocks are closed first so that the
  // last records written can be read as well.
  std::vector<Package> readAll() {
    packages.closeBlock();
    attrs.closeBlock();
    // With the three read pointers null the stream has no current position, and reading starts at
    // the first package.
    packages._readHead = packages._readChunkBegin = packages._readChunkEnd = nullptr;
    std::vector<Package> out;
    kwSorter* current = nullptr;
    for (;;) {
      // The sorter goes in as the one in force and comes back changed when the stream holds a
      // marker for a new one. A package without a marker therefore inherits the sorter of the
      // package before it.
      kwSorter* sorter = current;
      Package p{};
      kwRenderPackageHeader header{};
      if (!kwRenderPackageBuilder::readPackage(&packages, &sorter, &p.renderType, &header)) break;
      // The marker is inferred from a change of sorter between two packages. Sorters first, first,
      // second give true, false, true, since the run starts from null.
      p.marker = sorter != current || (out.empty() && sorter != nullptr);
      current = p.sorter = sorter;
      p.states.assign(header.records, header.records + header.stateCount);
      // Item records lie directly behind the state records, so their address depends on
      // stateCount: with two states the items begin at records + 2.
      auto* items = reinterpret_cast<const kwRenderPackageItemRecord*>(header.records + header.stateCount);
      for (int i = 0; i < header.itemCount; ++i) p.items.push_back(items[i].item);
      p.key = header.sortKey;
      out.push_back(p);
    }
    return out;
  }
  // Passes the items as a begin and end pointer. Note the argument order: this helper takes the
  // sorter before the key, while writeRenderPackage takes the key first. A true result doesn't
  // prove that a package was written, because a disabled render type also returns true.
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
  // Only the addresses of these two matter. They serve as items and, cast, as sorters, and the
  // tests compare them as plain pointers.
  int itemA = 0, itemB = 0;
};

TEST_F(RenderPackages, PushesAndPopsAppearOnlyWhileTheyDifferFromTheDefault) {
  Attrs::kwAttr* a = attr();
  Attrs::kwAttr* c = attr();
  builder.pushAttr(a, 1, false);
  builder.pushAttr(c, 3, true);
  // An increment of 0 keeps stack 2 from being counted as dirty, so the next push leaves the dirty
  // count at 2. That push still takes a record and must be popped like the others.
  builder.setDirtyIncrement(2, 0);
  builder.pushAttr(attr(), 2, false);  // an ignored stack
  EXPECT_EQ(builder.getDirtyCount(), 2);
  ASSERT_TRUE(write({&itemA}, RENDER_TYPE_OPAQUE, nullptr, 77));
  // Pops run in reverse order of the pushes. Three records are outstanding here, for stacks 1, 3
  // and 2, and this one removes the last.
  builder.popAttr(2);
  // A mark is a push depth. Going from depth 2 to 1 undoes exactly one push, whichever stack it
  // was on.
  builder.popToMark(1);  // the accumulated push on 3
  builder.popAttr(1);
  EXPECT_EQ(builder.getPushDepth(), 0);
  EXPECT_EQ(builder.getDirtyCount(), 2) << "back at the defaults, still listed until the next package";
  // This write does the cleaning up: it finds stacks 1 and 3 back at their defaults, writes no
  // state for them and takes them off the dirty list.
  ASSERT_TRUE(write({&itemB}));
  EXPECT_EQ(builder.getDirtyCount(), 0) << "dropped from the list";
  // Had the previous write dropped the stack without arming it again, this push would go unlisted
  // and later packages would miss its state.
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
  // Each element holds its own address, so all 130 pointers differ and a lost or repeated item
  // would show.
  std::vector<const void*> items(130);
  for (size_t i = 0; i < items.size(); ++i) items[i] = &items[i];
  ASSERT_TRUE(write(items, RENDER_TYPE_TRANSPARENT));
  const std::vector<Package> got = readAll();
  // 130 items make 64 + 64 + 2. The second item of the last package is number 64 + 64 + 1 = 129,
  // the final one.
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0].items.size(), 64u);
  EXPECT_EQ(got[1].items.size(), 64u);
  EXPECT_EQ(got[2].items.size(), 2u);
  EXPECT_EQ(got[2].items[1], &items[129]);
  // The state is written in full for every part of the split, so no part relies on the one before
  // it for its attributes.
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
  // This switches the type off for the fixture's builder alone; gtest makes a new fixture for the
  // next test.
  builder._renderTypeEnabled[RENDER_TYPE_ALPHATEST] = false;
  EXPECT_TRUE(write({&itemB}, RENDER_TYPE_ALPHATEST, second)) << "disabled: true, nothing written";
  // The skipped write above named the same sorter. If it had been remembered as current without
  // its marker being written, this package would read back under the first sorter.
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
  // Sized once and never grown, so the item addresses stay valid until they are compared.
  std::vector<int> items(kCount);
  for (int i = 0; i < kCount; ++i) {
    // Odd packages carry a second state. After the pop below, stack 2 stays listed until the next
    // write, so each even package after the first also checks that a stack back at its default is
    // left out.
    if (i % 2 == 1) builder.pushAttr(b, 2, false);
    ASSERT_TRUE(write({&items[static_cast<size_t>(i)]}, static_cast<uint32_t>(i % 3), (i / 7) % 2 == 0 ? first : second,
                      static_cast<uint32_t>(1000 + i)));
    if (i % 2 == 1) builder.popAttr(2);
  }
  builder.popAttr(1);
  const std::vector<Package> got = readAll();
  ASSERT_EQ(got.size(), static_cast<size_t>(kCount));
  // The expected values are recomputed from the index. Package 7, for example, has the second
  // sorter, a marker, type 1, key 1007 and two states.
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
  // Uses up every node while cycling through stacks 1 to 4. Even turns accumulate, so stacks 1 and
  // 3 get accumulated pushes and stacks 2 and 4 replacing ones. Taking the last node is not yet an
  // error.
  for (int i = 0; i < kStackNodeCount; ++i) builder.pushAttr(a, 1 + i % (kStacks - 1), i % 2 == 0);
  EXPECT_FALSE(builder.isOutOfMemory());
  {
    Core::kwReportCapture capture;
    // Both pushes are refused, one of each kind, but a single error is reported.
    builder.pushAttr(a, 1, false);
    builder.pushAttr(a, 2, true);
    EXPECT_EQ(capture.count(Core::kError), 1);
  }
  EXPECT_TRUE(builder.isOutOfMemory());
  // A refused push leaves no record, so popping to mark 0 undoes just the pushes that took effect.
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
  // Stack 1 holds two pushes and stack 2 holds one. One is undone on each, leaving a on stack 1,
  // the default on stack 2 and a single push for popAttr below.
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
  // The second round repeats the work on a builder that has already been rewound once, so anything
  // the first rewind left behind would show there.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round == 0 ? "after init" : "after a rewind");
    Attrs::kwAttr* a = attr();
    builder.pushAttr(a, 1, false);
    builder.pushAttr(a, 3, true);
    builder.setDirtyIncrement(4, 0);
    ASSERT_TRUE(write({&itemA}));
    // Changes stack 1 once more after the package was written, then restores it. The earlier
    // pushes on stacks 1 and 3 are still outstanding when the rewind comes.
    builder.pushAttr(attr(), 1, false);
    builder.popAttr(1);
    builder.rewind();
    kwRenderPackageBuilder fresh;
    // The streams may be null because this builder writes nothing; its stack table alone serves as
    // the expected state.
    ASSERT_TRUE(fresh.init(manager, nullptr, nullptr));
    ASSERT_EQ(builder._stacks.size(), fresh._stacks.size());
    for (size_t i = 0; i < fresh._stacks.size(); ++i) {
      SCOPED_TRACE(testing::Message() << "stack " << i);
      const kwRenderPackageBuilder::StackEntry& got = builder._stacks[i];
      const kwRenderPackageBuilder::StackEntry& want = fresh._stacks[i];
      // An entry with nothing pushed names itself.
      EXPECT_EQ(got.saved, reinterpret_cast<const kwRenderPackageBuilder::StackNode*>(&got));
      // The end of a stack's node list is the entry's own address, not null. The two builders
      // therefore hold different pointers here, and each value has to be checked against its own
      // entry instead of against want.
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
    // The streams are set again after the rewind so that the next round has somewhere to write.
    builder._outputAttrs = &attrs;
    builder._outputPackages = &packages;
    builder.pushAttr(a, 2, false);
    EXPECT_EQ(builder.getDirtyCount(), 1) << "a rewound stack is listed by its next change";
    builder.popAttr(2);
  }
}

// A list pushed whole (and popped to its mark) leaves every stack, record,
// dirty and touched entry as its attributes pushed and popped one at a time
// do: null entries, classes without stacks, units past the last stack, a
// stack the walk switched off, accumulated lists, and lists that run into
// the record limit (refused, reported once, the same on both sides).
TEST_F(RenderPackages, AListPushedWholeIsItsAttributesPushedOneByOne) {
  Attrs::kwAttr* probe = attr();
  const int index = probe->_cachedAttrIndex;
  ASSERT_GE(index, 0);
  // The table maps a class index to its first stack. It ends right after the probe's class, and
  // the zero entries before it stand for classes without stacks.
  std::vector<int16_t> table(static_cast<size_t>(index) + 1, 0);
  table[static_cast<size_t>(index)] = 1;  // the class's stacks: 1 to 4
  manager->_attrStackIndexTable = table;
  // The unit is added to the class's first stack, so unit 0 goes to stack 1 and unit 3 to stack 4.
  // Unit -1 gives 0 and unit 4 gives 5, both outside the usable range.
  auto withUnit = [&](int unit) {
    Attrs::kwAttr* a = attr();
    a->_cachedUnitID = static_cast<int16_t>(unit);
    return a;
  };
  Attrs::kwAttr* noClass = attr();
  noClass->_cachedAttrIndex = static_cast<int16_t>(index + 3);  // past the table
  Attrs::kwAttr* noIndex = attr();
  noIndex->_cachedAttrIndex = -1;
  std::vector<Attrs::kwAttr*> items = {withUnit(0), nullptr,     withUnit(2), noClass, withUnit(4) /* stack 5 */,
                                       withUnit(1), withUnit(-1) /* stack 0 */, noIndex, withUnit(2), withUnit(3)};
  auto* list = static_cast<Attrs::kwAttrList*>(Attrs::kwAttrList::getClassMetaSafe()->createInstance(nullptr));
  for (Attrs::kwAttr* a : items) list->append(a);
  const std::vector<uint8_t> switchedOff = {0, 0, 0, 1, 0};  // stack 3
  struct Case {
    const char* name;
    bool accumulate;
    bool off;
    int before;  // pushes outstanding first
  };
  // The fourth case leaves four records for the list's five usable entries, so the limit is hit in
  // the middle of the list. The fifth case leaves none, so the whole list is refused.
  const Case cases[] = {{"replacing", false, false, 0},
                        {"accumulated", true, false, 3},
                        {"a stack switched off", false, true, 1},
                        {"at the record limit", false, false, kPushRecordCount - 4},
                        {"past the record limit", true, false, kPushRecordCount}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    kwRenderPackageBuilder one;
    ASSERT_TRUE(one.init(manager, nullptr, nullptr));
    // The fixture's builder is reused for all cases and must start each one as clean as the newly
    // made one.
    builder.rewind();
    builder._outputAttrs = &attrs;
    builder._outputPackages = &packages;
    kwRenderPackageBuilder* both[2] = {&builder, &one};
    int marks[2] = {0, 0};
    int errors[2] = {0, 0};
    for (int side = 0; side < 2; ++side) {
      kwRenderPackageBuilder& b = *both[side];
      if (c.off) b._switchedOffStacks = &switchedOff;
      Core::kwReportCapture capture;
      for (int i = 0; i < c.before; ++i) b.pushAttr(probe, 1 + i % 4, i % 3 == 0);
      if (side == 0) {
        marks[side] = b.pushAttrList(list, c.accumulate);
      } else {
        // pushAttrList returns the depth from before its first push. The other side notes the same
        // value by hand, so that both can be popped to their mark.
        marks[side] = b.getPushDepth();
        for (Attrs::kwAttr* a : items) {
          const int stack = manager->getStackIndex(a);
          if (stack > 0) b.pushAttr(a, stack, c.accumulate);
        }
      }
      errors[side] = capture.count(Core::kError);
    }
    EXPECT_EQ(marks[0], marks[1]);
    EXPECT_EQ(errors[0], errors[1]);
    // A failed ASSERT in here leaves the lambda, not the test, so the pops and the reset of the
    // shared pointer still run.
    auto expectSame = [&](const char* when) {
      SCOPED_TRACE(when);
      ASSERT_EQ(builder.getPushDepth(), one.getPushDepth());
      ASSERT_EQ(builder.getDirtyCount(), one.getDirtyCount());
      EXPECT_EQ(builder.isOutOfMemory(), one.isOutOfMemory());
      for (int i = 0; i < builder.getPushDepth(); ++i) EXPECT_EQ(builder._records[i], one._records[i]) << "record " << i;
      for (int i = 0; i < builder.getDirtyCount(); ++i) EXPECT_EQ(builder._dirty[i], one._dirty[i]) << "dirty " << i;
      ASSERT_EQ(builder._touchedCount, one._touchedCount);
      for (int i = 0; i < builder._touchedCount; ++i) EXPECT_EQ(builder._touched[i], one._touched[i]);
      for (int stack = 0; stack < kStacks; ++stack) {
        SCOPED_TRACE(testing::Message() << "stack " << stack);
        EXPECT_EQ(builder.getEffectiveValue(stack), one.getEffectiveValue(stack));
        EXPECT_EQ(builder._stacks[stack].value, one._stacks[stack].value);
        EXPECT_EQ(builder._stacks[stack].dirtyIncrement, one._stacks[stack].dirtyIncrement);
        EXPECT_EQ(builder._stacks[stack].touched, one._stacks[stack].touched);
        // Packs two list lengths into one number: a saved node counts 1 and an accumulated node
        // 1000. Two saved and three accumulated nodes give 3002.
        int depth[2] = {0, 0};
        for (int side = 0; side < 2; ++side) {
          const kwRenderPackageBuilder::StackEntry& e = both[side]->_stacks[stack];
          for (const kwRenderPackageBuilder::StackNode* n = e.saved;
               n != reinterpret_cast<const kwRenderPackageBuilder::StackNode*>(&e); n = n->next)
            ++depth[side];
          for (const kwRenderPackageBuilder::StackNode* n = e.accumulated;
               n != reinterpret_cast<const kwRenderPackageBuilder::StackNode*>(&e); n = n->next)
            depth[side] += 1000;
        }
        EXPECT_EQ(depth[0], depth[1]);
      }
    };
    expectSame("pushed");
    if (c.before == 0) {
      EXPECT_EQ(builder.getPushDepth(), 5) << "stacks 1, 3, 2, 3, 4";
    }
    // Of the five usable entries the two for stack 3 drop out, leaving stacks 1, 2 and 4 on top of
    // the one earlier push.
    if (c.off) {
      EXPECT_EQ(builder.getPushDepth(), 1 + 3) << "stack 3 switched off";
    }
    builder.popToMark(marks[0]);
    one.popToMark(marks[1]);
    expectSame("popped to the mark");
    builder.popToMark(0);
    one.popToMark(0);
    expectSame("popped whole");
    // The pointer refers to a local vector, so it must be cleared before the test ends and the
    // fixture drops the builder.
    builder._switchedOffStacks = nullptr;
    one.drop();
  }
  list->release();
}

}  // namespace
}  // namespace Sg
