#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

#include "core/io/core_storage_services.h"
#include "core/io/file.h"
#include "core/io/file_context.h"
#include "core/io/file_descriptor.h"
#include "core/runtime/memory/core_startup.h"
#include "tests/support/cases_apart.h"

// Requests from several threads of a running Core: every work item and
// descriptor is made through its meta object in the context's shared pools.
// The case runs in a process of its own (the Core starts once per process).

namespace Core {
namespace {

TEST(RunningCoreRequests, ThreadsSubmitRequestsWhoseObjectsTheMetasMake) {
  kwInstallCoreStorageServices();
  // Paths are interned by every submitting thread.
  kwGetCoreStartupValues().threadSafeStringPool = true;
  kwCoreInit(kwCoreHeaderVersion);
  kwFileContext* context = kwFileContext::getInstance();
  ASSERT_NE(context, nullptr);
  static char text[] = "shared memory file";
  ASSERT_EQ(context->addMemoryFile("ram:/shared.txt", text, sizeof text - 1, true), 0);
  const int items = kwFileWorkItem::getClassMetaSafe()->getInstanceCount();
  const int descriptors = kwFileDescriptor::getClassMetaSafe()->getInstanceCount();

  std::vector<int> failures(4, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 50; ++i) {
        kwFileWorkItem* item = context->exists("ram:/shared.txt", true);
        if (item == nullptr || !item->isMadeByMeta() || item->getStatus() != kFileStatusDone) ++failures[t];
        kwObjectRelease(item);
        kwFileDescriptor* file = nullptr;
        item = context->open("ram:/shared.txt", kFileFlagRead, &file, true);
        if (item == nullptr || file == nullptr || !file->isMadeByMeta() || item->getStatus() != kFileStatusDone) {
          ++failures[t];
        }
        kwObjectRelease(item);
        char buffer[32] = {};
        item = file != nullptr ? context->read(file, buffer, sizeof text - 1, 0, true) : nullptr;
        if (item == nullptr || std::strcmp(buffer, text) != 0) ++failures[t];
        kwObjectRelease(item);
        if (file != nullptr) kwObjectRelease(context->close(file, true));
        kwObjectRelease(file);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(failures, std::vector<int>(4, 0));
  EXPECT_EQ(kwFileWorkItem::getClassMetaSafe()->getInstanceCount(), items);
  EXPECT_EQ(kwFileDescriptor::getClassMetaSafe()->getInstanceCount(), descriptors);
  EXPECT_EQ(context->removeMemoryFile("ram:/shared.txt"), 0);
  kwCoreShutdown();
}

}  // namespace
}  // namespace Core
