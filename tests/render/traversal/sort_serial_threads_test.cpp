/*
 * Four threads ask for the sort serials of 64 attributes at once, over and over, and the results
 * are compared after the join. Each attribute must have one nonzero serial of its own, whichever
 * thread asks first.
 */
#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <vector>

#include "render/attrs/matrix_attrs.h"
#include "render/traversal/common_traversal.h"
#include "tests/gfx/gfx_fixture.h"

namespace Sg {
namespace {

class SortSerial : public Gfx::GfxTest {};

TEST_F(SortSerial, WalksOnSeveralThreadsSeeOneSerialPerAttribute) {
  std::vector<Attrs::kwAttr*> attrs;
  for (int i = 0; i < 64; ++i) {
    attrs.push_back(
        static_cast<Attrs::kwAttr*>(Attrs::kwTextureMatrixStateAttr::getClassMetaSafe()->createInstance(nullptr)));
  }
  constexpr int kThreads = 4;
  std::vector<std::vector<uint32_t>> seen(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < 50; ++round) {
        for (size_t i = 0; i < attrs.size(); ++i) {
          // Since 7 shares no factor with 64, a round visits each attribute once; thread 1 starts
          // at 13, then 20, so the threads meet the attributes in different orders.
          const size_t at = (i * 7 + static_cast<size_t>(t) * 13) % attrs.size();
          const uint32_t serial = kwAttrSortSerial(attrs[at]);
          if (round == 0) {
            // Each thread writes only its own inner vector, so no lock is needed.
            seen[t].resize(attrs.size());
            seen[t][at] = serial;
          } else if (seen[t][at] != serial) {
            // Zero marks a serial that changed between rounds, which the checks below then catch.
            seen[t][at] = 0;
          }
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  std::set<uint32_t> distinct(seen[0].begin(), seen[0].end());
  EXPECT_EQ(distinct.size(), attrs.size());
  EXPECT_EQ(distinct.count(0u), 0u);
  for (int t = 1; t < kThreads; ++t) EXPECT_EQ(seen[t], seen[0]);
  for (uint32_t serial : seen[0]) EXPECT_EQ(serial & 0xfu, 0u) << "room for the key's low bits";
  EXPECT_EQ(kwAttrSortSerial(nullptr), 0u);
  for (Attrs::kwAttr* a : attrs) a->release();
}

}  // namespace
}  // namespace Sg
