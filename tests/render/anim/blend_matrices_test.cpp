/*
 * Pins down how skinning matrices reach the draw state: which calls share one copy, how long a
 * copy lasts, and where dynamic palettes get their memory. The fixture's helpers build attributes
 * and palettes with recognisable translations, so a test can tell which matrix arrived. The first
 * two tests call copyMatrices directly, the next runs whole traversals, and the last two exercise
 * the palette buffer. Buffer size, sharing switch and frame reset are set through free functions
 * rather than an object, so the tear-down puts them back after each test.
 */
#include "render/anim/blend_matrices.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "render/anim/actor_handler.h"
#include "render/attrs/matrix_attrs.h"
#include "tests/render/anim/anim_fixture.h"
#include "tests/support/report_capture.h"

namespace Sg {
namespace {

class BlendMatrices : public Anim::AnimTest {
 protected:
  void TearDown() override {
    // The reset comes first: it empties the blocks that still point into the palette buffer before
    // the buffer's size drops to 0.
    kwResetBlendMatricesFrame();
    kwSetDynamicPaletteBufferSize(0);
    kwSetSharedBlendMatrices(false);
    AnimTest::TearDown();
  }
  Attrs::kwBlendMatricesAttr* attr(uint64_t tag) {
    auto* a = make<Attrs::kwBlendMatricesAttr>();
    // Only the tag is set here; copyMatrices fills in the count and the matrix cache.
    a->_tag = tag;
    return a;
  }
  const Math::kwMatrix44f* matricesOf(const Attrs::kwBlendMatricesAttr* a) {
    return static_cast<const Math::kwMatrix44f*>(a->_matrixCache.getData());
  }
  // A palette whose matrix i translates by (i, 0, 0).
  std::vector<Math::kwMatrix44f> palette(int n) {
    std::vector<Math::kwMatrix44f> p(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) p[static_cast<size_t>(i)] = translation(static_cast<float>(i), 0, 0);
    return p;
  }
  // The blend-matrix attributes a display list applies.
  // The blend-matrix attributes of a tag that a display list applies.
  static std::vector<Attrs::kwBlendMatricesAttr*> blendAttrsOf(Attrs::kwDisplayListAttr* list, uint64_t tag) {
    std::vector<Attrs::kwBlendMatricesAttr*> out;
    // A null list yields an empty result, so callers can pass on whatever finishTraversal returns
    // and check the size.
    for (int i = 0; list != nullptr && i < list->_contents->getCount(); ++i) {
      Attrs::kwAttr* a = list->_contents->getAt(i);
      // Compares the exact class, which makes the cast below valid; an attribute of a derived
      // class would be skipped.
      if (a->getMeta() != Attrs::kwBlendMatricesAttr::getClassMetaSafe()) continue;
      auto* b = static_cast<Attrs::kwBlendMatricesAttr*>(a);
      if (b->_tag == tag) out.push_back(b);
    }
    return out;
  }
};

TEST_F(BlendMatrices, OneCopyPerTagAndFrameThenRotated) {
  const std::vector<Math::kwMatrix44f> p = palette(6);
  const int indices[] = {4, 1, 5};
  auto* info = make<kwBlendMatrixTraversalInfo>();
  Attrs::kwBlendMatricesAttr* first = attr(kwBlendMatrixTag(&indices, p.data()));
  Attrs::kwBlendMatricesAttr* second = attr(first->_tag);
  // Same node address but a palette address one matrix further on, so the tag differs. The copy
  // below still reads from p.data(), which shows that the tag alone decides what is shared.
  Attrs::kwBlendMatricesAttr* other = attr(kwBlendMatrixTag(&indices, &p[1]));
  // The index range is half open, and matrix i of the copy is palette[indices[i]]: indices 4, 1, 5
  // give x translations of 4, 1, 5.
  info->copyMatrices(first, p.data(), 6, indices, indices + 3);
  info->copyMatrices(second, p.data(), 6, indices, indices + 3);
  info->copyMatrices(other, p.data(), 6, indices, indices + 3);
  ASSERT_NE(matricesOf(first), nullptr);
  EXPECT_EQ(first->_currentMatrixCount, 3u);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(matricesOf(first)) % 16, 0u);
  EXPECT_EQ(matricesOf(second), matricesOf(first)) << "the same node and palette share a copy";
  EXPECT_NE(matricesOf(other), matricesOf(first));
  // The attribute merely points at the copy, so it must not free it.
  EXPECT_FALSE(first->_matrixCache.isOwned());
  for (int i = 0; i < 3; ++i) EXPECT_EQ(matricesOf(first)[i].m[3][0], static_cast<float>(indices[i]));
  // Tags of both full addresses: pointers that differ only in their high
  // words differ.
  EXPECT_NE(kwBlendMatrixTag(reinterpret_cast<void*>(0x100000010ull), nullptr),
            kwBlendMatrixTag(reinterpret_cast<void*>(0x200000010ull), nullptr));

