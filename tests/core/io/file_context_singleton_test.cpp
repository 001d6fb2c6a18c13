#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/io/core_storage_services.h"
#include "core/io/file.h"
#include "core/io/file_context.h"
#include "core/object/containers/object_list.h"
#include "core/object/containers/singleton.h"
#include "core/object/fields/reference_resolver.h"
#include "core/object/handles/object_handle_manager.h"
#include "core/runtime/platform/statistics.h"
#include "core/runtime/memory/core_startup.h"
#include "core/runtime/memory/pool_ids.h"
#include "tests/core/io/storage_fixture.h"
#include "tests/support/report_capture.h"
#include "tests/support/cases_apart.h"

// The file context as a singleton of the running Core. Every case runs in a
// process of its own (the Core starts once per process).

namespace Core {
namespace {

bool isLive(kwObject* object) {
  kwNonRefCountedObjectList* live = kwSingleton::getLiveInstances();
  return live != nullptr && live->find(object) >= 0;
}

int countReportsContaining(const kwReportCapture& capture, const char* text) {
  int n = 0;
  for (const auto& r : capture.reports()) n += r.text.find(text) != std::string::npos;
  return n;
}

// The Core started over the recording medium; the context is left to it.
class RunningCoreContext : public ::testing::Test {
 protected:
  void SetUp() override {
    kwGetStorageStartParameters().defaultMedia = KW_MEDIA_HOST;
    kwFileContext::setPhysicalDeviceFactory(&kwRecordingDevice::instantiate);
    kwRecordingDevice::files().clear();
    kwInstallCoreStorageServices();
    kwCoreInit(kwCoreHeaderVersion);
  }
  void TearDown() override {
    if (running) kwCoreShutdown();
    kwFileContext::setPhysicalDeviceFactory(nullptr);
  }
  bool running = true;
};

TEST_F(RunningCoreContext, TheContextIsMadeWithTheSingletonsAndStartedOnFirstUse) {
  // The context holds its place in the Core's chain: after the statistics
  // context and the external reference system, before the handle manager.
  std::vector<kwMetaObject*> chain;
  for (kwAutoInstanceNode* node = kwGetAutoInstances(); node != nullptr; node = node->next) {
    chain.push_back(node->getClassMetaSafe != nullptr ? node->getClassMetaSafe() : nullptr);
  }
  auto at = std::find(chain.begin(), chain.end(), kwFileContext::getClassMetaSafe());
  ASSERT_NE(at, chain.end());
  ASSERT_GE(at - chain.begin(), 2);
  ASSERT_LT(at + 1, chain.end());
  EXPECT_EQ(*(at - 2), kwStatisticContext::getClassMetaSafe());
  EXPECT_EQ(*(at - 1), kwExternalReferenceSystem::getClassMetaSafe());
  EXPECT_EQ(*(at + 1), kwObjectHandleManager::getClassMetaSafe());

  // Made when the singleton base registered, through its meta object, in
  // the Static pool; nothing has used it yet.
  kwFileContext* made = kwFileContext::findInstance();
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->getMeta(), kwFileContext::getClassMetaSafe());
  EXPECT_EQ(made->getMeta()->getParent(), kwSingleton::getClassMetaSafe());
  EXPECT_EQ(made->getMemoryPool(), kwGetMemoryPool(kwPoolIdStatic));
  EXPECT_EQ(kwFileContext::getClassMetaSafe()->getInstanceCount(), 1);
  EXPECT_TRUE(isLive(made));
  EXPECT_FALSE(made->isStartedUp());
  EXPECT_EQ(kwFileContext::getExistingInstance(), nullptr);

  // The first use starts that very object.
  kwFileContext* context = kwFileContext::getInstance();
  EXPECT_EQ(context, made);
  ASSERT_TRUE(context->isStartedUp());
  EXPECT_EQ(kwFileContext::getExistingInstance(), context);
  EXPECT_EQ(kwFileContext::getInstance(), context);
  EXPECT_EQ(kwFileContext::getClassMetaSafe()->getInstanceCount(), 1);
  EXPECT_GE(context->getDevices().getCount(), 5);

  // It serves files.
  static const char kText[] = "in memory";
  ASSERT_EQ(context->addMemoryFile("ram:/note.txt", const_cast<char*>(kText), 9, true), 0);
  kwFile file;
  ASSERT_EQ(file.open("ram:/note.txt", kwFile::kModeRead), 0);
  char buffer[16] = {};
  EXPECT_EQ(file.read(buffer, sizeof buffer), 9u);
  EXPECT_STREQ(buffer, kText);
  file.close();
  EXPECT_EQ(context->removeMemoryFile("ram:/note.txt"), 0);
}

TEST_F(RunningCoreContext, AReleasedContextIsMadeAndStartedAgainByTheNextUse) {
  kwFileContext* first = kwFileContext::getInstance();
  ASSERT_NE(first, nullptr);
  kwFileContext::releaseInstance();
  EXPECT_EQ(kwFileContext::findInstance(), nullptr);
  EXPECT_EQ(kwFileContext::getExistingInstance(), nullptr);
  EXPECT_EQ(kwFileContext::getClassMetaSafe()->getInstanceCount(), 0);

  kwFileContext* second = kwFileContext::getInstance();
  ASSERT_NE(second, nullptr);
  EXPECT_TRUE(second->isStartedUp());
  EXPECT_TRUE(isLive(second));
  EXPECT_EQ(kwFileContext::getClassMetaSafe()->getInstanceCount(), 1);
  EXPECT_GE(second->getDevices().getCount(), 5);

  // The stop releases the new one once, with the other singletons.
  kwReportCapture capture;
  running = false;
  kwCoreShutdown();
  EXPECT_EQ(kwFileContext::findInstance(), nullptr);
  EXPECT_EQ(countReportsContaining(capture, "still allocated"), 0);
}

// A device that notes, when it is deactivated, whether the context is still
// there.
std::vector<std::string> gEvents;
class NotingDevice : public kwRecordingDevice {
 public:
  int deactivate() override {
    gEvents.push_back(kwFileContext::getExistingInstance() != nullptr ? "deactivated with the context"
                                                                      : "deactivated without the context");
    return kwRecordingDevice::deactivate();
  }
};

TEST_F(RunningCoreContext, TheStopDetachesEveryDeviceBeforeTheContextGoes) {
  kwFileContext* context = kwFileContext::getInstance();
  ASSERT_NE(context, nullptr);
  auto* device = kwNewStorageObject<NotingDevice>(nullptr);
  ASSERT_NE(device, nullptr);
  ASSERT_EQ(device->initialize("", "noting"), 0);
  ASSERT_EQ(device->activate(), 0);
  ASSERT_EQ(context->insertStorageDevice(device), 0);
  device->release();  // the lists hold it
  gEvents.clear();
  kwReportCapture capture;
  running = false;
  kwCoreShutdown();
  EXPECT_EQ(gEvents, std::vector<std::string>{"deactivated with the context"});
  EXPECT_EQ(kwFileContext::findInstance(), nullptr);
  EXPECT_EQ(countReportsContaining(capture, "still allocated"), 0);
}

}  // namespace
}  // namespace Core
