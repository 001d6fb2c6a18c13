/*
 * Checks how the first file loaded into a level decides which level systems exist, and how the
 * properties and dependency components behave when copied or read from a file. The tests write
 * small object files as text, register them as memory files and parse them into object
 * directories. The level tests pass such a directory to a sub-level's load and then inspect the
 * system pointers and settings on the level. Texts and directories stay with the fixture until the
 * test ends, while each level is held by the game and unloaded by the test that made it.
 */
#include <gtest/gtest.h>

#include <list>
#include <string>
#include <vector>

#include "effects/vfx/vfx_manager.h"
#include "components/component/dependency_components.h"
#include "components/component/transform_component.h"
#include "components/physics/physics_filters.h"
#include "core/object/handles/handle_name.h"
#include "framework/entity/tags/entity_tag.h"
#include "tests/framework/level/game_tree_fixture.h"

namespace {

class LevelParamsTest : public GameTreeTest {
 protected:
  void SetUp() override {
    GameTreeTest::SetUp();
    // Has to follow the base set-up, which installs the trace; these tests look at system
    // pointers, not at the log.
    GameSystem::_trace = nullptr;
    // The files name their types as text, such as LevelParamsComponent, so the class metas are
    // asked for before any test loads one.
    PhysicsFilter::getClassMetaSafe();
    EntityTag::getClassMetaSafe();
    BuildDependencyComponent::getClassMetaSafe();
    FileDependencyComponent::getClassMetaSafe();
    BuildDependencyObject::getClassMetaSafe();
    BuildDependencyList::getClassMetaSafe();
    LevelParamsComponent::getClassMetaSafe();
  }
  void TearDown() override {
    // Gives back the one reference each directory was created with, before the base tear-down
    // deinitialises the game.
    for (Core::kwObjectDirectory* d : directories_) Core::kwObjectRelease(d);
    GameTreeTest::TearDown();
  }

  // A level as loading a file makes it: not initialised, one sub-level.
  Level* fileLevel(const char* name) {
    Level* level = Level::instantiateFromPool(nullptr);
    level->_name = Core::kwStringRef(name);
    // This becomes the default sub-level, the one the tests load their first file into.
    level->createSubLevel(name);
    game->_levels->append(level);
    // The game's list keeps its own reference, so the pointer returned here stays usable until
    // unloadLevel and the caller must not release it.
    Core::kwObjectRelease(level);
    return level;
  }
  // An object file of one entity, read from memory.
  Core::kwObjectDirectory* file(const std::string& path, const std::string& components) {
    // The entity's components refer to this.table, so the text passed in must define an object
    // with the refname "table".
    texts_.push_back("<kwx>\n<object refname=\"e\" type=\"Entity\" root=\"true\">\n"
                     "<var name=\"_name\" value=\"holder\"/><var name=\"_components\" ref=\"this.table\"/>\n"
                     "</object>\n" +
                     components + "</kwx>\n");
    // Taken from the stored string, not from a local one, because the address of its characters is
    // handed to the file context.
    std::string& text = texts_.back();
    EXPECT_EQ(Core::kwFileContext::getInstance()->addMemoryFile(path.c_str(), text.data(),
                                                                 static_cast<uint32_t>(text.size()), true),
              0);
    Core::kwObjectDirectory* directory = Core::kwObjectDirectory::instantiateFromPool(nullptr);
    // A blocking load has finished on return, so callers can look up objects straight away. The
    // check does not end the function, so a directory that failed to load is still recorded and
    // released.
    EXPECT_EQ(directory->load(path.c_str(), Core::kBlocking, nullptr), 0);
    directories_.push_back(directory);
    return directory;
  }
  // Builds a table with a single entry, key 0, whose parameters object contains the given var
  // elements. Settings that are left out keep the component's defaults.
  static std::string paramsTable(const std::string& fields) {
    return "<object refname=\"table\" type=\"ComponentHashTable\" count=\"1\">\n"
           "<dictitem key=\"0\" ref=\"this.params\"/>\n</object>\n"
           "<object refname=\"params\" type=\"LevelParamsComponent\">" +
           fields + "</object>\n";
  }

