/*
 * Follows a navigation mesh from its bytes in an object file to path queries in the level's AI
 * system. The fixture builds a small floor mesh, writes it to a file on the ram: drive and loads
 * that; a component naming the file hands the mesh over when the sub-level flushes it. Tests then
 * rename the file, announce asset updates or stop the game, and look at the mesh and query held by
 * the AI system. The file has to be loaded before the component is initialised or renamed, since a
 * name without a loaded file leaves no mesh.
 */
#include <gtest/gtest.h>

#include <DetourNavMeshQuery.h>
#include <DetourStatus.h>

#include <cstring>
#include <string>
#include <vector>

#include "components/navigation/navigation_mesh_component.h"
#include "components/navigation/navigation_mesh_info.h"
#include "core/io/objects/object_directory.h"
#include "core/io/objects/object_loader.h"
#include "core/object/meta/meta_field.h"
#include "core/runtime/memory/pool_ids.h"
#include "framework/app/build_data.h"
#include "framework/systems/data_loading.h"
#include "framework/systems_level/ai_system.h"
#include "tests/framework/level/game_tree_fixture.h"
#include "tests/framework/systems_level/recast_floor.h"

namespace {

constexpr const char* kNavPath = "levels:/a/nav.kwz";

class NavigationMeshComponentTest : public GameTreeTest {
 protected:
  void SetUp() override {
    GameTreeTest::SetUp();
    GameSystem::_trace = nullptr;
    ASSERT_EQ(systems->setFileRoots(), 0);
    NavigationMeshComponent::getClassMetaSafe();
    floor = buildRecastFloorMesh();
    ASSERT_FALSE(floor.empty());
    level = game->createLevel("hub");
    ASSERT_NE(level, nullptr);
    ASSERT_NE(level->_aI, nullptr);
    sub = level->getDefaultSubLevel();
    ASSERT_NE(sub, nullptr);
  }
  void TearDown() override {
    // A directory may have been loaded more than once, so each path is unloaded until it can no
    // longer be found. This happens before the base class takes the game down.
    for (const std::string& p : loaded) {
      while (findObjectDirectory(p.c_str()) != nullptr) unloadObjectDirectory(p.c_str());
    }
    GameTreeTest::TearDown();
  }

