/*
 * Builds a small Recast floor tile for each fixture test, loads it through AISystem and asks the
 * resulting Detour query for floor polygons; the last test writes a diffusion map to an object
 * file and reads it back. The fixture keeps the tile as plain bytes. The navigation tests wrap
 * copies of them in NavigationMeshInfo objects, pass those to setNavigationMesh and look at
 * _navMesh, _navQuery and findsFloor afterwards. The damage cases patch the bytes at offsets
 * computed from the tile header, so they are tied to Detour's tile layout. References taken in a
 * test are released by that test, while the fixture releases the system itself.
 */
#include <gtest/gtest.h>

#include <DetourNavMesh.h>
#include <DetourNavMeshBuilder.h>
#include <DetourNavMeshQuery.h>
#include <DetourStatus.h>
#include <Recast.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "components/navigation/navigation_mesh_info.h"
#include "core/runtime/memory/memory_pool.h"
#include "core/runtime/memory/pool_ids.h"
#include "framework/systems_level/ai_system.h"
#include "tests/framework/systems/systems_fixture.h"
#include "tests/framework/systems_level/recast_floor.h"

namespace {

// The detail record of the first polygon of a tile (the tile's parts lie
// one after the other, each aligned to 4 bytes).
dtPolyDetail* detailOf(std::vector<unsigned char>& bytes) {
  // The offset comes from the header's own counts, so call this before changing any of them.
  // Rounding up works as (n + 3) with the low two bits cleared: 10 becomes 12, while 8 stays 8.
  const auto* header = reinterpret_cast<const dtMeshHeader*>(bytes.data());
  auto align4 = [](size_t n) { return (n + 3) & ~size_t{3}; };
  // Header, vertices (three floats, so 12 bytes each), polygons and links lie before the detail
  // records. A new part in front of them would have to be added to this sum, or the cases below
  // would patch the wrong bytes.
  const size_t at = align4(sizeof(dtMeshHeader)) + align4(12 * size_t(header->vertCount)) +
                    align4(sizeof(dtPoly) * size_t(header->polyCount)) + align4(sizeof(dtLink) * size_t(header->maxLinkCount));
  return reinterpret_cast<dtPolyDetail*>(bytes.data() + at);
}

// Holds one initialized system and the bytes of one good tile. Tests damage copies only, so mesh
// stays usable as the reference to compare with and as the source of further info objects.
class AISystemTest : public SystemsTest {
 protected:
  void SetUp() override {
    SystemsTest::SetUp();
    ai = AISystem::instantiateFromPool(nullptr);
    ai->initialize();
    mesh = buildRecastFloorMesh();
    // A fatal failure here keeps the test body from running, but TearDown still runs. The system
    // is therefore created before this check, so that there is something to release.
    ASSERT_FALSE(mesh.empty());
  }
  void TearDown() override {
    // The system goes before the base fixture is torn down, the reverse of the order in SetUp.
    Core::kwObjectRelease(ai);
    SystemsTest::TearDown();
  }
  // A new info object (one reference) holding the bytes, its size word as
  // given (the bytes' count by default).
  NavigationMeshInfo* info(const std::vector<unsigned char>& bytes, int sizeWord = -1) {
    // The caller owns the returned reference and has to release it. A fatal assertion cannot be
    // used in this function because it returns a value, so a failed allocation is only recorded.
    NavigationMeshInfo* made = NavigationMeshInfo::instantiateFromPool(nullptr);
    EXPECT_EQ(made->_navData.allocateAligned(bytes.size(), 16, Core::kwGetMemoryPool(Core::kwPoolIdDefault)), 0);
    // An empty vector may have a null data pointer, and memcpy must not be given one even for zero
    // bytes.
    if (!bytes.empty()) std::memcpy(made->_navData.getData(), bytes.data(), bytes.size());
    // Any negative sizeWord means "use the real count", so this helper cannot produce an info with
    // a negative size. Zero is passed on as given, which the empty case needs.
    made->_navDataSize = sizeWord >= 0 ? sizeWord : static_cast<int>(bytes.size());
    return made;
  }
  // Whether the system's query finds a floor polygon near the point.
  bool findsFloor(float x, float z) {
    // After a refused or cleared mesh there is no query. Answering false here lets tests call the
    // helper in that state.
    if (ai->_navQuery == nullptr) return false;
    const float centre[3] = {x, 0.0f, z};
    // These are half sizes: around (5, 5) the search box covers 3 to 7 in x and z, and -4 to 4 in
    // height.
    const float extents[3] = {2.0f, 4.0f, 2.0f};
    dtQueryFilter filter;
    dtPolyRef ref = 0;
    float nearest[3];
    // findNearestPoly also reports success when the box holds no polygon and then leaves the
    // reference at 0, so the status alone would not prove a hit.
    return dtStatusSucceed(ai->_navQuery->findNearestPoly(centre, extents, &filter, &ref, nearest)) && ref != 0;
  }