 private:
  // A list keeps its elements in place as it grows, so the first text's address still holds when a
  // test adds a second file.
  std::list<std::string> texts_;
  std::vector<Core::kwObjectDirectory*> directories_;
};

TEST_F(LevelParamsTest, PropertiesAnswerTheFilterOrCollideWithEverything) {
  PropertiesComponent* properties = PropertiesComponent::instantiateFromPool(nullptr);
  // With no filter set, the type is 1 and the mask has all 32 bits on.
  EXPECT_EQ(properties->getPhysicsType(), 1);
  EXPECT_EQ(properties->getPhysicsMask(), 0xFFFFFFFFu);

  PhysicsFilter* filter = PhysicsFilter::instantiateFromPool(nullptr);
  filter->typeID = 6;
  filter->_collideMask = 0x30u;
  properties->_physicsFilter.assignObject(filter);
  EXPECT_EQ(properties->getPhysicsType(), 6);
  EXPECT_EQ(properties->getPhysicsMask(), 0x30u);

  // A named handle that resolves to nothing, and a handle to something that
  // is not a filter, are no filter.
  Core::kwHandleName missing;
  missing.setFromText(Core::kwStringRef("filters.nowhere"));
  properties->_physicsFilter.initFromName(missing);
  EXPECT_EQ(properties->getPhysicsType(), 1);
  EXPECT_EQ(properties->getPhysicsMask(), 0xFFFFFFFFu);
  EntityTag* tag = EntityTag::instantiateFromPool(nullptr);
  properties->_physicsFilter.assignObject(tag);
  EXPECT_EQ(properties->getPhysicsType(), 1);
  EXPECT_EQ(properties->getPhysicsMask(), 0xFFFFFFFFu);

  // Both handles copy as shared references (deep copy kind 1); a clone
  // keeps them.
  Core::kwMetaObject* meta = PropertiesComponent::getClassMetaSafe();
  for (const char* name : {"_entityTag", "_physicsFilter"}) {
    Core::kwMetaField* field = meta->getMetaFieldByName(name);
    ASSERT_NE(field, nullptr) << name;
    // The copy kind sits in bits 6 to 8 of the properties: 0x40 & 0x1c0 is 0x40, and shifted right
    // by 6 that gives 1.
    EXPECT_EQ((field->_properties & 0x1c0u) >> 6, 1u) << name;
  }
  // The handle was last pointed at the tag, so the real filter goes back in before cloning.
  properties->_physicsFilter.assignObject(filter);
  properties->_entityTag.assignObject(tag);
  Component* copy = properties->clone();
  auto* cloned = dynamic_cast<PropertiesComponent*>(copy);
  ASSERT_NE(cloned, nullptr);
  EXPECT_EQ(cloned->getPhysicsType(), 6);
  // The same pointer, not an equal object: the clone shares the tag.
  EXPECT_EQ(cloned->_entityTag.getObject(), tag);
  Core::kwObjectRelease(copy);
  Core::kwObjectRelease(properties);
  Core::kwObjectRelease(filter);
  Core::kwObjectRelease(tag);
}

// A level file without parameters gets every system but the voxel space,
// extents of +-1000 and effect systems sized by the framework's default
// budget.
TEST_F(LevelParamsTest, ALevelFileWithoutParametersGetsTheDefaults) {
  Level* level = fileLevel("plain");
  Core::kwObjectDirectory* d = file("ram:/plain.kwx",
                                    "<object refname=\"table\" type=\"ComponentHashTable\" count=\"0\"/>\n");
  level->getDefaultSubLevel()->load(d);
  EXPECT_NE(level->_physics, nullptr);
  EXPECT_NE(level->_cameraSystem, nullptr);
  EXPECT_NE(level->_uI, nullptr);
  EXPECT_NE(level->_aI, nullptr);
  EXPECT_NE(level->_lightMappedModelSystem, nullptr);
  ASSERT_NE(level->_vfxWorld, nullptr);
  ASSERT_NE(level->_vfxScreen, nullptr);
  // Stops the test here on null, since the capacity checks below go through the managers.
  ASSERT_NE(level->_vfxWorld->getManager(), nullptr);
  EXPECT_EQ(level->_vfxWorld->getManager()->_spawnedEffectPoolCapacity, 128u);
  EXPECT_EQ(level->_vfxScreen->getManager()->_emitterCapacity, 512u);
  EXPECT_STREQ(level->_vfxWorld->_renderClass.c_str(), "vfx");
  EXPECT_STREQ(level->_vfxScreen->_renderClass.c_str(), "hud");
  ASSERT_NE(level->_query, nullptr);
  // The query system is created even without parameters, but stays inactive; its settings are
  // filled in all the same.
  EXPECT_FALSE(level->_query->isActive());
  EXPECT_EQ(level->_query->_params._min, Math::kwVec3f(-1000, -1000, -1000));
  EXPECT_EQ(level->_query->_params._max, Math::kwVec3f(1000, 1000, 1000));
  EXPECT_EQ(level->_query->_params._numLevels, 8u);
  EXPECT_EQ(level->_query->_params._voxelItemPoolSize, 1000u);
  // Done in the test body, so the level is gone before the tear-down releases the directory it was
  // loaded from.
  game->unloadLevel(level);
}

// The first file's parameters choose the systems; a second sub-level whose
// file asks for others changes nothing.
TEST_F(LevelParamsTest, TheFirstParametersHoldForTheLevel) {
  Level* level = fileLevel("chosen");
  Core::kwObjectDirectory* first = file(
      "ram:/chosen.kwx", paramsTable("<var name=\"_enablePhysicsSystem\" value=\"false\"/>"
                                     "<var name=\"_enableAiSystem\" value=\"false\"/>"
                                     "<var name=\"_voxelLevels\" value=\"5\"/>"));
  // Looked up by its refname "e", not by its _name "holder". Finding the parameters here shows
  // that the file was read properly before the level is judged by it.
  auto* holder = dynamic_cast<Entity*>(first->getObjectByName("e"));
  ASSERT_NE(holder, nullptr);
  ASSERT_NE(holder->getComponent(LevelParamsComponent::getClassMetaSafe()), nullptr);
  level->getDefaultSubLevel()->load(first);
  EXPECT_EQ(level->_physics, nullptr);
  EXPECT_EQ(level->_aI, nullptr);
  ASSERT_NE(level->_query, nullptr);
  // The value from the file replaces the default of 8 levels.
  EXPECT_EQ(level->_query->_params._numLevels, 5u);
  // Kept to show later that the system is the same instance, not one rebuilt with equal settings.
  QuerySystem* query = level->_query;

  SubLevel* second = level->createSubLevel("second");
  // Contradicts the first file on both counts: physics was off and is asked for, the query system
  // exists and is refused.
  Core::kwObjectDirectory* other = file(
      "ram:/second.kwx", paramsTable("<var name=\"_enablePhysicsSystem\" value=\"true\"/>"
                                     "<var name=\"_enableQuerySystem\" value=\"false\"/>"));
  second->load(other);
  EXPECT_EQ(level->_physics, nullptr);
  EXPECT_EQ(level->_aI, nullptr);
  EXPECT_EQ(level->_query, query);
  EXPECT_EQ(level->_query->_params._numLevels, 5u);
  game->unloadLevel(level);
}

// Reads the components straight from the directory; no level or sub-level takes part.
TEST_F(LevelParamsTest, DependencyComponentsCarryTheirListsThroughFiles) {
  const std::string components =
      "<object refname=\"table\" type=\"ComponentHashTable\" count=\"2\">\n"
      "<dictitem key=\"0\" ref=\"this.build\"/><dictitem key=\"1\" ref=\"this.files\"/>\n</object>\n"
      "<object refname=\"build\" type=\"BuildDependencyComponent\"><var name=\"_dependencyList\" ref=\"this.bl\"/></object>\n"
      "<object refname=\"bl\" type=\"BuildDependencyList\" count=\"1\"><listitem ref=\"this.b0\"/></object>\n"
      "<object refname=\"b0\" type=\"BuildDependencyObject\"><var name=\"_path\" value=\"source:/hub.max\"/></object>\n"
      "<object refname=\"files\" type=\"FileDependencyComponent\"/>\n";
  Core::kwObjectDirectory* d = file("ram:/deps.kwx", components);
  auto* holder = dynamic_cast<Entity*>(d->getObjectByName("e"));
  ASSERT_NE(holder, nullptr);
  ASSERT_NE(holder->_components, nullptr);
  EXPECT_EQ(holder->_components->_hashItemCount, 2);
  auto* build = dynamic_cast<BuildDependencyComponent*>(holder->getComponent(BuildDependencyComponent::getClassMetaSafe()));
  auto* files = dynamic_cast<FileDependencyComponent*>(holder->getComponent(FileDependencyComponent::getClassMetaSafe()));
  ASSERT_NE(build, nullptr);
  ASSERT_NE(files, nullptr);
  ASSERT_NE(build->_dependencyList, nullptr);
  ASSERT_EQ(build->_dependencyList->getCount(), 1);
  EXPECT_STREQ(build->_dependencyList->getAt(0)->_path.c_str(), "source:/hub.max");
  // The file gives this component no list, and the field is then null rather than an empty list.
  EXPECT_EQ(files->_dependencyList, nullptr);
}

}  // namespace