  // Writes an object file holding one info with the bytes (under the levels
  // root, ram:/data/levels/) and loads it.
  void loadNavFile(const char* path, const std::vector<unsigned char>& bytes) {
    NavigationMeshInfo* info = NavigationMeshInfo::instantiateFromPool(nullptr);
    // The info gets its own 16-byte aligned copy of the bytes, so the caller's vector may change
    // or go away afterwards.
    ASSERT_EQ(info->_navData.allocateAligned(bytes.size(), 16, Core::kwGetMemoryPool(Core::kwPoolIdDefault)), 0);
    std::memcpy(info->_navData.getData(), bytes.data(), bytes.size());
    info->_navDataSize = static_cast<int32_t>(bytes.size());
    info->_navDataVersion = 7;
    Core::kwObjectDirectory* out =
        Core::kwObjectDirectory::instantiateFromPool(Core::kwGetMemoryPool(Core::kwPoolIdDefault));
    out->addObject(info, nullptr, "nav");
    // The directory holds the info from here on; the creation reference is no longer needed.
    Core::kwObjectRelease(info);
    // Swaps the prefix for the native root: levels:/a/nav.kwz becomes ram:/data/levels/a/nav.kwz.
    // The path must start with levels:/, because its length is skipped without a check.
    std::string native = std::string("ram:/data/levels/") + (path + std::strlen("levels:/"));
    Core::kwObjectSaver* saver = Core::kwObjectSaver::findSaverByExtension("kwz");
    ASSERT_NE(saver, nullptr);
    ASSERT_EQ(saver->write(out, native.c_str(), nullptr), 0);
    // The written directory is released before loading, so the object found later comes from the
    // file.
    Core::kwObjectRelease(out);
    ASSERT_NE(loadObjectDirectory(path, nullptr, true), nullptr);
    loaded.push_back(path);
  }
  // An entity in the sub-level with a navigation component naming the file
  // (not initialised until the sub-level flushes it).
  NavigationMeshComponent* component(const char* filename) {
    Entity* e = Entity::instantiateFromPool(nullptr);
    auto* c = NavigationMeshComponent::instantiateFromPool(nullptr);
    c->_navigationMeshFilename = Core::kwStringRef(filename);
    e->addComponent(c);
    Core::kwObjectRelease(c);
    EXPECT_EQ(sub->addEntity(e), 0);
    Core::kwObjectRelease(e);
    return c;
  }
  void flush() { sub->onUpdate(0.0f, LES_Run); }
  // Assigning the string does not tell the component anything. The function registered with the
  // field's meta data must be called afterwards, and it reads the new name.
  void rename(NavigationMeshComponent* c, const char* filename) {
    c->_navigationMeshFilename = Core::kwStringRef(filename);
    Core::kwMetaField* field = NavigationMeshComponent::getClassMetaSafe()->getMetaFieldByName("_navigationMeshFilename");
    ASSERT_NE(field, nullptr);
    ASSERT_NE(field->getInvFunction(), nullptr);
    field->getInvFunction()(c);
  }
  // A path over the floor from one quad to the other through the level's query.
  bool findsPath() {
    dtNavMeshQuery* query = level->_aI->_navQuery;
    if (query == nullptr) return false;
    const float extents[3] = {2.0f, 4.0f, 2.0f};
    const float start[3] = {2.0f, 0.0f, 5.0f};
    const float end[3] = {18.0f, 0.0f, 5.0f};
    dtQueryFilter filter;
    dtPolyRef from = 0, to = 0;
    float a[3], b[3];
    // Detour can report success and still return reference 0 when no polygon lies within the
    // extents, so both are checked.
    if (dtStatusFailed(query->findNearestPoly(start, extents, &filter, &from, a)) || from == 0) return false;
    if (dtStatusFailed(query->findNearestPoly(end, extents, &filter, &to, b)) || to == 0) return false;
    dtPolyRef path[16];
    int count = 0;
    // Detour also reports success for a partial path that ends at the nearest reachable polygon.
    // Comparing the last entry with the goal accepts only a complete one.
    return dtStatusSucceed(query->findPath(from, to, a, b, &filter, path, &count, 16)) && count > 0 && path[count - 1] == to;
  }
  bool hasMesh() const { return level->_aI->_navMesh != nullptr && level->_aI->_navQuery != nullptr; }

