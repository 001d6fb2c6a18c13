#include <gtest/gtest.h>

#include "core/io/file_descriptor.h"
#include "core/io/file_work_item.h"
#include "core/utils/net/socket_storage_message.h"
#include "tests/support/test_string_pool.h"

namespace Utils {
namespace {

using namespace Core;

// The offset travels as 32 bits: an item reaching past 4 GiB has no request
// form (sending its low bits would read or write the wrong bytes).
TEST(SocketStorageMessage, ItemsBeyondThirtyTwoBitsHaveNoRequestForm) {
  kwTestStringPoolScope strings;
  kwFileDescriptor* file = kwNewStorageObject<kwFileDescriptor>(nullptr);
  file->_handle = 9;
  char data[16] = {};
  struct Case {
    uint8_t type;
    uint64_t offset;
    uint32_t size;
    int expected;
  };
  const Case cases[] = {
      {kFileWorkRead, 0xFFFFFFF0u, 16, 0},  {kFileWorkRead, 0xFFFFFFF1u, 16, 1},
      {kFileWorkRead, 1ull << 32, 1, 1},    {kFileWorkWrite, 0xFFFFFFF0u, 16, 0},
      {kFileWorkWrite, 1ull << 33, 4, 1},   {kFileWorkType11, 0, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.type) << " at " << c.offset);
    kwFileWorkItem* item = kwNewStorageObject<kwFileWorkItem>(nullptr);
    item->_type = c.type;
    item->setFile(file);
    item->_buffer = data;
    item->_offset = c.offset;
    item->_size = c.size;
    kwNetBuffer message(nullptr, 1 << 16);
    EXPECT_EQ(kwEncodeSocketRequest(item, message), c.expected);
    if (c.expected == 0) {
      EXPECT_EQ(kwReadWordLE(message.data()), message.size());
    }
    kwObjectRelease(item);
  }
  kwObjectRelease(file);
}

}  // namespace
}  // namespace Utils
