/*
 * Translates between work items and the messages exchanged with the host. kwEncodeSocketRequest()
 * builds a request from the item's type and fields, kwSocketReplyLimit() gives the longest reply
 * that type can need, and kwApplySocketReply() reads a received payload back into the item, its
 * file or its list. The functions keep no state between calls and leave the item's status to the
 * caller.
 */
#include "core/utils/net/socket_storage_message.h"

#include <cstring>

#include "core/io/file_descriptor.h"
#include "core/object/containers/string_ref_list.h"
#include "core/io/file_path.h"
#include "core/io/file_work_item.h"

namespace Utils {

using Core::kwFileWorkItem;

namespace {

// Reads words and strings from a payload, never past its end.
struct kwPayloadReader {
  // Both fields move together, so left is the number of bytes from at to the end of the payload.
  const uint8_t* at;
  uint32_t left;

  bool word(uint32_t* out) {
    if (left < 4) return false;
    *out = kwReadWordLE(at);
    at += 4;
    left -= 4;
    return true;
  }
  // Gives a pointer into the payload, not a copy. Comparing n with left, instead of advancing the
  // pointer first, holds for any n; a refused read moves nothing.
  bool bytes(uint32_t n, const uint8_t** out) {
    if (n > left) return false;
    *out = at;
    at += n;
    left -= n;
    return true;
  }
};

bool endsWithin32Bits(const kwFileWorkItem* item) {
  // The end may be exactly 4294967296: offset 4294967295 with size 1 passes, with size 2 it does
  // not.
  return item->_offset <= UINT32_MAX && item->_offset + item->_size <= static_cast<uint64_t>(UINT32_MAX) + 1;
}

}  // namespace

int kwEncodeSocketRequest(kwFileWorkItem* item, kwNetBuffer& out) {
  out.clear();
  int failed = out.appendWord(0) | out.appendWord(item->_type);
  Core::kwFileDescriptor* file = item->getFile();
  // The UINT32_MAX for a missing file is never sent, as the cases that use the handle return 1
  // first.
  const uint32_t handle = file != nullptr ? static_cast<uint32_t>(file->_handle) : UINT32_MAX;
  switch (item->_type) {
    case Core::kFileWorkExists:
    case Core::kFileWorkMakeDirectory:
    case Core::kFileWorkRemoveDirectory:
    case Core::kFileWorkRemove:
      failed |= out.appendString(item->_path.c_str());
      break;
    case Core::kFileWorkOpen:
      failed |= out.appendWord(item->_flags) | out.appendString(item->_path.c_str());
      break;
    case Core::kFileWorkClose:
      if (file == nullptr) return 1;
      failed |= out.appendWord(handle);
      break;
    case Core::kFileWorkRead:
      if (file == nullptr || !endsWithin32Bits(item)) return 1;
      failed |= out.appendWord(handle) | out.appendWord(static_cast<uint32_t>(item->_offset)) |
                out.appendWord(item->_size);
      break;
    case Core::kFileWorkWrite:
      if (file == nullptr || !endsWithin32Bits(item) || (item->_buffer == nullptr && item->_size > 0)) return 1;
      // 24 is the six words around the data: length, type, handle, offset and the size twice. The
      // sum is made in 64 bits so that a size near the 32-bit limit cannot wrap past the test.
      if (static_cast<uint64_t>(item->_size) + 24 > kwSocketRequestLimit) return 1;
      failed |= out.appendWord(handle) | out.appendWord(static_cast<uint32_t>(item->_offset)) |
                out.appendWord(item->_size) | out.appendWord(item->_size) | out.append(item->_buffer, item->_size);
      break;
    case Core::kFileWorkListFiles: {
      auto* list = static_cast<Core::kwStringRefList*>(item->_buffer);
      if (list == nullptr || list->getCount() == 0) return 1;
      // The caller passes the pattern as the last list entry. It is taken out here because the
      // reply appends the found names to the same list; encoding an item twice would take out two
      // entries.
      Core::kwStringRef pattern = (*list)[list->getCount() - 1];
      list->remove(list->getCount() - 1);
      failed |= out.appendWord(item->_flags) | out.appendString(item->_path.c_str()) |
                out.appendString(pattern.c_str());
      break;
    }
    default:
      return 1;
  }
  if (failed != 0) return 1;
  // The total is known only now, so it replaces the 0 appended at the start. It counts itself: a
  // close request has three words and the length 12.
  kwWriteWordLE(out.data(), static_cast<uint32_t>(out.size()));
  return 0;
}

uint32_t kwSocketReplyLimit(const kwFileWorkItem* item) {
  switch (item->_type) {
    case Core::kFileWorkOpen: return kwSocketMinimumReply + 8;
    case Core::kFileWorkRead: {
      // A read reply adds a count word and at most the bytes asked for, so a read of 100 allows
      // 104 above the minimum.
      const uint64_t limit = static_cast<uint64_t>(kwSocketMinimumReply) + 4 + item->_size;
      return limit > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(limit);
    }
    case Core::kFileWorkWrite: return kwSocketMinimumReply + 4;
    case Core::kFileWorkListFiles: return kwSocketListReplyLimit;
    default: return kwSocketMinimumReply;
  }
}

kwSocketReplyResult kwApplySocketReply(kwFileWorkItem* item, const uint8_t* payload, uint32_t length) {
  kwPayloadReader reader{payload, length};
  uint32_t flag = 0;
  if (!reader.word(&flag)) return kSocketReplyMalformed;
  // A refusal is complete with its flag; the rest of the payload is not looked at.
  if (flag == 0) return kSocketReplyRefused;
  Core::kwFileDescriptor* file = item->getFile();
  switch (item->_type) {
    case Core::kFileWorkOpen: {
      uint32_t handle = 0;
      uint32_t size = 0;
      if (file == nullptr || !reader.word(&handle) || !reader.word(&size)) return kSocketReplyMalformed;
      // Sizes with the top bit set are rejected, which leaves 2147483647 as the largest.
      if (static_cast<int32_t>(size) < 0) return kSocketReplyMalformed;
      // The cast through int32_t extends the sign, so 0xFFFFFFFF becomes -1 in the wider field.
      file->_handle = static_cast<intptr_t>(static_cast<int32_t>(handle));
      file->_size = size;
      return kSocketReplySucceeded;
    }
    case Core::kFileWorkRead: {
      uint32_t count = 0;
      const uint8_t* bytes = nullptr;
      // The count is checked against the item's size before the copy, as the buffer holds no more.
      // Fewer bytes are accepted: 60 of 100 is a success with 60 processed.
      if (!reader.word(&count) || count > item->_size || !reader.bytes(count, &bytes)) return kSocketReplyMalformed;
      if (count > 0) std::memcpy(item->_buffer, bytes, count);
      item->setBytesProcessed(count);
      return kSocketReplySucceeded;
    }
    case Core::kFileWorkWrite: {
      uint32_t count = 0;
      if (!reader.word(&count) || count > item->_size) return kSocketReplyMalformed;
      item->setBytesProcessed(count);
      return kSocketReplySucceeded;
    }
    case Core::kFileWorkListFiles: {
      auto* list = static_cast<Core::kwStringRefList*>(item->_buffer);
      uint32_t count = 0;
      // Every name takes at least its length word.
      if (list == nullptr || !reader.word(&count) || count > reader.left / 4) return kSocketReplyMalformed;
      for (uint32_t i = 0; i < count; ++i) {
        uint32_t n = 0;
        const uint8_t* text = nullptr;
        // The limit on n leaves room in name for the terminator.
        if (!reader.word(&n) || n > static_cast<uint32_t>(Core::kwFilePathCapacity) || !reader.bytes(n, &text)) {
          return kSocketReplyMalformed;
        }
        char name[Core::kwFilePathCapacity + 1];
        std::memcpy(name, text, n);
        name[n] = '\0';
        // A zero byte inside the name makes strlen stop early: five bytes with a zero in third
        // place give 2, not 5, and the reply is malformed. Names appended before it stay in the
        // list.
        if (std::strlen(name) != n || list->append(name) != 0) return kSocketReplyMalformed;
      }
      return kSocketReplySucceeded;
    }
    default:
      // For the other types the nonzero flag is the whole answer.
      return kSocketReplySucceeded;
  }
}

}  // namespace Utils
