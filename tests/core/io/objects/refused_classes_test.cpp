#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/io/memory_storage_device.h"
#include "core/io/objects/object_file_services.h"
#include "core/object/containers/singleton.h"
#include "core/object/handles/object_handle_manager.h"
#include "core/object/registration/class_registration.h"
#include "core/runtime/memory/memory_context.h"
#include "core/runtime/platform/statistics.h"
#include "tests/core/io/objects/object_file_fixture.h"
#include "tests/support/report_capture.h"

// Object files are outside input: they never create the engine's own
// machinery, and never replace a live singleton.

namespace Core {

// A singleton class of the test's own, whose instance goes live and away.
class kwTestLoneThing : public kwSingleton {
  KW_CLASS(kwTestLoneThing, kwSingleton, KW_NO_FIELDS)
  kwTestLoneThing() = default;
};
KW_REGISTER_CLASS(kwTestLoneThing, KW_NO_FIELDS)

namespace {

class RefusedClasses : public ObjectFileTest {};

TEST_F(RefusedClasses, AReadRemembersPlainClassesButAsksAgainForSingletons) {
  std::vector<const kwMetaObject*> plain;
  kwMetaObject* thing = kwTestThing::getClassMetaSafe();
  kwMetaObject* lone = kwTestLoneThing::getClassMetaSafe();
  kwMetaObject* device = kwMemoryStorageDevice::getClassMetaSafe();
  ASSERT_NE(lone, nullptr);
  for (int round = 0; round < 3; ++round) {
    EXPECT_EQ(kwObjectFileRefusal(thing, plain), nullptr);
    EXPECT_NE(kwObjectFileRefusal(device, plain), nullptr);  // refused every time
    EXPECT_EQ(kwObjectFileRefusal(lone, plain), nullptr);     // no instance yet
  }
  EXPECT_EQ(plain.size(), 1u);  // only the plain class is remembered
  EXPECT_EQ(plain[0], thing);

  // Once an instance is live the singleton class is refused, and allowed
  // again after it goes: its answer is never remembered.
  kwObject* instance = lone->createInstance(kwGetMemoryPool(kwPoolIdDefault));
  ASSERT_NE(instance, nullptr);
  kwSingleton::registerInstance(instance);
  EXPECT_NE(kwObjectFileRefusal(lone, plain), nullptr);
  EXPECT_EQ(kwObjectFileRefusal(thing, plain), nullptr);
  kwSingleton::unregisterInstance(instance);
  EXPECT_EQ(kwObjectFileRefusal(lone, plain), nullptr);
  kwObjectRelease(instance);
  EXPECT_EQ(kwObjectFileRefusal(nullptr, plain), nullptr);
  EXPECT_EQ(plain.size(), 1u);
}

TEST_F(RefusedClasses, TheEngineMachineryIsNeverMadeFromAFile) {
  ASSERT_NE(kwStatisticContext::getInstance(), nullptr);  // live: a file never replaces it
  const kwMetaGetFunction refused[] = {
      &kwObjectStreamManager::getClassMetaSafe, &kwObjectHandleManager::getClassMetaSafe,
      &kwFileContext::getClassMetaSafe,         &kwMemoryStorageDevice::getClassMetaSafe,
      &kwMemoryContext::getClassMetaSafe,       &kwStatisticContext::getClassMetaSafe};
  for (kwMetaGetFunction get : refused) {
    kwMetaObject* meta = get();
    ASSERT_NE(meta, nullptr);
    SCOPED_TRACE(meta->getName().c_str());
    EXPECT_NE(kwObjectFileRefusal(meta), nullptr);
  }

  // Framework files keep managers of their own; ordinary classes load.
  EXPECT_EQ(kwObjectFileRefusal(kwTestThing::getClassMetaSafe()), nullptr);
  EXPECT_EQ(kwObjectFileRefusal(kwObjectList::getClassMetaSafe()), nullptr);
}

TEST_F(RefusedClasses, ATextFileNamingSingletonsLeavesTheLiveOnes) {
  kwObjectStreamManager* streams = kwObjectStreamManager::getInstance();
  kwObjectHandleManager* handles = kwObjectHandleManager::getInstance();
  ASSERT_NE(streams, nullptr);
  ASSERT_NE(handles, nullptr);
  addFile("ram:/machinery.kwx",
          "<kwx>\n"
          "<object refname=\"s\" type=\"kwObjectStreamManager\" root=\"true\"/>\n"
          "<object refname=\"h\" type=\"kwObjectHandleManager\" root=\"true\"/>\n"
          "<object refname=\"d\" type=\"kwMemoryStorageDevice\" root=\"true\"/>\n"
          "<object refname=\"t\" type=\"kwTestThing\" root=\"true\"><var name=\"_value\" value=\"4\"/></object>\n"
          "</kwx>\n");
  kwObjectDirectory* directory = kwObjectDirectory::instantiateFromPool(kwGetMemoryPool(kwPoolIdDefault));
  {
    kwReportCapture capture;
    ASSERT_EQ(directory->load("ram:/machinery.kwx", kBlocking, nullptr), 0);
    EXPECT_GE(capture.count(kError), 3);
  }
  EXPECT_EQ(directory->getObjectCount(), 1);
  EXPECT_EQ(directory->getLostObjectCount(), 3);
  ASSERT_TRUE(directory->getObject(0)->isOfType(kwTestThing::getClassMetaSafe()));
  directory->reset();
  EXPECT_EQ(kwObjectStreamManager::getInstance(), streams);
  EXPECT_EQ(kwObjectHandleManager::getInstance(), handles);
  kwObjectRelease(directory);
}

TEST_F(RefusedClasses, BinaryAndPlatformFilesNamingADeviceAreRefused) {
  kwObjectDirectory* out = kwObjectDirectory::instantiateFromPool(kwGetMemoryPool(kwPoolIdDefault));
  kwObject* device = kwMemoryStorageDevice::getClassMetaSafe()->createInstance(kwGetMemoryPool(kwPoolIdDefault));
  ASSERT_NE(device, nullptr);
  out->addObject(device, nullptr, "device");
  kwObjectRelease(device);
  for (const char* extension : {"kwb", "kwz"}) {
    SCOPED_TRACE(extension);
    const std::string path = std::string("ram:/device.") + extension;
    kwObjectSaver* saver = kwObjectSaver::findSaverByExtension(extension);
    ASSERT_NE(saver, nullptr);
    ASSERT_EQ(saver->write(out, path.c_str(), nullptr), 0);
    kwObjectDirectory* in = kwObjectDirectory::instantiateFromPool(kwGetMemoryPool(kwPoolIdDefault));
    {
      kwReportCapture capture;
      const int result = in->load(path.c_str(), kBlocking, nullptr);
      if (std::string(extension) == "kwb") {
        // The entry stays empty (its record skipped), as do those of the
        // runtime objects the device holds; the rest loads.
        EXPECT_EQ(result, 0);
        EXPECT_GE(in->getLostObjectCount(), 1);
      } else {
        EXPECT_NE(result, 0);  // a platform image has no place without its object
      }
      EXPECT_GE(capture.count(kError), 1);
    }
    for (int i = 0; i < in->getObjectCount(); ++i) {
      EXPECT_FALSE(in->getObject(i) != nullptr && in->getObject(i)->isOfType(kwStorageDevice::getClassMetaSafe()));
    }
    kwObjectRelease(in);
  }
  kwObjectRelease(out);
}

}  // namespace
}  // namespace Core
