/*
 * Sends a binding entity through the object files and back, and counts references while an entity
 * whose constant holds an object is copied and released. The fixture puts a recording device under
 * the file context, which keeps each file as bytes under its path, so a test can look at the
 * written text itself. Objects come from the shared pool, and each test gives back the references
 * it takes.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/io/kwb/kwb_object_loader.h"
#include "core/io/kwx_files/kwx_object_loader.h"
#include "core/io/objects/object_directory.h"
#include "core/io/objects/object_file_services.h"
#include "core/io/objects/object_saver.h"
#include "core/utils/data_binding.h"
#include "core/utils/variant.h"
#include "tests/core/io/storage_fixture.h"
#include "tests/support/object_system_environment.h"

namespace {

using namespace Utils;

// Variant fields through the text and binary object files: the constant of
// a binding entity keeps its kind and value.
class VariantField : public ::testing::Test {
 protected:
  // Both factories are in place before the context is first asked for, and the loader classes are
  // registered after it. The recorded files are static and outlive a test, so they are cleared
  // here.
  void SetUp() override {
    Core::kwGetStorageStartParameters().defaultMedia = Core::KW_MEDIA_HOST;
    Core::kwFilePath::setFactory(&Core::kwMakeBasePath);
    Core::kwFileContext::setPhysicalDeviceFactory(&Core::kwRecordingDevice::instantiate);
    Core::kwRecordingDevice::files().clear();
    ASSERT_NE(Core::kwFileContext::getInstance(), nullptr);
    Core::kwInstallObjectFileDirectoryServices();
    Core::kwRegisterKWBClasses();
    Core::kwRegisterKWXClasses();
  }
  // The context goes first, while its factories are still set; the factories are then reset so
  // that later tests do not inherit them.
  void TearDown() override {
    Core::kwFileContext::releaseInstance();
    Core::kwFilePath::setFactory(nullptr);
    Core::kwFileContext::setPhysicalDeviceFactory(nullptr);
  }
  static Core::kwObjectDirectory* newDirectory() {
    return Core::kwObjectDirectory::instantiateFromPool(ObjectSystemEnvironment::pool);
  }
};

TEST_F(VariantField, AConstantTravelsThroughTextAndBinaryFiles) {
  kwDataBindingEntity* entity = kwDataBindingEntity::instantiateFromPool(ObjectSystemEnvironment::pool);
  ASSERT_NE(entity, nullptr);
  ASSERT_NE(kwVariantMetaField::valueFromString(&entity->_constant, "kwInt:5"), 0);
  entity->_fieldName = Core::kwStringRef("_count");
  Core::kwObjectDirectory* d = newDirectory();
  d->addObject(entity, nullptr, "entity");
  // The directory keeps the entity alive from here on, so it must not be used after d is released.
  entity->release();
  // Each round saves what the round before loaded: kwx from the fresh entity, kwb from the one
  // read as text, and the second kwx from the one read as binary.
  for (const char* extension : {"kwx", "kwb", "kwx"}) {
    SCOPED_TRACE(extension);
    const std::string path = std::string("host:/entity.") + extension;
    Core::kwObjectSaver* saver = Core::kwObjectSaver::findSaverByExtension(extension);
    ASSERT_NE(saver, nullptr);
    ASSERT_EQ(saver->write(d, path.c_str(), nullptr), 0);
    // Dropping the old directory before the load means the entity checked below can only come from
    // the file.
    Core::kwObjectRelease(d);
    d = newDirectory();
    ASSERT_EQ(d->load(path.c_str(), Core::kBlocking, nullptr), 0);
    ASSERT_EQ(d->getObjectCount(), 1);
    auto* back = static_cast<kwDataBindingEntity*>(d->getObject(0));
    ASSERT_TRUE(back->isOfType(kwDataBindingEntity::getClassMetaSafe()));
    ASSERT_NE(back->_constant.getType(), nullptr);
    EXPECT_STREQ(back->_constant.getType()->getTypeName(), "kwIntMetaField");
    EXPECT_EQ(*static_cast<const int*>(back->_constant.storage()), 5);
    EXPECT_STREQ(back->_fieldName.c_str(), "_count");
  }
  // The last round overwrote this file, so the text comes from an entity loaded from binary. It
  // holds the full kind name although the constant was set with the short "kwInt:5".
  const std::vector<uint8_t>& text = Core::kwRecordingDevice::files()["host:/entity.kwx"];
  EXPECT_NE(std::string(text.begin(), text.end()).find("value=\"kwIntMetaField:5\""), std::string::npos);
  Core::kwObjectRelease(d);
}

// A variant field copies through the variant, so the references it holds
// stay counted.
TEST_F(VariantField, CopiesOfAnEntityCountTheObjectItsConstantHolds) {
  kwDataBindingEntity* entity = kwDataBindingEntity::instantiateFromPool(ObjectSystemEnvironment::pool);
  Core::kwObject* held = Core::kwObjectList::instantiateFromPool(ObjectSystemEnvironment::pool);
  // The variant takes the address of the pointer, not of the object. The count goes from 1, the
  // test's own reference, to 2.
  entity->_constant = kwVariant(&held, kwGenericField("kwObjectRefMetaField"));
  EXPECT_EQ(held->getRefCount(), 2u);
  kwDataBindingEntity* copy = kwDataBindingEntity::instantiateFromPool(ObjectSystemEnvironment::pool);
  // Copying the bare pointer would leave the count at 2; the releases of copy and entity would
  // then bring it to 0 while the test still uses held.
  copy->copyFrom(entity, 1);
  EXPECT_EQ(held->getRefCount(), 3u);
  copy->release();
  EXPECT_EQ(held->getRefCount(), 2u);
  entity->release();
  EXPECT_EQ(held->getRefCount(), 1u);
  held->release();
}

}  // namespace
