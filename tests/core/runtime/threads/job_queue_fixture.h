#pragma once

#include <gtest/gtest.h>

#include "core/runtime/threads/job_queue.h"

// Starts the job queue with the given settings and shuts it down after the
// test.
class JobQueueTest : public ::testing::Test {
 protected:
  void start(int processorMask, int profileEventCount = 0, int heapKb = 256) {
    Core::jqSettings s;
    s.processorMask = processorMask;
    s.profileEventCount = profileEventCount;
    s.batchDataHeapSize = heapKb;
    ASSERT_EQ(Core::jqInit(&s), 0);
    Core::jqStart(&s);
  }
  void TearDown() override {
    Core::jqStop();
    Core::jqShutdown();
  }
};
