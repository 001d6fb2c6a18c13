/*
 * Gives a framed message its payload storage and takes messages off the front of a queue. Small
 * payloads stay in the message, larger ones use a pool block. The drop functions shift the
 * remaining pointers without touching their references.
 */
#include "script/debugger/link/mirabel_message.h"

#include "core/object/registration/class_registration.h"

namespace Mirabel {

// The NUL counts towards the size: length 79 needs 80 bytes and stays inline, length 80 needs 81
// and goes to the pool.
bool kwMirabelMessage::allocatePayload(int32_t length) {
  _msgData.release();
  if (length <= 0) return true;
  const size_t size = static_cast<size_t>(length) + 1;
  if (size <= kInlinePayloadBytes) {
    _msgData.setNotOwned(_inline, kInlinePayloadBytes);
  } else if (_msgData.allocate(size, getMemoryPool()) != 0 || _msgData.getData() == nullptr) {
    _msgData.release();
    return false;
  }
  getPayload()[length] = 0;
  return true;
}

kwMirabelMessage* kwMirabelMessageQueue::popFront() {
  if (getCount() == 0) return nullptr;
  kwMirabelMessage* first = getAt(0);
  // Added before remove(0), so the message outlives its leaving the list.
  Core::kwObjectAddRef(first);
  remove(0);
  return first;
}

void kwMirabelMessageQueue::dropFront(int n) {
  const int count = getCount();
  if (n <= 0) return;
  if (n >= count) {
    removeAll();
    return;
  }
  Core::kwObject** data = getData();
  for (int i = 0; i < n; ++i) Core::kwObjectRelease(data[i]);
  std::memmove(data, data + n, static_cast<size_t>(count - n) * sizeof(Core::kwObject*));
  // With 5 messages and n = 2, slots 3 and 4 still repeat moved pointers; null keeps a reference
  // from being counted twice.
  for (int i = count - n; i < count; ++i) data[i] = nullptr;
  _count = count - n;
}

void kwMirabelMessageQueue::dropEmptyFront(int n) {
  const int count = getCount();
  if (n <= 0) return;
  if (n >= count) {
    _count = 0;  // every slot is null already
    return;
  }
  Core::kwObject** data = getData();
  std::memmove(data, data + n, static_cast<size_t>(count - n) * sizeof(Core::kwObject*));
  for (int i = count - n; i < count; ++i) data[i] = nullptr;
  _count = count - n;
}

void kwMirabelBaseCallback::operator()(kwMirabelCallbackArgs*) {}

KW_REGISTER_CLASS(kwMirabelMessage, KW_FIELDS_kwMirabelMessage)
KW_REGISTER_CLASS(kwMirabelMessageQueue, KW_NO_FIELDS, ::Core::kwHolds<kwMirabelMessage>{})
KW_REGISTER_CLASS(kwMirabelBaseCallback, KW_NO_FIELDS, ::Core::kwAbstract{})
KW_REGISTER_CLASS(kwMirabelBaseCallbackList, KW_NO_FIELDS, ::Core::kwHolds<kwMirabelBaseCallback>{})

}  // namespace Mirabel
