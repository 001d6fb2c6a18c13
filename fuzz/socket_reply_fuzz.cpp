// libFuzzer target: replies of a development host to the socket storage
// device. Input: one byte choosing the request (open, read, write, list,
// exists, close, make or remove a directory, remove), one byte setting the
// size of a read or write (times 16), then the reply as the device receives
// it (length word, a word it does not read, flag, payload).
//
// The device's own steps are taken in its order: the item's request is
// encoded, the reply's length checked against what the request can be
// answered with, and the payload applied to the item. What the reply
// changed is then used: the descriptor's handle and size, the bytes read
// (into a buffer of exactly the size asked, on the system heap), the bytes
// written, every listed name.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/io/file_descriptor.h"
#include "core/io/file_name_list.h"
#include "core/io/file_work_item.h"
#include "core/io/storage_object.h"
#include "core/utils/net/net_buffer.h"
#include "core/utils/net/socket_storage_message.h"
#include "fuzz/fuzz_engine.h"

using namespace Core;
using namespace Utils;

namespace {

constexpr uint8_t kTypes[] = {kFileWorkOpen,          kFileWorkRead,   kFileWorkWrite,
                              kFileWorkListFiles,     kFileWorkExists, kFileWorkClose,
                              kFileWorkMakeDirectory, kFileWorkRemove, kFileWorkRemoveDirectory};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  kwfuzz::startEngine();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2 || size > (1u << 20) + 64) return 0;
  const uint8_t type = kTypes[data[0] % sizeof kTypes];
  const uint32_t ioSize = uint32_t{data[1]} * 16;
  const uint8_t* reply = data + 2;
  const size_t replyLength = size - 2;

  kwFileDescriptor* file = kwNewStorageObject<kwFileDescriptor>(nullptr);
  kwFileWorkItem* item = kwNewStorageObject<kwFileWorkItem>(nullptr);
  kwFileNameList* list = nullptr;
  std::vector<uint8_t>* buffer = new std::vector<uint8_t>(ioSize, 0x5A);
  file->_handle = 3;
  item->_type = type;
  item->_path.assign("host:/fuzz/file.bin");
  item->_size = ioSize;
  if (type == kFileWorkRead || type == kFileWorkWrite || type == kFileWorkOpen || type == kFileWorkClose) {
    item->setFile(file);
  }
  if (type == kFileWorkRead || type == kFileWorkWrite) item->_buffer = buffer->data();
  if (type == kFileWorkListFiles) {
    list = kwNewStorageObject<kwFileNameList>(nullptr);
    list->append(kwStringRef("*.bin"));
    item->_buffer = list;
  }

  kwNetBuffer request(nullptr, 1u << 20);
  if (kwEncodeSocketRequest(item, request) == 0 && replyLength >= kwSocketHeaderBytes) {
    const uint32_t length = kwReadWordLE(reply);
    if (length >= kwSocketMinimumReply && length <= kwSocketReplyLimit(item) && length <= replyLength) {
      const kwSocketReplyResult result =
          kwApplySocketReply(item, reply + kwSocketHeaderBytes, length - kwSocketHeaderBytes);
      if (result == kSocketReplySucceeded) {
        if (item->getBytesProcessed() > item->_size) std::abort();
        volatile size_t sink = static_cast<size_t>(file->_handle) + file->_size;
        for (uint32_t i = 0; i < item->getBytesProcessed() && type == kFileWorkRead; ++i) sink = sink + (*buffer)[i];
      }
      if (list != nullptr) {
        for (int i = 0; i < list->getCount(); ++i) (void)std::strlen((*list)[i].c_str());
      }
    }
  }
  kwObjectRelease(item);
  kwObjectRelease(list);
  kwObjectRelease(file);
  delete buffer;
  return 0;
}