  AISystem* ai = nullptr;
  std::vector<unsigned char> mesh;
};

TEST_F(AISystemTest, InitializeOpensTheFilterAndRegistersTheClassStatics) {
  EXPECT_EQ(ai->getIncludeFlags(), 0xFFFF);
  EXPECT_EQ(ai->getExcludeFlags(), 0);
  EXPECT_EQ(ai->_navMesh, nullptr);
  EXPECT_EQ(ai->_navQuery, nullptr);
  EXPECT_EQ(AISystem::_polyPickExt, Math::kwVec3f(2.0f, 4.0f, 2.0f));
  EXPECT_FLOAT_EQ(AISystem::_neighbourhoodRadius, 2.5f);
  Core::kwMetaObject* meta = AISystem::getClassMetaSafe();
  // Static and per-object members are looked up in the same way; the name is printed so that a
  // failure tells which one is not registered.
  for (const char* name : {"_navMesh", "_navQuery", "_filter", "_polyPickExt", "_neighbourhoodRadius"}) {
    EXPECT_NE(meta->getMetaFieldByName(name), nullptr) << name;
  }
}

TEST_F(AISystemTest, ReplacingTheMeshFreesTheFirstAndAllocatesInThePersistentPool) {
  NavigationMeshInfo* first = info(mesh);
  NavigationMeshInfo* second = info(mesh);
  Core::kwMemoryPool* persistent = Core::kwGetMemoryPool(44);
  // Counts are compared with this starting value, not with fixed numbers, so blocks the pool
  // already holds do not matter.
  const size_t blocksBefore = persistent->_blocksAllocated;
  EXPECT_TRUE(dtStatusSucceed(ai->setNavigationMesh(first)));
  ASSERT_NE(ai->_navMesh, nullptr);
  ASSERT_NE(ai->_navQuery, nullptr);
  // Two points ten units apart in x are probed, so a mesh covering just one end of the floor would
  // fail.
  EXPECT_TRUE(findsFloor(5.0f, 5.0f));
  EXPECT_TRUE(findsFloor(15.0f, 5.0f));
  const size_t blocksWithOne = persistent->_blocksAllocated;
  EXPECT_GT(blocksWithOne, blocksBefore);

  EXPECT_TRUE(dtStatusSucceed(ai->setNavigationMesh(second)));
  EXPECT_EQ(persistent->_blocksAllocated, blocksWithOne);  // the first mesh and query went back
  EXPECT_TRUE(findsFloor(5.0f, 5.0f));
  // The info must still have its buffer after its mesh was replaced; comparing the header's bytes
  // is enough to see that.
  EXPECT_EQ(std::memcmp(first->_navData.getData(), mesh.data(), sizeof(dtMeshHeader)), 0);  // data not taken

  ai->update(0.1f, LES_Run);
  // An ordinary update must leave the loaded mesh and its query in place.
  EXPECT_NE(ai->_navQuery, nullptr);
  ai->clearNavigationMesh();
  EXPECT_EQ(ai->_navMesh, nullptr);
  EXPECT_EQ(ai->_navQuery, nullptr);
  EXPECT_EQ(persistent->_blocksAllocated, blocksBefore);
  ai->clearNavigationMesh();  // nothing held: nothing happens
  ai->deinitialize();
  // The test's own references outlast the system's use of the infos, which is why they are
  // released here and not by clearNavigationMesh.
  Core::kwObjectRelease(first);
  Core::kwObjectRelease(second);
}

// The mesh is built on a copy: the info's bytes stay as they were, one
// info feeds two meshes at once, and a mesh outlives the info it came from.
TEST_F(AISystemTest, TheMeshOwnsACopyOfTheInfosData) {
  NavigationMeshInfo* shared = info(mesh);
  AISystem* other = AISystem::instantiateFromPool(nullptr);
  other->initialize();
  ASSERT_TRUE(dtStatusSucceed(ai->setNavigationMesh(shared)));
  ASSERT_TRUE(dtStatusSucceed(other->setNavigationMesh(shared)));
  // Detour writes polygon links into the tile memory it is given. Two meshes built directly on the
  // shared bytes would change them, and this comparison of the whole buffer would fail.
  EXPECT_EQ(std::memcmp(shared->_navData.getData(), mesh.data(), mesh.size()), 0);
  EXPECT_TRUE(findsFloor(5.0f, 5.0f));
  Core::kwObjectRelease(shared);  // the file goes away
  EXPECT_TRUE(findsFloor(15.0f, 5.0f));
  // findsFloor asks only the fixture's system, so the second one is queried by hand with the same
  // box, after the info has been released.
  const float centre[3] = {15.0f, 0.0f, 5.0f};
  const float extents[3] = {2.0f, 4.0f, 2.0f};
  dtQueryFilter filter;
  dtPolyRef ref = 0;
  float nearest[3];
  EXPECT_TRUE(dtStatusSucceed(other->_navQuery->findNearestPoly(centre, extents, &filter, &ref, nearest)));
  EXPECT_NE(ref, 0u);
  Core::kwObjectRelease(other);
}

TEST_F(AISystemTest, DamagedDataIsRefusedAndLeavesNoMesh) {
  // One row of the table: what names the damage in failure messages, and damage changes the bytes,
  // the size word or both. The lambdas capture nothing, which is what lets them convert to a plain
  // function pointer.
  struct Case {
    const char* what;
    void (*damage)(std::vector<unsigned char>& bytes, int& sizeWord);
  };
  const Case cases[] = {
      {"empty", [](std::vector<unsigned char>& b, int& s) { b.clear(), s = 0; }},
      {"shorter than a header", [](std::vector<unsigned char>& b, int& s) { b.resize(10), s = 10; }},
      {"truncated", [](std::vector<unsigned char>& b, int& s) { b.resize(b.size() / 2), s = int(b.size()); }},
      {"size word beyond the data", [](std::vector<unsigned char>&, int& s) { s += 64; }},
      {"magic", [](std::vector<unsigned char>& b, int&) { reinterpret_cast<dtMeshHeader*>(b.data())->magic ^= 1; }},
      {"version", [](std::vector<unsigned char>& b, int&) { reinterpret_cast<dtMeshHeader*>(b.data())->version += 1; }},
      {"polygon count", [](std::vector<unsigned char>& b, int&) { reinterpret_cast<dtMeshHeader*>(b.data())->polyCount += 1000; }},
      {"negative count", [](std::vector<unsigned char>& b, int&) { reinterpret_cast<dtMeshHeader*>(b.data())->vertCount = -4; }},
      {"vertex index", [](std::vector<unsigned char>& b, int&) {
         auto* header = reinterpret_cast<dtMeshHeader*>(b.data());
         // The polygons start after the aligned header and the aligned vertices. The patched
         // index, 60000, fits the 16-bit field, so it is stored unchanged and can only be caught
         // by comparing it with the vertex count.
         const size_t polys = ((sizeof(dtMeshHeader) + 3) & ~size_t{3}) + ((12 * size_t(header->vertCount) + 3) & ~size_t{3});
         reinterpret_cast<dtPoly*>(b.data() + polys)->verts[0] = 60000;
       }},
      {"vertex not a number", [](std::vector<unsigned char>& b, int&) {
         // Index 1 is the y of the first vertex. A NaN compares false with every number, so a
         // check that merely asks whether a value is too small or too large would let it through.
         reinterpret_cast<float*>(b.data() + ((sizeof(dtMeshHeader) + 3) & ~size_t{3}))[1] = __builtin_nanf("");
       }},
      {"vertex far out", [](std::vector<unsigned char>& b, int&) {
         // This x is huge but finite, so a test for finite numbers alone does not catch it.
         reinterpret_cast<float*>(b.data() + ((sizeof(dtMeshHeader) + 3) & ~size_t{3}))[0] = 3e30f;
       }},
      {"tile narrower than half a unit", [](std::vector<unsigned char>& b, int&) {
         auto* header = reinterpret_cast<dtMeshHeader*>(b.data());
         // The upper bound stays slightly above the lower one, so the box is not inverted, merely
         // too thin along x.
         header->bmax[0] = header->bmin[0] + 0.003f;
       }},
      {"ground polygon without detail triangles", [](std::vector<unsigned char>& b, int&) { detailOf(b)->triCount = 0; }},
      {"detail triangles without a boundary edge", [](std::vector<unsigned char>& b, int&) {
         dtPolyDetail* d = detailOf(b);
         // Behind the detail records lie the detail vertices, 12 bytes each, and then the
         // triangles, 4 bytes each: three vertex indices and a byte of edge flags.
         unsigned char* tris = reinterpret_cast<unsigned char*>(d + reinterpret_cast<dtMeshHeader*>(b.data())->detailMeshCount) +
                               12 * size_t(reinterpret_cast<dtMeshHeader*>(b.data())->detailVertCount);
         // Clears the flag byte of each triangle of the first polygon. With triBase 0, triangle 2
         // has its flags at byte 4 * 2 + 3 = 11.
         for (unsigned t = 0; t < d->triCount; ++t) tris[4 * (d->triBase + t) + 3] = 0;
       }},
      {"escape index of the most negative int", [](std::vector<unsigned char>& b, int&) {
         auto* header = reinterpret_cast<dtMeshHeader*>(b.data());
         unsigned char* tris = reinterpret_cast<unsigned char*>(detailOf(b) + header->detailMeshCount) +
                               12 * size_t(header->detailVertCount);
         // The bounding volume nodes follow the detail triangles. A negative i is an escape offset
         // that Detour negates while walking the tree, and the most negative int has no positive
         // counterpart, so the negation would overflow.
         reinterpret_cast<dtBVNode*>(tris + 4 * size_t(header->detailTriCount))->i = INT32_MIN;
       }},
  };
  // A good mesh first: a refused one must also drop it.
  NavigationMeshInfo* good = info(mesh);
  ASSERT_TRUE(dtStatusSucceed(ai->setNavigationMesh(good)));
  for (const Case& c : cases) {
    // Each case starts from a fresh copy with a matching size word, so damage does not pile up
    // from row to row.
    std::vector<unsigned char> bytes = mesh;
    int sizeWord = static_cast<int>(bytes.size());
    c.damage(bytes, sizeWord);
    NavigationMeshInfo* bad = info(bytes, sizeWord);
    EXPECT_TRUE(dtStatusFailed(ai->setNavigationMesh(bad))) << c.what;
    EXPECT_EQ(ai->_navMesh, nullptr) << c.what;
    EXPECT_EQ(ai->_navQuery, nullptr) << c.what;
    EXPECT_FALSE(findsFloor(5.0f, 5.0f)) << c.what;
    Core::kwObjectRelease(bad);
  }
  // A null info is answered with a failure status as well, like damaged data.
  EXPECT_TRUE(dtStatusFailed(ai->setNavigationMesh(nullptr)));
  // The system still takes a sound mesh afterwards.
  EXPECT_TRUE(dtStatusSucceed(ai->setNavigationMesh(good)));
  EXPECT_TRUE(findsFloor(15.0f, 5.0f));
  Core::kwObjectRelease(good);
}

}  // namespace