  // An empty list stores an entry and no matrices.
  Attrs::kwBlendMatricesAttr* none = attr(7);
  info->copyMatrices(none, p.data(), 6, indices, indices);
  EXPECT_EQ(none->_currentMatrixCount, 0u);
  void* entry = nullptr;
  EXPECT_TRUE(info->_blendMatrixTable->lookup(7ull, entry));

  // After a rotation last frame's copy is kept, the table is empty.
  const Math::kwMatrix44f* kept = matricesOf(first);
  info->rotate();
  EXPECT_FALSE(info->_blendMatrixTable->lookup(first->_tag, entry));
  EXPECT_EQ(kept[0].m[3][0], 4.0f);
  Attrs::kwBlendMatricesAttr* again = attr(first->_tag);
  // Same tag as before the rotation, but the lookup now misses, so the matrices are copied again,
  // to another address that leaves last frame's data intact.
  info->copyMatrices(again, p.data(), 6, indices, indices + 3);
  EXPECT_NE(matricesOf(again), kept) << "a new copy in the other stream";
}

TEST_F(BlendMatrices, AnIndexOutsideThePaletteLeavesNoMatrices) {
  Core::kwReportCapture capture;
  const std::vector<Math::kwMatrix44f> p = palette(3);
  // A palette of 3 has the valid indices 0 to 2. Index 3 voids the whole request, including the
  // valid 0 before it.
  const int indices[] = {0, 3};
  auto* info = make<kwBlendMatrixTraversalInfo>();
  Attrs::kwBlendMatricesAttr* a = attr(1);
  info->copyMatrices(a, p.data(), 3, indices, indices + 2);
  EXPECT_EQ(a->_currentMatrixCount, 0u);
  EXPECT_FALSE(a->_matrixCache.hasData());
  Attrs::kwBlendMatricesAttr* b = attr(2);
  info->copyMatrices(b, nullptr, 0, indices, indices + 1);
  EXPECT_EQ(b->_currentMatrixCount, 0u) << "no palette at all";
  int count = 0;
  // Each report adds 0 or 1. The two failing calls above together must leave a single message.
  for (const auto& r : capture.reports()) count += r.text.find("draws without matrices") != std::string::npos;
  EXPECT_EQ(count, 1) << "reported once";
}

// Two passes over one skinned node in a frame: one copy with the shared
// info, one each without.
TEST_F(BlendMatrices, PassesShareCopiesOnlyThroughTheSharedInfo) {
  for (bool shared : {true, false}) {
    SCOPED_TRACE(shared ? "shared" : "private");
    // Has to precede makeTraversal: the check below finds each traversal already holding its info.
    kwSetSharedBlendMatrices(shared);
    kwCommonTraversal* one = makeTraversal(kwCommonTraversal::getClassMetaSafe());
    kwCommonTraversal* two = makeTraversal(kwCommonTraversal::getClassMetaSafe());
    EXPECT_EQ(one->_blendMatrixTraversalInfo == two->_blendMatrixTraversalInfo, shared);
    Anim::kwSkeleton2* s = threeBones();
    auto* combiner = combinerOf(s);
    // Marks blend matrix 2 with a y translation of 9. The select lists 2 before 0, so the marked
    // matrix must come first in the copy.
    combiner->getBlendMatrices()[2] = translation(0, 9, 0);
    auto* root = make<kwGroup>("root");
    auto* actor = child<Anim::kwActor2>(root, "actor");
    actor->setAnimationSystem(combiner);
    auto* select = child<kwBlendMatrixSelect>(actor, "select");
    select->_blendMatrixIndices->append(2);
    select->_blendMatrixIndices->append(0);
    geometry(select, "skin");
    // Rebuilds the tag the traversal is expected to use, from the select node and the combiner's
    // palette address.
    const uint64_t tag = kwBlendMatrixTag(select, combiner->getBlendMatrices());
    one->recycleInstances();
    one->traverse(root);
    std::vector<Attrs::kwBlendMatricesAttr*> a = blendAttrsOf(one->finishTraversal(), tag);
    two->recycleInstances();
    two->traverse(root);
    std::vector<Attrs::kwBlendMatricesAttr*> b = blendAttrsOf(two->finishTraversal(), tag);
    ASSERT_EQ(a.size(), 1u);
    ASSERT_EQ(b.size(), 1u);
    ASSERT_EQ(a[0]->_currentMatrixCount, 2u);
    EXPECT_EQ(matricesOf(a[0])[0].m[3][1], 9.0f);
    EXPECT_EQ(matricesOf(a[0]) == matricesOf(b[0]), shared);
    // Ends the frame, so the second round starts without copies from the first.
    kwResetBlendMatricesFrame();
    kwSetSharedBlendMatrices(false);
  }
}

TEST_F(BlendMatrices, DynamicPalettesComeFromTheBufferWhileItLasts) {
  // Room for five matrices of 64 bytes.
  kwSetDynamicPaletteBufferSize(64 * 5);
  Core::kwMemory empty, none, filled, big, small, inBuffer;
  Math::kwMatrix44f own;
  filled.setNotOwned(&own, sizeof own);
  // A request for 0 matrices and one for a block that already has data both do nothing: neither
  // the offset nor the count moves.
  kwAllocateDynamicPalette(none, 0);
  kwAllocateDynamicPalette(filled, 3);
  EXPECT_FALSE(none.hasData());
  EXPECT_EQ(filled.getData(), &own) << "a block with data is left";
  EXPECT_EQ(kwGetDynamicPaletteOffset(), 0u);
  EXPECT_EQ(kwGetDynamicPaletteCount(), 0);

  kwAllocateDynamicPalette(inBuffer, 2);
  EXPECT_EQ(inBuffer.getData(), kwGetDynamicPaletteBuffer());
  EXPECT_FALSE(inBuffer.isOwned());
  const auto* m = static_cast<const Math::kwMatrix44f*>(inBuffer.getData());
  EXPECT_EQ(m[1].m[0][0], 1.0f);
  EXPECT_EQ(m[1].m[3][0], 0.0f) << "identity";
  kwAllocateDynamicPalette(big, 4);  // 6 > 5: its own memory
  EXPECT_TRUE(big.isOwned());
  EXPECT_EQ(reinterpret_cast<uintptr_t>(big.getData()) % 16, 0u);
  // The offset grows by what was asked for, not by what fitted: (2 + 4) * 64, past the buffer's
  // end.
  EXPECT_EQ(kwGetDynamicPaletteOffset(), 64u * 6);
  kwAllocateDynamicPalette(small, 1);  // would fit at the start, but the offset went on
  EXPECT_TRUE(small.isOwned());
  // In bytes, 2 + 4 + 1 matrices. The mark outlives the reset below, so it tells how large a
  // buffer the busiest frame would have needed.
  EXPECT_EQ(kwGetDynamicPaletteHighWater(), 64u * 7);
  EXPECT_EQ(kwGetDynamicPaletteCount(), 3);

  kwResetBlendMatricesFrame();
  EXPECT_EQ(kwGetDynamicPaletteOffset(), 0u);
  EXPECT_EQ(kwGetDynamicPaletteCount(), 0);
  // The reset reaches back into the blocks it served, those with their own memory included, so a
  // block must still exist when the frame is reset.
  EXPECT_FALSE(inBuffer.hasData());
  EXPECT_FALSE(big.hasData());
  EXPECT_EQ(kwGetDynamicPaletteHighWater(), 64u * 7);
  // Detaches the block from the local matrix, which is declared later and so is destroyed first.
  filled.setNotOwned(nullptr, 0);
}

TEST_F(BlendMatrices, AnActorWithEmptyArraysGetsDynamicPalettes) {
  kwSetDynamicPaletteBufferSize(4096);
  Anim::kwSkeleton2* s = threeBones();
  auto* combiner = combinerOf(s);
  // Blocks with data are left as they are, so both arrays must be emptied before they can get
  // dynamic palettes.
  combiner->_concatenatedBoneMatrixArray.release();
  combiner->_concatenatedBlendMatrixArray.release();
  combiner->allocateDynamicPalettes();
  EXPECT_EQ(combiner->getBoneMatrixCount(), 4);
  EXPECT_EQ(combiner->getBlendMatrixCount(), 3);
  // One allocation per array: 4 bone matrices and 3 blend matrices, 448 of the 4096 bytes.
  EXPECT_EQ(kwGetDynamicPaletteCount(), 2);
  combiner->release();  // forgets its blocks before the reset
  // The test has released the combiner itself, so its pointer must not stay behind in the
  // fixture's list.
  owned.erase(std::find(owned.begin(), owned.end(), combiner));
  EXPECT_EQ(kwGetDynamicPaletteCount(), 0);
  kwResetBlendMatricesFrame();
}

}  // namespace
}  // namespace Sg