  std::vector<unsigned char> floor;
  std::vector<std::string> loaded;
  Level* level = nullptr;
  SubLevel* sub = nullptr;
};

TEST_F(NavigationMeshComponentTest, RegistersItsFieldWithItsAttributes) {
  Core::kwMetaObject* meta = NavigationMeshComponent::getClassMetaSafe();
  EXPECT_STREQ(meta->getName().c_str(), "NavigationMeshComponent");
  Core::kwMetaField* field = meta->getMetaFieldByName("_navigationMeshFilename");
  ASSERT_NE(field, nullptr);
  auto* extension = static_cast<InstalledExtensionAttribute*>(field->getAttribute(InstalledExtensionAttribute::getClassMetaSafe()));
  ASSERT_NE(extension, nullptr);
  EXPECT_STREQ(extension->_value.c_str(), "kwz");
  EXPECT_NE(field->getAttribute(FileDependencyAttribute::getClassMetaSafe()), nullptr);
  EXPECT_NE(Core::kwInfo::getClassMetaSafe(), nullptr);
  EXPECT_TRUE(NavigationMeshInfo::getClassMetaSafe()->isOfType(Core::kwInfo::getClassMetaSafe()));
  auto* c = NavigationMeshComponent::instantiateFromPool(nullptr);
  c->_navigationMeshFilename = Core::kwStringRef("levels:/a/Nav.xml");
  // Only the extension is replaced; the capital letter in the name stays. An empty name gives an
  // empty path and not a bare extension.
  EXPECT_STREQ(c->getNavigationMeshPath().c_str(), "levels:/a/Nav.kwz");
  c->_navigationMeshFilename = Core::kwStringRef();
  EXPECT_TRUE(c->getNavigationMeshPath().isEmpty());
  Core::kwObjectRelease(c);
}

// Initialising hands the file's info to the AI system, whose query then
// finds paths, also once the file is gone; a second initialisation loads
// again.
TEST_F(NavigationMeshComponentTest, InitializingLoadsTheMeshAndItOutlivesItsFile) {
  loadNavFile(kNavPath, floor);
  NavigationMeshComponent* c = component("levels:/a/nav");
  // The component exists but the sub-level has not flushed it yet, so nothing has reached the AI
  // system.
  EXPECT_FALSE(hasMesh());
  flush();
  ASSERT_TRUE(hasMesh());
  EXPECT_TRUE(findsPath());
  dtNavMesh* first = level->_aI->_navMesh;
  c->onInitialize();
  EXPECT_TRUE(hasMesh());
  EXPECT_NE(level->_aI->_navMesh, first);  // unloaded and built again
  while (findObjectDirectory(kNavPath) != nullptr) unloadObjectDirectory(kNavPath);
  EXPECT_TRUE(findsPath());
}

TEST_F(NavigationMeshComponentTest, NothingHappensWhileTheGameIsNotRunning) {
  loadNavFile(kNavPath, floor);
  NavigationMeshInfo* info = static_cast<NavigationMeshInfo*>(
      findObjectDirectory(kNavPath)->getObjectByType(NavigationMeshInfo::getClassMetaSafe(), 0));
  ASSERT_NE(info, nullptr);
  // The mesh is given to the AI system directly, because the component must do nothing in this
  // test. Its file name has no loaded file, so an initialisation that did run would drop the mesh.
  ASSERT_TRUE(dtStatusSucceed(level->_aI->setNavigationMesh(info)));
  dtNavMesh* held = level->_aI->_navMesh;
  NavigationMeshComponent* c = component("levels:/a/other");
  Game::_isRunning = false;
  flush();
  rename(c, "levels:/a/missing");
  c->onPreAssetUpdate(kNavPath);
  c->onInitialize();
  // The flag is static, so it is restored before the check and the teardown. The pointer
  // comparison also catches an unload followed by a rebuild.
  Game::_isRunning = true;
  EXPECT_EQ(level->_aI->_navMesh, held);
}

TEST_F(NavigationMeshComponentTest, RenamingToAFileThatIsNotLoadedUnloadsTheMesh) {
  loadNavFile(kNavPath, floor);
  NavigationMeshComponent* c = component("levels:/a/nav");
  flush();
  ASSERT_TRUE(hasMesh());
  rename(c, "levels:/a/missing");
  EXPECT_FALSE(hasMesh());
  // The file itself stayed loaded while the mesh was gone, so naming it again is enough to bring
  // the mesh back.
  rename(c, "levels:/a/nav");
  EXPECT_TRUE(hasMesh());
  // Truncated data in a loaded file: the AI system refuses it, no mesh.
  std::vector<unsigned char> cut(floor.begin(), floor.begin() + static_cast<long>(floor.size() / 2));
  // Only the navigation bytes inside are cut in half; the object file around them is intact and
  // loads normally. The refusal therefore comes from the AI system.
  loadNavFile("levels:/a/cut.kwz", cut);
  rename(c, "levels:/a/cut");
  EXPECT_FALSE(hasMesh());
}

// The asset's path is matched by its case-insensitive hash: the mesh goes
// before the update and comes back after it.
TEST_F(NavigationMeshComponentTest, AssetUpdatesMatchThePathInAnyCase) {
  loadNavFile(kNavPath, floor);
  NavigationMeshComponent* c = component("levels:/a/nav");
  flush();
  ASSERT_TRUE(hasMesh());
  // The same file name in another folder must not match: the whole path counts, not just its last
  // part.
  c->onPreAssetUpdate("levels:/b/nav.kwz");
  EXPECT_TRUE(hasMesh());
  c->onPreAssetUpdate("levels:/A/Nav.KWZ");
  EXPECT_FALSE(hasMesh());
  // Backslashes match as well as other letter case. The file is still loaded, so the mesh can be
  // built again at once.
  c->onPostAssetUpdate("levels:\\A\\Nav.KWZ");
  EXPECT_TRUE(hasMesh());
  EXPECT_TRUE(findsPath());
  // An empty name never reacts.
  c->_navigationMeshFilename = Core::kwStringRef();
  // An empty asset path would equal the empty name if the two were simply compared, so the
  // component has to rule that out first. A null path is ignored as well.
  c->onPreAssetUpdate("");
  c->onPreAssetUpdate(nullptr);
  EXPECT_TRUE(hasMesh());
}

}  // namespace
