/*
 * Drives the scene walk over small node trees and checks the render packages, sort keys, matrices
 * and state records that come out. A usual frame recycles the instances, traverses one or more
 * roots, each walk filling an instance of its own, and lets `finishTraversal` turn the result into
 * one display list. Some tests step into that sequence, creating instances by hand or draining the
 * shared walk heap, to reach builder reuse and memory failure. The last group covers time mapping
 * and the transform nodes' sources, using a source that records how it is called.
 */
#include "render/traversal/common_traversal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "core/object/registration/class_registration.h"
#include "core/runtime/threads/atomic_heap.h"
#include "render/traversal/box_culling.h"
#include "render/transform/transform_nodes.h"
#include "render/traversal/view_space_lights.h"
#include "tests/render/traversal/traversal_fixture.h"
#include "tests/support/report_capture.h"

namespace Sg {

// A walk that keeps only nodes carrying flag 0x4, and fails the instance of
// its first walk of a frame on request.
class kwFlagTraversal : public kwCommonTraversal {
  KW_CLASS(kwFlagTraversal, kwCommonTraversal, KW_NO_FIELDS)
  kwFlagTraversal() = default;
  void beginInstance(kwTraversalInstance* instance, kwNode* root) override {
    // The base class runs first, so the flag mask and the forced failure set here are the last
    // values written before the walk uses the instance.
    kwCommonTraversal::beginInstance(instance, root);
    instance->_requiredNodeFlags = required;
    if (failNext) instance->_outOfMemory = true;
    // Clearing the request makes it fail a single walk: a second `traverse` in the same frame
    // starts with a healthy instance.
    failNext = false;
  }
  // Set it before `traverse`; `beginInstance` copies it into the new instance.
  uint32_t required = 0;
  bool failNext = false;
};
KW_REGISTER_CLASS(kwFlagTraversal, KW_NO_FIELDS)

namespace {

using Math::kwVec3f;

TEST(BoxCulling, ClassifiesBoxesAgainstTheClipVolume) {
  const Math::kwMatrix44f identity = Attrs::kwAttrIdentity;
  struct Case {
    kwVec3f min, max;
    int want;
  } cases[] = {
      {{-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}, kBoxInside},
      {{0.5f, 0.0f, 0.0f}, {2.0f, 1.0f, 1.0f}, kBoxStraddling},
      {{2.0f, 2.0f, 2.0f}, {3.0f, 3.0f, 3.0f}, kBoxOutside},
      {{1.0f, 0.0f, 0.0f}, {2.0f, 1.0f, 1.0f}, kBoxStraddling},  // touching the face x = 1
      {{-3.0f, -3.0f, -3.0f}, {3.0f, 3.0f, 3.0f}, kBoxStraddling},
      {{-0.5f, -0.5f, -1.5f}, {0.5f, 0.5f, -1.2f}, kBoxOutside},
  };
  // The volume reaches from -1 to 1 on each axis. The box from -3 to 3 encloses it without having
  // a corner inside, so a test on corners alone would wrongly drop it; touching a face also counts
  // as straddling, which keeps the box drawn.
  for (const Case& c : cases) EXPECT_EQ(kwClassifyBox(c.min, c.max, identity), c.want) << c.min.x << " " << c.min.z;
  // Moved by the matrix: the unit box at x = 10, brought back by a translation.
  EXPECT_EQ(kwClassifyBox({9.8f, -0.2f, -0.2f}, {10.2f, 0.2f, 0.2f}, translation(-10, 0, 0)), kBoxInside);
  // The same box without the matrix is outside, which proves that the result above came from the
  // translation: 9.8 - 10 = -0.2 and 10.2 - 10 = 0.2.
  EXPECT_EQ(kwClassifyBox({9.8f, -0.2f, -0.2f}, {10.2f, 0.2f, 0.2f}, identity), kBoxOutside);
}

class CommonTraversal : public TraversalTest {};

// Command 0, recorded by the walk and replayed as the instance is
// finalized: the placement object and then the set's light records lead
// the frame's display list, and each record takes its view-space values by
// the object's matrix times the inverse view matrix (a point light the
// position, a directional light the direction, a spot both; other entries
// of the set are passed over).
TEST_F(CommonTraversal, ViewSpaceLightsLeadTheListWithTheirViewSpaceValues) {
  auto* root = make<kwGroup>("root");
  geometry(root, "g");
  // Moves view space by 5 along z, so a result that left out the inverse view matrix would show z
  // = 5 where 10 is expected.
  traversal->_viewMatrixInverse = translation(0, 0, 5);
  auto* placement = make<Attrs::kwModelViewMatrixAttr>();
  placement->_m = translation(1, 2, 3);
  for (int i = 0; i < 3; ++i) placement->_m.m[i][i] = 2.0f;  // scale 2, then the translation (row 3)
  auto* set = make<Attrs::kwAttrList>();
  // A marker value that no expected result contains: a component still at 9 shows that the command
  // did not write it.
  const Math::kwVec3f untouched(9.0f, 9.0f, 9.0f);
  kwViewSpaceLightRecord* records[3] = {};
  for (int type = 0; type < 3; ++type) {
    records[type] = make<kwViewSpaceLightRecord>();
    records[type]->_type = type;
    records[type]->_position = Math::kwVec3f(1.0f, 1.0f, 1.0f);
    records[type]->_direction = Math::kwVec3f(0.0f, 0.0f, -1.0f);
    records[type]->_viewPosition = untouched;
    records[type]->_viewDirection = untouched;
    set->append(records[type]);
    // A foreign attribute between the point light and the spot. It must not take a slot, so the
    // records are still expected at consecutive places 1, 2 and 3 of the list.
    if (type == 1) set->append(make<Attrs::kwClearAttr>());
  }
  traversal->recycleInstances();
  traversal->traverse(root);
  ASSERT_FALSE(traversal->_instances.empty());
  // The command needs an instance to be recorded in, so it follows `traverse`; it has to precede
  // `finishTraversal`, which replays it.
  ASSERT_TRUE(kwWriteViewSpaceLightsCommand(traversal->_instances[0], set, placement));
  Attrs::kwDisplayListAttr* list = traversal->finishTraversal();
  ASSERT_NE(list, nullptr);
  ASSERT_GE(list->_contents->getCount(), 5);
  EXPECT_EQ(list->_contents->getAt(0), placement);
  for (int type = 0; type < 3; ++type) EXPECT_EQ(list->_contents->getAt(1 + type), records[type]);
  EXPECT_EQ(drawsOf(list).size(), 1u) << "the package still draws after them";
  // For the position, (1, 1, 1) is doubled and moved by (1, 2, 3) to (3, 4, 5), then by 5 along z
  // to (3, 4, 10). The direction takes the scale but no translation, and its length is not brought
  // back to 1: (0, 0, -1) becomes (0, 0, -2).
  struct Want {
    Math::kwVec3f position, direction;
  } want[3] = {
      {untouched, {0.0f, 0.0f, -2.0f}},   // directional: the direction only
      {{3.0f, 4.0f, 10.0f}, untouched},   // point: the position only
      {{3.0f, 4.0f, 10.0f}, {0.0f, 0.0f, -2.0f}},
  };
  for (int type = 0; type < 3; ++type) {
    SCOPED_TRACE(type);
    const kwViewSpaceLightRecord* r = records[type];
    EXPECT_FLOAT_EQ(r->_viewPosition.x, want[type].position.x);
    EXPECT_FLOAT_EQ(r->_viewPosition.y, want[type].position.y);
    EXPECT_FLOAT_EQ(r->_viewPosition.z, want[type].position.z);
    EXPECT_FLOAT_EQ(r->_viewDirection.x, want[type].direction.x);
    EXPECT_FLOAT_EQ(r->_viewDirection.y, want[type].direction.y);
    EXPECT_FLOAT_EQ(r->_viewDirection.z, want[type].direction.z);
  }
}

TEST_F(CommonTraversal, FrustumCullingTestsBoxesUntilOneLiesInside) {
  traversal->_frustCullState = true;
  auto* root = make<kwGroup>("root");
  auto* inside = child<kwGroup>(root, "inside");
  // A group wholly inside vouches for its subtree. The child's bound lies far outside the volume
  // to make the skipped test visible: it is drawn all the same.
  bound(inside, {-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f});
  bound(geometry(inside, "far-under-inside"), {5, 5, 5}, {6, 6, 6});  // not tested again
  auto* straddling = child<kwGroup>(root, "straddling");
  bound(straddling, {0.5f, 0, 0}, {2, 1, 1});
  bound(geometry(straddling, "far-under-straddling"), {5, 5, 5}, {6, 6, 6});  // still tested
  // A node without a bound cannot be rejected, so under a straddling parent it draws.
  geometry(straddling, "unbounded-under-straddling");
  auto* outside = child<kwGroup>(root, "outside");
  // An outside group drops its whole subtree, even a child that has no bound of its own.
  bound(outside, {2, 2, 2}, {3, 3, 3});
  geometry(outside, "under-outside");
  bound(geometry(root, "sibling-far"), {5, 5, 5}, {6, 6, 6});
  // Two of the five geometries remain: one whose parent was inside and one that has no bound. The
  // other three fall to their own bound or to that of their parent.
  EXPECT_EQ(names(frame(root)), (std::vector<std::string>{"far-under-inside", "unbounded-under-straddling"}));

  traversal->_frustCullState = false;
  EXPECT_EQ(frame(root).size(), 5u) << "without culling every geometry draws";
}

TEST_F(CommonTraversal, RequiredFlagsSkipVisibleNodesAndAFailedInstanceLosesOnlyItsOwnPackages) {
  auto* t = static_cast<kwFlagTraversal*>(makeTraversal(kwFlagTraversal::getClassMetaSafe()));
  auto* root = make<kwGroup>("root");
  geometry(root, "plain");
  geometry(root, "flagged")->_flags |= 0x4;
  t->required = 0x4;
  EXPECT_EQ(names(frame(root, t)), (std::vector<std::string>{"flagged"}));

  // Two walks in one frame, the first out of memory: the second still draws.
  auto* other = make<kwGroup>("other");
  geometry(other, "second")->_flags |= 0x4;
  // Both walks belong to one frame because `recycleInstances` is called once ahead of them.
  // Calling it between them would start over and lose the case under test.
  t->recycleInstances();
  t->failNext = true;
  t->traverse(root);
  t->traverse(other);
  EXPECT_EQ(names(drawsOf(t->finishTraversal())), (std::vector<std::string>{"second"}));
  // The traversal reports the failure for the frame as a whole, although its list still holds the
  // second walk's package. A caller cannot read this flag as "nothing was drawn".
  EXPECT_TRUE(t->_outOfMemory);
}

TEST_F(CommonTraversal, AnExhaustedOutputPoolPushesNoDefaultsAndAbortsTheWalk) {
  // Take every block of the walk heap, held to its size (one sized from the
  // scene would grow): the defaults cannot be copied.
  ASSERT_EQ(kwTraversal::initializeHeap(kwTraversal::getHeapBlockSize(), kwTraversal::getHeapBlockCount()), 0);
  std::vector<void*> blocks;
  Core::jqAtomicHeap* heap = kwTraversal::getHeap();
  auto* root = make<kwGroup>("root");
  geometry(root, "g");
  traversal->recycleInstances();
  while (void* b = heap->Alloc(heap->GetSmallestBlockSize(), 16)) blocks.push_back(b);
  traversal->traverse(root);
  // The failed walk's instance stays in the list until the frame is finished, so its builder and
  // its flag can be examined here.
  auto* instance = static_cast<kwCommonTraversalInstance*>(traversal->_instances.back());
  EXPECT_EQ(instance->_rpBuilder.getPushDepth(), 0);
  EXPECT_TRUE(instance->isOutOfMemory());
  // The blocks go back before the frame is finished, since the last check needs a heap that can
  // serve a normal walk again.
  for (void* b : blocks) heap->Free(b);
  EXPECT_TRUE(drawsOf(traversal->finishTraversal()).empty());
  EXPECT_TRUE(traversal->_outOfMemory);
  EXPECT_EQ(names(frame(root)), (std::vector<std::string>{"g"})) << "the next frame draws again";
}

// A walk nested deeper than its builder has pushes for loses its output
// for the frame, though the builder went back to its thread as the walk
// ended; the next frame of a shallow tree draws again.
TEST_F(CommonTraversal, AWalkThatRanOutOfPushesLosesItsFrame) {
  auto* root = make<kwGroup>("root");
  kwGroup* parent = root;
  // The bound is inclusive, so the chain holds `kStackNodeCount + 1` transforms, each pushing a
  // model-view matrix: at least one push more than a builder can take.
  for (int depth = 0; depth <= kStackNodeCount; ++depth) {
    auto* t = child<kwTransform>(parent, "t");
    t->_m = translation(1, 0, 0);
    parent = t;
  }
  geometry(parent, "deep");
  {
    Core::kwReportCapture capture;
    // The frame comes out empty as a whole; the geometry is not drawn with the matrices that did
    // fit.
    EXPECT_TRUE(frame(root).empty());
    EXPECT_GE(capture.count(Core::kError), 1);
  }
  EXPECT_TRUE(traversal->_outOfMemory);
  auto* shallow = make<kwGroup>("shallow");
  geometry(shallow, "g");
  EXPECT_EQ(names(frame(shallow)), (std::vector<std::string>{"g"}));
}

TEST_F(CommonTraversal, TwoOfTheThreeDefaultsAllocatablePushesNone) {
  // The heap held to its size: no block follows once the test takes them.
  ASSERT_EQ(kwTraversal::initializeHeap(kwTraversal::getHeapBlockSize(), kwTraversal::getHeapBlockCount()), 0);
  traversal->recycleInstances();
  auto* instance = static_cast<kwCommonTraversalInstance*>(traversal->createInstance());
  Core::kwPtrMemoryPool& pool = instance->_outputPool;
  // A first small allocation makes the pool take a chunk, so that the two pointers read below
  // describe real space.
  ASSERT_NE(pool.allocate(16, 16), nullptr);
  // Leave room for exactly two copies in the pool's chunk, and no chunk to
  // follow it.
  constexpr size_t kCopy = (sizeof(Attrs::kwModelViewMatrixAttr) + 15) & ~size_t{15};
  // The three defaults differ in type. Measuring room in units of `kCopy` holds only while the
  // other two are no larger than the rounded model-view attribute.
  static_assert(sizeof(Attrs::kwProjectionMatrixAttr) <= kCopy && sizeof(Attrs::kwViewMatrixAttr) <= kCopy);
  const size_t room = static_cast<size_t>(pool._stackEnd - pool._stackCurrent);
  // Guards the unsigned subtraction below: with less room it would wrap to a huge size.
  ASSERT_GT(room, 3 * kCopy);
  // Takes up the chunk until between two and three copies fit. With room 4000 and `kCopy` 112,
  // 4000 - 224 - 8 = 3768 rounds down to 3760, less 16 is 3744, and 256 bytes remain: at least 224
  // and below 336. The two assertions after it check the real numbers.
  ASSERT_NE(pool.allocate(((room - 2 * kCopy - 8) & ~size_t{15}) - 16, 16), nullptr);
  ASSERT_GE(static_cast<size_t>(pool._stackEnd - pool._stackCurrent), 2 * kCopy);
  ASSERT_LT(static_cast<size_t>(pool._stackEnd - pool._stackCurrent), 3 * kCopy);
  Core::jqAtomicHeap* heap = kwTraversal::getHeap();
  std::vector<void*> blocks;
  while (void* b = heap->Alloc(heap->GetSmallestBlockSize(), 16)) blocks.push_back(b);
  // Kept to measure how far the pool moves during `beginInstance`; the distance shows that copying
  // began and failed at the third default, not at the first.
  uint8_t* before = pool._stackCurrent;
  traversal->beginInstance(instance, nullptr);
  EXPECT_GE(static_cast<size_t>(pool._stackCurrent - before), 2 * sizeof(Attrs::kwProjectionMatrixAttr))
      << "two copies were made";
  // The defaults are pushed together or not at all. A partly pushed set would leave the stacks at
  // uneven depths for whoever pops them.
  EXPECT_EQ(instance->_rpBuilder.getPushDepth(), 0) << "but none is pushed";
  EXPECT_EQ(instance->_rpBuilder.getEffectiveValue(kStackModelView), instance->_rpBuilder._stacks[1].baseline);
  for (void* b : blocks) heap->Free(b);
  traversal->endInstance(instance, nullptr);
  traversal->finishTraversal();
}

// Walks take their package builder from the ones their thread keeps: the
// next walk gets the same stacks back, rewound to the defaults whatever the
// last one left pushed; a walk begun inside another (a job run while the
// calling walk waits) gets stacks of its own; a builder set up for another
// layout is set up again.
TEST_F(CommonTraversal, WalksOnAThreadReuseItsBuildersFromTheirDefaults) {
  traversal->recycleInstances();
  auto* first = static_cast<kwCommonTraversalInstance*>(traversal->createInstance());
  first->beginTraversal();
  ASSERT_TRUE(first->_rpBuilder.isInitialised());
  // The address of the stack storage serves as the builder's identity: equal addresses later mean
  // that the same storage came back.
  const void* stacks = first->_rpBuilder._stacks.data();
  auto* a = make<Attrs::kwModelViewMatrixAttr>();
  auto* b = make<Attrs::kwViewMatrixAttr>();
  first->_rpBuilder.pushAttr(a, kStackModelView, false);
  first->_rpBuilder.pushAttr(b, kStackView, true);
  const void* item = a;
  // Writes a package so that the count is no longer 0 and the check on the next walk's
  // `_packageCount` can fail if the rewind forgets it.
  ASSERT_TRUE(first->_rpBuilder.writeRenderPackage(&item, &item + 1, RENDER_TYPE_OPAQUE, 0, nullptr));
  // Nested: the second walk's stacks are not the first one's.
  auto* nested = static_cast<kwCommonTraversalInstance*>(traversal->createInstance());
  nested->beginTraversal();
  // The first walk has not ended, so its builder is still in use. Sharing the stacks would let the
  // nested walk overwrite pushes that the outer one returns to.
  EXPECT_NE(nested->_rpBuilder._stacks.data(), stacks);
  EXPECT_EQ(nested->_rpBuilder.getEffectiveValue(kStackModelView), nested->_rpBuilder._stacks[kStackModelView].baseline);
  nested->endTraversal();
  EXPECT_EQ(first->_rpBuilder.getEffectiveValue(kStackModelView), a) << "the outer walk's pushes stand";
  EXPECT_EQ(first->_rpBuilder.getEffectiveValue(kStackView), b);
  // Ended with both pushes outstanding.
  first->endTraversal();
  // Ending the walk hands the builder back to the thread, so the instance must not use
  // `_rpBuilder` after this.
  EXPECT_FALSE(first->_rpBuilder.isInitialised());

  auto* next = static_cast<kwCommonTraversalInstance*>(traversal->createInstance());
  next->beginTraversal();
  kwRenderPackageBuilder& builder = next->_rpBuilder;
  EXPECT_EQ(builder._stacks.data(), stacks) << "the thread's builder came back";
  EXPECT_EQ(builder.getPushDepth(), 0);
  EXPECT_EQ(builder.getDirtyCount(), 0);
  EXPECT_EQ(builder._packageCount, 0);
  EXPECT_EQ(builder._currentSorter, nullptr);
  // A reused builder has to write into the new instance. Output pointers left from the last walk
  // would send packages to an instance that has already ended.
  EXPECT_EQ(builder._outputAttrs, &next->_outputAttrs);
  EXPECT_EQ(builder._outputPackages, &next->_outputRenderPackages);
  for (int stack = 1; stack < builder._stackCount; ++stack) {
    const kwRenderPackageBuilder::StackEntry& e = builder._stacks[static_cast<size_t>(stack)];
    // Checks both links: the effective value equals the builder's baseline, and the baseline
    // equals the stack manager's current default. Stack 0 is not part of the comparison.
    ASSERT_EQ(builder.getEffectiveValue(stack), e.baseline) << stack;
    ASSERT_EQ(e.baseline, traversal->_attrStackManager->_attrDefaults[static_cast<size_t>(stack)]) << stack;
  }
  // Every push node is free again: as many pushes as a new builder takes.
  for (int i = 0; i < kStackNodeCount; ++i) builder.pushAttr(a, kStackModelView, false);
  EXPECT_FALSE(builder.isOutOfMemory());
  // The depth equals the full node count, so the two pushes left over from the first walk no
  // longer occupy nodes.
  EXPECT_EQ(builder.getPushDepth(), kStackNodeCount);
  builder.pushAttr(a, kStackModelView, false);
  EXPECT_TRUE(builder.isOutOfMemory()) << "one more is refused";
  next->endTraversal();

  // An out-of-memory builder, or one whose defaults changed, is set up anew.
  auto* after = static_cast<kwCommonTraversalInstance*>(traversal->createInstance());
  after->beginTraversal();
  EXPECT_FALSE(after->_rpBuilder.isOutOfMemory());
  EXPECT_EQ(after->_rpBuilder.getPushDepth(), 0);
  // A reference into the stack manager that the traversal uses, not a copy: assigning to `def`
  // changes the default for walks begun afterwards.
  Attrs::kwAttr*& def = traversal->_attrStackManager->_attrDefaults[kStackModelView];
  Attrs::kwAttr* const kept = def;
  // The walk ends before the default changes, so the next one is offered a builder that was set up
  // with the old value.
  after->endTraversal();
  def = a;
  auto* changed = static_cast<kwCommonTraversalInstance*>(traversal->createInstance());
  changed->beginTraversal();
  EXPECT_EQ(changed->_rpBuilder.getEffectiveValue(kStackModelView), a) << "the new default";
  changed->endTraversal();
  // Puts the old default back before the frame is finished, so that nothing later picks up this
  // test's attribute.
  def = kept;
  traversal->finishTraversal();
}

// A stack back at its default leaves the state record, and is listed again
// when a later push changes it: the record after that push carries it.
TEST_F(CommonTraversal, AStackBackAtItsDefaultReturnsToTheStateRecordWhenPushedAgain) {
  traversal->recycleInstances();
  auto* writer = static_cast<kwCommonTraversalInstance*>(traversal->createInstance());
  auto* reader = static_cast<kwCommonTraversalInstance*>(traversal->createInstance());
  writer->beginTraversal();
  reader->beginTraversal();
  auto* a = make<Attrs::kwViewMatrixAttr>();
  auto* b = make<Attrs::kwViewMatrixAttr>();
  Core::kwStream record;
  record.initialize(kwTraversal::getHeap(), 1024);
  writer->_rpBuilder.pushAttr(a, kStackView, false);
  // Three records go into the stream in turn: view stack at `a`, view stack at its default, view
  // stack at `b`. The third is the critical one, since the stack had dropped out of the listing
  // before it.
  writer->writeState(&record);
  writer->_rpBuilder.popAttr(kStackView);
  writer->writeState(&record);  // the view stack is at its default: left out
  writer->_rpBuilder.pushAttr(b, kStackView, false);
  writer->writeState(&record);
  // The writer closes the block before the reader starts on the stream.
  record.closeBlock();
  for (Attrs::kwAttr* want : {static_cast<Attrs::kwAttr*>(a), reader->_rpBuilder._stacks[kStackView].baseline,
                              static_cast<Attrs::kwAttr*>(b)}) {
    // Each call consumes one record and replaces what the one before it had set. For the second
    // record, `a` must vanish although the record does not mention the view stack.
    reader->readState(&record);
    EXPECT_EQ(reader->_rpBuilder.getEffectiveValue(kStackView), want);
  }
  record.reset();
  writer->endTraversal();
  reader->endTraversal();
  traversal->finishTraversal();
}

TEST_F(CommonTraversal, StateRecordsCarryTheNonDefaultStacksAndSkipEffectiveValues) {
  traversal->recycleInstances();
  auto* writer = static_cast<kwCommonTraversalInstance*>(traversal->createInstance());
  auto* reader = static_cast<kwCommonTraversalInstance*>(traversal->createInstance());
  // `beginTraversal` leaves the builder at push depth 0, so the depths checked below count nothing
  // but what the records push.
  writer->beginTraversal();
  reader->beginTraversal();
  auto* a = make<Attrs::kwModelViewMatrixAttr>();
  auto* b = make<Attrs::kwViewMatrixAttr>();
  writer->_rpBuilder.pushAttr(a, kStackModelView, false);
  writer->_rpBuilder.pushAttr(b, kStackView, true);
  writer->_testState = 3;
  writer->_currentModelNodeAddress = 0x1234;
  Core::kwStream record;
  record.initialize(kwTraversal::getHeap(), 1024);
  writer->writeState(&record);
  // Written twice without a change between, so that reading the second record shows whether the
  // reader drops the first one's pushes.
  writer->writeState(&record);
  record.closeBlock();
  reader->readState(&record);
  EXPECT_EQ(reader->_rpBuilder.getEffectiveValue(kStackModelView), a);
  EXPECT_EQ(reader->_rpBuilder.getEffectiveValue(kStackView), b);
  EXPECT_EQ(reader->_testState, 3u);
  EXPECT_EQ(reader->_currentModelNodeAddress, 0x1234u);
  EXPECT_EQ(reader->_sorter, traversal->_sorter);
  const int depth = reader->_rpBuilder.getPushDepth();
  EXPECT_EQ(depth, 2);
  // The second record undoes the first, then pushes the same two again.
  reader->readState(&record);
  // Still 2; a reader that did not undo the first record would stand at 4.
  EXPECT_EQ(reader->_rpBuilder.getPushDepth(), depth);
  // An entry that already is the effective value pushes nothing.
  Core::kwStream again;
  again.initialize(kwTraversal::getHeap(), 1024);
  // Builds a record by hand in the order the reader takes it: a float, two 32-bit words, then
  // pairs of an attribute pointer and a stack number, closed by a null pointer with a 0. A change
  // to the layout that `writeState` and `readState` share has to be made here too.
  float time = 0;
  uint32_t words[2] = {0, 8};
  again.write(&time, sizeof time);
  again.write(words, sizeof words);
  Attrs::kwAttr* def = reader->_rpBuilder._stacks[kStackModelView].baseline;
  const uint32_t stack = kStackModelView;
  void* null = nullptr;
  const uint32_t zero = 0;
  // Writes the bytes of the pointer itself, not of the attribute, so the attribute must still be
  // alive when the record is read.
  again.write(&def, sizeof def);
  again.write(&stack, sizeof stack);
  again.write(&null, sizeof null);
  again.write(&zero, sizeof zero);
  again.closeBlock();
  reader->readState(&again);
  // The two earlier pushes are undone, and the entry naming the stack's baseline adds none, which
  // leaves 0.
  EXPECT_EQ(reader->_rpBuilder.getPushDepth(), 0);
  record.reset();
  again.reset();
}

TEST_F(CommonTraversal, GeometryKeysFollowDistanceOrTheTextureSerial) {
  auto* root = make<kwGroup>("root");
  auto* near = child<kwSimpleTransform>(root, "near");
  const Math::kwMatrix44f nearMatrix = translation(0, 0, -2);
  // The node holds a pointer to this local matrix, so the matrix has to outlive the walks made by
  // `keys`.
  near->_matrix = &nearMatrix;
  geometry(near, "near-unbounded");
  auto* far = child<kwSimpleTransform>(root, "far");
  const Math::kwMatrix44f farMatrix = translation(3, 0, -4);
  far->_matrix = &farMatrix;
  bound(geometry(far, "far-bounded"), {-1, -1, -1}, {1, 1, 1});
  // Runs one frame with the given sorter settings and copies the packages out of the instance
  // before `finishTraversal` ends that frame.
  auto keys = [&](int mode, bool zSort) {
    traversal->_sorter->_mode = mode;
    traversal->_sorter->_useZSort = zSort;
    traversal->recycleInstances();
    traversal->traverse(root);
    auto out = packagesOf(static_cast<kwCommonTraversalInstance*>(traversal->_instances.back()));
    traversal->finishTraversal();
    return out;
  };
  // Copies the float's bytes to read its bit pattern; for values from 0 up, these patterns sort in
  // the same order as the floats.
  auto bits = [](float f) {
    uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return u;
  };
  struct Case {
    int mode;
    bool zSort;
    // The distances are squares. Near gives 2 x 2 = 4 either way; far, at (3, 0, -4), gives 9 + 16
    // = 25 by full distance and 16 when z alone counts, and its box is centred on its origin.
    float nearD, farD;
  } cases[] = {{0x20, false, 4.0f, 25.0f}, {0x20, true, 4.0f, 16.0f}};
  for (const Case& c : cases) {
    const auto got = keys(c.mode, c.zSort);
    ASSERT_EQ(got.size(), 2u);
    // The top four bits hold 8, and the inverted bits of the distance fill the rest. For 4.0 the
    // pattern 0x40800000 inverts to 0xBF7FFFFF and the key is 0x8BF7FFFF; for 25.0 it is
    // 0x8BE37FFF, which is smaller. The inversion is what puts nearer packages higher.
    EXPECT_EQ(got[0].key, (8u << 28) | (~bits(c.nearD) >> 4));
    EXPECT_EQ(got[1].key, (8u << 28) | (~bits(c.farD) >> 4));
    EXPECT_GT(got[0].key, got[1].key) << "nearer opaque packages key higher";
    EXPECT_EQ(got[0].type, uint32_t{RENDER_TYPE_OPAQUE});
  }
  // Without distance sorting the key comes from unit 0's texture: the same
  // attribute gives the same key in both packages.
  const auto plain = keys(0, false);
  ASSERT_EQ(plain.size(), 2u);
  EXPECT_EQ(plain[0].key, plain[1].key);
  EXPECT_EQ(plain[0].key >> 28, 8u);
}

TEST_F(CommonTraversal, BlendAndAlphaStateChooseTheRenderTypeAndADepthOffsetMovesTheKey) {
  for (Core::kwMetaObject* meta : {Attrs::kwBlendStateAttr::getClassMetaSafe(), Attrs::kwAlphaStateAttr::getClassMetaSafe(),
                                   Attrs::kwSortDepthOffsetAttr::getClassMetaSafe()}) {
    ASSERT_NE(meta, nullptr);
  }
  kwCommonTraversal* t = makeTraversal(kwCommonTraversal::getClassMetaSafe());
  auto* root = make<kwGroup>("root");
  auto* place = child<kwSimpleTransform>(root, "place");
  const Math::kwMatrix44f at = translation(0, 0, -2);
  place->_matrix = &at;
  geometry(place, "opaque");
  auto* blended = child<kwAttrSet>(place, "blended");
  auto* blend = make<Attrs::kwBlendStateAttr>();
  // The blend state applies to the whole subtree, so it also reaches the nested set "both", which
  // adds an alpha test of its own.
  blend->_enabled = true;
  blended->_attributes->append(blend);
  geometry(blended, "transparent");
  auto* tested = child<kwAttrSet>(place, "tested");
  auto* alpha = make<Attrs::kwAlphaStateAttr>();
  alpha->_enabled = true;
  tested->_attributes->append(alpha);
  geometry(tested, "alpha");
  auto* both = child<kwAttrSet>(blended, "both");
  both->_attributes->append(alpha);
  geometry(both, "blend-wins");
  auto* offsetSet = child<kwAttrSet>(place, "offset");
  auto* offset = make<Attrs::kwSortDepthOffsetAttr>();
  // The offset enters as its signed square: -3 becomes -9, and 4 - 9 = -5 would be a negative
  // distance, whose sign bit would upset the order of the keys.
  offset->_sortDepthOffset = -3.0f;  // d = 4 - 9: clamped to 0
  offsetSet->_attributes->append(offset);
  geometry(offsetSet, "offset");
  auto bits = [](float f) {
    uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return u;
  };
  // In the expected types, 0 is opaque, 1 is alpha tested and 2 is transparent. "blend-wins" comes
  // third because the walk finishes the subtree of "blended" before it goes on to "tested".
  struct Case {
    int mode;
    uint32_t types[5];  // in walk order: opaque, transparent, blend-wins, alpha, offset
  } cases[] = {
      {0x20, {0, 0, 0, 0, 0}},            // opaque only: every package opaque
      {0x20 | 0x18 | 0x304, {0, 2, 2, 1, 0}},  // all three types kept
      {0x20 | 0x304, {0, 0, 1, 1, 0}},    // no transparent packages: the alpha test decides
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    t->_sorter->_mode = c.mode;
    t->recycleInstances();
    t->traverse(root);
    // The packages are read in walk order from the instance, before the frame is finished, so the
    // index matches the order in which the nodes were added.
    const auto got = packagesOf(static_cast<kwCommonTraversalInstance*>(t->_instances.back()));
    t->finishTraversal();
    ASSERT_EQ(got.size(), 5u);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(got[static_cast<size_t>(i)].type, c.types[i]) << i;
    EXPECT_EQ(got[0].key, (8u << 28) | (~bits(4.0f) >> 4));
    // A distance of 0 has the bit pattern 0, so the inverted part is 0x0FFFFFFF and the key
    // 0x8FFFFFFF, the highest this form can give.
    EXPECT_EQ(got[4].key, (8u << 28) | (~bits(0.0f) >> 4)) << "4 + (-3)|-3| is below 0";
  }
  offset->_sortDepthOffset = 1.5f;
  t->_sorter->_mode = 0x20;
  t->recycleInstances();
  t->traverse(root);
  const auto moved = packagesOf(static_cast<kwCommonTraversalInstance*>(t->_instances.back()));
  t->finishTraversal();
  ASSERT_EQ(moved.size(), 5u);
  // An offset of 1.5 adds 1.5 x 1.5 = 2.25. The distance becomes 6.25 and the key drops to
  // 0x8BF37FFF, below the 0x8BF7FFFF of its neighbours at distance 4.
  EXPECT_EQ(moved[4].key, (8u << 28) | (~bits(4.0f + 2.25f) >> 4));
}

TEST_F(CommonTraversal, HiddenGeometryInvisibleModelsAndDisabledRenderTypesDrawNothing) {
  auto* root = make<kwGroup>("root");
  // Two separate switches hide a geometry: a bit in the node's flags here, and the `_trigger`
  // member on the next one.
  geometry(root, "hidden")->_flags |= kGeometryHiddenFlag;
  geometry(root, "off")->_trigger = false;
  auto* model = child<kwModelNode>(root, "model");
  model->_matrix = translation(1, 2, 3);
  geometry(model, "in-model");
  EXPECT_EQ(names(frame(root)), (std::vector<std::string>{"in-model"}));
  // The model node's matrix must reach the draw as well: row 3 holds the translation (1, 2, 3),
  // and y is read back as 2.
  EXPECT_EQ(frame(root)[0].modelView.m[3][1], 2.0f);

  model->setVisibleCull(false);
  EXPECT_TRUE(frame(root).empty()) << "not visible to culling, though visible in the game";
  // Restored before the other switch is tried, so that each of the two is shown to hide the model
  // by itself.
  model->setVisibleCull(true);
  model->setVisibleGame(false);
  EXPECT_TRUE(frame(root).empty());
  model->setVisibleGame(true);

  traversal->_renderTypeEnabled[RENDER_TYPE_OPAQUE] = false;
  EXPECT_TRUE(frame(root).empty());
  // Leaving out a package because its type is disabled must not look like a failed write, which
  // would mark the frame as out of memory.
  EXPECT_FALSE(traversal->_outOfMemory) << "a disabled render type is no failure";
}

TEST_F(CommonTraversal, BoneSelectsOutsideThePaletteDrawNothingAndReportOnce) {
  auto* root = make<kwGroup>("root");
  auto* select = child<kwModelViewMatrixBoneSelect>(root, "bone");
  geometry(select, "skinned");
  // In place before the first frame, as the report is expected from that walk, where the node's
  // index 1 meets an instance without a palette.
  Core::kwReportCapture capture;
  EXPECT_TRUE(frame(root).empty()) << "no palette";
  EXPECT_TRUE(reported(capture, "bone select bone names matrix 1"));

  // With a palette (as the actor code sets it) the bone's matrix applies.
  const Math::kwMatrix44f palette[2] = {translation(9, 9, 9), translation(0, 5, 0)};
  traversal->recycleInstances();
  auto* instance = static_cast<kwCommonTraversalInstance*>(traversal->createInstance());
  traversal->beginInstance(instance, root);
  // The instance gets a pointer and a length, so the array must live through the walk. Index 1 is
  // the last valid one here and selects the translation by 5 along y.
  instance->_boneMatrixPalette = palette;
  instance->_boneMatrixPaletteLength = 2;
  instance->traverseNode(root);
  // Index 7 is past the two palette entries. The bone's subtree is skipped, while the draw from
  // the first pass over the same tree stays in the instance.
  select->_matrixIndex = 7;
  instance->traverseNode(root);  // outside: skipped, reported once already
  traversal->endInstance(instance, root);
  const auto draws = drawsOf(traversal->finishTraversal());
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_EQ(draws[0].modelView.m[3][1], 5.0f);
}

TEST_F(CommonTraversal, TransformsMoveTheirSubtreeOrATextureMatrixAndBadTargetsHideIt) {
  auto* root = make<kwGroup>("root");
  auto* moved = child<kwTransform>(root, "moved");
  moved->_m = translation(0, 0, -7);
  auto* inner = child<kwTransform>(moved, "inner");
  inner->_m = translation(1, 0, 0);
  geometry(inner, "deep");
  auto* simple = child<kwSimpleTransform>(root, "simple");  // no matrix: the identity
  geometry(simple, "simple-geometry");
  auto* bad5 = child<kwTransform>(root, "five");
  // An unsupported target drops the subtree instead of drawing it with the matrix left out, so
  // neither name beginning "under-" may appear below.
  bad5->_target = 5;
  geometry(bad5, "under-five");
  auto* bad17 = child<kwTransform>(root, "seventeen");
  bad17->_target = 17;
  geometry(bad17, "under-seventeen");
  Core::kwReportCapture capture;
  const auto draws = frame(root);
  ASSERT_EQ(names(draws), (std::vector<std::string>{"deep", "simple-geometry"}));
  // The inner matrix is applied before the outer one, and the draw carries both: 1 along x from
  // "inner" and -7 along z from "moved".
  EXPECT_EQ(draws[0].modelView.m[3][0], 1.0f);  // local times parent
  EXPECT_EQ(draws[0].modelView.m[3][2], -7.0f);
  EXPECT_EQ(draws[1].modelView.m[3][2], 0.0f);
  EXPECT_TRUE(reported(capture, "matrix target 5"));

  // Target 9 feeds the texture matrix of unit 0 for the subtree.
  auto* textured = make<kwTransform>("textured");
  textured->_target = 9;
  textured->_m = translation(0.5f, 0, 0);
  geometry(textured, "t");
  traversal->recycleInstances();
  traversal->traverse(textured);
  Attrs::kwDisplayListAttr* list = traversal->finishTraversal();
  const Attrs::kwTextureMatrixAttr* texture = nullptr;
  for (int i = 0; i < list->_contents->getCount(); ++i) {
    // Takes the first texture matrix in the list and ignores later ones.
    if (list->_contents->getAt(i)->getMeta() == Attrs::kwTextureMatrixAttr::getClassMetaSafe() && texture == nullptr) {
      texture = static_cast<const Attrs::kwTextureMatrixAttr*>(list->_contents->getAt(i));
    }
  }
  ASSERT_NE(texture, nullptr);
  EXPECT_EQ(texture->_cachedUnitID, 0);
  EXPECT_EQ(texture->_m.m[3][0], 0.5f);
  EXPECT_FALSE(texture->_isProjective);
}

TEST_F(CommonTraversal, AnEmptySubtreeGivesItsAttributesBack) {
  auto* empty = make<kwGroup>("empty");
  auto* full = make<kwTransform>("transform");
  // A chain of transform, model and transform without a geometry: it produces matrix copies on the
  // way down that no package ends up using.
  child<kwTransform>(child<kwModelNode>(full, "model"), "nested");
  auto poolUse = [&](kwNode* root) {
    traversal->recycleInstances();
    traversal->traverse(root);
    auto* instance = static_cast<kwCommonTraversalInstance*>(traversal->_instances.back());
    // Read before the frame ends, and measured from the start of the pool's current chunk, so the
    // comparison holds while these small trees stay within one chunk.
    const auto used = instance->_outputPool._stackCurrent - instance->_outputPool._stackBegin;
    traversal->finishTraversal();
    return used;
  };
  // Equal use means that the copies made on the way down were given back on the way up. Without
  // that, empty branches would eat into the output pool in each frame.
  EXPECT_EQ(poolUse(full), poolUse(empty));
  geometry(static_cast<kwGroup*>(full->getChild(0)), "g");
  EXPECT_GT(poolUse(full), poolUse(empty)) << "a drawn subtree keeps its model-view copies";
}

}  // namespace

// A time-driven source that records the times it is asked for.
class kwRecordingSource : public kwTransformSource {
  KW_CLASS(kwRecordingSource, kwTransformSource, KW_NO_FIELDS)
  kwRecordingSource() = default;
  void evaluate(Math::kwMatrix44f& out, int64_t nanoseconds) override {
    times.push_back(nanoseconds);
    // Integer division cuts the time to whole seconds and uses them as x, so a draw's matrix shows
    // which time reached the source: 7000000000 gives 7.
    out = translation(static_cast<float>(nanoseconds / 1000000000), 0, 0);
  }
  bool isTransformable() const override { return transformable; }
  void transform(const Math::kwMatrix44f& /*matrix*/) override { ++transforms; }
  void reset() override { ++resets; }
  std::vector<int64_t> times;
  // Set by a test to choose the answer that the owning node should pass on.
  bool transformable = false;
  int transforms = 0;
  int resets = 0;
};

KW_REGISTER_CLASS(kwRecordingSource, KW_NO_FIELDS)

namespace {

TEST_F(CommonTraversal, TimeTransformsScaleAndBiasTheTimeTheirChildrenSee) {
  auto* root = make<kwGroup>("root");
  auto* scaled = child<kwTimeTransform>(root, "scaled");
  scaled->_scale = 2.0f;
  scaled->_bias = 1.0f;
  auto* source = make<kwRecordingSource>();
  auto* inside = child<kwTransform>(scaled, "inside");
  inside->_transformInput = source;
  // The pointer is assigned directly, so the reference that belongs to this node is added by hand;
  // the second node using the same source adds another.
  Core::kwObjectAddRef(source);
  geometry(inside, "g1");
  auto* after = child<kwTransform>(root, "after");
  after->_transformInput = source;
  Core::kwObjectAddRef(source);
  geometry(after, "g2");
  traversal->_time = 3.0f;
  const auto draws = frame(root);
  ASSERT_EQ(source->times.size(), 2u);
  EXPECT_EQ(source->times[0], 7000000000);  // 2 x 3 + 1 seconds
  // The mapped time must end with the subtree of "scaled". If it leaked, the sibling would be
  // asked for 7 seconds as well.
  EXPECT_EQ(source->times[1], 3000000000);  // the sibling after sees 3
  ASSERT_EQ(draws.size(), 2u);
  EXPECT_EQ(draws[0].modelView.m[3][0], 7.0f);
}

TEST(TransformNodes, TimeMappingWrapsIntoTheTimerRange) {
  const float R = 16384.0f;
  struct Case {
    float t, scale, bias, want;
  } cases[] = {
      {5.0f, 1.0f, 0.0f, 5.0f},
      {3.0f, 2.0f, 1.0f, 7.0f},
      {16000.0f, 1.0f, 1000.0f, 616.0f},  // bias carries it past R
      {10.0f, 1.0f, -20.0f, R - 10.0f},
      {10000.0f, 2.0f, 0.0f, 10000.0f},  // the scaled time passes R
  };
  // 16000 + 1000 passes 16384 and wraps to 616, and 10 - 20 = -10 wraps up to 16374. The last case
  // is no plain wrap: 20000 - 16384 would be 3616, yet the expected result is 10000, so the
  // mapping cannot be reduced to a modulo of the scaled time.
  for (const Case& c : cases) EXPECT_FLOAT_EQ(kwTimeTransform::mapTime(c.t, c.scale, c.bias, R), c.want) << c.t;
  // Loaded scales and biases far outside the range end, inside it.
  for (float scale : {1e30f, 3e9f, -1e30f, NAN, INFINITY}) {
    for (float bias : {0.0f, 1e30f, -1e30f, NAN}) {
      const float u = kwTimeTransform::mapTime(100.0f, scale, bias, R);
      // A comparison with NaN is false, so this also rejects a NaN result. The upper end is
      // exclusive: R itself is out of range.
      EXPECT_TRUE(u >= 0.0f && u < R) << scale << " " << bias << " gave " << u;
    }
  }
  // The time is cut to steps of 100000 ns: 1.23456 s is 12345.6 steps and gives 12345, where
  // rounding would give 12346.
  EXPECT_EQ(kwTransformTimeNanoseconds(1.23456f), 12345LL * 100000);
  EXPECT_EQ(kwTransformTimeNanoseconds(NAN), 0);
  // Converting a float beyond the range of a 64-bit integer is undefined in C++, so such values
  // have to be limited first; the sign must survive.
  EXPECT_GT(kwTransformTimeNanoseconds(1e30f), 0) << "saturates";
  EXPECT_LT(kwTransformTimeNanoseconds(-1e30f), 0);
}

TEST_F(CommonTraversal, TransformVirtualsFollowTheirSources) {
  auto* a = make<kwGroup>("a");
  auto* b = make<kwGroup>("b");
  auto* t = make<kwTransform>("t");
  t->_m = translation(1, 0, 0);
  EXPECT_TRUE(t->isTransformable());
  EXPECT_EQ(t->getInherentFlags(), 0);
  a->appendChild(t);
  b->appendChild(t);
  // Moving a node with two parents would move it in both places, so the answer turns to false. It
  // is advice to the caller: `transform` does not enforce it, as the next lines show.
  EXPECT_FALSE(t->isTransformable()) << "two parents";
  t->transform(translation(0, 2, 0));
  EXPECT_EQ(t->_m.m[3][0], 1.0f);
  EXPECT_EQ(t->_m.m[3][1], 2.0f) << "transform still applies";
  t->reset();
  EXPECT_EQ(t->_m.m[3][1], 2.0f) << "a static matrix survives a reset";

  auto* s = make<kwTransform>("s");
  auto* source = make<kwRecordingSource>();
  s->_transformInput = source;
  Core::kwObjectAddRef(source);
  EXPECT_EQ(s->getInherentFlags(), kTransformSourceFlag);
  // With a source attached, the answer comes from the source, which starts out with
  // `transformable` false.
  EXPECT_FALSE(s->isTransformable());
  source->transformable = true;
  EXPECT_TRUE(s->isTransformable());
  s->_m = translation(4, 0, 0);
  // The call is passed on to the source, which counts it.
  s->transform(translation(1, 1, 1));
  EXPECT_EQ(source->transforms, 1);
  s->reset();
  EXPECT_EQ(source->resets, 1);
  // The x of 4 set above is gone: the reset is passed to the source and also clears the node's own
  // matrix, unlike the node without a source, which kept its translation.
  EXPECT_EQ(s->_m.m[3][0], 0.0f) << "reset with a source gives the identity";
}

}  // namespace
}  // namespace Sg