namespace {

// The diffusion map keeps every field through an object file, its four
// vector maps included.
TEST_F(AISystemTest, ADiffusionMapRoundTripsThroughAnObjectFile) {
  // createInstance hands back a base class pointer with one reference, which the test gives up
  // once the directory has the map.
  auto* map = static_cast<kwCollaborativeDiffusionMap*>(
      kwCollaborativeDiffusionMap::getClassMetaSafe()->createInstance(Core::kwGetMemoryPool(Core::kwPoolIdDefault)));
  ASSERT_NE(map, nullptr);
  EXPECT_EQ(kwCollaborativeDiffusionMap::_numBuffers, 2);
  map->setName("field");
  map->_configured = true;
  map->_mapMax = Math::kwVec2f(8.0f, 4.0f);
  map->_windowSamplesY = 7;
  map->_currentBuffer = 1;
  // The four maps get different contents, and the values are given out of order, so mixed-up or
  // sorted maps would show after loading.
  for (float f : {0.5f, 1.5f, -2.0f}) map->_diffusionMap.append(f);
  map->_emitterMap.append(3.0f);
  for (bool b : {true, false, true}) map->_staticBlockerMap.append(b);
  map->_dynamicBlockerMap.append(0.25f);
  Core::kwObjectDirectory* out =
      Core::kwObjectDirectory::instantiateFromPool(Core::kwGetMemoryPool(Core::kwPoolIdDefault));
  out->addObject(map, nullptr, "map");
  // From here on the directory's hold is what keeps the map alive until it has been written.
  Core::kwObjectRelease(map);
  Core::kwObjectSaver* saver = Core::kwObjectSaver::findSaverByExtension("kwz");
  ASSERT_NE(saver, nullptr);
  ASSERT_EQ(saver->write(out, "ram:/map.kwz", nullptr), 0);
  Core::kwObjectRelease(out);

  Core::kwObjectDirectory* in =
      Core::kwObjectDirectory::instantiateFromPool(Core::kwGetMemoryPool(Core::kwPoolIdDefault));
  // The blocking mode makes the load finish before the call returns, so the count and the object
  // can be read straight away.
  ASSERT_EQ(in->load("ram:/map.kwz", Core::kBlocking, nullptr), 0);
  ASSERT_EQ(in->getObjectCount(), 1);
  ASSERT_TRUE(in->getObject(0)->isOfType(kwCollaborativeDiffusionMap::getClassMetaSafe()));
  auto* loaded = static_cast<kwCollaborativeDiffusionMap*>(in->getObject(0));
  EXPECT_STREQ(loaded->getName().c_str(), "field");
  EXPECT_TRUE(loaded->_configured);
  // This flag was not set before saving, so it has to come back as false.
  EXPECT_FALSE(loaded->_enableDebug);
  EXPECT_EQ(loaded->_mapMax, Math::kwVec2f(8.0f, 4.0f));
  EXPECT_EQ(loaded->_windowSamplesY, 7);
  EXPECT_EQ(loaded->_currentBuffer, 1);
  // Copying into a standard vector compares length, order and values in one step.
  EXPECT_EQ(std::vector<float>(loaded->_diffusionMap.begin(), loaded->_diffusionMap.end()),
            (std::vector<float>{0.5f, 1.5f, -2.0f}));
  EXPECT_EQ(std::vector<float>(loaded->_emitterMap.begin(), loaded->_emitterMap.end()), (std::vector<float>{3.0f}));
  EXPECT_EQ(std::vector<bool>(loaded->_staticBlockerMap.begin(), loaded->_staticBlockerMap.end()),
            (std::vector<bool>{true, false, true}));
  EXPECT_EQ(std::vector<float>(loaded->_dynamicBlockerMap.begin(), loaded->_dynamicBlockerMap.end()),
            (std::vector<float>{0.25f}));
  // The loaded map was only borrowed from this directory, so it must not be used after this line.
  Core::kwObjectRelease(in);
}

}  // namespace
