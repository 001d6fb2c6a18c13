/*
 * Loads authored object files from memory and checks the transform values that come out. Both
 * tests take the same path: start the core, ask for the metadata of the classes the text names,
 * publish the text under a ram:/ path, load it into a directory with a blocking call, then fetch
 * objects by refname and compare their fields. The first uses a small literal, the second the
 * sample level read from disk.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "components/component/transform_component.h"
#include "framework/entity/entity.h"
#include "core/io/core_storage_services.h"
#include "core/io/file_context.h"
#include "core/io/objects/object_directory.h"
#include "core/runtime/memory/core_startup.h"
#include "core/runtime/memory/pool_ids.h"

namespace {

// An authored transform that gives no orientation loads unturned (a zero
// quaternion would collapse its matrices), and what it gives is kept.
TEST(TransformFile, AnOrientationMissingFromTheFileIsTheIdentity) {
  Core::kwInstallCoreStorageServices();
  Core::kwCoreInit(Core::kwCoreHeaderVersion);
  TransformComponent::getClassMetaSafe();
  // Static, so the bytes handed over by pointer below stay valid for as long as the file entry may
  // refer to them. Only the position is given; orientation and scale are left out.
  static std::string text =
      "<kwx>\n"
      "<object refname=\"moved\" type=\"TransformComponent\" root=\"true\">\n"
      "<var name=\"_position\" value=\"1.0,2.0,3.0\"/>\n"
      "</object>\n"
      "</kwx>\n";
  ASSERT_EQ(Core::kwFileContext::getInstance()->addMemoryFile("ram:/moved.kwx", text.data(),
                                                               static_cast<uint32_t>(text.size()), true),
            0);
  Core::kwObjectDirectory* directory =
      Core::kwObjectDirectory::instantiateFromPool(Core::kwGetMemoryPool(Core::kwPoolIdDefault));
  ASSERT_EQ(directory->load("ram:/moved.kwx", Core::kBlocking, nullptr), 0);
  // The cast gives null both for a name that is not found and for an object of another type, so
  // the one check below covers both.
  auto* transform = dynamic_cast<TransformComponent*>(directory->getObjectByName("moved"));
  ASSERT_NE(transform, nullptr);
  // The identity quaternion is (0, 0, 0, 1). These values are exact in a float, so plain equality
  // is enough.
  EXPECT_EQ(transform->_orientation.x, 0.0f);
  EXPECT_EQ(transform->_orientation.y, 0.0f);
  EXPECT_EQ(transform->_orientation.z, 0.0f);
  EXPECT_EQ(transform->_orientation.w, 1.0f);
  EXPECT_EQ(transform->_position.y, 2.0f);
  // The scale is absent from the text too and has to come out as 1, not 0.
  EXPECT_EQ(transform->_scale.z, 1.0f);
  Core::kwObjectRelease(directory);
  Core::kwCoreShutdown();
}

// The sample level places its entities by their transforms: positions,
// angles in degrees and a scale, read as they stand in the file.
TEST(TransformFile, TheSampleLevelPlacesItsEntities) {
  Core::kwInstallCoreStorageServices();
  Core::kwCoreInit(Core::kwCoreHeaderVersion);
  TransformComponent::getClassMetaSafe();
  Entity::getClassMetaSafe();
  static std::string text;
  {
    std::ifstream in(std::string(KW_TEST_SOURCE_DIR) + "/../../../data/sample/levels/test/test.kwx");
    ASSERT_TRUE(in.good());
    std::stringstream whole;
    whole << in.rdbuf();
    text = whole.str();
  }
  ASSERT_EQ(Core::kwFileContext::getInstance()->addMemoryFile("ram:/sample.kwx", text.data(),
                                                               static_cast<uint32_t>(text.size()), true),
            0);
  Core::kwObjectDirectory* directory =
      Core::kwObjectDirectory::instantiateFromPool(Core::kwGetMemoryPool(Core::kwPoolIdDefault));
  ASSERT_EQ(directory->load("ram:/sample.kwx", Core::kBlocking, nullptr), 0);
  auto* crate = dynamic_cast<Entity*>(directory->getObjectByName("crate"));
  ASSERT_NE(crate, nullptr);
  ASSERT_NE(crate->_transformComponent, nullptr);
  EXPECT_EQ(crate->_transformComponent->_position.x, 4.0f);
  // The angle stays in degrees: 30 in the file is 30 here, with no conversion to radians on
  // loading.
  EXPECT_EQ(crate->_transformComponent->_rotationAngles.z, 30.0f);
  EXPECT_EQ(crate->_transformComponent->_scale.y, 0.5f);
  auto* player = dynamic_cast<Entity*>(directory->getObjectByName("player"));
  ASSERT_NE(player, nullptr);
  EXPECT_EQ(player->_transformComponent->_rotationAngles.z, 90.0f);
  Core::kwObjectRelease(directory);
  Core::kwCoreShutdown();
}

}  // namespace
