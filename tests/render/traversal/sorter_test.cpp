#include "render/traversal/sorter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <vector>

#include "gfx/device/capability_manager.h"
#include "render/attrs/matrix_attrs.h"
#include "render/attrs/state_attrs.h"
#include "render/scene/attr_stack_manager.h"
#include "render/scene/traversal.h"
#include "tests/gfx/gfx_fixture.h"
#include "tests/support/report_capture.h"

namespace Sg {
namespace {

bool reported(const Core::kwReportCapture& capture, const char* text) {
  for (const auto& r : capture.reports()) {
    if (r.text.find(text) != std::string::npos) return true;
  }
  return false;
}

class Sorter : public Gfx::GfxTest {
 protected:
  void SetUp() override {
    GfxTest::SetUp();
    // Every class the tests make registers before the layout (a class
    // registered later lays the stacks out again).
    Attrs::kwClearAttr::getClassMetaSafe();
    Attrs::kwTextureMatrixStateAttr::getClassMetaSafe();
    Attrs::kwViewMatrixAttr::getClassMetaSafe();
    manager = static_cast<kwAttrStackManager*>(kwAttrStackManager::getClassMetaSafe()->createInstance(nullptr));
    manager->_defaultManager = static_cast<Attrs::kwAttrDefaultManager*>(
        Attrs::kwGenericAttrDefaultManager::getClassMetaSafe()->createInstance(nullptr));
    manager->_capabilityManager =
        static_cast<Gfx::kwCapabilityManager*>(Gfx::kwCapabilityManager::getClassMetaSafe()->createInstance(nullptr));
    manager->registerAllAttributes();
    sorter = static_cast<kwSorter*>(kwSorter::getClassMetaSafe()->createInstance(nullptr));
    attrs.initialize(kwTraversal::getHeap(), 2048);
    packages.initialize(kwTraversal::getHeap(), 1024);
    ASSERT_TRUE(builder.init(manager, &attrs, &packages));
  }
  void TearDown() override {
    builder.drop();
    attrs.reset();
    packages.reset();
    for (Attrs::kwAttr* a : owned) a->release();
    sorter->release();
    manager->release();
    GfxTest::TearDown();
  }
  template <class T>
  T* make() {
    owned.push_back(static_cast<Attrs::kwAttr*>(T::getClassMetaSafe()->createInstance(nullptr)));
    return static_cast<T*>(owned.back());
  }
  // One package: its state (stack -> attribute, replacing pushes) and items.
  struct Spec {
    std::map<int, Attrs::kwAttr*> state;
    std::vector<const void*> items;
    uint32_t key = 0;
  };
  void write(const Spec& spec, uint32_t type = RENDER_TYPE_OPAQUE) {
    for (auto& [stack, attr] : spec.state) builder.pushAttr(attr, stack, false);
    ASSERT_TRUE(builder.writeRenderPackage(spec.items.data(), spec.items.data() + spec.items.size(), type, spec.key,
                                           sorter));
    for (auto it = spec.state.rbegin(); it != spec.state.rend(); ++it) builder.popAttr(it->first);
  }
  std::vector<Attrs::kwAttr*> flush() {
    packages.closeBlock();
    attrs.closeBlock();
    packages._readHead = packages._readChunkBegin = packages._readChunkEnd = nullptr;
    kwSorter::collectPackages(&packages);
    sorter->flush(manager);
    std::vector<Attrs::kwAttr*> out;
    for (int i = 0; i < sorter->_dlist->_contents->getCount(); ++i) out.push_back(sorter->_dlist->_contents->getAt(i));
    return out;
  }
  Attrs::kwAttr* def(int stack) const { return manager->_attrDefaults[static_cast<size_t>(stack)]; }
  Attrs::kwAttr* clearDefault() const {
    return def(manager->getFirstStack(Attrs::kwClearAttr::getClassMetaSafe()->_id));
  }
  kwAttrStackManager* manager = nullptr;
  kwSorter* sorter = nullptr;
  std::vector<Attrs::kwAttr*> owned;
  Core::kwStream attrs;
  Core::kwStream packages;
  kwRenderPackageBuilder builder;
};

TEST_F(Sorter, SortIsStableDescendingAndMovesNothingWhenAlreadyOrdered) {
  int items[6];
  auto record = [&](int i, uint32_t key) { return kwRenderPackageHeader{0, 1, reinterpret_cast<const kwRenderPackageStateRecord*>(&items[i]), key}; };
  std::vector<kwRenderPackageHeader> descending = {record(0, 900), record(1, 500), record(2, 500), record(3, 7)};
  ASSERT_TRUE(kwSorter::sortPackages(descending.data(), descending.data() + descending.size()));
  for (int i = 0; i < 4; ++i) EXPECT_EQ(descending[static_cast<size_t>(i)].records, record(i, 0).records);

  std::vector<kwRenderPackageHeader> mixed = {record(0, 5), record(1, 0x80000000u), record(2, 5), record(3, 0x100),
                                              record(4, 5), record(5, 0xffffffffu)};
  ASSERT_TRUE(kwSorter::sortPackages(mixed.data(), mixed.data() + mixed.size()));
  const int order[] = {5, 1, 3, 0, 2, 4};  // equal keys keep their order
  for (int i = 0; i < 6; ++i) EXPECT_EQ(mixed[static_cast<size_t>(i)].records, record(order[i], 0).records) << i;

  // More than the stack scratch: sorted from the Temporary pool.
  std::vector<kwRenderPackageHeader> many;
  for (uint32_t i = 0; i < 3000; ++i) many.push_back({0, 0, nullptr, (i * 7919u) % 1000u});
  ASSERT_TRUE(kwSorter::sortPackages(many.data(), many.data() + many.size()));
  for (size_t i = 1; i < many.size(); ++i) ASSERT_GE(~many[i - 1].sortKey, ~many[i].sortKey);

  // Long lists (sorted in wider digits) against a stable sort: keys over
  // all 32 bits, keys differing in one digit only, in two, and many ties.
  struct Case {
    const char* name;
    uint32_t n;
    uint32_t (*key)(uint32_t i);
  };
  const Case cases[] = {
      {"spread", 5000, [](uint32_t i) { return i * 2654435761u; }},
      {"low digit", 3000, [](uint32_t i) { return 0x12345000u | (i * 37u) % 2048u; }},
      {"two digits", 2049, [](uint32_t i) { return (i * 7919u) % 4000000u; }},
      {"ties", 4096, [](uint32_t i) { return ((i * 13u) % 5u) << 24; }},
      {"in order", 3000, [](uint32_t i) { return 0xffffffffu - i / 2; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<kwRenderPackageHeader> list;
    for (uint32_t i = 0; i < c.n; ++i) {
      list.push_back({0, 0, reinterpret_cast<const kwRenderPackageStateRecord*>(static_cast<uintptr_t>(i + 1) * 16),
                      c.key(i)});
    }
    std::vector<kwRenderPackageHeader> model = list;
    std::stable_sort(model.begin(), model.end(),
                     [](const kwRenderPackageHeader& a, const kwRenderPackageHeader& b) { return a.sortKey > b.sortKey; });
    ASSERT_TRUE(kwSorter::sortPackages(list.data(), list.data() + list.size()));
    for (size_t i = 0; i < list.size(); ++i) {
      ASSERT_EQ(list[i].records, model[i].records) << "at " << i;
      ASSERT_EQ(~list[i].sortKey, model[i].sortKey) << "at " << i;
    }
  }
}

TEST_F(Sorter, FlattenEmitsOnlyChangesAndRestoresDroppedStacks) {
  auto* a = make<Attrs::kwModelViewMatrixAttr>();
  auto* p = make<Attrs::kwProjectionMatrixAttr>();
  auto* item1 = make<Attrs::kwTextureMatrixStateAttr>();
  auto* item2 = make<Attrs::kwTextureMatrixStateAttr>();
  auto* item3 = make<Attrs::kwTextureMatrixStateAttr>();
  write({{{1, a}, {2, p}}, {item1}});
  write({{{1, a}, {2, p}}, {item2}});  // same state: only its item
  write({{{1, a}}, {item3}});          // projection dropped: its default first
  const std::vector<Attrs::kwAttr*> got = flush();
  const std::vector<Attrs::kwAttr*> want = {a, p, item1, item2, def(2), item3, def(1), clearDefault()};
  EXPECT_EQ(got, want);
  EXPECT_EQ(sorter->getPackageCount(), 0);
  EXPECT_EQ(sorter->_peakOutputCount, static_cast<int>(want.size()));
}

// Two stacks can set one piece of device state (a program attribute and a
// program binding both choose the program): the defaults a package leaves
// to the next come before the next one's own state, so that it draws with
// its own.
TEST_F(Sorter, APackagesOwnStateComesAfterTheDefaultsTheOneBeforeLeaves) {
  auto* a = make<Attrs::kwModelViewMatrixAttr>();
  auto* p = make<Attrs::kwProjectionMatrixAttr>();
  auto* item1 = make<Attrs::kwTextureMatrixStateAttr>();
  auto* item2 = make<Attrs::kwTextureMatrixStateAttr>();
  write({{{2, p}}, {item1}});
  write({{{1, a}}, {item2}});
  const std::vector<Attrs::kwAttr*> got = flush();
  const std::vector<Attrs::kwAttr*> want = {p, item1, def(2), a, item2, def(1), clearDefault()};
  EXPECT_EQ(got, want);
}

// Two sorted buckets of more packages than the stack scratch (sorted in
// Temporary pool scratch and flattened from there), with runs of packages
// setting the same stacks and packages dropping one: the list is the one a
// plain model of the change-only flatten gives.
TEST_F(Sorter, LargeSortedBucketsFlattenAsTheModelSays) {
  sorter->_mode = 0x120;  // opaque and alpha-tested packages by key
  sorter->updateSortFlags();
  Attrs::kwAttr* mvms[3] = {make<Attrs::kwModelViewMatrixAttr>(), make<Attrs::kwModelViewMatrixAttr>(),
                            make<Attrs::kwModelViewMatrixAttr>()};
  auto* proj = make<Attrs::kwProjectionMatrixAttr>();
  constexpr int kPerBucket = 1500;
  std::vector<Attrs::kwAttr*> items;
  for (int i = 0; i < 2 * kPerBucket; ++i) items.push_back(make<Attrs::kwTextureMatrixStateAttr>());
  struct Written {
    uint32_t key;
    int index;
    std::vector<std::pair<int, Attrs::kwAttr*>> state;
  };
  std::vector<Written> buckets[2];
  for (int b = 0; b < 2; ++b) {
    for (int i = 0; i < kPerBucket; ++i) {
      const int n = b * kPerBucket + i;
      Spec spec;
      spec.state[1] = mvms[(n / 7) % 3];
      if ((n / 5) % 3 != 0) spec.state[2] = proj;
      spec.items = {items[static_cast<size_t>(n)]};
      spec.key = (static_cast<uint32_t>(n) * 2654435761u) >> 8;
      write(spec, b == 0 ? RENDER_TYPE_OPAQUE : RENDER_TYPE_ALPHATEST);
      buckets[b].push_back({spec.key, n, {spec.state.begin(), spec.state.end()}});
    }
  }
  // The model: descending keys (stable) per bucket, the defaults of stacks
  // the previous package set and this one does not, then its state where
  // it changes, then the items.
  std::vector<Attrs::kwAttr*> want;
  std::map<int, Attrs::kwAttr*> flushed;
  std::vector<std::pair<int, Attrs::kwAttr*>> previous;
  auto emit = [&](int stack, Attrs::kwAttr* attr) {
    if (flushed[stack] != attr) {
      flushed[stack] = attr;
      want.push_back(attr);
    }
  };
  auto restore = [&](const std::vector<std::pair<int, Attrs::kwAttr*>>& state) {
    for (const auto& [stack, attr] : previous) {
      const bool kept = std::any_of(state.begin(), state.end(), [&](const auto& e) { return e.first == stack; });
      if (!kept) emit(stack, def(stack));
    }
  };
  for (auto& bucket : buckets) {
    std::stable_sort(bucket.begin(), bucket.end(), [](const Written& x, const Written& y) { return x.key > y.key; });
    for (const Written& w : bucket) {
      restore(w.state);
      for (const auto& [stack, attr] : w.state) emit(stack, attr);
      want.push_back(items[static_cast<size_t>(w.index)]);
      previous = w.state;
    }
  }
  restore({});
  want.push_back(clearDefault());
  const std::vector<Attrs::kwAttr*> got = flush();
  ASSERT_EQ(got.size(), want.size());
  EXPECT_TRUE(got == want);
}

TEST_F(Sorter, FrameWithoutPackagesAppendsOverriddenDefaultsAndTheClear) {
  auto* over = make<Attrs::kwViewMatrixAttr>();
  Attrs::kwAttr* original = def(3);
  manager->_attrDefaults[3] = over;
  manager->_overriddenDefaults->append(3);
  EXPECT_EQ(flush(), (std::vector<Attrs::kwAttr*>{over, clearDefault(), original}));
  EXPECT_EQ(manager->_lastIncrementalFlushedAttrs[3], original);
  manager->_attrDefaults[3] = original;

  sorter->reset();
  sorter->_addClearAttr = false;
  manager->_overriddenDefaults->setCount(0);
  EXPECT_TRUE(flush().empty());
}

TEST_F(Sorter, EveryPackageOrderLeavesEachItemItsOwnState) {
  auto* m1 = make<Attrs::kwModelViewMatrixAttr>();
  auto* m2 = make<Attrs::kwModelViewMatrixAttr>();
  auto* p1 = make<Attrs::kwProjectionMatrixAttr>();
  auto* v1 = make<Attrs::kwViewMatrixAttr>();
  std::vector<Spec> specs = {
      {{{1, m1}, {2, p1}}, {make<Attrs::kwTextureMatrixStateAttr>()}, 40},
      {{{1, m2}}, {make<Attrs::kwTextureMatrixStateAttr>()}, 30},
      {{{3, v1}, {2, p1}}, {make<Attrs::kwTextureMatrixStateAttr>()}, 20},
      {{}, {make<Attrs::kwTextureMatrixStateAttr>()}, 10},
  };
  std::vector<int> order = {0, 1, 2, 3};
  int orders = 0;
  do {
    for (int i : order) write(specs[static_cast<size_t>(i)]);
    const std::vector<Attrs::kwAttr*> list = flush();
    // Apply the list: the state each item is drawn with.
    std::map<int, Attrs::kwAttr*> state;
    for (int s = 1; s <= 3; ++s) state[s] = def(s);
    std::map<const void*, std::map<int, Attrs::kwAttr*>> seen;
    for (Attrs::kwAttr* attr : list) {
      const int stack = manager->getStackIndex(attr);
      if (stack >= 1 && stack <= 3) {
        state[stack] = attr;
      } else if (attr->getMeta() == Attrs::kwTextureMatrixStateAttr::getClassMetaSafe()) {
        seen[attr] = state;
      }
    }
    for (const Spec& spec : specs) {
      std::map<int, Attrs::kwAttr*> expected;
      for (int s = 1; s <= 3; ++s) expected[s] = spec.state.count(s) ? spec.state.at(s) : def(s);
      EXPECT_EQ(seen[spec.items[0]], expected) << "order " << orders;
    }
    for (int s = 1; s <= 3; ++s) EXPECT_EQ(state[s], def(s)) << "every stack back at its default";
    sorter->reset();
    attrs.reset();
    packages.reset();
    builder.init(manager, &attrs, &packages);
    ++orders;
  } while (std::next_permutation(order.begin(), order.end()));
  EXPECT_EQ(orders, 24);
}

TEST_F(Sorter, SortedBucketsDrawByDescendingKeyAndLockedListsDropTheRest) {
  sorter->_mode = 0x20;
  sorter->updateSortFlags();
  std::vector<Attrs::kwAttr*> items;
  for (uint32_t key : {1u, 9u, 5u}) {
    items.push_back(make<Attrs::kwTextureMatrixStateAttr>());
    write({{}, {items.back()}, key});
  }
  EXPECT_EQ(flush(), (std::vector<Attrs::kwAttr*>{items[1], items[2], items[0], clearDefault()}));

  sorter->reset();
  sorter->_lockOutputCount = true;
  sorter->_dlist->_contents->setCapacity(kSorterListHeadroom, sizeof(void*));
  sorter->_addClearAttr = false;
  write({{}, {items[0]}});
  auto* m = make<Attrs::kwModelViewMatrixAttr>();
  write({{{1, m}}, {items[0]}});
  EXPECT_TRUE(flush().empty()) << "no room beyond the headroom: the package is dropped";
  EXPECT_EQ(manager->_lastIncrementalFlushedAttrs[1], nullptr) << "the next list states every stack again";
}

// Sorted buckets of few packages (stack scratch) and of many (Temporary
// pool scratch), with runs of equal keys, in order already or not: drawn
// by descending key, equal keys in the order they were written.
TEST_F(Sorter, SortedBucketsKeepTheWrittenOrderAmongEqualKeys) {
  struct Case {
    const char* name;
    int count;
    uint32_t (*key)(uint32_t i);
  };
  const Case cases[] = {
      {"few, four keys", 9, [](uint32_t i) { return (i % 4u) << 20; }},
      {"few, in order", 6, [](uint32_t i) { return 100u - i / 2u; }},
      {"many, five keys", 3000, [](uint32_t i) { return ((i * 7u) % 5u) * 0x01010101u; }},
      {"many, in order", 2000, [](uint32_t i) { return 0xffffffffu - i / 3u; }},
      {"many, one key", 1500, [](uint32_t) { return 0x80000000u; }},
  };
  sorter->_mode = 0x20;
  sorter->updateSortFlags();
  for (const Case& c : cases) {
    sorter->reset();
    std::vector<std::pair<uint32_t, Attrs::kwAttr*>> written;
    for (int i = 0; i < c.count; ++i) {
      auto* item = make<Attrs::kwTextureMatrixStateAttr>();
      const uint32_t key = c.key(static_cast<uint32_t>(i));
      write({{}, {item}, key});
      written.emplace_back(key, item);
    }
    std::stable_sort(written.begin(), written.end(), [](const auto& x, const auto& y) { return x.first > y.first; });
    std::vector<Attrs::kwAttr*> want;
    for (const auto& w : written) want.push_back(w.second);
    want.push_back(clearDefault());
    EXPECT_TRUE(flush() == want) << c.name;
    // The next case's packages alone in the streams, behind a new marker.
    attrs.reset();
    packages.reset();
    builder._currentSorter = nullptr;
  }
}

TEST_F(Sorter, TransparentPackagesGoLastAndUnknownRenderTypesAreReported) {
  auto* opaque = make<Attrs::kwTextureMatrixStateAttr>();
  auto* transparent = make<Attrs::kwTextureMatrixStateAttr>();
  write({{}, {transparent}}, RENDER_TYPE_TRANSPARENT);
  write({{}, {opaque}}, RENDER_TYPE_OPAQUE);
  sorter->_addClearAttr = false;
  EXPECT_EQ(flush(), (std::vector<Attrs::kwAttr*>{opaque, transparent}));

  // A stream naming a render type out of range.
  Core::kwStream bad;
  bad.initialize(kwTraversal::getHeap(), 256);
  const uint32_t marker = kSorterMarker;
  const uint32_t type = 7;
  const kwRenderPackageHeader header{0, 0, nullptr, 0};
  bad.write(&marker, sizeof marker);
  kwSorter* self = sorter;
  bad.write(&self, sizeof self);
  bad.write(&type, sizeof type);
  bad.write(&header, sizeof header);
  bad.closeBlock();
  Core::kwReportCapture capture;
  kwSorter::collectPackages(&bad);
  EXPECT_EQ(sorter->getPackageCount(), 0);
  EXPECT_TRUE(reported(capture, "render type 7"));
  // Read as a walk's runs, it is refused (and left to collectPackages).
  std::vector<kwRenderPackageHeader> runs[kRenderTypeCount];
  kwSorter* named = nullptr;
  bad._readHead = bad._readChunkBegin = bad._readChunkEnd = nullptr;
  EXPECT_FALSE(kwSorter::readRuns(&bad, &named, runs));
  EXPECT_EQ(named, nullptr);
  bad.reset();
}

// Walks whose packages were put in order at the end of each walk (one run
// each) and merged by the flush draw what one stable sort of all the
// packages in walk order draws: by descending key, equal keys by walk and
// then in written order. A run not in order (the sort flags changed after
// its walk) leaves the bucket to the whole sort, with the same result.
TEST_F(Sorter, MergedWalkRunsDrawAsOneSortOfAllPackages) {
  struct Case {
    const char* name;
    std::vector<int> runs;  // packages per walk
    uint32_t (*key)(uint32_t i);
    bool sortedAtWalkEnd;
  };
  const std::vector<int> forty(40, 30);
  const Case cases[] = {
      {"two walks, ties across them", {5, 7}, [](uint32_t i) { return i % 3u; }, true},
      {"forty walks, five keys (pool scratch)", forty, [](uint32_t i) { return ((i * 7u) % 5u) << 8; }, true},
      {"one walk", {50}, [](uint32_t i) { return (i * 13u) % 11u; }, true},
      {"a long walk (radix sorted) beside short ones", {20, 700, 9},
       [](uint32_t i) { return ((i * 11u) % 7u) * 0x00010101u; }, true},
      {"empty walks among them", {0, 4, 0, 3, 0}, [](uint32_t i) { return i % 2u; }, true},
      {"three walks, keys descending throughout", {3, 3, 3}, [](uint32_t i) { return 100u - i; }, true},
      {"three walks, keys ascending throughout", {4, 4, 4}, [](uint32_t i) { return i; }, true},
      {"walks not sorted at their end", {6, 6}, [](uint32_t i) { return (i * 5u) % 4u; }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sorter->reset();
    std::vector<std::pair<uint32_t, Attrs::kwAttr*>> written;
    uint32_t next = 0;
    for (int count : c.runs) {
      for (int i = 0; i < count; ++i) {
        auto* item = make<Attrs::kwTextureMatrixStateAttr>();
        const uint32_t key = c.key(next++);
        write({{}, {item}, key});
        written.emplace_back(key, item);
      }
      packages.closeBlock();
      std::vector<kwRenderPackageHeader> runs[kRenderTypeCount];
      kwSorter* named = nullptr;
      ASSERT_TRUE(kwSorter::readRuns(&packages, &named, runs));
      ASSERT_EQ(named, count > 0 ? sorter : nullptr);
      ASSERT_EQ(runs[RENDER_TYPE_OPAQUE].size(), static_cast<size_t>(count));
      sorter->_mode = c.sortedAtWalkEnd ? 0x20 : 0;
      sorter->updateSortFlags();
      sorter->sortRuns(runs);
      sorter->_mode = 0x20;
      sorter->updateSortFlags();
      for (int type = 0; type < kRenderTypeCount; ++type) sorter->appendRun(type, runs[type].data(), runs[type].size());
      // The next walk's packages alone in the stream, behind a new marker;
      // their records stay in the attribute stream.
      packages.reset();
      builder._currentSorter = nullptr;
    }
    const kwSorterBucket& bucket = sorter->getBucket(RENDER_TYPE_OPAQUE);
    const bool merged = !bucket.runEnds.empty() && bucket.runEnds.back() == bucket.packages.size();
    EXPECT_EQ(merged, c.sortedAtWalkEnd);
    std::stable_sort(written.begin(), written.end(), [](const auto& x, const auto& y) { return x.first > y.first; });
    std::vector<Attrs::kwAttr*> want;
    for (const auto& w : written) want.push_back(w.second);
    want.push_back(clearDefault());
    EXPECT_TRUE(flush() == want);
    EXPECT_TRUE(sorter->getBucket(RENDER_TYPE_OPAQUE).runEnds.empty()) << "the flush forgets the runs";
  }
  attrs.reset();
}

}  // namespace
}  // namespace Sg
